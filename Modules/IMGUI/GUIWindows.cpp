/*
 * Keeps the GUI's windows between events and runs their script functions. RequestWindow creates or
 * refreshes a window's record, BeginWindows hands an input event to at most one window, and
 * EndWindows draws or lays out the listed ones. On a layout event the order matters: BeginWindows
 * clears the used marks, requests set them again, and EndWindows deletes the windows left
 * unmarked. The records hang from the GUIState's multi-frame part, in a list sorted front to back
 * with a modal window held apart from it. Script handles taken by a request live until the end of
 * a later pass that is not a layout.
 */
#include "Modules/IMGUI/GUIWindows.h"

#include "Modules/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"

#include <algorithm>

namespace IMGUI
{
namespace
{
// Null until the first RequestWindow creates the state, which is why the callers test it before
// use.
GUIWindowState* WindowsOf(GUIState& state)
{
    return state.m_MultiFrame.m_Windows;
}

// Compares the rectangle with the event's current mouse position, so OnGUI calls it only after
// setting the window's matrix.
bool MouseInside(const GUIState& state, const GUIWindow& window)
{
    const Vector2f& mouse = state.m_Event->mousePosition;
    return window.m_Rect.Contains(mouse.x, mouse.y);
}

void ReleaseHandle(ScriptingGCHandle& handle)
{
    if (handle.HasTarget())
        handle.ReleaseAndClear();
}

// Releases the old handle before taking a new one. A null object leaves the handle without a
// target, and BeginWindows then skips a window whose function is missing.
void Refresh(ScriptingGCHandle& handle, ScriptingObjectPtr object)
{
    ReleaseHandle(handle);
    if (object != nullptr)
        handle.AcquireStrong(object);
}
} // namespace

// ---------------------------------------------------------------- GUIWindow

void GUIWindow::ReleaseScriptingObjects()
{
    ReleaseHandle(m_Function);
    ReleaseHandle(m_Skin);
    ReleaseHandle(m_Style);
}

void GUIWindow::OnGUI(GUIState& state)
{
    InputEvent& event = *state.m_Event;
    GUIWindowState& windows = *state.m_MultiFrame.m_Windows;
    const GUIScriptHooks& hooks = GetGUIScriptHooks();

    // Replays the colours, enabled flag and matrix that RequestWindow captured, since the window
    // runs later than the code that asked for it. They are not put back here: BeginWindows and
    // EndWindows save and restore them around their calls.
    state.m_OnGUI.m_Color = m_Color;
    state.m_OnGUI.m_BackgroundColor = m_BackgroundColor;
    state.m_OnGUI.m_ContentColor = m_ContentColor;
    state.m_OnGUI.m_Enabled = m_Enabled ? 1 : 0;
    state.m_Clip.SetUserMatrix(event, m_Matrix);
    windows.m_CurrentWindow = this;

    const bool inside = MouseInside(state, *this);
    if (event.type == kRepaint && inside)
        state.m_MouseOverGUI = 1;

    const bool focused = GetFocusedWindow(state) == this;
    const int savedShowKeyboardControl = state.m_OnGUI.m_ShowKeyboardControl;
    // Keyboard focus shows only in the focused window: a saved 1 becomes 0 in the others. The
    // saved value returns at the end of this method.
    state.m_OnGUI.m_ShowKeyboardControl = (savedShowKeyboardControl != 0 && focused) ? 1 : 0;

    // The frame is drawn before the window's clip is pushed, because m_Rect is given in the
    // coordinates outside the window.
    if (event.type == kRepaint && m_Style.HasTarget() && hooks.nativeStyleOf != nullptr)
    {
        if (const GUIStyle* style = hooks.nativeStyleOf(m_Style.Resolve()))
            style->Draw(state, m_Rect, m_Title, inside, false, focused, false);
    }

    // Taken before the push, so the loop below removes the window's own clip as well as leftovers.
    // From a depth of 2, the push makes 3; if a throwing function leaves 5, three pops return to
    // 2.
    const size_t clipDepth = state.m_Clip.GetCount();
    state.m_Clip.Push(event, m_Rect, Vector2f(0, 0), Vector2f(0, 0), false);

    // The window has its own object state, so the caller's is remembered and made current again
    // after EndOnGUI.
    ObjectGUIState* previousObjectState = state.m_ObjectState;
    state.BeginOnGUI(m_State);

    GUIWindowCall call;
    call.function = m_Function.Resolve();
    call.id = m_ID;
    call.instanceID = m_InstanceID;
    call.skin = m_Skin.Resolve();
    call.forceRect = m_ForceRect;
    call.width = m_Rect.width;
    call.height = m_Rect.height;
    call.style = m_Style.Resolve();
    ScriptingObject* exception = nullptr;
    // Without a delegate hook the call counts as completed, and the rest of the method still
    // unwinds normally.
    const bool completed = hooks.callWindowDelegate == nullptr || hooks.callWindowDelegate(call, &exception);

    state.m_OnGUI.m_ShowKeyboardControl = focused ? 1 : 0;
    if (!completed)
    {
        // The exception hook is asked first whether it deals with the exception; it is logged only
        // if that hook is absent or returns false.
        const bool handled = hooks.endGUIFromException != nullptr && hooks.endGUIFromException(exception);
        if (!handled && hooks.logException != nullptr)
            hooks.logException(exception, 0);
    }

    state.EndOnGUI();
    state.m_ObjectState = previousObjectState;
    // A window function that threw may have left its own clips pushed.
    while (state.m_Clip.GetCount() > clipDepth)
        state.m_Clip.Pop(event);
    windows.m_CurrentWindow = nullptr;
    state.m_OnGUI.m_ShowKeyboardControl = savedShowKeyboardControl;
}

// A smaller depth is nearer the front, so sorting puts the front window first in the list.
bool SortTwoWindows(const GUIWindow* a, const GUIWindow* b)
{
    return a->m_Depth < b->m_Depth;
}

// ---------------------------------------------------------------- GUIWindowState

GUIWindowState::~GUIWindowState()
{
    // The state owns the listed windows and the modal one, which is never in the list and so needs
    // its own delete.
    for (GUIWindow* window : m_WindowList)
        delete window;
    delete m_ModalWindow;
}

// Returns the first hit, which is the front window only while the list is sorted. The loop leaves
// the matrix of the last window tested in state.m_Clip; BeginWindows and EndWindows undo that when
// they restore the cached properties.
GUIWindow* GUIWindowState::FindWindowUnderMouse(GUIState& state)
{
    const InputEvent& event = *state.m_Event;
    if (m_ModalWindow != nullptr && m_ModalWindow->m_Rect.Contains(event.mousePosition.x, event.mousePosition.y))
        return m_ModalWindow;
    // Each window may have a different matrix, so a copy of the event is converted and the real
    // mouse position stays as it was.
    InputEvent probe = event;
    for (GUIWindow* window : m_WindowList)
    {
        state.m_Clip.SetUserMatrix(probe, window->m_Matrix);
        if (window->m_Rect.Contains(probe.mousePosition.x, probe.mousePosition.y))
            return window;
    }
    return nullptr;
}

void GUIWindowState::SortWindows()
{
    // Depths are renumbered from 0, so a depth of -1 always means "to the front" at the next sort.
    // With A, B, C at 0, 1, 2, setting C to -1 gives C, A, B at 0, 1, 2. The stable sort keeps the
    // list order of equal depths, so of two new windows the one inserted last is in front.
    std::stable_sort(m_WindowList.begin(), m_WindowList.end(), SortTwoWindows);
    for (size_t i = 0; i < m_WindowList.size(); ++i)
        m_WindowList[i]->m_Depth = int(i);
    m_NeedsSort = false;
}

void GUIWindowState::ReleaseScriptingObjects()
{
    for (GUIWindow* window : m_WindowList)
        window->ReleaseScriptingObjects();
    if (m_ModalWindow != nullptr)
        m_ModalWindow->ReleaseScriptingObjects();
}

// Listed windows are searched before the modal one, so a listed window wins if both carry the same
// id.
GUIWindow* GUIWindowState::FindWindow(int id) const
{
    for (GUIWindow* window : m_WindowList)
    {
        if (window->m_ID == id)
            return window;
    }
    return m_ModalWindow != nullptr && m_ModalWindow->m_ID == id ? m_ModalWindow : nullptr;
}

// ---------------------------------------------------------------- properties

void CacheGUIStateProperties(GUIState& state, GUIStatePropertiesCache& cache)
{
    cache.m_Matrix = state.m_Clip.GetUserMatrix();
    cache.m_Color = state.m_OnGUI.m_Color;
    cache.m_ContentColor = state.m_OnGUI.m_ContentColor;
    cache.m_BackgroundColor = state.m_OnGUI.m_BackgroundColor;
    cache.m_Enabled = state.m_OnGUI.m_Enabled;
}

void RestoreGUIStateProperties(GUIState& state, const GUIStatePropertiesCache& cache)
{
    state.m_Clip.SetUserMatrix(*state.m_Event, cache.m_Matrix);
    state.m_OnGUI.m_Color = cache.m_Color;
    state.m_OnGUI.m_ContentColor = cache.m_ContentColor;
    state.m_OnGUI.m_BackgroundColor = cache.m_BackgroundColor;
    state.m_OnGUI.m_Enabled = cache.m_Enabled;
}

// ---------------------------------------------------------------- passes

GUIWindow* SelectReceivingWindow(GUIState& state, bool ignoreModal)
{
    GUIWindowState* windows = WindowsOf(state);
    if (windows == nullptr)
        return nullptr;
    GUIWindow* modal = ignoreModal ? nullptr : windows->m_ModalWindow;
    switch (state.m_Event->type)
    {
    case kMouseDown:
    {
        // Focus is dropped first, so a press that hits no window leaves none focused. An open
        // modal window takes the press wherever it lands.
        windows->m_FocusedWindow = -1;
        GUIWindow* candidate = modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
        if (candidate == nullptr)
            return nullptr;
        candidate->m_Depth = -1;
        windows->m_FocusedWindow = candidate->m_ID;
        windows->SortWindows();
        return candidate;
    }
    case kMouseUp:
    case kMouseMove:
    case kMouseDrag:
        if (modal != nullptr)
            return modal;
        // While a control holds the mouse, its events go to the focused window even if the pointer
        // has left it, so a drag is not handed to another window halfway.
        return state.GetHotControl() == 0 ? windows->FindWindowUnderMouse(state) : GetFocusedWindow(state);
    case kScrollWheel:
    case kDragUpdated:
    case kDragPerform:
    case kDragExited:
        return modal != nullptr ? modal : windows->FindWindowUnderMouse(state);
    case kRepaint:
        // Controls outside the windows may react to hovering only when no window covers the mouse
        // and no modal one is open. Null is returned because EndWindows does the drawing.
        state.m_Eternal->m_HoverEnabled = windows->FindWindowUnderMouse(state) == nullptr && modal == nullptr;
        return nullptr;
    case kLayout:
        for (GUIWindow* window : windows->m_WindowList)
            window->m_Used = false;
        if (modal != nullptr)
            modal->m_Used = false;
        return nullptr;
    default:
        return modal != nullptr ? modal : GetFocusedWindow(state);
    }
}

void BeginWindows(GUIState& state, bool setupClipping, bool ignoreModal)
{
    GUIWindowState* windows = WindowsOf(state);
    if (windows == nullptr)
        return;
    InputEvent& event = *state.m_Event;
    GUIStatePropertiesCache cache;
    CacheGUIStateProperties(state, cache);
    if (setupClipping)
        state.m_Clip.BeginOnGUI(event);
    // Sorting has to come before the choice of receiver, because the hit test takes the first
    // match in the list.
    if (windows->m_NeedsSort)
        windows->SortWindows();
    GUIWindow* receiver = SelectReceivingWindow(state, ignoreModal);
    if (receiver != nullptr && receiver->m_Function.HasTarget())
        receiver->OnGUI(state);
    if (!ignoreModal && windows->m_ModalWindow != nullptr)
    {
        const int type = event.type;
        const bool pointer = type == kMouseUp || type == kMouseMove || type == kMouseDrag;
        // Hides the mouse event from the GUI code that runs after this while a modal window is
        // open. With a hot control, releases and drags pass through, so the control holding the
        // mouse can still finish.
        if (type == kMouseDown || type == kScrollWheel || (pointer && state.GetHotControl() == 0))
            event.type = kIgnore;
    }
    RestoreGUIStateProperties(state, cache);
    if (setupClipping)
        state.m_Clip.EndOnGUI(event);
}

void EndWindows(GUIState& state, bool ignoreModal)
{
    GUIWindowState* windows = WindowsOf(state);
    if (windows == nullptr)
        return;
    InputEvent& event = *state.m_Event;
    GUIStatePropertiesCache cache;
    CacheGUIStateProperties(state, cache);
    GUIWindow* modal = ignoreModal ? nullptr : windows->m_ModalWindow;

    if (event.type == kRepaint)
    {
        GUIWindow* hover =
            windows->m_ModalWindow != nullptr ? windows->m_ModalWindow : windows->FindWindowUnderMouse(state);
        // Walks from the back of the list, so the front window is painted last and covers the
        // others. The modal window is left to RepaintModalWindow.
        for (auto it = windows->m_WindowList.rbegin(); it != windows->m_WindowList.rend(); ++it)
        {
            state.m_Eternal->m_HoverEnabled = *it == hover && windows->m_ModalWindow == nullptr;
            (*it)->OnGUI(state);
        }
        state.m_Eternal->m_HoverEnabled = modal == nullptr;
    }
    else if (event.type == kLayout)
    {
        bool focusKept = false;
        std::vector<GUIWindow*>& list = windows->m_WindowList;
        // Goes from the last index down, so erasing an entry does not shift those still to be
        // visited: with three windows, i is 2, 1, 0.
        for (size_t i = list.size(); i-- > 0;)
        {
            if (!list[i]->m_Used)
            {
                delete list[i];
                list.erase(list.begin() + std::ptrdiff_t(i));
                windows->m_NeedsSort = true;
            }
            else if (list[i]->m_ID == windows->m_FocusedWindow)
                focusKept = true;
        }
        if (modal != nullptr && !modal->m_Used)
        {
            delete modal;
            // Clears the stored pointer and the local one together, since both are tested below.
            windows->m_ModalWindow = modal = nullptr;
        }
        if (!focusKept)
            windows->m_FocusedWindow = -1;
        if (windows->m_NeedsSort)
            windows->SortWindows();
        if (modal != nullptr)
            modal->OnGUI(state);
        // A window function may request windows; walk a copy of the list.
        const std::vector<GUIWindow*> frontToBack = list;
        // RequestWindow inserts into the real list but deletes nothing, so the copied pointers
        // stay valid. A window added during this walk is not run by it.
        for (GUIWindow* window : frontToBack)
            window->OnGUI(state);
    }

    RestoreGUIStateProperties(state, cache);
    // With a modal window still to be painted the handles must survive, so the release is left to
    // RepaintModalWindow. After a layout they are kept for the event that follows.
    if (event.type != kLayout && (ignoreModal || windows->m_ModalWindow == nullptr))
        windows->ReleaseScriptingObjects();
}

// Has to run after EndWindows, so that the modal window lands on top of the others and its script
// handles are released last.
void RepaintModalWindow(GUIState& state)
{
    GUIWindowState* windows = WindowsOf(state);
    if (windows == nullptr)
        return;
    if (state.m_Event->type == kRepaint)
    {
        state.m_Eternal->m_HoverEnabled = true;
        if (windows->m_ModalWindow != nullptr)
            windows->m_ModalWindow->OnGUI(state);
    }
    if (state.m_Event->type != kLayout)
        windows->ReleaseScriptingObjects();
}

// ---------------------------------------------------------------- queries

GUIWindow* GetFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = WindowsOf(state);
    if (windows == nullptr)
        return nullptr;
    return windows->FindWindow(windows->m_FocusedWindow);
}

