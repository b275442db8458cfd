// The bundle's interface files and images, and the activity indicator: what a
// launch screen is made of.
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIImageView.h"
#include "Platform/UIKit/UINib.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace launch_resources_tests
{
// Binary mode keeps the bytes exactly as given, which the PNG data and the "\r\n" line ends need.
// A failed ASSERT returns from this helper alone, so the calling test carries on after the failure
// is recorded.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Makes a real PNG by encoding a pixel buffer of width * height * 4 bytes, all 200. The image is
// built with scale 1 whatever the path says, so a test that reads another scale back must have got
// it from the file's name.
void WritePng(const std::string& path, int width, int height)
{
    auto image = UIImage::imageWithPixels(CGSize{CGFloat(width), CGFloat(height)}, 1,
                                          std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 200));
    const std::vector<uint8_t> png = UIImagePNGRepresentation(image.get());
    WriteFile(path, std::string(png.begin(), png.end()));
}

// PNG's chunk checksum, so a doctored header still reads as well formed.
uint32_t Crc32(const unsigned char* bytes, size_t size)
{
    // The register starts as all ones and is inverted on return; both are part of the CRC-32 that
    // PNG uses, and a reader would reject the header without either.
    uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= bytes[i];
        // Eight shifts handle one byte, low bit first. 0u - (crc & 1u) is all ones when the low
        // bit is set and zero otherwise, so the polynomial is xored in exactly when a one is
        // shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A main bundle of its own for each test.
class BundleTest : public testing::Test
{
protected:
    // Makes a fresh directory and names it as the application directory, so lookups by name in the
    // tests find just the files that the test wrote.
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/orrery-launch-resources-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Bundle = pattern;
        const char* argv[] = {"player", "-applicationDir", m_Bundle.c_str()};
        OrreryInitApplicationDir(3, argv);
    }
    void TearDown() override
    {
        // The application directory is set anew, without arguments, before the folder it named is
        // deleted.
        OrreryInitApplicationDir(0, nullptr);
        // The main screen is shared by the whole process; a scale set by one test would otherwise
        // decide which image file a later test gets.
        UIScreen::mainScreen()->resetToDefaults();
        // The single quotes are enough because the path comes from the fixed pattern above, which
        // has no quote or space in it.
        EXPECT_EQ(0, std::system(("rm -rf '" + m_Bundle + "'").c_str()));
    }
    std::string m_Bundle;
};

TEST(UIInterfaceFileTest, NestsByIndentationAndReadsFramesAndMasks)
{
    // Two spaces make one level. The image and the 112.5 high view are children of the first view,
    // the four-space view is a child of the image, and the last line, back at the margin, starts a
    // second top view. The comment and the blank line add nothing and do not end the nesting.
    const std::string text = "# a comment\n"
                             "view 0 0 375 812 autoresizing 18\n"
                             "  image Logo 10 20 100 50\n"
                             "    view 1 2 3 4\n"
                             "\n"
                             "  view 0 700 375 112.5 autoresizing 8\r\n"
                             "view 5 5 10 10\n";
    std::vector<UIInterfaceFileView> top;
    std::string error;
    ASSERT_TRUE(UIParseInterfaceFile(text, top, error)) << error;
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(top[0].subviews.size(), 2u);
    EXPECT_EQ(top[0].autoresizing, 18u);
    EXPECT_TRUE(top[0].subviews[0].isImage);
    EXPECT_EQ(top[0].subviews[0].imageName, "Logo");
    EXPECT_DOUBLE_EQ(top[0].subviews[0].frame.origin.y, 20);
    ASSERT_EQ(top[0].subviews[0].subviews.size(), 1u);
    EXPECT_DOUBLE_EQ(top[0].subviews[0].subviews[0].frame.size.height, 4);
    EXPECT_DOUBLE_EQ(top[0].subviews[1].frame.size.height, 112.5);
    // This line of the text ends in "\r\n", so the mask must be read as 8 with the carriage return
    // ignored.
    EXPECT_EQ(top[0].subviews[1].autoresizing, 8u);
    EXPECT_TRUE(top[1].subviews.empty());

    // Lines of other white space are blank too, wherever they stand.
    ASSERT_TRUE(UIParseInterfaceFile("\r\r\nview 0 0 1 1\n \v\f\r\n  view 0 0 1 1\n", top, error)) << error;
    // The vector still held the two views of the first parse, so a size of one also shows that
    // parsing replaces the old contents instead of adding to them.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].subviews.size(), 1u);
}

