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

// An IP address in one spelling, so that every spelling of one address counts as one client:
// IPv4, also written IPv4-mapped ("::ffff:10.0.0.1"), as "10.0.0.1"; IPv6 compressed in lower
// case ("2001:db8::5"). Takes the forms an X-Forwarded-For entry writes too: "10.0.0.1:5000",
// "[2001:db8::5]" and "[2001:db8::5]:443". "" when the text is no address.
std::string CanonicalAddress(std::string_view text);
// The client's address in its one spelling: the peer's or, when the peer is `trustedProxy`,
// the last X-Forwarded-For entry (the one the proxy added) when it is an address. Without a
// trusted proxy the header counts for nothing: any client can write one.
std::string ClientAddressOf(const std::string& peer, const std::string& forwardedFor,
                            const std::string& trustedProxy);

}  // namespace web
