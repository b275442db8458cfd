#include "Platform/UIKit/UIApplication.h"

#include "Platform/Dispatch/DispatchTimer.h"
#include "Platform/Foundation/FoundationClock.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

const char* const UIApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
const char* const UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const UIApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const char* const UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace uikit
{
UIApplication* s_SharedApplication = nullptr;

struct DelegateRegistry
{
    std::mutex lock;
    std::map<std::string, UIApplicationDelegateFactory> factories;
};

DelegateRegistry& GetDelegateRegistry()
{
    static DelegateRegistry s_Registry;
    return s_Registry;
}

const char* FindControlInputPath(int argc, char* argv[])
{
    for (int i = 1; argv != nullptr && i < argc; ++i)
    {
        if (argv[i] != nullptr && strcmp(argv[i], "-controlInput") == 0)
        {
            if (i + 1 < argc && argv[i + 1] != nullptr)
                return argv[i + 1];
            ErrorString("UIApplicationMain: -controlInput needs a path (\"-\" for standard input)");
            return nullptr;
        }
    }
    const char* env = getenv("ORRERY_CONTROL_INPUT");
    return env != nullptr && env[0] != '\0' ? env : nullptr;
}

// A process that exits while the application runs (a quit request without a
// handler calls exit) stops the control-input reader first, so its thread
// object is not destroyed while the thread still runs.
void StopSystemInputAtExit()
{
    if (s_SharedApplication != nullptr)
        StopSystemInput();
}

bool WantsVirtualClock(int argc, char* argv[])
{
    for (int i = 1; argv != nullptr && i < argc; ++i)
        if (argv[i] != nullptr && strcmp(argv[i], "-virtualClock") == 0)
            return true;
    const char* env = getenv("ORRERY_VIRTUAL_CLOCK");
    return env != nullptr && strcmp(env, "1") == 0;
}

// The main run loop of one UIApplicationMain on a virtual clock that the
// engine's time follows; the previous main loop and engine time come back
// when it ends. A main loop that already runs on a virtual clock (a test's)
// is kept and only engine time is bound to it.
class VirtualClockMainLoop
{
public:
    VirtualClockMainLoop()
    {
        m_Previous = NSRunLoop::mainRunLoop();
        if (!m_Previous->clock().IsVirtual())
        {
            m_Clock.reset(new foundation::VirtualClock());
            m_Loop.reset(new NSRunLoop(m_Clock.get()));
            NSRunLoop::setMainRunLoop(m_Loop.get());
        }
        foundation::BindEngineTime(&NSRunLoop::mainRunLoop()->clock());
        // Dispatch timers made from now on follow the main loop's clock too.
        dispatch::SetSimulatedTimers(true);
        NSRunLoop::mainRunLoop()->setDrivesSimulatedTimers(true);
    }
    ~VirtualClockMainLoop()
    {
        NSRunLoop::mainRunLoop()->setDrivesSimulatedTimers(false);
        dispatch::SetSimulatedTimers(false);
        // Unbound before the clock goes away: the engine may read time on any thread.
        foundation::BindEngineTime(nullptr);
        if (m_Loop != nullptr)
            NSRunLoop::setMainRunLoop(m_Previous);
    }

private:
    NSRunLoop* m_Previous = nullptr;
    std::unique_ptr<foundation::VirtualClock> m_Clock;
    std::unique_ptr<NSRunLoop> m_Loop;
};
} // namespace uikit

bool UIApplicationRegisterDelegateClass(const char* className, UIApplicationDelegateFactory factory)
{
    if (className == nullptr || className[0] == '\0' || !factory)
    {
        ErrorString("UIApplicationRegisterDelegateClass: a delegate class needs a name and a factory");
        return false;
    }
    uikit::DelegateRegistry& registry = uikit::GetDelegateRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    if (!registry.factories.emplace(className, std::move(factory)).second)
    {
        ErrorStringMsg("UIApplicationRegisterDelegateClass: the class name %s is already registered", className);
        return false;
    }
    return true;
}

bool UIApplicationIsDelegateClassRegistered(const char* className)
{
    if (className == nullptr)
        return false;
    uikit::DelegateRegistry& registry = uikit::GetDelegateRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    return registry.factories.count(className) != 0;
}

UIApplication* UIApplication::sharedApplication()
{
    return uikit::s_SharedApplication;
}

void UIApplication::Notify(const char* name)
{
    NSNotificationCenter::defaultCenter().postNotificationName(name, this);
}

void UIApplication::setStatusBarOrientation(UIInterfaceOrientation orientation)
{
    if (orientation == m_StatusBarOrientation)
        return;
    if (m_Delegate != nullptr)
        m_Delegate->applicationWillChangeStatusBarOrientation(this, orientation, 0.0);
    m_StatusBarOrientation = orientation;
}

void UIApplication::endIgnoringInteractionEvents()
{
    if (m_IgnoringInteractionEvents > 0)
        --m_IgnoringInteractionEvents;
}

void UIApplication::Launch()
{
    UIApplicationLaunchOptions options;
    m_Delegate->applicationWillFinishLaunchingWithOptions(this, options);
    m_Delegate->applicationDidFinishLaunchingWithOptions(this, options);
    Notify(UIApplicationDidFinishLaunchingNotification);
    m_Launched = true;
    // A delegate may have asked for termination while launching.
    if (!m_Terminated)
        systemBecomeActive();
}

bool UIApplication::systemResignActive()
{
    if (m_Terminated || !m_Launched || m_State != UIApplicationStateActive)
        return false;
    // The delegate still sees the active state, as on the device.
    m_Delegate->applicationWillResignActive(this);
    Notify(UIApplicationWillResignActiveNotification);
    m_State = UIApplicationStateInactive;
    return true;
}

