// Fallback fonts, system font lookup over fontconfig, URL opening, strings, libraries.
#include <gtest/gtest.h>

#include "Platform/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/FontsAndURLs.h"

#include <algorithm>
#include <sys/stat.h>

namespace fonts_and_urls_tests
{
// The full list has 18 names, and the language only reorders the first four. A null language gives
// the English order.
TEST(FontFallbacksTest, TheLanguageChoosesTheOrderOfTheFirstFour)
{
    const std::vector<std::string> english = FontFallbacksForLanguage("en");
    ASSERT_EQ(18u, english.size());
    EXPECT_EQ("Hiragino Kaku Gothic ProN", english[0]);
    EXPECT_EQ(".LastResort", english[17]);
    EXPECT_EQ(english, FontFallbacksForLanguage(nullptr));
    const std::vector<std::string> chinese = FontFallbacksForLanguage("zh-Hans");
    // Heiti TC comes before Heiti SC even for zh-Hans, so the order goes by the language and not
    // by the script.
    EXPECT_EQ((std::vector<std::string>{"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"}),
              std::vector<std::string>(chinese.begin(), chinese.begin() + 4));
    EXPECT_TRUE(std::equal(english.begin() + 4, english.end(), chinese.begin() + 4));
    EXPECT_EQ("Apple SD Gothic Neo", FontFallbacksForLanguage("ko-KR")[0]);
    // Repeated calls must return the same array, not merely equal text. The caller gets no length,
    // so a null pointer after the 18 names, at index 18, marks the end.
    const char* const* cached = OrreryFontFallbacks();
    EXPECT_EQ(cached, OrreryFontFallbacks());
    EXPECT_EQ(nullptr, cached[18]);
}

TEST(SystemFontTest, AFamilyIsFoundWithItsFileAndTheFaceActuallyMatched)
{
    // Debian's DejaVu fonts come with fontconfig.
    const FontDescription bold = PlatformResolveFontByFamilyName("DejaVu Sans", true, false);
    // The result depends on the fonts installed, so a machine without this family skips the test
    // instead of failing it.
    if (bold.path.empty())
        GTEST_SKIP() << "no DejaVu Sans on this machine";
    struct stat info;
    EXPECT_EQ(0, stat(bold.path.c_str(), &info)) << bold.path;
    EXPECT_EQ("DejaVu Sans", bold.family);
    EXPECT_TRUE(bold.bold);
    EXPECT_FALSE(bold.italic);
    // The regular face must come from another file, which shows that the bold flag took part in
    // the match.
    EXPECT_NE(bold.path, PlatformResolveFontByFamilyName("DejaVu Sans", false, false).path);

    // fontconfig on its own answers an unknown family with its closest match. The lookup must give
    // empty fields instead, with both style flags false although both were asked for.
    const FontDescription missing = PlatformResolveFontByFamilyName("No Such Family Anywhere", true, true);
    EXPECT_TRUE(missing.path.empty() && missing.family.empty() && missing.name.empty());
    EXPECT_FALSE(missing.bold || missing.italic);
}

TEST(OpenURLTest, URLsAreRecordedAndTextThatIsNotOneIsNot)
{
    // The record of opened URLs is shared by the process, so only its growth is compared.
    const size_t before = UIApplication::openedURLs().size();
    OpenURL("https://example.org/lake?fish=trout");
    OpenURL("not a url");
    const std::vector<std::string> opened = UIApplication::openedURLs();
    ASSERT_EQ(before + 1, opened.size());
    EXPECT_EQ("https://example.org/lake?fish=trout", opened.back());
}

TEST(PlatformStringsTest, NullAndInvalidTextGiveEmptyStringsAndTheExecutableIsNotALibrary)
{
    EXPECT_EQ("", MakeString(nullptr));
    EXPECT_EQ("Forelle \xc3\xa4", MakeNSString("Forelle \xc3\xa4"));
    EXPECT_EQ("", MakeNSString(nullptr));
    // The byte c3 opens a two-byte UTF-8 sequence and "(" cannot continue it, so the text as a
    // whole becomes empty.
    EXPECT_EQ("", MakeNSString("\xc3("));
    const std::string executable = GetApplicationExecutablePath();
    EXPECT_FALSE(executable.empty());
    const std::vector<std::string> libraries = GetLoadedDylibs();
    EXPECT_FALSE(libraries.empty());
    // The dynamic loader counts the main program among its loaded images, so it has to be left out
    // of the list.
    EXPECT_EQ(libraries.end(), std::find(libraries.begin(), libraries.end(), executable));
    EXPECT_FALSE(OrreryAdsEngineIsSupported());
    EXPECT_EQ(-1, OrreryAdsEngineGetPlacementState("video"));
}
} // namespace fonts_and_urls_tests
