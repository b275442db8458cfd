/*
 * Connects the managed GUI classes and the native GUI in both directions. Calls from scripts find
 * the native event, style or style state in a pointer slot of the managed object, or get the
 * native pointer directly, and then work on the GUI state being served. Calls into scripts are
 * hook functions that look up a managed method by name and parameter count, add the arguments in
 * order and either let the invocation log an exception or hand it back to the dispatch. Managed
 * contents pass through one shared native content, so a converted content has to be used before
 * the next conversion. RegisterIMGUIBindings connects both directions and has to run before
 * scripts make these calls or the dispatch uses its hooks.
 */
#include "Runtime/Scripting/Bindings/IMGUI/IMGUIBindings.h"

#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIControls.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIEventTypes.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/Font.h"
#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"
#include "corvid/ClassOf.h"

#include <cstring>

namespace imgui_bindings
{
using namespace binding_support;
// These short names spell the signatures of the functions below. The Ref types are plain pointers
// to the caller's storage: results are written through them and arguments read from them, with no
// null check here.
typedef uint16_t U2;
typedef void** PtrRef;
typedef float* R4Ref;
typedef Rectf* RectRef;
typedef Vector2f* Vector2Ref;
typedef ColorRGBAf* ColorRef;
typedef Matrix4x4f* Matrix4x4Ref;

// The first of three expansions of the call list in this file. It declares the listed functions,
// so the registration code can take their addresses. A definition whose parameters differ from the
// list becomes a separate overload, and the listed function then has no body when the program is
// linked.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/IMGUI/IMGUIInternalCalls.def"
#undef ORRERY_ICALL

// Managed layouts: the native pointer of an event, style or style state at 16;
// a content's text, image and tooltip at 16, 24 and 32.
constexpr size_t kNativeDataOffset = 16;
constexpr size_t kContentTextOffset = 16;
constexpr size_t kContentImageOffset = 24;
constexpr size_t kContentTooltipOffset = 32;
const char* const kSkinResourceName = "GameSkin/GameSkin.guiskin";
const char* const kSkinScriptName = "GUISkin";

// Returns the pointer field itself by reference, so Init can store a new record in it and Cleanup
// can clear it. The object is not checked, so a caller that may hold null has to test it first. T
// must be the type that was stored, as the cast verifies nothing.
template <class T> T*& NativeSlot(Obj object)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(object) + kNativeDataOffset);
}
// The object is tested before its slot, because the slot of a null object cannot be read. A
// wrapper whose record was released by Cleanup has a null slot and raises in the same way as a
// null wrapper.
template <class T> T& Ref(Obj object)
{
    if (object == nullptr || NativeSlot<T>(object) == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *NativeSlot<T>(object);
}
// Reads a managed reference at a byte offset. Neither the object nor the offset is checked: the
// caller rules out null and passes one of the content offsets above.
Obj FieldAt(Obj object, size_t offset)
{
    return *reinterpret_cast<Obj*>(reinterpret_cast<char*>(object) + offset);
}
// The counterpart of Ref for calls that receive the style's native pointer instead of its wrapper.
// There is no slot to read, so one null test is enough to raise the same "GetRef" error.
GUIStyle& StyleAt(Ptr style)
{
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<GUIStyle*>(style);
}
// The state of the event's display, else the one being served.
GUIState& StateOf(const InputEvent& event)
{
    GUIState* state = GetSpecificGUIStatePtr(event.displayIndex);
    return state ? *state : GetGUIState();
}
// A null engine object becomes a null managed reference, so the material getters can pass on a
// missing material without asking the bridge for a wrapper.
Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// ------------------------------------------------------------------------ Event

Void Event_CUSTOM_Init(Obj self, I4 displayIndex)
{
    // The managed event owns this record from here on, and Event_CUSTOM_Cleanup releases it. Init
    // sets the display index that StateOf later uses to find the event's GUI state.
    InputEvent* event = new InputEvent();
    event->Init(displayIndex);
    NativeSlot<InputEvent>(self) = event;
}
Void Event_CUSTOM_Cleanup(Obj self)
{
    if (self == nullptr)
        return;
    // Held by reference, so the last assignment clears the managed object's own slot. A second
    // Cleanup then finds null and deletes nothing, and other calls on the event raise through Ref.
    // The display states are cleared before the delete, while the address can still be compared
    // with a live record.
    InputEvent*& event = NativeSlot<InputEvent>(self);
    // The display states may still point at a master event that goes away.
    for (int display = 0; display < IMGUI::kMaxDisplays; ++display)
        if (GUIState* state = GetSpecificGUIStatePtr(display))
            if (state->m_Event == event)
                state->m_Event = nullptr;
    delete event;
    event = nullptr;
}
I4 Event_Get_Custom_PropRawType(Obj self)
{
    // The stored field as it stands. The type getter below passes the same event through
    // IMGUI::GetEventType together with a GUI state, so the two answers can differ.
    return Ref<InputEvent>(self).type;
}
I4 Event_Get_Custom_PropType(Obj self)
{
    const InputEvent& event = Ref<InputEvent>(self);
    // Uses the state of the event's own display, which need not be the display being served at the
    // moment.
    return IMGUI::GetEventType(StateOf(event), event);
}
I4 Event_CUSTOM_GetTypeForControl(Obj self, I4 controlID)
{
    const InputEvent& event = Ref<InputEvent>(self);
    return IMGUI::GetEventTypeForControl(StateOf(event), event, controlID);
}
Void Event_CUSTOM_Internal_GetMousePosition(Obj self, Vector2Ref value)
{
    *value = Ref<InputEvent>(self).mousePosition;
}
I4 Event_Get_Custom_PropModifiers(Obj self)
{
    return Ref<InputEvent>(self).modifiers;
}
U2 Event_Get_Custom_PropCharacter(Obj self)
{
    return Ref<InputEvent>(self).character;
}
Obj Event_Get_Custom_PropCommandName(Obj self)
{
    const InputEvent& event = Ref<InputEvent>(self);
    // An event without a command gives an empty string, so scripts can read the length without a
    // null test.
    return NewText(event.commandName ? event.commandName : "");
}
I4 Event_Get_Custom_PropKeyCode(Obj self)
{
    // The conversion keeps the low 16 bits and drops the sign: a stored -1 would reach the script
    // as 65535.
    return uint16_t(Ref<InputEvent>(self).keyCode);
}
Void Event_CUSTOM_Internal_SetNativeEvent(Ptr nativeEvent)
{
    // A null pointer leaves the current event as it was. Otherwise the event becomes current in
    // the state of its own display, not in the one being served.
    InputEvent* event = static_cast<InputEvent*>(nativeEvent);
    if (event == nullptr)
        return;
    StateOf(*event).Internal_SetManagedEvent(event);
}
Void Event_Set_Custom_PropDisplayIndex(Obj self, I4 value)
{
    // Later calls on this event look up their GUI state by the new index. A state that already
    // points at this event is left unchanged.
    Ref<InputEvent>(self).displayIndex = value;
}
Void Event_CUSTOM_Internal_Use(Obj self)
{
    // Overwrites the type whatever it was and logs nothing; the warning for a repaint event comes
    // from the managed Use.
    Ref<InputEvent>(self).type = IMGUI::kUsed;
}
Bool Event_CUSTOM_PopEvent(Obj target)
{
    // The queue fills the record the target already owns, so the target has to be an initialised
    // event; one without native data raises before the queue is touched.
    return GetGUIEventManager().PopEvent(Ref<InputEvent>(target)) ? 1 : 0;
}

// ------------------------------------------------------------------------ GUI

Void GUI_CUSTOM_INTERNAL_get_color(ColorRef value)
{
    *value = GetGUIState().m_OnGUI.m_Color;
}
Void GUI_CUSTOM_INTERNAL_set_color(ColorRef value)
{
    // Color, content color and the changed flag live in the m_OnGUI part of the state being
    // served, so a value set here is the one the controls of that state work with.
    GetGUIState().m_OnGUI.m_Color = *value;
}
Void GUI_CUSTOM_INTERNAL_get_contentColor(ColorRef value)
{
    *value = GetGUIState().m_OnGUI.m_ContentColor;
}
Void GUI_Set_Custom_PropChanged(Bool value)
{
    // Any nonzero byte from the managed side is stored as 1, which keeps later comparisons with 1
    // valid.
    GetGUIState().m_OnGUI.m_Changed = value != 0 ? 1 : 0;
}
Void GUI_CUSTOM_INTERNAL_CALL_DoLabel(RectRef position, Obj content, Ptr style)
{
    // The style is resolved before the content is converted, so a null style raises without
    // overwriting the shared native content.
    GUIStyle& native = StyleAt(style);
    IMGUI::GUILabel(GetGUIState(), *position, MonoGUIContentToTempNative(content), native);
}
Obj GUI_Get_Custom_PropBlendMaterial()
{
    return Wrapper(GetGUIBlendMaterial());
}
Obj GUI_Get_Custom_PropBlitMaterial()
{
    return Wrapper(GetGUIBlitMaterial());
}
Obj GUI_Get_Custom_PropRoundedRectMaterial()
{
    return Wrapper(GetGUIRoundedRectMaterial());
}
Bool GUI_CUSTOM_INTERNAL_CALL_DoButton(RectRef position, Obj content, Ptr style)
{
    // Same order as for the label: the style check can raise, and it comes before the shared
    // content is filled.
    GUIStyle& native = StyleAt(style);
    return IMGUI::GUIButton(GetGUIState(), *position, MonoGUIContentToTempNative(content), native) ? 1 : 0;
}
Bool GUI_Get_Custom_PropUsePageScrollbars()
{
    return 1;
}
Void GUI_CUSTOM_InternalRepaintEditorWindow() {}

Void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect(I4 windowID, RectRef value)
{
    *value = IMGUI::GetWindowRect(GetGUIState(), windowID);
}
Void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(I4 windowID, RectRef rect)
{
    IMGUI::MoveWindowFromLayout(GetGUIState(), windowID, *rect);
}

// ------------------------------------------------------------------------ styles

Void GUIStyleState_CUSTOM_Init(Obj self)
{
    // With a null wrapper nothing is allocated, as there would be no slot to hold the record and
    // nobody to release it.
    if (self != nullptr)
        NativeSlot<GUIStyleState>(self) = new GUIStyleState();
}
Void GUIStyleState_CUSTOM_Cleanup(Obj self)
{
    if (self == nullptr || NativeSlot<GUIStyleState>(self) == nullptr)
        return;
    delete NativeSlot<GUIStyleState>(self);
    // Clearing the slot makes a repeated Cleanup return at the test above, and a later Ref on this
    // object raises instead of reaching freed memory.
    NativeSlot<GUIStyleState>(self) = nullptr;
}
Void GUIStyle_CUSTOM_Init(Obj self)
{
    if (self != nullptr)
        NativeSlot<GUIStyle>(self) = new GUIStyle();
}
Void GUIStyle_CUSTOM_Cleanup(Obj self)
{
    if (self == nullptr || NativeSlot<GUIStyle>(self) == nullptr)
        return;
    delete NativeSlot<GUIStyle>(self);
    NativeSlot<GUIStyle>(self) = nullptr;
}
Obj GUIStyle_Get_Custom_PropName(Obj self)
{
    return NewText(Ref<GUIStyle>(self).m_Name.c_str());
}
Void GUIStyle_CUSTOM_INTERNAL_CALL_GetRectOffsetPtr(Obj self, I4 index, PtrRef value)
{
    GUIStyle& style = Ref<GUIStyle>(self);
    // The order of this array is the meaning of the index: 2 gives the address of m_Padding. The
    // pointer leads into the style record itself, so writes through it change the style directly,
    // and it is valid only as long as that record lives.
    RectOffset* offsets[4] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    // An index outside the four offsets would hand out memory past the style.
    if (index < 0 || index > 3)
        Scripting::RaiseArgumentException("rect offset index %d is not 0 (border), 1 (margin), 2 (padding) or "
                                          "3 (overflow)",
                                          index);
    *value = offsets[index];
}
I4 GUIStyle_Get_Custom_PropImagePosition(Obj self)
{
    return Ref<GUIStyle>(self).m_ImagePosition;
}
Bool GUIStyle_Get_Custom_PropWordWrap(Obj self)
{
    return Ref<GUIStyle>(self).m_WordWrap ? 1 : 0;
}
R4 GUIStyle_Get_Custom_PropFixedWidth(Obj self)
{
    return Ref<GUIStyle>(self).m_FixedWidth;
}
R4 GUIStyle_Get_Custom_PropFixedHeight(Obj self)
{
    return Ref<GUIStyle>(self).m_FixedHeight;
}
Bool GUIStyle_Get_Custom_PropStretchWidth(Obj self)
{
    return Ref<GUIStyle>(self).m_StretchWidth ? 1 : 0;
}
Void GUIStyle_Set_Custom_PropStretchWidth(Obj self, Bool value)
{
    Ref<GUIStyle>(self).m_StretchWidth = value != 0;
}
Bool GUIStyle_Get_Custom_PropStretchHeight(Obj self)
{
    return Ref<GUIStyle>(self).m_StretchHeight ? 1 : 0;
}
Void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2(Ptr style, RectRef position, Obj content, I4 controlID, Bool on)
{
    StyleAt(style).Draw(GetGUIState(), *position, MonoGUIContentToTempNative(content), controlID, on != 0);
}
Void GUIStyle_CUSTOM_SetDefaultFont(Obj font)
{
    // A null wrapper, a wrapper whose engine object is gone and an object that is not a Font all
    // end as a null default font; none of them raises.
    Object* object = font ? Scripting::GetCachedPtrFromScriptingWrapper(font) : nullptr;
    TextRendering::Font* native =
        object && object->Is<TextRendering::Font>() ? static_cast<TextRendering::Font*>(object) : nullptr;
    GUIStyle::SetDefaultFont(native);
}
Void GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints(Ptr style, Obj content, Vector2Ref constraints,
                                                                    Vector2Ref value)
{
    *value = StyleAt(style).CalcSizeWithConstraints(MonoGUIContentToTempNative(content), *constraints);
}
R4 GUIStyle_CUSTOM_Internal_CalcHeight(Ptr style, Obj content, R4 width)
{
    return StyleAt(style).CalcHeight(MonoGUIContentToTempNative(content), width);
}
Void GUIStyle_CUSTOM_Internal_CalcMinMaxWidth(Ptr style, Obj content, R4Ref minWidth, R4Ref maxWidth)
{
    StyleAt(style).CalcMinMaxWidth(MonoGUIContentToTempNative(content), minWidth, maxWidth);
}

// ------------------------------------------------------------------------ utility

R4 GUIUtility_CUSTOM_Internal_GetPixelsPerPoint()
{
    return GetGUIState().m_PixelsPerPoint;
}
I4 GUIUtility_CUSTOM_GetControlID(I4 hint, I4 focusType)
{
    return GetGUIState().GetControlID(hint, focusType);
}
I4 GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(I4 hint, I4 focusType, RectRef rect)
{
    return GetGUIState().GetControlID(hint, focusType, *rect);
}
I4 GUIUtility_CUSTOM_Internal_GetHotControl()
{
    // The hot control is read from the eternal state, which the displays share, but a change goes
    // through SetHotControl of the state being served. Assigning the field directly would skip
    // that method.
    return GetEternalGUIState().m_HotControl;
}
Void GUIUtility_CUSTOM_Internal_SetHotControl(I4 value)
{
    GetGUIState().SetHotControl(value);
}
Obj GUIUtility_Get_Custom_PropSystemCopyBuffer()
{
    return NewText(GetCopyBuffer().c_str());
}
Void GUIUtility_Set_Custom_PropSystemCopyBuffer(Obj value)
{
    SetCopyBuffer(Text(value));
}
Obj GUIUtility_CUSTOM_Internal_GetDefaultSkin(I4 skinMode)
{
    // Every GUI pass asks: a missing skin is reported when it goes missing, not
    // several times a frame.
    static bool s_Reported = false;
    ScriptingObjectPtr skin = GetDefaultSkin(skinMode);
    if (skin == nullptr && !s_Reported)
        ErrorString("Failed to find default skin in editor resources!");
    // Finding the skin resets the flag, so a later loss is reported again: the results missing,
    // missing, found, missing log on the first and the fourth call.
    s_Reported = skin == nullptr;
    return skin;
}
Void GUIUtility_CUSTOM_Internal_ExitGUI() {}
I4 GUIUtility_CUSTOM_Internal_GetGUIDepth()
{
    return GetGUIState().m_OnGUIDepth;
}

// ------------------------------------------------------------------------ clip

Void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2Ref point)
{
    *point = GetGUIState().m_Clip.Unclip(*point);
}
Void GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix(Matrix4x4Ref value)
{
    *value = GetGUIState().m_Clip.GetUserMatrix();
}
Void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(Matrix4x4Ref value)
{
    GUIState& state = GetGUIState();
    // The clip needs an event along with the matrix. When the state has none, this default event
    // takes its place. It is a named local so that both branches are lvalues and the conditional
    // selects the current event itself, not a temporary copy.
    InputEvent none;
    state.m_Clip.SetUserMatrix(state.m_Event ? *state.m_Event : none, *value);
}

