/*
 * Derives a layer's geometry from its owning view on each call, storing no copy.
 */
#include "Platform/UIKit/CALayer.h"

#include "Platform/UIKit/UIView.h"

#include <cmath>

CGRect CALayer::bounds() const
{
    return m_Owner != nullptr ? m_Owner->bounds() : CGRect();
}

CGFloat CALayer::contentsScale() const
{
    return m_Owner != nullptr ? m_Owner->contentScaleFactor() : 1;
}

bool CAEAGLLayer::drawablePixelSize(int& width, int& height) const
{
    const CGRect rect = bounds();
    const double w = std::round(rect.size.width * contentsScale());
    const double h = std::round(rect.size.height * contentsScale());
    // Written as a negated conjunction so NaN fails too; the upper limit keeps the int conversions
    // in range.
    if (!(w >= 1 && h >= 1 && w < 1e6 && h < 1e6))
        return false;
    width = int(w);
    height = int(h);
    return true;
}
