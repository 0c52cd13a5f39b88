// The names of network ports, read strictly: a name that is almost right is refused with its
// line rather than guessed at.
#include "netaddress.h"

#include <cctype>

namespace quindle {

namespace {

constexpr std::string_view rawscheme = "tcp://";
constexpr std::string_view rfc2217scheme = "rfc2217://";

// The cast matters: isalnum is undefined for a negative char, which a byte above 127 becomes where
// char is signed.
bool hostchar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

bool ipv6char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

} // namespace

bool isnetworkname(std::string_view name) {
    return name.starts_with(rawscheme) || name.starts_with(rfc2217scheme);
}

std::optional<NetAddress> parsenetaddress(std::string_view name) {
    NetAddress a;
    if (name.starts_with(rawscheme)) {
        name.remove_prefix(rawscheme.size());
    } else if (name.starts_with(rfc2217scheme)) {
        a.mode = NetAddress::Mode::rfc2217;
        name.remove_prefix(rfc2217scheme.size());
    } else {
        return std::nullopt;
    }
    std::string_view port;
    if (name.starts_with('[')) {
        const std::size_t close = name.find(']');
        // The size test must precede the look at name[close + 1], or a name ending in the bracket
        // would be read past its end. A close of 1 means empty brackets.
        if (close == std::string_view::npos || close == 1 || close + 1 >= name.size() ||
            name[close + 1] != ':')
            return std::nullopt;
        const std::string_view host = name.substr(1, close - 1);
        for (const char c : host)
            if (!ipv6char(c))
                return std::nullopt;
        a.host = host;
        // Skips the bracket and the colon: in "[::1]:2000" close is 4, the host is "::1" and the
        // port starts at 6.
        port = name.substr(close + 2);
    } else {
        // The last colon splits host from port. An IPv6 address without brackets leaves colons in
        // the host, which hostchar refuses.
        const std::size_t colon = name.rfind(':');
        if (colon == std::string_view::npos || colon == 0)
            return std::nullopt;
        const std::string_view host = name.substr(0, colon);
        for (const char c : host)
            if (!hostchar(c))
                return std::nullopt;
        a.host = host;
        port = name.substr(colon + 1);
    }
    // At most five digits keeps the value at 99999 or below, so the sum cannot overflow before the
    // range check. Leading zeros pass within that length: "00080" is port 80.
    if (port.empty() || port.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535)
        return std::nullopt;
    a.port = std::uint16_t(value);
    return a;
}

} // namespace quindle
