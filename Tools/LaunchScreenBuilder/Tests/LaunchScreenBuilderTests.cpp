// The launch-screen builder: the repository's sources make a bundle the
// platform reads back, and broken sources are refused with their line.
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/LaunchScreenBuilder/LaunchScreenBuilder.h"

#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UINib.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

ORRERY_DECLARE_BUILD_PATH(ORRERY_LAUNCH_SCREEN_SOURCES);

namespace launch_screen_builder_tests
{
// Gives each test a fresh temporary folder with "src" for sources and "app" for results, so no
// test sees another's files.
class LaunchScreenBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array rather
        // than a pointer to a literal.
        char pattern[] = "/tmp/orrery-launch-builder-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        ASSERT_EQ(0, mkdir((m_Folder + "/src").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_Folder + "/app").c_str(), 0755));
    }
    void TearDown() override
    {
        // One test points the application directory into this folder, so it is initialised again
        // without arguments before the folder is removed.
        OrreryInitApplicationDir(0, nullptr);
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Folder + "'").c_str()));
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the builder reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(m_Folder + "/src/" + name) << text; }
    std::string m_Folder;
};

TEST_F(LaunchScreenBuilderTest, TheRepositorysSourcesMakeImagesAndNibsThePlatformReads)
{
    const std::string app = m_Folder + "/app";
    std::string error;
    ASSERT_TRUE(BuildLaunchScreen(ORRERY_LAUNCH_SCREEN_SOURCES, app, error)) << error;

    // Every listed image, at its size, blended from its top colour to its bottom one.
    std::ifstream list(std::string(ORRERY_LAUNCH_SCREEN_SOURCES) + "/LaunchImages.txt");
    int images = 0;
    // Reads the list separately from the builder but with the same skipping rules, so the expected
    // values do not come from the code under test.
    for (std::string line; std::getline(list, line);)
    {
        std::istringstream words(line);
        std::string name;
        int width = 0, height = 0;
        std::string top;
        if (!(words >> name) || name[0] == '#')
            continue;
        words >> width >> height >> top;
        std::shared_ptr<UIImage> image = UIImage::imageWithContentsOfFile(app + "/" + name + ".png");
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->pixelWidth(), width) << name;
        EXPECT_EQ(image->pixelHeight(), height) << name;
        // Only the red byte and the alpha of the top left pixel are compared; "0b2a4a" expects a
        // red of 11.
        const unsigned long rgb = std::strtoul(top.c_str(), nullptr, 16);
        EXPECT_EQ(image->rgba()[0], uint8_t(rgb >> 16)) << name;
        EXPECT_EQ(image->rgba()[3], 255) << name;
        ++images;
    }
    // Without this, a list that failed to open or held no images would run the loop zero times and
    // pass.
    EXPECT_GE(images, 1);

    // From here the nibs are looked up by name, as the running player would find them, instead of
    // by path.
    const char* argv[] = {"player", "-applicationDir", app.c_str()};
    OrreryInitApplicationDir(3, argv);
    for (const char* nibName : {"LaunchScreen-iPhone", "LaunchScreen-iPad"})
    {
        std::shared_ptr<UINib> nib = UINib::nibWithNibName(nibName, nullptr);
        ASSERT_NE(nib, nullptr) << nibName;
        EXPECT_FALSE(nib->instantiateWithOwner(nullptr).empty()) << nibName;
    }
}

TEST_F(LaunchScreenBuilderTest, StoryboardSourcesBecomeCompiledStoryboards)
{
    Write("LaunchScreen.storyboard", "view 0 0 10 10\n");
    // The comment and the blank line before the entry must both be skipped.
    Write("LaunchImages.txt", "# one small image\n\nTiny 2 3 000000 ffffff\n");
    std::string error;
    ASSERT_TRUE(BuildLaunchScreen(m_Folder + "/src", m_Folder + "/app", error)) << error;
    struct stat info;
    EXPECT_EQ(0, stat((m_Folder + "/app/LaunchScreen.storyboardc").c_str(), &info));
    std::shared_ptr<UIImage> tiny = UIImage::imageWithContentsOfFile(m_Folder + "/app/Tiny.png");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->rgba()[0], 0);
    // The image is 2 wide and 3 high, so its last row starts after 2 rows of 2 pixels of 4 bytes,
    // at byte 16.
    EXPECT_EQ(tiny->rgba()[2 * 2 * 4], 255) << "the bottom row is the bottom colour";
}

TEST_F(LaunchScreenBuilderTest, BrokenSourcesAreRefusedWithTheirLine)
{
    // Each expected error is a fragment searched for in the full message. The second case starts
    // with a blank line to show that such lines count towards the line number.
    const struct
    {
        const char* file;
        const char* text;
        const char* error;
    } cases[] = {
        {"LaunchImages.txt", "A 1 1 000000\n", "LaunchImages.txt line 1: expected NAME WIDTH HEIGHT TOP BOTTOM"},
        {"LaunchImages.txt", "\nA 1 1 000000 000000 extra\n", "line 2: expected NAME"},
        {"LaunchImages.txt", "A 0 1 000000 000000\n", "line 1: the size must be 1 to 4096"},
        {"LaunchImages.txt", "A 4097 1 000000 000000\n", "the size must be"},
        {"LaunchImages.txt", "A 1x 1 000000 000000\n", "the size must be"},
        {"LaunchImages.txt", "A 1 1 00000g 000000\n", "colours are six hexadecimal digits"},
        {"LaunchImages.txt", "A 1 1 #00000 000000\n", "colours are six hexadecimal digits"},
        {"LaunchImages.txt", "../A 1 1 000000 000000\n", "an image name cannot name a folder"},
        {"Bad.nib", "view 0 0 1\n", "Bad.nib line 1: the frame needs four numbers"},
        {"LaunchScreen.storyboard", "  view 0 0 1 1\n", "LaunchScreen.storyboard line 1: the indentation"},
    };
    for (const auto& c : cases)
    {
        // Removes the previous case's file, which would otherwise fail the build with the wrong
        // message. The quotes close before the asterisk so that the shell still expands it.
        EXPECT_EQ(0, std::system(("rm -f '" + m_Folder + "'/src/*").c_str()));
        Write(c.file, c.text);
        std::string error;
        EXPECT_FALSE(BuildLaunchScreen(m_Folder + "/src", m_Folder + "/app", error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(BuildLaunchScreen(m_Folder + "/none", m_Folder + "/app", error));
    EXPECT_NE(error.find("cannot read the folder"), std::string::npos) << error;
    EXPECT_EQ(0, std::system(("rm -f '" + m_Folder + "'/src/*").c_str()));
    // The source is valid this time, so the failure can only come from the output folder, which
    // the builder does not create.
    Write("LaunchImages.txt", "A 1 1 000000 000000\n");
    EXPECT_FALSE(BuildLaunchScreen(m_Folder + "/src", m_Folder + "/missing-app", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}
} // namespace launch_screen_builder_tests
