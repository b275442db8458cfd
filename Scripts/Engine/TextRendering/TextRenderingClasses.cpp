/*
 * Implements the script classes for fonts, text layout and text meshes on top of native internal
 * calls, and registers them as a script assembly. TextGenerator is the core: a populate request is
 * compared with the last one, validated against the font, laid out natively, and its vertices,
 * characters and lines are copied into lists only when they are read. The freshness flags join the
 * two halves, since each new layout clears them and each list read sets its own. Font adds a
 * static rebuild event that is updated without a lock, and the registration function at the end
 * makes it all known to the runtime once.
 */
#include "Scripts/Engine/TextRendering/TextRenderingClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstring>

// The managed half of every text module internal call: one binding slot per
// line, resolved by its request text on first use.
namespace text_icalls
{
// Short type names for the signatures in the included .def list. Bool is a byte, which is why the
// wrappers below compare results with zero and pass flags as 1 or 0.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef char16_t Char;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Rect* RectRef;
typedef uint32_t* U4Ref;
// Turns each .def entry into a binding object named after the native function. Class and Member
// are not used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/TextRendering/TextRenderingInternalCalls.def"
#undef ORRERY_ICALL
} // namespace text_icalls

// Fetches the function pointer behind a binding, so a wrapper reads as a plain call: the macro's
// result is followed directly by the argument list.
#define TEXT_ICALL(NativeName) text_icalls::NativeName.Get()

