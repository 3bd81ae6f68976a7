#pragma once
// gzip and deflate bodies for HTTP responses.
#include <string>
#include <string_view>

namespace web {

enum class Encoding { Identity, Gzip, Deflate };

// Picks the encoding from an Accept-Encoding header: gzip first, then deflate; a coding with
// "q=0" is refused.
Encoding ChooseEncoding(std::string_view acceptEncoding);
// "deflate" is the zlib stream, as browsers expect it.
// `level` as zlib's: 1 fastest to 9 smallest.
std::string Compress(std::string_view data, Encoding enc, int level = 6);
// For tests and the static-file cache.
std::string Decompress(std::string_view data, Encoding enc);
const char* EncodingName(Encoding enc);

}  // namespace web
