/*
 * Implements immediate-mode GUI support on top of native calls: events, content, styles, skins,
 * clipping, control ids, the basic controls and the slider. BeginGUI selects the skin and optional
 * layout, controls then act according to the current event's type, and EndGUI runs the layout and
 * releases the pass. Much of the state is static and shared by all controls, such as the current
 * event, the skin, the reusable contents and the page-step deadline. Slider drags live in a state
 * object found by control id, because the handler itself is rebuilt for each call. Registration
 * exposes the classes to managed code and then fills the shared contents and hashes.
 */
#include "Scripts/Engine/IMGUI/IMGUIClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/IMGUI/GUILayout.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/Toolkit/Delegate.h"
#include "corvid/corvid.h"

#include <chrono>
#include <string>

// The managed half of every IMGUI internal call: one binding slot per line,
// resolved by its request text on first use.
namespace imgui_icalls
{
// Short type names for writing the call signatures, kept inside this namespace so that names such
// as Bool and Void do not spread into the engine.
typedef corvid::Object* Obj;
// Booleans cross the native boundary as one byte, which is why the wrappers below compare results
// with zero and pass 1 or 0 instead of a C++ bool.
typedef uint8_t Bool;
typedef int32_t I4;
typedef uint16_t U2;
typedef float R4;
typedef void Void;
typedef void* Ptr;
typedef void** PtrRef;
typedef float* R4Ref;
typedef OrreryEngine::Rect* RectRef;
typedef OrreryEngine::Vector2* Vector2Ref;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Matrix4x4* Matrix4x4Ref;
// Each entry of the included list expands to one InternalCall object whose template argument is a
// function pointer type built from Return and Parameters. Those two must match the native
// signature, since the call is made through that pointer. Class and Member are accepted but not
// used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/IMGUI/IMGUIInternalCalls.def"
#undef ORRERY_ICALL
} // namespace imgui_icalls

// Yields the callable pointer of a slot, so a use reads IMGUI_ICALL(Name)(arguments). It is
// undefined again at the end.
#define IMGUI_ICALL(NativeName) imgui_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace imgui_detail
{
using math_support::AllocateManaged;
using math_support::FinalizeOwner;

const char* const kOutsideOnGUIMessage = "You can only call GUI functions from inside OnGUI.";
const char* const kNullContentMessage = "GUIContent is null. Use GUIContent.none.";
const char* const kNullImageMessage = "GUI.DrawTexture: texture is null";
const char* const kNoneText = "";
// 100-nanosecond ticks, as the runtime's DateTime counts them.
constexpr int64_t kTicksPerMillisecond = 10000;
// The pause between pressing the trough and the first automatic repeat: 250 * 10000 = 2,500,000
// ticks, a quarter of a second.
constexpr int64_t kFirstPageStepWait = 250 * kTicksPerMillisecond;
// The shorter pause between later repeats: 30 * 10000 = 300,000 ticks. Both waits must use the
// same unit as s_Clock, because they are added to its readings.
constexpr int64_t kPageStepRepeatWait = 30 * kTicksPerMillisecond;
// The least width and height, in GUI units, of the area that grabs a slider thumb. It widens only
// the hit test; the thumb is drawn at its own size.
constexpr float kMinThumbSelection = 12.0f;

// Reads a monotonic clock, so a change of the system time cannot hold back or hurry the page
// steps. The readings have no calendar meaning; only their differences count.
int64_t SteadyTicks()
{
    using namespace std::chrono;
    // Integer division turns nanoseconds into 100-nanosecond ticks and drops the rest: 1234 ns
    // gives 12 ticks.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}
// The time source for slider page stepping, replaceable through SetGUIClock.
// GUI::StaticConstructor calls it too, so it must not be null.
GUIClock s_Clock = &SteadyTicks;

corvid::String* Empty()
{
    return corvid::NewString("");
}

// The string hash the runtime gives a text, so control-id hints differ per kind.
int32_t TextHash(const char* text)
{
    // A polynomial hash with multiplier 31. "Box" goes 66, then 66 * 31 + 111 = 2157, then 2157 *
    // 31 + 120 = 66987. Letter case counts, so changing the spelling of a hint text changes the
    // hint.
    int32_t hash = 0;
    for (const char* c = text; *c; ++c)
        hash = hash * 31 + int32_t(static_cast<unsigned char>(*c));
    return hash;
}

void* NativeOf(corvid::IntPtr pointer)
{
    return pointer.value;
}

void* StylePtr(GUIStyle* style)
{
    // Raises the managed exception before m_Ptr is read, so a null style surfaces as a
    // NullReferenceException that the caller can catch.
    if (!style)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    return NativeOf(style->m_Ptr);
}
} // namespace imgui_detail

using namespace imgui_detail;

// Replaces the clock, with null restoring the steady one. A deadline already stored in
// GUI::nextScrollStepTime is not converted, so it stays on the old clock's scale until it is next
// written.
void SetGUIClock(GUIClock clock)
{
    s_Clock = clock ? clock : &SteadyTicks;
}

// ---------------------------------------------------------------------------------------------- Event

Event* Event::New(int32_t displayIndex)
{
    // Allocation and construction are separate steps here; a null allocation is passed back to the
    // caller unconstructed.
    Event* event = AllocateManaged<Event>();
    if (event)
        event->ConstructForDisplay(displayIndex);
    return event;
}
void Event::Construct()
{
    ConstructForDisplay(0);
}
// Shared by both constructors. The native Init receives the managed object itself and sets up its
// native side, which Finalize hands to the matching Cleanup.
void Event::ConstructForDisplay(int32_t displayIndex)
{
    IMGUI_ICALL(Event_CUSTOM_Init)(this, displayIndex);
}
void Event::Finalize(corvid::Object* object)
{
    FinalizeOwner(object, [](corvid::Object* event) { IMGUI_ICALL(Event_CUSTOM_Cleanup)(event); });
}
int32_t Event::get_rawType()
{
    return IMGUI_ICALL(Event_Get_Custom_PropRawType)(this);
}
int32_t Event::get_type()
{
    return IMGUI_ICALL(Event_Get_Custom_PropType)(this);
}
// The event type as one particular control should see it, which may differ from get_type.
// SliderHandler switches on this value, so that the native side can take the control id into
// account.
int32_t Event::GetTypeForControl(int32_t controlID)
{
    return IMGUI_ICALL(Event_CUSTOM_GetTypeForControl)(this, controlID);
}
Vector2 Event::get_mousePosition()
{
    Vector2 position;
    IMGUI_ICALL(Event_CUSTOM_Internal_GetMousePosition)(this, &position);
    return position;
}
int32_t Event::get_modifiers()
{
    return IMGUI_ICALL(Event_Get_Custom_PropModifiers)(this);
}
char16_t Event::get_character()
{
    // The native call returns an unsigned 16-bit value, cast here to a UTF-16 code unit. ToString
    // treats 0 as no character.
    return char16_t(IMGUI_ICALL(Event_Get_Custom_PropCharacter)(this));
}
corvid::String* Event::get_commandName()
{
    return static_cast<corvid::String*>(IMGUI_ICALL(Event_Get_Custom_PropCommandName)(this));
}
int32_t Event::get_keyCode()
{
    return IMGUI_ICALL(Event_Get_Custom_PropKeyCode)(this);
}
void Event::set_displayIndex(int32_t value)
{
    IMGUI_ICALL(Event_Set_Custom_PropDisplayIndex)(this, value);
}
bool Event::get_isKey()
{
    const int32_t type = get_type();
    return type == int32_t(EventType::keyDown) || type == int32_t(EventType::keyUp);
}
bool Event::get_isMouse()
{
    // Tests plain numbers: 0 to 3 as a range, then 16, 20 and 21. Equals, GetHashCode and ToString
    // all rely on this test to decide whether the mouse position is meaningful, so a change here
    // alters all three.
    const int32_t type = get_type();
    return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
}
void Event::Use()
{
    const int32_t type = get_type();
    // The warning does not stop the call: the event is still consumed below. Repaint and layout
    // are passes that every control has to see, so using them up is reported.
    if (type == int32_t(EventType::repaint) || type == int32_t(EventType::layout))
        Debug::LogWarning(math_support::Format("Event.Use() should not be called for events of type {0}", {type}));
    IMGUI_ICALL(Event_CUSTOM_Internal_Use)(this);
}
// Makes one long-lived event object current for a display. The object is created on first use and
// reused afterwards, so a reference kept from an earlier pass shows the data of the present one.
void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    if (!s_MasterEvent)
        s_MasterEvent = New(displayIndex);
    // Needed for a reused object, whose display index still comes from the previous call.
    s_MasterEvent->set_displayIndex(displayIndex);
    s_Current = s_MasterEvent;
    // The managed object and the native side must refer to the same event record, so its pointer
    // is handed over once the object is ready.
    IMGUI_ICALL(Event_CUSTOM_Internal_SetNativeEvent)(NativeOf(s_MasterEvent->m_NativeEvent));
}
bool Event::PopEvent(Event* target)
{
    // Fills the given event object; the result tells whether the native side had an event to
    // deliver.
    return IMGUI_ICALL(Event_CUSTOM_PopEvent)(target) != 0;
}
int32_t Event::GetHashCode()
{
    int32_t hash = 1;
    if (get_isKey())
        hash = get_keyCode();
    if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    // Key events hash their key code, mouse events their position, and the rest start from 1. The
    // modifiers are merged by OR: key code 97 with modifiers 2 gives 97 * 37 = 3589, then 3589 | 2
    // = 3591.
    return (hash * 37) | get_modifiers();
}
bool Event::Equals(corvid::Object* other)
{
    if (!other)
        return false;
    if (other == this)
        return true;
    // An exact class comparison, which also makes the cast below valid.
    if (other->klass != klass)
        return false;
    Event* event = static_cast<Event*>(other);
    // Bit 32 of the modifiers is masked out on both sides, so two events differing only in that
    // bit still compare as equal. All other modifier bits must match.
    if (get_type() != event->get_type() || (get_modifiers() & ~32) != (event->get_modifiers() & ~32))
        return false;
    if (get_isKey())
        return get_keyCode() == event->get_keyCode();
    if (get_isMouse())
        return Vector2::op_Equality(get_mousePosition(), event->get_mousePosition());
    // Events that are neither key nor mouse events have nothing further to compare, so two
    // distinct objects of such a type count as different even when type and modifiers agree. Only
    // the identity test above makes them equal.
    return false;
}
corvid::String* Event::ToString()
{
    using math_support::Format;
    const int32_t type = get_type();
    if (get_isKey())
    {
        // The character is printed as its number, not as a glyph, which keeps control characters
        // readable. Key events without a character use the shorter form below.
        if (get_character() != 0)
            return Format("Event:{0}   Character:{1}   Modifiers:{2}   KeyCode:{3}",
                          {type, int32_t(get_character()), get_modifiers(), get_keyCode()});
        return Format("Event:{0}   Modifiers:{1}   KeyCode:{2}", {type, get_modifiers(), get_keyCode()});
    }
    if (get_isMouse())
    {
        const Vector2 p = get_mousePosition();
        return Format("Event: {0}   Position: ({1}, {2}) Modifiers: {3}", {type, p.x, p.y, get_modifiers()});
    }
    // These two types are printed with their command name, converted to UTF-8 for the formatter.
    if (type == 13 || type == 14)
        return Format("Event: {0}  \"{1}\"", {type, std::string(corvid::ToUTF8(get_commandName()).c_str())});
    return Format("Event: {0}", {type});
}