namespace OrreryEngine
{
// Null while nobody is subscribed. It is shared by all fonts and changed through
// UpdateTextureRebuilt, so reads elsewhere should be atomic too.
Font::TextureRebuiltAction* Font::s_TextureRebuilt = nullptr;

namespace text_classes_detail
{
// Adds or removes a handler without a lock, with change being Delegate::Combine or
// Delegate::Remove. The new delegate is computed from the value last seen and stored only if the
// field still holds that value. If thread A saw H0 but B stored H1 meanwhile, A's exchange fails,
// seen becomes H1, and A combines again, so neither subscription is lost.
void UpdateTextureRebuilt(corvid::Delegate* (*change)(corvid::Delegate*, corvid::Delegate*), corvid::Delegate* handler)
{
    Font::TextureRebuiltAction** field = &Font::s_TextureRebuilt;
    // Acquire: a delegate another subscriber published is read whole.
    Font::TextureRebuiltAction* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
    for (;;)
    {
        corvid::Delegate* combined = change(seen, handler);
        // Checked before the store, so a delegate of a foreign type raises and leaves the event as
        // it was. Null passes: it is what remains once the last handler is removed.
        if (combined && combined->klass != corvid::ClassOf<Font::TextureRebuiltAction>::Get())
            corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
        auto* next = static_cast<Font::TextureRebuiltAction*>(combined);
        // Release on success: the new delegate is complete before others see it.
        if (__atomic_compare_exchange_n(field, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}

// Compares with a tolerance on each channel, so rounding noise in a colour does not force a new
// layout.
bool TextColorsClose(Color a, Color b)
{
    return Mathf::Approximately(a.r, b.r) && Mathf::Approximately(a.g, b.g) && Mathf::Approximately(a.b, b.b) &&
           Mathf::Approximately(a.a, b.a);
}
bool TextVectorsClose(Vector2 a, Vector2 b)
{
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y);
}
template <class T> corvid::List<T>* ListWithCapacity(int32_t capacity)
{
    // Only the backing array is replaced; the element count stays as New left it. A negative
    // capacity becomes 0 here, because converted to uintptr_t it would turn into a huge length.
    corvid::List<T>* list = corvid::List<T>::New();
    list->m_Items = corvid::NewArray<T>(uintptr_t(capacity > 0 ? capacity : 0));
    return list;
}
void LogFontError(const char* text, GameObject* context, Font* font)
{
    // The font may be null or destroyed at this point, so its name is read only when it is alive;
    // otherwise the message shows an empty name between the quotes.
    corvid::String* name = OrreryEngine::Object::op_Implicit(font) ? font->get_name() : nullptr;
    const std::string message = std::string("Font '") + (name ? corvid::ToUTF8(name).c_str() : "") + "' " + text;
    Debug::LogErrorWithContext(corvid::NewString(message.c_str()), context);
}
void WarnFont(const char* text, Font* font)
{
    // Reads the name without a check, so the caller must have made sure that the font is alive, as
    // ValidatedSettings does.
    corvid::String* name = font->get_name();
    const std::string message = std::string("Font '") + (name ? corvid::ToUTF8(name).c_str() : "") + "' " + text;
    Debug::LogWarningWithContext(corvid::NewString(message.c_str()), font);
}

// A finalizer has no script caller to report to, so a managed exception from Dispose is dropped
// here. Other exception types are not caught.
void FinalizeTextGenerator(corvid::Object* object)
{
    // Runs on the main thread, at the frame's finalizer point.
    try
    {
        static_cast<TextGenerator*>(object)->Dispose();
    }
    catch (const corvid::ManagedException&)
    {
    }
}
} // namespace text_classes_detail

using namespace text_classes_detail;

// Font.
Material* Font::get_material()
{
    return static_cast<Material*>(TEXT_ICALL(Font_Get_Custom_PropMaterial)(this));
}
bool Font::HasCharacter(char16_t c)
{
    return TEXT_ICALL(Font_CUSTOM_HasCharacter)(this, c) != 0;
}
bool Font::get_dynamic()
{
    return TEXT_ICALL(Font_Get_Custom_PropDynamic)(this) != 0;
}
int32_t Font::get_fontSize()
{
    return TEXT_ICALL(Font_Get_Custom_PropFontSize)(this);
}
void Font::add_textureRebuilt(TextureRebuiltAction* handler)
{
    UpdateTextureRebuilt(&corvid::Delegate::Combine, handler);
}
void Font::remove_textureRebuilt(TextureRebuiltAction* handler)
{
    UpdateTextureRebuilt(&corvid::Delegate::Remove, handler);
}
void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    // Checked first because both the handlers' argument and the callback read below depend on the
    // font.
    if (!font)
        corvid::RaiseException("System", "NullReferenceException", "%s", "font");
    // The field is read once into a local, so a handler that unsubscribes during the call cannot
    // turn the pointer null between the test and the invocation.
    if (TextureRebuiltAction* handlers = __atomic_load_n(&s_TextureRebuilt, __ATOMIC_ACQUIRE))
    {
        void* args[] = {font};
        handlers->Invoke(args);
    }
    // The font's own callback runs after the static handlers and takes no arguments, as its owner
    // already knows which font it belongs to.
    if (font->m_FontTextureRebuildCallback)
        font->m_FontTextureRebuildCallback->Invoke(nullptr);
}

// TextGenerationSettings.
bool TextGenerationSettings::Equals(const TextGenerationSettings& other) const
{
    // Decides whether a previous layout can be reused. Floating-point values are compared with a
    // tolerance, integers and flags exactly, and fonts through the engine's object equality
    // instead of by raw pointer.
    return TextColorsClose(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(pixelsPerUnit, other.pixelsPerUnit) && resizeTextMinSize == other.resizeTextMinSize &&
           resizeTextMaxSize == other.resizeTextMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
           fontStyle == other.fontStyle && richText == other.richText && alignment == other.alignment &&
           alignByGeometry == other.alignByGeometry && resizeTextForBestFit == other.resizeTextForBestFit &&
           boundsFromText == other.boundsFromText && horizontalOverflow == other.horizontalOverflow &&
           verticalOverflow == other.verticalOverflow && TextVectorsClose(extents, other.extents) &&
           TextVectorsClose(pivot, other.pivot) && OrreryEngine::Object::op_Equality(font, other.font);
}

// TextGenerator.
TextGenerator* TextGenerator::New(int32_t initialCapacity)
{
    // Allocation does not run the constructor, so Construct follows explicitly. It is the same
    // function that is registered as .ctor, so objects created from either side are set up alike.
    auto* generator = static_cast<TextGenerator*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TextGenerator>::Get())));
    if (!generator)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "TextGenerator");
    generator->Construct(initialCapacity);
    return generator;
}

