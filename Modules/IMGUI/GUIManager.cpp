/*
 * Feeds queued input events and repaints to the behaviours that draw GUI, one display at a time.
 * Player loop callbacks enter through SendQueuedEvents and Repaint, and both end in DoGUIEvent.
 * That method loads the display's keyboard state, runs a layout pass that also yields each
 * script's depth, sorts by depth, and then draws back to front or offers the event front to back,
 * with the window layer in between. Scripts are reached through optional hooks, and
 * MonoBehaviourDoGUI wraps one script call in the matching begin and end steps. Keyboard state is
 * saved again at the end of each dispatch.
 */
#include "Modules/IMGUI/GUIManager.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Misc/TimeManager.h"

#include <algorithm>

namespace gui_manager_detail
{
GUIManager* s_GUIManager = nullptr;

void SendQueuedEventsStep()
{
    if (s_GUIManager != nullptr)
        s_GUIManager->SendQueuedEvents();
}

void RenderOverlaysStep(int displayIndex)
{
    if (s_GUIManager != nullptr)
        s_GUIManager->Repaint(displayIndex);
}

// Pops the display index on every way out of a dispatch.
struct DisplayIndexScope
{
    // The index is pushed here and popped in the destructor; copying is deleted because a copy
    // would pop a second time.
    explicit DisplayIndexScope(int displayIndex) { GUIStatePushDisplayIndex(displayIndex); }
    ~DisplayIndexScope() { GUIStatePopDisplayIndex(); }
    DisplayIndexScope(const DisplayIndexScope&) = delete;
    DisplayIndexScope& operator=(const DisplayIndexScope&) = delete;
};

// The window layer draws or lays out on a clip state of its own.
void EndWindowsInClip(GUIState& state, bool ignoreModal)
{
    // Beginning anew gives the windows an empty clip stack and an identity matrix, whatever the
    // scripts set before. The event's mouse position has to be absolute at this point.
    state.m_Clip.BeginOnGUI(*state.m_Event);
    IMGUI::EndWindows(state, ignoreModal);
    state.m_Clip.EndOnGUI(*state.m_Event);
}
} // namespace gui_manager_detail

GUIBehaviourAccess& GetGUIBehaviourAccess()
{
    // One shared table for the whole process. Its entries may be null, so callers test each hook
    // before calling it.
    static GUIBehaviourAccess s_Access;
    return s_Access;
}

GUIManager* GetGUIManagerPtr()
{
    return gui_manager_detail::s_GUIManager;
}

bool GUIManager::GUIObjectWrapper::DoGUI(int layoutType, int skinMode, int displayIndex) const
{
    const GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    // A behaviour destroyed earlier in this event is skipped.
    if (m_InstanceID != 0 && access.isAlive != nullptr && !access.isAlive(m_InstanceID))
        return false;
    if (access.doGUI == nullptr || m_Target == nullptr)
        return false;
    return access.doGUI(*m_Target, layoutType, skinMode, displayIndex);
}

void GUIManager::InitGUIManager()
{
    using namespace gui_manager_detail;
    if (s_GUIManager != nullptr)
        return;
    gPlayerLoopCallbacks.PreUpdate.IMGUISendQueuedEvents = &SendQueuedEventsStep;
    gPlayerLoopCallbacks.UIEvents.IMGUIRenderOverlays = &RenderOverlaysStep;
    s_GUIManager = new GUIManager();
    // The global state is set up before the per-display states, and CleanupGUIManager tears them
    // down in the reverse order.
    InitGlobalGUIState();
    for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
        InitGUIState(display);
}

void GUIManager::CleanupGUIManager()
{
    using namespace gui_manager_detail;
    if (s_GUIManager == nullptr)
        return;
    // The callbacks are detached first, so the player loop no longer calls into a manager that is
    // being taken down.
    gPlayerLoopCallbacks.PreUpdate.IMGUISendQueuedEvents = nullptr;
    gPlayerLoopCallbacks.UIEvents.IMGUIRenderOverlays = nullptr;
    for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
        CleanupGUIState(display);
    delete s_GUIManager;
    s_GUIManager = nullptr;
    CleanupGlobalGUIState();
}

void GUIManager::AddGUIScript(ListNode<MonoBehaviour>& node)
{
    // push_back unlinks the node first: an added behaviour moves to the end.
    m_GUIScripts.push_back(node);
}

void GUIManager::Repaint(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= IMGUI::kMaxDisplays)
        return;
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    // A repaint has no queued event of its own, so the mouse position and modifiers come from the
    // display's last known event. Working on a copy keeps that stored event's type intact.
    InputEvent event = m_LastEvent[displayIndex];
    event.type = IMGUI::kRepaint;
    event.displayIndex = displayIndex;
    DoGUIEvent(event, false);
}

