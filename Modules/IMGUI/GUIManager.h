#pragma once
// The OnGUI driver: the list of behaviours with an "OnGUI" method, the queued
// input events dispatched once a frame (PreUpdate) and one repaint per display
// after its cameras. Each event runs the behaviours without automatic layout
// first, then a layout pass, then the layout-using behaviours in depth order
// with the window layer in front of those of depth 1 or more (a modal window in
// front of everything); it decides when an event is used, drops keyboard focus
// on a click into empty space and cycles it on Tab.
//
//   GUIManager::InitGUIManager();                    // module start: frame hooks, 8 display states
//   GetGUIManagerPtr()->AddGUIScript(node);          // a behaviour with "OnGUI" joins
//   GUIManager::CleanupGUIManager();
//
// The behaviours are reached through GUIBehaviourAccess, which the scripting
// bridge fills. Main thread only, no locks.
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Interfaces/IIMGUI.h"

#include <map>
#include <vector>

// What the manager needs of a listed behaviour.
struct GUIBehaviourAccess
{
    int (*getDisplayMask)(MonoBehaviour& behaviour) = nullptr;   // null: display 0 only
    bool (*getUseGUILayout)(MonoBehaviour& behaviour) = nullptr; // null: layout used
    int (*getInstanceID)(MonoBehaviour& behaviour) = nullptr;
    // Runs "OnGUI" for the current event; true when the event was used.
    bool (*doGUI)(MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex) = nullptr;
    // The behaviour's control-id state; null: the manager keeps one per instance id.
    ObjectGUIState* (*getObjectGUIState)(MonoBehaviour& behaviour) = nullptr;
    // Whether the instance id still names a live object; null: every id is alive.
    bool (*isAlive)(int instanceID) = nullptr;
};
GUIBehaviourAccess& GetGUIBehaviourAccess();

class GUIManager
{
public:
    struct GUIObjectWrapper
    {
        MonoBehaviour* m_Target = nullptr;
        int m_InstanceID = 0;
        bool DoGUI(int layoutType, int skinMode, int displayIndex) const;
    };
    struct SortedScript
    {
        int m_Depth = 0;
        GUIObjectWrapper m_Wrapper;
    };

    static void InitGUIManager();
    static void CleanupGUIManager();

    void AddGUIScript(ListNode<MonoBehaviour>& node);
    void Repaint(int displayIndex);
    void SendQueuedEvents();
    void DoGUIEvent(InputEvent& event, bool fromQueue);
    void ProcessEventForCursorFlash(const InputEvent& event);

    bool GetMouseUsed() const { return m_MouseUsed; }
    float GetCursorFlashTime(int displayIndex) const { return m_CursorFlashTime[displayIndex]; }
    const InputEvent& GetLastEvent(int displayIndex) const { return m_LastEvent[displayIndex]; }
    GUIKeyboardState& GetKeyboardState(int displayIndex) { return m_KeyboardState[displayIndex]; }
    // The state of a behaviour the bridge keeps none for; forgotten once the behaviour is gone.
    ObjectGUIState& GetObjectGUIState(MonoBehaviour& behaviour);
    size_t GetKeptObjectStateCount() const { return m_ObjectStates.size(); }

private:
    ObjectGUIState* ObjectStateOf(const GUIObjectWrapper& wrapper);
    void ForgetDeadObjectStates();

    List<ListNode<MonoBehaviour>> m_GUIScripts;
    bool m_MouseUsed = false;
    std::vector<SortedScript> m_SortedScripts;
    float m_CursorFlashTime[IMGUI::kMaxDisplays] = {};
    InputEvent m_LastEvent[IMGUI::kMaxDisplays];
    GUIKeyboardState m_KeyboardState[IMGUI::kMaxDisplays];
    std::map<int, ObjectGUIState> m_ObjectStates;
};

GUIManager* GetGUIManagerPtr();

// One "OnGUI" of a behaviour for the display's current event, between the
// script side's begin and end of a GUI pass; true when the event was used.
bool MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                        const GUIScriptCall& call);
