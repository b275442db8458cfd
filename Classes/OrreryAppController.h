#pragma once
// The application delegate: launches the engine, drives one engine frame per
// display-link tick, and turns the application's lifecycle into the engine's
// focus, pause, low-memory and clean-up calls.
//
//   int main(int argc, char* argv[])
//   {
//       OrreryInitStartupTime();
//       OrreryInitTrampoline();
//       OrreryInitRuntime(argc, argv);
//       ...
//       return UIApplicationMain(argc, argv, nullptr, AppControllerClassName);
//   }
//
// The controller meets the engine only through the C entry points of
// OrreryInterface.h. Every C function of the shell reaches the one controller
// through GetAppController(). Main thread only.
//
// The methods are split by concern over several files:
//   OrreryAppController.cpp             launch and engine start
//   OrreryAppController+Rendering.cpp   display link, frames, rendering API choice
//   OrreryAppController+Lifecycle.cpp   pause, resume, memory, termination, notices
//   OrreryAppController+ViewHandling.cpp root view controllers and orientation requests
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/QuartzCore/CADisplayLink.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"

#include <functional>
#include <memory>
#include <vector>

class DisplayConnection;
class OrreryView;

class OrreryAppController : public NSObject, public UIApplicationDelegate
{
public:
    OrreryAppController();
    ~OrreryAppController() override;

    // Process-wide state of the shell. Static, because it outlives the one
    // controller: the version flags are set before it exists, and the
    // lifecycle flags are read after it is gone.
    static inline bool _ios42orNewer = false, _ios43orNewer = false, _ios50orNewer = false, _ios60orNewer = false,
                       _ios70orNewer = false, _ios80orNewer = false, _ios81orNewer = false, _ios82orNewer = false,
                       _ios83orNewer = false, _ios90orNewer = false, _ios91orNewer = false, _ios100orNewer = false,
                       _ios101orNewer = false, _ios102orNewer = false, _ios103orNewer = false, _ios110orNewer = false,
                       _ios111orNewer = false, _ios112orNewer = false, _orreryAppReady = false,
                       _renderingInited = false, _skipPresent = false, _didResignActive = false,
                       _wasPausedExternal = false;

    // Application delegate (launch).
    bool applicationWillFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override;
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override;
    // Application delegate (lifecycle).
    void applicationDidBecomeActive(UIApplication*) override;
    void applicationWillResignActive(UIApplication*) override;
    void applicationDidEnterBackground(UIApplication*) override;
    void applicationWillEnterForeground(UIApplication*) override;
    void applicationDidReceiveMemoryWarning(UIApplication*) override;
    void applicationWillTerminate(UIApplication*) override;
    void applicationDidReceiveLocalNotification(UIApplication*, const UILocalNotification&) override;
    bool applicationOpenURL(UIApplication*, const char* url, const char* sourceApplication,
                            const char* annotation) override;

    // Launch and engine start.
    virtual void startOrrery(UIApplication* application);
    virtual void preStartOrrery() {}
    virtual void shouldAttachRenderDelegate() {}
    virtual void createUI();
    virtual void showGameUI();
    // Made by createUI; subclasses may override them.
    virtual std::shared_ptr<OrreryView> createOrreryView();
    virtual std::shared_ptr<UIViewController> createRootViewController();
    virtual void willStartWithViewController(const std::shared_ptr<UIViewController>& controller);

    // Rendering.
    void createDisplayLink();
    void destroyDisplayLink();
    void repaintDisplayLink();
    // Virtual, as every method of the delegate may be overridden by a subclass.
    virtual void repaint();
    virtual void processTouchEvents();
    void callbackGfxInited();
    void callbackPresent(const OrreryFrameStats* stats);
    void callbackFramerateChange(int framesPerSecond);
    void selectRenderingAPI();
    int renderingAPI();

    // View handling (OrreryAppController+ViewHandling.cpp): controllers are
    // made on first use and kept; entry 0 autorotates, entries 1 to 4 are
    // locked to the interface orientation of their number.
    virtual std::shared_ptr<UIViewController> createOrreryViewControllerDefault();
    virtual std::shared_ptr<UIViewController> createOrreryViewControllerForOrientation(UIInterfaceOrientation o);
    virtual std::shared_ptr<UIViewController> createRootViewControllerForOrientation(UIInterfaceOrientation o);
    virtual std::shared_ptr<UIViewController> createSecondaryAutorotatingViewController();
    UIViewController* topMostController();
    virtual void willTransitionToViewController(UIViewController*, UIViewController*) {}
    virtual void transitionToViewController(const std::shared_ptr<UIViewController>& controller);

    // Orientation support: requests from the engine committed at the next frame.
    virtual void checkOrientationRequest();
    virtual void updateAppOrientation(UIInterfaceOrientation orientation);
    virtual void interfaceWillChangeOrientationTo(UIInterfaceOrientation orientation);
    virtual void interfaceDidChangeOrientationFrom(UIInterfaceOrientation orientation);
    virtual void forceAutorotatingControllerToRefreshEnabledOrientationsIfNeeded();
    virtual void orientInterface(UIInterfaceOrientation orientation);
    void orientOrrery(UIInterfaceOrientation orientation) { orientInterface(orientation); }
    UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow*) override;
    void applicationWillChangeStatusBarOrientation(UIApplication*, UIInterfaceOrientation orientation,
                                                   double duration) override;
    // The status-bar orientations seen so far stay allowed for every window.
    static inline UIInterfaceOrientationMask _forceInterfaceOrientationMask = 0;

    // View handling.
    void removeSnapshotView();
    std::shared_ptr<UIView> createSnapshotView();

    // Engine interface.
    bool paused() const;
    void setPaused(bool paused);

    // Accessors.
    OrreryView* orreryView() const { return m_OrreryView.get(); }
    CADisplayLink* orreryDisplayLink() const { return m_DisplayLink.get(); }
    UIWindow* window() const { return m_Window.get(); }
    UIView* rootView() const { return m_RootView.get(); }
    UIViewController* rootViewController() const { return m_RootController.get(); }
    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    UIInterfaceOrientation interfaceOrientation() const { return m_CurOrientation; }

    // The render plug-in delegate (not owned); none unless a plug-in installs one.
    class RenderPluginDelegate* renderDelegate() const { return m_RenderDelegate; }
    void setRenderDelegate(class RenderPluginDelegate* renderDelegate) { m_RenderDelegate = renderDelegate; }

    typedef std::function<void()> QuitHandler;
    const QuitHandler& quitHandler() const { return m_QuitHandler; }
    void setQuitHandler(QuitHandler handler) { m_QuitHandler = std::move(handler); }