void GUIManager::SendQueuedEvents()
{
    GUIEventManager& queue = GetGUIEventManager();
    for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
    {
        // Done for all displays before any script runs. A display without a queued event keeps its
        // earlier one.
        if (const InputEvent* last = queue.GetLastEventForDisplay(display))
            m_LastEvent[display] = *last;
    }
    // Indices are collected in rising order and removed from the back: with 1 and 3 used, removing
    // 3 first leaves index 1 valid.
    std::vector<size_t> used;
    for (size_t i = 0; i < queue.GetEventCount(); ++i)
    {
        const InputEvent* queued = queue.GetEventAtIndex(i);
        if (queued == nullptr || queued->type == IMGUI::kMouseMove)
            continue;
        // Scripts work on a copy, so the queued entry keeps its original type even when the event
        // gets used.
        InputEvent event = *queued;
        ProcessEventForCursorFlash(event);
        DoGUIEvent(event, true);
        if (event.type == IMGUI::kUsed)
            used.push_back(i);
    }
    // Unused events stay queued for scripts that pop events themselves.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        queue.RemoveEventAtIndex(*it);
}

void GUIManager::ProcessEventForCursorFlash(const InputEvent& event)
{
    if (event.type != IMGUI::kMouseDown && event.type != IMGUI::kMouseUp && event.type != IMGUI::kKeyDown)
        return;
    // The index is checked here because this runs before DoGUIEvent makes its own range test.
    if (event.displayIndex < 0 || event.displayIndex >= IMGUI::kMaxDisplays)
        return;
    if (TimeManager* time = GetTimeManagerPtr())
        m_CursorFlashTime[event.displayIndex] = float(time->GetRealtime());
}

ObjectGUIState& GUIManager::GetObjectGUIState(MonoBehaviour& behaviour)
{
    const GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    // Without the id hook, all behaviours share the state stored under id 0.
    const int id = access.getInstanceID != nullptr ? access.getInstanceID(behaviour) : 0;
    return m_ObjectStates[id];
}

ObjectGUIState* GUIManager::ObjectStateOf(const GUIObjectWrapper& wrapper)
{
    const GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    if (wrapper.m_Target == nullptr)
        return nullptr;
    // A state supplied by the hook wins; the manager's own map is only the fallback.
    if (access.getObjectGUIState != nullptr)
        return access.getObjectGUIState(*wrapper.m_Target);
    return &GetObjectGUIState(*wrapper.m_Target);
}

void GUIManager::ForgetDeadObjectStates()
{
    // Instance ids never return, so a dead behaviour's ids can never be asked for again.
    const GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    if (access.isAlive == nullptr)
        return;
    const GUIScriptHooks& hooks = GetGUIScriptHooks();
    for (auto it = m_ObjectStates.begin(); it != m_ObjectStates.end();)
    {
        // The entry for id 0 belongs to no particular behaviour and is kept.
        if (it->first == 0 || access.isAlive(it->first))
        {
            ++it;
            continue;
        }
        // The script side is told while the entry still exists; erase then returns the next valid
        // iterator.
        if (hooks.forgetGUITarget != nullptr)
            hooks.forgetGUITarget(it->first);
        it = m_ObjectStates.erase(it);
    }
}

