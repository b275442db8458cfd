/*
 * Keeps the view tree and its geometry, loads controllers' views on demand and tracks the one key
 * window. Shared pointers own downwards, from superview to subview, while the link back up is a
 * raw pointer, so code that adds, removes or destroys views has to keep both sides in step.
 * Changes of size or of the subview list only mark a layout as pending; layoutIfNeeded does the
 * work later, walking down the tree. Setting a window's root controller joins these parts: the
 * view is loaded, sized, added and laid out.
 */
#include "Platform/UIKit/UIView.h"

#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIScreen.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace uikit
{
bool s_AnimationsEnabled = true;
// Not owned: the window's destructor clears it.
UIWindow* s_KeyWindow = nullptr;
} // namespace uikit

CGAffineTransform CGAffineTransformMakeRotation(CGFloat angle)
{
    // A quarter turn gives a = 0, b = 1, c = -1, d = 0 (up to rounding), which takes the point (1,
    // 0) to (0, 1).
    CGAffineTransform t;
    t.a = std::cos(angle);
    t.b = std::sin(angle);
    t.c = -t.b;
    t.d = t.a;
    return t;
}

UIView::UIView(const CGRect& frame) : m_Frame(frame), m_Bounds(CGRectMake(0, 0, frame.size.width, frame.size.height)) {}

UIView::~UIView()
{
    // Subviews outlive their superview when someone else holds them.
    for (const std::shared_ptr<UIView>& view : m_Subviews)
        view->m_Superview = nullptr;
}

void UIView::setFrame(const CGRect& frame)
{
    // Compared before the assignment below, which would hide the change. A pure move leaves no
    // layout pending.
    bool resized = !CGSizeEqualToSize(frame.size, m_Frame.size);
    m_Frame = frame;
    m_Bounds.size = frame.size;
    if (resized)
        m_NeedsLayout = true;
}

void UIView::setBounds(const CGRect& bounds)
{
    bool resized = !CGSizeEqualToSize(bounds.size, m_Bounds.size);
    m_Bounds = bounds;
    // The frame's origin stays put, so the view grows right and down: frame (10, 10, 100, 50) with
    // bounds 200 wide becomes (10, 10, 200, 50).
    m_Frame.size = bounds.size;
    if (resized)
        m_NeedsLayout = true;
}

void UIView::setContentScaleFactor(CGFloat scale)
{
    // Written as a negation so that NaN, which fails every comparison, is refused too.
    if (!(scale > 0) || !std::isfinite(scale))
    {
        ErrorStringMsg("UIView: content scale factor %g refused, it must be positive", scale);
        return;
    }
    m_ContentScaleFactor = scale;
}

void UIView::setSafeAreaInsets(const UIEdgeInsets& insets)
{
    bool changed = insets.top != m_SafeAreaInsets.top || insets.left != m_SafeAreaInsets.left ||
                   insets.bottom != m_SafeAreaInsets.bottom || insets.right != m_SafeAreaInsets.right;
    // Stored before the hook runs, so an override reads the new insets.
    m_SafeAreaInsets = insets;
    if (changed)
        safeAreaInsetsDidChange();
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    // The walk starts at this view, so a view counts as its own descendant; addSubview relies on
    // that to refuse adding a view to itself.
    for (const UIView* v = this; v != nullptr; v = v->m_Superview)
        if (v == view)
            return true;
    return false;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view)
{
    if (view == nullptr)
        return;
    // A cycle would make every walk up the superviews endless and keep the views in it alive
    // forever.
    if (isDescendantOfView(view.get()))
    {
        ErrorString("UIView: a view cannot be added to itself or to one of its own subviews");
        return;
    }
    std::shared_ptr<UIView> keep = view; // removal below may drop the last other reference
    // This also covers a view that is already a subview here: it is taken out and appended again,
    // which brings it to the front.
    if (view->m_Superview != nullptr)
        view->removeFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(std::move(keep));
    m_NeedsLayout = true;
}

void UIView::removeFromSuperview()
{
    UIView* parent = m_Superview;
    if (parent == nullptr)
        return;
    m_Superview = nullptr;
    std::vector<std::shared_ptr<UIView>>& siblings = parent->m_Subviews;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const std::shared_ptr<UIView>& v) { return v.get() == this; });
    if (it != siblings.end())
    {
        // Keep this view alive until the erase is done: the superview may have
        // held its last reference.
        std::shared_ptr<UIView> self = std::move(*it);
        siblings.erase(it);
        parent->m_NeedsLayout = true;
    }
}

void UIView::bringSubviewToFront(UIView* view)
{
    auto it = std::find_if(m_Subviews.begin(), m_Subviews.end(),
                           [view](const std::shared_ptr<UIView>& v) { return v.get() == view; });
    if (it == m_Subviews.end())
        return;
    // Moves one view to the end and keeps the order of the rest: bringing A forward turns A, B, C
    // into B, C, A.
    std::rotate(it, it + 1, m_Subviews.end());
}

