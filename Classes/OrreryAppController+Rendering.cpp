// The display-link frame, the graphics callbacks of the engine and the choice
// of rendering API at launch.
#include "Classes/DeviceSettings.h"
#include "Classes/RenderPluginDelegate.h"
#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceGLES.h"
#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/OrreryAppController.h"
#include "Classes/OrreryView.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Platform/UIKit/UIScreen.h"

#include <algorithm>
#include <dlfcn.h>

// Runs the frame loop and holds the outcome of the graphics API choice. A display-link tick goes
// through repaintDisplayLink to repaint, which hands over to the engine, and then pumps the run
// loop for waiting input if the flag below allows it. At launch selectRenderingAPI stores the
// first API that works, together with its device or context, and the free functions near the end
// hand these to the engine. The selection has to run before renderingAPI is asked, and the main
// display needs a surface before it can yield buffers or queues.
bool _enableRunLoopAcceptInput = false;

namespace orrery_rendering
{
int s_RenderingAPI = apiNone;
// Set once the choice has run, even when it found nothing: a headless machine
// has no API, and reading the choice afterwards is no call-order error.
bool s_RenderingAPISelected = false;
NSBundle* s_MetalBundle = nullptr;
void* s_MetalDevice = nullptr;
std::shared_ptr<EAGLContext> s_GlesContext;

const char* const kMetalBundlePath = "/System/Library/Frameworks/Metal.framework";

// Succeeds only if the framework is present and a device can be created. When there is a framework
// but no device, the bundle is unloaded again, so the caller can go on to the next API in its
// list.
bool TryMetal()
{
    if (!OrreryAppController::_ios80orNewer)
        return false;
    s_MetalBundle = NSBundle::bundleWithPath(kMetalBundlePath);
    if (s_MetalBundle == nullptr)
        return false;
    s_MetalBundle->load();
    typedef void* (*CreateSystemDefaultDevice)();
    CreateSystemDefaultDevice create = nullptr;
    // A null path opens the running program together with the libraries it has loaded. Looking the
    // function up at run time means a system without it gives null here instead of failing to
    // link. Closing this handle does not unload the program, so the pointer stays usable
    // afterwards.
    if (void* program = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL))
    {
        create = reinterpret_cast<CreateSystemDefaultDevice>(dlsym(program, "MTLCreateSystemDefaultDevice"));
        dlclose(program);
    }
    s_MetalDevice = create != nullptr ? create() : nullptr;
    if (s_MetalDevice != nullptr)
        return true;
    s_MetalBundle->unload();
    return false;
}

bool TryGLES(int api)
{
    // The held context is replaced by the result of each try, so a failed try leaves it null.
    s_GlesContext = EAGLContext::initWithAPI(api);
    return s_GlesContext != nullptr;
}

// Null is a normal answer while there is no controller, no main display or no surface, which is
// why the accessors below test for it.
OrreryDisplaySurfaceBase* MainSurface()
{
    OrreryAppController* controller = GetAppController();
    DisplayConnection* display = controller != nullptr ? controller->mainDisplay() : nullptr;
    return display != nullptr ? display->surface() : nullptr;
}
} // namespace orrery_rendering

// Turns a requested rate into the display link's rate and the input pump flag. A request of zero
// or less takes the target, or 30 without one: with -1, a 60 Hz screen and target 30, the result
// is 30 and no pumping. A request of 120 on that screen with two processors gives 60 with pumping.
OrreryFramerateChoice OrreryChooseFramerate(int requested, int screenMaximum, int targetFPS, int cpuCount)
{
    const int maximum = screenMaximum >= 1 ? screenMaximum : 60;
    int fps = requested;
    if (fps <= 0)
        fps = targetFPS >= 1 ? targetFPS : 30;
    OrreryFramerateChoice choice;
    // Compared before the clamp, so a request above the screen's maximum also counts as full rate.
    // With one processor the pump stays off.
    choice.enableRunLoopAcceptInput = fps >= maximum && cpuCount > 1;
    choice.preferredFramesPerSecond = std::min(fps, maximum);
    return choice;
}

// The order of the list is the order of preference. With Metal first and OpenGL ES 3 second, a
// device without Metal ends up with OpenGL ES 3. Unknown values are skipped, and a null or empty
// list gives apiNone.
int OrreryTryRenderingAPIs(const int* apis, int count)
{
    for (int i = 0; apis != nullptr && i < count; ++i)
    {
        const int api = apis[i];
        bool created = false;
        if (api == apiOpenGLES2 || api == apiOpenGLES3)
            created = orrery_rendering::TryGLES(api);
        else if (api == apiMetal)
            created = orrery_rendering::TryMetal();
        if (created)
            return api;
    }
    return apiNone;
}

