#pragma once
// Text layout with one font: rich-text formats applied, one quad per character
// (tag characters included), line breaks and word wrap, alignment, measuring,
// per-character and per-line records. Layout works in pixels with y growing
// downward; the script front end turns the result into UI coordinates (y up).
//
//   dynamic_array<UI::UIVertex> vertices;
//   vertices.resize_initialized(4 * text.length + 4);
//   NativeTextGenerator generator(text, font, white, 16, 1.0f, Vector2f(200, FLT_MAX), true, 0, 1.0f,
//                                 kAlignLeft, 4, true, 1.0f, 1.0f, false, false, vertices);
//   generator.Setup();
//   uint32_t flags = 0;
//   bool fitted = generator.ProcessString(flags);
//   Rectf bounds = generator.GetBounds();
//
// Main thread only (glyphs are cached through FreeType before layout).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/TextRendering/TextFormat.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/Utilities/UTF8.h"

#include <climits>
#include <cstdint>
#include <vector>

namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class FontImpl;

constexpr int kMaxTextMaterials = 8;

struct LineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;
};
static_assert(sizeof(LineInfo) == 16, "the script side reads 16-byte lines");

struct CharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.0f;
};
static_assert(sizeof(CharInfo) == 12, "the script side reads 12-byte characters");

enum TextGeneratorErrors : uint32_t
{
    kTextErrorSizeDropped = 1,
    kTextErrorStyleDropped = 2,
    kTextErrorNoFont = 4
};

class NativeTextGenerator
{
public:
    NativeTextGenerator(const UTF16String& text, FontImpl& font, ColorRGBA32 color, int fontSize, float scaleFactor,
                        Vector2f extents, bool richText, int style, float lineSpacing, int alignment, int tabSize,
                        bool pixelCorrect, float renderScale, float sizeRatio, bool generateOutOfBounds,
                        bool alignByGeometry, dynamic_array<UI::UIVertex>& vertices);

    void Setup();
    bool ProcessString(uint32_t& errors);
    Rectf GetBounds() const;