TEST(UIInterfaceFileTest, BrokenFilesAreRefusedWithTheirLine)
{
    std::string deep;
    // Counting from 0 up to and including the limit gives one level more than
    // kUIInterfaceFileMaxDepth, each indented two spaces further, so depth is the one rule this
    // text breaks.
    for (int i = 0; i <= kUIInterfaceFileMaxDepth; ++i)
        deep += std::string(size_t(i) * 2, ' ') + "view 0 0 1 1\n";
    std::string many;
    // One view more than the limit, all at the top level, so the depth rule does not come into
    // play.
    for (size_t i = 0; i <= kUIInterfaceFileMaxViews; ++i)
        many += "view 0 0 1 1\n";
    // Each row pairs a text with a part of the message expected for it. The line number in a
    // message counts from 1.
    const struct
    {
        std::string text;
        const char* error;
    } cases[] = {
        {"  view 0 0 1 1\n", "line 1: the indentation"},
        {"view 0 0 1 1\n    view 0 0 1 1\n", "line 2: the indentation"},
        {"view 0 0 1 1\n view 0 0 1 1\n", "line 2: the indentation"},
        {"view 0 0 1 1\n\tview 0 0 1 1\n", "line 2: tabs"},
        {"button 0 0 1 1\n", "line 1: unknown entry \"button\""},
        {"view 0 0 1\n", "line 1: the frame needs four numbers"},
        {"view 0 0 one 1\n", "line 1: the frame needs four numbers"},
        {"view 0 0 nan 1\n", "line 1: the frame needs four numbers"},
        {"image\n", "line 1: an image needs a name"},
        {"view 0 0 -1 1\n", "line 1: a frame's size cannot be negative"},
        {"view 0 0 1 1 autoresizing 64\n", "line 1: only \"autoresizing MASK\""},
        {"view 0 0 1 1 autoresizing 2.5\n", "line 1: only \"autoresizing MASK\""},
        {"view 0 0 1 1 hidden\n", "line 1: only \"autoresizing MASK\""},
        {deep, "views nest deeper than"},
        {many, "views"},
        {std::string(kUIInterfaceFileMaxSize + 1, '#'), "larger than"},
    };
    for (const auto& c : cases)
    {
        std::vector<UIInterfaceFileView> top;
        std::string error;
        // The text is cut to 60 characters in the failure message, as the last rows are very long.
        EXPECT_FALSE(UIParseInterfaceFile(c.text, top, error)) << c.text.substr(0, 60);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(top.empty() || !error.empty());
    }
}

TEST_F(BundleTest, NibsGiveNewViewTreesAndStoryboardsTheirFirstViewUnderAController)
{
    WritePng(m_Bundle + "/Logo.png", 4, 2);
    // The first top view has the image as its child; the second has no children. Instantiating the
    // nib must therefore give two views.
    WriteFile(m_Bundle + "/Launch.nib", "view 0 0 375 812 autoresizing 18\n  image Logo 0 0 375 812\nview 1 1 2 2\n");
    WriteFile(m_Bundle + "/LaunchScreen.storyboardc", "view 0 0 320 480\n  view 0 0 10 10\nview 0 0 1 1\n");

    std::shared_ptr<UINib> nib = UINib::nibWithNibName("Launch", nullptr);
    ASSERT_NE(nib, nullptr);
    std::vector<std::shared_ptr<UIView>> first = nib->instantiateWithOwner(nullptr);
    std::vector<std::shared_ptr<UIView>> second = nib->instantiateWithOwner(nullptr);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NE(first[0], second[0]) << "every load makes new views";
    // The file's 18 is the sum of the two flags: 2 for the flexible width and 16 for the flexible
    // height.
    EXPECT_EQ(first[0]->autoresizingMask(), UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    ASSERT_EQ(first[0]->subviews().size(), 1u);
    // The cast succeeds only if the "image" line became a UIImageView and not a plain view.
    auto* picture = dynamic_cast<UIImageView*>(first[0]->subviews()[0].get());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->image(), nullptr) << "the image is the bundle's Logo.png";
    // The width of 4 comes from the PNG itself; the frame in the nib is 375 wide and does not
    // change the picture.
    EXPECT_EQ(picture->image()->pixelWidth(), 4);

    std::shared_ptr<UIStoryboard> storyboard = UIStoryboard::storyboardWithName("LaunchScreen", nullptr);
    ASSERT_NE(storyboard, nullptr);
    std::shared_ptr<UIViewController> controller = storyboard->instantiateInitialViewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_DOUBLE_EQ(controller->view()->bounds().size.width, 320);
    // The storyboard has two top views. The controller gets the first, 320 wide with one child;
    // had the second been added to it, this count would be 2.
    EXPECT_EQ(controller->view()->subviews().size(), 1u);

    EXPECT_EQ(UINib::nibWithNibName("Missing", nullptr), nullptr);
    EXPECT_EQ(UIStoryboard::storyboardWithName("Launch", nullptr), nullptr) << "a nib is no storyboard";
    // A file with nothing but a comment is well formed, so the storyboard itself is made, but it
    // has no first view and so no initial controller.
    WriteFile(m_Bundle + "/Empty.storyboardc", "# nothing\n");
    ASSERT_NE(UIStoryboard::storyboardWithName("Empty", nullptr), nullptr);
    EXPECT_EQ(UIStoryboard::storyboardWithName("Empty", nullptr)->instantiateInitialViewController(), nullptr);
}

