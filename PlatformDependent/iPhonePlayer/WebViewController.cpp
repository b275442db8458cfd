/*
 * Shows a web page over the key window and takes it away again. The constructor builds the web
 * view and the button once, load puts them into the window and starts the request, and action
 * removes them. Text that does not parse as a URL and a page that fails to load both end in
 * ShowError, which builds a small HTML page around the escaped description.
 */
#include "PlatformDependent/iPhonePlayer/WebViewController.h"

#include "Platform/UIKit/UIApplication.h"
#include "Runtime/Misc/PlayerPause.h"

namespace
{
const char kErrorPageBefore[] = "<html><center><font size=+5 color='red'>An error occurred:<br>";
const char kErrorPageAfter[] = "</font></center></html>";

// The description goes into markup: its own markup characters are shown, not read.
std::string EscapeHTML(const std::string& text)
{
    std::string escaped;
    // Each source character is looked at once, so the ampersands of the replacements are not
    // escaped again: "a<b & c" becomes "a&lt;b &amp; c".
    for (char c : text)
    {
        switch (c)
        {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
} // namespace

WebViewController::WebViewController()
{
    // Fixed layout for a 320 by 480 screen: the page covers y 16 to 448, and the button fills the
    // remaining 32 points.
    m_webView = std::make_shared<UIWebView>(CGRect{{0, 16}, {320, 432}});
    m_webView->setBackgroundColor(UIColor::whiteColor());
    m_webView->setScalesPageToFit(true);
    m_webView->setDelegate(this);
    m_closeButton = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    m_closeButton->setFrame(CGRect{{0, 448}, {320, 32}});
    m_closeButton->setTitle("Close", UIControlStateNormal);
    m_closeButton->setBackgroundColor(UIColor::clearColor());
    m_closeButton->addTarget([this] { action(); }, UIControlEventTouchUpInside);
}

WebViewController::~WebViewController()
{
    // The web view is shared through webView() and may outlive the controller, so its plain
    // pointer back to this object has to be cleared.
    m_webView->setDelegate(nullptr);
    m_webView->removeFromSuperview();
    m_closeButton->removeFromSuperview();
}

void WebViewController::load(const std::string& url)
{
    // The views go in before the URL is parsed, so that the error page is visible too. Without a
    // key window the page is loaded but not shown.
    if (UIWindow* window = UIWindow::keyWindow())
    {
        window->addSubview(m_webView);
        window->addSubview(m_closeButton);
    }
    if (UIApplication* application = UIApplication::sharedApplication())
        application->setStatusBarHidden(false);
    NSURL parsed;
    if (!NSURL::URLWithString(url, parsed))
    {
        ShowError("unsupported URL");
        return;
    }
    m_webView->loadRequest(NSMutableURLRequest(parsed, "GET"));
}

void WebViewController::action()
{
    // The views only leave the window. The members keep them alive, so a later load can show them
    // again.
    m_webView->removeFromSuperview();
    m_closeButton->removeFromSuperview();
    if (UIApplication* application = UIApplication::sharedApplication())
        application->setStatusBarHidden(true);
    SetPlayerPause(kPlayerPauseNone, true);
}

void WebViewController::webViewDidFailLoadWithError(UIWebView*, const NSError& error)
{
    ShowError(error.localizedDescription);
}

void WebViewController::ShowError(const std::string& description)
{
    m_webView->loadHTMLString(kErrorPageBefore + EscapeHTML(description) + kErrorPageAfter, nullptr);
}
