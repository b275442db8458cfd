/*
 * Keeps the GUI state of each display, the state shared by all displays and the stack that selects
 * which display is current. GUIState::BeginOnGUI rewinds the target's IDList, GetControlID then
 * matches hints against that list so that ids survive from event to event, and EndOnGUI detaches
 * it. During key-down events the same matching records the focusable neighbours of the focused
 * control, which CycleKeyboardFocus reads afterwards. GUIKeyboardState hands focus, windows and
 * named controls to a GUIState for an event and takes them back, so its load and save have to be
 * paired.
 */
#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

namespace gui_state_detail
{
// A slot is null until InitGUIState fills it and again after CleanupGUIState.
GUIState* s_GUIState[IMGUI::kMaxDisplays] = {};
EternalGUIState* s_EternalGUIState = nullptr;
int s_DisplayIndexStack[IMGUI::kDisplayIndexStackSize] = {};
// Index of the top entry; -1 means no display is being served.
int s_StackPtr = -1;
// Pushes refused because the stack was full; their pops only count down.
int s_OverflowDepth = 0;

void BeforeDomainReloadCallback()
{
    GetEternalGUIState().m_DomainReloading = true;
}

void DidLoadAllAssembliesCallback()
{
    GetEternalGUIState().m_DomainReloading = false;
}
} // namespace gui_state_detail

using namespace gui_state_detail;

GUIScriptHooks& GetGUIScriptHooks()
{
    static GUIScriptHooks s_Hooks;
    return s_Hooks;
}

// ---------------------------------------------------------------- named controls

void IMGUI::NamedKeyControlList::AddNamedControl(const core::string& name, int id, int windowID)
{
    // A control keeps one name: its earlier name goes.
    for (auto it = m_Controls.begin(); it != m_Controls.end(); ++it)
    {
        // Erasing invalidates the iterator, so the loop has to stop here. One erase is enough, as
        // this step keeps an id from appearing under two names.
        if (it->second.m_ID == id)
        {
            m_Controls.erase(it);
            break;
        }
    }
    // A name already in the map is taken over: it then points to the new id and window, and the
    // control that had it becomes nameless.
    NamedControl& control = m_Controls[name];
    control.m_ID = id;
    control.m_WindowID = windowID;
}

const IMGUI::NamedControl* IMGUI::NamedKeyControlList::Find(const core::string& name) const
{
    auto it = m_Controls.find(name);
    return it == m_Controls.end() ? nullptr : &it->second;
}

void MultiFrameGUIState::AddNamedControl(const core::string& name, int id, int windowID)
{
    // Created on the first named control. SaveFromGUIState later passes the map to the
    // GUIKeyboardState, whose destructor frees it.
    if (m_NamedControls == nullptr)
        m_NamedControls = new IMGUI::NamedKeyControlList();
    m_NamedControls->AddNamedControl(name, id, windowID);
}

// ---------------------------------------------------------------- OnGUIState

void OnGUIState::BeginOnGUI()
{
    // Scripts change these values during a pass, so they are reset before the next one.
    // m_ShowKeyboardControl is left alone because it is loaded from the GUIKeyboardState and must
    // outlast the pass.
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1, 1, 1, 1);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
}

void OnGUIState::EndOnGUI()
{
    // The destructor runs this method too. Setting each pointer to null after its delete makes a
    // second call harmless.
    ClearNameOfNextControl();
    delete m_MouseTooltip;
    m_MouseTooltip = nullptr;
    delete m_KeyTooltip;
    m_KeyTooltip = nullptr;
}

void OnGUIState::SetNameOfNextControl(const core::string& name)
{
    ClearNameOfNextControl();
    m_NameOfNextControl = new core::string(name);
}

void OnGUIState::ClearNameOfNextControl()
{
    delete m_NameOfNextControl;
    m_NameOfNextControl = nullptr;
}

void OnGUIState::SetMouseTooltip(const UTF16String& tooltip)
{
    // The last tooltip set in a pass wins. The argument must not refer to the stored string, which
    // is freed before the copy is made.
    delete m_MouseTooltip;
    m_MouseTooltip = new UTF16String(tooltip);
}

void OnGUIState::SetKeyTooltip(const UTF16String& tooltip)
{
    delete m_KeyTooltip;
    m_KeyTooltip = new UTF16String(tooltip);
}

// ---------------------------------------------------------------- IDList

