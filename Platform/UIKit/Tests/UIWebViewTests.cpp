/*
 * Checks when a web view tells its delegate about a load, and when a tap reaches a button's
 * actions. No page is fetched: the test itself calls finishLoad or failLoad to end a load, and a
 * recorder lists the callbacks in order. Buttons are tapped by their title through a simulator
 * helper.
 */
#include <gtest/gtest.h>

#include "Platform/UIKit/UIWebView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui_web_view_tests
{
class Recorder : public UIWebViewDelegate
{
public:
    void webViewDidStartLoad(UIWebView*) override { heard.push_back("start"); }
    void webViewDidFinishLoad(UIWebView*) override { heard.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView*, const NSError& error) override
    {
        heard.push_back("fail " + error.localizedDescription);
    }
    std::vector<std::string> heard;
};

TEST(UIWebViewTest, OnlyAPageBeingLoadedFinishesOrFailsOnce)
{
    Recorder recorder;
    UIWebView web(CGRect{{0, 0}, {10, 10}});
    web.setDelegate(&recorder);
    EXPECT_EQ(&web, uikitsim::NewestWebView());
    web.finishLoad(); // nothing is loading
    NSURL url;
    ASSERT_TRUE(NSURL::URLWithString("https://example.org/a", url));
    web.loadRequest(NSMutableURLRequest(url, "GET"));
    web.failLoad(NSError{0, "offline"});
    // The failure already ended this load, so the delegate must not hear a finish as well.
    web.finishLoad();
    web.loadRequest(NSMutableURLRequest(url, "GET"));
    web.loadHTMLString("<p>text</p>", nullptr); // replaces the page being loaded
    web.finishLoad();
    // The first request gives "start" and "fail offline", the second just "start", since the HTML
    // string takes its place. The finishLoad after it adds nothing.
    EXPECT_EQ((std::vector<std::string>{"start", "fail offline", "start"}), recorder.heard);
    EXPECT_EQ("<p>text</p>", web.shownHTML());
}

TEST(UIButtonTest, TapsReachTheActionsOfTheirEventsOnlyForButtonsOnScreen)
{
    std::vector<std::string> heard;
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setTitle("Close", UIControlStateNormal);
    EXPECT_EQ("Close", button->titleForState(UIControlState(1))); // the normal title stands in
    button->addTarget([&heard] { heard.push_back("up inside"); }, UIControlEventTouchUpInside);
    // Registered for a different event, so a tap must not run it.
    button->addTarget([&heard] { heard.push_back("other"); }, 1);
    EXPECT_FALSE(uikitsim::TapButton("Close")); // not in a window
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {100, 100}});
    window->addSubview(button);
    EXPECT_TRUE(uikitsim::TapButton("Close"));
    EXPECT_FALSE(uikitsim::TapButton("Open"));
    // One entry: the tap before the button was in a window and the tap on an unknown title ran
    // nothing.
    EXPECT_EQ((std::vector<std::string>{"up inside"}), heard);
    button->removeFromSuperview();
}
} // namespace ui_web_view_tests
