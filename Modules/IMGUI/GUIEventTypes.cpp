/*
 * Filters an event's type by whether the GUI is enabled, whether the mouse is inside the clip and
 * which control is hot. The event itself is not changed; callers act on the returned type. Without
 * a hot control the per-control filter falls back to the general one.
 */
#include "Modules/IMGUI/GUIEventTypes.h"

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/GUIEventManager.h"

namespace IMGUI
{
int GetEventType(const GUIState& state, const InputEvent& event)
{
    const int type = event.type;
    if (state.m_OnGUI.m_Enabled)
    {
        if (state.m_Clip.IsMouseInside())
            return type;
        // Moves, drags, scrolls and keys pass even when the mouse is outside.
        const bool press = type == kMouseDown || type == kMouseUp || type == kDragUpdated || type == kDragPerform ||
                           type == kContextClick;
        return press ? kIgnore : type;
    }
    // Used also passes while disabled, so callers can still tell that the event was consumed.
    if (type == kRepaint || type == kLayout || type == kUsed)
        return type;
    return kIgnore;
}

int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID)
{
    const int hot = state.m_Eternal != nullptr ? state.m_Eternal->m_HotControl : 0;
    if (hot == 0)
        return GetEventType(state, event);
    const int type = event.type;
    if (type > kMouseLeaveWindow)
        return type;
    const bool enabled = state.m_OnGUI.m_Enabled != 0;
    const bool inside = state.m_Clip.IsMouseInside();
    switch (type)
    {
    case kMouseDown:
    case kMouseUp:
    case kMouseMove:
    case kMouseDrag:
    case kMouseEnterWindow:
    case kMouseLeaveWindow:
        if (!enabled)
            return kIgnore;
        // With control 7 hot and the mouse outside the clip, a mouse up stays a mouse up for 7 and
        // becomes ignored for 8. The enabled test comes first, so even the hot control gets
        // nothing while disabled.
        return inside || hot == controlID ? type : kIgnore;
    case kKeyDown:
    case kKeyUp:
    case kScrollWheel:
        if (!enabled)
            return kIgnore;
        return inside || hot == controlID || state.m_MultiFrame.m_KeyboardControl == controlID ? type : kIgnore;
    default:
        return type;
    }
}
} // namespace IMGUI
