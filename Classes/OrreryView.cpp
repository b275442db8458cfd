/*
 * Keeps the main display's rendering surface in step with the view's size and the engine's
 * requested settings, and passes touches on to the engine. A layout change reports the new pixel
 * size at once but only marks the surface as outdated. The rebuild comes later, from
 * recreateRenderingSurfaceIfNeeded or didRotate, and both go through recreateRenderingSurface. The
 * kind of backing layer depends on a process-wide API number, which has to be set before the layer
 * is made.
 */
#include "Classes/OrreryView.h"
#include "Classes/RenderPluginDelegate.h"

#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryViewController.h"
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
    view->initImpl(screen->bounds(), OrreryScreenScaleFactor(screen));
    // Views that measure their touches in the engine view's points use this one.
    iphone::SetEngineTouchView(view.get());
    return view;
}

void OrreryView::initImpl(const CGRect& frame, CGFloat scale)
{
    setMultipleTouchEnabled(true);
    // The scale has to be set before the size is reported, because onUpdateSurfaceSize multiplies
    // by it: 375 x 667 points at scale 2 are reported as 750 x 1334 pixels.
    setContentScaleFactor(scale);
    onUpdateSurfaceSize(frame.size);
}

void OrreryView::layoutSubviews()
{
    const CGSize size = bounds().size;
    // Compared before onUpdateSurfaceSize overwrites m_SurfaceSize; in the other order a change
    // would never be noticed. The first layout at the size initImpl stored leaves the flag alone.
    if (m_SurfaceSize.width != size.width || m_SurfaceSize.height != size.height)
        m_ShouldRecreateView = true;
    onUpdateSurfaceSize(size);
    UIView::layoutSubviews();
}

void OrreryView::safeAreaInsetsDidChange()
{
    ReportSafeAreaChangeForView(this);
}

void OrreryView::onUpdateSurfaceSize(CGSize size)
{
    m_SurfaceSize = size;
    const CGFloat scale = contentScaleFactor();
    // The casts drop fractions, so 100.5 points at scale 3 become 301 pixels. The engine's answer
    // replaces the stored orientation.
    m_CurOrientation =
        OrreryReportResizeView(unsigned(size.width * scale), unsigned(size.height * scale), m_CurOrientation);
    ReportSafeAreaChangeForView(this);
}

void OrreryView::recreateRenderingSurfaceIfNeeded()
{
    unsigned width = 0, height = 0;
    OrreryGetRenderingResolution(&width, &height);
    OrreryAppController* controller = GetAppController();
    DisplayConnection* display = controller != nullptr ? controller->mainDisplay() : nullptr;
    const OrreryDisplaySurfaceBase* surface = display != nullptr ? display->surface() : nullptr;
    // The null test precedes the field reads, so a missing surface counts as changed;
    // recreateRenderingSurface then returns early. The sample count matters only where
    // multisampling is supported.
    const bool unchanged =
        !m_ShouldRecreateView && surface != nullptr && surface->targetW == width && surface->targetH == height &&
        surface->disableDepthAndStencil == OrreryDisableDepthAndStencilBuffers() &&
        (!supportsMSAA || surface->msaaSamples == OrreryGetDesiredMSAASampleCount(0)) &&
        surface->srgb == OrreryGetSRGBRequested() && surface->wideColor == OrreryGetWideColorRequested();
    if (!unchanged)
        recreateRenderingSurface();
}

void OrreryView::willRotateToOrientation(UIInterfaceOrientation to, UIInterfaceOrientation from)
{
    int next = ConvertToOrreryScreenOrientation(to);
    // With a known starting orientation, the turn between the two is applied to the view's current
    // orientation, which may differ from the interface's. Otherwise the target is taken as it is.
    if (from != UIInterfaceOrientationUnknown)
        next = OrientationAfterTransform(m_CurOrientation,
                                         TransformBetweenOrientations(ConvertToOrreryScreenOrientation(from), next));
    m_CurOrientation = next;
}

void OrreryView::didRotate()
{
    // A rotation that leaves the size unchanged, such as a half turn, does not set the flag by
    // itself, so nothing is rebuilt.
    if (!m_ShouldRecreateView)
        return;
    recreateRenderingSurface();
    // The repaint inside recreateRenderingSurface runs with _skipPresent set; this one runs after
    // it is cleared.
    if (OrreryAppController::_orreryAppReady && !OrreryIsPaused())
        OrreryRepaint();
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
    // The number is read when the layer is made, so a later InitializeForAPI does not alter an
    // existing layer.
    if (layerAPI() == apiOpenGLES2 || layerAPI() == apiOpenGLES3)
        return std::make_shared<CAEAGLLayer>(this);
    return UIView::makeBackingLayer();
}

void OrreryView::recreateRenderingSurface()
{
    OrreryAppController* controller = GetAppController();
    DisplayConnection* display = controller != nullptr ? controller->mainDisplay() : nullptr;
    // Before rendering is set up only the request is dropped.
    m_ShouldRecreateView = false;
    if (!OrreryAppController::_renderingInited || display == nullptr || display->surface() == nullptr)
        return;
    // Counts only rebuilds that get past the checks above.
    ++m_SurfaceRecreations;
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
    RenderPluginDelegate* renderDelegate = OrreryRenderDelegate();
    // The plug-in receives a pointer to the parameters, so it can adjust them before the surface
    // is built from them.
    if (renderDelegate != nullptr && renderDelegate->respondsToBeforeMainDisplaySurfaceRecreate())
        renderDelegate->onBeforeMainDisplaySurfaceRecreate(&params);
    display->recreateSurface(params);
    // Reported after the rebuild, so that the engine gets the buffers the surface holds now.
    OrreryReportBackbufferChange(display->surface()->engineColorBuffer, display->surface()->engineDepthBuffer);
    if (renderDelegate != nullptr && renderDelegate->respondsToAfterMainDisplaySurfaceRecreate())
        renderDelegate->onAfterMainDisplaySurfaceRecreate();
    // The new surfaces get a frame's content before anything is shown from them.
    if (OrreryAppController::_orreryAppReady && !OrreryIsPaused())
    {
        OrreryAppController::_skipPresent = true;
        OrreryRepaint();
        OrreryAppController::_skipPresent = false;
    }
}