void TextGenerator::Construct(int32_t initialCapacity)
{
    // Room for four vertices per character and for one character more than asked. An
    // initialCapacity of 50 gives 204 vertices and 51 characters; 0 still gives 4 and 1. The line
    // list starts at 20 whatever the capacity.
    m_VertexList = ListWithCapacity<UIVertex>((initialCapacity + 1) * 4);
    m_CharacterList = ListWithCapacity<UICharInfo>(initialCapacity + 1);
    m_LineList = ListWithCapacity<UILineInfo>(20);
    TEXT_ICALL(TextGenerator_CUSTOM_Init)(this);
}

// Reached by a direct call as well as from FinalizeTextGenerator.
void TextGenerator::Dispose()
{
    TEXT_ICALL(TextGenerator_CUSTOM_Dispose_cpp)(this);
}

bool TextGenerator::Populate(corvid::String* str, TextGenerationSettings settings)
{
    return PopulateWithError(str, settings) == TextGenerationError::NoError;
}

bool TextGenerator::PopulateWithErrors(corvid::String* str, TextGenerationSettings settings, GameObject* context)
{
    // The error is a set of bits, so one layout can log both messages below. An error with neither
    // of these bits still returns false, but logs nothing here.
    const int32_t error = PopulateWithError(str, settings);
    if (error == TextGenerationError::NoError)
        return true;
    if ((error & TextGenerationError::SizeNotSupported) != 0)
        LogFontError("cannot be given a size of its own here: it renders only the size it was made with", context,
                     settings.font);
    if ((error & TextGenerationError::StyleNotSupported) != 0)
        LogFontError("cannot be given a style here: it renders only the plain style", context, settings.font);
    return false;
}

float TextGenerator::GetPreferredWidth(corvid::String* str, TextGenerationSettings settings)
{
    // The settings came by value, so these changes stay local. Lifting both wrap limits lets the
    // text run to its natural width, and boundsFromText makes the extents follow the text. The
    // measurement is a full populate, so it replaces the generator's last layout, and lists read
    // afterwards describe the measured text.
    settings.horizontalOverflow = int32_t(HorizontalWrapMode::Unconstrained);
    settings.verticalOverflow = int32_t(VerticalWrapMode::Unconstrained);
    settings.boundsFromText = true;
    PopulateWithError(str, settings);
    return get_rectExtents().width;
}

float TextGenerator::GetPreferredHeight(corvid::String* str, TextGenerationSettings settings)
{
    // Unlike in GetPreferredWidth, the horizontal mode is left as the caller set it, since the
    // height depends on where lines wrap.
    settings.verticalOverflow = int32_t(VerticalWrapMode::Unconstrained);
    settings.boundsFromText = true;
    PopulateWithError(str, settings);
    return get_rectExtents().height;
}

int32_t TextGenerator::PopulateWithError(corvid::String* str, TextGenerationSettings settings)
{
    // Reuses the last layout when the text has equal content and the settings compare equal, even
    // if the string is another object. m_Generated keeps the initial field values from being taken
    // for a result. A failure is remembered too: repeating a request that failed returns the same
    // error without another attempt.
    if (m_Generated && corvid::collections_detail::StringsEqual(str, m_LastText) && settings.Equals(m_LastSettings))
        return m_LastError;
    m_LastError = PopulateAlways(str, settings);
    return m_LastError;
}

int32_t TextGenerator::PopulateAlways(corvid::String* str, TextGenerationSettings settings)
{
    m_LastText = str;
    m_Generated = true;
    // Marks the three lists as stale before the layout starts; each is refilled when it is next
    // read.
    m_VertexListFresh = m_CharacterListFresh = m_LineListFresh = false;
    // Keeps the settings as the caller gave them, not the validated ones. With a font that is not
    // dynamic and a fontSize of 24, validation changes the size to 0; storing that 0 would make
    // the next identical request compare unequal, lay out again and repeat the warning.
    m_LastSettings = settings;
    const TextGenerationSettings valid = ValidatedSettings(settings);
    // Assumes the failure first: without a live font the native call is skipped and this value is
    // what gets returned. With one, it is reset to 0 and the native side may write its own error.
    uint32_t error = uint32_t(TextGenerationError::MissingFont);
    if (OrreryEngine::Object::op_Implicit(valid.font))
    {
        // A copy is needed because the call takes a pointer to a non-const Color and valid is
        // const.
        Color color = valid.color;
        error = 0;
        TEXT_ICALL(TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp)
        (this, str, valid.font, &color, valid.fontSize, valid.pixelsPerUnit, valid.lineSpacing, valid.fontStyle,
         valid.richText ? 1 : 0, valid.resizeTextForBestFit ? 1 : 0, valid.resizeTextMinSize, valid.resizeTextMaxSize,
         valid.verticalOverflow, valid.horizontalOverflow, valid.boundsFromText ? 1 : 0, valid.alignment,
         valid.extents.x, valid.extents.y, valid.pivot.x, valid.pivot.y, valid.overrunRect ? 1 : 0,
         valid.alignByGeometry ? 1 : 0, &error);
    }
    m_LastError = int32_t(error);
    return m_LastError;
}