// ---------------------------------------------------------------------------------------------- GUIContent

GUIContent* GUIContent::New()
{
    GUIContent* content = AllocateManaged<GUIContent>();
    if (content)
        content->Construct();
    return content;
}
GUIContent* GUIContent::NewWithText(corvid::String* text)
{
    GUIContent* content = AllocateManaged<GUIContent>();
    if (content)
        content->ConstructWithText(text);
    return content;
}
void GUIContent::Construct()
{
    m_Text = Empty();
    m_Tooltip = Empty();
}
void GUIContent::ConstructWithText(corvid::String* text)
{
    // Construct sets the text and tooltip first, and the fields given by the caller then replace
    // them. A null text is stored as it is.
    Construct();
    m_Text = text;
    m_Image = nullptr;
    m_Tooltip = Empty();
}
void GUIContent::ConstructFull(corvid::String* text, Texture* image, corvid::String* tooltip)
{
    Construct();
    m_Text = text;
    m_Image = image;
    m_Tooltip = tooltip;
}
void GUIContent::ConstructCopy(GUIContent* source)
{
    Construct();
    if (!source)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    // Copies the references only, so both contents share the same text, image and tooltip objects.
    m_Text = source->m_Text;
    m_Image = source->m_Image;
    m_Tooltip = source->m_Tooltip;
}
// Returns one shared content object to avoid an allocation per control. The next call overwrites
// it, so the result must be used up before another Temp call and must not be stored.
GUIContent* GUIContent::Temp(corvid::String* text)
{
    s_Text->m_Text = text;
    s_Text->m_Tooltip = Empty();
    return s_Text;
}
// Drops the references held by the shared contents, so that static fields do not keep the texts
// and textures of a finished pass alive. EndGUI calls this. StaticConstructor must have run first,
// because the objects are used without a null test.
void GUIContent::ClearStaticCache()
{
    s_Text->m_Text = nullptr;
    s_Text->m_Tooltip = Empty();
    s_Image->m_Image = nullptr;
    s_Image->m_Tooltip = Empty();
    s_TextImage->m_Text = nullptr;
    s_TextImage->m_Image = nullptr;
}
// Creates the contents that Temp and ClearStaticCache modify in place, and the one behind
// GUIContent.none. It runs at the end of the module's registration, before any control needs them.
void GUIContent::StaticConstructor()
{
    s_Text = New();
    s_Image = New();
    s_TextImage = New();
    s_None = NewWithText(corvid::NewString(kNoneText));
}

// ---------------------------------------------------------------------------------------------- styles

void GUIStyleState::Construct()
{
    IMGUI_ICALL(GUIStyleState_CUSTOM_Init)(this);
}
void GUIStyleState::Finalize(corvid::Object* object)
{
    FinalizeOwner(object,
                  [](corvid::Object* state)
                  {
                      // A state handed out by a style borrows the style's record.
                      if (!static_cast<GUIStyleState*>(state)->m_SourceStyle)
                          IMGUI_ICALL(GUIStyleState_CUSTOM_Cleanup)(state);
                  });
}

GUIStyle* GUIStyle::New()
{
    GUIStyle* style = AllocateManaged<GUIStyle>();
    if (style)
        style->Construct();
    return style;
}
void GUIStyle::Construct()
{
    IMGUI_ICALL(GUIStyle_CUSTOM_Init)(this);
}
void GUIStyle::Finalize(corvid::Object* object)
{
    FinalizeOwner(object, [](corvid::Object* style) { IMGUI_ICALL(GUIStyle_CUSTOM_Cleanup)(style); });
}
GUIStyle* GUIStyle::get_none()
{
    // Created on first use and then shared. A change made to the returned style is therefore seen
    // by everyone who uses it.
    if (!s_None)
        s_None = New();
    return s_None;
}
// Serves the style's offset fields through one routine: the caller passes its own cache member by
// reference and the index of the native offset. The native address is fetched on the first call,
// and later calls return the same wrapper object.
RectOffset* GUIStyle::OffsetWrapper(RectOffset*& cached, int32_t index)
{
    if (!cached)
    {
        void* native = nullptr;
        IMGUI_ICALL(GUIStyle_CUSTOM_INTERNAL_CALL_GetRectOffsetPtr)(this, index, &native);
        // The wrapper receives the style along with the address, because the offsets it points at
        // are obtained from that style's native record.
        cached = RectOffset::NewForStyle(this, corvid::IntPtr{native});
    }
    return cached;
}
corvid::String* GUIStyle::get_name()
{
    return static_cast<corvid::String*>(IMGUI_ICALL(GUIStyle_Get_Custom_PropName)(this));
}
int32_t GUIStyle::get_imagePosition()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropImagePosition)(this);
}
bool GUIStyle::get_wordWrap()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropWordWrap)(this) != 0;
}
float GUIStyle::get_fixedWidth()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropFixedWidth)(this);
}
float GUIStyle::get_fixedHeight()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropFixedHeight)(this);
}
bool GUIStyle::get_stretchWidth()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropStretchWidth)(this) != 0;
}
void GUIStyle::set_stretchWidth(bool value)
{
    IMGUI_ICALL(GUIStyle_Set_Custom_PropStretchWidth)(this, value ? 1 : 0);
}
bool GUIStyle::get_stretchHeight()
{
    return IMGUI_ICALL(GUIStyle_Get_Custom_PropStretchHeight)(this) != 0;
}
bool GUIStyle::get_isHeightDependantOnWidth()
{
    // A fixed height settles the matter first: with fixedHeight 20 the answer is false whatever
    // the wrapping. Otherwise the style must wrap words, and image position 2 is excluded.
    return get_fixedHeight() == 0.0f && get_wordWrap() && get_imagePosition() != 2;
}
void GUIStyle::Draw(Rect position, GUIContent* content, int32_t controlID, bool on)
{
    // A null content is logged and nothing is drawn, so it does not reach the native draw call. A
    // wrong call costs one missing element, not the whole pass.
    if (!content)
    {
        Debug::LogError(corvid::NewString("Style.Draw may not be called with GUIContent that is null."));
        return;
    }
    IMGUI_ICALL(GUIStyle_CUSTOM_INTERNAL_CALL_Internal_Draw2)
    (NativeOf(m_Ptr), &position, content, controlID, on ? 1 : 0);
}
Vector2 GUIStyle::CalcSizeWithConstraints(GUIContent* content, Vector2 constraints)
{
    // The native call writes its answer through the last pointer; the constraints are passed by
    // address but come from this method's own copy.
    Vector2 size;
    IMGUI_ICALL(GUIStyle_CUSTOM_INTERNAL_CALL_Internal_CalcSizeWithConstraints)
    (NativeOf(m_Ptr), content, &constraints, &size);
    return size;
}
float GUIStyle::CalcHeight(GUIContent* content, float width)
{
    return IMGUI_ICALL(GUIStyle_CUSTOM_Internal_CalcHeight)(NativeOf(m_Ptr), content, width);
}
void GUIStyle::CalcMinMaxWidth(GUIContent* content, float& minWidth, float& maxWidth)
{
    // Both results come back through the reference parameters, so the caller's variables are
    // overwritten.
    IMGUI_ICALL(GUIStyle_CUSTOM_Internal_CalcMinMaxWidth)(NativeOf(m_Ptr), content, &minWidth, &maxWidth);
}
void GUIStyle::SetDefaultFont(Object* font)
{
    IMGUI_ICALL(GUIStyle_CUSTOM_SetDefaultFont)(font);
}
corvid::String* GUIStyle::ToString()
{
    return math_support::Format("GUIStyle '{0}'", {std::string(corvid::ToUTF8(get_name()).c_str())});
}

