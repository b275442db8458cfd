#include "Platform/UIKit/UIWebView.h"

#include "Platform/UIKit/UIControlInput.h"

#include <algorithm>
#include <cstdio>

namespace uikitsim
{
namespace
{
// Live views of each kind, oldest first (main thread).
std::vector<UIWebView*>& WebViews()
{
    static std::vector<UIWebView*> s_Views;
    return s_Views;
}

std::vector<UIButton*>& Buttons()
{
    static std::vector<UIButton*> s_Buttons;
    return s_Buttons;
}

template <class T> void Forget(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

std::string Joined(const std::vector<std::string>& words, size_t first)
{
    std::string text;
    for (size_t i = first; i < words.size(); ++i)
        text += (i > first ? " " : "") + words[i];
    return text;
}

bool ParseCommand(const std::vector<std::string>& arguments, std::string* error)
{
    const size_t n = arguments.size();
    if ((n == 1 && arguments[0] == "loaded") || (n >= 2 && arguments[0] == "fail"))
        return true;
    if (error != nullptr)
        *error = "webview: expected loaded or fail REASON...";
    return false;
}

void ApplyCommand(const std::vector<std::string>& arguments)
{
    UIWebView* view = NewestWebView();
    if (view == nullptr)
    {
        std::fprintf(stderr, "webview: no web view exists\n");
        return;
    }
    if (arguments[0] == "loaded")
        view->finishLoad();
    else
        view->failLoad(NSError{0, Joined(arguments, 1)});
}

bool ParseTap(const std::vector<std::string>& arguments, std::string* error)
{
    if (!arguments.empty())
        return true;
    if (error != nullptr)
        *error = "button: expected TITLE...";
    return false;
}

void ApplyTap(const std::vector<std::string>& arguments)
{
    const std::string title = Joined(arguments, 0);
    if (!TapButton(title))
        std::fprintf(stderr, "button: no button \"%s\" is on screen\n", title.c_str());
}

const UIControlCommandFamily kWebViewFamily = {"webview", ParseCommand, ApplyCommand};
const UIControlCommandFamily kButtonFamily = {"button", ParseTap, ApplyTap};

void RegisterControlCommands()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    UIControlInput::addCommandFamily(&kWebViewFamily);
    UIControlInput::addCommandFamily(&kButtonFamily);
}
} // namespace

UIWebView* NewestWebView()
{
    return WebViews().empty() ? nullptr : WebViews().back();
}

bool TapButton(const std::string& title)
{
    std::vector<UIButton*>& buttons = Buttons();
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
    {
        UIButton* button = *it;
        if (button->window() != nullptr && button->titleForState(UIControlStateNormal) == title)
        {
            button->sendActionsForControlEvents(UIControlEventTouchUpInside);
            return true;
        }
    }
    return false;
}
} // namespace uikitsim

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    uikitsim::RegisterControlCommands();
    auto button = std::shared_ptr<UIButton>(new UIButton(type));
    uikitsim::Buttons().push_back(button.get());
    return button;
}

UIButton::UIButton(UIButtonType type) : m_Type(type) {}

UIButton::~UIButton()
{
    uikitsim::Forget(uikitsim::Buttons(), this);
}

void UIButton::setTitle(const std::string& title, UIControlState state)
{
    for (auto& entry : m_Titles)
        if (entry.first == state)
        {
            entry.second = title;
            return;
        }
    m_Titles.emplace_back(state, title);
}

std::string UIButton::titleForState(UIControlState state) const
{
    for (const auto& entry : m_Titles)
        if (entry.first == state)
            return entry.second;
    for (const auto& entry : m_Titles)
        if (entry.first == UIControlStateNormal)
            return entry.second;
    return std::string();
}

void UIButton::addTarget(std::function<void()> action, uint32_t controlEvents)
{
    m_Targets.push_back(Target{std::move(action), controlEvents});
}

void UIButton::sendActionsForControlEvents(uint32_t controlEvents)
{
    // A copy: an action may release this button.
    const std::vector<Target> targets = m_Targets;
    for (const Target& target : targets)
        if ((target.events & controlEvents) != 0 && target.action)
            target.action();
}

UIWebView::UIWebView(const CGRect& frame) : UIView(frame)
{
    uikitsim::RegisterControlCommands();
    uikitsim::WebViews().push_back(this);
}

UIWebView::~UIWebView()
{
    uikitsim::Forget(uikitsim::WebViews(), this);
}

void UIWebView::loadRequest(const NSMutableURLRequest& request)
{
    m_RequestedURL = request.URL.absoluteString();
    m_Loading = true;
    if (m_Delegate != nullptr)
        m_Delegate->webViewDidStartLoad(this);
}

void UIWebView::loadHTMLString(const std::string& html, const NSURL*)
{
    m_Loading = false;
    m_ShownHTML = html;
}

void UIWebView::finishLoad()
{
    if (!m_Loading)
        return;
    m_Loading = false;
    if (m_Delegate != nullptr)
        m_Delegate->webViewDidFinishLoad(this);
}

void UIWebView::failLoad(const NSError& error)
{
    if (!m_Loading)
        return;
    m_Loading = false;
    if (m_Delegate != nullptr)
        m_Delegate->webViewDidFailLoadWithError(this, error);
}
