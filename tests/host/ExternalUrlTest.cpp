/*
 * Holds two functions to their rules: isAllowedExternalUrl, through a table of addresses with the
 * verdict each must get, and storePageUrl, through the exact text it builds from a store id. Each
 * table row runs as a test of its own, so a wrong verdict is reported with its address. The last
 * store check joins the two: an id made of refused characters must come out as an address that is
 * allowed.
 */
#include "host/ExternalUrl.hpp"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    std::string url;
    bool allowed;
};

// Control bytes are written as hex escapes so that a failing row stays on one line and shows what
// a terminal would hide. A newline prints as \xa, without zero padding.
std::ostream& operator<<(std::ostream& out, const UrlCase& c) {
    out << '"';
    for (char ch : c.url) {
        // The cast matters where char is signed: the byte 0xED would be negative there, count as
        // below 0x20, and Korean text would be escaped.
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
            out << "\\x" << std::hex << static_cast<int>(static_cast<unsigned char>(ch)) << std::dec;
        else
            out << ch;
    }
    return out << "\" -> " << (c.allowed ? "allowed" : "refused");
}

class ExternalUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(ExternalUrlTest, AllowsOnlyPlainWebAddresses) {
    EXPECT_EQ(isAllowedExternalUrl(GetParam().url), GetParam().allowed) << GetParam();
}

// The NUL row gives its length, 22 (20 for the address, then the NUL and the x). Built from the
// bare literal, the string would end at the NUL and equal a harmless address.
INSTANTIATE_TEST_SUITE_P(
    Table, ExternalUrlTest,
    testing::Values(
        UrlCase{"https://www.youtube.com/channel/abc", true},
        UrlCase{"http://127.0.0.1:2021/event?id=3&x=1", true}, UrlCase{"HtTpS://Example.com", true},
        UrlCase{"HTTP://example.com/", true}, UrlCase{"https://user@example.com/a", true},
        UrlCase{"https://[::1]:8080/", true}, UrlCase{"https://example.com/%ED%95%9C", true},
        UrlCase{"https://example.com/\xED\x95\x9C", true}, UrlCase{"https://example.com/a;b&c=$d", true},
        // Not the web.
        UrlCase{"javascript:alert(1)", false}, UrlCase{"JavaScript://example.com/%0Aalert(1)", false},
        UrlCase{"file:///etc/passwd", false}, UrlCase{"intent://scan/#Intent;scheme=zxing;end", false},
        UrlCase{"ftp://example.com/", false}, UrlCase{"httpx://example.com", false},
        UrlCase{"http:example.com", false}, UrlCase{"//example.com", false}, UrlCase{"", false},
        // No host.
        UrlCase{"https://", false}, UrlCase{"https:///path", false}, UrlCase{"https://:80/", false},
        UrlCase{"https://user@/", false}, UrlCase{"https://[/", false},
        // Would be read as an option, or split, by a launcher.
        UrlCase{"-https://example.com", false}, UrlCase{"--help", false},
        UrlCase{" https://example.com", false}, UrlCase{"https://example.com/a b", false},
        UrlCase{"https://example.com/\n--new", false}, UrlCase{"https://example.com/\r", false},
        UrlCase{"https://example.com/\t", false}, UrlCase{std::string("https://example.com/\0x", 22), false},
        UrlCase{"https://example.com/\x7f", false},
        // Shell and quoting characters that no URL needs raw.
        UrlCase{"https://example.com/`id`", false}, UrlCase{"https://example.com/|sh", false},
        UrlCase{"https://example.com/\"x\"", false}, UrlCase{"https://example.com/<x>", false},
        UrlCase{"https://example.com/\\x", false}, UrlCase{"https://example.com/{x}", false},
        UrlCase{"https://example.com/^x", false}));

// An '&' or '=' left raw in the id would start or split a query parameter. Escapes are made per
// byte with uppercase digits, so one Korean character of three bytes gives three of them.
TEST(StorePageUrl, PercentEncodesTheStoreId) {
    const std::string base = "https://play.google.com/store/apps/details?id=";
    EXPECT_EQ(storePageUrl(base, "com.habitgame.brush_teeth-2~"), base + "com.habitgame.brush_teeth-2~");
    EXPECT_EQ(storePageUrl(base, "a&b=c d/\n"), base + "a%26b%3Dc%20d%2F%0A");
    EXPECT_EQ(storePageUrl(base, "\xED\x95\x9C"), base + "%ED%95%9C");
    EXPECT_TRUE(isAllowedExternalUrl(storePageUrl(base, "x y`;|")));
}

} // namespace
