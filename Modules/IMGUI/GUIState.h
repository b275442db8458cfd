#pragma once
// The immediate-mode GUI's state: one GUIState per display (8) with the current
// event, the clip stack, the per-call OnGUIState and the multi-frame state
// (keyboard control, named controls, windows); one eternal state shared by all
// displays (the control-id counter, the hot control); the control-id list of
// each GUI target (ObjectGUIState), which keeps ids stable from event to event
// while a script draws the same controls in the same order; and the stack of
// displays being served.
//
//   GUIStatePushDisplayIndex(1);
//   GUIState& state = GetGUIState();                 // display 1's
//   state.BeginOnGUI(behaviourState);
//   int id = state.GetControlID(hint, IMGUI::kFocusKeyboard);
//   state.EndOnGUI();
//   GUIStatePopDisplayIndex();
//
// Main thread only, no locks.
#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <map>
#include <vector>

struct InputEvent;
struct UTF16String;
struct GUIState;

namespace IMGUI
{
constexpr int kMaxDisplays = 8;
constexpr int kDisplayIndexStackSize = 128;

enum FocusType
{
    kFocusNone = 0,
    kFocusKeyboard = 1,
    kFocusPointerOnly = 2
};
// 1 and every value above 2 take part in keyboard focus.
inline bool IsKeyboardFocusable(int focusType)
{
    return focusType == kFocusKeyboard || focusType > kFocusPointerOnly;
}

struct NamedControl
{
    int m_ID = 0;
    int m_WindowID = -1;
};

// Name to control, ordered by name; a control carries at most one name.
class NamedKeyControlList
{
public:
    void AddNamedControl(const core::string& name, int id, int windowID);
    const NamedControl* Find(const core::string& name) const;
    const std::map<core::string, NamedControl>& GetControls() const { return m_Controls; }

private:
    std::map<core::string, NamedControl> m_Controls;
};

struct GUIWindowState;
struct GUIWindowCall;
} // namespace IMGUI

struct IDList
{
    struct ID
    {
        int m_Hint = 0;
        int m_ID = 0;
        bool m_IsKeyboardFocusable = false;
        Rectf m_Rect = Rectf(-1, -1, -1, -1);
    };

    int m_FocusScan = 1;
    int m_FirstFocusable = -1;
    int m_LastFocusable = -1;
    int m_PreviousFocusable = -1;
    int m_NextFocusable = -1;
    bool m_HasKeyboardControl = false;
    std::vector<ID> m_IDs;
    int m_Position = 0;

    void BeginPass();
    int GetNext(GUIState& state, int hint, int focusType);
    int GetNext(GUIState& state, int hint, int focusType, const Rectf& rect);
    int CalculateNextFromHintList(GUIState& state, int hint, bool keyboardFocusable);
};

// The control-id state of one GUI target (a behaviour or a window).
struct ObjectGUIState
{
    IDList m_IDList;
};

struct EternalGUIState
{
    int m_NextControlID = 1;
    int m_HotControl = 0;
    bool m_HoverEnabled = true;
    bool m_DomainReloading = false;
};

struct MultiFrameGUIState
{
    int m_KeyboardControl = 0;
    IMGUI::NamedKeyControlList* m_NamedControls = nullptr;
    IMGUI::GUIWindowState* m_Windows = nullptr;

    void AddNamedControl(const core::string& name, int id, int windowID);
};

struct OnGUIState
{
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    int m_Enabled = 1;
    int m_Changed = 0;
    int m_Depth = 0;
    int m_ShowKeyboardControl = 1;
    core::string* m_NameOfNextControl = nullptr;
    UTF16String* m_MouseTooltip = nullptr;
    UTF16String* m_KeyTooltip = nullptr;

    OnGUIState() = default;
    OnGUIState(const OnGUIState&) = delete;
    OnGUIState& operator=(const OnGUIState&) = delete;
    ~OnGUIState() { EndOnGUI(); }

    void BeginOnGUI();
    void EndOnGUI();
    void SetNameOfNextControl(const core::string& name);
    void ClearNameOfNextControl();
    void SetMouseTooltip(const UTF16String& tooltip);
    void SetKeyTooltip(const UTF16String& tooltip);
};

struct GUIState
{
    MultiFrameGUIState m_MultiFrame;
    OnGUIState m_OnGUI;
    ObjectGUIState* m_ObjectState = nullptr;
    GUIClipState m_Clip;
    int m_MouseOverGUI = 0;
    EternalGUIState* m_Eternal = nullptr;
    InputEvent* m_Event = nullptr;
    bool m_OwnsEvent = false;
    int m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int m_DisplayIndex = 0;