void GUIManager::DoGUIEvent(InputEvent& callerEvent, bool fromQueue)
{
    using namespace gui_manager_detail;
    const int display = callerEvent.displayIndex;
    if (display < 0 || display >= IMGUI::kMaxDisplays)
        return;
    GUIState& state = GetSpecificGUIState(display);
    const GUIBehaviourAccess& access = GetGUIBehaviourAccess();

    state.SetEvent(callerEvent);
    DisplayIndexScope displayScope(display);
    InputEvent& event = *state.m_Event;
    GUIKeyboardState& keyboard = m_KeyboardState[display];
    // Keyboard state is kept per display and has to be loaded before any control runs. Both ways
    // out below save it again.
    keyboard.LoadIntoGUIState(state);
    state.BeginFrame(1.0f);

    // With no scripts the frame is still opened and the keyboard state saved, and an earlier claim
    // on the mouse is dropped.
    if (m_GUIScripts.empty())
    {
        keyboard.SaveFromGUIState(state);
        keyboard.EndFrame();
        m_MouseUsed = false;
        callerEvent.type = event.type;
        return;
    }

    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        // Moves the mouse far off before any pass starts, because each script's clip state takes
        // its absolute position from this event.
        if (screen->GetLockCursor() == 1)
            event.mousePosition = Vector2f(-10000.0f, -10000.0f);
    }
    // Kept because the layout pass overwrites the event's type, while the choices further down
    // depend on what arrived.
    const int originalType = event.type;
    int tabDirection = 0;
    // The direction comes from the shift modifier and not from which of the two characters
    // arrived.
    if (originalType == IMGUI::kKeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & IMGUI::kShiftModifier) != 0 ? -1 : 1;

    // Entries are erased only here, before this event collects pointers to any of the id lists.
    ForgetDeadObjectStates();

    // Collection: behaviours without layout run at once, in list order.
    std::vector<GUIObjectWrapper> wrappers;
    // Once a behaviour without layout has used the event, the remaining ones without layout are
    // not called for it.
    bool used = false;
    for (auto it = m_GUIScripts.begin(); it != m_GUIScripts.end();)
    {
        // A script may unlink behaviours (its own node included) during its "OnGUI".
        ListNode<MonoBehaviour>& node = *it;
        ++it;
        MonoBehaviour* behaviour = node.GetData();
        if (behaviour == nullptr)
            continue;
        // One bit per display: a mask of 5 means displays 0 and 2. Without the hook the mask is 1,
        // which is display 0 alone.
        const int mask = access.getDisplayMask != nullptr ? access.getDisplayMask(*behaviour) : 1;
        if ((mask & (1 << display)) == 0)
            continue;
        const bool usesLayout = access.getUseGUILayout == nullptr || access.getUseGUILayout(*behaviour);
        if (usesLayout)
        {
            GUIObjectWrapper wrapper;
            wrapper.m_Target = behaviour;
            // The id travels with the pointer, so a later pass can notice that an earlier script
            // destroyed this behaviour.
            wrapper.m_InstanceID = access.getInstanceID != nullptr ? access.getInstanceID(*behaviour) : 0;
            wrappers.push_back(wrapper);
        }
        else if (!used && access.doGUI != nullptr)
            used = access.doGUI(*behaviour, 0, 0, display);
    }

    IMGUI::GUIWindowState* windows = state.m_MultiFrame.m_Windows;
    // Read once before the passes, so the window calls below agree even if a script opens or
    // closes a modal window meanwhile.
    const bool hasModal = windows != nullptr && windows->m_ModalWindow != nullptr;
    // Cleared even when nothing was collected, since the later passes would otherwise run the
    // previous event's scripts.
    m_SortedScripts.clear();
    if (!wrappers.empty())
    {
        event.type = IMGUI::kLayout;
        IMGUI::BeginWindows(state, true, !hasModal);
        for (const GUIObjectWrapper& wrapper : wrappers)
        {
            if (wrapper.m_Target == nullptr)
                continue;
            wrapper.DoGUI(1, 0, display);
            SortedScript sorted;
            // Read straight after the script's layout call, because the next script's call works
            // on the same state.
            sorted.m_Depth = state.m_OnGUI.m_Depth;
            sorted.m_Wrapper = wrapper;
            m_SortedScripts.push_back(sorted);
        }
        EndWindowsInClip(state, !hasModal);
        // Ascending depth puts the front-most script first. The sort is stable, so scripts of
        // equal depth keep their list order.
        std::stable_sort(m_SortedScripts.begin(), m_SortedScripts.end(),
                         [](const SortedScript& a, const SortedScript& b) { return a.m_Depth < b.m_Depth; });
        // An event a behaviour without layout used stays used through the layout pass.
        event.type = used ? int(IMGUI::kUsed) : originalType;
    }

    if (!fromQueue)
    {
        // A repaint starts the mouse claim afresh; the queued events that follow build it up
        // again.
        state.m_MouseOverGUI = 0;
        m_MouseUsed = false;
        IMGUI::BeginWindows(state, true, !hasModal);
        // Back to front: every behaviour draws, whatever the event became. The window layer
        // goes in front of the behaviours of depth 1 or more and of the back-most one.
        bool windowsDrawn = false;
        for (auto it = m_SortedScripts.rbegin(); it != m_SortedScripts.rend(); ++it)
        {
            it->m_Wrapper.DoGUI(1, 0, display);
            const auto next = std::next(it);
            // For depths 0, 1 and 5 the drawing order is 5, 1, windows, 0. With only depths of 0,
            // the windows come right after the back-most script.
            if (!windowsDrawn && (next == m_SortedScripts.rend() || next->m_Depth < 1))
            {
                EndWindowsInClip(state, !hasModal);
                windowsDrawn = true;
            }
        }
        // Repainted last, so the modal window ends up on top of both the scripts and the other
        // windows.
        if (hasModal)
        {
            state.m_Clip.BeginOnGUI(event);
            IMGUI::RepaintModalWindow(state);
            state.m_Clip.EndOnGUI(event);
        }
    }
    else
    {
        // A claim made by an earlier event since the last repaint carries over, so a later event
        // cannot silently drop it.
        state.m_MouseOverGUI = m_MouseUsed ? 1 : 0;
        if (!used)
        {
            // Front to back; the windows take the event just before the first behaviour behind them.
            bool windowsBegun = false;
            for (size_t i = 0; i < m_SortedScripts.size(); ++i)
            {
                const SortedScript& sorted = m_SortedScripts[i];
                // Mirrors the drawing order: for depths 0, 1 and 5 the windows begin just before
                // the script of depth 1. A modal window makes them begin before the very first
                // script.
                const bool beginHere =
                    !windowsBegun && (hasModal || i + 1 == m_SortedScripts.size() || sorted.m_Depth >= 1);
                if (beginHere)
                {
                    IMGUI::BeginWindows(state, true, !hasModal);
                    windowsBegun = true;
                }
                const bool usedHere = sorted.m_Wrapper.DoGUI(1, 0, display);
                // Runs before the loop may break, so a begun window layer is also ended when the
                // script used the event.
                if (beginHere)
                    EndWindowsInClip(state, !hasModal);
                if (usedHere)
                {
                    used = true;
                    break;
                }
            }
        }
        // A click outside every control takes keyboard focus away.
        if (originalType == IMGUI::kMouseDown && !used)
            state.m_MultiFrame.m_KeyboardControl = 0;
        // Only presses and releases can raise the mouse claim; other event types leave it as it
        // was.
        if (originalType == IMGUI::kMouseDown || originalType == IMGUI::kMouseUp)
            state.m_MouseOverGUI = (state.m_MouseOverGUI != 0 || used) ? 1 : 0;
    }

    // Focus moves only when no script used the key, so a script can handle Tab itself.
    if (tabDirection != 0 && !used && !m_SortedScripts.empty())
    {
        // Inside a focused window Tab cycles through that window's controls only.
        std::vector<IDList*> lists;
        if (IMGUI::GUIWindow* focusedWindow = IMGUI::GetFocusedWindow(state))
            lists.push_back(&focusedWindow->m_State.m_IDList);
        else
        {
            // The lists are gathered front to back, which sets the order in which focus moves from
            // one script's controls to the next.
            for (const SortedScript& sorted : m_SortedScripts)
            {
                if (ObjectGUIState* objectState = ObjectStateOf(sorted.m_Wrapper))
                    lists.push_back(&objectState->m_IDList);
            }
        }
        state.CycleKeyboardFocus(lists, tabDirection == 1);
    }

    // Must come after the focus changes above, or a Tab move or a click that clears focus would
    // not be saved.
    keyboard.SaveFromGUIState(state);
    keyboard.EndFrame();
    m_MouseUsed = state.m_MouseOverGUI != 0;
    if (m_MouseUsed && GetGUIScriptHooks().setMouseUsed != nullptr)
        GetGUIScriptHooks().setMouseUsed();
    // Hands the outcome back: SendQueuedEvents checks this type to decide whether the event leaves
    // the queue.
    callerEvent.type = event.type;
}