// ------------------------------------------------------------------------ dispatch hooks

// The script classes themselves: the module's assembly need not be among the
// ones the script manager opened by name.
template <class T> ScriptingClassPtr IMGUIClass()
{
    return reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get()));
}
template <class T> ScriptingMethodPtr IMGUIMethod(const char* method, int parameterCount)
{
    // The lookup matches name and parameter count, so a managed method that gains or loses a
    // parameter is no longer found and the count in the hook has to change with it. A missing
    // class gives a null method.
    ScriptingClassPtr klass = IMGUIClass<T>();
    return klass ? scripting_class_get_method_from_name(klass, method, parameterCount) : nullptr;
}

void MakeMasterEventCurrent(int displayIndex)
{
    // The pattern of the hooks that return nothing: arguments are added in the order of the
    // managed parameters, and since no exception is taken back here, the invocation is told to log
    // it.
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::Event>("Internal_MakeMasterEventCurrent", 1));
    invocation.AddInt(displayIndex);
    invocation.m_LogException = true;
    invocation.Invoke();
}
void BeginGUI(int skinMode, int instanceID, int layoutType)
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUIUtility>("BeginGUI", 3));
    invocation.AddInt(skinMode);
    invocation.AddInt(instanceID);
    invocation.AddInt(layoutType);
    invocation.m_LogException = true;
    invocation.Invoke();
}
void EndGUI(int layoutType)
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUIUtility>("EndGUI", 1));
    invocation.AddInt(layoutType);
    invocation.m_LogException = true;
    invocation.Invoke();
}
// The hot control was taken or released: the script side's capture notices.
void TakeCapture()
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUIUtility>("TakeCapture", 0));
    invocation.m_LogException = true;
    invocation.Invoke();
}
void RemoveCapture()
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUIUtility>("RemoveCapture", 0));
    invocation.m_LogException = true;
    invocation.Invoke();
}
// Logging is off because the exception goes back to the dispatch, which can ask
// EndGUIFromException whether it was only an early exit and report it through LogGUIException
// otherwise. The out parameter is written on success too, as null, so a stale value from an
// earlier call does not survive.
bool InvokeOnGUI(const GUIScriptCall& call, ScriptingObject** exception)
{
    ScriptingInvocation invocation(reinterpret_cast<ScriptingObjectPtr>(call.instance),
                                   reinterpret_cast<ScriptingMethodPtr>(call.method));
    invocation.m_LogContextInstanceID = call.instanceID;
    invocation.m_LogException = false;
    ScriptingExceptionPtr thrown = nullptr;
    invocation.Invoke(&thrown);
    *exception = reinterpret_cast<ScriptingObject*>(thrown);
    return thrown == nullptr;
}
bool EndGUIFromException(ScriptingObject* exception)
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUIUtility>("EndGUIFromException", 1));
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    invocation.m_LogException = true;
    // The managed side decides: true means the exception was a deliberate exit from the GUI and
    // not an error.
    return invocation.InvokeBool();
}
void ForgetGUITarget(int instanceID)
{
    // Layouts are cached on the script side by instance id, so an id whose object is gone has to
    // be dropped there explicitly or its cache would stay.
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUILayoutUtility>("ForgetLayout", 1));
    invocation.AddInt(instanceID);
    invocation.m_LogException = true;
    invocation.Invoke();
}
int GUIDisplayTarget(ScriptingClass* scriptClass)
{
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUITargetAttribute>("GetGUITargetAttrValue", 2));
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(
        scripting_class_get_object(reinterpret_cast<ScriptingClassPtr>(scriptClass))));
    invocation.AddString("OnGUI");
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    const int mask = invocation.InvokeInt(&exception);
    // The result is a bit mask of displays. Without the attribute the managed side answers -1, and
    // that or an exception becomes 1, which is display 0 alone; an attribute value of 2 is
    // returned as it is and means display 1.
    return exception != nullptr || mask == -1 ? 1 : mask;
}
int BehaviourDisplayMask(MonoBehaviour& behaviour)
{
    return behaviour.GetGUIDisplayMask();
}
bool CallWindowDelegate(const IMGUI::GUIWindowCall& call, ScriptingObject** exception)
{
    // Eight arguments are added below, matching the count in the lookup. They are positional, so
    // adding them in another order would reach the wrong parameters of CallWindowDelegate.
    ScriptingInvocation invocation(IMGUIMethod<OrreryEngine::GUI>("CallWindowDelegate", 8));
    invocation.AddObject(call.function);
    invocation.AddInt(call.id);
    invocation.AddInt(call.instanceID);
    invocation.AddObject(call.skin);
    invocation.AddInt(call.forceRect ? 1 : 0);
    invocation.AddFloat(call.width);
    invocation.AddFloat(call.height);
    invocation.AddObject(call.style);
    invocation.m_LogException = false;
    ScriptingExceptionPtr thrown = nullptr;
    invocation.Invoke(&thrown);
    *exception = reinterpret_cast<ScriptingObject*>(thrown);
    return thrown == nullptr;
}
void LogGUIException(ScriptingObject* exception, int instanceID)
{
    Scripting::LogException(reinterpret_cast<ScriptingExceptionPtr>(exception), instanceID);
}
const GUIStyle* NativeStyleOf(ScriptingObject* style)
{
    Obj object = reinterpret_cast<Obj>(style);
    // Unlike Ref, this answers null for a null or released style instead of raising, since native
    // code asks here and not a script.
    return object ? NativeSlot<GUIStyle>(object) : nullptr;
}
ScriptingClass* GUIStyleClass()
{
    return reinterpret_cast<ScriptingClass*>(IMGUIClass<OrreryEngine::GUIStyle>());
}

