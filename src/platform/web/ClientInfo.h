#pragma once
// What the layer learns about a browser from its first request: cookies, platform, browser kind.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// Client platforms, as a bit set.
enum TUniPlatform : unsigned {
  upDesktop = 1u << 0,
  upMobile = 1u << 1,
  upPhone = 1u << 2,
  upTablet = 1u << 3,
  upAndroid = 1u << 4,
  upiPhone = 1u << 5,
  upiPad = 1u << 6,
  upiPod = 1u << 7,
  upiOS = 1u << 8,
};
using TUniPlatforms = unsigned;

enum class BrowserKind { Unknown, IE, Firefox, Chrome, Safari, Opera, Konqueror };

TUniPlatforms DetectPlatforms(std::string_view userAgent);
BrowserKind DetectBrowser(std::string_view userAgent);

// Cookies of a Cookie header in their order; values are percent-decoded.
std::vector<std::pair<std::string, std::string>> ParseCookies(std::string_view header);

// Escapes text for HTML element content and attribute values.
std::string HtmlEscape(std::string_view text);
// Percent-encodes what a cookie value may not hold.
std::string CookieEncode(std::string_view value);

}  // namespace web
