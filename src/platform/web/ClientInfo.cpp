/*
 * Helpers for what a browser's first request tells the server. Platform and browser kind come from
 * substring tests on the user agent, in a fixed order. Cookie headers are split and
 * percent-decoded, and text is escaped for HTML or percent-encoded for cookies. Address text is
 * brought to one spelling, so the client's address can be taken from the peer or from a trusted
 * proxy's X-Forwarded-For entry. The functions hold no state and may be called in any order.
 */
#include "platform/web/ClientInfo.h"

#include <arpa/inet.h>

#include <cctype>
#include <cstring>

namespace web {

namespace {

bool Has(std::string_view s, std::string_view what) {
  return s.find(what) != std::string_view::npos;
}

// Answers -1 for a non-hex character, so callers test each digit with >= 0 before using it.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// Order decides: the first match returns. For example, an Android agent without "Mobile" gives
// upMobile | upAndroid | upTablet, and any other agent with "Mobile" is a phone.
TUniPlatforms DetectPlatforms(std::string_view ua) {
  if (Has(ua, "iPad")) return upMobile | upTablet | upiPad | upiOS;
  if (Has(ua, "iPod")) return upMobile | upPhone | upiPod | upiOS;
  if (Has(ua, "iPhone")) return upMobile | upPhone | upiPhone | upiOS;
  if (Has(ua, "Android")) return upMobile | upAndroid | (Has(ua, "Mobile") ? upPhone : upTablet);
  if (Has(ua, "Mobile")) return upMobile | upPhone;
  return upDesktop;
}

// Order decides: an agent holding both "OPR/" and "Chrome/" is Opera, and one holding "Chrome/"
// and "Safari/" is Chrome, so Safari is tested last.
BrowserKind DetectBrowser(std::string_view ua) {
  if (Has(ua, "OPR/") || Has(ua, "Opera")) return BrowserKind::Opera;
  if (Has(ua, "Konqueror")) return BrowserKind::Konqueror;
  if (Has(ua, "MSIE ") || Has(ua, "Trident/")) return BrowserKind::IE;
  if (Has(ua, "Firefox/") || Has(ua, "FxiOS/")) return BrowserKind::Firefox;
  if (Has(ua, "Chrome/") || Has(ua, "CriOS/") || Has(ua, "Chromium/")) return BrowserKind::Chrome;
  if (Has(ua, "Safari/")) return BrowserKind::Safari;
  return BrowserKind::Unknown;
}

// Items are split on ';'. An item without '=' or with an empty name is skipped, a value in double
// quotes loses them, and duplicate names are all kept in header order.
std::vector<std::pair<std::string, std::string>> ParseCookies(std::string_view header) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view item = TrimBlanks(header.substr(pos, end - pos));
    // Skips the ';'. After the last item pos passes the end and the loop stops.
    pos = end + 1;
    size_t eq = item.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view raw = TrimBlanks(item.substr(eq + 1));
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
      raw = raw.substr(1, raw.size() - 2);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      // Decodes %XX only when two hex digits follow: "a%20b" becomes "a b", while "%zz" and a
      // trailing "%4" stay as written.
      if (raw[i] == '%' && i + 2 < raw.size() && Hex(raw[i + 1]) >= 0 && Hex(raw[i + 2]) >= 0) {
        value += static_cast<char>(Hex(raw[i + 1]) * 16 + Hex(raw[i + 2]));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    out.emplace_back(std::string(TrimBlanks(item.substr(0, eq))), std::move(value));
  }
  return out;
}

// Both quote characters are escaped, so the result fits attribute values quoted either way:
// "<a'b>" becomes "&lt;a&#39;b&gt;".
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Every byte outside the kept set, UTF-8 bytes included, becomes % and two upper-case hex digits,
// high nibble first: ';' (0x3B) becomes "%3B".
std::string CookieEncode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*' ||
        c == '(' || c == ')' || c == '\'') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// A port is 1 to 5 decimal digits; only the digit count is checked, not the number's range.
bool AllDigits(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// Text that parses gives the system's own output of inet_ntop; anything that does not parse gives
// "".
std::string CanonicalAddress(std::string_view text) {
  text = TrimBlanks(text);
  std::string bare;
  if (!text.empty() && text.front() == '[') {
    // "[v6]" or "[v6]:port"
    size_t close = text.find(']');
    if (close == std::string_view::npos) return "";
    std::string_view rest = text.substr(close + 1);
    // After ']' only nothing or ':' and a port may follow: "[::1]:443" passes, "[::1]x" gives "".
    if (!rest.empty() && !(rest.front() == ':' && AllDigits(rest.substr(1)))) return "";
    bare = std::string(text.substr(1, close - 1));
    if (bare.find(':') == std::string::npos) return "";  // brackets hold IPv6 only
  } else {
    bare = std::string(text);
    // "a.b.c.d:port"; a bare IPv6 address has more than one colon.
    size_t colon = bare.find(':');
    if (colon != std::string::npos && bare.find(':', colon + 1) == std::string::npos) {
      if (!AllDigits(std::string_view(bare).substr(colon + 1))) return "";
      bare.resize(colon);
    }
  }
  unsigned char a[16];
  char out[INET6_ADDRSTRLEN];
  in_addr v4;
  if (bare.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, bare.c_str(), &v4) != 1) return "";
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
  }
  if (inet_pton(AF_INET6, bare.c_str(), a) != 1) return "";
  static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, mapped, 12) == 0) {
    std::memcpy(&v4, a + 12, 4);
    return inet_ntop(AF_INET, &v4, out, sizeof out) ? out : "";
  }
  return inet_ntop(AF_INET6, a, out, sizeof out) ? out : "";
}

std::string ClientAddressOf(const std::string& peer, const std::string& forwardedFor,
                            const std::string& trustedProxy) {
  std::string own = CanonicalAddress(peer);
  if (own.empty()) own = peer;
  if (!trustedProxy.empty() && own == CanonicalAddress(trustedProxy)) {
    const size_t comma = forwardedFor.rfind(',');
    std::string last = CanonicalAddress(comma == std::string::npos
                                            ? std::string_view(forwardedFor)
                                            : std::string_view(forwardedFor).substr(comma + 1));
    if (!last.empty()) return last;
  }
  return own;
}

}  // namespace web