TEST_F(BundleTest, BrokenNibsAreRefusedWithALoggedError)
{
    // The first line is valid, so the null result shows that one bad line refuses the whole nib
    // and not just that entry.
    WriteFile(m_Bundle + "/Broken.nib", "view 0 0 1 1\nwindow 0 0 1 1\n");
    // Both streams are captured and joined below, so the check does not depend on which of them
    // the log writes to.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(UINib::nibWithNibName("Broken", nullptr), nullptr);
    const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(logged.find("Broken.nib is refused, line 2: unknown entry \"window\""), std::string::npos) << logged;
}

TEST_F(BundleTest, NamedImagesPreferTheScreensScaleAndReadTheirScaleFromTheName)
{
    // The files differ in pixel width, so pixelWidth tells which one was picked: 10 for the plain
    // Splash, 20 for the @2x one. Both are 10 points wide.
    WritePng(m_Bundle + "/Splash.png", 10, 20);
    WritePng(m_Bundle + "/Splash@2x.png", 20, 40);
    WritePng(m_Bundle + "/Wide@3x.png", 30, 15);
    WritePng(m_Bundle + "/Pad@2x~ipad.png", 8, 6);
    const struct
    {
        const char* name;
        CGFloat screenScale;
        int pixelWidth; // 0: no image
        CGFloat scale;
        CGFloat pointWidth;
    } cases[] = {
        {"Splash", 3, 20, 2, 10},    // no @3x: the @2x file
        {"Splash", 2, 20, 2, 10},    //
        {"Splash", 1, 10, 1, 10},    // a 1x screen takes the plain file
        {"Splash@2x", 1, 20, 2, 10}, // a scale in the name is looked up as it is
        {"Splash.png", 1, 10, 1, 10}, {"Wide", 3, 30, 3, 10},  {"Wide", 2, 0, 0, 0}, // only an @3x file, on a 2x screen
        {"Pad@2x~ipad", 1, 8, 2, 4},  {"Nothing", 3, 0, 0, 0}, {"", 3, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(UIScreen::mainScreen()->setScale(c.screenScale));
        std::shared_ptr<UIImage> image = UIImage::imageNamed(c.name);
        // The rows without an image end here; the checks below would follow a null pointer.
        if (c.pixelWidth == 0)
        {
            EXPECT_EQ(image, nullptr) << c.name << " at " << c.screenScale;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.name << " at " << c.screenScale;
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth) << c.name;
        EXPECT_DOUBLE_EQ(image->scale(), c.scale) << c.name;
        EXPECT_DOUBLE_EQ(image->size().width, c.pointWidth) << c.name;
    }
}

TEST_F(BundleTest, UnreadableImageFilesGiveNoImage)
{
    WritePng(m_Bundle + "/Good.png", 3, 3);
    FILE* good = std::fopen((m_Bundle + "/Good.png").c_str(), "rb");
    ASSERT_NE(good, nullptr);
    // The buffer is larger than a 3 x 3 PNG needs; fread's count then trims it to the file's real
    // length, so the cut below halves the real bytes.
    std::string bytes(4096, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), good));
    std::fclose(good);
    WriteFile(m_Bundle + "/Cut.png", bytes.substr(0, bytes.size() / 2));
    WriteFile(m_Bundle + "/Text.png", "not a picture");
    WriteFile(m_Bundle + "/Empty.png", "");
    // A directory with an image's name: the path exists but cannot be read as a picture.
    ASSERT_EQ(0, mkdir((m_Bundle + "/Folder.png").c_str(), 0755));
    // A well-formed header that claims 20000 x 20000 pixels.
    std::string huge = bytes;
    // 0x4e20 is 20000. PNG stores its numbers with the highest byte first.
    const unsigned char side[4] = {0x00, 0x00, 0x4e, 0x20};
    // The width starts at byte 16, after the 8 byte signature, the 4 byte chunk length and the 4
    // byte "IHDR"; the height follows at byte 20.
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    const uint32_t crc = Crc32(reinterpret_cast<const unsigned char*>(huge.data()) + 12, 17); // "IHDR" + 13 bytes
    const unsigned char crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    // The checksum follows the 13 header bytes, at 16 + 13 = 29. It has to match the changed size,
    // or the file could be refused as damaged before its size is looked at.
    huge.replace(29, 4, reinterpret_cast<const char*>(crcBytes), 4);
    WriteFile(m_Bundle + "/Huge.png", huge);

    // The untouched file loads, so the refusals below come from what was done to the others.
    ASSERT_NE(UIImage::imageWithContentsOfFile(m_Bundle + "/Good.png"), nullptr);
    for (const char* name : {"Cut", "Text", "Empty", "Folder", "Missing"})
        EXPECT_EQ(UIImage::imageWithContentsOfFile(m_Bundle + "/" + name + ".png"), nullptr) << name;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(UIImage::imageWithContentsOfFile(m_Bundle + "/Huge.png"), nullptr);
    const std::string logged = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    // The null result alone would not tell a size refusal from a decoding error; the message does.
    EXPECT_NE(logged.find("is 20000 x 20000 pixels, beyond 16384 on a side: refused"), std::string::npos) << logged;
}

