#include "Util/Url.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Item = Url::QueryItem;

TEST(Url, ReadsEveryPart) {
    const Url url("https://Ann:s3cret@Example.COM:8443/a/b%20c?x=1&y=a%26b&flag#top");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "Example.COM");
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.user(), "Ann");
    EXPECT_EQ(url.password(), "s3cret");
    EXPECT_EQ(url.path(), "/a/b%20c");
    EXPECT_EQ(url.query(), "x=1&y=a%26b&flag");
    EXPECT_EQ(url.queryItems(), (std::vector<Item>{{"x", "1"}, {"y", "a&b"}, {"flag", std::nullopt}}));
    EXPECT_EQ(url.pathAndQuery(), "/a/b%20c?x=1&y=a%26b&flag");

    const Url bare("HTTPS://store.example");
    EXPECT_EQ(bare.scheme(), "https");
    EXPECT_EQ(bare.port(), std::nullopt);
    EXPECT_EQ(bare.user(), std::nullopt);
    EXPECT_EQ(bare.password(), std::nullopt);
    EXPECT_EQ(bare.path(), "/");
    EXPECT_EQ(bare.query(), std::nullopt);
    EXPECT_TRUE(bare.queryItems().empty());
    EXPECT_EQ(Url("https://store.example:443/").port(), 443);
    EXPECT_EQ(Url("ostrel-hub://product/abc").host(), "product");
}

TEST(Url, RefusesWhatIsNotAnAbsoluteAddress) {
    for (std::string_view text : {"", "not an address", "/api/customer/storefront", "https://", "https://exa mple.com/",
                                  "https://example.com:99999/"})
        EXPECT_FALSE(Url::parse(text).has_value()) << text;
    EXPECT_FALSE(Url::parse(std::string_view("https://a.example/\0evil", 23)).has_value());
    try {
        Url("nope");
        ADD_FAILURE() << "no error";
    } catch (const InvalidUrl& e) {
        EXPECT_STREQ(e.what(), "The address \"nope\" is not a valid address.");
        EXPECT_EQ(e.text(), "nope");
    }
}

TEST(Url, CopiesAreIndependent) {
    const Url original("https://a.example/d?x=1");
    Url copy = original;
    copy = copy.appendingQueryItem("y", "2");
    EXPECT_EQ(original.text(), "https://a.example/d?x=1");
    EXPECT_EQ(copy.text(), "https://a.example/d?x=1&y=2");
    EXPECT_NE(copy, original);
    EXPECT_EQ(Url("https://ann:pw@a.example/p%2F?x=%2B#f").withoutCredentials().text(),
              "https://a.example/p%2F?x=%2B#f");
    EXPECT_EQ(Url(original.text()), original);
}

TEST(Url, ResolvesReferencesAgainstABase) {
    const Url base("https://api.example/v1/list?page=1");
    EXPECT_EQ(base.resolved("/api/customer/storefront")->text(), "https://api.example/api/customer/storefront");
    EXPECT_EQ(base.resolved("other")->text(), "https://api.example/v1/other");
    EXPECT_EQ(base.resolved("?page=2")->text(), "https://api.example/v1/list?page=2");
    EXPECT_EQ(base.resolved("https://elsewhere.example/x")->host(), "elsewhere.example");
    EXPECT_FALSE(base.resolved("https://bad host/").has_value());
}

TEST(Url, AppendsQueryItemsEncoded) {
    const Url download("https://api.example/downloads/7?token=abc");
    const auto asked = download.appendingQueryItem("redirect", "false");
    EXPECT_EQ(asked.pathAndQuery(), "/downloads/7?token=abc&redirect=false");
    EXPECT_EQ(asked.queryItems(), (std::vector<Item>{{"token", "abc"}, {"redirect", "false"}}));

    const auto tricky = Url("https://api.example/").appendingQueryItem("email", "a+b&c=d@x.example");
    EXPECT_EQ(tricky.query(), "email=a%2Bb%26c%3Dd@x.example");
    EXPECT_EQ(tricky.queryItems(), (std::vector<Item>{{"email", "a+b&c=d@x.example"}}));
}

TEST(PercentEncoding, BaseSetsFollowTheAddressGrammar) {
    const auto& query = AllowedCharacters::urlQueryAllowed();
    const auto& path = AllowedCharacters::urlPathAllowed();
    for (char c : std::string_view("azAZ09-._~!$&'()*+,=:@/"))
        EXPECT_TRUE(query.contains(c) && path.contains(c)) << c;
    EXPECT_TRUE(query.contains('?') && query.contains(';'));
    EXPECT_FALSE(path.contains('?') || path.contains(';'));
    for (char c : std::string_view(" #%[]\"<>\\^`{|}\x7f\x80"))
        EXPECT_FALSE(query.contains(c) || path.contains(c)) << c;
}

TEST(PercentEncoding, NarrowSetsEscapeTheirSeparators) {
    EXPECT_EQ(percentEncode("a+b&c=d?e#f/g h@x.example:~", AllowedCharacters::queryValue()),
              "a%2Bb%26c%3Dd%3Fe%23f%2Fg%20h@x.example:~");
    EXPECT_EQ(percentEncode("prod/1?x#y;z a$!", AllowedCharacters::pathPiece()), "prod%2F1%3Fx%23y%3Bz%20a$!");
    EXPECT_EQ(percentEncode("caf\xc3\xa9", AllowedCharacters::pathPiece()), "caf%C3%A9");
    EXPECT_EQ(percentEncode("https://b.files.example/a b/c%20d?x=[1]&y='z'#f", AllowedCharacters::downloadLocation()),
              "https://b.files.example/a%20b/c%20d?x=[1]&y='z'#f");
    EXPECT_EQ(percentEncode("\"<>{|}\\^`", AllowedCharacters::downloadLocation()), "%22%3C%3E%7B%7C%7D%5C%5E%60");
}

TEST(PercentEncoding, DecodesWhatWasEncoded) {
    const std::string text = "a+b&c=d?e#f/g h\xc3\xa9%";
    EXPECT_EQ(percentDecode(percentEncode(text, AllowedCharacters::queryValue())), text);
    EXPECT_EQ(percentDecode("100%zz%4"), "100%zz%4"); // malformed escapes stay
    EXPECT_EQ(percentDecode("a%2fb%2F"), "a/b/");
}

} // namespace
} // namespace ostrel
