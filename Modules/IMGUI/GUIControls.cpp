/*
 * Implements a push button and a label as functions that run once per event and keep no state of
 * their own. The button's press is remembered between events as the hot control in the GUI state,
 * so its id must be the same from mouse down to mouse up. A control that reacts marks the event
 * used, which stops later controls from reacting to it as well.
 */
#include "Modules/IMGUI/GUIControls.h"

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"

namespace IMGUI
{
bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style)
{
    const int id = state.GetControlID(kButtonHint, kFocusNone, rect);
    return GUIButton(state, rect, content, style, id);
}

bool GUIButton(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style, int controlID)
{
    InputEvent& event = *state.m_Event;
    const bool inside = rect.Contains(event.mousePosition.x, event.mousePosition.y);
    bool clicked = false;
    switch (GetEventTypeForControl(state, event, controlID))
    {
    case kMouseDown:
        if (!inside)
            return false;
        // Being hot lets this control keep receiving drag and release events after the mouse has
        // left the rectangle.
        state.SetHotControl(controlID);
        event.type = kUsed;
        return false;
    case kMouseUp:
        if (state.GetHotControl() != controlID)
            return false;
        // The release ends the press and uses the event wherever it happens, but it counts as a
        // click only inside the rectangle.
        state.SetHotControl(0);
        event.type = kUsed;
        clicked = inside;
        break;
    case kMouseDrag:
        if (state.GetHotControl() == controlID)
            event.type = kUsed;
        return false;
    case kKeyDown:
        // Space triggers at once on key down, without passing through the hot control.
        if (event.character != ' ' || state.m_MultiFrame.m_KeyboardControl != controlID)
            return false;
        event.type = kUsed;
        clicked = true;
        break;
    case kRepaint:
        style.Draw(state, rect, content, controlID, false);
        return false;
    default:
        return false;
    }
    if (clicked)
        state.m_OnGUI.m_Changed = 1;
    return clicked;
}

void GUILabel(GUIState& state, const Rectf& rect, GUIContent& content, GUIStyle& style)
{
    InputEvent& event = *state.m_Event;
    if (event.type != kRepaint)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    const Vector2f mouse = event.mousePosition;
    // The visible rectangle is tested too, so the part of a label that is scrolled out of its clip
    // shows no tooltip.
    if (content.m_Tooltip.length > 0 && rect.Contains(mouse.x, mouse.y) &&
        state.m_Clip.GetVisibleRect().Contains(mouse.x, mouse.y))
        state.m_OnGUI.SetMouseTooltip(content.m_Tooltip);
}
} // namespace IMGUI
