/*
 * Keeps one connection per registered screen, each holding the window, view and rendering surface
 * that frames are drawn into and presented from. A process-wide manager follows screen connect and
 * disconnect notifications and sends the engine the resulting display list. Surfaces come in two
 * stages: initRendering makes the record for the selected API, then recreateSurface sizes it and
 * builds its buffers. That happens on demand from a resolution query, or after a present when
 * another size was requested. The display handles taken by the resolution functions are UIScreen
 * pointers, and the per-frame calls visit only connections that already have a surface.
 */
#include "Classes/DisplayManager.h"

#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/CALayer.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "Runtime/Utilities/Argv.h"

#include <algorithm>
#include <cmath>

namespace orrery_displays
{
// Set by whichever runs first, Initialize or Instance.
DisplayManager* s_Instance = nullptr;

// Halves away from zero, in single precision.
double RoundedPixels(CGFloat points, CGFloat scale)
{
    // Rounds the points before scaling: 2.5 points at scale 2 give 3 * 2 = 6 pixels, not 5.
    return double(scale) * double(std::round(float(points)));
}

// Brings a display to the state where its sizes can be read, the view first because the surface is
// measured from it. On OpenGL ES a record whose systemFB is still 0 counts as unbuilt, so one that
// has only been through initRendering is completed here too. The main screen must already have its
// view from createWithWindow, as createView refuses that screen.
void EnsureDisplayIsInited(DisplayConnection* connection)
{
    if (connection->view() == nullptr)
        connection->createView(true);
    OrreryDisplaySurfaceBase* surface = connection->surface();
    const bool metal = surface != nullptr && surface->api == apiMetal;
    if (surface == nullptr || (!metal && connection->surfaceGLES()->systemFB == 0))
    {
        RenderingSurfaceParams params;
        params.msaaSampleCount = 0;
        // -1 asks for no size of its own, so recreateSurface renders at the system size.
        params.renderW = params.renderH = -1;
        params.disableDepthAndStencil = OrreryDisableDepthAndStencilBuffers();
        connection->recreateSurface(params);
        DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
        if (!metal && main != nullptr && main->surfaceGLES() != nullptr)
            OrreryMakeCurrentContextEAGL(main->surfaceGLES()->context);
        OrreryStartFrameRendering();
    }
}

DisplayConnection* ConnectionOf(void* display)
{
    // The handle is only compared with the registered screens, so a null or unregistered one gives
    // null.
    return display != nullptr ? DisplayManager::Instance()->display(static_cast<UIScreen*>(display)) : nullptr;
}

// The record's API-specific pieces, in the order the rebuild uses.
void DestroySurfacePieces(OrreryDisplaySurfaceBase* surface)
{
    if (surface->api == apiMetal)
    {
        DestroyOrreryRenderBuffersMTL(*static_cast<OrreryDisplaySurfaceMTL*>(surface));
        return;
    }
    OrreryDisplaySurfaceGLES* gles = static_cast<OrreryDisplaySurfaceGLES*>(surface);
    DestroySystemRenderingSurfaceGLES(gles);
    DestroyRenderingSurfaceGLES(gles);
    DestroySharedDepthbufferGLES(gles);
    DestroyOrreryRenderBuffersGLES(gles);
}
} // namespace orrery_displays

using namespace orrery_displays;

DisplayConnection::DisplayConnection(UIScreen* screen) : m_Screen(screen)
{
    // Negative means that no rendering size was requested; recreateSurface reads it as the system
    // size.
    m_RequestedRenderingSize = CGSizeMake(-1, -1);
    if (screen == nullptr)
        return;
    // The preferred mode has to be set before currentMode is read below, or m_ScreenSize would
    // describe the earlier mode. That size stands until a view is attached and measured.
    screen->setCurrentMode(screen->preferredMode());
    screen->setOverscanCompensation(UIScreenOverscanCompensationNone);
    m_ScreenSize = screen->currentMode().size;
}