void OrreryAppController::createDisplayLink()
{
    m_DisplayLink = CADisplayLink::displayLinkWithTarget(
        [](CADisplayLink&)
        {
            // Looked up at each tick instead of captured, so a tick that finds no controller does
            // nothing.
            if (OrreryAppController* controller = GetAppController())
                controller->repaintDisplayLink();
        });
    // Run once the link exists but before it joins the run loop, so it has its rate before the
    // first tick. The -1 asks for the engine's own target.
    callbackFramerateChange(-1);
    // The common modes keep frames coming while the run loop is tracking a touch, such as a
    // scroll.
    m_DisplayLink->addToRunLoop(NSRunLoop::currentRunLoop(), NSRunLoopCommonModes);
}

// Invalidating takes the link off the run loop. A second call finds null and does nothing, so the
// destructor can follow an earlier stop request.
void OrreryAppController::destroyDisplayLink()
{
    if (m_DisplayLink != nullptr)
        m_DisplayLink->invalidate();
    m_DisplayLink.reset();
}

void OrreryAppController::repaintDisplayLink()
{
    // Held here: a stop request during the frame destroys the controller's reference.
    std::shared_ptr<CADisplayLink> link = m_DisplayLink;
    // The input pump below runs this same run loop. Without the pause, the link could fire there
    // and start a second frame inside this one.
    if (link != nullptr)
        link->setPaused(true);
    if (!OrreryAppController::_didResignActive)
    {
        repaint();
        processTouchEvents();
    }
    if (link != nullptr)
        link->setPaused(false);
}

void OrreryAppController::repaint()
{
    // Comes first because it may swap the root controller and resize the view; the surface is then
    // brought up to date before anything is drawn. UI events are delivered even while the engine
    // is paused, and only the engine's own frame is left out.
    checkOrientationRequest();
    if (m_OrreryView != nullptr)
        m_OrreryView->recreateRenderingSurfaceIfNeeded();
    OrreryDeliverUIEvents();
    if (!OrreryIsPaused())
        OrreryRepaint();
}

void OrreryRepaint()
{
    // Lives until the function returns, so it covers both input processing and the player loop.
    // Input goes first so that the loop sees this frame's events.
    EAGLContextSetCurrentAutoRestore autoRestore(orrery_rendering::MainSurface());
    OrreryInputProcess();
    OrreryPlayerLoop();
}

void OrreryAppController::processTouchEvents()
{
    UIApplication* application = UIApplication::sharedApplication();
    if (!_enableRunLoopAcceptInput || (application != nullptr && application->isIgnoringInteractionEvents()))
        return;
    NSRunLoop* loop = NSRunLoop::currentRunLoop();
    static const NSRunLoopMode s_Mode =
        OrreryAppController::_ios90orNewer ? NSDefaultRunLoopMode : NSRunLoopCommonModes;
    // Read once, at the first pump, so later frames pass a moment that has already gone by and the
    // loop handles only what is waiting.
    static const double s_Date = loop->clock().Now();
    // Never later than now, even after the main loop moved to another clock: the pump must not wait.
    loop->acceptInputForModeBeforeDate(s_Mode, std::min(s_Date, loop->clock().Now()));
}

void OrreryAppController::callbackGfxInited()
{
    if (m_MainDisplay != nullptr)
        m_MainDisplay->initRendering();
    const int api = OrrerySelectedRenderingAPI();
    if (api == apiMetal)
        InitRenderingMTL();
    else if (api == apiOpenGLES2 || api == apiOpenGLES3)
        InitRenderingGLES();
    OrreryAppController::_renderingInited = true;
    // Runs before the delegate is fetched, so one attached in this hook is still told about the
    // main display.
    shouldAttachRenderDelegate();
    RenderPluginDelegate* renderDelegate = OrreryRenderDelegate();
    if (renderDelegate != nullptr && renderDelegate->respondsToMainDisplayInited() && m_MainDisplay != nullptr)
        renderDelegate->mainDisplayInited(m_MainDisplay->surface());
    if (m_OrreryView != nullptr)
        m_OrreryView->recreateRenderingSurface();
    if (OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface())
        surface->allowScreenshot = 1;
}

void OrreryAppController::callbackPresent(const OrreryFrameStats*)
{
    // showGameUI sets the first flag for its unshown first frame; the second holds back frames
    // once the application has resigned active or quit.
    if (OrreryAppController::_skipPresent || OrreryAppController::_didResignActive)
        return;
    DisplayManager::Instance()->present();
}