// Removes what a font that is not dynamic cannot do. Size and style go back to 0 and best fit is
// switched off, with a warning for each group: size 24 with best fit set gives two warnings, while
// size 0, style 0 and no best fit pass silently.
TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    const bool alive = OrreryEngine::Object::op_Implicit(settings.font);
    // The order matters: get_dynamic is asked only of a live font. A dead or missing one falls
    // through and is stripped without warnings, since WarnFont would have to read its name.
    if (alive && settings.font->get_dynamic())
        return settings;
    if (settings.fontSize != 0 || settings.fontStyle != 0)
    {
        if (alive)
            WarnFont("is not dynamic: its size and style cannot be changed.", settings.font);
        settings.fontSize = 0;
        settings.fontStyle = 0;
    }
    if (settings.resizeTextForBestFit)
    {
        if (alive)
            WarnFont("is not dynamic: best fit needs a dynamic font.", settings.font);
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

Rect TextGenerator::get_rectExtents()
{
    Rect value;
    TEXT_ICALL(TextGenerator_CUSTOM_INTERNAL_get_rectExtents)(this, &value);
    return value;
}

namespace text_classes_detail
{
// A record list refilled once per layout, on the first read after it.
template <class T>
corvid::List<T>* Refilled(TextGenerator* generator, corvid::List<T>* list, bool& fresh,
                          void (TextGenerator::*fill)(corvid::List<T>*))
{
    if (!fresh)
    {
        (generator->*fill)(list);
        // Set only once the fill has returned, so if the fill throws, the next read tries again.
        fresh = true;
    }
    return list;
}
} // namespace text_classes_detail

// Hands out the same list object each time, so a caller that keeps it will see its contents change
// when it is read again after a later layout. GetVertices below fills a list of the caller's
// choice and leaves the freshness flag alone.
corvid::List<UIVertex>* TextGenerator::get_verts()
{
    return text_classes_detail::Refilled(this, m_VertexList, m_VertexListFresh, &TextGenerator::GetVertices);
}
corvid::List<UICharInfo>* TextGenerator::get_characters()
{
    return text_classes_detail::Refilled(this, m_CharacterList, m_CharacterListFresh, &TextGenerator::GetCharacters);
}
corvid::List<UILineInfo>* TextGenerator::get_lines()
{
    return text_classes_detail::Refilled(this, m_LineList, m_LineListFresh, &TextGenerator::GetLines);
}
void TextGenerator::GetVertices(corvid::List<UIVertex>* vertices)
{
    TEXT_ICALL(TextGenerator_CUSTOM_GetVerticesInternal)(this, vertices);
}
void TextGenerator::GetCharacters(corvid::List<UICharInfo>* characters)
{
    TEXT_ICALL(TextGenerator_CUSTOM_GetCharactersInternal)(this, characters);
}
void TextGenerator::GetLines(corvid::List<UILineInfo>* lines)
{
    TEXT_ICALL(TextGenerator_CUSTOM_GetLinesInternal)(this, lines);
}
int32_t TextGenerator::get_characterCount()
{
    return TEXT_ICALL(TextGenerator_Get_Custom_PropCharacterCount)(this);
}
int32_t TextGenerator::get_lineCount()
{
    return TEXT_ICALL(TextGenerator_Get_Custom_PropLineCount)(this);
}

// TextMesh.
void TextMesh::set_text(corvid::String* value)
{
    TEXT_ICALL(TextMesh_Set_Custom_PropText)(this, value);
}
void TextMesh::set_color(Color value)
{
    // The colour is passed by address; value is this function's own copy, so the caller's colour
    // is out of reach of the native side.
    TEXT_ICALL(TextMesh_CUSTOM_INTERNAL_set_color)(this, &value);
}

namespace text_classes_detail
{
// Describes the module's types to the runtime, and is run through AddAssembly. The strings are the
// names scripts use, so renaming a C++ member does not require changing them, while changing a
// string breaks lookups by that name.
void PopulateTextRenderingModule(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    CORVID_CLASS(image, TextAnchor, ns, "TextAnchor")
        .EnumValue("TopLeft", TextAnchor::TopLeft)
        .EnumValue("TopCentre", TextAnchor::TopCentre)
        .EnumValue("TopRight", TextAnchor::TopRight)
        .EnumValue("CentreLeft", TextAnchor::CentreLeft)
        .EnumValue("Centre", TextAnchor::Centre)
        .EnumValue("CentreRight", TextAnchor::CentreRight)
        .EnumValue("BottomLeft", TextAnchor::BottomLeft)
        .EnumValue("BottomCentre", TextAnchor::BottomCentre)
        .EnumValue("BottomRight", TextAnchor::BottomRight)
        .Register();
    CORVID_CLASS(image, HorizontalWrapMode, ns, "HorizontalWrapMode")
        .EnumValue("Constrained", HorizontalWrapMode::Constrained)
        .EnumValue("Unconstrained", HorizontalWrapMode::Unconstrained)
        .Register();
    CORVID_CLASS(image, VerticalWrapMode, ns, "VerticalWrapMode")
        .EnumValue("Constrained", VerticalWrapMode::Constrained)
        .EnumValue("Unconstrained", VerticalWrapMode::Unconstrained)
        .Register();
    // The result is kept because the two delegate types below are nested in Font and need its
    // class pointer, so Font has to be registered before them.
    const Class* font = CORVID_CLASS(image, Font, ns, "Font")
                            .Parent<Object>()
                            .Sealed()
                            .StaticField("textureRebuilt", &Font::s_TextureRebuilt, kFieldPrivate)
                            .Field("m_FontTextureRebuildCallback", &Font::m_FontTextureRebuildCallback, kFieldPrivate)
                            .Method<&Font::get_material>("get_material")
                            .Method<&Font::HasCharacter>("HasCharacter")
                            .Method<&Font::get_dynamic>("get_dynamic")
                            .Method<&Font::get_fontSize>("get_fontSize")
                            .Method<&Font::add_textureRebuilt>("add_textureRebuilt")
                            .Method<&Font::remove_textureRebuilt>("remove_textureRebuilt")
                            .Method<&Font::InvokeTextureRebuilt_Internal>("InvokeTextureRebuilt_Internal")
                            .Register();
    // The namespace is empty because a nested type is reached through its enclosing class.
    CORVID_CLASS(image, Font::TextureRebuiltAction, "", "TextureRebuiltAction")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(font)
        .Register();
    CORVID_CLASS(image, Font::FontTextureRebuildCallback, "", "FontTextureRebuildCallback")
        .Parent<MulticastDelegate>()
        .Sealed()
        .NestedIn(font)
        .Register();
    CORVID_CLASS(image, TextGenerationSettings, ns, "TextGenerationSettings")
        .Field("font", &TextGenerationSettings::font)
        .Field("color", &TextGenerationSettings::color)
        .Field("fontSize", &TextGenerationSettings::fontSize)
        .Field("lineSpacing", &TextGenerationSettings::lineSpacing)
        .Field("richText", &TextGenerationSettings::richText)
        .Field("pixelsPerUnit", &TextGenerationSettings::pixelsPerUnit)
        .Field("fontStyle", &TextGenerationSettings::fontStyle)
        .Field("alignment", &TextGenerationSettings::alignment)
        .Field("alignByGeometry", &TextGenerationSettings::alignByGeometry)
        .Field("resizeTextForBestFit", &TextGenerationSettings::resizeTextForBestFit)
        .Field("resizeTextMinSize", &TextGenerationSettings::resizeTextMinSize)
        .Field("resizeTextMaxSize", &TextGenerationSettings::resizeTextMaxSize)
        .Field("boundsFromText", &TextGenerationSettings::boundsFromText)
        .Field("verticalOverflow", &TextGenerationSettings::verticalOverflow)
        .Field("horizontalOverflow", &TextGenerationSettings::horizontalOverflow)
        .Field("extents", &TextGenerationSettings::extents)
        .Field("pivot", &TextGenerationSettings::pivot)
        .Field("overrunRect", &TextGenerationSettings::overrunRect)
        .Register();
    CORVID_CLASS(image, UICharInfo, ns, "UICharInfo")
        .Field("cursorPosition", &UICharInfo::cursorPosition)
        .Field("advance", &UICharInfo::advance)
        .Register();
    CORVID_CLASS(image, UILineInfo, ns, "UILineInfo")
        .Field("firstCharIndex", &UILineInfo::firstCharIndex)
        .Field("lineHeight", &UILineInfo::lineHeight)
        .Field("top", &UILineInfo::top)
        .Field("lineGap", &UILineInfo::lineGap)
        .Register();
    // Besides the public methods, this ties in the finalizer, which disposes of the native side
    // when a generator is collected, and registers Construct as the constructor.
    CORVID_CLASS(image, TextGenerator, ns, "TextGenerator")
        .Sealed()
        .Field("m_NativeGenerator", &TextGenerator::m_NativeGenerator, kFieldPrivate)
        .Field("m_LastText", &TextGenerator::m_LastText, kFieldPrivate)
        .Field("m_LastSettings", &TextGenerator::m_LastSettings, kFieldPrivate)
        .Field("m_Generated", &TextGenerator::m_Generated, kFieldPrivate)
        .Field("m_LastError", &TextGenerator::m_LastError, kFieldPrivate)
        .Field("m_VertexList", &TextGenerator::m_VertexList, kFieldPrivate)
        .Field("m_CharacterList", &TextGenerator::m_CharacterList, kFieldPrivate)
        .Field("m_LineList", &TextGenerator::m_LineList, kFieldPrivate)
        .Field("m_VertexListFresh", &TextGenerator::m_VertexListFresh, kFieldPrivate)
        .Field("m_CharacterListFresh", &TextGenerator::m_CharacterListFresh, kFieldPrivate)
        .Field("m_LineListFresh", &TextGenerator::m_LineListFresh, kFieldPrivate)
        .Finalizer(&FinalizeTextGenerator)
        .Method<&TextGenerator::Construct>(".ctor", kMethodConstructor)
        .Method<&TextGenerator::Dispose>("Dispose")
        .Method<&TextGenerator::Invalidate>("Invalidate")
        .Method<&TextGenerator::Populate>("Populate")
        .Method<&TextGenerator::PopulateWithErrors>("PopulateWithErrors")
        .Method<&TextGenerator::GetPreferredWidth>("GetPreferredWidth")
        .Method<&TextGenerator::GetPreferredHeight>("GetPreferredHeight")
        .Method<&TextGenerator::get_rectExtents>("get_rectExtents")
        .Method<&TextGenerator::get_verts>("get_verts")
        .Method<&TextGenerator::get_characters>("get_characters")
        .Method<&TextGenerator::get_lines>("get_lines")
        .Method<&TextGenerator::GetVertices>("GetVertices")
        .Method<&TextGenerator::GetCharacters>("GetCharacters")
        .Method<&TextGenerator::GetLines>("GetLines")
        .Method<&TextGenerator::get_characterCount>("get_characterCount")
        .Method<&TextGenerator::get_characterCountVisible>("get_characterCountVisible")
        .Method<&TextGenerator::get_lineCount>("get_lineCount")
        .Register();
    CORVID_CLASS(image, TextMesh, ns, "TextMesh")
        .Parent<Component>()
        .Sealed()
        .Method<&TextMesh::set_text>("set_text")
        .Method<&TextMesh::set_color>("set_color")
        .Register();
}
} // namespace text_classes_detail
} // namespace OrreryEngine

bool RegisterTextRenderingModuleScriptAssembly()
{
    // Only success is remembered: after a failed attempt the next call tries again, while after a
    // successful one further calls return true without adding the assembly twice.
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered = corvid::AddAssembly("OrreryEngine.TextRenderingModule.dll",
                                           &OrreryEngine::text_classes_detail::PopulateTextRenderingModule);
    return s_Registered;
}

#undef TEXT_ICALL
