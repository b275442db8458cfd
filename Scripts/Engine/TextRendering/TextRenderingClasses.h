#pragma once
// The text module's script classes ("OrreryEngine.TextRenderingModule.dll"):
// the managed face of fonts, the settings of one text layout, the generator
// that runs layouts through its native record and keeps the last result (a
// layout whose text and settings did not change is not run again), the
// per-character and per-line records it hands out, and the text mesh setters.
//
//   TextGenerator* generator = TextGenerator::New(50);
//   if (generator->PopulateWithErrors(text, settings, context)) use(generator->get_verts());
//   float width = generator->GetPreferredWidth(text, settings);   // unconstrained, measured
//
// Members reach the engine only through TextRenderingInternalCalls.def. Main
// thread only; the texture-rebuilt event publishes with a compare-and-exchange.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "Scripts/Engine/UI/UIClasses.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
// The anchors of a text block: rows top, middle, bottom; columns left, centre, right.
enum class TextAnchor : int32_t
{
    TopLeft = 0,
    TopCentre = 1,
    TopRight = 2,
    CentreLeft = 3,
    Centre = 4,
    CentreRight = 5,
    BottomLeft = 6,
    BottomCentre = 7,
    BottomRight = 8
};
// How a layout treats each axis of its extents: limited by them, or not.
enum class HorizontalWrapMode : int32_t
{
    Constrained = 0,
    Unconstrained = 1
};
enum class VerticalWrapMode : int32_t
{
    Constrained = 0,
    Unconstrained = 1
};
namespace TextGenerationError
{
constexpr int32_t NoError = 0, SizeNotSupported = 1, StyleNotSupported = 2, MissingFont = 4;
}

class Font : public Object
{
public:
    // Action<Font>: every font's rebuilt texture.
    class TextureRebuiltAction : public corvid::MulticastDelegate
    {
    };
    // One font's rebuilt texture, no arguments.
    class FontTextureRebuildCallback : public corvid::MulticastDelegate
    {
    };
    static TextureRebuiltAction* s_TextureRebuilt;
    FontTextureRebuildCallback* m_FontTextureRebuildCallback = nullptr;

    Material* get_material();
    bool HasCharacter(char16_t c);
    bool get_dynamic();
    int32_t get_fontSize();
    static void add_textureRebuilt(TextureRebuiltAction* handler);
    static void remove_textureRebuilt(TextureRebuiltAction* handler);
    // Called by the native font after its glyph texture was rebuilt.
    static void InvokeTextureRebuilt_Internal(Font* font);
};

struct TextGenerationSettings
{
    Font* font = nullptr;
    Color color;
    int32_t fontSize = 0;
    float lineSpacing = 0.0f;
    bool richText = false;
    float pixelsPerUnit = 0.0f;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool alignByGeometry = false;
    bool resizeTextForBestFit = false;
    int32_t resizeTextMinSize = 0;
    int32_t resizeTextMaxSize = 0;
    bool boundsFromText = false;
    int32_t verticalOverflow = 0;
    int32_t horizontalOverflow = 0;
    Vector2 extents;
    Vector2 pivot;
    bool overrunRect = false;

    // Approximate for colours, scales and vectors; overrunRect takes no part.
    bool Equals(const TextGenerationSettings& other) const;
};

struct UICharInfo
{
    Vector2 cursorPosition;
    float advance;
};
static_assert(sizeof(UICharInfo) == 12, "the native generator writes 12-byte characters");

struct UILineInfo
{
    int32_t firstCharIndex;
    int32_t lineHeight;
    float top;
    float lineGap;
};
static_assert(sizeof(UILineInfo) == 16, "the native generator writes 16-byte lines");

class TextGenerator : public corvid::Object
{
public:
    corvid::IntPtr m_NativeGenerator;
    corvid::String* m_LastText = nullptr;
    TextGenerationSettings m_LastSettings;
    bool m_Generated = false;
    int32_t m_LastError = 0;
    corvid::List<UIVertex>* m_VertexList = nullptr;
    corvid::List<UICharInfo>* m_CharacterList = nullptr;
    corvid::List<UILineInfo>* m_LineList = nullptr;
    bool m_VertexListFresh = false;
    bool m_CharacterListFresh = false;
    bool m_LineListFresh = false;

    static TextGenerator* New(int32_t initialCapacity);
    void Construct(int32_t initialCapacity);
    void Dispose();
    void Invalidate() { m_Generated = false; }

    bool Populate(corvid::String* str, TextGenerationSettings settings);
    bool PopulateWithErrors(corvid::String* str, TextGenerationSettings settings, GameObject* context);
    float GetPreferredWidth(corvid::String* str, TextGenerationSettings settings);
    float GetPreferredHeight(corvid::String* str, TextGenerationSettings settings);

    Rect get_rectExtents();
    corvid::List<UIVertex>* get_verts();
    corvid::List<UICharInfo>* get_characters();
    corvid::List<UILineInfo>* get_lines();
    void GetVertices(corvid::List<UIVertex>* vertices);
    void GetCharacters(corvid::List<UICharInfo>* characters);
    void GetLines(corvid::List<UILineInfo>* lines);
    int32_t get_characterCount();
    int32_t get_characterCountVisible() { return get_characterCount() - 1; }
    int32_t get_lineCount();

    int32_t PopulateWithError(corvid::String* str, TextGenerationSettings settings);
    int32_t PopulateAlways(corvid::String* str, TextGenerationSettings settings);
    static TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
};

class TextMesh : public Component
{
public:
    void set_text(corvid::String* value);
    void set_color(Color value);
};
} // namespace OrreryEngine

// Names "OrreryEngine.TextRenderingModule.dll" to the runtime, before it starts;
// a second call keeps the first registration.
bool RegisterTextRenderingModuleScriptAssembly();