// ---------------------------------------------------------------------------------------------- skin

void GUISkin::Construct()
{
    m_Settings = AllocateManaged<GUISettings>();
    ScriptableObject::Construct();
    // Starts with an array of one element, so that code reading the custom styles finds an array
    // and not null.
    m_CustomStyles = corvid::NewArray<GUIStyle*>(1);
}
// Installs the skin as the current one. The static reference and the default font are updated
// before the change notification, so its listeners already see the new skin.
void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
    // The delegate is null while nobody listens. It takes no arguments, hence the null argument
    // list.
    if (m_SkinChanged)
        m_SkinChanged->Invoke(nullptr);
}

// Looks up the display mask a GUI method was marked with, or -1 when the type, the name or the
// attribute is absent.
int32_t GUITargetAttribute::GetGUITargetAttrValue(corvid::ReflectionType* type, corvid::String* methodName)
{
    const corvid::Class* klass = type ? corvid_class_from_system_type(type) : nullptr;
    if (!klass || !methodName)
        return -1;
    const std::string name = corvid::ToUTF8(methodName).c_str();
    const corvid::Class* attributeClass = corvid::ClassOf<GUITargetAttribute>::Get();
    // The nearest declaration, then the ones it overrides (inherited attributes).
    bool found = false;
    // Goes from the class up through its parents and stops at the first attributed method. A
    // derived method without the attribute thus inherits it: if only the base declaration carries
    // 2, the result is 2.
    for (const corvid::Class* c = klass; c; c = c->parent)
        for (uint32_t m = 0; m < c->methodCount; ++m)
        {
            const corvid::Method& method = c->methods[m];
            // Matches by name alone and skips static methods. Parameters are not compared, so an
            // attributed overload of the same name also counts.
            if (!method.IsInstance() || !method.name || name != method.name)
                continue;
            found = true;
            for (uint32_t a = 0; a < method.attributeCount; ++a)
                if (method.attributes[a].klass == attributeClass)
                    return int32_t(method.attributes[a].intValue);
        }
    (void)found;
    return -1;
}

// ---------------------------------------------------------------------------------------------- clip

Matrix4x4 GUIClip::GetMatrix()
{
    Matrix4x4 m;
    IMGUI_ICALL(GUIClip_CUSTOM_INTERNAL_CALL_GetMatrix)(&m);
    return m;
}
void GUIClip::SetMatrix(Matrix4x4 m)
{
    IMGUI_ICALL(GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix)(&m);
}
Vector2 GUIClip::Unclip(Vector2 pos)
{
    // The point is passed by address and converted in place; since pos is a copy, the caller's
    // point stays as it was.
    IMGUI_ICALL(GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2)(&pos);
    return pos;
}

// ---------------------------------------------------------------------------------------------- utility

void GUIUtility::BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    // Must be stored before ResetGlobalState, which picks the default skin by this mode.
    s_SkinMode = skinMode;
    // Kept so that EndGUI can select this object's id list again after windows have selected their
    // own.
    s_OriginalID = instanceID;
    ResetGlobalState();
    if (useGUILayout != 0)
        GUILayoutUtility::Begin(instanceID);
}
// Closes a GUI pass: runs the layout if this was the layout event, selects the original id list,
// clears the shared contents and leaves the native pass. It pairs with BeginGUI, which stored the
// id used here.
void GUIUtility::EndGUI(int32_t layoutType)
{
    try
    {
        Event* current = Event::get_current();
        if (current && current->get_type() == int32_t(EventType::layout))
        {
            // Sizes are computed only in the layout event, after all entries have been collected.
            // Type 1 and type 2 choose different layout roots, and any other value computes none.
            if (layoutType == 1)
                GUILayoutUtility::Layout();
            else if (layoutType == 2)
                GUILayoutUtility::LayoutFromEditorWindow();
        }
        GUILayoutUtility::SelectIDList(s_OriginalID, false);
        GUIContent::ClearStaticCache();
    }
    catch (...)
    {
        // Stands in for a finally block: the native pass is left before the exception goes on. The
        // normal exit lies outside the try, so an exception raised there does not lead to a second
        // call.
        IMGUI_ICALL(GUIUtility_CUSTOM_Internal_ExitGUI)();
        throw;
    }
    IMGUI_ICALL(GUIUtility_CUSTOM_Internal_ExitGUI)();
}
bool GUIUtility::EndGUIFromException(corvid::Exception* exception)
{
    // The native pass is left first, whatever the exception is; only then is it decided whether
    // the caller should rethrow.
    IMGUI_ICALL(GUIUtility_CUSTOM_Internal_ExitGUI)();
    return ShouldRethrowException(exception);
}
bool GUIUtility::EndContainerGUIFromException(corvid::Exception*)
{
    return false;
}
bool GUIUtility::ProcessEvent(int32_t, corvid::IntPtr)
{
    return false;
}
bool GUIUtility::IsExitGUIException(corvid::Exception* exception)
{
    const corvid::Class* exitClass = corvid::ClassOf<ExitGUIException>::Get();
    // A call through reflection wraps the original exception, possibly several times, so the
    // wrappers are peeled off by class name while an inner exception exists. An ExitGUIException
    // inside two TargetInvocationExceptions is still recognised.
    while (exception && exception->klass && std::string(exception->klass->name) == "TargetInvocationException" &&
           exception->innerException)
        exception = exception->innerException;
    // Compares the exact class, which is enough because ExitGUIException is registered as sealed.
    // A null exception gives false.
    return exception && exception->klass == exitClass;
}
void GUIUtility::CheckOnGUI()
{
    // Depth counts the nested GUI passes, so zero or less means that no pass is open. The message
    // is passed as an argument to "%s" and not as the format, so its text is taken literally.
    if (IMGUI_ICALL(GUIUtility_CUSTOM_Internal_GetGUIDepth)() <= 0)
        corvid::RaiseException("System", "ArgumentException", "%s", kOutsideOnGUIMessage);
}
void GUIUtility::ResetGlobalState()
{
    // Null does not leave the pass without a skin: DoSetSkin replaces it with the default for
    // s_SkinMode.
    GUI::set_skin(nullptr);
    guiIsExiting = false;
    GUI::set_changed(false);
}
GUISkin* GUIUtility::GetDefaultSkin()
{
    return static_cast<GUISkin*>(IMGUI_ICALL(GUIUtility_CUSTOM_Internal_GetDefaultSkin)(s_SkinMode));
}
// Ids depend on the sequence of requests, so a control has to ask for its id in every event of a
// pass and not only when it draws. The hint helps to tell kinds of controls apart.
int32_t GUIUtility::GetControlID(int32_t hint, int32_t focusType)
{
    return IMGUI_ICALL(GUIUtility_CUSTOM_GetControlID)(hint, focusType);
}
int32_t GUIUtility::GetControlIDInRect(int32_t hint, int32_t focusType, Rect rect)
{
    return IMGUI_ICALL(GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2)(hint, focusType, &rect);
}
// The hot control is the one that has captured the mouse, with 0 meaning none. The slider sets it
// on a press, checks it while dragging and clears it on release.
int32_t GUIUtility::get_hotControl()
{
    return IMGUI_ICALL(GUIUtility_CUSTOM_Internal_GetHotControl)();
}
void GUIUtility::set_hotControl(int32_t value)
{
    IMGUI_ICALL(GUIUtility_CUSTOM_Internal_SetHotControl)(value);
}
corvid::Object* GUIUtility::GetStateObject(corvid::ReflectionType* type, int32_t controlID)
{
    return GUIStateObjects::GetStateObject(type, controlID);
}
float GUIUtility::get_pixelsPerPoint()
{
    return IMGUI_ICALL(GUIUtility_CUSTOM_Internal_GetPixelsPerPoint)();
}
corvid::String* GUIUtility::get_systemCopyBuffer()
{
    return static_cast<corvid::String*>(IMGUI_ICALL(GUIUtility_Get_Custom_PropSystemCopyBuffer)());
}
void GUIUtility::set_systemCopyBuffer(corvid::String* value)
{
    IMGUI_ICALL(GUIUtility_Set_Custom_PropSystemCopyBuffer)(value);
}
void GUIUtility::RotateAroundPivot(float angle, Vector2 pivotPoint)
{
    // The matrix is saved and replaced by the identity before the pivot is unclipped, so the
    // existing matrix does not influence that conversion. The final set_matrix brings it back as
    // part of the product.
    const Matrix4x4 m = GUI::get_matrix();
    GUI::set_matrix(Matrix4x4::get_identity());
    const Vector2 p = GUIClip::Unclip(pivotPoint);
    const Vector3 pivot(p.x, p.y, 0.0f);
    // Read from right to left: move the pivot to the origin, rotate about z, move back. The pivot
    // itself stays fixed, since it becomes zero before the rotation.
    const Matrix4x4 r = Matrix4x4::op_Multiply(
        Matrix4x4::TRS(pivot, Quaternion::Euler(0.0f, 0.0f, angle), Vector3(1.0f, 1.0f, 1.0f)),
        Matrix4x4::TRS(Vector3(-pivot.x, -pivot.y, -pivot.z), Quaternion::get_identity(), Vector3(1.0f, 1.0f, 1.0f)));
    // The rotation is multiplied on the left, so it acts after the transformation that was already
    // in force.
    GUI::set_matrix(Matrix4x4::op_Multiply(r, m));
}
void GUIUtility::ScaleAroundPivot(Vector2 scale, Vector2 pivotPoint)
{
    const Matrix4x4 m = GUI::get_matrix();
    const Vector2 p = GUIClip::Unclip(pivotPoint);
    const Vector3 pivot(p.x, p.y, 0.0f);
    // The same three steps with a scale, z staying at 1. With scale 2 and an unclipped pivot x of
    // 10, a point at x 15 becomes 5, then 10, then 20.
    const Matrix4x4 s = Matrix4x4::op_Multiply(
        Matrix4x4::TRS(pivot, Quaternion::get_identity(), Vector3(scale.x, scale.y, 1.0f)),
        Matrix4x4::TRS(Vector3(-pivot.x, -pivot.y, -pivot.z), Quaternion::get_identity(), Vector3(1.0f, 1.0f, 1.0f)));
    GUI::set_matrix(Matrix4x4::op_Multiply(s, m));
}

