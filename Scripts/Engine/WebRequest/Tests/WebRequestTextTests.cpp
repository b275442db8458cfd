/*
 * Checks the text helpers behind web requests: percent coding, form bodies, URL making, charset
 * decoding and status names. Text and Of turn Bytes into std::string and back, so expectations can
 * be written as literals. The form test swaps the random source for a counter, which makes the
 * boundary predictable; that counter is a file-level variable and has to be reset before draws are
 * counted.
 */
#include "Scripts/Engine/WebRequest/WebRequestText.h"

#include <gtest/gtest.h>

#include <string>

using namespace OrreryEngine;

namespace
{
std::string Text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}
Bytes Of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

TEST(WWWTranscoder, DecodeAndEncode)
{
    EXPECT_EQ("a bA", WWWTranscoder::URLDecode("a+b%41"));
    // An escape cut off by the end of the text stays as written instead of being dropped.
    EXPECT_EQ("a%", WWWTranscoder::URLDecode("a%"));
    EXPECT_EQ("a%4", WWWTranscoder::URLDecode("a%4"));
    EXPECT_EQ("?", WWWTranscoder::URLDecode("%G1"));
    // The length 3 is needed because the text holds a NUL, where a plain literal would end. Digits
    // 0 and 15 give 0 * 16 + 15 = 0x0f.
    EXPECT_EQ("\x0f", WWWTranscoder::URLDecode(std::string("%\x00\x0f", 3))); // a control byte counts as its digit
    EXPECT_EQ("a+b%26c%3Dd%7F%0A*-._", Text(WWWTranscoder::DataEncode(Of("a b&c=d\x7f\n*-._"))));
    const std::string all = []
    {
        std::string bytes;
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
        return bytes;
    }();
    EXPECT_EQ(all, Text(WWWTranscoder::URLDecode(WWWTranscoder::DataEncode(Of(all))))); // reads back unchanged
    EXPECT_TRUE(WWWTranscoder::ByteSubArrayEquals(Of("abc"), 1, Of("bc")));
    // Offset 2 leaves one byte of "abc", too few for a two-byte match, so the answer must be
    // false.
    EXPECT_FALSE(WWWTranscoder::ByteSubArrayEquals(Of("abc"), 2, Of("cd")));
    EXPECT_TRUE(WWWTranscoder::ByteArrayContains(Of("abc"), 'c'));
}

int32_t s_Draws = 0;
// Returns min, min + 1 and so on, wrapping before max, so a draw's result depends only on how many
// came before it.
int32_t CountingDraw(int32_t min, int32_t max)
{
    return min + (s_Draws++ % (max - min));
}

TEST(WWWForm, BodyAndBoundary)
{
    s_Draws = 0;
    WWWFormBody empty(CountingDraw);
    EXPECT_EQ(40, s_Draws); // every form advances the shared generator by 40 draws
    EXPECT_TRUE(empty.Data().empty());
    EXPECT_STREQ("application/x-www-form-urlencoded", WWWFormBody::ContentType());
    // The length 40 is passed explicitly, so the check does not depend on a terminator after the
    // boundary.
    for (uint8_t b : std::string(reinterpret_cast<const char*>(empty.Boundary()), 40))
        EXPECT_TRUE(std::isalnum(b)) << int(b);
    // With counted draws the characters come in order: ten digits, then 26 capitals, then small
    // letters. Positions 0, 10 and 36 are therefore the first of each group.
    EXPECT_EQ('0', empty.Boundary()[0]);
    EXPECT_EQ('A', empty.Boundary()[10]);
    EXPECT_EQ('a', empty.Boundary()[36]);

    WWWFormBody form(CountingDraw);
    form.AddField("fish name", "big trout");
    form.AddField("n", Bytes{0xE9}); // a value in another encoding: encoded from its own bytes
    // A repeated name is kept as a second pair in the order added; it does not replace the first.
    form.AddField("fish name", "again");
    EXPECT_EQ("fish+name=big+trout&n=%E9&fish+name=again", Text(form.Data()));
}

