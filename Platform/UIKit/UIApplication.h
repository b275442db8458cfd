#pragma once
// The application object, its delegate protocol and UIApplicationMain.
//
//   class GameDelegate : public NSObject, public UIApplicationDelegate
//   {
//       bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&) override;
//       void applicationDidBecomeActive(UIApplication*) override;
//       ...
//   };
//   UIKIT_REGISTER_APPLICATION_DELEGATE(GameDelegate);
//
//   int main(int argc, char* argv[]) { return UIApplicationMain(argc, argv, nullptr, "GameDelegate"); }
//
// UIApplicationMain makes the application and the delegate (by class name,
// from the registry), launches (will finish launching, did finish launching,
// did become active), then runs the main run loop until the application
// terminates, and returns 0. The system's side of the lifecycle comes from
// the control input (UIControlInput.h) and SIGTERM, which terminates once; a
// SIGTERM the main thread has not acted on after 10 seconds (a stuck frame)
// ends the process with status 1 and a message, without clean-up.
//
// Every delegate call is followed by its notification on the default centre,
// with the application as sender. Moves that iOS makes through an
// intermediate state make it here too: entering the background from active
// first resigns active; becoming active from the background first enters the
// foreground. A move that does not apply to the current state (resigning
// while inactive, for instance) does nothing. Termination calls only
// applicationWillTerminate, in whatever state the application is; a script
// that wants the device's order sends "background" first.
//
// Main thread only, except where a function says otherwise.
#include "Platform/UIKit/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIApplication;

enum UIApplicationState
{
    UIApplicationStateActive = 0,
    UIApplicationStateInactive = 1,
    UIApplicationStateBackground = 2
};

// A local notification record: only what the shell hands on.
struct UILocalNotification
{
    std::string alertBody;
    std::string alertAction;
    double fireDate = 0; // seconds on the main run loop's clock
};

// The launch options the shell reads.
struct UIApplicationLaunchOptions
{
    // UIApplicationLaunchOptionsLocalNotificationKey; null when absent.
    const UILocalNotification* localNotification = nullptr;
};

class UIApplicationDelegate
{
public:
    virtual ~UIApplicationDelegate() = default;

    virtual bool applicationWillFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&)
    {
        return true;
    }
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication*, const UIApplicationLaunchOptions&)
    {
        return true;
    }
    virtual void applicationDidBecomeActive(UIApplication*) {}
    virtual void applicationWillResignActive(UIApplication*) {}
    virtual void applicationDidEnterBackground(UIApplication*) {}
    virtual void applicationWillEnterForeground(UIApplication*) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication*) {}
    virtual void applicationWillTerminate(UIApplication*) {}
    virtual void applicationDidReceiveLocalNotification(UIApplication*, const UILocalNotification&) {}
    // application:openURL:sourceApplication:annotation:; absent texts are null.
    virtual bool applicationOpenURL(UIApplication*, const char* /*url*/, const char* /*sourceApplication*/,
                                    const char* /*annotation*/)
    {
        return false;
    }
    // application:supportedInterfaceOrientationsForWindow:
    virtual UIInterfaceOrientationMask applicationSupportedInterfaceOrientationsForWindow(UIApplication*, UIWindow*)
    {
        return UIInterfaceOrientationMaskAll;
    }
    // application:willChangeStatusBarOrientation:duration:
    virtual void applicationWillChangeStatusBarOrientation(UIApplication*, UIInterfaceOrientation, double) {}
};

class UIApplication
{
public:
    // The application of the running UIApplicationMain, null outside it.
    static UIApplication* sharedApplication();
    // There is no other application to open a URL in: the request is logged and
    // recorded. False for an empty URL (the platform's nil).
    static bool openURL(const std::string& url);
    static std::vector<std::string> openedURLs();

    UIApplicationDelegate* delegate() const { return m_Delegate; }
    UIApplicationState applicationState() const { return m_State; }
    UIWindow* keyWindow() const { return UIWindow::keyWindow(); }

