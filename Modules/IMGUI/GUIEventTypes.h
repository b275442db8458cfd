#pragma once
// The immediate-mode GUI's event types (the values scripts see as EventType;
// an InputEvent stores one in its type field) and the filters that give a
// control the type it should react to:
//
//   if (IMGUI::GetEventTypeForControl(state, *state.m_Event, id) == IMGUI::kMouseDown) ...
//
// Main thread only, like the rest of the GUI.
struct GUIState;
struct InputEvent;

namespace IMGUI
{
enum EventType
{
    kMouseDown = 0,
    kMouseUp = 1,
    kMouseMove = 2,
    kMouseDrag = 3,
    kKeyDown = 4,
    kKeyUp = 5,
    kScrollWheel = 6,
    kRepaint = 7,
    kLayout = 8,
    kDragUpdated = 9,
    kDragPerform = 10,
    kIgnore = 11,
    kUsed = 12,
    kValidateCommand = 13,
    kExecuteCommand = 14,
    kDragExited = 15,
    kContextClick = 16,
    kMouseEnterWindow = 20,
    kMouseLeaveWindow = 21
};

// Modifier bit of the shift key; the bit that event comparison ignores.
constexpr int kShiftModifier = 1;
constexpr int kIgnoredComparisonModifier = 32;

// The type of the event as the running GUI sees it: presses outside the
// visible clip are ignored, and a disabled GUI sees only repaint and layout.
int GetEventType(const GUIState& state, const InputEvent& event);
// The same, for one control: the hot control and the keyboard control keep
// receiving their mouse and key events wherever the mouse is.
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID);
} // namespace IMGUI
