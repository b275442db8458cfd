// Launch and engine start: the trampoline set-up that main runs before the
// application exists, then the delegate's launch, the view set-up and, on the
// first activation, the graphics half of the engine and the first scene.
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Engine/IMGUI/IMGUIFixtureScripts.h"
#include "Scripts/Game/GameAssembly.h"
#include "Scripts/UI/UIAssembly.h"
#include "Libraries/Plugins/iOS/GSensorPluginCalls.h"
#include "Classes/OrreryAppController.h"
#include "Classes/ConnectDeviceFacts.h"

#include "Classes/OrreryWWWConnection.h"

#include "Classes/DeviceSettings.h"
#include "Classes/DisplayManager.h"
#include "Classes/DisplaySurfaceMTL.h"
#include "Classes/Joysticks.h"
#include "Classes/KeyboardDelegate.h"
#include "Classes/OrreryViewController.h"
#include "Classes/MotionSensors.h"
#include "Classes/OrreryView.h"
#include "Classes/SplashScreen.h"
#include "Platform/Foundation/NSAssertionHandler.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIControlInput.h"
#include "Platform/UIKit/UIDevice.h"
#include "Platform/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Takes the process from its first set-up to its first visible frame. OrreryInitTrampoline sets
// the version flags and installs the engine's hooks, which the later steps depend on. The launch
// callback then starts the engine without graphics, picks the rendering API and puts up the window
// and splash screen. The first activation queues startOrrery, which brings up graphics, loads the
// application, swaps the splash for the engine view and starts the display link. The steps share
// s_AppController, through which free functions find the controller, and _orreryAppReady, which
// showGameUI sets shortly before drawing.
const char* AppControllerClassName = "OrreryAppController";
bool gEnableGyroscope = false;
bool gEnableStylusTouch = false;

namespace orrery_launch
{
// Not owned. The constructor sets it and the destructor clears it, so users of GetAppController
// have to allow for null.
OrreryAppController* s_AppController = nullptr;
// Covers the gap between queuing the start and the application being ready, so a second activation
// in between does not queue another start.
bool s_StartOrreryScheduled = false;

void AssertInMethod(bool condition, const char* method, const char* description)
{
    if (!condition)
        NSAssertionHandler::currentHandler()->handleFailureInMethod(method, __FILE__, __LINE__, description);
}

// Compares two digit runs by value without converting them, so any length works.
int CompareDigitRuns(const char*& left, const char*& right)
{
    // Leading zeros are dropped but the last digit stays: 007 becomes 7, while a lone 0 remains a
    // run of one digit.
    while (*left == '0' && std::isdigit(static_cast<unsigned char>(left[1])))
        ++left;
    while (*right == '0' && std::isdigit(static_cast<unsigned char>(right[1])))
        ++right;
    const char* leftStart = left;
    const char* rightStart = right;
    // The pointers belong to the caller, so moving them here also leaves both just past their
    // runs, ready for the rest of the string.
    while (std::isdigit(static_cast<unsigned char>(*left)))
        ++left;
    while (std::isdigit(static_cast<unsigned char>(*right)))
        ++right;
    const size_t leftLength = size_t(left - leftStart);
    const size_t rightLength = size_t(right - rightStart);
    // Without leading zeros the longer run is the larger number: 10 beats 9 by two digits to one,
    // though its first character is smaller.
    if (leftLength != rightLength)
        return leftLength < rightLength ? -1 : 1;
    // For runs of equal length, byte order is the same as numeric order.
    const int order = std::memcmp(leftStart, rightStart, leftLength);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void SetVersionFlags(const char* systemVersion)
{
    struct VersionFlag
    {
        const char* version;
        bool* flag;
    };
    const VersionFlag flags[] = {
        {"8.0", &OrreryAppController::_ios80orNewer},   {"8.1", &OrreryAppController::_ios81orNewer},
        {"8.2", &OrreryAppController::_ios82orNewer},   {"8.3", &OrreryAppController::_ios83orNewer},
        {"9.0", &OrreryAppController::_ios90orNewer},   {"9.1", &OrreryAppController::_ios91orNewer},
        {"10.0", &OrreryAppController::_ios100orNewer}, {"10.1", &OrreryAppController::_ios101orNewer},
        {"10.2", &OrreryAppController::_ios102orNewer}, {"10.3", &OrreryAppController::_ios103orNewer},
        {"11.0", &OrreryAppController::_ios110orNewer}, {"11.1", &OrreryAppController::_ios111orNewer},
        {"11.2", &OrreryAppController::_ios112orNewer},
    };
    // With system version 9.3.5, the test against 9.1 compares 9 with 9, the dot with the dot,
    // then 3 with 1, and sets the flag. Against 10.0 the single digit loses to two digits, and the
    // flag is cleared.
    for (const VersionFlag& entry : flags)
        *entry.flag = OrreryCompareVersions(systemVersion, entry.version) >= 0;
}

// The kernel's word on whether a debugger traces this process; false when it
// cannot be read.
bool ReadIsTraced(bool& traced)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof(line), status) != nullptr)
    {
        // The value after this ten-character label is the tracing process's id, or 0 when there is
        // none. strtol skips the blank between them. If the line never turns up, the function
        // returns false and leaves the argument untouched.
        if (std::strncmp(line, "TracerPid:", 10) == 0)
        {
            traced = std::strtol(line + 10, nullptr, 10) != 0;
            found = true;
            break;
        }
    }
    std::fclose(status);
    return found;
}