// The behaviours' side of the dispatch: "OnGUI" of the bound script between
// the begin and the end of a GUI pass.
int BehaviourInstanceID(MonoBehaviour& behaviour)
{
    return behaviour.GetInstanceID();
}
bool IsAlive(int instanceID)
{
    // Asked by id and not by pointer, so the question can still be put after the behaviour was
    // destroyed.
    return Object::IDToPointer(instanceID) != nullptr;
}
// Runs one GUI pass for a behaviour. It returns false without calling the script when there is no
// GUI manager, no script cache, no OnGUI method or no living instance. Otherwise the manager
// supplies the behaviour's own ObjectGUIState and the call record carries method, instance and id
// into MonoBehaviourDoGUI.
bool BehaviourDoGUI(MonoBehaviour& behaviour, int layoutType, int skinMode, int displayIndex)
{
    GUIManager* manager = GetGUIManagerPtr();
    MonoScriptCache* cache = behaviour.GetScriptCache();
    if (manager == nullptr || cache == nullptr || cache->methods[MonoScriptCache::kGUI] == nullptr ||
        !behaviour.IsInstanceAlive())
        return false;
    GUIScriptCall call;
    call.method = reinterpret_cast<ScriptingMethod*>(cache->methods[MonoScriptCache::kGUI]);
    call.instance = reinterpret_cast<ScriptingObject*>(behaviour.GetInstance());
    call.instanceID = behaviour.GetInstanceID();
    return MonoBehaviourDoGUI(displayIndex, manager->GetObjectGUIState(behaviour), layoutType, skinMode, call);
}
} // namespace imgui_bindings

