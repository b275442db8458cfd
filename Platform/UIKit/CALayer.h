#pragma once
// The layer behind a view: it covers the view's bounds, at the view's content
// scale. A rendering view's layer is a CAEAGLLayer, which can give an OpenGL ES
// colour renderbuffer its storage.
//
//   CALayer* layer = view->layer();                       // made on first use
//   if (auto* gl = dynamic_cast<CAEAGLLayer*>(layer))
//       context->renderbufferStorage(GL_RENDERBUFFER, gl);  // bounds x scale pixels
//
// Main thread only. A layer does not keep its view alive; the view owns it.
#include "Platform/OpenGLES/EAGLDrawable.h"
#include "Platform/UIKit/UIGeometry.h"

class UIView;

class CALayer
{
public:
    explicit CALayer(const UIView* owner) : m_Owner(owner) {}
    virtual ~CALayer() = default;
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // The owning view's bounds and content scale (empty and 1 without one).
    CGRect bounds() const;
    CGFloat contentsScale() const;
    bool isOpaque() const { return m_Opaque; }
    void setOpaque(bool opaque) { m_Opaque = opaque; }

private:
    const UIView* m_Owner;
    bool m_Opaque = false;
};

class CAEAGLLayer : public CALayer, public EAGLDrawable
{
public:
    using CALayer::CALayer;
    // Bounds times scale, each rounded; false when either is below one pixel.
    bool drawablePixelSize(int& width, int& height) const override;
};