    GUIState() = default;
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    void BeginFrame(float pixelsPerPoint)
    {
        m_PixelsPerPoint = pixelsPerPoint;
        m_Clip.SetPixelsPerPoint(pixelsPerPoint);
    }
    void BeginOnGUI(ObjectGUIState& objectState);
    void EndOnGUI();

    int GetControlID(int hint, int focusType);
    int GetControlID(int hint, int focusType, const Rectf& rect);
    static int GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect, bool useRect);

    // Makes the managed master event current (when the script side is loaded)
    // and copies the event into the current one.
    void SetEvent(const InputEvent& event);
    // The given native event becomes the current one; an owned one is freed.
    void Internal_SetManagedEvent(InputEvent* event);

    static int GetNextKeyboardControlID(const std::vector<IDList*>& lists, bool forward);
    void CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward);

    // The hot control; the script side is told about taking and releasing the capture.
    void SetHotControl(int id);
    int GetHotControl() const { return m_Eternal->m_HotControl; }
};

// Parked multi-frame state of a display between its events (owned by the GUI manager).
struct GUIKeyboardState
{
    int m_KeyboardControl = 0;
    int m_ShowKeyboardControl = 1;
    IMGUI::GUIWindowState* m_Windows = nullptr;
    IMGUI::NamedKeyControlList* m_NamedControls = nullptr;

    GUIKeyboardState() = default;
    GUIKeyboardState(const GUIKeyboardState&) = delete;
    GUIKeyboardState& operator=(const GUIKeyboardState&) = delete;
    ~GUIKeyboardState();

    void LoadIntoGUIState(GUIState& state);
    void SaveFromGUIState(GUIState& state);
    void EndFrame();
};

struct GUIScriptCall;
struct ScriptingObject;
struct ScriptingClass;
struct GUIStyle;

// Hooks the script side fills: its master event, the mouse capture, the
// opening and closing of a GUI pass around "OnGUI", the invocation itself and
// the scene mouse events' "GUI used the mouse" flag. Each is null while the
// script side is not loaded; a null invoke runs no "OnGUI".
struct GUIScriptHooks
{
    void (*makeMasterEventCurrent)(int displayIndex) = nullptr;
    void (*takeCapture)() = nullptr;
    void (*removeCapture)() = nullptr;
    void (*beginGUI)(int skinMode, int instanceID, int layoutType) = nullptr;
    void (*endGUI)(int layoutType) = nullptr;
    // False when "OnGUI" threw; the exception is handed back, not logged.
    bool (*invokeOnGUI)(const GUIScriptCall& call, ScriptingObject** exception) = nullptr;
    // True when the script side handled the exception (a GUI exit).
    bool (*endGUIFromException)(ScriptingObject* exception) = nullptr;
    void (*logException)(ScriptingObject* exception, int instanceID) = nullptr;
    void (*setMouseUsed)() = nullptr;
    // A window's contents; false when the window function threw (the exception is handed back).
    bool (*callWindowDelegate)(const IMGUI::GUIWindowCall& call, ScriptingObject** exception) = nullptr;
    // The native style behind a managed style object; null draws no window title.
    const GUIStyle* (*nativeStyleOf)(ScriptingObject* style) = nullptr;
    // The managed GUIStyle class, for the serializer's style fields; null: not loaded.
    ScriptingClass* (*guiStyleClass)() = nullptr;
    // A destroyed GUI target's script-side state (its layout cache) goes with it.
    void (*forgetGUITarget)(int instanceID) = nullptr;
    // The display mask of a script class's "OnGUI"; null: display 0 only.
    int (*guiDisplayTarget)(ScriptingClass* scriptClass) = nullptr;
};
GUIScriptHooks& GetGUIScriptHooks();

void GUIStatePushDisplayIndex(int displayIndex);
int GUIStatePopDisplayIndex();
GUIState& GetSpecificGUIState(int displayIndex);
GUIState* GetSpecificGUIStatePtr(int displayIndex);
// The state of the display being served, or of display 0 outside a dispatch.
GUIState& GetGUIState();
EternalGUIState& GetEternalGUIState();
void InitGUIState(int displayIndex);
void CleanupGUIState(int displayIndex);
void InitGlobalGUIState();
void CleanupGlobalGUIState();