    bool isIdleTimerDisabled() const { return m_IdleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_IdleTimerDisabled = disabled; }

    bool isStatusBarHidden() const { return m_StatusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_StatusBarHidden = hidden; }
    UIStatusBarStyle statusBarStyle() const { return m_StatusBarStyle; }
    void setStatusBarStyle(UIStatusBarStyle style) { m_StatusBarStyle = style; }
    UIInterfaceOrientation statusBarOrientation() const { return m_StatusBarOrientation; }
    // Tells the delegate first (willChangeStatusBarOrientation) when it changes.
    void setStatusBarOrientation(UIInterfaceOrientation orientation);

    bool isIgnoringInteractionEvents() const { return m_IgnoringInteractionEvents > 0; }
    void beginIgnoringInteractionEvents() { ++m_IgnoringInteractionEvents; }
    void endIgnoringInteractionEvents();

    // The system's side of the lifecycle (the control input calls these).
    // Each returns false when the move does not apply in the current state.
    bool systemResignActive();
    bool systemBecomeActive();
    bool systemEnterBackground();
    bool systemEnterForeground();
    bool systemMemoryWarning();
    // applicationWillTerminate and its notification, then the main run loop
    // stops. Only the first call does anything.
    bool systemTerminate();
    bool systemOpenURL(const char* url, const char* sourceApplication, const char* annotation);
    bool systemLocalNotification(const UILocalNotification& notification);

    bool isTerminated() const { return m_Terminated; }

private:
    friend int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName);
    UIApplication() = default;

    void Launch();
    void Notify(const char* name);

    UIApplicationDelegate* m_Delegate = nullptr;
    UIApplicationState m_State = UIApplicationStateInactive;
    bool m_Launched = false;
    bool m_Terminated = false;
    bool m_IdleTimerDisabled = false;
    bool m_StatusBarHidden = false;
    UIStatusBarStyle m_StatusBarStyle = UIStatusBarStyleDefault;
    UIInterfaceOrientation m_StatusBarOrientation = UIInterfaceOrientationPortrait;
    int m_IgnoringInteractionEvents = 0;
};

// Runs the application (see the top of this file). The principal class must
// be null or "UIApplication". Returns 0 after termination; 1 (logged) when the
// delegate class is unknown, the principal class is not supported or an
// application is already running. Switch: "-controlInput <path>" (or the
// environment variable ORRERY_CONTROL_INPUT) names the control input, "-"
// for standard input. Switch "-virtualClock" (or ORRERY_VIRTUAL_CLOCK=1): the
// main run loop runs on a virtual clock that the engine's time follows, so
// display-link ticks and control-input waits pass without sleeping; the
// previous main loop and engine time come back on return.
int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName);

// Delegate classes by name. Any thread; false (logged) for a null or taken
// name or an empty factory.
typedef std::function<std::unique_ptr<UIApplicationDelegate>()> UIApplicationDelegateFactory;
bool UIApplicationRegisterDelegateClass(const char* className, UIApplicationDelegateFactory factory);
bool UIApplicationIsDelegateClassRegistered(const char* className);

#define UIKIT_REGISTER_APPLICATION_DELEGATE(ClassName)                                                                 \
    static const bool s_UIKitDelegateRegistered_##ClassName = UIApplicationRegisterDelegateClass(                      \
        #ClassName, [] { return std::unique_ptr<UIApplicationDelegate>(new ClassName()); })

extern const char* const UIApplicationDidFinishLaunchingNotification;
extern const char* const UIApplicationDidBecomeActiveNotification;
extern const char* const UIApplicationWillResignActiveNotification;
extern const char* const UIApplicationDidEnterBackgroundNotification;
extern const char* const UIApplicationWillEnterForegroundNotification;
extern const char* const UIApplicationDidReceiveMemoryWarningNotification;
extern const char* const UIApplicationWillTerminateNotification;