TEST(WebRequestUtils, InitialUrls)
{
    const char* base = WebRequestUtils::kDefaultBaseUrl;
    const struct
    {
        const char* text;
        const char* url;
    } cases[] = {
        {"http://Example.com/a/../b", "http://example.com/b"},
        {"/fish?x=1", "http://localhost/fish?x=1"},
        {"example.com/fish", "http://example.com/fish"},
        {"pier.example.org:8080", "http://pier.example.org:8080/"},
        {"http://example.com/a%20b", "http://example.com/a%20b"}, // escapes are kept as they are
        {"file:///var/mobile/a%20b", "file:///var/mobile/a b"},
        {"file://localhost/var/x", "file:///var/x"},
        {"file://elsewhere/x", "file://elsewhere/x"},
        {"mailto:a%40b", "mailto:a%40b"},
        {"urn:isbn:123?x#y", "urn:isbn:123?x#y"},
        {"./rel", "http://localhost/rel"},
    };
    for (const auto& c : cases)
    {
        std::string url, error;
        // ASSERT stops the test on a failure, so the comparison below never looks at a URL that
        // was not made.
        ASSERT_TRUE(WebRequestUtils::MakeInitialUrl(c.text, base, url, error)) << c.text << ": " << error;
        EXPECT_EQ(c.url, url) << c.text;
    }
    std::string url, error;
    EXPECT_FALSE(WebRequestUtils::MakeInitialUrl("", base, url, error));
    EXPECT_FALSE(WebRequestUtils::MakeInitialUrl("http://a b/", base, url, error));
    EXPECT_FALSE(error.empty());
    // The path /b/c has the directory /b/, and ".." climbs from there to the root, giving /d.
    EXPECT_TRUE(WebRequestUtils::RedirectTo("http://a.com/b/c", "../d", url, error));
    EXPECT_EQ("http://a.com/d", url);
    // The domain test wants text that starts with the host, so a leading scheme makes it fail.
    EXPECT_FALSE(WebRequestUtils::MatchesDomain("http://a.com"));
    EXPECT_TRUE(WebRequestUtils::MatchesDomain("localhost:80/x"));
}

TEST(WebRequestText, CharsetsAndEncodings)
{
    EXPECT_EQ("", CharsetOfContentType(""));
    EXPECT_EQ("", CharsetOfContentType("text/plain"));
    EXPECT_EQ("iso-8859-1", CharsetOfContentType("text/plain; Charset = \"iso-8859-1\""));
    EXPECT_EQ("utf-16", CharsetOfContentType("text/plain; charset=utf-16; format=x"));
    // The closing quote survives when another parameter follows it; DecodeText below then rejects
    // that name.
    EXPECT_EQ("latin1\"", CharsetOfContentType("text/plain; charset=\"latin1\"; format=x")); // refused later
    std::string text;
    ASSERT_TRUE(DecodeText("ISO-8859-1", Bytes{'a', 0xE9}, text));
    EXPECT_EQ("a\xc3\xa9", text);
    ASSERT_TRUE(DecodeText("utf-16le", Bytes{'h', 0, 'i', 0}, text));
    EXPECT_EQ("hi", text);
    EXPECT_FALSE(DecodeText("latin1\"", Bytes{'a'}, text));
    EXPECT_FALSE(DecodeText("klingon", Bytes{'a'}, text));
    EXPECT_STREQ("Not Found", GetStatusCodeName(404));
    EXPECT_STREQ("Temporary Redirect", GetStatusCodeName(307));
    // A code without a name gives an empty string, not null, so callers can append the result
    // directly.
    EXPECT_STREQ("", GetStatusCodeName(308));
    EXPECT_STREQ("", GetStatusCodeName(418));
    EXPECT_STREQ("HTTP Version Not Supported", GetStatusCodeName(505));
}
} // namespace
