// The web page viewer over the key window, driven by the control input.
#include <gtest/gtest.h>

#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIWebView.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerPause.h"

#include <algorithm>
#include <memory>
#include <string>

namespace web_view_controller_tests
{
// Puts up a 320 by 480 key window for the viewer and drives the page and its button with control
// input lines, so load results and taps happen exactly when a test asks for them.
class WebViewControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 480}});
        m_Window->makeKeyAndVisible();
        // The pause notices need the build settings of a loaded player.
        if (GetBuildSettingsPtr() == nullptr)
        {
            // m_Settings stays null when settings already exist, so TearDown destroys only what
            // this fixture made.
            m_Settings = Object::Produce<BuildSettings>();
            SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Settings);
        }
    }
    void TearDown() override
    {
        // Unpausing comes before the settings are destroyed, because the pause notices need them.
        SetPlayerPauseDirect(kPlayerPauseNone);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings); // empties its slot
        m_Window.reset();
    }
    static void Apply(const std::string& line)
    {
        UIControlCommand command;
        std::string error;
        // A failed ASSERT leaves only this helper: the command is not applied, but the calling
        // test runs on.
        ASSERT_EQ(UIControlInput::kParsedCommand, UIControlInput::parseLine(line.c_str(), &command, &error)) << error;
        command.family->apply(command.arguments);
    }
    bool Shows(const std::shared_ptr<UIView>& view) const
    {
        const auto& subviews = m_Window->subviews();
        return std::find(subviews.begin(), subviews.end(), view) != subviews.end();
    }

    std::shared_ptr<UIWindow> m_Window;
    BuildSettings* m_Settings = nullptr;
};

TEST_F(WebViewControllerTest, ThePageShowsOverTheWindowAndCloseRemovesItAndResumesThePlayer)
{
    auto viewer = std::make_unique<WebViewController>();
    const std::shared_ptr<UIWebView>& web = viewer->webView();
    EXPECT_EQ(320, web->frame().size.width);
    EXPECT_EQ(16, web->frame().origin.y);
    EXPECT_TRUE(web->scalesPageToFit());
    EXPECT_EQ(UIColor::whiteColor(), web->backgroundColor());
    EXPECT_EQ(UIButtonTypeRoundedRect, viewer->closeButton()->buttonType());
    EXPECT_EQ("Close", viewer->closeButton()->titleForState(UIControlStateNormal));
    // A top of 448 leaves 32 points down to the bottom of the 480-point window.
    EXPECT_EQ(448, viewer->closeButton()->frame().origin.y);

    viewer->load("https://example.org/help?page=2");
    EXPECT_TRUE(Shows(web));
    EXPECT_TRUE(Shows(viewer->closeButton()));
    EXPECT_TRUE(web->isLoading());
    EXPECT_EQ("https://example.org/help?page=2", web->requestedURL());
    Apply("webview loaded");
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ("", web->shownHTML());

    // Paused first, so that the None expected below proves that Close resumed the player.
    SetPlayerPauseDirect(kPlayerPauseFull);
    Apply("button Close");
    EXPECT_FALSE(Shows(web));
    EXPECT_FALSE(Shows(viewer->closeButton()));
    EXPECT_EQ(kPlayerPauseNone, GetPlayerPause());
}

TEST_F(WebViewControllerTest, AFailedLoadOrABadAddressShowsTheErrorPageWithTheReasonAsText)
{
    auto viewer = std::make_unique<WebViewController>();
    viewer->load("https://example.org/");
    // The rest of the line is the reason. Its angle brackets must reach the page as entities, or
    // they would act as markup instead of being shown.
    Apply("webview fail The <b>network</b> is down");
    EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>The &lt;b&gt;network&lt;/b&gt; is "
              "down</font></center></html>",
              viewer->webView()->shownHTML());

    auto other = std::make_unique<WebViewController>();
    // The address is refused within load itself, so the error page is there without a control
    // line.
    other->load("not a url");
    EXPECT_FALSE(other->webView()->isLoading());
    EXPECT_NE(std::string::npos, other->webView()->shownHTML().find("unsupported URL"));
    // Destroying a viewer takes its views away.
    std::shared_ptr<UIWebView> web = other->webView();
    // The local pointer keeps the view alive past its viewer, so Shows can still look for it. The
    // first viewer must keep its own view in the window.
    other.reset();
    EXPECT_FALSE(Shows(web));
    EXPECT_TRUE(Shows(viewer->webView()));
}
} // namespace web_view_controller_tests