    int GetVertexCount() const { return m_VertexCount; }
    int GetCharacterCount() const { return m_MaxChars; }
    int GetMaterialCount() const { return m_MaterialCount; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    dynamic_array<uint16_t>& GetIndices(int material) { return m_Indices[material]; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<float>& GetSizes() const { return m_Sizes; }
    const std::vector<LineInfo>& GetLines() const { return m_Lines; }
    bool GetFits() const { return m_Fits; }

private:
    float Snap(float value) const;
    float AscentAt(float size) const;
    float DescentAt(float size) const;
    float LineSpacingAt(float size, bool snapped) const;
    int CurrentSize() const;

    bool ProcessFormatForPosition(int& position, uint32_t& errors);
    bool InsertImageQuad(int position);
    bool InsertCharacter(int position, unsigned character, uint32_t& errors);
    void InsertSpace(int position, uint32_t& errors);
    bool InsertTab(int position);
    bool InsertLineBreak(int position);
    bool WordWrap(int position);
    bool LineAlignmentShift(int first, int lastVisible, float& shift) const;
    bool RegisterNewLine(int first, int end, bool shifted, float shift, float& offset);
    bool LayOut(uint32_t& errors);
    void SetQuad(int position, float left, float right, float top, float bottom, ColorRGBA32 color,
                 const Vector2f* uvs);
    void WriteBlankQuad(int position, float left, float right);
    void PlaceQuad(int position, float left, float right, float top, float bottom);
    void PlacePendingQuads();
    void AddQuadIndices(int position, int material);
    void MoveCharacters(int first, int last, float dx, float dy);
    template <bool Shifted> void PlaceLine(int first, int last, float shift, float offset);
    void RecordPen(int position);
    // A glyph's quad about the pen, ready to place: the edges and uvs as layout
    // gives them (snapped, bled by half a texel on an unpadded cache).
    struct GlyphLookup
    {
        int size = 0;
        unsigned style = 0;
        Vector2f uvs[4];
        float snappedAdvance = 0.0f;
        float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
        uint32_t flags = 0;
        bool valid = false;
    };
    const GlyphLookup& LookUpGlyph(unsigned character, int size, unsigned style);
    const GlyphLookup& FillGlyph(GlyphLookup& entry, unsigned character, int size, unsigned style);

    UTF16String m_Text;
    FontImpl& m_Font;
    ColorRGBA32 m_Color;
    int m_FontSize;
    float m_ScaleFactor;
    Vector2f m_Extents;
    bool m_RichText;
    int m_Style;
    float m_LineSpacing;
    int m_Alignment;
    int m_TabSize;
    bool m_PixelCorrect;
    float m_RenderScale;
    float m_SizeRatio;
    bool m_GenerateOutOfBounds;
    bool m_AlignByGeometry;
    dynamic_array<UI::UIVertex>& m_Vertices;

    int m_WorkingSize = 0;
    TextFormatChanges m_Changes;
    FormatStack m_Stack;
    size_t m_NextChange = 0;
    dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
    // Every quad is a rectangle: its edges wait here while its line may still move,
    // and reach the vertices once the line is placed (or the layout ends).
    struct QuadRect
    {
        float left, right, top, bottom;
    };
    dynamic_array<QuadRect> m_Quads;
    int m_QuadsSet = 0, m_QuadsPlaced = 0;
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    std::vector<LineInfo> m_Lines;
    int m_MaterialCount = 1;
    int m_MaxChars = 0;
    int m_VertexCount = 0;
    float m_TabWidth = 0.0f;
    // The font's answers for ASCII at the last size and style asked; the font's
    // records cannot change during one layout, so each is looked up once.
    static constexpr unsigned kGlyphLookupCount = 128;
    GlyphLookup m_GlyphLookups[kGlyphLookupCount];
    GlyphLookup m_OtherGlyph;
    // The snapped ascent of the last size a pen was recorded at.
    int m_PenAscentSize = INT_MIN;
    float m_PenAscent = 0.0f;

    float m_PenX = 0.0f, m_PenY = 0.0f;
    int m_Previous = -1;
    int m_LineStart = 0, m_WordStart = 0, m_LastVisible = -1;
    float m_LineWidth = 0.0f, m_WordWidth = 0.0f, m_WordStartX = 0.0f;
    int m_SpaceCount = 0;
    float m_Widest = 0.0f, m_TopY = 0.0f, m_BottomY = 0.0f, m_PreviousDescent = 0.0f;
    bool m_Fits = true;
};

// The native record behind one script TextGenerator.
struct ScriptingTextGenerator
{
    dynamic_array<UI::UIVertex> vertices;
    dynamic_array<CharInfo> characters;
    dynamic_array<LineInfo> lines;
    bool populated = false;
    float extentsWidth = 0.0f, extentsHeight = 0.0f;
    int vertexCount = 0;
    int fontSizeUsed = 0;

    struct Settings
    {
        ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
        int fontSize = 0;
        float scaleFactor = 1.0f;
        float lineSpacing = 1.0f;
        int style = 0;
        bool richText = true;
        bool bestFit = false;
        int minSize = 10, maxSize = 40;
        int verticalOverflow = 0, horizontalOverflow = 0;
        bool updateBounds = false;
        int anchor = 0;
        Vector2f extents = Vector2f(0.0f, 0.0f);
        Vector2f pivot = Vector2f(0.5f, 0.5f);
        bool generateOutOfBounds = false;
        bool alignByGeometry = false;
    };

    void GetStringRenderInfo(const char* utf8, TextRendering::Font* font, const Settings& settings, uint32_t& errors);
    static Vector2f GetTextOffset(Vector2f extents, const Rectf& bounds, int anchor, Vector2f pivot, bool snap);
    void InitCharAndLineInfo(int lineCount, int characterCount);
};

// Alignment of an anchor (0 to 8, upper left to lower right): left, centre or right.
int AlignmentFromAnchor(int anchor);
} // namespace TextRenderingPrivate