bool MonoBehaviourDoGUI(int displayIndex, ObjectGUIState& objectState, int layoutType, int skinMode,
                        const GUIScriptCall& call)
{
    // Returns before any hook or GUI state is touched while the domain reloads.
    if (GetEternalGUIState().m_DomainReloading)
        return false;
    const GUIScriptHooks& hooks = GetGUIScriptHooks();
    GUIState& state = GetSpecificGUIState(displayIndex);
    InputEvent& event = *state.m_Event;
    // The clip state is reset first, so the script starts with an empty stack, an identity matrix
    // and a local mouse position equal to the absolute one.
    state.m_Clip.BeginOnGUI(event);
    state.BeginOnGUI(objectState);
    if (hooks.beginGUI != nullptr)
        hooks.beginGUI(skinMode, call.instanceID, layoutType);
    ScriptingObject* exception = nullptr;
    // A missing hook counts as a completed call, so the begin and end steps still pair up.
    const bool completed = hooks.invokeOnGUI == nullptr || hooks.invokeOnGUI(call, &exception);
    if (completed)
    {
        if (hooks.endGUI != nullptr)
            hooks.endGUI(layoutType);
        state.EndOnGUI();
        state.m_Clip.EndOnGUI(event);
    }
    else
    {
        // A handled exception goes on to the normal result below, while an unhandled one is logged
        // and reports the event as not used.
        const bool handled = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
        // The script may have been stopped between a push and its pop, so its clips are dropped
        // without an imbalance error.
        state.m_Clip.EndThroughException();
        state.EndOnGUI();
        if (!handled)
        {
            if (hooks.logException != nullptr)
                hooks.logException(exception, call.instanceID);
            return false;
        }
    }
    // Tests the event's type, so an event that was already used when the script was called also
    // gives true.
    return state.m_Event->type == IMGUI::kUsed;
}