// Turns the bool into the int that the hook returns.
int OrreryAdvertisingTrackingEnabledCallback()
{
    return OrreryAdvertisingTrackingEnabled() ? 1 : 0;
}

// The shell's presenter: the player's device hands it every finished frame.
class ShellFramePresenter final : public OrreryFramePresenter
{
public:
    // Ends in the same function as the MetalPresentContext hook, so frames from either route obey
    // the skip and resign checks in callbackPresent.
    void PresentFrame(const OrreryFrameStats* stats) override { OrreryPresentContextCallback(stats); }
};
// Has static lifetime because its address is handed to the engine.
ShellFramePresenter s_FramePresenter;

void InstallShellCallbacks()
{
    OrrerySetFramePresenter(&s_FramePresenter);
    // Cleared first, so a hook that nothing below fills in is null and not a stray value.
    OrreryShellCallbacks callbacks = {};
    callbacks.SelectedRenderingAPI = OrrerySelectedRenderingAPI;
    callbacks.GfxInited = OrreryGfxInitedCallback;
    callbacks.FramerateChange = OrreryFramerateChangeCallback;
    callbacks.InitMainScreenRendering = OrreryInitMainScreenRenderingCallback;
    callbacks.DestroyDisplayLink = OrreryDestroyDisplayLink;
    callbacks.DisplayRenderingResolution = OrreryDisplayManager_DisplayRenderingResolution;
    callbacks.DataContextGLES = OrreryGetDataContextEAGL;
    callbacks.MetalDevice = OrreryGetMetalDevice;
    callbacks.MetalBundle = OrreryGetMetalBundle;
    callbacks.MetalCommandQueue = OrreryGetMetalCommandQueue;
    callbacks.MetalDrawableCommandQueue = OrreryGetMetalDrawableCommandQueue;
    callbacks.MetalBackbufferColor = OrreryBackbufferColor;
    callbacks.MetalBackbufferDepth = OrreryBackbufferDepth;
    callbacks.MetalStartFrameRendering = OrreryStartFrameRendering;
    callbacks.MetalEndFrameRendering = DisplayManagerEndFrameRendering;
    callbacks.AcquireDrawableMTL = OrreryAcquireDrawableMTL;
    callbacks.AddNewMetalAPIImplIfNeeded = OrreryAddNewMetalAPIImplIfNeeded;
    callbacks.MetalPresentContext = OrreryPresentContextCallback;
    callbacks.DestroyRenderSurfaces = OrreryDestroyOrreryRenderSurfaces;
    callbacks.RequestQuit = OrreryRequestQuit;
    callbacks.StopShellThreads = UIControlInput::stopReading;
    // This and the other fill functions write their own hooks into the same structure, so they
    // have to run before it is installed at the end.
    OrreryFillDeviceCallbacks(&callbacks);
    OrreryFillMotionCallbacks(&callbacks);
    OrreryFillJoystickCallbacks(&callbacks);
    OrreryFillKeyboardCallbacks(&callbacks);
    callbacks.NotifyAutoOrientationChange = OrreryNotifyAutoOrientationChange;
    callbacks.AdvertisingIdentifier = OrreryAdvertisingIdentifier;
    callbacks.AdvertisingTrackingEnabled = OrreryAdvertisingTrackingEnabledCallback;
    OrreryFillWWWCallbacks(&callbacks);
    OrreryInstallShellCallbacks(&callbacks);
}
} // namespace orrery_launch

