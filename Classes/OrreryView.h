#pragma once
// The engine view: the view the engine renders into, filling the main screen.
// It reports its pixel size, safe area and content orientation to the engine,
// forwards touches, and rebuilds the main display's surfaces when its size or
// the engine's rendering settings change.
//
//   std::shared_ptr<OrreryView> view = OrreryView::initFromMainScreen();
//   view->recreateRenderingSurfaceIfNeeded();   // every frame
//   view->recreateRenderingSurface();           // when graphics comes up
//   view->willRotateToOrientation(to, from); view->didRotate();   // around a rotation
//   // touchesBegan/Moved/Ended/Cancelled reach the engine's touch input
//
// Main thread only.
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <memory>

// The view class whose layer the back end draws to; the layer class is chosen
// once the rendering API is known (an OpenGL ES layer for API 2 or 3).
class OrreryRenderingView : public UIView
{
public:
    using UIView::UIView;
    static void InitializeForAPI(int renderingAPI);
    // The API the layer class was chosen for; 0 before (no usable layer).
    static int layerAPI();
    std::shared_ptr<CALayer> makeBackingLayer() override;
};

class OrreryView : public OrreryRenderingView
{
public:
    // The main screen's bounds at the main screen's scale.
    static std::shared_ptr<OrreryView> initFromMainScreen();
    explicit OrreryView(const CGRect& frame) : OrreryRenderingView(frame) {}
    ~OrreryView() override;
    // Touch, scale and accessibility set-up, then the first size report.
    void initImpl(const CGRect& frame, CGFloat scale);

    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    // Reports the size (points) to the engine, which may correct the orientation.
    void onUpdateSurfaceSize(CGSize size);
    // Rebuilds when the size or any rendering setting changed since the last build.
    void recreateRenderingSurfaceIfNeeded();
    // Rebuilds the main display's surface from the engine's settings.
    void recreateRenderingSurface();
    int contentOrientation() const { return m_CurOrientation; }

    void willRotateToOrientation(UIInterfaceOrientation to, UIInterfaceOrientation from);
    void didRotate();

    uint64_t surfaceRecreationCount() const { return m_SurfaceRecreations; }

    // Touches go to the engine as they come.
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;

private:
    uint64_t m_SurfaceRecreations = 0;
    CGSize m_SurfaceSize;
    int m_CurOrientation = 0;
    bool m_ShouldRecreateView = false;
};