// ---------------------------------------------------------------------------------------------- GUI

void GUI::StaticConstructor()
{
    s_BoxHash = TextHash("Box");
    s_ButonHash = TextHash("Button");
    s_RepeatButtonHash = TextHash("repeatButton");
    s_SliderHash = TextHash("Slider");
    s_ToggleHash = TextHash("Toggle");
    s_ScrollviewHash = TextHash("scrollView");
    nextScrollStepTime = s_Clock();
}
GUISkin* GUI::get_skin()
{
    GUIUtility::CheckOnGUI();
    return s_Skin;
}
// Usable only inside a GUI pass. Null selects the default skin.
void GUI::set_skin(GUISkin* value)
{
    GUIUtility::CheckOnGUI();
    DoSetSkin(value);
}
void GUI::DoSetSkin(GUISkin* skin)
{
    // Tests the skin through Object's own conversion to bool and not by its pointer, so that
    // conversion decides what counts as a missing skin.
    if (!OrreryEngine::Object::op_Implicit(skin))
        skin = GUIUtility::GetDefaultSkin();
    s_Skin = skin;
    // If there is no default skin either, s_Skin ends up null and nothing is made current. Code
    // using s_Skin must allow for that, as ButtonText does.
    if (skin)
        skin->MakeCurrent();
}
Color GUI::get_color()
{
    Color value;
    IMGUI_ICALL(GUI_CUSTOM_INTERNAL_get_color)(&value);
    return value;
}
void GUI::set_color(Color value)
{
    IMGUI_ICALL(GUI_CUSTOM_INTERNAL_set_color)(&value);
}
Color GUI::get_contentColor()
{
    Color value;
    IMGUI_ICALL(GUI_CUSTOM_INTERNAL_get_contentColor)(&value);
    return value;
}
void GUI::set_changed(bool value)
{
    IMGUI_ICALL(GUI_Set_Custom_PropChanged)(value ? 1 : 0);
}
void GUI::Label(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    // StylePtr is evaluated before the native call is made, so a null style raises there. The
    // content is handed on unchecked.
    IMGUI_ICALL(GUI_CUSTOM_INTERNAL_CALL_DoLabel)(&position, content, StylePtr(style));
}
void GUI::Box(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    // Taken on every event, so the id sequence is the same in all events of a pass.
    const int32_t id = GUIUtility::GetControlID(s_BoxHash, int32_t(FocusType::Passive));
    // Only the repaint event draws; in other events the box does no more than claim its id.
    if (Event::get_current() && Event::get_current()->get_type() == int32_t(EventType::repaint))
    {
        // Called for its null check alone, as the result is dropped. It has to come before
        // style->Draw, which works on the style directly.
        StylePtr(style);
        style->Draw(position, content, id, false);
    }
}
bool GUI::ButtonText(Rect position, corvid::String* text)
{
    GUIUtility::CheckOnGUI();
    // Reads the skin directly because the pass has just been checked.
    GUISkin* skin = s_Skin;
    if (!skin)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    // The text travels in the shared temporary content, which is safe to overwrite again once
    // Button has returned.
    return Button(position, GUIContent::Temp(text), skin->get_button());
}
bool GUI::Button(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility::CheckOnGUI();
    return IMGUI_ICALL(GUI_CUSTOM_INTERNAL_CALL_DoButton)(&position, content, StylePtr(style)) != 0;
}
// First of a chain of overloads, each filling in one more default: scale mode 0, alpha blending
// on, aspect 0 for the texture's own, the current GUI colour, then no borders or rounding.
// DrawTextureRounded does the actual work.
void GUI::DrawTexture(Rect position, Texture* image)
{
    DrawTextureScaled(position, image, 0);
}
void GUI::DrawTextureScaled(Rect position, Texture* image, int32_t scaleMode)
{
    DrawTextureBlended(position, image, scaleMode, true);
}
void GUI::DrawTextureBlended(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend)
{
    DrawTextureAspect(position, image, scaleMode, alphaBlend, 0.0f);
}
void GUI::DrawTextureAspect(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect)
{
    DrawTextureBorder(position, image, scaleMode, alphaBlend, imageAspect, get_color(), 0.0f, 0.0f);
}
void GUI::DrawTextureBorder(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                            Color color, float borderWidth, float borderRadius)
{
    // Spreads the single border width over all four sides; the next overload does the same with
    // the radius for the four corners.
    DrawTextureBorders(position, image, scaleMode, alphaBlend, imageAspect, color,
                       Vector4(borderWidth, borderWidth, borderWidth, borderWidth), borderRadius);
}
void GUI::DrawTextureBorders(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                             Color color, Vector4 borderWidths, float borderRadius)
{
    DrawTextureRounded(position, image, scaleMode, alphaBlend, imageAspect, color, borderWidths,
                       Vector4(borderRadius, borderRadius, borderRadius, borderRadius));
}
void GUI::DrawTextureRounded(Rect position, Texture* image, int32_t scaleMode, bool alphaBlend, float imageAspect,
                             Color color, Vector4 borderWidths, Vector4 borderRadiuses)
{
    // Textures are drawn in the repaint event only, and without a current event nothing happens.
    // This comes before the texture test, so a null texture is reported once per repaint and not
    // in every event.
    if (!Event::get_current() || Event::get_current()->get_type() != int32_t(EventType::repaint))
        return;
    if (OrreryEngine::Object::op_Equality(image, nullptr))
    {
        Debug::LogWarning(corvid::NewString("null texture passed to GUI.DrawTexture"));
        return;
    }
    // An aspect of 0 stands for the texture's own proportions: 256 by 128 pixels gives 2. The cast
    // to float comes before the division, which would otherwise drop the fraction.
    if (imageAspect == 0.0f)
        imageAspect = float(image->get_width()) / float(image->get_height());
    const Vector4 zero(0.0f, 0.0f, 0.0f, 0.0f);
    // Any non-zero border width or corner radius selects the rounded-rectangle material, whatever
    // alphaBlend says. The flag only chooses between blending and plain copying for an ordinary
    // rectangle.
    Material* material = Vector4::op_Inequality(borderWidths, zero) || Vector4::op_Inequality(borderRadiuses, zero)
                             ? get_roundedRectMaterial()
                         : alphaBlend ? get_blendMaterial()
                                      : get_blitMaterial();
    Internal_DrawTextureArguments arguments;
    arguments.color = Color32::op_Implicit(color);
    arguments.borderWidths = borderWidths;
    arguments.cornerRadiuses = borderRadiuses;
    arguments.texture = image;
    arguments.material = material;
    // Fills the two rectangles in the argument record: where to draw on screen and which part of
    // the texture to use.
    CalculateScaledTextureRects(position, scaleMode, imageAspect, arguments.screenRect, arguments.sourceRect);
    Graphics::Internal_DrawTexture(&arguments);
}