OrreryAppController* GetAppController()
{
    return orrery_launch::s_AppController;
}

// Orders strings by value where both have digits and by byte elsewhere. A null sorts before any
// string, and two nulls are equal.
int OrreryCompareVersions(const char* left, const char* right)
{
    if (left == nullptr || right == nullptr)
        return left == right ? 0 : (left == nullptr ? -1 : 1);
    while (*left != '\0' && *right != '\0')
    {
        if (std::isdigit(static_cast<unsigned char>(*left)) && std::isdigit(static_cast<unsigned char>(*right)))
        {
            if (const int order = orrery_launch::CompareDigitRuns(left, right))
                return order;
            // Nothing is advanced here, because CompareDigitRuns has already moved both pointers
            // past the equal runs.
            continue;
        }
        if (*left != *right)
            return static_cast<unsigned char>(*left) < static_cast<unsigned char>(*right) ? -1 : 1;
        ++left;
        ++right;
    }
    // At least one string has ended. Equal characters mean both have; otherwise the one that ended
    // first is the smaller, so 9 comes before 9.0.
    if (*left == *right)
        return 0;
    return *left == '\0' ? -1 : 1;
}

int LogToNSLogHandler(int, const char* format, va_list args)
{
    NSLogv(format, args);
    return 1;
}

void OrreryInitTrampoline()
{
    // Comes first so that crash handling is already in place for the steps below, including the
    // abort.
    InitCrashHandling();
    // Taken as given without a comparison; the version string decides only from 8.0 upwards.
    OrreryAppController::_ios42orNewer = OrreryAppController::_ios43orNewer = OrreryAppController::_ios50orNewer =
        OrreryAppController::_ios60orNewer = OrreryAppController::_ios70orNewer = true;
    orrery_launch::SetVersionFlags(UIDevice::currentDevice()->systemVersion());
    // The display-link, screen and view methods older systems lack need no
    // adding: the stand-ins have them all.

    bool traced = false;
    // The log choice below depends on this answer, so the process stops when it cannot be had
    // instead of assuming one.
    if (!orrery_launch::ReadIsTraced(traced))
    {
        NSLog("*** Assertion failure in OrreryInitTrampoline: junk == 0 (the process record could not be read)");
        std::abort();
    }
    // Under a debugger the engine's own console output stays, so lines are not doubled.
    if (!traced)
        OrrerySetLogEntryHandler(LogToNSLogHandler);
    // Installed before the launch callback starts the engine, so the hooks are there when it first
    // needs them.
    orrery_launch::InstallShellCallbacks();
}

void RegisterMonoModules()
{
    RegisterEngineScriptAssemblies();
    // The native halves of the script API areas, before the runtime starts.
    RegisterValueTypeBindings();
    RegisterServiceBindings();
    RegisterInputBindings();
    // The UI system's classes, which the game's scripts build on.
    RegisterUIScriptAssembly();
    // The game's scripts, and the plug-in entry points they call.
    RegisterGameScriptAssembly();
    RegisterGSensorPluginCalls();
    // The GUI fixture, which only a fixture's Data folder names.
    RegisterIMGUIFixtureAssembly();
}