void IDList::BeginPass()
{
    // Only the position is rewound. The entries stay, since they are what gives a repeated hint
    // its earlier id.
    m_Position = 0;
    m_FirstFocusable = m_LastFocusable = m_PreviousFocusable = m_NextFocusable = -1;
    m_HasKeyboardControl = false;
    // The scan has three stages: 1 looks for the focused control, 2 has found it and waits for the
    // next focusable one, 3 is finished.
    m_FocusScan = 1;
}

// Returns the id of the first unvisited entry with this hint, or appends a new entry. With hints
// A, B, C stored as ids 1, 2, 3, a pass that asks for A and then C gets 1 and 3; B is passed over
// but stays in the list for a later pass.
int IDList::CalculateNextFromHintList(GUIState& state, int hint, bool keyboardFocusable)
{
    // Forward from the last match: skipped entries stay, so the controls after an
    // inserted one find their old ids again.
    for (size_t i = size_t(m_Position); i < m_IDs.size(); ++i)
    {
        if (m_IDs[i].m_Hint == hint)
        {
            m_Position = int(i) + 1;
            if (m_IDs[i].m_ID != 0)
                return m_IDs[i].m_ID;
            break;
        }
    }
    // The counter is shared by all displays and targets and counts upwards, so lists do not hand
    // out each other's ids.
    const int id = state.m_Eternal->m_NextControlID++;
    ID entry;
    entry.m_Hint = hint;
    entry.m_ID = id;
    entry.m_IsKeyboardFocusable = keyboardFocusable;
    m_IDs.push_back(entry);
    m_Position = int(m_IDs.size());
    return id;
}

int IDList::GetNext(GUIState& state, int hint, int focusType)
{
    // Once the event is used, controls get -1 and the list position does not move.
    if (state.m_Event != nullptr && state.m_Event->type == IMGUI::kUsed)
        return -1;
    const bool focusable = IMGUI::IsKeyboardFocusable(focusType);
    const int id = CalculateNextFromHintList(state, hint, focusable);
    // The neighbours matter for moving the focus by key, so they are collected on key-down alone.
    // Disabled controls are left out and therefore skipped by the cycling.
    if (state.m_Event != nullptr && state.m_Event->type == IMGUI::kKeyDown && state.m_OnGUI.m_Enabled == 1)
    {
        const int keyboardControl = state.m_MultiFrame.m_KeyboardControl;
        if (focusable)
        {
            if (m_FocusScan == 2)
            {
                m_NextFocusable = id;
                m_FocusScan = 3;
            }
            else if (m_FocusScan == 1)
            {
                // With focusable ids 5, 6, 7 and the focus on 6, the pass ends with first 5,
                // previous 5, next 7 and last 7.
                if (m_FirstFocusable == -1)
                    m_FirstFocusable = id;
                if (id == keyboardControl)
                {
                    m_FocusScan = 2;
                    m_HasKeyboardControl = true;
                }
                else
                    m_PreviousFocusable = id;
            }
            m_LastFocusable = id;
        }
        else if (id == keyboardControl)
        {
            // A focused control that is not focusable by keyboard still marks the place from which
            // the cycling goes on.
            m_FocusScan = 2;
            m_HasKeyboardControl = true;
        }
    }
    return id;
}

int IDList::GetNext(GUIState& state, int hint, int focusType, const Rectf& rect)
{
    const int id = GetNext(state, hint, focusType);
    const int type = state.m_Event != nullptr ? state.m_Event->type : IMGUI::kIgnore;
    // After a match or an append m_Position is one past the entry, hence the minus one. Layout
    // events are excluded so that their rectangles do not overwrite the stored one.
    if (id != -1 && type != IMGUI::kLayout && type != IMGUI::kUsed && IMGUI::IsKeyboardFocusable(focusType) &&
        m_Position > 0 && size_t(m_Position) <= m_IDs.size())
        m_IDs[size_t(m_Position) - 1].m_Rect = rect;
    return id;
}

// ---------------------------------------------------------------- GUIState

void GUIState::BeginOnGUI(ObjectGUIState& objectState)
{
    // Only borrowed: the object has to stay alive until EndOnGUI.
    m_ObjectState = &objectState;
    m_OnGUI.BeginOnGUI();
    objectState.m_IDList.BeginPass();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    m_OnGUI.EndOnGUI();
    m_ObjectState = nullptr;
    --m_OnGUIDepth;
}

int GUIState::GetControlID(int hint, int focusType)
{
    return GetControlID(*this, hint, focusType, Rectf(), false);
}

int GUIState::GetControlID(int hint, int focusType, const Rectf& rect)
{
    return GetControlID(*this, hint, focusType, rect, true);
}