// ---------------------------------------------------------------------------- content and skin

namespace
{
GUIContent* s_TempGUIContent = nullptr;
int s_SkinObject = 0; // instance id of the built-in skin (index 0)

void BorrowManagedString(ScriptingObjectPtr text, UTF16String& target)
{
    ScriptingStringPtr string = reinterpret_cast<ScriptingStringPtr>(text);
    if (string == nullptr)
    {
        target.BorrowString(nullptr, 0);
        return;
    }
    // Points at the characters inside the managed string and copies nothing, so the target is
    // usable only while that string is alive. The length counts UTF-16 units, not characters.
    target.BorrowString(reinterpret_cast<const UTF16*>(scripting_string_chars(string)),
                        scripting_string_length(string));
}
} // namespace

void MonoGUIContentToNative(ScriptingObjectPtr content, GUIContent& native)
{
    using namespace imgui_bindings;
    if (content == nullptr)
    {
        WarningString("GUIContent is null. Use GUIContent.none.");
        // The target may still hold the previous conversion, as the shared content does, so the
        // text, tooltip and image are each cleared; otherwise a null content would draw the last
        // label again.
        native.m_Text.BorrowString(nullptr, 0);
        native.m_Tooltip.BorrowString(nullptr, 0);
        native.m_Image = PPtr<Texture>();
        return;
    }
    BorrowManagedString(FieldAt(content, kContentTextOffset), native.m_Text);
    BorrowManagedString(FieldAt(content, kContentTooltipOffset), native.m_Tooltip);
    Obj image = FieldAt(content, kContentImageOffset);
    // An image wrapper without an engine object, or with one that is not a Texture, converts to an
    // empty reference just like a missing image.
    Object* texture = image ? Scripting::GetCachedPtrFromScriptingWrapper(image) : nullptr;
    native.m_Image =
        texture && texture->Is<Texture>() ? PPtr<Texture>(static_cast<Texture*>(texture)) : PPtr<Texture>();
}

