#include "Classes/OrreryView.h"

#include "Classes/DisplayManager.h"
#include "Classes/OrreryAppController.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

namespace orrery_view
{
int s_LayerAPI = 0;
} // namespace orrery_view

std::shared_ptr<OrreryView> OrreryView::initFromMainScreen()
{
    UIScreen* screen = UIScreen::mainScreen();
    std::shared_ptr<OrreryView> view = std::make_shared<OrreryView>(screen->bounds());
    view->setContentScaleFactor(screen->scale());
    // Views that measure their touches in the engine view's points use this one.
    iphone::SetEngineTouchView(view.get());
    return view;
}

OrreryView::~OrreryView()
{
    iphone::SetEngineTouchView(nullptr);
}

// The engine reads the set and the event's touches during the call only.
void OrreryView::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    OrrerySendTouchesBegin(const_cast<UITouchSet*>(&touches), const_cast<UIEvent*>(&event));
}

void OrreryView::touchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    OrrerySendTouchesMoved(const_cast<UITouchSet*>(&touches), const_cast<UIEvent*>(&event));
}

void OrreryView::touchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    OrrerySendTouchesEnded(const_cast<UITouchSet*>(&touches), const_cast<UIEvent*>(&event));
}

void OrreryView::touchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    OrrerySendTouchesCancelled(const_cast<UITouchSet*>(&touches), const_cast<UIEvent*>(&event));
}

void OrreryRenderingView::InitializeForAPI(int renderingAPI)
{
    orrery_view::s_LayerAPI = renderingAPI;
}

int OrreryRenderingView::layerAPI()
{
    return orrery_view::s_LayerAPI;
}

std::shared_ptr<CALayer> OrreryRenderingView::makeBackingLayer()
{
    if (layerAPI() == apiOpenGLES2 || layerAPI() == apiOpenGLES3)
        return std::make_shared<CAEAGLLayer>(this);
    return UIView::makeBackingLayer();
}

void OrreryView::recreateRenderingSurface()
{
    ++m_SurfaceRecreations;
    OrreryAppController* controller = GetAppController();
    DisplayConnection* display = controller != nullptr ? controller->mainDisplay() : nullptr;
    if (display == nullptr || display->surface() == nullptr)
        return;
    unsigned width = 0, height = 0;
    OrreryGetRenderingResolution(&width, &height);
    RenderingSurfaceParams params;
    params.msaaSampleCount = OrreryGetDesiredMSAASampleCount(0);
    params.renderW = int32_t(width);
    params.renderH = int32_t(height);
    params.srgb = OrreryGetSRGBRequested();
    params.wideColor = OrreryGetWideColorRequested();
    params.metalFramebufferOnly = OrreryMetalFramebufferOnly();
    params.disableDepthAndStencil = OrreryDisableDepthAndStencilBuffers();
    params.useCVTextureCache = 0;
    display->recreateSurface(params);
    OrreryReportBackbufferChange(display->surface()->engineColorBuffer, display->surface()->engineDepthBuffer);
}