int GUIState::GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect, bool useRect)
{
    // Outside a pass there is no list to match against, so each call yields a new id that is not
    // stable between events.
    if (state.m_ObjectState == nullptr)
        return state.m_Eternal->m_NextControlID++;
    IDList& list = state.m_ObjectState->m_IDList;
    const int id = useRect ? list.GetNext(state, hint, focusType, rect) : list.GetNext(state, hint, focusType);
    // The name belongs to the first control requested after it was set and is then consumed.
    if (state.m_OnGUI.m_NameOfNextControl != nullptr)
    {
        state.m_MultiFrame.AddNamedControl(*state.m_OnGUI.m_NameOfNextControl, id, IMGUI::GetCurrentWindowID(state));
        state.m_OnGUI.ClearNameOfNextControl();
    }
    return id;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // The hook runs before m_Event is read, so if it switches the current event, the copy below
    // goes into the new one.
    if (GetGUIScriptHooks().makeMasterEventCurrent != nullptr)
        GetGUIScriptHooks().makeMasterEventCurrent(event.displayIndex);
    if (m_Event == nullptr)
    {
        m_Event = new InputEvent();
        m_OwnsEvent = true;
    }
    *m_Event = event;
}

void GUIState::Internal_SetManagedEvent(InputEvent* event)
{
    // Without this test an owned event passed in again would be deleted and then kept as the
    // current one.
    if (event == m_Event)
        return;
    if (m_OwnsEvent)
        delete m_Event;
    m_OwnsEvent = false;
    m_Event = event;
}

// Looks for the neighbour inside the list that has the focus, then walks the other lists in order
// and wraps around. Returns 0, meaning no focus, when no list has a focusable control.
int GUIState::GetNextKeyboardControlID(const std::vector<IDList*>& lists, bool forward)
{
    const int count = int(lists.size());
    int focused = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[size_t(i)]->m_HasKeyboardControl)
        {
            focused = i;
            break;
        }
    }
    // Has to come before the modulo operations below, which divide by count.
    if (count == 0)
        return 0;
    if (forward)
    {
        if (focused != -1 && lists[size_t(focused)]->m_NextFocusable != -1)
            return lists[size_t(focused)]->m_NextFocusable;
        // With three lists and the focus at the end of list 2, the search visits 0, 1 and then 2
        // itself.
        const int start = focused != -1 ? (focused + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const int first = lists[size_t((start + step) % count)]->m_FirstFocusable;
            if (first != -1)
                return first;
        }
        return 0;
    }
    if (focused != -1 && lists[size_t(focused)]->m_PreviousFocusable != -1)
        return lists[size_t(focused)]->m_PreviousFocusable;
    const int start = focused != -1 ? (focused + count - 1) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        // Adding count keeps the index from going negative: start 0, step 2 and count 3 give list
        // 1.
        const int last = lists[size_t((start - step + count) % count)]->m_LastFocusable;
        if (last != -1)
            return last;
    }
    return 0;
}

// The lists must have gone through a key-down pass first, because GetNext fills the focus marks on
// that event alone.
void GUIState::CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward)
{
    m_MultiFrame.m_KeyboardControl = GetNextKeyboardControlID(lists, forward);
}

void GUIState::SetHotControl(int id)
{
    const GUIScriptHooks& hooks = GetGUIScriptHooks();
    if (id != 0 && hooks.takeCapture != nullptr)
        hooks.takeCapture();
    else if (id == 0 && hooks.removeCapture != nullptr)
        hooks.removeCapture();
    m_Eternal->m_HotControl = id;
}

// ---------------------------------------------------------------- keyboard state

GUIKeyboardState::~GUIKeyboardState()
{
    delete m_Windows;
    delete m_NamedControls;
}

// The windows change owner here, while the named controls are merely lent: both objects point to
// the same map until SaveFromGUIState.
void GUIKeyboardState::LoadIntoGUIState(GUIState& state)
{
    state.m_MultiFrame.m_KeyboardControl = m_KeyboardControl;
    state.m_OnGUI.m_ShowKeyboardControl = m_ShowKeyboardControl;
    state.m_MultiFrame.m_Windows = m_Windows;
    m_Windows = nullptr;
    state.m_MultiFrame.m_NamedControls = m_NamedControls;
}