DisplayConnection::~DisplayConnection()
{
    if (m_Surface != nullptr)
    {
        // The buffers go first, while the context and layer they belong to still exist. The
        // context and the record follow, then the view, whose layer an OpenGL ES record points to,
        // and the window last.
        DestroySurfacePieces(m_Surface.get());
        if (m_Surface->api != apiMetal)
        {
            OrreryDisplaySurfaceGLES* gles = surfaceGLES();
            // A context current on this thread goes with its record.
            if (EAGLContext::currentContext() == gles->context.get())
                EAGLContext::setCurrentContext(nullptr);
            gles->context.reset();
            gles->layer = nullptr;
        }
        m_Surface.reset();
    }
    m_View.reset();
    m_Window.reset();
}

OrreryDisplaySurfaceGLES* DisplayConnection::surfaceGLES() const
{
    if (m_Surface == nullptr)
        return nullptr;
    // A Metal record trips the assertion and, if execution goes on, still yields null rather than
    // a wrong cast. A connection without a surface yields null with no assertion.
    NSAssertInMethod(m_Surface->api != apiMetal, "-[DisplayConnection surfaceGLES]", "_surface->api != apiMetal");
    return m_Surface->api != apiMetal ? static_cast<OrreryDisplaySurfaceGLES*>(m_Surface.get()) : nullptr;
}

void DisplayConnection::createWithWindow(std::shared_ptr<UIWindow> window, std::shared_ptr<UIView> view)
{
    m_Window = std::move(window);
    m_View = std::move(view);
    // Without a view there is nothing to measure, and m_ScreenSize keeps its earlier value.
    if (m_View != nullptr)
    {
        const CGRect bounds = m_View->layer()->bounds();
        const CGFloat scale = m_View->contentScaleFactor();
        m_ScreenSize = CGSizeMake(RoundedPixels(bounds.size.width, scale), RoundedPixels(bounds.size.height, scale));
    }
}

void DisplayConnection::createView(bool useForRendering, bool show)
{
    NSAssertInMethod(m_Screen != UIScreen::mainScreen(), "-[DisplayConnection createView:showRightAway:]",
                     "DisplayConnection for mainScreen should be created with createWithWindow:andView:");
    // An existing view is kept, so repeated calls do nothing. The main screen is turned away even
    // when the assertion above returns.
    if (m_Screen == UIScreen::mainScreen() || m_View != nullptr)
        return;
    const CGRect bounds = m_Screen->bounds();
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(bounds);
    window->setScreen(m_Screen);
    std::shared_ptr<UIView> view =
        useForRendering ? std::make_shared<OrreryRenderingView>(bounds) : std::make_shared<UIView>(bounds);
    // The scale must be set before createWithWindow, which multiplies the bounds by it to get the
    // pixel size.
    view->setContentScaleFactor(OrreryScreenScaleFactor(m_Screen));
    createWithWindow(window, view);
    if (show)
    {
        m_Window->addSubview(m_View);
        m_Window->makeKeyAndVisible();
    }
}

void DisplayConnection::shouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    // Hiding also takes the window off its screen, and showing gives the screen back, so the two
    // can alternate.
    m_Window->setHidden(!show);
    m_Window->setScreen(show ? m_Screen : nullptr);
}

void DisplayConnection::initRendering()
{
    // An existing record is kept together with the API it was made for. Only the record and its
    // API objects are made here; sizes and buffers are left to recreateSurface.
    if (m_Surface != nullptr)
        return;
    const int api = OrrerySelectedRenderingAPI();
    if (api == apiMetal)
    {
        OrreryDisplaySurfaceMTL* mtl = new OrreryDisplaySurfaceMTL();
        m_Surface.reset(mtl);
        // The views' layers here are plain layers: the surface keeps its Metal layer itself.
        mtl->ownedLayer.reset(new CAMetalLayer());
        mtl->layer = mtl->ownedLayer.get();
        InitRenderingMTL(*mtl, static_cast<MTLDevice*>(OrreryGetMetalDevice()));
        SetMetalFrameFolder(*mtl, GetFirstValueForARGV("write-frames").c_str());
    }
    else
    {
        OrreryDisplaySurfaceGLES* gles = new OrreryDisplaySurfaceGLES();
        m_Surface.reset(gles);
        // The view should be attached by now: with none, or with a layer of another class, the
        // record starts with a null layer.
        gles->layer = m_View != nullptr ? dynamic_cast<CAEAGLLayer*>(m_View->layer()) : nullptr;
        gles->context = OrreryCreateContextEAGL(static_cast<EAGLContext*>(OrreryGetDataContextEAGL()), api);
    }
    m_Surface->api = api;
}

