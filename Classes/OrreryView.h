#pragma once
// The engine view: the view the engine renders into, filling the main screen.
// No rendering surface can be built here yet, so this is the minimum the
// launch and the frame call until views are built.
//
//   std::shared_ptr<OrreryView> view = OrreryView::initFromMainScreen();
//   view->recreateRenderingSurfaceIfNeeded();   // every frame
//   view->recreateRenderingSurface();           // when graphics comes up
//
// Main thread only.
#include "Platform/UIKit/UIView.h"

#include <cstdint>
#include <memory>

class OrreryView : public UIView
{
public:
    // The main screen's bounds at the main screen's scale.
    static std::shared_ptr<OrreryView> initFromMainScreen();
    explicit OrreryView(const CGRect& frame) : UIView(frame) {}

    // Nothing to rebuild until a surface exists.
    void recreateRenderingSurfaceIfNeeded() {}
    void recreateRenderingSurface() { ++m_SurfaceRecreations; }

    uint64_t surfaceRecreationCount() const { return m_SurfaceRecreations; }

private:
    uint64_t m_SurfaceRecreations = 0;
};

// The view class whose layer the back end draws to; the layer class is chosen
// once the rendering API is known.
class OrreryRenderingView : public UIView
{
public:
    static void InitializeForAPI(int renderingAPI);
    // The API the layer class was chosen for; 0 before (no usable layer).
    static int layerAPI();
};
