// The launch splash screen: the launch-image name rule, the storyboard, nib
// and image choices with their orientations, rotation, the activity indicator,
// and, through the player on the virtual clock, shown from the launch until the
// game's view replaces it before the first frame.
#include "Classes/SplashScreen.h"

#include "Classes/OrreryAppController.h"
#include "Classes/Tests/ShellTestData.h"
#include "Classes/Tests/TestPlayer.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIInterfaceRotation.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "Runtime/Testing/ProcessTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/LaunchScreenBuilder/LaunchScreenBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Checks the launch splash at three depths: the name and orientation rules as plain tables,
// ShowSplashScreen on a posed device and bundle, and whole application runs steered by a posted
// input script. Whatever touches the device, the bundle or the splash runs in a death-test child,
// because that state is global to a process; the child gathers failures in ChildChecks and the
// parent looks at its exit status. Files are written to a folder that parent and child share. In
// the application runs a delegate created by name notes what it sees in globals, which the child
// reads once the run is over.
ORRERY_DECLARE_BUILD_PATH(ORRERY_LAUNCH_SCREEN_SOURCES);

namespace splash_screen_tests
{
typedef std::vector<std::string> Names;

// The expected lists are in the order in which the names are tried, from the most specific to
// plain "LaunchImage".
TEST(LaunchImageNamesTest, DeviceScreenScaleVersionAndOrientationPickTheCandidates)
{
    // The rows pin the rule down. A phone's longer side picks the size name, so 375x667 and
    // 667x375 both give 667h. The 812-point size is named by its pixels at 3x, 812 * 3 = 2436,
    // even when the scale is 2. If the scale is not the one the size's file is made for, the name
    // without a scale comes first and the one with it second. "LaunchImage@2x" drops out at scale
    // 1.
    const struct
    {
        int idiom;
        CGFloat w, h;
        float scale;
        bool ios7;
        // The suffix, not the shape of the screen, decides the orientation part: the 736x414 phone
        // with "-Portrait" expects a Portrait name. The 667 and 568 sizes have no orientation part
        // at all.
        const char* suffix;
        Names names;
    } cases[] = {
        {0,
         375,
         667,
         2,
         true,
         "-Portrait",
         {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {0,
         667,
         375,
         1,
         true,
         "-Landscape",
         {"LaunchImage-800-667h", "LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage"}},
        {0,
         414,
         736,
         3,
         true,
         "-Landscape",
         {"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}},
        {0,
         736,
         414,
         2,
         true,
         "-Portrait",
         {"LaunchImage-800-Portrait-736h", "LaunchImage-800-Portrait-736h@3x", "LaunchImage~736h", "LaunchImage@2x",
          "LaunchImage"}},
        {0, 375, 812, 3, true, "-Portrait", {"LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {0,
         812,
         375,
         2,
         true,
         "-Landscape",
         {"LaunchImage-1100-Landscape-2436h", "LaunchImage-1100-Landscape-2436h@3x", "LaunchImage@2x", "LaunchImage"}},
        {0,
         320,
         568,
         2,
         true,
         "-Portrait",
         {"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {0,
         320,
         568,
         2,
         false,
         "-Portrait",
         {"LaunchImage-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}},
        {0, 320, 480, 1, true, "-Portrait", {"LaunchImage"}},
        {0, 320, 480, 2, true, "-Portrait", {"LaunchImage@2x", "LaunchImage"}},
        {0, 414, 896, 2, true, "-Portrait", {"LaunchImage@2x", "LaunchImage"}}, // no rule for the size
        // An idiom the rule does not know is treated as a phone.
        {-1,
         375,
         667,
         2,
         true,
         "-Portrait",
         {"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}},
        {1, 1024, 768, 2, true, "-Landscape", {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}},
        {1, 768, 1024, 1, false, "-Portrait", {"LaunchImage-Portrait~ipad", "LaunchImage"}},
        {1, 1366, 1024, 3, true, "-Portrait", {"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}}, // 2x at most
        {1, 736, 414, 3, true, "-Landscape", {"LaunchImage-700-Landscape@2x~ipad", "LaunchImage"}}, // sizes are a
                                                                                                    // phone's rule
    };
    for (const auto& c : cases)
    {
        LaunchImageQuery query;
        query.idiom = c.idiom;
        query.points = CGSize{c.w, c.h};
        query.scale = c.scale;
        query.ios70OrNewer = c.ios7;
        query.orientationSuffix = c.suffix;
        // Vector equality compares order and length too, so a correct name in the wrong place
        // fails. The message gives the idiom, size and scale to find the row by.
        EXPECT_EQ(LaunchImageNames(query), c.names) << c.idiom << " " << c.w << "x" << c.h << " @" << c.scale;
    }
}

TEST(LaunchImageNamesTest, OrientationSuffixFollowsWhatTheApplicationSupports)
{
    // Orientations 1 and 2 are the portraits, 3 and 4 the landscapes. The current one counts only
    // if the application supports its kind: 1 with landscape alone gives "-Landscape", and 3 with
    // portrait alone gives "-Portrait". An unknown 0 with both supported falls to portrait, and
    // with neither supported the answer is landscape.
    const struct
    {
        int orientation;
        bool portrait, landscape;
        const char* suffix;
    } cases[] = {
        {1, true, true, "-Portrait"},   {2, true, false, "-Portrait"},   {3, true, true, "-Landscape"},
        {4, false, true, "-Landscape"}, {1, false, true, "-Landscape"},  {3, true, false, "-Portrait"},
        {0, true, true, "-Portrait"},   {5, false, false, "-Landscape"}, {4, false, false, "-Landscape"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(OrientationSuffix(c.orientation, c.portrait, c.landscape), c.suffix)
            << c.orientation << " " << c.portrait << " " << c.landscape;
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// child looks for it. The folder must already exist.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The tests give their images different widths and read them back with pixelWidth to tell which
// file was chosen. Scale 1 makes the size given here the size in pixels, and the buffer holds four
// bytes for each of them.
void WritePng(const std::string& path, int width, int height)
{
    auto image = UIImage::imageWithPixels(CGSize{CGFloat(width), CGFloat(height)}, 1,
                                          std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 90));
    const std::vector<uint8_t> png = UIImagePNGRepresentation(image.get());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Builds the array in the order given, in the form the bundle's UISupportedInterfaceOrientations
// key takes.
NSPropertyList Orientations(std::initializer_list<const char*> names)
{
    std::vector<NSPropertyList> list;
    for (const char* name : names)
        list.push_back(NSPropertyList::String(name));
    return NSPropertyList::Array(list);
}

// A device, system and bundle for one splash: each case runs in a death-test
// child, since the launch storyboard's name is read once per process.
struct Device
{
    int idiomModel = 0; // 0 phone, 1 pad
    // By default an 812-point phone at 3x, held upright; tests for the 667-point phone change the
    // height and the scale.
    CGFloat width = 375, height = 812, scale = 3;
    // Also decides, in these tests, whether the splash can turn: the rotation test switches this
    // flag alone to get an orientable or a fixed splash.
    bool ios11 = true;
    // Null leaves the bundle's launch storyboard key unset.
    const char* launchXib = nullptr;
    NSPropertyList orientations;
};

// Must run before the window is made and the splash is shown: the window takes its frame from the
// screen bounds set here, and the splash chooses by the device, the version flags and the bundle
// keys.
void PoseAs(const std::string& bundle, const Device& device)
{
    const char* argv[] = {"player", "-applicationDir", bundle.c_str()};
    // Makes the test's folder the application directory, through the same argument that a real
    // start would carry.
    OrreryInitApplicationDir(3, argv);
    // The tests set the idiom through the hardware model, a pad's or a phone's, rather than
    // directly.
    UIDevice::currentDevice()->setHardwareMachine(device.idiomModel == 1 ? "iPad8,1" : "iPhone10,3");
    UIScreen::mainScreen()->setBounds(CGRectMake(0, 0, device.width, device.height));
    UIScreen::mainScreen()->setScale(device.scale);
    UIScreen::mainScreen()->setNativeScale(device.scale);
    // Set by hand because the tests that pose a device do not launch an OrreryAppController.
    OrreryAppController::_ios70orNewer = true;
    OrreryAppController::_ios80orNewer = true;
    OrreryAppController::_ios110orNewer = device.ios11;
    // The name is read once per process, so it has to be in the bundle before the first splash is
    // shown.
    if (device.launchXib != nullptr)
        NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UILaunchStoryboardName",
                                                              NSPropertyList::String(device.launchXib));
    // Set even when the test gave no list; the key then holds a default-made value, which the
    // fallback test expects to allow no orientation.
    NSBundle::mainBundle()->setObjectForInfoDictionaryKey("UISupportedInterfaceOrientations", device.orientations);
}

class SplashScreenTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With this style a child is a new run of the test program, which goes through SetUp and
        // the test body again up to its own death test. Code before an EXPECT_EXIT therefore runs
        // in the child as well and must bear repeating.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A child that starts over must find the files in its parent's folder, so both runs refer
        // to the folder by the same name.
        m_Folder.reset(
            new testing_support::InheritedTestFolder("ORRERY_SPLASH_TEST_FOLDER", "/tmp/orrery-splash-XXXXXX"));
        ASSERT_FALSE(m_Folder->Path().empty());
    }
    // A child leaves from inside its death test and does not get here.
    void TearDown() override { m_Folder.reset(); }
    std::string Bundle() const { return m_Folder->Path(); }

    std::unique_ptr<testing_support::InheritedTestFolder> m_Folder;
};

TEST_F(SplashScreenTest, AnOrientablePhoneShowsTheLandscapeImageAndReportsTheViewToTheEngine)
{
    // The widths 24 and 2 tell the two images apart. The list allows landscape alone, so the
    // upright 375x812 screen still takes the landscape name, which is tried before
    // "LaunchImage@2x".
    WritePng(Bundle() + "/LaunchImage-1100-Landscape-2436h@3x.png", 24, 12);
    WritePng(Bundle() + "/LaunchImage@2x.png", 2, 2);
    // The engine's view info is cleared first, so the size found afterwards, 375 * 3 = 1125 by 812
    // * 3 = 2436 pixels, must come from this splash. The resizing mask 18 is flexible width (2)
    // plus flexible height (16). Hiding must clear both the splash and controller instances and
    // empty the window.
    EXPECT_EXIT(
        {
            Device device;
            device.orientations =
                Orientations({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"});
            PoseAs(Bundle(), device);
            g_ViewInfo = ViewInfo();
            auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
            ShowSplashScreen(window.get());
            testing_support::ChildChecks checks;
            SplashScreen* splash = SplashScreen::Instance();
            checks.Expect(splash != nullptr && window->rootViewController() == SplashScreenController::Instance() &&
                              dynamic_cast<SplashScreenController*>(window->rootViewController()) != nullptr,
                          "the splash controller is the window's root");
            checks.Expect(window->isKeyWindow() && !window->isHidden(), "the window is key and visible");
            checks.Expect(splash != nullptr && window->rootViewController()->view().get() == splash &&
                              splash->superview() == window.get(),
                          "the splash is the controller's view in the window");
            UIImage* image =
                splash != nullptr && splash->imageView() != nullptr ? splash->imageView()->image() : nullptr;
            checks.Expect(image != nullptr && image->pixelWidth() == 24,
                          "the landscape image of a 812-point phone is shown");
            checks.Expect(splash != nullptr && splash->xibView() == nullptr, "no nib without the launch-screen key");
            checks.Expect(splash != nullptr && splash->imageView() != nullptr &&
                              CGRectEqualToRect(splash->imageView()->frame(), splash->bounds()),
                          "the image fills the splash once the window is laid out");
            checks.Expect(splash != nullptr && splash->autoresizingMask() == 18u && splash->contentScaleFactor() == 3,
                          "an orientable splash resizes with the window, at the screen's scale");
            checks.Expect(window->rootViewController()->supportedInterfaceOrientations() ==
                              UIInterfaceOrientationMaskLandscape,
                          "the controller allows the listed orientations");
            checks.Expect(g_ViewInfo.viewWidth == 375u * 3 && g_ViewInfo.viewHeight == 812u * 3,
                          "the splash's size in pixels reached the engine");

            HideSplashScreen();
            checks.Expect(SplashScreen::Instance() == nullptr && SplashScreenController::Instance() == nullptr,
                          "hiding forgets the splash and its controller");
            checks.Expect(window->subviews().empty(), "the splash left the window");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(SplashScreenTest, ALandscapeOnlyLaunchNibBeforeIOS11KeepsOneLandscapeOrientation)
{
    // The indented line is a view inside the first one; the child expects to find exactly one
    // subview in the nib's view.
    WriteText(Bundle() + "/LaunchScreen-iPhone.nib", "view 0 0 375 667\n  view 0 0 10 10\n");
    // An image is there to be found, so the check that no image view exists shows that the nib is
    // preferred.
    WritePng(Bundle() + "/LaunchImage.png", 2, 2);
    const struct
    {
        std::initializer_list<const char*> listed;
        // UIKit's mask for an orientation is 1 shifted by its number: portrait 1 gives 2,
        // landscape right 3 gives 8 and landscape left 4 gives 16. The engine uses the two
        // landscape names the other way round, which is why the rows seem to swap them.
        UIInterfaceOrientationMask mask;
    } cases[] = {
        // Only the interface's landscape left: the engine's landscape right (4).
        {{"UIInterfaceOrientationLandscapeLeft"}, UIInterfaceOrientationMaskLandscapeLeft},
        // Both: landscape left (3) alone stays.
        {{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"},
         UIInterfaceOrientationMaskLandscapeRight},
        // A portrait listed: the landscapes are dropped.
        {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft"}, UIInterfaceOrientationMaskPortrait},
    };
    for (const auto& c : cases)
    {
        // Every row gets its own child, since the storyboard name and the splash state last as
        // long as the process. The resizing mask must be 0 here: a splash held to one orientation
        // does not follow the window.
        EXPECT_EXIT(
            {
                Device device;
                device.height = 667;
                device.scale = 2;
                device.ios11 = false;
                device.launchXib = "LaunchScreen-iPhone";
                device.orientations = Orientations(c.listed);
                PoseAs(Bundle(), device);
                auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
                ShowSplashScreen(window.get());
                testing_support::ChildChecks checks;
                SplashScreen* splash = SplashScreen::Instance();
                checks.Expect(splash != nullptr && splash->xibView() != nullptr && splash->imageView() == nullptr,
                              "the launch nib is shown instead of an image");
                checks.Expect(splash != nullptr && splash->xibView() != nullptr &&
                                  CGRectEqualToRect(splash->xibView()->frame(), splash->bounds()) &&
                                  splash->xibView()->subviews().size() == 1,
                              "the nib's view fills the splash");
                checks.Expect(splash != nullptr && splash->autoresizingMask() == 0u,
                              "a fixed splash does not resize with the window");
                checks.Expect(window->rootViewController()->supportedInterfaceOrientations() == c.mask,
                              "the splash keeps one orientation: " +
                                  std::to_string(window->rootViewController()->supportedInterfaceOrientations()));
                checks.Exit();
            },
            testing::ExitedWithCode(0), "")
            << *c.listed.begin();
    }
}

// No row gives an orientation list, so the controller must allow none, a mask of 0. The image is
// still found, because the 667-point name has no orientation part.
TEST_F(SplashScreenTest, ANibTheInfoKeyDoesNotNameAndAMissingOrientationListFallBackToImages)
{
    WriteText(Bundle() + "/LaunchScreen-iPhone.nib", "view 0 0 375 667\n");
    // Width 4 marks the phone's image. A pad tries names ending in "~ipad" and then plain
    // "LaunchImage", and neither is in the folder, so it ends up with no image.
    WritePng(Bundle() + "/LaunchImage-800-667h@2x.png", 4, 4);
    const struct
    {
        const char* launchXib;
        int idiomModel;
        bool ios11;
    } cases[] = {
        {nullptr, 0, false},              // no key
        {"LaunchScreen-iPad", 0, false},  // the other idiom's nib
        {"LaunchScreen-iPhone", 1, true}, // a pad does not take the phone's nib
    };
    for (const auto& c : cases)
    {
        // The pad keeps the phone's screen size in its row, so the idiom alone accounts for the
        // missing image.
        EXPECT_EXIT(
            {
                Device device;
                device.idiomModel = c.idiomModel;
                device.height = 667;
                device.scale = 2;
                device.ios11 = c.ios11;
                device.launchXib = c.launchXib;
                PoseAs(Bundle(), device);
                auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
                ShowSplashScreen(window.get());
                testing_support::ChildChecks checks;
                SplashScreen* splash = SplashScreen::Instance();
                checks.Expect(splash != nullptr && splash->xibView() == nullptr, "the nib is not used");
                const bool phone = c.idiomModel == 0;
                UIImage* image = splash->imageView() != nullptr ? splash->imageView()->image() : nullptr;
                checks.Expect(phone ? image != nullptr && image->pixelWidth() == 4 : image == nullptr,
                              "a phone finds its 667-point image, a pad has none");
                checks.Expect(window->rootViewController()->supportedInterfaceOrientations() == 0,
                              "no orientation list, no orientation");
                checks.Exit();
            },
            testing::ExitedWithCode(0), "")
            << (c.launchXib != nullptr ? c.launchXib : "none");
    }
}

TEST_F(SplashScreenTest, ALaunchStoryboardIsTheRootAndLeavesNoSplashOrIndicator)
{
    // The storyboard is found by its file in the bundle; the launch storyboard key stays unset in
    // this test.
    WriteText(Bundle() + "/LaunchScreen.storyboardc", "view 0 0 375 812\n  view 10 10 20 20\n");
    // Present so that a fall back to images would have something to show.
    WritePng(Bundle() + "/LaunchImage.png", 2, 2);
    // The storyboard's controller is recorded as the instance but is not a SplashScreenController,
    // which the dynamic_cast tells apart. As there is no splash view, the indicator is given a
    // null parent: it is still made, but stays outside any view until it is hidden.
    EXPECT_EXIT(
        {
            Device device;
            device.orientations = Orientations({"UIInterfaceOrientationLandscapeLeft"});
            PoseAs(Bundle(), device);
            auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
            ShowSplashScreen(window.get());
            testing_support::ChildChecks checks;
            UIViewController* root = window->rootViewController();
            checks.Expect(root != nullptr && root == SplashScreenController::Instance() &&
                              dynamic_cast<SplashScreenController*>(root) == nullptr,
                          "the storyboard's controller is the root");
            checks.Expect(root != nullptr && root->view()->subviews().size() == 1 && window->isKeyWindow(),
                          "its view is the storyboard's");
            checks.Expect(SplashScreen::Instance() == nullptr, "no splash view is made");
            ShowActivityIndicator(SplashScreen::Instance(), 0);
            checks.Expect(GetActivityIndicator() != nullptr && GetActivityIndicator()->superview() == nullptr,
                          "the indicator has no parent to appear in");
            HideActivityIndicator();
            HideSplashScreen();
            checks.Expect(SplashScreenController::Instance() == nullptr, "hiding forgets the controller");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}

// A bare application that shows the splash at launch and notes it at the end.
struct RotationSeen
{
    int launchWidth = 0, endWidth = 0; // pixel widths of the splash's image
    unsigned reportedWidth = 0;        // the engine's view width after the launch
    // Set at the end of the run: the image covers the splash, and the splash has the turned width
    // of 812 points.
    bool filled = false;
};
// The application creates the delegate itself from its class name, so results leave it, and the
// bundle path enters it, through these globals.
RotationSeen g_RotationSeen;
std::string g_RotationBundle;

// Takes the width of the image at launch and again at termination. In between, the posted script
// turns the device, so a difference means that the splash chose again.
class SplashRotationDelegate : public UIApplicationDelegate
{
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override
    {
        m_Window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
        ShowSplashScreen(m_Window.get());
        // Read before the landscape image is written, so it shows the choice made with the plain
        // image alone.
        g_RotationSeen.launchWidth = ImageWidth();
        // A landscape image arrives after the launch; only a new look-up finds it.
        WritePng(g_RotationBundle + "/LaunchImage-1100-Landscape-2436h@3x.png", 36, 12);
        // Showing the splash may already have reported a size. Clearing it here means that a width
        // found at the end was reported after the launch.
        g_ViewInfo = ViewInfo();
        return true;
    }
    void applicationWillTerminate(UIApplication*) override
    {
        // The readings are taken before HideSplashScreen, which forgets the splash they look at.
        g_RotationSeen.endWidth = ImageWidth();
        g_RotationSeen.reportedWidth = g_ViewInfo.viewWidth;
        SplashScreen* splash = SplashScreen::Instance();
        g_RotationSeen.filled = splash != nullptr && splash->imageView() != nullptr &&
                                CGRectEqualToRect(splash->imageView()->frame(), splash->bounds()) &&
                                splash->bounds().size.width == 812;
        HideSplashScreen();
        m_Window.reset();
    }

private:
    // Gives 0 when the splash, its image view or the image is missing, a width that none of the
    // test images has.
    static int ImageWidth()
    {
        SplashScreen* splash = SplashScreen::Instance();
        return splash != nullptr && splash->imageView() != nullptr && splash->imageView()->image() != nullptr
                   ? splash->imageView()->image()->pixelWidth()
                   : 0;
    }
    // Keeps the window, and the splash in it, alive from the launch to the termination.
    std::shared_ptr<UIWindow> m_Window;
};
// Registers the class under the name that RunRotationApplication passes to UIApplicationMain.
UIKIT_REGISTER_APPLICATION_DELEGATE(SplashRotationDelegate);

int RunRotationApplication()
{
    // Static, so that the argument text stays valid and writable for as long as the application
    // may look at it. The count passed below is 2 and leaves out the closing null.
    static std::string s_Program = "player", s_Clock = "-virtualClock";
    char* argv[] = {s_Program.data(), s_Clock.data(), nullptr};
    return UIApplicationMain(2, argv, nullptr, "SplashRotationDelegate");
}

TEST_F(SplashScreenTest, ADeviceTurnRechoosesTheImageOfAnOrientableSplashOnly)
{
    WritePng(Bundle() + "/LaunchImage.png", 2, 2);
    for (bool orientable : {true, false})
    {
        // The delegate in the first child leaves its 36-pixel image in the shared folder. Without
        // this removal the fixed case would find it at launch and fail the check for width 2.
        std::remove((Bundle() + "/LaunchImage-1100-Landscape-2436h@3x.png").c_str());
        // The script is posted before the application starts: it waits, turns the device, waits
        // again and terminates. The version flag alone makes the splash orientable or fixed.
        EXPECT_EXIT(
            {
                Device device;
                device.ios11 = orientable;
                device.orientations =
                    Orientations({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"});
                PoseAs(Bundle(), device);
                g_RotationBundle = Bundle();
                UIControlInput::postScript("wait 0.1\norientation landscape-left\nwait 0.1\nterminate\n");
                const int status = RunRotationApplication();
                testing_support::ChildChecks checks;
                checks.Expect(status == 0, "the application ran");
                checks.Expect(g_RotationSeen.launchWidth == 2, "the plain image at launch");
                if (orientable)
                {
                    // 36 is the width of the image that the delegate wrote after the launch, so it
                    // can only come from a new look-up.
                    checks.Expect(g_RotationSeen.endWidth == 36, "an orientable splash looks its image up again");
                    // 375 * 3 = 1125 is still the upright width; a report made after the turn
                    // would give 812 * 3 = 2436.
                    checks.Expect(g_RotationSeen.reportedWidth == 375u * 3,
                                  "and reports itself to the engine as the turn begins");
                }
                else
                {
                    checks.Expect(g_RotationSeen.endWidth == 2, "a fixed splash keeps its image");
                    // 0 is the value left by the reset at launch, so no report has followed it.
                    checks.Expect(g_RotationSeen.reportedWidth == 0, "and reports nothing");
                }
                checks.Expect(g_RotationSeen.filled, "the image fills the turned splash");
                checks.Exit();
            },
            testing::ExitedWithCode(0), "")
            << (orientable ? "orientable" : "fixed");
    }
}

// The styles are numbers: in UIKit white large is 0, white 1 and gray 2. As 0 is a real style, a
// missing key has to be told by -1.
TEST_F(SplashScreenTest, TheIndicatorSpinsCentredOverTheSplashOnceAndOnlyForAStyle)
{
    WritePng(Bundle() + "/LaunchImage.png", 2, 2);
    // The centre is read after a layout pass, which places the indicator at half the splash's
    // size, 375 / 2 = 187.5 across. While one indicator exists, another call to show leaves it and
    // its style alone; after hiding, a new one can be made, and 7 then falls back to white. Hiding
    // with nothing shown is tried as well.
    EXPECT_EXIT(
        {
            Device device;
            device.orientations = Orientations({"UIInterfaceOrientationPortrait"});
            PoseAs(Bundle(), device);
            auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
            ShowSplashScreen(window.get());
            SplashScreen* splash = SplashScreen::Instance();
            testing_support::ChildChecks checks;
            ShowActivityIndicator(splash, -1);
            checks.Expect(GetActivityIndicator() == nullptr, "a style of -1 (no key) shows nothing");
            ShowActivityIndicator(splash, UIActivityIndicatorViewStyleWhiteLarge);
            UIActivityIndicatorView* indicator = GetActivityIndicator();
            checks.Expect(indicator != nullptr && indicator->isAnimating() && !indicator->isHidden() &&
                              indicator->superview() == splash,
                          "the indicator spins over the splash");
            checks.Expect(indicator != nullptr &&
                              indicator->activityIndicatorViewStyle() == UIActivityIndicatorViewStyleWhiteLarge &&
                              indicator->contentScaleFactor() == 3,
                          "in the key's style, at the screen's scale");
            window->layoutIfNeeded();
            checks.Expect(indicator != nullptr && splash != nullptr &&
                              indicator->center().x == splash->bounds().size.width / 2 &&
                              indicator->center().y == splash->bounds().size.height / 2,
                          "centred in the splash");
            ShowActivityIndicator(splash, UIActivityIndicatorViewStyleGray);
            checks.Expect(GetActivityIndicator() == indicator &&
                              indicator->activityIndicatorViewStyle() == UIActivityIndicatorViewStyleWhiteLarge,
                          "a second indicator is not made");
            HideActivityIndicator();
            checks.Expect(GetActivityIndicator() == nullptr && splash != nullptr && splash->subviews().size() == 1,
                          "hiding takes it off the splash (the image stays)");
            HideActivityIndicator();
            ShowActivityIndicator(splash, 7);
            checks.Expect(GetActivityIndicator() != nullptr &&
                              GetActivityIndicator()->activityIndicatorViewStyle() == UIActivityIndicatorViewStyleWhite,
                          "a number that is no style still spins, in the white style");
            HideActivityIndicator();
            HideSplashScreen();
            ShowSplashScreen(nullptr);
            checks.Expect(SplashScreen::Instance() == nullptr, "no window, no splash");
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}

// The player's application delegate, watching the splash through the start.
std::vector<std::string>& Seen()
{
    // Made on first use and shared by the probe controller, which appends to it, and the test,
    // which reads it after the run.
    static std::vector<std::string> s_Seen;
    return s_Seen;
}

// Puts the state of the key window into one line, such as "start splash indicator splash-root", so
// that the whole run can be compared as text.
std::string SplashState(const char* when)
{
    UIWindow* window = UIWindow::keyWindow();
    // The splash counts only if it is in the key window and has an image loaded; an instance alone
    // is not enough.
    const bool splash =
        SplashScreen::Instance() != nullptr && window != nullptr && SplashScreen::Instance()->window() == window &&
        SplashScreen::Instance()->imageView() != nullptr && SplashScreen::Instance()->imageView()->image() != nullptr;
    // Requires the indicator to be on the splash itself, so one that spins without a parent is not
    // counted while a splash exists.
    const bool indicator = GetActivityIndicator() != nullptr && GetActivityIndicator()->isAnimating() &&
                           GetActivityIndicator()->superview() == SplashScreen::Instance();
    // A root that is not a SplashScreenController is taken for the game's. This suits a splash
    // made of images; a storyboard's controller would count as the game's too. With no window or
    // no root the line says "splash-root".
    const bool gameRoot = window != nullptr && window->rootViewController() != nullptr &&
                          dynamic_cast<SplashScreenController*>(window->rootViewController()) == nullptr;
    return std::string(when) + (splash ? " splash" : " no-splash") + (indicator ? " indicator" : " no-indicator") +
           (gameRoot ? " game-root" : " splash-root");
}

// Runs the real controller and adds a line around its steps. Each override forwards to the base
// class, so the start goes on as it would without the probe.
class SplashProbeController : public OrreryAppController
{
public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication* application,
                                                  const UIApplicationLaunchOptions& options) override
    {
        const bool ok = OrreryAppController::applicationDidFinishLaunchingWithOptions(application, options);
        // Taken after the base call, which is what puts the splash up.
        Seen().push_back(SplashState("launched"));
        return ok;
    }
    void startOrrery(UIApplication* application) override
    {
        // Taken before the base call, so the line shows what is on screen as the engine's start
        // begins.
        Seen().push_back(SplashState("start"));
        OrreryAppController::startOrrery(application);
    }
    void showGameUI() override
    {
        // Noted on both sides of the base call: the splash must still be there on entry and be
        // gone on return.
        Seen().push_back(SplashState("loaded"));
        OrreryAppController::showGameUI();
        Seen().push_back(SplashState("shown"));
    }
    void repaint() override
    {
        // Only the first two frames are noted, and each before it is drawn, so the line for frame
        // 1 shows that the splash has already gone by then.
        if (++m_Frames <= 2)
            Seen().push_back(SplashState(("frame " + std::to_string(m_Frames)).c_str()));
        OrreryAppController::repaint();
    }

private:
    int m_Frames = 0;
};
// Lets the player create the probe by the name that the test puts in AppControllerClassName.
UIKIT_REGISTER_APPLICATION_DELEGATE(SplashProbeController);

TEST_F(SplashScreenTest, ThroughThePlayerTheSplashAndIndicatorShowUntilTheGameViewReplacesThem)
{
    // The data is built in a child of its own, because the builder starts the engine and the
    // player below needs a process where it has not started yet.
    EXPECT_EXIT(shell_test_data::BuildDataAndExit(Bundle() + "/app/Data"), testing::ExitedWithCode(0), "");
    std::string error;
    // Puts the launch screen files into the application folder. A failure stops the test here with
    // the builder's message, as the player would have no splash to show.
    ASSERT_TRUE(BuildLaunchScreen(ORRERY_LAUNCH_SCREEN_SOURCES, Bundle() + "/app", error)) << error;
    // The bundle keys, the controller's class name and the script are all set before the player
    // starts. Style 0 is white large, so an indicator is expected. In the expected order "frame 1"
    // comes before "shown": the first frame is drawn while showGameUI is still running. Each
    // expected text ends with a line break, so it has to match up to the end of its line.
    EXPECT_EXIT(
        {
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey("Orrery_LoadingActivityIndicatorStyle",
                                                                  NSPropertyList::Integer(0));
            NSBundle::mainBundle()->setObjectForInfoDictionaryKey(
                "UISupportedInterfaceOrientations",
                Orientations({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));
            AppControllerClassName = "SplashProbeController";
            UIControlInput::postScript("wait 0.2\nterminate\n");
            const int status = test_player::Run(
                {"-applicationDir", Bundle() + "/app", "-dataRoot", Bundle() + "/root", "-virtualClock"});
            std::string all;
            for (const std::string& line : Seen())
                all += line + "\n";
            testing_support::ChildChecks checks;
            checks.Expect(status == 0, "the player exits with 0");
            checks.Expect(
                testing_support::AppearsInOrder(
                    all, {"launched splash indicator splash-root\n", "start splash indicator splash-root\n",
                          "loaded splash indicator splash-root\n", "frame 1 no-splash no-indicator game-root\n",
                          "shown no-splash no-indicator game-root\n", "frame 2 no-splash no-indicator game-root\n"}),
                "the splash and indicator show from the launch through the loading, and the game's "
                "first frames have neither:\n" +
                    all);
            checks.Exit();
        },
        testing::ExitedWithCode(0), "");
}
} // namespace splash_screen_tests