void RegisterFeatures()
{
    gEnableGyroscope = true;
    gEnableStylusTouch = false;
}

OrreryAppController::OrreryAppController()
{
    orrery_launch::s_AppController = this;
    // The checks for the deprecated overrides createOrreryViewImpl,
    // createViewHierarchyImpl and createViewHierarchy need selectors; a C++
    // subclass cannot be asked whether it defines a method, and the base
    // declares none of those names, so an override of them cannot exist.
}

OrreryAppController::~OrreryAppController()
{
    // The link goes first, so no more ticks arrive for a controller that is being taken down.
    destroyDisplayLink();
    // Cleared only if it still points here, so destroying an older controller does not unregister
    // a newer one.
    if (orrery_launch::s_AppController == this)
        orrery_launch::s_AppController = nullptr;
}

bool OrreryAppController::applicationWillFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&)
{
    return true;
}

bool OrreryAppController::applicationDidFinishLaunchingWithOptions(UIApplication*,
                                                                   const UIApplicationLaunchOptions& options)
{
    std::puts("-> applicationDidFinishLaunching()");
    std::fflush(stdout);
    if (options.localNotification != nullptr)
        OrrerySendLocalNotification(options.localNotification);
    UIDevice* device = UIDevice::currentDevice();
    // UIKit counts begin and end calls, so beginning again while notifications already run would
    // need an extra end to stop them.
    if (!device->isGeneratingDeviceOrientationNotifications())
        device->beginGeneratingDeviceOrientationNotifications();

    InstallConnectDeviceFacts();
    OrreryInitApplicationNoGraphics(NSBundle::mainBundle()->bundlePath().c_str());

    // Has to precede the next line, since renderingAPI raises an assertion before a choice was
    // made. The view class in turn learns the API before the view is created.
    selectRenderingAPI();
    OrreryRenderingView::InitializeForAPI(renderingAPI());

    m_Window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    m_OrreryView = createOrreryView();

    DisplayManager::Initialize();
    // Fetched only after the window and view exist, because the display is built around both.
    m_MainDisplay = DisplayManager::Instance()->mainDisplay();
    if (m_MainDisplay != nullptr)
        m_MainDisplay->createWithWindow(m_Window, m_OrreryView);

    // Asserts that the window and view exist, and so cannot move above their creation.
    createUI();
    preStartOrrery();
    KeyboardDelegate::Initialize();
    // A recognizer that delays touches holds back the start of a touch until it has made up its
    // mind. Turning that off lets touches reach the view at once.
    for (const std::shared_ptr<UIGestureRecognizer>& recognizer : m_Window->gestureRecognizers())
        recognizer->setDelaysTouchesBegan(false);
    return true;
}

// Starts the engine at most once, however often the application becomes active. Without a
// controller it returns before setting the flag, so a later activation can try again.
void OrreryScheduleStartIfNeeded(UIApplication* application)
{
    if (OrreryAppController::_orreryAppReady || orrery_launch::s_StartOrreryScheduled)
        return;
    OrreryAppController* controller = GetAppController();
    if (controller == nullptr)
        return;
    orrery_launch::s_StartOrreryScheduled = true;
    // A later turn of the main run loop, after the activation callback has returned.
    controller->performSelectorAfterDelay(
        [application]
        {
            // A terminate that came first has already cleaned the engine up.
            if (application != nullptr && application->isTerminated())
                return;
            if (OrreryAppController* current = GetAppController())
                current->startOrrery(application);
        },
        0);
}

void OrreryAppController::startOrrery(UIApplication*)
{
    orrery_launch::AssertInMethod(!OrreryAppController::_orreryAppReady, "-[OrreryAppController startOrrery:]",
                                  "[OrreryAppController startOrrery:] called after Orrery has been initialized");
    // Graphics come up first, the displays are then reported to the engine, and only after that is
    // the application loaded.
    OrreryInitApplicationGraphics();
    DisplayManager::Instance()->updateDisplayListInOrrery();
    OrreryLoadApplication();
    showGameUI();
    // Created after showGameUI, which draws the first frames by hand, and after the load, since
    // creating the link asks the engine for its target rate.
    createDisplayLink();
    OrrerySetPlayerFocus(1);
}