TEST(UIActivityIndicatorViewTest, StylesSizesAndHidingWhenStopped)
{
    // The style goes in as a plain int and is read back as the style kept. Numbers that name no
    // style, 7 and -3, fall back to White with its side of 20.
    const struct
    {
        int style;
        UIActivityIndicatorViewStyle kept;
        CGFloat side;
    } cases[] = {
        {0, UIActivityIndicatorViewStyleWhiteLarge, 37}, {1, UIActivityIndicatorViewStyleWhite, 20},
        {2, UIActivityIndicatorViewStyleGray, 20},       {100, UIActivityIndicatorViewStyleMedium, 20},
        {101, UIActivityIndicatorViewStyleLarge, 37},    {7, UIActivityIndicatorViewStyleWhite, 20},
        {-3, UIActivityIndicatorViewStyleWhite, 20},
    };
    for (const auto& c : cases)
    {
        UIActivityIndicatorView spinner(c.style);
        EXPECT_EQ(spinner.activityIndicatorViewStyle(), c.kept) << c.style;
        EXPECT_DOUBLE_EQ(spinner.bounds().size.width, c.side) << c.style;
        EXPECT_TRUE(spinner.isHidden()) << "hidden until it spins";
    }
    UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleGray);
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    // The change takes effect at once on an indicator that is already stopped; no new start or
    // stop is needed.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden()) << "a stopped indicator that does not hide shows";
}

TEST(UIViewLayoutTest, LayoutReachesPendingSubviewsAndShowingAWindowLaysItOut)
{
    struct Counting : UIView
    {
        using UIView::UIView;
        // Counts the layout passes that reach this view, so the test can tell a view that was laid
        // out from one that was skipped.
        void layoutSubviews() override { ++layouts; }
        int layouts = 0;
    };
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 100, 100));
    auto parent = std::make_shared<Counting>(CGRectMake(0, 0, 100, 100));
    auto child = std::make_shared<Counting>(CGRectMake(0, 0, 10, 10));
    parent->addSubview(child);
    window->addSubview(parent);
    window->makeKeyAndVisible();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    window->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 1) << "nothing pending, nothing laid out";
    // The new size makes a layout pending for the child alone: the window's next pass must reach
    // it through a parent that needs none itself, so the parent's count stays at 1.
    child->setFrame(CGRectMake(0, 0, 20, 20));
    window->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    EXPECT_EQ(parent->layouts, 1);
    child->setCenter(CGPoint{50, 40});
    // The child is 20 wide by now, so a centre at x 50 puts its left edge at 50 - 10 = 40.
    EXPECT_DOUBLE_EQ(child->frame().origin.x, 40);
    EXPECT_DOUBLE_EQ(child->center().y, 40);
}
} // namespace launch_resources_tests
