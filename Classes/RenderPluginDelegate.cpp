/*
 * Keeps the main display's surface for a plug-in, registers it for life-cycle notifications, and
 * fans a composite's messages out through one template, Forward. Each composite method pairs a
 * respondsTo query with a lambda making the matching call, so control runs synchronously from the
 * caller through the array delegate to the members that answer yes. OrreryRenderDelegate is the
 * lookup side and reads the current delegate from the application controller.
 */
#include "Classes/RenderPluginDelegate.h"

void RenderPluginDelegate::mainDisplayInited(OrreryDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    OrreryRegisterLifeCycleListener(this);
}

namespace
{
// The query is a pointer to a virtual member, so each member's own override answers, and it is
// asked again for every message. Null entries are skipped. The loop walks the live vector, so a
// member must not call setDelegateArray on this array from inside a message.
template <class Responds, class Send>
void Forward(const std::vector<RenderPluginDelegate*>& delegates, Responds responds, Send send)
{
    for (RenderPluginDelegate* member : delegates)
        if (member != nullptr && (member->*responds)())
            send(*member);
}
} // namespace

void RenderPluginArrayDelegate::mainDisplayInited(OrreryDisplaySurfaceBase* surface)
{
    // Registers the array itself as a listener, which is what brings it the life-cycle
    // notifications it forwards below.
    RenderPluginDelegate::mainDisplayInited(surface);
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToMainDisplayInited,
            [surface](RenderPluginDelegate& d) { d.mainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    // Members share one params object, so a later member sees what an earlier one changed.
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToBeforeMainDisplaySurfaceRecreate,
            [params](RenderPluginDelegate& d) { d.onBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToAfterMainDisplaySurfaceRecreate,
            [](RenderPluginDelegate& d) { d.onAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToFrameResolved,
            [](RenderPluginDelegate& d) { d.onFrameResolved(); });
}

void RenderPluginArrayDelegate::didBecomeActive(const NSNotification& n)
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToDidBecomeActive,
            [&n](RenderPluginDelegate& d) { d.didBecomeActive(n); });
}

void RenderPluginArrayDelegate::willResignActive(const NSNotification& n)
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToWillResignActive,
            [&n](RenderPluginDelegate& d) { d.willResignActive(n); });
}

void RenderPluginArrayDelegate::didEnterBackground(const NSNotification& n)
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToDidEnterBackground,
            [&n](RenderPluginDelegate& d) { d.didEnterBackground(n); });
}

void RenderPluginArrayDelegate::willEnterForeground(const NSNotification& n)
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToWillEnterForeground,
            [&n](RenderPluginDelegate& d) { d.willEnterForeground(n); });
}

void RenderPluginArrayDelegate::willTerminate(const NSNotification& n)
{
    Forward(m_DelegateArray, &RenderPluginDelegate::respondsToWillTerminate,
            [&n](RenderPluginDelegate& d) { d.willTerminate(n); });
}

RenderPluginDelegate* OrreryRenderDelegate()
{
    OrreryAppController* controller = GetAppController();
    return controller != nullptr ? controller->renderDelegate() : nullptr;
}