void OrreryAppController::willStartWithViewController(const std::shared_ptr<UIViewController>&)
{
    // Matches the view to the screen's pixels: at scale 2, a view 375 points wide is backed by 750
    // pixels.
    if (m_OrreryView != nullptr)
        m_OrreryView->setContentScaleFactor(UIScreen::mainScreen()->scale());
    m_RootView = m_OrreryView;
    // The controller createUI has just set; the argument is not read.
    if (m_RootController != nullptr)
        m_RootController->setView(m_RootView);
}

void OrreryAppController::createUI()
{
    const char* method = "-[OrreryAppController createUI]";
    orrery_launch::AssertInMethod(m_OrreryView != nullptr, method, "_orreryView should be inited at this point");
    orrery_launch::AssertInMethod(m_Window != nullptr, method, "_window should be inited at this point");

    // Stored before the next call, which attaches the view to the member and not to its argument.
    m_RootController = createRootViewController();
    willStartWithViewController(m_RootController);

    // Can be checked only now, because willStartWithViewController is what sets the root view.
    orrery_launch::AssertInMethod(m_RootView != nullptr, method, "_rootView  should be inited at this point");
    orrery_launch::AssertInMethod(m_RootController != nullptr, method,
                                  "_rootController should be inited at this point");

    if (m_Window != nullptr)
        m_Window->makeKeyAndVisible();
    // Stays off until the end of showGameUI, so the change from splash screen to game view is not
    // animated.
    UIView::setAnimationsEnabled(false);

    ShowSplashScreen(m_Window.get());
    // Asks the window for its root after the splash is shown, because this method does not install
    // m_RootController there. A window without a root gives Unknown.
    UIViewController* windowRoot = m_Window != nullptr ? m_Window->rootViewController() : nullptr;
    updateAppOrientation(windowRoot != nullptr ? windowRoot->interfaceOrientation() : UIInterfaceOrientationUnknown);

    const NSPropertyList* style =
        NSBundle::mainBundle()->objectForInfoDictionaryKey("Orrery_LoadingActivityIndicatorStyle");
    // Passes -1 when the property list has no style entry.
    ShowActivityIndicator(SplashScreen::Instance(), style != nullptr ? style->intValue() : -1);
}

void OrreryAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    // Applies an orientation requested during loading before the surface is rebuilt, so the
    // surface is made for the final layout.
    checkOrientationRequest();
    if (m_OrreryView != nullptr)
        m_OrreryView->recreateRenderingSurface();

    if (m_Window != nullptr && m_RootView != nullptr)
    {
        m_Window->addSubview(m_RootView);
        // The splash is gone by now, so the game's controller takes over as the window's root and
        // its view is brought to the front.
        m_Window->setRootViewController(m_RootController);
        m_Window->bringSubviewToFront(m_RootView.get());
    }
    updateAppOrientation(m_RootController != nullptr ? m_RootController->interfaceOrientation()
                                                     : UIInterfaceOrientationUnknown);
    // From here the lifecycle callbacks send focus and pause to the engine and orientInterface
    // waits for its rendering. It is set only after the window holds the game view, but before the
    // first frame.
    OrreryAppController::_orreryAppReady = true;

    // One frame rendered but not presented, then a full one.
    OrreryAppController::_skipPresent = true;
    // Calls the engine's frame directly, because the surface and orientation have just been set
    // up; the repaint below goes through the full path. Both leave the engine's frame out if it is
    // paused.
    if (!OrreryIsPaused())
        OrreryRepaint();
    // Has to be cleared before the repaint, or callbackPresent would drop that frame too and
    // nothing would reach the screen.
    OrreryAppController::_skipPresent = false;
    repaint();

    UIView::setAnimationsEnabled(true);
}

UIKIT_REGISTER_APPLICATION_DELEGATE(OrreryAppController);
