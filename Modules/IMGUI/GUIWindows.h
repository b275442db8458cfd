#pragma once
// Floating GUI windows of one display: each keeps its rectangle, stacking
// order and control ids from frame to frame; a click focuses and raises the
// window under the mouse, and one modal window outside the list sits in front
// of everything and swallows input. The GUI manager wraps its behaviour passes
// with the begin / end calls; the script side requests every window anew each
// frame, and a window not requested between two layout events goes away.
//
//   IMGUI::RequestWindow(state, request);          // inside "OnGUI", once a frame
//   IMGUI::BeginWindows(state, true, !hasModal);   // the receiving window runs
//   ... behaviours ...
//   IMGUI::EndWindows(state, !hasModal);           // repaint: draw; layout: prune, lay out
//
// Every operation returns at once when the display has no window state.
// Main thread only.
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <vector>

struct GUIStyle;

namespace IMGUI
{
struct GUIWindow
{
    int m_ID = 0;
    int m_InstanceID = 0;
    ObjectGUIState m_State;
    Rectf m_Rect;
    int m_Depth = 0;
    GUIContent m_Title;
    bool m_Used = false;
    bool m_Moved = false;
    bool m_ForceRect = false;
    ScriptingGCHandle m_Function;
    ScriptingGCHandle m_Skin;
    ScriptingGCHandle m_Style;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1, 1, 1, 1);
    ColorRGBAf m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    Matrix4x4f m_Matrix;
    bool m_Enabled = true;

    GUIWindow() { m_Matrix.SetIdentity(); }
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;
    ~GUIWindow() { ReleaseScriptingObjects(); }

    void ReleaseScriptingObjects();
    // Runs the window function for the current event inside the window's clip and control ids.
    void OnGUI(GUIState& state);
};

bool SortTwoWindows(const GUIWindow* a, const GUIWindow* b);

struct GUIWindowState
{
    std::vector<GUIWindow*> m_WindowList; // front first, owned
    int m_FocusedWindow = -1;
    bool m_NeedsSort = false;
    GUIWindow* m_CurrentWindow = nullptr;
    GUIWindow* m_ModalWindow = nullptr; // owned, not in the list

    GUIWindowState() = default;
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;
    ~GUIWindowState();

    GUIWindow* FindWindowUnderMouse(GUIState& state);
    void SortWindows();
    void ReleaseScriptingObjects();
    GUIWindow* FindWindow(int id) const; // list first, then the modal window
};

struct GUIStatePropertiesCache
{
    Matrix4x4f m_Matrix;
    ColorRGBAf m_Color;
    ColorRGBAf m_ContentColor;
    ColorRGBAf m_BackgroundColor;
    int m_Enabled = 1;
};
void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache);
void RestoreGUIStateProperties(GUIState& state, const GUIStatePropertiesCache& cache);

void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
GUIWindow* SelectReceivingWindow(GUIState& state, bool ignoreModal);
GUIWindow* GetFocusedWindow(GUIState& state);
Rectf GetWindowRect(GUIState& state, int id);
void MoveWindowFromLayout(GUIState& state, int id, const Rectf& rect);
// Id of the window whose contents are running; -1 outside any window.
int GetCurrentWindowID(const GUIState& state);

// What the script side hands over when it requests a window for this frame.
struct GUIWindowRequest
{
    int id = 0;
    int instanceID = 0;
    Rectf rect;
    bool modal = false;
    bool forceRect = false;
    ScriptingObjectPtr function = nullptr;
    ScriptingObjectPtr skin = nullptr;
    ScriptingObjectPtr style = nullptr;
    GUIContent title;
};
// Creates the display's window state on first use, finds or creates the window
// (a new one goes to the front), refreshes it from the request and the current
// GUI state, and marks it used. A window layout moved keeps its own rectangle.
GUIWindow& RequestWindow(GUIState& state, const GUIWindowRequest& request);

// What the window function is called with.
struct GUIWindowCall
{
    ScriptingObjectPtr function = nullptr;
    int id = 0;
    int instanceID = 0;
    ScriptingObjectPtr skin = nullptr;
    bool forceRect = false;
    float width = 0.0f;
    float height = 0.0f;
    ScriptingObjectPtr style = nullptr;
};
} // namespace IMGUI