// An unknown id gives an all-zero rectangle, which a caller cannot tell from a window of that size
// at the origin.
Rectf GetWindowRect(GUIState& state, int id)
{
    GUIWindowState* windows = WindowsOf(state);
    GUIWindow* window = windows != nullptr ? windows->FindWindow(id) : nullptr;
    return window != nullptr ? window->m_Rect : Rectf(0, 0, 0, 0);
}

void MoveWindowFromLayout(GUIState& state, int id, const Rectf& rect)
{
    GUIWindowState* windows = WindowsOf(state);
    GUIWindow* window = windows != nullptr ? windows->FindWindow(id) : nullptr;
    if (window == nullptr)
        return;
    const Rectf& r = window->m_Rect;
    if (r.x != rect.x || r.y != rect.y || r.width != rect.width || r.height != rect.height)
    {
        window->m_Rect = rect;
        // Makes the next RequestWindow keep this rectangle instead of the caller's older one. If
        // layout moves x from 10 to 40 and the next request still passes 10, the window stays at
        // 40; the request after that is obeyed again.
        window->m_Moved = true;
    }
}

// Gives an id only while a window's OnGUI is running, and -1 at other times.
int GetCurrentWindowID(const GUIState& state)
{
    const GUIWindowState* windows = state.m_MultiFrame.m_Windows;
    return windows != nullptr && windows->m_CurrentWindow != nullptr ? windows->m_CurrentWindow->m_ID : -1;
}