protected:
    class RenderPluginDelegate* m_RenderDelegate = nullptr;
    std::shared_ptr<OrreryView> m_OrreryView;
    std::shared_ptr<CADisplayLink> m_DisplayLink;
    std::shared_ptr<UIWindow> m_Window;
    std::shared_ptr<UIView> m_RootView;
    std::shared_ptr<UIViewController> m_RootController;
    std::shared_ptr<UIView> m_SnapshotView;
    DisplayConnection* m_MainDisplay = nullptr;
    UIInterfaceOrientation m_CurOrientation = UIInterfaceOrientationPortrait;
    std::shared_ptr<UIViewController> m_ViewControllerForOrientation[5];
    std::shared_ptr<UIViewController> m_SecondaryAutorotatingViewController;
    QuitHandler m_QuitHandler;
};

// The one controller, set by its constructor; null before and after.
OrreryAppController* GetAppController();

extern const char* AppControllerClassName; // "OrreryAppController"
extern bool gEnableGyroscope;
extern bool gEnableStylusTouch;

// Shell functions called from main and by the engine (through the callback
// table OrreryInitTrampoline installs; the present through the frame presenter
// it hands the engine).
void OrreryInitTrampoline();
void RegisterMonoModules();
void RegisterFeatures();
void OrreryRepaint();
void OrreryRequestQuit();
void OrreryDestroyDisplayLink();
void OrreryGfxInitedCallback();
void OrreryPresentContextCallback(const OrreryFrameStats* stats);
void OrreryFramerateChangeCallback(int framesPerSecond);
void OrreryInitMainScreenRenderingCallback();
int OrrerySelectedRenderingAPI();
// Tests pose as a launch that chose `api` with that data context (apiNone and
// null undo it; the choice itself still runs once).
void OrrerySetSelectedRenderingAPIForTests(int api, std::shared_ptr<class EAGLContext> dataContext);
void OrreryRegisterLifeCycleListener(class LifeCycleListener* listener);

// The first activation schedules startOrrery once, on a later run-loop turn
// (applicationDidBecomeActive calls it while the engine is not ready).
void OrreryScheduleStartIfNeeded(UIApplication* application);

// Engine log entries to the system log; returns 1 (handled).
int LogToNSLogHandler(int logType, const char* format, va_list args);

// Rendering objects offered to the graphics back ends; null where none exists.
void* OrreryGetMetalBundle();
void* OrreryGetMetalDevice();
void* OrreryGetMetalCommandQueue();
void* OrreryGetMetalDrawableCommandQueue();
// The frame's drawable of a display's Metal surface (the shell's AcquireDrawableMTL).
void* OrreryAcquireDrawableMTL(void* displaySurface);
void* OrreryGetDataContextEAGL();
void* OrreryBackbufferColor();
void* OrreryBackbufferDepth();
void OrreryPrepareScreenshot();

// NSNumericSearch comparison of version texts: digit runs compare as numbers
// ("10.0" > "9.1"); -1, 0 or 1.
int OrreryCompareVersions(const char* left, const char* right);

// The display link's rate rule: a request of 0 or less means the engine's
// target; the link runs at min(request, screen maximum), and the run loop
// accepts input after each frame when the request reaches the maximum on a
// device with more than one processor.
struct OrreryFramerateChoice
{
    int preferredFramesPerSecond;
    bool enableRunLoopAcceptInput;
};
OrreryFramerateChoice OrreryChooseFramerate(int requested, int screenMaximum, int targetFPS, int cpuCount);
extern bool _enableRunLoopAcceptInput;

// Tries the listed rendering API numbers in order and keeps the objects of
// the first that can be created here (EAGL context, Metal bundle and device);
// returns it, or 0 when none can. selectRenderingAPI runs it on the build's list.
int OrreryTryRenderingAPIs(const int* apis, int count);

// Optional life-cycle callbacks of render plug-ins; a listener overrides those it wants.
class LifeCycleListener
{
public:
    virtual ~LifeCycleListener() = default;
    virtual bool respondsToDidFinishLaunching() const { return false; }
    virtual bool respondsToDidBecomeActive() const { return false; }
    virtual bool respondsToWillResignActive() const { return false; }
    virtual bool respondsToDidEnterBackground() const { return false; }
    virtual bool respondsToWillEnterForeground() const { return false; }
    virtual bool respondsToWillTerminate() const { return false; }
    virtual void didFinishLaunching(const NSNotification&) {}
    virtual void didBecomeActive(const NSNotification&) {}
    virtual void willResignActive(const NSNotification&) {}
    virtual void didEnterBackground(const NSNotification&) {}
    virtual void willEnterForeground(const NSNotification&) {}
    virtual void willTerminate(const NSNotification&) {}
};