// Brings the surface in line with the parameters and rebuilds only the buffers that the
// differences touch. It serves the first build as well as later changes, since initRendering makes
// a missing record and leaves an existing one alone.
void DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    initRendering();
    OrreryDisplaySurfaceBase* surface = m_Surface.get();
    const bool metal = surface->api == apiMetal;
    double newW = 0, newH = 0;
    // A connection without a view measures 0 by 0.
    if (m_View != nullptr)
    {
        const CGRect bounds = m_View->layer()->bounds();
        const float scale = float(m_View->contentScaleFactor());
        newW = bounds.size.width * double(scale);
        newH = bounds.size.height * double(scale);
    }
    m_ScreenSize = CGSizeMake(newW, newH);

    // Where OpenGL ES lacks multisampling the sample count is stored as 0 and a requested one is
    // ignored. It must not count as a change either, or asking for 4 samples would differ from the
    // stored 0 and rebuild on each call.
    const bool msaaSupported = metal || supportsMSAA;
    // These comparisons need the surface's old values, so they all come before the assignments
    // that follow.
    const bool systemSizeChanged = newW != double(surface->systemW) || newH != double(surface->systemH);
    const bool msaaChanged = msaaSupported && surface->msaaSamples != params.msaaSampleCount;
    // A positive size is compared with the present target; zero or less asks for the system size.
    // With a system size of 1000x500 and a target of 500x250, a request for 500x250 changes
    // nothing, while -1x-1 does because 500 differs from 1000. systemW and systemH are still the
    // old ones here; a change in those is caught by systemSizeChanged.
    const bool targetSizeChanged = (params.renderW > 0 && uint32_t(params.renderW) != surface->targetW) ||
                                   (params.renderH > 0 && uint32_t(params.renderH) != surface->targetH) ||
                                   (params.renderW <= 0 && surface->targetW != surface->systemW) ||
                                   (params.renderH <= 0 && surface->targetH != surface->systemH);
    const bool cvChanged = surface->useCVTextureCache != params.useCVTextureCache;
    const bool depthChanged = surface->disableDepthAndStencil != params.disableDepthAndStencil;

    surface->disableDepthAndStencil = params.disableDepthAndStencil;
    // Fractions are cut off, so 750.5 becomes 750. The test keeps a negative size from being
    // converted to unsigned, which is undefined.
    surface->systemW = newW > 0 ? uint32_t(newW) : 0;
    surface->systemH = newH > 0 ? uint32_t(newH) : 0;
    // Each dimension falls back on its own: in a 1000x500 system, renderW 800 with renderH -1
    // gives 800x500.
    surface->targetW = params.renderW > 0 ? uint32_t(params.renderW) : surface->systemW;
    surface->targetH = params.renderH > 0 ? uint32_t(params.renderH) : surface->systemH;
    surface->msaaSamples = msaaSupported ? params.msaaSampleCount : 0;
    surface->srgb = params.srgb;
    surface->wideColor = params.wideColor;
    surface->useCVTextureCache = params.useCVTextureCache;

    if (metal)
    {
        OrreryDisplaySurfaceMTL* mtl = static_cast<OrreryDisplaySurfaceMTL*>(surface);
        if (systemSizeChanged)
            CreateSystemRenderingSurfaceMTL(*mtl);
        const bool targetsRebuilt = systemSizeChanged || msaaChanged || targetSizeChanged || depthChanged || cvChanged;
        if (targetsRebuilt)
            CreateRenderingSurfaceMTL(*mtl);
        // The same conditions as for the targets except cvChanged: switching the texture cache
        // replaces the colour targets but leaves the depth buffer.
        const bool depthRebuilt = systemSizeChanged || msaaChanged || targetSizeChanged || depthChanged;
        if (depthRebuilt)
            CreateSharedDepthbufferMTL(*mtl);
        // The engine's surfaces hold the textures just replaced.
        if (targetsRebuilt || depthRebuilt || mtl->engineColorBuffer == nullptr)
            CreateOrreryRenderBuffersMTL(*mtl);
    }
    else
    {
        OrreryDisplaySurfaceGLES* gles = surfaceGLES();
        // A systemFB of 0 means there is no back buffer yet, so it is built even when the size has
        // not changed.
        const bool systemRecreated = systemSizeChanged || gles->systemFB == 0;
        if (systemRecreated)
            CreateSystemRenderingSurfaceGLES(gles);
        // A back buffer built again after a refusal finds the target, multisample and
        // depth buffers gone with it, even at an unchanged size.
        const bool renderingRecreated = msaaChanged || cvChanged || systemRecreated || targetSizeChanged;
        if (renderingRecreated)
            CreateRenderingSurfaceGLES(gles);
        if (msaaChanged || depthChanged || systemRecreated || targetSizeChanged)
            CreateSharedDepthbufferGLES(gles);
        if (renderingRecreated || systemRecreated)
        {
            // The engine's buffers are made with this display's context current, and the guard's
            // scope ends with the block, so the caller's context is not left switched.
            EAGLContextSetCurrentAutoRestore autoRestore(gles->context);
            CreateOrreryRenderBuffersGLES(gles);
        }
    }
    // Comes last, so whoever asks for this display's data again finds the new sizes.
    OrreryInvalidateDisplayDataCache(m_Screen);
}

