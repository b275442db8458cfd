/*
 * Sets the frame and the hidden state of an image view and an activity indicator. The indicator's
 * visibility follows two flags, whether it is animating and whether it hides when stopped, and
 * each method that changes a flag updates the view itself.
 */
#include "Platform/UIKit/UIImageView.h"

#include "Platform/UIKit/UIImage.h"
#include "Runtime/Logging/LogAssert.h"

// The base class is initialised before m_Image, so the size is read before the pointer is moved
// away.
UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIView(image != nullptr ? CGRectMake(0, 0, image->size().width, image->size().height) : CGRectZero),
      m_Image(std::move(image))
{
}

namespace uikit_activity
{
// Takes an int so that an unknown number is caught before it is stored as a style.
UIActivityIndicatorViewStyle KnownStyle(int style)
{
    switch (style)
    {
    case UIActivityIndicatorViewStyleWhiteLarge:
    case UIActivityIndicatorViewStyleWhite:
    case UIActivityIndicatorViewStyleGray:
    case UIActivityIndicatorViewStyleMedium:
    case UIActivityIndicatorViewStyleLarge:
        return UIActivityIndicatorViewStyle(style);
    default:
        ErrorStringMsg("UIActivityIndicatorView: %d is no indicator style, the white style is used", style);
        return UIActivityIndicatorViewStyleWhite;
    }
}

CGFloat SideOf(UIActivityIndicatorViewStyle style)
{
    return style == UIActivityIndicatorViewStyleWhiteLarge || style == UIActivityIndicatorViewStyleLarge ? 37 : 20;
}
} // namespace uikit_activity

UIActivityIndicatorView::UIActivityIndicatorView(int style) : m_Style(uikit_activity::KnownStyle(style))
{
    const CGFloat side = uikit_activity::SideOf(m_Style);
    setFrame(CGRectMake(0, 0, side, side));
    // A new indicator is not animating, so it starts hidden under the default flag.
    setHidden(m_HidesWhenStopped);
}

void UIActivityIndicatorView::startAnimating()
{
    m_Animating = true;
    setHidden(false);
}

void UIActivityIndicatorView::stopAnimating()
{
    m_Animating = false;
    if (m_HidesWhenStopped)
        setHidden(true);
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_HidesWhenStopped = hides;
    // While animating, only the flag changes and stopAnimating applies it later; when stopped,
    // passing false reveals the view at once.
    if (!m_Animating)
        setHidden(hides);
}