// Works out the screen rectangle and the part of the texture, in 0 to 1 coordinates, for a scale
// mode. Mode 0 stretches, mode 1 crops and mode 2 fits. An unknown mode returns false and leaves
// both outputs untouched.
bool GUI::CalculateScaledTextureRects(Rect position, int32_t scaleMode, float imageAspect, Rect& outScreenRect,
                                      Rect& outSourceRect)
{
    const float destAspect = position.width / position.height;
    switch (scaleMode)
    {
    case 0:
        outScreenRect = position;
        outSourceRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
        return true;
    case 1:
        // Mode 1 fills the whole position and cuts off the excess equally on both sides. An image
        // of aspect 1 in a 200 by 100 area has s = 0.5 and shows the middle half of its height,
        // from 0.25 to 0.75.
        if (imageAspect < destAspect)
        {
            const float s = imageAspect / destAspect;
            outSourceRect = Rect(0.0f, (1.0f - s) * 0.5f, 1.0f, s);
        }
        else
        {
            // The image is wider than the area, so its sides are cut. Aspect 2 in a 100 by 100
            // area gives s = 0.5 and a source from x 0.25 to 0.75.
            const float s = destAspect / imageAspect;
            outSourceRect = Rect(0.5f - s * 0.5f, 0.0f, s, 1.0f);
        }
        outScreenRect = position;
        return true;
    case 2:
        // Mode 2 shows the whole image and centres it. Aspect 1 in a 200 by 100 area gives s =
        // 0.5: the image is 100 wide and starts 50 from the left edge.
        if (imageAspect < destAspect)
        {
            const float s = imageAspect / destAspect;
            outScreenRect = Rect(position.get_xMin() + (1.0f - s) * position.width * 0.5f, position.get_yMin(),
                                 s * position.width, position.height);
        }
        else
        {
            // The image is wider than the area, so the free space goes above and below. Aspect 2
            // in a 100 by 100 area is drawn 50 high, starting 25 down.
            const float s = destAspect / imageAspect;
            outScreenRect = Rect(position.get_xMin(), position.get_yMin() + (1.0f - s) * position.height * 0.5f,
                                 position.width, s * position.height);
        }
        outSourceRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
        return true;
    default:
        return false;
    }
}
float GUI::HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider,
                            GUIStyle* thumb)
{
    // A size of 0 makes the thumb a point on the scale and rules out page steps. An id of 0 lets
    // Slider take one.
    return Slider(position, value, 0.0f, leftValue, rightValue, slider, thumb, true, 0);
}
float GUI::Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb,
                  bool horiz, int32_t id)
{
    GUIUtility::CheckOnGUI();
    // Zero means that the caller has no id of its own. The id is taken before the event type is
    // looked at, so the sequence of ids stays the same in all events.
    if (id == 0)
        id = GUIUtility::GetControlIDInRect(s_SliderHash, int32_t(FocusType::Passive), position);
    // The handler lives for this call only. What must last from press to release is held in the
    // SliderState for this id and in GUI's static fields.
    SliderHandler handler{position, value, size, start, end, slider, thumb, horiz, id};
    return handler.Handle();
}
Material* GUI::get_blendMaterial()
{
    return static_cast<Material*>(IMGUI_ICALL(GUI_Get_Custom_PropBlendMaterial)());
}
Material* GUI::get_blitMaterial()
{
    return static_cast<Material*>(IMGUI_ICALL(GUI_Get_Custom_PropBlitMaterial)());
}
Material* GUI::get_roundedRectMaterial()
{
    return static_cast<Material*>(IMGUI_ICALL(GUI_Get_Custom_PropRoundedRectMaterial)());
}
bool GUI::get_usePageScrollbars()
{
    return IMGUI_ICALL(GUI_Get_Custom_PropUsePageScrollbars)() != 0;
}
void GUI::InternalRepaintEditorWindow()
{
    IMGUI_ICALL(GUI_CUSTOM_InternalRepaintEditorWindow)();
}

// Runs one window's function inside its own layout and skin, then returns to the previous skin. On
// the layout event the window's layout is computed after the function has added its entries.
void GUI::CallWindowDelegate(WindowFunction* func, int32_t id, int32_t instanceID, GUISkin* skin, int32_t forceRect,
                             float width, float height, GUIStyle* style)
{
    (void)instanceID;
    // Comes before BeginWindow, so that the window's layout is recorded under its own id.
    GUILayoutUtility::SelectIDList(id, true);
    GUISkin* previous = get_skin();
    const bool layout = Event::get_current() && Event::get_current()->get_type() == int32_t(EventType::layout);
    if (layout)
    {
        GUILayoutOptions* options = nullptr;
        // With forceRect set, the window is held to the given size by a width and a height option;
        // otherwise its options stay null. Options are built for the layout event only.
        if (forceRect != 0)
        {
            options = corvid::NewArray<GUILayoutOption*>(2);
            options->Data()[0] = GUILayout::Width(width);
            options->Data()[1] = GUILayout::Height(height);
        }
        GUILayoutUtility::BeginWindow(id, style, options);
    }
    else
        GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
    // Set before the window function runs, so its controls are drawn with the window's skin. A
    // null skin means the default one.
    set_skin(skin);
    if (!func)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    // The delegate takes an array of pointers to its arguments, so the address of id is passed and
    // not its value.
    void* arguments[1] = {&id};
    func->Invoke(arguments);
    if (layout)
        GUILayoutUtility::Layout();
    set_skin(previous);
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    Rect rect;
    IMGUI_ICALL(GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_GetWindowRect)(windowID, &rect);
    return rect;
}
void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect rect)
{
    IMGUI_ICALL(GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow)(windowID, &rect);
}

// ---------------------------------------------------------------------------------------------- slider

namespace imgui_detail
{
// The event the running pass serves; a missing one is a null reference, not a crash.
Event* CurrentEvent()
{
    Event* current = Event::get_current();
    if (!current)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    return current;
}
} // namespace imgui_detail