void DisplayConnection::present()
{
    // A connection with no surface returns before the size request is looked at, so that request
    // stays pending.
    if (m_Surface == nullptr)
        return;
    ++m_PresentCount;
    if (m_Surface->api != apiMetal)
    {
        PreparePresentGLES(surfaceGLES());
        PresentGLES(surfaceGLES());
    }
    else
    {
        PreparePresentMTL(*static_cast<OrreryDisplaySurfaceMTL*>(m_Surface.get()));
        PresentMTL(*static_cast<OrreryDisplaySurfaceMTL*>(m_Surface.get()));
    }
    // A requested size is applied only after the frame has been presented, so the buffers are not
    // replaced while that frame still needs them.
    if (m_NeedRecreateSurface)
    {
        RenderingSurfaceParams params;
        // Apart from the size, the settings are carried over from the surface, so a resize does
        // not reset them to the defaults of RenderingSurfaceParams.
        params.msaaSampleCount = m_Surface->msaaSamples;
        params.renderW = int32_t(m_RequestedRenderingSize.width);
        params.renderH = int32_t(m_RequestedRenderingSize.height);
        params.srgb = m_Surface->srgb;
        params.wideColor = m_Surface->wideColor;
        params.disableDepthAndStencil = m_Surface->disableDepthAndStencil;
        // Follows the cache the surface really holds, not the flag it was last given.
        params.useCVTextureCache = m_Surface->cvTextureCache != nullptr ? 1 : 0;
        recreateSurface(params);
        m_NeedRecreateSurface = false;
        // Replaces the request by the size obtained: after a request of -1x-1 on a 1000x500
        // display this reads 1000x500.
        m_RequestedRenderingSize = CGSizeMake(m_Surface->targetW, m_Surface->targetH);
    }
}

// Only records the size; the buffers change at the end of the next present. Of several requests
// before that, the last one wins.
void DisplayConnection::requestRenderingResolution(CGSize size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

DisplayManager::DisplayManager()
{
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    // The blocks capture this, so the tokens are kept for the destructor to remove both observers
    // before the object is gone.
    m_ConnectToken = center.addObserverForName(
        UIScreenDidConnectNotification, nullptr,
        [this](const NSNotification& notification)
        { screenDidConnect(const_cast<UIScreen*>(static_cast<const UIScreen*>(notification.object))); });
    m_DisconnectToken = center.addObserverForName(
        UIScreenDidDisconnectNotification, nullptr,
        [this](const NSNotification& notification)
        { screenDidDisconnect(const_cast<UIScreen*>(static_cast<const UIScreen*>(notification.object))); });
    for (UIScreen* screen : UIScreen::screens())
        registerScreen(screen);
    // Looked up after the loop, because the main screen's connection is in the list only then.
    m_MainDisplay = display(UIScreen::mainScreen());
}

DisplayManager::~DisplayManager()
{
    NSNotificationCenter::defaultCenter().removeObserver(m_ConnectToken);
    NSNotificationCenter::defaultCenter().removeObserver(m_DisconnectToken);
}

void DisplayManager::Initialize()
{
    // Also reached when an earlier Instance call has already made the manager. The existing one is
    // kept, since its connections hold the live windows and surfaces.
    if (s_Instance != nullptr)
    {
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "+[DisplayManager Initialize]", __FILE__, __LINE__,
            "[DisplayManager Initialize] called after creating handler");
        return;
    }
    // Lives for the process, as the displays' windows and views do.
    s_Instance = new DisplayManager();
}