bool UIApplication::systemBecomeActive()
{
    if (m_Terminated || !m_Launched || m_State == UIApplicationStateActive)
        return false;
    if (m_State == UIApplicationStateBackground)
        systemEnterForeground();
    m_State = UIApplicationStateActive;
    m_Delegate->applicationDidBecomeActive(this);
    Notify(UIApplicationDidBecomeActiveNotification);
    return true;
}

bool UIApplication::systemEnterBackground()
{
    if (m_Terminated || !m_Launched || m_State == UIApplicationStateBackground)
        return false;
    if (m_State == UIApplicationStateActive)
        systemResignActive();
    m_State = UIApplicationStateBackground;
    m_Delegate->applicationDidEnterBackground(this);
    Notify(UIApplicationDidEnterBackgroundNotification);
    return true;
}

bool UIApplication::systemEnterForeground()
{
    if (m_Terminated || !m_Launched || m_State != UIApplicationStateBackground)
        return false;
    // Still in the background while the delegate is told.
    m_Delegate->applicationWillEnterForeground(this);
    Notify(UIApplicationWillEnterForegroundNotification);
    m_State = UIApplicationStateInactive;
    return true;
}

bool UIApplication::systemMemoryWarning()
{
    if (m_Terminated)
        return false;
    m_Delegate->applicationDidReceiveMemoryWarning(this);
    Notify(UIApplicationDidReceiveMemoryWarningNotification);
    return true;
}

bool UIApplication::systemTerminate()
{
    if (m_Terminated)
        return false;
    // Set first: a delegate that asks to terminate again from its callback is ignored.
    m_Terminated = true;
    m_Delegate->applicationWillTerminate(this);
    Notify(UIApplicationWillTerminateNotification);
    // During launch the loop has not started yet: UIApplicationMain then does
    // not start it, and a stop request must not linger for a later run.
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    if (loop->isInTurn())
        loop->stop();
    return true;
}

bool UIApplication::systemOpenURL(const char* url, const char* sourceApplication, const char* annotation)
{
    if (m_Terminated || !m_Launched || url == nullptr)
        return false;
    return m_Delegate->applicationOpenURL(this, url, sourceApplication, annotation);
}

bool UIApplication::systemLocalNotification(const UILocalNotification& notification)
{
    if (m_Terminated || !m_Launched)
        return false;
    m_Delegate->applicationDidReceiveLocalNotification(this, notification);
    return true;
}

int UIApplicationMain(int argc, char* argv[], const char* principalClassName, const char* delegateClassName)
{
    if (uikit::s_SharedApplication != nullptr)
    {
        ErrorString("UIApplicationMain: an application is already running");
        return 1;
    }
    if (principalClassName != nullptr && strcmp(principalClassName, "UIApplication") != 0)
    {
        ErrorStringMsg("UIApplicationMain: the principal class %s is not supported, only UIApplication",
                       principalClassName);
        return 1;
    }
    if (delegateClassName == nullptr)
    {
        ErrorString("UIApplicationMain: no delegate class named");
        return 1;
    }
    UIApplicationDelegateFactory factory;
    {
        uikit::DelegateRegistry& registry = uikit::GetDelegateRegistry();
        std::lock_guard<std::mutex> lock(registry.lock);
        auto it = registry.factories.find(delegateClassName);
        if (it != registry.factories.end())
            factory = it->second;
    }
    if (!factory)
    {
        ErrorStringMsg("UIApplicationMain: unknown delegate class %s", delegateClassName);
        return 1;
    }

    std::unique_ptr<uikit::VirtualClockMainLoop> virtualLoop;
    if (uikit::WantsVirtualClock(argc, argv))
        virtualLoop.reset(new uikit::VirtualClockMainLoop());

    UIApplication application;
    uikit::s_SharedApplication = &application;
    // Made after the application exists, so its constructor may already ask for it.
    std::unique_ptr<UIApplicationDelegate> delegate = factory();
    if (delegate == nullptr)
    {
        ErrorStringMsg("UIApplicationMain: the factory of %s made no delegate", delegateClassName);
        uikit::s_SharedApplication = nullptr;
        return 1;
    }
    application.m_Delegate = delegate.get();

    // Registered at run time, so it runs before the destructors of objects made at start-up.
    static const bool s_ExitHookRegistered = std::atexit(uikit::StopSystemInputAtExit) == 0;
    (void)s_ExitHookRegistered;
    NSRunLoop* loop = NSRunLoop::mainRunLoop();
    uikit::StartSystemInput(uikit::FindControlInputPath(argc, argv), loop);
    application.Launch();
    uikit::ApplicationDidLaunch();
    if (!application.m_Terminated)
        loop->run();

    // The reader stops first, so nothing it posts late survives into a later run.
    uikit::StopSystemInput();
    uikit::ApplicationDidEnd();
    delegate.reset();
    uikit::s_SharedApplication = nullptr;
    return 0;
}

namespace uiapplication_detail
{
std::mutex& OpenedURLsLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}
std::vector<std::string>& OpenedURLs()
{
    static std::vector<std::string> s_URLs;
    return s_URLs;
}
} // namespace uiapplication_detail

bool UIApplication::openURL(const std::string& url)
{
    if (url.empty())
        return false;
    NSLog("UIApplication openURL: %s", url.c_str());
    std::lock_guard<std::mutex> lock(uiapplication_detail::OpenedURLsLock());
    uiapplication_detail::OpenedURLs().push_back(url);
    return true;
}

std::vector<std::string> UIApplication::openedURLs()
{
    std::lock_guard<std::mutex> lock(uiapplication_detail::OpenedURLsLock());
    return uiapplication_detail::OpenedURLs();
}
