#pragma once
// A web page view and a push button, as UIKit's. There is no browser here: a
// page "loads" by recording its URL, and its outcome (loaded, failed) and the
// person's button taps come from the control input ("webview loaded",
// "webview fail REASON...", "button TITLE...": README) or the calls below.
//
//   auto web = std::make_shared<UIWebView>(CGRect{{0, 16}, {320, 432}});
//   web->setDelegate(&controller);                       // hears start, finish, failure
//   web->loadRequest(NSMutableURLRequest(url, "GET"));   // webViewDidStartLoad at once
//   auto close = UIButton::buttonWithType(UIButtonTypeRoundedRect);
//   close->addTarget([] { ... }, UIControlEventTouchUpInside);
//
// Main thread.
#include "Platform/Foundation/NSData.h"
#include "Platform/Foundation/NSURLConnection.h"
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct UIColor
{
    CGFloat red = 0, green = 0, blue = 0, alpha = 0;
    static UIColor whiteColor() { return UIColor{1, 1, 1, 1}; }
    static UIColor clearColor() { return UIColor{0, 0, 0, 0}; }
    bool operator==(const UIColor& other) const = default;
};

enum UIButtonType : int32_t
{
    UIButtonTypeCustom = 0,
    UIButtonTypeRoundedRect = 1
};

enum UIControlState : uint32_t
{
    UIControlStateNormal = 0
};

enum UIControlEvents : uint32_t
{
    UIControlEventTouchUpInside = 64
};

class UIButton : public UIView
{
public:
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    ~UIButton() override;

    UIButtonType buttonType() const { return m_Type; }
    void setTitle(const std::string& title, UIControlState state);
    // The normal state's title stands in for any state without one.
    std::string titleForState(UIControlState state) const;
    void setBackgroundColor(const UIColor& color) { m_BackgroundColor = color; }
    UIColor backgroundColor() const { return m_BackgroundColor; }
    void addTarget(std::function<void()> action, uint32_t controlEvents);
    // Runs the actions registered for any of these events, in order.
    void sendActionsForControlEvents(uint32_t controlEvents);

private:
    explicit UIButton(UIButtonType type);
    struct Target
    {
        std::function<void()> action;
        uint32_t events;
    };
    UIButtonType m_Type;
    std::vector<std::pair<UIControlState, std::string>> m_Titles;
    UIColor m_BackgroundColor = UIColor::clearColor();
    std::vector<Target> m_Targets;
};

class UIWebView;

class UIWebViewDelegate
{
public:
    virtual void webViewDidStartLoad(UIWebView*) {}
    virtual void webViewDidFinishLoad(UIWebView*) {}
    virtual void webViewDidFailLoadWithError(UIWebView*, const NSError&) {}

protected:
    ~UIWebViewDelegate() = default;
};

class UIWebView : public UIView
{
public:
    explicit UIWebView(const CGRect& frame);
    ~UIWebView() override;

    void setDelegate(UIWebViewDelegate* delegate) { m_Delegate = delegate; }
    UIWebViewDelegate* delegate() const { return m_Delegate; }
    void setScalesPageToFit(bool scales) { m_ScalesPageToFit = scales; }
    bool scalesPageToFit() const { return m_ScalesPageToFit; }
    void setBackgroundColor(const UIColor& color) { m_BackgroundColor = color; }
    UIColor backgroundColor() const { return m_BackgroundColor; }

    // Starts loading the page (the delegate hears the start at once).
    void loadRequest(const NSMutableURLRequest& request);
    // Shows the text as the page; a null base URL is allowed.
    void loadHTMLString(const std::string& html, const NSURL* baseURL);
    bool isLoading() const { return m_Loading; }
    // The page asked for last ("" before any), and the text shown last.
    const std::string& requestedURL() const { return m_RequestedURL; }
    const std::string& shownHTML() const { return m_ShownHTML; }

    // The outcome of the page being loaded; nothing while none is.
    void finishLoad();
    void failLoad(const NSError& error);

private:
    UIWebViewDelegate* m_Delegate = nullptr;
    bool m_ScalesPageToFit = false;
    UIColor m_BackgroundColor = UIColor::clearColor();
    bool m_Loading = false;
    std::string m_RequestedURL;
    std::string m_ShownHTML;
};

namespace uikitsim
{
// The web view made last that still exists, or null.
UIWebView* NewestWebView();
// Taps (touch up inside) the newest button in a window with that title; false when none.
bool TapButton(const std::string& title);
} // namespace uikitsim