DisplayManager* DisplayManager::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new DisplayManager();
    return s_Instance;
}

void DisplayManager::registerScreen(UIScreen* screen)
{
    if (screen == nullptr)
        return;
    std::unique_ptr<DisplayConnection> connection(new DisplayConnection(screen));
    for (auto& entry : m_Displays)
    {
        if (entry.first == screen)
        {
            // A screen registered again keeps its place in the list, but the assignment below
            // destroys its old connection with its surface. The main display pointer has to move
            // to the new connection first, or it would dangle.
            if (m_MainDisplay == entry.second.get())
                m_MainDisplay = connection.get();
            entry.second = std::move(connection);
            return;
        }
    }
    m_Displays.emplace_back(screen, std::move(connection));
}

DisplayConnection* DisplayManager::display(UIScreen* screen) const
{
    for (const auto& entry : m_Displays)
        if (entry.first == screen)
            return entry.second.get();
    return nullptr;
}

void DisplayManager::enumerateDisplaysWithBlock(const std::function<void(DisplayConnection*)>& block) const
{
    // Connections without a surface are skipped, so a block may use surface() without a null
    // check. A block must not register or remove screens, as the list is walked in place.
    for (const auto& entry : m_Displays)
        if (entry.second->surface() != nullptr)
            block(entry.second.get());
}

void DisplayManager::updateDisplayListInOrrery()
{
    // The main screen goes first whether or not it is registered, which is what
    // OrreryDisplayManager_PrimaryDisplayIndex relies on. The others follow in order of
    // registration until the list, main screen included, holds kMaxDisplays handles.
    std::vector<void*> handles{UIScreen::mainScreen()};
    for (const auto& entry : m_Displays)
    {
        if (int(handles.size()) >= kMaxDisplays)
            break;
        if (entry.first != UIScreen::mainScreen())
            handles.push_back(entry.first);
    }
    OrreryUpdateDisplayList(handles.data(), int(handles.size()));
}

void DisplayManager::present()
{
    enumerateDisplaysWithBlock([](DisplayConnection* connection) { connection->present(); });
}

// The OpenGL ES forms do nothing.
void DisplayManager::startFrameRendering()
{
    enumerateDisplaysWithBlock(
        [](DisplayConnection* connection)
        {
            if (connection->surface() != nullptr && connection->surface()->api == apiMetal)
                StartFrameRenderingMTL(*static_cast<OrreryDisplaySurfaceMTL*>(connection->surface()));
        });
}

void DisplayManager::endFrameRendering()
{
    enumerateDisplaysWithBlock(
        [](DisplayConnection* connection)
        {
            if (connection->surface() != nullptr && connection->surface()->api == apiMetal)
                EndFrameRenderingMTL(*static_cast<OrreryDisplaySurfaceMTL*>(connection->surface()));
        });
}

void DisplayManager::destroyEngineSurfaces()
{
    // Only the engine's render buffers are dropped; the records stay with their connections, so
    // the displays are still visited by later calls.
    enumerateDisplaysWithBlock(
        [](DisplayConnection* connection)
        {
            if (connection->surface()->api != apiMetal)
                DestroyOrreryRenderBuffersGLES(connection->surfaceGLES());
            else
                DestroyOrreryRenderBuffersMTL(*static_cast<OrreryDisplaySurfaceMTL*>(connection->surface()));
        });
}

void DisplayManager::screenDidConnect(UIScreen* screen)
{
    // Registered before the list is sent, so that the list includes the new screen.
    registerScreen(screen);
    updateDisplayListInOrrery();
}

void DisplayManager::screenDidDisconnect(UIScreen* screen)
{
    auto it = std::find_if(m_Displays.begin(), m_Displays.end(), [screen](const auto& e) { return e.first == screen; });
    if (it == m_Displays.end())
        return;
    // The engine must let go of its render buffers before the erase below destroys the surface
    // behind them.
    if (OrreryDisplaySurfaceBase* surface = it->second->surface())
        OrreryDisableRenderBuffers(surface->engineColorBuffer, surface->engineDepthBuffer);
    // This plain pointer would dangle after the erase. Null is a state its users have to expect,
    // as OrreryGetMainScreenContextGLES does.
    if (m_MainDisplay == it->second.get())
        m_MainDisplay = nullptr;
    m_Displays.erase(it);
    updateDisplayListInOrrery();
}

