// The application's lifecycle turned into the engine's focus, pause,
// low-memory, quit and clean-up calls, in the order scripts rely on.
#include "Classes/OrreryAppController.h"
#include "Classes/MotionSensors.h"
#include "Classes/OrreryView.h"
#include "Classes/FullScreenVideoPlayer.h"

#include <cstdio>
#include <cstdlib>

namespace orrery_lifecycle
{
// Set once a termination has cleaned the engine up, so a second termination
// does not clean it up again.
bool s_EngineCleanedUp = false;

void PrintLifecycleLine(const char* line)
{
    std::puts(line);
    // The line must precede whatever the engine prints while handling the callback.
    std::fflush(stdout);
}

void CleanupEngineOnce()
{
    if (s_EngineCleanedUp)
        return;
    s_EngineCleanedUp = true;
    OrreryCleanup();
}
} // namespace orrery_lifecycle

void OrreryAppController::applicationWillResignActive(UIApplication*)
{
    orrery_lifecycle::PrintLifecycleLine("-> applicationWillResignActive()");
    if (OrreryAppController::_orreryAppReady)
    {
        // Focus goes first, at once; the pause message follows in one more frame.
        OrrerySetPlayerFocus(0);
        OrreryAppController::_wasPausedExternal = OrreryIsPaused() != 0;
        const int behavior = OrreryGetAppBackgroundBehavior();
        if (!OrreryAppController::_wasPausedExternal && (behavior == 0 || behavior == 1))
        {
            OrreryWillPause();
            repaint();
            OrreryPause(1);
            // Queued, so it runs after this callback; a quick return to the
            // foreground in between leaves no stale snapshot.
            dispatch_async(dispatch_get_main_queue(),
                           []
                           {
                               OrreryAppController* controller = GetAppController();
                               if (controller == nullptr || !OrreryAppController::_didResignActive)
                                   return;
                               controller->m_SnapshotView = controller->createSnapshotView();
                               if (controller->m_SnapshotView != nullptr && controller->m_RootView != nullptr)
                                   controller->m_RootView->addSubview(controller->m_SnapshotView);
                           });
        }
    }
    // Stops frames and presenting, also while the engine is still starting.
    OrreryAppController::_didResignActive = true;
}

std::shared_ptr<UIView> OrreryAppController::createSnapshotView()
{
    if (!OrreryAppController::_ios80orNewer || m_RootView == nullptr)
        return nullptr;
    return m_RootView->snapshotViewAfterScreenUpdates(true);
}

void OrreryAppController::removeSnapshotView()
{
    dispatch_async(dispatch_get_main_queue(),
                   []
                   {
                       OrreryAppController* controller = GetAppController();
                       if (controller == nullptr || controller->m_SnapshotView == nullptr)
                           return;
                       controller->m_SnapshotView->removeFromSuperview();
                       controller->m_SnapshotView.reset();
                   });
}

void OrreryAppController::applicationDidEnterBackground(UIApplication*)
{
    orrery_lifecycle::PrintLifecycleLine("-> applicationDidEnterBackground()");
}

void OrreryAppController::applicationWillEnterForeground(UIApplication*)
{
    orrery_lifecycle::PrintLifecycleLine("-> applicationWillEnterForeground()");
    if (OrreryAppController::_orreryAppReady && m_OrreryView != nullptr)
        m_OrreryView->recreateRenderingSurfaceIfNeeded();
}

void OrreryAppController::applicationDidBecomeActive(UIApplication* application)
{
    orrery_lifecycle::PrintLifecycleLine("-> applicationDidBecomeActive()");
    removeSnapshotView();
    if (OrreryAppController::_orreryAppReady)
    {
        // Only a pause the shell made is undone; the pause message comes with the next frame.
        if (OrreryIsPaused() && !OrreryAppController::_wasPausedExternal)
        {
            OrreryWillResume();
            OrreryPause(0);
        }
        if (OrreryAppController::_wasPausedExternal && OrreryIsFullScreenPlaying())
            TryResumeFullScreenVideo();
        OrrerySetPlayerFocus(1);
    }
    else
    {
        OrreryScheduleStartIfNeeded(application);
    }
    OrreryAppController::_didResignActive = false;
}

void OrreryAppController::applicationDidReceiveMemoryWarning(UIApplication*)
{
    orrery_lifecycle::PrintLifecycleLine("WARNING -> applicationDidReceiveMemoryWarning()");
    OrreryLowMemory();
}

void OrreryAppController::applicationWillTerminate(UIApplication*)
{
    orrery_lifecycle::PrintLifecycleLine("-> applicationWillTerminate()");
    orrery_lifecycle::CleanupEngineOnce();
    SensorsCleanup();
}

void OrreryAppController::applicationDidReceiveLocalNotification(UIApplication*,
                                                                 const UILocalNotification& notification)
{
    NSNotificationCenter::defaultCenter().postNotificationName("kOrreryDidReceiveLocalNotification", this, {},
                                                               &notification);
    OrrerySendLocalNotification(&notification);
}

bool OrreryAppController::applicationOpenURL(UIApplication*, const char* url, const char* sourceApplication,
                                             const char* annotation)
{
    NSDictionary info;
    if (url != nullptr)
        info["url"] = url;
    if (sourceApplication != nullptr)
        info["sourceApplication"] = sourceApplication;
    if (annotation != nullptr)
        info["annotation"] = annotation;
    NSNotificationCenter::defaultCenter().postNotificationName("kOrreryOnOpenURL", this, std::move(info));
    return true;
}

bool OrreryAppController::paused() const
{
    return OrreryIsPaused() != 0;
}

void OrreryAppController::setPaused(bool paused)
{
    OrreryPause(paused ? 1 : 0);
}

void OrreryRequestQuit()
{
    // The engine is not marked cleaned up here: a caller outside the quit
    // request's frame has not cleaned it up, and a termination after the
    // frame's clean-up finds the engine's own guard.
    OrreryAppController::_didResignActive = true;
    OrreryAppController* controller = GetAppController();
    if (controller != nullptr && controller->quitHandler())
    {
        // A copy: the handler may replace itself.
        const OrreryAppController::QuitHandler handler = controller->quitHandler();
        handler();
        return;
    }
    std::fflush(stdout);
    std::exit(0);
}

// Plug-in listeners live for the process: the observers are never removed.
void OrreryRegisterLifeCycleListener(LifeCycleListener* listener)
{
    if (listener == nullptr)
        return;
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    if (listener->respondsToDidFinishLaunching())
        center.addObserverForName(UIApplicationDidFinishLaunchingNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->didFinishLaunching(n); });
    if (listener->respondsToDidBecomeActive())
        center.addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->didBecomeActive(n); });
    if (listener->respondsToWillResignActive())
        center.addObserverForName(UIApplicationWillResignActiveNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->willResignActive(n); });
    if (listener->respondsToDidEnterBackground())
        center.addObserverForName(UIApplicationDidEnterBackgroundNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->didEnterBackground(n); });
    if (listener->respondsToWillEnterForeground())
        center.addObserverForName(UIApplicationWillEnterForegroundNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->willEnterForeground(n); });
    if (listener->respondsToWillTerminate())
        center.addObserverForName(UIApplicationWillTerminateNotification, nullptr,
                                  [listener](const NSNotification& n) { listener->willTerminate(n); });
}