GUIContent& MonoGUIContentToTempNative(ScriptingObjectPtr content)
{
    if (s_TempGUIContent == nullptr)
        s_TempGUIContent = new GUIContent();
    MonoGUIContentToNative(content, *s_TempGUIContent);
    return *s_TempGUIContent;
}

ScriptingObjectPtr GetBuiltinSkin(int index)
{
    if (index != 0)
        return nullptr;
    // The skin is remembered by instance id, not by pointer. If it was destroyed since the last
    // call, the lookup gives null and the block below loads it again.
    Object* skin = s_SkinObject != 0 ? Object::IDToPointer(s_SkinObject) : nullptr;
    if (skin == nullptr)
    {
        s_SkinObject = 0;
        if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
            if (builtins->GetResourceInstanceID(TypeOf<MonoBehaviour>(), imgui_bindings::kSkinResourceName) != 0)
            {
                // A record binds its script while it is read only when the script is loaded already.
                if (builtins->GetResourceInstanceID(TypeOf<MonoScript>(), imgui_bindings::kSkinScriptName) != 0)
                    builtins->GetResource(TypeOf<MonoScript>(), imgui_bindings::kSkinScriptName);
                if (Object* loaded = builtins->GetResource(TypeOf<MonoBehaviour>(), imgui_bindings::kSkinResourceName))
                    s_SkinObject = loaded->GetInstanceID();
            }
        skin = s_SkinObject != 0 ? Object::IDToPointer(s_SkinObject) : nullptr;
    }
    // The resource is used only if it really is a MonoBehaviour; what scripts receive is its
    // managed instance, which is null when its script could not be bound.
    MonoBehaviour* behaviour = skin && skin->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(skin) : nullptr;
    return behaviour ? behaviour->GetInstance() : nullptr;
}

