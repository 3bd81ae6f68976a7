/*
 * Negotiates and applies HTTP content coding with zlib. ChooseEncoding scores the Accept-Encoding
 * header through Quality, preferring gzip to deflate when the client gives it a positive quality,
 * and otherwise falls back to identity. Compress and Decompress both use WindowBits, so one
 * Encoding value picks the same gzip or zlib wrapper in each direction, and Identity copies the
 * bytes unchanged.
 */
#include "platform/web/Compress.h"

#include <zlib.h>

#include <cctype>
#include <stdexcept>

namespace web {

namespace {

// Quality of `coding` in the header: -1 when not named, 0 when refused.
double Quality(std::string_view header, std::string_view coding) {
  // Walks the comma-separated items. After the last item pos becomes size() + 1, which ends the
  // loop. An empty header gives one empty item, which matches nothing, so the result is -1.
  size_t pos = 0;
  while (pos <= header.size()) {
    size_t end = header.find(',', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = header.substr(pos, end - pos);
    pos = end + 1;
    size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
      name.remove_prefix(1);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
      name.remove_suffix(1);
    // Only the header side is lowered before comparing, so `coding` must be passed in lower case.
    if (name.size() != coding.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[i])) != coding[i]) same = false;
    if (!same) continue;
    if (semi == std::string_view::npos) return 1;
    std::string_view params = item.substr(semi + 1);
    // For "gzip;q=0.5" this returns 0.5. A q value that cannot be parsed counts as refused (0).
    size_t q = params.find("q=");
    if (q == std::string_view::npos) return 1;
    try {
      return std::stod(std::string(params.substr(q + 2)));
    } catch (...) {
      return 0;
    }
  }
  return -1;
}

int WindowBits(Encoding enc) {
  // Adding 16 to zlib's window of 15 selects the gzip wrapper; plain 15 gives the zlib wrapper
  // used for "deflate".
  return enc == Encoding::Gzip ? 15 + 16 : 15;
}

}  // namespace

Encoding ChooseEncoding(std::string_view acceptEncoding) {
  // With "deflate, gzip;q=0", gzip scores 0 and deflate scores 1, so Deflate is chosen.
  if (Quality(acceptEncoding, "gzip") > 0) return Encoding::Gzip;
  if (Quality(acceptEncoding, "deflate") > 0) return Encoding::Deflate;
  return Encoding::Identity;
}

const char* EncodingName(Encoding enc) {
  switch (enc) {
    case Encoding::Gzip:
      return "gzip";
    case Encoding::Deflate:
      return "deflate";
    default:
      return "identity";
  }
}

std::string Compress(std::string_view data, Encoding enc, int level) {
  if (enc == Encoding::Identity) return std::string(data);
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, WindowBits(enc), 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out;
  // deflateBound is the worst-case size, so a single deflate call with Z_FINISH can finish the
  // stream; out is then trimmed to total_out.
  out.resize(deflateBound(&zs, static_cast<uLong>(data.size())));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string Decompress(std::string_view data, Encoding enc) {
  if (enc == Encoding::Identity) return std::string(data);
  z_stream zs{};
  if (inflateInit2(&zs, WindowBits(enc)) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      throw std::runtime_error("inflate failed");
    }
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("truncated stream");
  return out;
}

}  // namespace web