// Handles the current event for one slider and returns the value to use from now on. The caller
// keeps that value; the handler stores only drag data. With either style missing, the value comes
// back unchanged.
float SliderHandler::Handle()
{
    if (!slider || !thumb)
        return currentValue;
    switch (CurrentEventType())
    {
    case int32_t(EventType::mouseDown):
        return OnMouseDown();
    case int32_t(EventType::mouseUp):
        return OnMouseUp();
    case int32_t(EventType::mouseDrag):
        return OnMouseDrag();
    case int32_t(EventType::repaint):
        return OnRepaint();
    default:
        return currentValue;
    }
}
float SliderHandler::OnMouseDown()
{
    Event* event = CurrentEvent();
    // A press outside the slider, or on an empty one, is not consumed and remains available to
    // other controls.
    if (!position.Contains(event->get_mousePosition()) || IsEmptySlider())
        return currentValue;
    // Zero marks an ordinary drag. Page stepping sets 1 or -1 further down, and OnRepaint uses the
    // difference to decide whether to release the mouse.
    GUI::scrollTroughSide = 0;
    // Captures the mouse, so later drag and release events reach this slider even when the pointer
    // leaves it.
    GUIUtility::set_hotControl(id);
    event->Use();
    if (ThumbSelectionRect().Contains(event->get_mousePosition()))
    {
        // Gripping the thumb does not change the value, so changed is not set and the value is
        // returned as it came. The drag itself starts from the clamped value.
        StartDraggingWithValue(Clamp(currentValue));
        return currentValue;
    }
    GUI::set_changed(true);
    // A thumb filling the whole trough leaves no pixel to move it by: the value stays.
    if (ValuesPerPixel() == 0.0f)
        return currentValue;
    // Without page steps, a press in the trough centres the thumb on the pointer and starts a drag
    // at once.
    if (!SupportsPageMovements())
    {
        const float value = ValueForCurrentMousePosition();
        // The drag starts from the unclamped value while the clamped one is returned. After a
        // press giving -5 on a scale from 0, the pointer must move 5 units before the value leaves
        // 0, so pointer and thumb stay aligned.
        StartDraggingWithValue(value);
        return Clamp(value);
    }
    // OnMouseUp leaves this flag as it was, so a drag that ended earlier may still have it set.
    // Clearing it keeps OnMouseDrag from moving the thumb while paging.
    State()->isDragging = false;
    GUI::nextScrollStepTime = s_Clock() + kFirstPageStepWait;
    // Remembers the side of the press before the value changes. OnRepaint goes on stepping only
    // while the pointer stays on that side.
    GUI::scrollTroughSide = CurrentScrollTroughSide();
    return PageMovementValue();
}
float SliderHandler::OnMouseDrag()
{
    // Both tests are needed: the capture shows that the press belonged to this slider, the flag
    // that it was a drag and not a page step.
    if (GUIUtility::get_hotControl() != id)
        return currentValue;
    SliderState* state = State();
    if (!state->isDragging)
        return currentValue;
    GUI::set_changed(true);
    CurrentEvent()->Use();
    const float perPixel = ValuesPerPixel();
    if (perPixel == 0.0f)
        return currentValue;
    // Measured from the start of the drag and not from the last event, so rounding does not add up
    // and the thumb follows again after an overshoot. At 1.8 pixels per unit, moving 36 pixels
    // from a start value of 20 gives 40.
    return Clamp(state->dragStartValue + (MousePosition() - state->dragStartPos) / perPixel);
}
float SliderHandler::OnMouseUp()
{
    // Only the slider that captured the mouse consumes the release and gives up the capture; the
    // value stays as it is.
    if (GUIUtility::get_hotControl() == id)
    {
        CurrentEvent()->Use();
        GUIUtility::set_hotControl(0);
    }
    return currentValue;
}
float SliderHandler::OnRepaint()
{
    // The trough is drawn first, so that the thumb lies on top of it.
    slider->Draw(position, GUIContent::get_none(), id, false);
    if (!IsEmptySlider())
        thumb->Draw(ThumbRect(), GUIContent::get_none(), id, false);
    const Vector2 mouse = CurrentEvent()->get_mousePosition();
    // What follows is the automatic repeat of page steps. It runs only while this slider holds the
    // mouse and the pointer is over it.
    if (GUIUtility::get_hotControl() != id || !position.Contains(mouse) || IsEmptySlider())
        return currentValue;
    if (ThumbRect().Contains(mouse))
    {
        // The thumb has reached the pointer. A paging press is finished by releasing the capture,
        // while a normal drag, marked by side 0, must keep it.
        if (GUI::scrollTroughSide != 0)
            GUIUtility::set_hotControl(0);
        return currentValue;
    }
    // The repeat depends on time and not on mouse movement, so another repaint is requested to get
    // back here while the button is held.
    GUI::InternalRepaintEditorWindow();
    const int64_t now = s_Clock();
    if (now < GUI::nextScrollStepTime)
        return currentValue;
    // The pointer is now on the other side of the thumb's near edge, so stepping stops instead of
    // going back and forth.
    if (CurrentScrollTroughSide() != GUI::scrollTroughSide)
        return currentValue;
    // Counted from now and not from the old deadline, so a late repaint brings one step and not
    // several to catch up.
    GUI::nextScrollStepTime = now + kPageStepRepeatWait;
    if (SupportsPageMovements())
    {
        State()->isDragging = false;
        GUI::set_changed(true);
        return PageMovementValue();
    }
    return Clamp(currentValue);
}
int32_t SliderHandler::CurrentEventType() const
{
    return CurrentEvent()->GetTypeForControl(id);
}
float SliderHandler::MousePosition() const
{
    // Relative to the slider's own origin along its axis, the same frame that PageUpMovementBound
    // uses.
    const Vector2 mouse = CurrentEvent()->get_mousePosition();
    return horizontal ? mouse.x - position.x : mouse.y - position.y;
}
// The result is pixels per unit of value, so callers multiply values by it and divide pixel
// distances by it. A 200 wide slider with 10 of padding and a 10 wide thumb over 0 to 100 gives
// 180 / 100 = 1.8. It is negative when start lies above end.
float SliderHandler::ValuesPerPixel() const
{
    RectOffset* padding = slider->get_padding();
    const float extent = horizontal ? position.width - float(padding->get_horizontal()) - ThumbSize()
                                    : position.height - float(padding->get_vertical()) - ThumbSize();
    return extent / (end - start);
}
float SliderHandler::ThumbSize() const
{
    RectOffset* padding = thumb->get_padding();
    // A fixed size of 0 means none is set, and the sum of the two paddings is used: 6 left and 6
    // right give 12. This is the thumb's length before the share for size is added.
    if (horizontal)
        return thumb->get_fixedWidth() != 0.0f ? thumb->get_fixedWidth() : float(padding->get_horizontal());
    return thumb->get_fixedHeight() != 0.0f ? thumb->get_fixedHeight() : float(padding->get_vertical());
}
Rect SliderHandler::ThumbRect() const
{
    const float v = ValuesPerPixel();
    // Uses the clamped value, so the thumb stays within the trough even if the caller passes a
    // value beyond the ends.
    const float c = Clamp(currentValue);
    const float t = ThumbSize();
    RectOffset* p = slider->get_padding();
    if (horizontal)
    {
        if (start < end)
            return Rect(v * (c - start) + position.x + float(p->get_left()), position.y + float(p->get_top()),
                        v * size + t, position.height - float(p->get_vertical()));
        // With start above end, v is negative, so the thumb is placed by its far value and t - v *
        // size is still a positive length. From 100 to 0 with size 10 and v = -1.8, the value 90
        // gives an offset of 0 and a length of t + 18.
        return Rect(v * (c + size - start) + position.x + float(p->get_left()), position.y, t - v * size,
                    position.height);
    }
    // The vertical cases repeat the horizontal ones with the axes exchanged.
    if (start < end)
        return Rect(position.x + float(p->get_left()), v * (c - start) + position.y + float(p->get_top()),
                    position.width - float(p->get_horizontal()), v * size + t);
    return Rect(position.x + float(p->get_left()), v * (c + size - start) + position.y + float(p->get_top()),
                position.width - float(p->get_horizontal()), t - v * size);
}
Rect SliderHandler::ThumbSelectionRect() const
{
    Rect rect = ThumbRect();
    // Widens a narrow thumb evenly on both sides for the hit test. A thumb 4 wide at x 50 becomes
    // 12 wide at x 46.
    if (rect.width < kMinThumbSelection)
    {
        rect.x -= (kMinThumbSelection - rect.width) / 2.0f;
        rect.width = kMinThumbSelection;
    }
    if (rect.height < kMinThumbSelection)
    {
        rect.y -= (kMinThumbSelection - rect.height) / 2.0f;
        rect.height = kMinThumbSelection;
    }
    return rect;
}
float SliderHandler::MinValue() const
{
    // The ends may come in either order, so the smaller is picked here and the larger in MaxValue.
    return Mathf::Min(start, end);
}
float SliderHandler::MaxValue() const
{
    // The value is the lower edge of a span of the given size, which must end within the range. On
    // 0 to 100 with size 10, the highest value is 90.
    return Mathf::Max(start, end) - size;
}
float SliderHandler::Clamp(float value) const
{
    return Mathf::Clamp(value, MinValue(), MaxValue());
}
float SliderHandler::ValueForCurrentMousePosition() const
{
    const Rect thumbRect = ThumbRect();
    const float extent = horizontal ? thumbRect.width : thumbRect.height;
    // Finds the value that puts the middle of the thumb under the pointer. With no padding, size
    // 0, a 20 wide thumb and a width of 200 over 0 to 100, a press at 100 gives (100 - 10) / 1.8 =
    // 50. The result is not clamped; callers do that.
    return ((MousePosition() - extent * 0.5f) / ValuesPerPixel() + start) - size * 0.5f;
}
float SliderHandler::PageUpMovementBound() const
{
    const Rect thumbRect = ThumbRect();
    // The far edge of the thumb, relative to the slider's origin. A pointer beyond it pages
    // forwards, any other position pages backwards.
    return horizontal ? thumbRect.get_xMax() - position.x : thumbRect.get_yMax() - position.y;
}
float SliderHandler::PageMovementValue() const
{
    const float sign = start > end ? -1.0f : 1.0f;
    // A page is nine tenths of the visible size, so a strip of the old content stays in view. With
    // size 10 on a rising scale, the value 40 goes to 49 or 31. On a falling scale the sign is
    // turned, so the thumb still moves towards the pointer.
    const float step = size * sign * 0.9f;
    const float value = MousePosition() > PageUpMovementBound() ? currentValue + step : currentValue - step;
    return Clamp(value);
}
int32_t SliderHandler::CurrentScrollTroughSide() const
{
    const Vector2 mouse = CurrentEvent()->get_mousePosition();
    const Rect thumbRect = ThumbRect();
    // Compares with the near edge of the thumb, so a pointer on the thumb counts as side 1 as
    // well. OnRepaint deals with that case before it asks for the side.
    return (horizontal ? mouse.x > thumbRect.x : mouse.y > thumbRect.y) ? 1 : -1;
}
bool SliderHandler::SupportsPageMovements() const
{
    // A slider without size has no page to step by, and the native setting must also allow paging.
    return size != 0.0f && GUI::get_usePageScrollbars();
}
void SliderHandler::StartDraggingWithValue(float dragStartValue) const
{
    // Records the pointer and value as a pair. OnMouseDrag computes from both, so they have to be
    // taken at the same moment.
    SliderState* state = State();
    state->dragStartPos = MousePosition();
    state->dragStartValue = dragStartValue;
    state->isDragging = true;
}
SliderState* SliderHandler::State() const
{
    // Looked up by type and control id, which is how a drag survives from one event to the next.
    // If a slider's id changed in the middle of a drag, its drag data would no longer be found.
    return static_cast<SliderState*>(GUIUtility::GetStateObject(TypeOf<SliderState>(), id));
}

// ---------------------------------------------------------------------------------------------- registration