void GUIKeyboardState::SaveFromGUIState(GUIState& state)
{
    m_KeyboardControl = state.m_MultiFrame.m_KeyboardControl;
    m_ShowKeyboardControl = state.m_OnGUI.m_ShowKeyboardControl;
    m_Windows = state.m_MultiFrame.m_Windows;
    // Cleared so that CleanupGUIState does not delete windows that belong to the GUIKeyboardState
    // again.
    state.m_MultiFrame.m_Windows = nullptr;
    // The map may have been created during the event; either way it is ours again.
    if (state.m_MultiFrame.m_NamedControls != m_NamedControls)
    {
        delete m_NamedControls;
        m_NamedControls = state.m_MultiFrame.m_NamedControls;
    }
    state.m_MultiFrame.m_NamedControls = nullptr;
}

void GUIKeyboardState::EndFrame()
{
    // Every frame supplies the window functions, skins and styles anew.
    if (m_Windows != nullptr)
        m_Windows->ReleaseScriptingObjects();
}

// ---------------------------------------------------------------- globals

void GUIStatePushDisplayIndex(int displayIndex)
{
    // The 128 slots are full when s_StackPtr is 127.
    if (s_StackPtr + 1 >= IMGUI::kDisplayIndexStackSize)
    {
        ErrorString("GUI display index stack overflow: the display index is not pushed");
        ++s_OverflowDepth;
        return;
    }
    s_DisplayIndexStack[++s_StackPtr] = displayIndex;
}

int GUIStatePopDisplayIndex()
{
    // Refused pushes are the innermost ones, so their pops come first. They return the top entry
    // without removing it, which keeps the outer pushes and pops matched.
    if (s_OverflowDepth > 0)
    {
        --s_OverflowDepth;
        return s_StackPtr >= 0 ? s_DisplayIndexStack[s_StackPtr] : 0;
    }
    if (s_StackPtr < 0)
        return 0;
    return s_DisplayIndexStack[s_StackPtr--];
}

GUIState* GetSpecificGUIStatePtr(int displayIndex)
{
    if (displayIndex < 0 || displayIndex >= IMGUI::kMaxDisplays)
        return nullptr;
    return s_GUIState[displayIndex];
}

GUIState& GetSpecificGUIState(int displayIndex)
{
    GUIState* state = GetSpecificGUIStatePtr(displayIndex);
    if (state == nullptr)
    {
        // An index outside 0..7 or an uninitialised display falls back to display 0's state.
        if (s_GUIState[0] == nullptr)
            InitGUIState(0);
        state = s_GUIState[0];
    }
    return *state;
}

GUIState& GetGUIState()
{
    return GetSpecificGUIState(s_StackPtr >= 0 ? s_DisplayIndexStack[s_StackPtr] : 0);
}

EternalGUIState& GetEternalGUIState()
{
    if (s_EternalGUIState == nullptr)
        s_EternalGUIState = new EternalGUIState();
    return *s_EternalGUIState;
}

void InitGUIState(int displayIndex)
{
    // An initialised display is left as it is, so a repeated call neither leaks nor resets its
    // state.
    if (displayIndex < 0 || displayIndex >= IMGUI::kMaxDisplays || s_GUIState[displayIndex] != nullptr)
        return;
    GUIState* state = new GUIState();
    state->m_Eternal = &GetEternalGUIState();
    state->m_DisplayIndex = displayIndex;
    state->m_Event = new InputEvent();
    state->m_Event->Init(displayIndex);
    state->m_OwnsEvent = true;
    s_GUIState[displayIndex] = state;
}

void CleanupGUIState(int displayIndex)
{
    GUIState* state = GetSpecificGUIStatePtr(displayIndex);
    if (state == nullptr)
        return;
    // An event set through Internal_SetManagedEvent is not owned and must not be freed here.
    if (state->m_OwnsEvent)
        delete state->m_Event;
    delete state->m_MultiFrame.m_Windows;
    delete state;
    s_GUIState[displayIndex] = nullptr;
}

void InitGlobalGUIState()
{
    GetEternalGUIState();
    GlobalCallbacks::Get().beforeMonoDomainReload.Register(BeforeDomainReloadCallback);
    GlobalCallbacks::Get().didLoadAllAssemblies.Register(DidLoadAllAssembliesCallback);
}

void CleanupGlobalGUIState()
{
    GlobalCallbacks::Get().beforeMonoDomainReload.Unregister(BeforeDomainReloadCallback);
    GlobalCallbacks::Get().didLoadAllAssemblies.Unregister(DidLoadAllAssembliesCallback);
    // Each GUIState holds a raw m_Eternal pointer to this object, so the display states should be
    // cleaned up before it goes.
    delete s_EternalGUIState;
    s_EternalGUIState = nullptr;
    s_StackPtr = -1;
    s_OverflowDepth = 0;
}
