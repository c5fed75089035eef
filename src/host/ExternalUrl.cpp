/*
 * Decides whether an address may be opened outside the game, and builds store page addresses. The
 * check first goes through the whole string by character, then cuts it by position into scheme,
 * authority and host. It looks at the shape alone: the port, the path and the spelling of the host
 * are not examined.
 */
#include "host/ExternalUrl.hpp"

#include <cctype>
#include <string_view>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts are needed because std::tolower is undefined for negative values other than
        // EOF, and a plain char of 0x80 or more may be negative.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Characters of URLs (unreserved, reserved and '%'); anything else in the ASCII range is refused.
bool isUrlCharacter(unsigned char c) {
    // Tested before isalnum, so the answer for these bytes does not depend on the locale.
    if (c >= 0x80)
        return true;
    if (std::isalnum(c))
        return true;
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

bool isAllowedExternalUrl(const std::string& url) {
    if (url.empty() || url.front() == '-')
        return false;
    for (char c : url) {
        if (!isUrlCharacter(static_cast<unsigned char>(c)))
            return false;
    }
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    std::string_view scheme(url.data(), schemeEnd);
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https"))
        return false;
    std::string_view rest(url);
    rest.remove_prefix(schemeEnd + 3);
    // With no delimiter, find_first_of gives npos and substr takes the whole rest. From
    // "a.b:80/x?y" the authority is "a.b:80".
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The host starts after the last '@': "u:p@h:80" leaves "h:80", and "u@" leaves nothing, so it
    // is refused below.
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host;
    // A bracketed IPv6 host contains colons of its own, so it is cut at ']' instead of ':'.
    // "[::1]:80" gives "::1", and "[]" gives an empty host.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        host = authority.substr(1, close - 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return !host.empty();
}

std::string storePageUrl(const std::string& storeAddress, const std::string& storeId) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = storeAddress;
    for (char ch : storeId) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '.' || c == '_' || c == '~' || c == '-') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High four bits first, then the low four: a space, 0x20, becomes "%20". The unsigned
            // type keeps both indexes within 0 to 15.
            url += hex[c >> 4];
            url += hex[c & 0xF];
        }
    }
    return url;
}