UIWindow* UIView::window() const
{
    const UIView* root = this;
    while (root->m_Superview != nullptr)
        root = root->m_Superview;
    // UIWindow overrides this method to return itself, so the call on the root finds a window if
    // there is one. The comparison stops a plain root view from calling itself without end.
    return root != this ? root->window() : nullptr;
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    if (recognizer != nullptr &&
        std::find(m_GestureRecognizers.begin(), m_GestureRecognizers.end(), recognizer) == m_GestureRecognizers.end())
        m_GestureRecognizers.push_back(recognizer);
}

std::shared_ptr<UIView> UIView::snapshotViewAfterScreenUpdates(bool)
{
    // Subviews are not copied, and the snapshot has no superview until the caller adds it.
    std::shared_ptr<UIView> snapshot = std::make_shared<UIView>(m_Frame);
    snapshot->m_Bounds = m_Bounds;
    snapshot->m_Transform = m_Transform;
    snapshot->m_ContentScaleFactor = m_ContentScaleFactor;
    return snapshot;
}

CGPoint UIView::center() const
{
    return CGPoint{m_Frame.origin.x + m_Frame.size.width / 2, m_Frame.origin.y + m_Frame.size.height / 2};
}

void UIView::setCenter(const CGPoint& center)
{
    // The size is kept: a 100 x 50 view centred on (60, 45) gets the origin (10, 20), from which
    // center() returns (60, 45) again.
    m_Frame.origin = CGPoint{center.x - m_Frame.size.width / 2, center.y - m_Frame.size.height / 2};
}

void UIView::layoutIfNeeded()
{
    if (m_NeedsLayout)
    {
        // Cleared before the call, so a setNeedsLayout made inside layoutSubviews survives for the
        // next pass.
        m_NeedsLayout = false;
        layoutSubviews();
    }
    // A copy: a layout may add or remove subviews.
    const std::vector<std::shared_ptr<UIView>> subviews = m_Subviews;
    for (const std::shared_ptr<UIView>& view : subviews)
        view->layoutIfNeeded();
}

void UIView::setAnimationsEnabled(bool enabled)
{
    uikit::s_AnimationsEnabled = enabled;
}
bool UIView::areAnimationsEnabled()
{
    return uikit::s_AnimationsEnabled;
}

const std::shared_ptr<UIView>& UIViewController::view()
{
    if (m_View == nullptr)
    {
        // An override may leave the view unset, so a screen-sized one is supplied and callers
        // never get null from a normal load. viewDidLoad comes last, when view() can be called
        // from it without loading again.
        loadView();
        if (m_View == nullptr)
            m_View = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
        viewDidLoad();
    }
    return m_View;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    m_View = std::move(view);
}

void UIViewController::loadView()
{
    m_View = std::make_shared<UIView>(UIScreen::mainScreen()->bounds());
}

UIWindow::UIWindow() : UIWindow(UIScreen::mainScreen()->bounds()) {}

UIWindow::UIWindow(const CGRect& frame) : UIView(frame), m_Screen(UIScreen::mainScreen())
{
    // Unlike a plain view, a window starts hidden; makeKeyAndVisible shows it.
    setHidden(true);
}

UIWindow::~UIWindow()
{
    // Keeps keyWindow() from returning a destroyed window, and leaves another key window alone.
    if (uikit::s_KeyWindow == this)
        uikit::s_KeyWindow = nullptr;
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    if (controller == m_RootViewController)
        return;
    // Asking an unloaded controller for its view would load it only to throw it away.
    if (m_RootViewController != nullptr && m_RootViewController->isViewLoaded())
    {
        const std::shared_ptr<UIView>& oldView = m_RootViewController->view();
        // The old view may have been moved to another superview since, and is then left there.
        if (oldView->superview() == this)
            oldView->removeFromSuperview();
    }
    m_RootViewController = std::move(controller);
    if (m_RootViewController != nullptr)
    {
        std::shared_ptr<UIView> view = m_RootViewController->view();
        view->setFrame(bounds());
        addSubview(view);
        // The system lays the new root view out before it is shown.
        view->layoutIfNeeded();
    }
}

void UIWindow::makeKeyAndVisible()
{
    setHidden(false);
    uikit::s_KeyWindow = this;
    layoutIfNeeded();
}

bool UIWindow::isKeyWindow() const
{
    return uikit::s_KeyWindow == this;
}

UIWindow* UIWindow::keyWindow()
{
    return uikit::s_KeyWindow;
}

CALayer* UIView::layer()
{
    // Created on demand because a virtual call from the constructor would not reach a subclass's
    // makeBackingLayer.
    if (m_Layer == nullptr)
        m_Layer = makeBackingLayer();
    return m_Layer.get();
}

std::shared_ptr<CALayer> UIView::makeBackingLayer()
{
    return std::make_shared<CALayer>(this);
}