float OrreryScreenScaleFactor(UIScreen* screen)
{
    if (screen == nullptr)
        return 1.0f;
    const CGFloat nativeScale = screen->nativeScale();
    // NaN needs its own test because it compares unequal to 0. Both cases fall back to a scale of
    // 1, as a null screen does.
    if (std::isnan(nativeScale) || nativeScale == 0)
        return 1.0f;
    // A positive factor worked out from the target DPI wins over the screen's own. With a native
    // scale of 3, a factor of 2 gives 2, and a factor of 0 gives 3.
    const float fromDPI = OrreryCalculateScalingFactorFromTargetDPI(screen);
    return fromDPI > 0 ? fromDPI : float(nativeScale);
}

int OrreryDisplayManager_DisplayCount()
{
    return DisplayManager::Instance()->displayCount();
}

namespace orrery_displays
{
// Without a rendering API (headless) no surface can be built: the screen's mode
// is the size one would have.
bool AnswerHeadless(DisplayConnection* connection, int32_t* width, int32_t* height)
{
    // False means nothing was written and the caller must go on to the surface. True stops it
    // before EnsureDisplayIsInited would try to build one.
    if (OrrerySelectedRenderingAPI() != apiNone)
        return false;
    const CGSize size = connection->screen()->currentMode().size;
    if (width != nullptr)
        *width = int32_t(size.width);
    if (height != nullptr)
        *height = int32_t(size.height);
    return true;
}

// The back buffer's size (system) or the engine's rendering size of a display.
void AnswerResolution(void* display, int32_t* width, int32_t* height, bool system)
{
    // An unknown display leaves the outputs untouched, so callers should set them beforehand;
    // either output may be null.
    DisplayConnection* connection = ConnectionOf(display);
    if (connection == nullptr || AnswerHeadless(connection, width, height))
        return;
    // A query is therefore not a pure read: the first one for a display can create its window,
    // view and surface.
    EnsureDisplayIsInited(connection);
    const OrreryDisplaySurfaceBase* surface = connection->surface();
    // For a 1000x500 back buffer rendered at 500x250, the system form answers 1000x500 and the
    // rendering form 500x250.
    if (width != nullptr)
        *width = int32_t(system ? surface->systemW : surface->targetW);
    if (height != nullptr)
        *height = int32_t(system ? surface->systemH : surface->targetH);
}

} // namespace orrery_displays

void OrreryDisplayManager_DisplaySystemResolution(void* display, int32_t* width, int32_t* height)
{
    AnswerResolution(display, width, height, true);
}

void OrreryDisplayManager_DisplayRenderingResolution(void* display, int32_t* width, int32_t* height)
{
    AnswerResolution(display, width, height, false);
}

int OrreryDisplayManager_PrimaryDisplayIndex()
{
    return 0;
}

void* OrreryGetMainScreenContextGLES()
{
    DisplayConnection* main = DisplayManager::Instance()->mainDisplay();
    OrreryDisplaySurfaceBase* surface = main != nullptr ? main->surface() : nullptr;
    // Null until the main display has a surface, and under Metal. The API is tested here because
    // going through surfaceGLES would trip its assertion on a Metal record.
    if (surface == nullptr || surface->api == apiMetal)
        return nullptr;
    return static_cast<OrreryDisplaySurfaceGLES*>(surface)->context.get();
}

void* OrreryGetContextEAGL()
{
    return OrreryGetMainScreenContextGLES();
}

void OrreryStartFrameRendering()
{
    // Besides the regular start of a frame, EnsureDisplayIsInited calls this after building a
    // surface, so it can run more than once in a frame.
    DisplayManager::Instance()->startFrameRendering();
}

void OrreryDestroyOrreryRenderSurfaces()
{
    DisplayManager::Instance()->destroyEngineSurfaces();
}

void DisplayManagerEndFrameRendering()
{
    DisplayManager::Instance()->endFrameRendering();
}