GUIWindow& RequestWindow(GUIState& state, const GUIWindowRequest& request)
{
    GUIWindowState*& windows = state.m_MultiFrame.m_Windows;
    if (windows == nullptr)
        windows = new GUIWindowState();
    GUIWindow* window = nullptr;
    if (request.modal)
    {
        // One modal window at a time; another id takes over the record (it may be running).
        if (windows->m_ModalWindow == nullptr)
            windows->m_ModalWindow = new GUIWindow();
        window = windows->m_ModalWindow;
        if (window->m_ID != request.id)
        {
            // A different id is a different window to the user, so control state and a pending
            // move from the previous one must not carry over.
            window->m_State = ObjectGUIState();
            window->m_Moved = false;
        }
    }
    else
    {
        for (GUIWindow* listed : windows->m_WindowList)
        {
            if (listed->m_ID == request.id)
                window = listed;
        }
        if (window == nullptr)
        {
            window = new GUIWindow();
            window->m_Rect = request.rect;
            // Depth -1 and the place at the head of the list bring a new window to the front at
            // the next sort.
            window->m_Depth = -1;
            windows->m_WindowList.insert(windows->m_WindowList.begin(), window);
            windows->m_NeedsSort = true;
        }
    }

    window->m_ID = request.id;
    window->m_InstanceID = request.instanceID;
    window->m_ForceRect = request.forceRect;
    window->m_Title = request.title;
    Refresh(window->m_Function, request.function);
    Refresh(window->m_Skin, request.skin);
    Refresh(window->m_Style, request.style);
    // Captured now because the window's function runs later, when the current colours and matrix
    // may have changed.
    window->m_Color = state.m_OnGUI.m_Color;
    window->m_BackgroundColor = state.m_OnGUI.m_BackgroundColor;
    window->m_ContentColor = state.m_OnGUI.m_ContentColor;
    window->m_Enabled = state.m_OnGUI.m_Enabled != 0;
    window->m_Matrix = state.m_Clip.GetUserMatrix();
    // Saves the window from deletion when EndWindows handles the layout event.
    window->m_Used = true;
    if (!window->m_Moved)
        window->m_Rect = request.rect;
    window->m_Moved = false;
    return *window;
}
} // namespace IMGUI