ScriptingObjectPtr GetDefaultSkin(int)
{
    return GetBuiltinSkin(0);
}

// The second expansion defines one registration function per listed call, which ties the managed
// request text to the native address. The cast drops the function's type, so nothing at run time
// would notice a managed signature that disagrees with the list.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    void Register_OrreryEngine_##Class##_##Member()                                                                    \
    {                                                                                                                  \
        binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&imgui_bindings::NativeName));         \
    }
#include "Scripts/Engine/IMGUI/IMGUIInternalCalls.def"
#undef ORRERY_ICALL

namespace imgui_bindings
{
// The master event sits in a static field, a root the collector never frees, so
// its native record is released before the objects go at shut-down.
void ReleaseMasterEvent()
{
    OrreryEngine::Event*& master = OrreryEngine::Event::s_MasterEvent;
    if (master == nullptr)
        return;
    // Cleanup also removes the event from the display states that point at it. The current event
    // is cleared below only when it is the master itself; another event there belongs to somebody
    // else.
    Event_CUSTOM_Cleanup(reinterpret_cast<Obj>(master));
    if (OrreryEngine::Event::s_Current == master)
        OrreryEngine::Event::s_Current = nullptr;
    master = nullptr;
}
} // namespace imgui_bindings

void RegisterIMGUIBindings()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Register_OrreryEngine_##Class##_##Member();
#include "Scripts/Engine/IMGUI/IMGUIInternalCalls.def"
#undef ORRERY_ICALL
    using namespace imgui_bindings;
    // The native GUI reaches scripts solely through this table and the one below, which keeps the
    // GUI module free of direct calls to this code.
    GUIScriptHooks& hooks = GetGUIScriptHooks();
    hooks.makeMasterEventCurrent = &MakeMasterEventCurrent;
    hooks.takeCapture = &TakeCapture;
    hooks.removeCapture = &RemoveCapture;
    hooks.beginGUI = &BeginGUI;
    hooks.endGUI = &EndGUI;
    hooks.invokeOnGUI = &InvokeOnGUI;
    hooks.endGUIFromException = &EndGUIFromException;
    hooks.logException = &LogGUIException;
    hooks.nativeStyleOf = &NativeStyleOf;
    hooks.guiStyleClass = &GUIStyleClass;
    hooks.forgetGUITarget = &ForgetGUITarget;
    hooks.guiDisplayTarget = &GUIDisplayTarget;
    hooks.callWindowDelegate = &CallWindowDelegate;
    // The GUI held the mouse: the scene's mouse events leave it alone this frame.
    hooks.setMouseUsed = [] { OrreryEngine::SendMouseEvents::SetMouseMoved(); };
    GUIBehaviourAccess& access = GetGUIBehaviourAccess();
    access.getInstanceID = &BehaviourInstanceID;
    access.getDisplayMask = &BehaviourDisplayMask;
    access.isAlive = &IsAlive;
    access.getUseGUILayout = [](MonoBehaviour& behaviour) { return behaviour.GetUseGUILayout(); };
    access.doGUI = &BehaviourDoGUI;
    static bool s_ReleaseRegistered = false;
    // Registration may run more than once, for example per test suite, but the shutdown callback
    // should be added once. The flag takes the result of Register, so a failed attempt is repeated
    // on the next call.
    if (!s_ReleaseRegistered)
        s_ReleaseRegistered = GlobalCallbacks::Get().shutdownBeforeCleanupAllObjects.Register(&ReleaseMasterEvent);
}
