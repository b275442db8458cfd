#pragma once
// The web page viewer: a page under the status bar with a "Close" button below
// it, over the engine's view in the key window. Closing it removes both,
// hides the status bar again and resumes the player.
//
//   auto viewer = std::make_shared<WebViewController>();
//   viewer->load("https://example.org/help");   // shown at once; a failure shows an error page
//   ...                                          // the person taps "Close": action()
//
// Main thread.
#include "Platform/UIKit/UIWebView.h"

#include <memory>
#include <string>

class WebViewController : public UIWebViewDelegate
{
public:
    WebViewController();
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Shows the viewer in the key window and loads the page; text that is not
    // a URL shows the error page instead.
    void load(const std::string& url);
    // The close button's action.
    void action();

    void webViewDidStartLoad(UIWebView*) override {}
    void webViewDidFinishLoad(UIWebView*) override {}
    void webViewDidFailLoadWithError(UIWebView* webView, const NSError& error) override;

    const std::shared_ptr<UIWebView>& webView() const { return m_webView; }
    const std::shared_ptr<UIButton>& closeButton() const { return m_closeButton; }

private:
    void ShowError(const std::string& description);

    std::shared_ptr<UIWebView> m_webView;
    std::shared_ptr<UIButton> m_closeButton;
};