namespace imgui_detail
{
// Run as the callback of AddAssembly. Each class is described by a chain of calls that takes
// effect with Register. The quoted names are the ones managed code looks up, so they may differ
// from the C++ names and must not be changed lightly.
void PopulateIMGUIModule(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // Two constructors share the class: the plain one, and the one taking a display index under
    // the name ".ctor". The finalizer is set here too, so that the native event record is cleaned
    // up.
    CORVID_CLASS(image, Event, ns, "Event")
        .Sealed()
        .Field("m_NativeEvent", &Event::m_NativeEvent, kFieldPrivate)
        .StaticField("s_Current", &Event::s_Current, kFieldPrivate)
        .StaticField("s_MasterEvent", &Event::s_MasterEvent, kFieldPrivate)
        .Constructor<&Event::Construct>()
        .Method<&Event::ConstructForDisplay>(".ctor", kMethodConstructor)
        .Method<&Event::get_rawType>("get_rawType")
        .Method<&Event::get_type>("get_type")
        .Method<&Event::GetTypeForControl>("GetTypeForControl")
        .Method<&Event::get_mousePosition>("get_mousePosition")
        .Method<&Event::get_modifiers>("get_modifiers")
        .Method<&Event::get_character>("get_character")
        .Method<&Event::get_commandName>("get_commandName")
        .Method<&Event::get_keyCode>("get_keyCode")
        .Method<&Event::set_displayIndex>("set_displayIndex")
        .Method<&Event::get_isKey>("get_isKey")
        .Method<&Event::get_isMouse>("get_isMouse")
        .Method<&Event::Use>("Use")
        .Method<&Event::get_current>("get_current")
        .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent")
        .Method<&Event::PopEvent>("PopEvent")
        .Method<&Event::GetHashCode>("GetHashCode", kMethodVirtual)
        .Method<&Event::Equals>("Equals", kMethodVirtual)
        .Method<&Event::ToString>("ToString", kMethodVirtual)
        .Finalizer(&Event::Finalize)
        .Register();
    // The three additional constructors all carry the name ".ctor" and differ only in their
    // parameters. The C++ member s_None appears to managed code as the public field "none".
    CORVID_CLASS(image, GUIContent, ns, "GUIContent")
        .Flags(kTypeAttrSerializable)
        .Field("m_Text", &GUIContent::m_Text, kFieldPrivate)
        .Field("m_Image", &GUIContent::m_Image, kFieldPrivate)
        .Field("m_Tooltip", &GUIContent::m_Tooltip, kFieldPrivate)
        .StaticField("s_Text", &GUIContent::s_Text, kFieldPrivate)
        .StaticField("s_Image", &GUIContent::s_Image, kFieldPrivate)
        .StaticField("s_TextImage", &GUIContent::s_TextImage, kFieldPrivate)
        .StaticField("none", &GUIContent::s_None)
        .Constructor<&GUIContent::Construct>()
        .Method<&GUIContent::ConstructWithText>(".ctor", kMethodConstructor)
        .Method<&GUIContent::ConstructFull>(".ctor", kMethodConstructor)
        .Method<&GUIContent::ConstructCopy>(".ctor", kMethodConstructor)
        .Method<&GUIContent::get_text>("get_text")
        .Method<&GUIContent::set_text>("set_text")
        .Method<&GUIContent::get_image>("get_image")
        .Method<&GUIContent::set_image>("set_image")
        .Method<&GUIContent::get_tooltip>("get_tooltip")
        .Method<&GUIContent::set_tooltip>("set_tooltip")
        .Method<&GUIContent::Temp>("Temp")
        .Method<&GUIContent::ClearStaticCache>("ClearStaticCache")
        .Register();
    CORVID_CLASS(image, GUIStyleState, ns, "GUIStyleState")
        .Flags(kTypeAttrSerializable)
        .Field("m_Ptr", &GUIStyleState::m_Ptr, kFieldPrivate)
        .Field("m_SourceStyle", &GUIStyleState::m_SourceStyle, kFieldPrivate)
        .Constructor<&GUIStyleState::Construct>()
        .Finalizer(&GUIStyleState::Finalize)
        .Register();
    // Draw and DrawOff are both registered as "Draw", two overloads on the managed side.
    CORVID_CLASS(image, GUIStyle, ns, "GUIStyle")
        .Sealed()
        .Flags(kTypeAttrSerializable)
        .Field("m_Ptr", &GUIStyle::m_Ptr, kFieldPrivate)
        .Field("m_Normal", &GUIStyle::m_Normal, kFieldPrivate)
        .Field("m_Hover", &GUIStyle::m_Hover, kFieldPrivate)
        .Field("m_Active", &GUIStyle::m_Active, kFieldPrivate)
        .Field("m_Focused", &GUIStyle::m_Focused, kFieldPrivate)
        .Field("m_OnNormal", &GUIStyle::m_OnNormal, kFieldPrivate)
        .Field("m_OnHover", &GUIStyle::m_OnHover, kFieldPrivate)
        .Field("m_OnActive", &GUIStyle::m_OnActive, kFieldPrivate)
        .Field("m_OnFocused", &GUIStyle::m_OnFocused, kFieldPrivate)
        .Field("m_Border", &GUIStyle::m_Border, kFieldPrivate)
        .Field("m_Padding", &GUIStyle::m_Padding, kFieldPrivate)
        .Field("m_Margin", &GUIStyle::m_Margin, kFieldPrivate)
        .Field("m_Overflow", &GUIStyle::m_Overflow, kFieldPrivate)
        .StaticField("s_None", &GUIStyle::s_None, kFieldPrivate)
        .Constructor<&GUIStyle::Construct>()
        .Method<&GUIStyle::get_none>("get_none")
        .Method<&GUIStyle::get_border>("get_border")
        .Method<&GUIStyle::get_margin>("get_margin")
        .Method<&GUIStyle::get_padding>("get_padding")
        .Method<&GUIStyle::get_overflow>("get_overflow")
        .Method<&GUIStyle::get_name>("get_name")
        .Method<&GUIStyle::get_imagePosition>("get_imagePosition")
        .Method<&GUIStyle::get_wordWrap>("get_wordWrap")
        .Method<&GUIStyle::get_fixedWidth>("get_fixedWidth")
        .Method<&GUIStyle::get_fixedHeight>("get_fixedHeight")
        .Method<&GUIStyle::get_stretchWidth>("get_stretchWidth")
        .Method<&GUIStyle::set_stretchWidth>("set_stretchWidth")
        .Method<&GUIStyle::get_stretchHeight>("get_stretchHeight")
        .Method<&GUIStyle::get_isHeightDependantOnWidth>("get_isHeightDependantOnWidth")
        .Method<&GUIStyle::Draw>("Draw")
        .Method<&GUIStyle::DrawOff>("Draw")
        .Method<&GUIStyle::CalcSizeWithConstraints>("CalcSizeWithConstraints")
        .Method<&GUIStyle::CalcHeight>("CalcHeight")
        .Method<&GUIStyle::CalcMinMaxWidth>("CalcMinMaxWidth")
        .Method<&GUIStyle::SetDefaultFont>("SetDefaultFont")
        .Method<&GUIStyle::ToString>("ToString", kMethodVirtual)
        .Finalizer(&GUIStyle::Finalize)
        .Register();
    CORVID_CLASS(image, GUISettings, ns, "GUISettings")
        .Sealed()
        .Flags(kTypeAttrSerializable)
        .Field("m_DoubleClickSelectsWord", &GUISettings::m_DoubleClickSelectsWord, kFieldPrivate)
        .Field("m_TripleClickSelectsLine", &GUISettings::m_TripleClickSelectsLine, kFieldPrivate)
        .Field("m_CursorColor", &GUISettings::m_CursorColor, kFieldPrivate)
        .Field("m_CursorFlashSpeed", &GUISettings::m_CursorFlashSpeed, kFieldPrivate)
        .Field("m_SelectionColor", &GUISettings::m_SelectionColor, kFieldPrivate)
        .Constructor<&GUISettings::Construct>()
        .Register();
    // The skin record carries the font, the twenty styles and the custom ones.
    const corvid::Class* serializeField = corvid::ClassOf<OrreryEngine::SerializeField>::Get();
    // FieldAttribute applies to the field just before it, so each pair has to stay together when
    // fields are added or moved. The fields are private and need the attribute to be saved;
    // m_Styles has none and is marked as not serialized.
    CORVID_CLASS(image, GUISkin, ns, "GUISkin")
        .Parent<ScriptableObject>()
        .Sealed()
        .Field("m_Font", &GUISkin::m_Font, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_box", &GUISkin::m_box, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_button", &GUISkin::m_button, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_toggle", &GUISkin::m_toggle, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_label", &GUISkin::m_label, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_textField", &GUISkin::m_textField, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_textArea", &GUISkin::m_textArea, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_window", &GUISkin::m_window, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalSlider", &GUISkin::m_horizontalSlider, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalSliderThumb", &GUISkin::m_horizontalSliderThumb, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalSlider", &GUISkin::m_verticalSlider, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalSliderThumb", &GUISkin::m_verticalSliderThumb, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalScrollbar", &GUISkin::m_horizontalScrollbar, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalScrollbarThumb", &GUISkin::m_horizontalScrollbarThumb, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalScrollbarLeftButton", &GUISkin::m_horizontalScrollbarLeftButton, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_horizontalScrollbarRightButton", &GUISkin::m_horizontalScrollbarRightButton, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalScrollbar", &GUISkin::m_verticalScrollbar, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalScrollbarThumb", &GUISkin::m_verticalScrollbarThumb, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalScrollbarUpButton", &GUISkin::m_verticalScrollbarUpButton, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_verticalScrollbarDownButton", &GUISkin::m_verticalScrollbarDownButton, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_ScrollView", &GUISkin::m_ScrollView, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_CustomStyles", &GUISkin::m_CustomStyles, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_Settings", &GUISkin::m_Settings, kFieldPrivate)
        .FieldAttribute(serializeField)
        .Field("m_Styles", &GUISkin::m_Styles, kFieldPrivate | kFieldNotSerialized)
        .StaticField("m_SkinChanged", &GUISkin::m_SkinChanged, kFieldPrivate)
        .StaticField("current", &GUISkin::current, kFieldPrivate)
        .Constructor<&GUISkin::Construct>()
        .Method<&GUISkin::get_font>("get_font")
        .Method<&GUISkin::get_box>("get_box")
        .Method<&GUISkin::get_button>("get_button")
        .Method<&GUISkin::get_label>("get_label")
        .Method<&GUISkin::get_horizontalSlider>("get_horizontalSlider")
        .Method<&GUISkin::get_horizontalSliderThumb>("get_horizontalSliderThumb")
        .Method<&GUISkin::MakeCurrent>("MakeCurrent")
        .Register();
    // Sealing matters to IsExitGUIException, which compares the exact class and would not
    // recognise a derived one.
    CORVID_CLASS(image, ExitGUIException, ns, "ExitGUIException")
        .Parent(ClassOf<corvid::Exception>::Get())
        .Sealed()
        .Constructor<&ExitGUIException::Construct>()
        .Register();
    CORVID_CLASS(image, GUITargetAttribute, ns, "GUITargetAttribute")
        .Parent(ClassOf<corvid::Attribute>::Get())
        .Field("displayMask", &GUITargetAttribute::displayMask)
        .Constructor<&GUITargetAttribute::Construct>()
        .Method<&GUITargetAttribute::GetGUITargetAttrValue>("GetGUITargetAttrValue")
        .Register();
    // A managed class because GetStateObject is asked for it by its managed type. It holds what a
    // slider needs between events.
    CORVID_CLASS(image, SliderState, ns, "SliderState")
        .Field("dragStartPos", &SliderState::dragStartPos)
        .Field("dragStartValue", &SliderState::dragStartValue)
        .Field("isDragging", &SliderState::isDragging)
        .Constructor<&SliderState::Construct>()
        .Register();
    CORVID_CLASS(image, GUIClip, ns, "GUIClip")
        .Sealed()
        .Method<&GUIClip::GetMatrix>("GetMatrix")
        .Method<&GUIClip::SetMatrix>("SetMatrix")
        .Method<&GUIClip::Unclip>("Unclip")
        .Register();
    // GetControlID and GetControlIDInRect share one managed name and are told apart by their
    // parameters.
    CORVID_CLASS(image, GUIUtility, ns, "GUIUtility")
        .StaticField("s_SkinMode", &GUIUtility::s_SkinMode, kFieldPrivate)
        .StaticField("s_OriginalID", &GUIUtility::s_OriginalID, kFieldPrivate)
        .StaticField("guiIsExiting", &GUIUtility::guiIsExiting, kFieldPrivate)
        .Method<&GUIUtility::BeginGUI>("BeginGUI")
        .Method<&GUIUtility::EndGUI>("EndGUI")
        .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException")
        .Method<&GUIUtility::EndContainerGUIFromException>("EndContainerGUIFromException")
        .Method<&GUIUtility::ProcessEvent>("ProcessEvent")
        .Method<&GUIUtility::TakeCapture>("TakeCapture")
        .Method<&GUIUtility::RemoveCapture>("RemoveCapture")
        .Method<&GUIUtility::CheckOnGUI>("CheckOnGUI")
        .Method<&GUIUtility::ResetGlobalState>("ResetGlobalState")
        .Method<&GUIUtility::GetDefaultSkin>("GetDefaultSkin")
        .Method<&GUIUtility::GetControlID>("GetControlID")
        .Method<&GUIUtility::GetControlIDInRect>("GetControlID")
        .Method<&GUIUtility::get_hotControl>("get_hotControl")
        .Method<&GUIUtility::set_hotControl>("set_hotControl")
        .Method<&GUIUtility::GetStateObject>("GetStateObject")
        .Method<&GUIUtility::get_pixelsPerPoint>("get_pixelsPerPoint")
        .Method<&GUIUtility::get_systemCopyBuffer>("get_systemCopyBuffer")
        .Method<&GUIUtility::set_systemCopyBuffer>("set_systemCopyBuffer")
        .Method<&GUIUtility::set_guiIsExiting>("set_guiIsExiting")
        .Method<&GUIUtility::RotateAroundPivot>("RotateAroundPivot")
        .Method<&GUIUtility::ScaleAroundPivot>("ScaleAroundPivot")
        .Method<&GUIUtility::IsExitGUIException>("IsExitGUIException")
        .Method<&GUIUtility::ShouldRethrowException>("ShouldRethrowException")
        .Register();
    // A delegate type without members of its own here; CallWindowDelegate invokes it with the
    // window id.
    CORVID_CLASS(image, WindowFunction, ns, "WindowFunction").Parent<corvid::MulticastDelegate>().Sealed().Register();
    // The seven texture methods, from DrawTexture to DrawTextureRounded, are all registered as
    // "DrawTexture", and both button methods as "Button".
    CORVID_CLASS(image, GUI, ns, "GUI")
        .StaticField("s_BoxHash", &GUI::s_BoxHash, kFieldPrivate)
        .StaticField("s_ButonHash", &GUI::s_ButonHash, kFieldPrivate)
        .StaticField("s_RepeatButtonHash", &GUI::s_RepeatButtonHash, kFieldPrivate)
        .StaticField("s_SliderHash", &GUI::s_SliderHash, kFieldPrivate)
        .StaticField("s_ToggleHash", &GUI::s_ToggleHash, kFieldPrivate)
        .StaticField("s_ScrollviewHash", &GUI::s_ScrollviewHash, kFieldPrivate)
        .StaticField("s_Skin", &GUI::s_Skin, kFieldPrivate)
        .StaticField("scrollTroughSide", &GUI::scrollTroughSide, kFieldPrivate)
        .StaticField("nextScrollStepTime", &GUI::nextScrollStepTime, kFieldPrivate)
        .Method<&GUI::get_skin>("get_skin")
        .Method<&GUI::set_skin>("set_skin")
        .Method<&GUI::get_color>("get_color")
        .Method<&GUI::set_color>("set_color")
        .Method<&GUI::get_contentColor>("get_contentColor")
        .Method<&GUI::set_changed>("set_changed")
        .Method<&GUI::get_matrix>("get_matrix")
        .Method<&GUI::set_matrix>("set_matrix")
        .Method<&GUI::Label>("Label")
        .Method<&GUI::Box>("Box")
        .Method<&GUI::ButtonText>("Button")
        .Method<&GUI::Button>("Button")
        .Method<&GUI::CalculateScaledTextureRects>("CalculateScaledTextureRects")
        .Method<&GUI::DrawTexture>("DrawTexture")
        .Method<&GUI::DrawTextureScaled>("DrawTexture")
        .Method<&GUI::DrawTextureBlended>("DrawTexture")
        .Method<&GUI::DrawTextureAspect>("DrawTexture")
        .Method<&GUI::DrawTextureBorder>("DrawTexture")
        .Method<&GUI::DrawTextureBorders>("DrawTexture")
        .Method<&GUI::DrawTextureRounded>("DrawTexture")
        .Method<&GUI::HorizontalSlider>("HorizontalSlider")
        .Method<&GUI::Slider>("Slider")
        .Method<&GUI::get_blendMaterial>("get_blendMaterial")
        .Method<&GUI::get_blitMaterial>("get_blitMaterial")
        .Method<&GUI::get_roundedRectMaterial>("get_roundedRectMaterial")
        .Method<&GUI::get_usePageScrollbars>("get_usePageScrollbars")
        .Method<&GUI::InternalRepaintEditorWindow>("InternalRepaintEditorWindow")
        .Method<&GUI::CallWindowDelegate>("CallWindowDelegate")
        .Register();
    RegisterLayoutEntryClasses(image);
    RegisterLayoutClasses(image);
    // The static constructors are called by hand, after the registrations, because the first one
    // allocates objects of the GUIContent class registered above.
    GUIContent::StaticConstructor();
    GUI::StaticConstructor();
}
} // namespace imgui_detail

} // namespace OrreryEngine

bool RegisterIMGUIModuleScriptAssembly()
{
    // The flag makes repeated calls harmless, since the assembly is added once. If adding it
    // fails, the flag stays false and the next call tries again.
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered =
            corvid::AddAssembly("OrreryEngine.IMGUIModule.dll", &OrreryEngine::imgui_detail::PopulateIMGUIModule);
    return s_Registered;
}

#undef IMGUI_ICALL