void OrreryAppController::callbackFramerateChange(int framesPerSecond)
{
    const int maximum = int(UIScreen::mainScreen()->maximumFramesPerSecond());
    // Zero stands in when the caller gave a positive rate, because the choice then never reads the
    // target.
    const int target = framesPerSecond <= 0 ? OrreryGetTargetFPS() : 0;
    const OrreryFramerateChoice choice =
        OrreryChooseFramerate(framesPerSecond, maximum, target, OrreryDeviceCPUCount());
    _enableRunLoopAcceptInput = choice.enableRunLoopAcceptInput;
    if (m_DisplayLink != nullptr)
        m_DisplayLink->setPreferredFramesPerSecond(choice.preferredFramesPerSecond);
}

void OrreryAppController::selectRenderingAPI()
{
    if (orrery_rendering::s_RenderingAPI != apiNone)
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "-[OrreryAppController selectRenderingAPI]", __FILE__, __LINE__,
            "[OrreryAppController selectRenderingApi] called twice");
    int apis[3] = {};
    // Clamped to the array's size, so the loop over the list cannot run past its three entries.
    const int count = std::clamp(OrreryGetRenderingAPIs(3, apis), 0, 3);
    orrery_rendering::s_RenderingAPI = OrreryTryRenderingAPIs(apis, count);
    orrery_rendering::s_RenderingAPISelected = true;
}

int OrreryAppController::renderingAPI()
{
    if (orrery_rendering::s_RenderingAPI == apiNone && !orrery_rendering::s_RenderingAPISelected)
        NSAssertionHandler::currentHandler()->handleFailureInMethod(
            "-[OrreryAppController renderingAPI]", __FILE__, __LINE__,
            "[OrreryAppController renderingAPI] called before [OrreryAppController selectRenderingApi]");
    return orrery_rendering::s_RenderingAPI;
}

void OrreryDestroyDisplayLink()
{
    if (OrreryAppController* controller = GetAppController())
        controller->destroyDisplayLink();
}

void OrreryGfxInitedCallback()
{
    if (OrreryAppController* controller = GetAppController())
        controller->callbackGfxInited();
}

void OrreryPresentContextCallback(const OrreryFrameStats* stats)
{
    if (OrreryAppController* controller = GetAppController())
        controller->callbackPresent(stats);
}

void OrreryFramerateChangeCallback(int framesPerSecond)
{
    if (OrreryAppController* controller = GetAppController())
        controller->callbackFramerateChange(framesPerSecond);
}

void OrreryInitMainScreenRenderingCallback()
{
    OrreryAppController* controller = GetAppController();
    if (controller != nullptr && controller->mainDisplay() != nullptr)
        controller->mainDisplay()->initRendering();
}

// Unlike renderingAPI, this gives apiNone without an assertion when the choice has not run yet.
int OrrerySelectedRenderingAPI()
{
    return orrery_rendering::s_RenderingAPI;
}

void OrrerySetSelectedRenderingAPIForTests(int api, std::shared_ptr<EAGLContext> dataContext)
{
    orrery_rendering::s_RenderingAPI = api;
    orrery_rendering::s_GlesContext = std::move(dataContext);
}

void* OrreryGetMetalBundle()
{
    return orrery_rendering::s_MetalBundle;
}

void* OrreryGetMetalDevice()
{
    return orrery_rendering::s_MetalDevice;
}

// The main display's Metal surface owns the queues.
void* OrreryGetMetalCommandQueue()
{
    OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface();
    // The api field is checked before the cast, since only a Metal surface has the queues.
    return surface != nullptr && surface->api == apiMetal
               ? static_cast<OrreryDisplaySurfaceMTL*>(surface)->commandQueue.get()
               : nullptr;
}

void* OrreryGetMetalDrawableCommandQueue()
{
    OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface();
    return surface != nullptr && surface->api == apiMetal
               ? static_cast<OrreryDisplaySurfaceMTL*>(surface)->drawableCommandQueue.get()
               : nullptr;
}

// The pointer must be a Metal display surface; the cast does not check it.
void* OrreryAcquireDrawableMTL(void* displaySurface)
{
    return AcquireDrawableMTL(static_cast<OrreryDisplaySurfaceMTL*>(displaySurface));
}

// Borrowed: the context stays owned by the shared pointer above.
void* OrreryGetDataContextEAGL()
{
    return orrery_rendering::s_GlesContext.get();
}

void* OrreryBackbufferColor()
{
    OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface();
    return surface != nullptr ? surface->engineColorBuffer : nullptr;
}

void* OrreryBackbufferDepth()
{
    OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface();
    return surface != nullptr ? surface->engineDepthBuffer : nullptr;
}

// The main display's engine surfaces become the target a screenshot reads.
void OrreryPrepareScreenshot()
{
    OrreryDisplaySurfaceBase* surface = orrery_rendering::MainSurface();
    if (surface == nullptr)
        return;
    EAGLContextSetCurrentAutoRestore autoRestore(surface);
    OrrerySetRenderTarget(surface->engineColorBuffer, surface->engineDepthBuffer);
}
