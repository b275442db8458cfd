/*
 * Lays text out into one quad per UTF-16 unit and hands back vertices, cursor positions and lines.
 * ScriptingTextGenerator::GetStringRenderInfo scales the settings and runs a NativeTextGenerator
 * for each size it tries: Setup first, then ProcessString, then the getters. LayOut moves a pen
 * along the baseline, y growing downwards, and keeps the open line's quads in m_Quads; when a line
 * ends, RegisterNewLine aligns it, drops it to its baseline and writes its vertices. The accepted
 * layout is then offset by anchor and pivot and flipped to y up.
 */
#include "Runtime/TextRendering/TextGenerator.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/TextRendering/Font.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace TextRenderingPrivate
{
namespace text_generator_detail
{
constexpr int kMaxVertices = 65535;
// Each character takes four vertices and the final break four more, addressed by 16-bit indices: 4
// * 16382 + 4 = 65532 fits, while one more character would give 65536.
constexpr int kCutOffCharacters = 16382;
} // namespace text_generator_detail

using namespace text_generator_detail;

// Reduces an anchor to its column: 0 left, 1 centre, 2 right, and left for anchors outside 0 to 8.
// It must agree with the column in GetTextOffset, since lines are aligned around x = 0 here and
// moved to that column there.
int AlignmentFromAnchor(int anchor)
{
    switch (anchor)
    {
    case 1:
    case 4:
    case 7:
        return 1;
    case 2:
    case 5:
    case 8:
        return 2;
    default:
        return 0;
    }
}

// A fontSize of 0 takes the font's own size; sizeRatio then scales it and the result is rounded,
// so 20 at 1.5 gives 30. m_Stack is built from m_WorkingSize, so the class must declare
// m_WorkingSize first: members are initialised in declaration order.
NativeTextGenerator::NativeTextGenerator(const UTF16String& text, FontImpl& font, ColorRGBA32 color, int fontSize,
                                         float scaleFactor, Vector2f extents, bool richText, int style,
                                         float lineSpacing, int alignment, int tabSize, bool pixelCorrect,
                                         float renderScale, float sizeRatio, bool generateOutOfBounds,
                                         bool alignByGeometry, dynamic_array<UI::UIVertex>& vertices)
    : m_Text(text), m_Font(font), m_Color(color), m_FontSize(fontSize), m_ScaleFactor(scaleFactor), m_Extents(extents),
      m_RichText(richText), m_Style(style), m_LineSpacing(lineSpacing), m_Alignment(alignment), m_TabSize(tabSize),
      m_PixelCorrect(pixelCorrect), m_RenderScale(renderScale > 0.0f ? renderScale : 1.0f), m_SizeRatio(sizeRatio),
      m_GenerateOutOfBounds(generateOutOfBounds), m_AlignByGeometry(alignByGeometry), m_Vertices(vertices),
      m_WorkingSize(
          int(std::floor(float(fontSize != 0 ? fontSize : font.GetOwner().GetFontSize()) * sizeRatio + 0.5f))),
      m_Stack(color, m_WorkingSize, style)
{
}

// Rounds to the nearest step of 1 / m_RenderScale, halves upwards: at scale 2, 3.3 becomes
// floor(7.1) / 2 = 3.5. The constructor replaces a scale of 0 or less by 1, so the divisor is
// positive.
float NativeTextGenerator::Snap(float value) const
{
    return m_PixelCorrect ? std::floor(value * m_RenderScale + 0.5f) / m_RenderScale : value;
}

// Scales the ascent in proportion to the size, capped at kMaxFontSize: 12 at font size 16 gives 18
// at size 24. If either size is 0 the ascent stays unscaled.
float NativeTextGenerator::AscentAt(float size) const
{
    const float fontSize = float(m_Font.GetOwner().GetFontSize());
    float value = m_Font.m_Ascent;
    if (size != 0.0f && fontSize != 0.0f)
        value *= std::min(size, float(kMaxFontSize)) / fontSize;
    return Snap(value);
}

float NativeTextGenerator::DescentAt(float size) const
{
    const float fontSize = float(m_Font.GetOwner().GetFontSize());
    float value = m_Font.m_Descent;
    if (size != 0.0f && fontSize != 0.0f)
        value *= std::min(size, float(kMaxFontSize)) / fontSize;
    return Snap(value);
}

// RegisterNewLine uses the snapped value to place lines and the raw one to report the line height.
float NativeTextGenerator::LineSpacingAt(float size, bool snapped) const
{
    const float fontSize = float(m_Font.GetOwner().GetFontSize());
    float value = m_Font.GetOwner().GetLineSpacing();
    if (size != 0.0f && fontSize != 0.0f)
        value *= std::min(size, float(kMaxFontSize)) / fontSize;
    return snapped ? Snap(value) : value;
}

int NativeTextGenerator::CurrentSize() const
{
    return m_Stack.Top().size;
}

void NativeTextGenerator::Setup()
{
    const UTF16* text = m_Text.text;
    const int length = m_Text.length;
    if (m_RichText)
        GetFormatString(text, length, m_Changes);
    for (TextFormatChange& change : m_Changes)
    {
        // Tag sizes follow the scale factor and the best-fit ratio: 20 at factor 1.5 and ratio 0.5
        // becomes 15, with fractions cut off. A size of 0 falls back to m_WorkingSize, which
        // already contains the ratio.
        if (change.flags & kFormatSize)
            change.format.size = change.format.size != 0 ? int(float(change.format.size) * m_ScaleFactor * m_SizeRatio)
                                                         : int(float(m_WorkingSize) * m_ScaleFactor);
        if (change.flags & (kFormatMaterial | kFormatImage))
        {
            // The material selects an index array later, so one out of range becomes 0 before the
            // count is raised.
            if (change.format.material < 0 || change.format.material >= kMaxTextMaterials)
            {
                WarningStringMsg("Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
                change.format.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.format.material + 1);
        }
    }
    {
        AutoExecutionRestriction restriction(ExecutionRestrictions(1));
        const UTF16 space = ' ';
        // The space is requested separately because the tab width below needs its advance even
        // when the text contains none.
        m_Font.CacheFontForText(&space, 1, m_WorkingSize, m_RenderScale, unsigned(m_Style), nullptr);
        m_Font.CacheFontForText(text, length, m_WorkingSize, m_RenderScale, unsigned(m_Style),
                                m_Changes.empty() ? nullptr : &m_Changes);
    }
    const float spaceAdvance =
        m_Font.GetCharacterAdvance(' ', m_WorkingSize, unsigned(m_Style), nullptr, m_RenderScale);
    // Tab stops are whole units: four spaces of 5.3 give 21. A space without an advance counts as
    // 4.
    m_TabWidth = float(int(float(m_TabSize) * (spaceAdvance != 0.0f ? spaceAdvance : 4.0f)));

    const int capacity = int(std::max<size_t>(m_Vertices.size(), 4));
    // One quad is held back for the line break that LayOut adds after the text.
    m_MaxChars = std::min(length, (capacity - 4) / 4);
    if (4 * m_MaxChars + 4 > kMaxVertices)
    {
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
        m_MaxChars = kCutOffCharacters;
    }
    m_CursorPositions.resize_initialized(size_t(m_MaxChars) + 1);
    m_Advances.resize_initialized(size_t(m_MaxChars) + 1);
    m_Sizes.resize_initialized(size_t(m_MaxChars) + 1);
    // Most texts draw every character with the first material: grow its indices once.
    m_Indices[0].reserve(size_t(m_MaxChars) * 6);
    m_Quads.resize_buffer(size_t(m_MaxChars) + 1); // each is set before it is read
    m_PenX = m_PenY = 0.0f;
    // Marks that no line has been registered yet; GetBounds reads it as 0.
    m_TopY = FLT_MAX;
    m_BottomY = 0.0f;
    m_Fits = true;
}

// Keeps one entry per low character, which answers only for the size and style it was filled with;
// a change of either refills it. Higher characters share a single entry that is refilled on each
// call, so use the returned reference before the next lookup.
const NativeTextGenerator::GlyphLookup& NativeTextGenerator::LookUpGlyph(unsigned character, int size, unsigned style)
{
    if (character < kGlyphLookupCount)
    {
        const GlyphLookup& entry = m_GlyphLookups[character];
        if (entry.valid && entry.size == size && entry.style == style)
            return entry;
        return FillGlyph(m_GlyphLookups[character], character, size, style);
    }
    return FillGlyph(m_OtherGlyph, character, size, style);
}

const NativeTextGenerator::GlyphLookup& NativeTextGenerator::FillGlyph(GlyphLookup& entry, unsigned character, int size,
                                                                       unsigned style)
{
    entry.size = size;
    entry.style = style;
    entry.flags = 0;
    Rectf vert, uv;
    bool flipped = false;
    float advance = 0.0f;
    m_Font.GetCharacterLayoutInfo(character, size, style, m_RenderScale, vert, uv, flipped, advance, &entry.flags);
    entry.snappedAdvance = Snap(advance);
    if (vert.width == 0.0f)
    {
        // A glyph without a rectangle spans its advance.
        vert.width = entry.snappedAdvance;
        vert.height = 0.0f;
    }
    // Font rectangles have y up and the pen has y down, hence the signs: y 10 with height -10
    // gives top -10 and bottom 0, a glyph standing on the baseline.
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    float top = Snap(-vert.y);
    float bottom = Snap(-(vert.y + vert.height));
    // Neither the padding nor the cache texture changes during one layout.
    if (m_Font.m_CharacterPadding == 0)
        if (Texture* texture = m_Font.GetOwner().GetTexture(); texture && texture->GetDataWidth() > 0)
        {
            // The quad grows by half a pixel per side and the uvs by half a texel, so at render
            // scale 1 a glyph 6 wide is drawn 7 wide from 7 texels and keeps its proportions. The
            // signs make mirrored uv rectangles grow outwards too.
            const float bleed = 0.5f / m_RenderScale;
            left -= bleed;
            right += bleed;
            top -= bleed;
            bottom += bleed;
            const float texelU = 0.5f / float(texture->GetDataWidth());
            const float texelV = 0.5f / float(std::max(texture->GetDataHeight(), 1));
            const float signU = uv.width < 0.0f ? -1.0f : 1.0f;
            const float signV = uv.height < 0.0f ? -1.0f : 1.0f;
            uv.x -= signU * texelU;
            uv.y -= signV * texelV;
            uv.width += signU * 2.0f * texelU;
            uv.height += signV * 2.0f * texelV;
        }
    entry.left = left;
    entry.right = right;
    entry.top = top;
    entry.bottom = bottom;
    if (!flipped)
    {
        // Corners run top left, top right, bottom right, bottom left, the order in which PlaceQuad
        // writes positions.
        entry.uvs[0] = Vector2f(uv.x, uv.y + uv.height);
        entry.uvs[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        entry.uvs[2] = Vector2f(uv.x + uv.width, uv.y);
        entry.uvs[3] = Vector2f(uv.x, uv.y);
    }
    else
    {
        // For a flipped glyph the axes swap: v changes along the top edge and u down the side.
        entry.uvs[0] = Vector2f(uv.x + uv.width, uv.y);
        entry.uvs[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
        entry.uvs[2] = Vector2f(uv.x, uv.y + uv.height);
        entry.uvs[3] = Vector2f(uv.x, uv.y);
    }
    entry.valid = true;
    return entry;
}

// Stores the cursor at the top of the text, one ascent above the pen. While a line is open m_PenY
// is still the baseline of the line before, or 0 for the first; PlaceLine and MoveCharacters
// correct the stored value later. The ascent is recomputed only when the size changes.
void NativeTextGenerator::RecordPen(int position)
{
    const int size = CurrentSize();
    if (size != m_PenAscentSize)
    {
        m_PenAscentSize = size;
        m_PenAscent = AscentAt(float(size));
    }
    m_CursorPositions[position] = Vector2f(m_PenX, m_PenY - m_PenAscent);
}

// Position 2 has base 8 and adds 9, 10, 8 and 10, 11, 8. Keep this order: RegisterNewLine reads
// the quad's first vertex from the third slot when it drops quads.
inline void NativeTextGenerator::AddQuadIndices(int position, int material)
{
    material = std::clamp(material, 0, kMaxTextMaterials - 1);
    const uint16_t base = uint16_t(4 * position);
    dynamic_array<uint16_t>& indices = m_Indices[material];
    const size_t at = indices.size();
    indices.resize_buffer(at + 6);
    if (indices.size() != at + 6)
        return; // the array could not grow
    uint16_t* triangles = indices.data() + at;
    triangles[0] = uint16_t(base + 1);
    triangles[1] = uint16_t(base + 2);
    triangles[2] = base;
    triangles[3] = uint16_t(base + 2);
    triangles[4] = uint16_t(base + 3);
    triangles[5] = base;
}

// A quad's rectangle is kept until its line is placed; its colour and uvs go
// straight into the vertices (moves never change them).
inline void NativeTextGenerator::SetQuad(int position, float left, float right, float top, float bottom,
                                         ColorRGBA32 color, const Vector2f* uvs)
{
    m_Quads[size_t(position)] = QuadRect{left, right, top, bottom};
    m_QuadsSet = std::max(m_QuadsSet, position + 1);
    UI::UIVertex* quad = &m_Vertices[size_t(position) * 4];
    for (int k = 0; k < 4; k++)
    {
        quad[k].color = color;
        quad[k].uv0 = uvs ? uvs[k] : Vector2f(0.0f, 0.0f);
    }
    m_VertexCount = std::max(m_VertexCount, 4 * (position + 1));
}

// An undrawn quad on the baseline from left to right.
inline void NativeTextGenerator::WriteBlankQuad(int position, float left, float right)
{
    // No indices are added, so nothing is drawn, but the four vertices keep position * 4 valid as
    // the start of each character.
    SetQuad(position, left, right, m_PenY, m_PenY, m_Stack.Top().color, nullptr);
}

inline void NativeTextGenerator::PlaceQuad(int position, float left, float right, float top, float bottom)
{
    UI::UIVertex* quad = &m_Vertices[size_t(position) * 4];
    quad[0].position = Vector3f(left, top, 0.0f);
    quad[1].position = Vector3f(right, top, 0.0f);
    quad[2].position = Vector3f(right, bottom, 0.0f);
    quad[3].position = Vector3f(left, bottom, 0.0f);
}

// Writes the quads set after the last placed line. A layout that ran to its end leaves none,
// because the final break places the last line.
void NativeTextGenerator::PlacePendingQuads()
{
    for (int i = m_QuadsPlaced; i < m_QuadsSet; i++)
    {
        const QuadRect& rect = m_Quads[size_t(i)];
        PlaceQuad(i, rect.left, rect.right, rect.top, rect.bottom);
    }
    m_QuadsPlaced = std::max(m_QuadsPlaced, m_QuadsSet);
}

// Moves pending quads together with their cursors. Vertices are not touched, so this has to happen
// before the characters are placed.
void NativeTextGenerator::MoveCharacters(int first, int last, float dx, float dy)
{
    for (int i = std::max(first, 0); i <= last && i <= m_MaxChars; i++)
    {
        QuadRect& rect = m_Quads[size_t(i)];
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
        m_CursorPositions[i].x += dx;
        m_CursorPositions[i].y += dy;
    }
}

// The alignment shift and the line's drop in one pass, placing the line's quads;
// the sums are those of the two moves made one after the other (x + shift, y + 0,
// then x + 0, y + offset).
template <bool Shifted> void NativeTextGenerator::PlaceLine(int first, int last, float shift, float offset)
{
    last = std::min(last, m_MaxChars);
    // Adding 0 turns a negative zero into a positive one, as the separate moves would.
    auto moveX = [shift](float x) { return (Shifted ? x + shift : x) + 0.0f; };
    auto moveY = [offset](float y) { return (Shifted ? y + 0.0f : y) + offset; };
    for (int i = std::max(first, 0); i <= last; i++)
    {
        const QuadRect& rect = m_Quads[size_t(i)];
        PlaceQuad(i, moveX(rect.left), moveX(rect.right), moveY(rect.top), moveY(rect.bottom));
        Vector2f& pen = m_CursorPositions[i];
        pen = Vector2f(moveX(pen.x), moveY(pen.y));
    }
    m_QuadsPlaced = std::max(m_QuadsPlaced, last + 1);
}

// Applies the changes due at position and steps over their tags. For a bold tag at 1 to 3 it
// pushes bold, gives those characters empty quads without advance and leaves position at 4, so one
// index serves text, vertices and cursors alike. Adjacent tags are handled in the same call. False
// means that an image did not fit and the layout stops.
bool NativeTextGenerator::ProcessFormatForPosition(int& position, uint32_t&)
{
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= position)
    {
        const TextFormatChange& change = m_Changes[m_NextChange++];
        m_Stack.PushFormat(change);
        const int end = change.position + change.length;
        if ((change.flags & kFormatImage) && !(change.flags & kFormatClosing) && position < m_MaxChars)
        {
            if (!InsertImageQuad(position))
                return false;
            position++;
        }
        for (; position < end && position < m_MaxChars; position++)
        {
            RecordPen(position);
            WriteBlankQuad(position, m_PenX, m_PenX);
            m_Advances[position] = 0.0f;
            // The line takes its height from its largest size, so 0 keeps the tag out of it.
            m_Sizes[position] = 0.0f;
        }
    }
    if (position <= m_MaxChars)
        m_Sizes[position] = float(CurrentSize());
    return true;
}

// Places an image on the baseline, as tall as the current size and as wide as its uv rectangle's
// proportions ask: size 20 with width 2 and height 1 is 40 wide. It wraps like a glyph and joins
// the word before it unless a space or tab lies between.
bool NativeTextGenerator::InsertImageQuad(int position)
{
    RecordPen(position);
    const TextFormat& format = m_Stack.Top();
    float height = Snap(float(format.size));
    if (height == 0.0f)
        height = Snap(m_Font.GetOwner().GetFontSize() != 0 ? float(m_Font.GetOwner().GetFontSize()) : m_Font.m_Ascent);
    const float width = Snap(format.height != 0.0f ? height * format.width / format.height : 0.0f);
    const Vector2f uvs[4] = {Vector2f(format.x, format.y + format.height),
                             Vector2f(format.x + format.width, format.y + format.height),
                             Vector2f(format.x + format.width, format.y), Vector2f(format.x, format.y)};
    SetQuad(position, m_PenX, m_PenX + width, m_PenY - height, m_PenY, format.color, uvs);
    AddQuadIndices(position, format.material);
    m_Advances[position] = width;
    m_Sizes[position] = height;
    if (m_SpaceCount > 0)
    {
        m_WordStart = position;
        m_WordStartX = m_PenX;
        m_SpaceCount = 0;
    }
    if (m_Extents.x > 0.0f && m_PenX + width > m_Extents.x && !WordWrap(position))
        return false;
    m_PenX += width;
    m_LineWidth += width;
    m_WordWidth += width;
    // The next glyph is no longer kerned against the character before the image.
    m_Previous = 0;
    return true;
}

bool NativeTextGenerator::InsertCharacter(int position, unsigned character, uint32_t& errors)
{
    const TextFormat& format = m_Stack.Top();
    const GlyphLookup& glyph = LookUpGlyph(character, format.size, unsigned(format.style));
    const float advance = glyph.snappedAdvance;
    errors |= glyph.flags & (kTextErrorSizeDropped | kTextErrorStyleDropped);
    m_Advances[position] = advance;

    if (m_Font.HasKerning() && m_Previous != -1)
    {
        // Kerning is scaled from the font's size to the current one: -1 at 16 becomes -2 at 32. It
        // moves the pen before the quad is set, but after RecordPen stored the cursor.
        float kerning = m_Font.GetKerning(unsigned(m_Previous), character);
        const float fontSize = float(m_Font.GetOwner().GetFontSize());
        if (format.size != 0 && fontSize != 0.0f && m_WorkingSize != 0)
            kerning *= float(format.size) / fontSize;
        kerning = Snap(kerning);
        m_PenX += kerning;
        m_LineWidth += kerning;
        m_WordWidth += kerning;
    }

    SetQuad(position, m_PenX + glyph.left, m_PenX + glyph.right, m_PenY + glyph.top, m_PenY + glyph.bottom,
            format.color, glyph.uvs);
    AddQuadIndices(position, format.material);

    // The first glyph after a space or tab opens a new word, and its start is where WordWrap may
    // cut the line.
    if (m_SpaceCount > 0)
    {
        m_WordStart = position;
        m_WordStartX = m_PenX;
        m_SpaceCount = 0;
    }
    // The quad is already set when the overflow is tested, because WordWrap moves it along with
    // its word. The advance is added afterwards, to the line on which the glyph ended up.
    if (m_Extents.x > 0.0f && m_PenX + advance > m_Extents.x && !WordWrap(position))
        return false;
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_Previous = int(character);
    return true;
}

// A space does not wrap and may hang past the extents. The first of a run sets m_LastVisible to
// the character before it, which keeps trailing spaces out of the alignment when WordWrap ends the
// line.
void NativeTextGenerator::InsertSpace(int position, uint32_t& errors)
{
    const TextFormat& format = m_Stack.Top();
    const GlyphLookup& glyph = LookUpGlyph(' ', format.size, unsigned(format.style));
    const float advance = glyph.snappedAdvance;
    errors |= glyph.flags & (kTextErrorSizeDropped | kTextErrorStyleDropped);
    m_Advances[position] = advance;
    WriteBlankQuad(position, m_PenX, m_PenX + advance);
    if (m_SpaceCount == 0)
        m_LastVisible = position - 1;
    m_SpaceCount++;
    m_LineWidth += advance;
    m_WordWidth = 0.0f;
    m_PenX += advance;
}

bool NativeTextGenerator::InsertTab(int position)
{
    if (m_SpaceCount == 0)
        m_LastVisible = position;
    m_SpaceCount++;
    // Goes to the next stop, even from exactly on one: with a tab width of 20, pens at 25 and at
    // 20 both move to 40.
    const float stop = m_TabWidth > 0.0f ? (std::floor(m_PenX / m_TabWidth) + 1.0f) * m_TabWidth : m_PenX;
    const float snapped = Snap(stop);
    m_Advances[position] = snapped - m_PenX;
    m_PenX = snapped;
    m_LineWidth = m_PenX;
    m_WordWidth = 0.0f;
    WriteBlankQuad(position, m_PenX, m_PenX);
    if (m_Extents.x > 0.0f && stop > m_Extents.x)
        return WordWrap(position);
    return true;
}

// Ends the line with the break itself as its last character. Alignment runs to position - 1, so
// spaces before the break count here, unlike in WordWrap; an empty line gets no shift. On success
// the next character starts both a line and a word at x = 0.
bool NativeTextGenerator::InsertLineBreak(int position)
{
    WriteBlankQuad(position, m_PenX, m_PenX);
    m_Advances[position] = 0.0f;
    float shift = 0.0f;
    const bool shifted = LineAlignmentShift(m_LineStart, position - 1, shift);
    m_Widest = std::max(m_Widest, m_LineWidth);
    float offset = 0.0f;
    if (!RegisterNewLine(m_LineStart, position + 1, shifted, shift, offset))
        return false;
    m_PenX = 0.0f;
    m_LineWidth = 0.0f;
    m_SpaceCount = 0;
    m_LineStart = m_WordStart = m_LastVisible = position + 1;
    return true;
}

// Ends the line before the current word and carries the word over. With advances of 10, a space of
// 5 and a width of 40, "ab cd" overflows at d: the word starts at index 3 and x 25, so c and d
// move left by 25 and the pen goes from 35 to 10. The moved quads were set on the old baseline, so
// they need the line's offset too.
bool NativeTextGenerator::WordWrap(int position)
{
    // The word began the line, so there is no earlier place to cut and it is split before the
    // current character. Clearing m_Fits makes a best-fit search go on with smaller sizes.
    if (m_WordStart == m_LineStart)
    {
        m_Fits = false;
        // A first character wider than the line stays on it: nothing comes before it.
        if (position == m_LineStart)
            return true;
        m_WordStart = position;
        m_WordWidth = 0.0f;
        m_WordStartX = m_PenX;
        m_LastVisible = position - 1;
    }
    float shift = 0.0f;
    const bool shifted = LineAlignmentShift(m_LineStart, m_LastVisible, shift);
    m_Widest = std::max(m_Widest, m_WordStartX);
    float offset = 0.0f;
    if (!RegisterNewLine(m_LineStart, m_WordStart, shifted, shift, offset))
        return false;
    MoveCharacters(m_WordStart, position, -m_WordStartX, offset);
    m_PenX -= m_WordStartX;
    // m_WordWidth does not include the current glyph or image yet; its caller adds that width
    // after this returns.
    m_LineWidth = m_WordWidth;
    m_LineStart = m_WordStart;
    m_WordStartX = 0.0f;
    m_LastVisible = m_WordStart;
    return true;
}

// The shift that aligns the line [first, lastVisible], false when it stays.
bool NativeTextGenerator::LineAlignmentShift(int first, int lastVisible, float& shift) const
{
    if (lastVisible < first || m_Alignment < 0 || m_Alignment > 2)
        return false;
    // Lines end up around x = 0: one from 0 to 20 moves by 0, -10 or -20 for left, centre and
    // right. By geometry the quads' edges count, otherwise the first cursor and the end of the
    // last advance.
    const float left = m_AlignByGeometry ? m_Quads[size_t(first)].left : m_CursorPositions[first].x;
    const float right = m_AlignByGeometry ? m_Quads[size_t(lastVisible)].right
                                          : m_CursorPositions[lastVisible].x + m_Advances[lastVisible];
    if (m_Alignment == 0)
        shift = -Snap(left);
    else if (m_Alignment == 1)
        shift = -Snap((left + right) * 0.5f);
    else
        shift = -Snap(right);
    return true;
}

// Registers the line [first, end) and moves it into place: aligned by shift when
// shifted, dropped by the offset it returns.
bool NativeTextGenerator::RegisterNewLine(int first, int end, bool shifted, float shift, float& offset)
{
    // The largest size sets the line's metrics. With ascent 12, descent -4 and spacing 18 the gap
    // is 2: the first baseline lies at 12, the next one 2 + 12 + 4 = 18 below it at a line spacing
    // of 1. m_PreviousDescent belongs to the line above, so lines must be registered from top to
    // bottom.
    float size = 0.0f;
    for (int i = first; i < end && i <= m_MaxChars; i++)
        size = std::max(size, m_Sizes[i]);
    const float ascent = AscentAt(size), descent = DescentAt(size), spacing = LineSpacingAt(size, true);
    const float gap = spacing - (ascent - descent);
    offset = m_Lines.empty() ? Snap(ascent) : Snap(m_LineSpacing * (gap + ascent - m_PreviousDescent));
    if (shifted)
        PlaceLine<true>(first, end - 1, shift, offset);
    else
        PlaceLine<false>(first, end - 1, 0.0f, offset);
    m_PenY += offset;
    if (m_PenY - descent > m_Extents.y)
    {
        m_Fits = false;
        if (!m_GenerateOutOfBounds)
        {
            // The line is taken back: vertices, indices and per-character data are cut to what
            // lies before first. Indices were added six per quad in ascending position, so those
            // to keep form a prefix of each array.
            m_VertexCount = 4 * first;
            for (dynamic_array<uint16_t>& indices : m_Indices)
            {
                size_t keep = 0;
                for (size_t i = 0; i + 5 < indices.size(); i += 6)
                    if (indices[i + 2] < 4 * first)
                        keep = i + 6;
                indices.resize_initialized(keep);
            }
            m_CursorPositions.resize_initialized(size_t(first));
            m_Advances.resize_initialized(size_t(first));
            m_Sizes.resize_initialized(size_t(first));
            return false;
        }
    }
    if (m_AlignByGeometry)
    {
        for (int i = first; i < end && i <= m_MaxChars; i++)
            for (int k = 0; k < 4; k++)
            {
                // Read from the vertices, because m_Quads still holds the rectangles from before
                // PlaceLine moved them.
                const float y = m_Vertices[size_t(i) * 4 + k].position.y;
                m_TopY = std::min(m_TopY, y);
                m_BottomY = std::max(m_BottomY, y);
            }
    }
    else
    {
        // The legacy calculation also counts the gap above the line.
        m_TopY = std::min(m_TopY, m_PenY - ascent - (m_Font.m_UseLegacyBoundsCalculation ? gap : 0.0f));
        m_BottomY = std::max(m_BottomY, m_PenY - descent);
    }
    m_PreviousDescent = descent;
    LineInfo line;
    line.startCharIdx = first;
    line.height = int(LineSpacingAt(size, false));
    line.topY = m_PenY - ascent;
    line.leading = gap;
    m_Lines.push_back(line);
    return true;
}

bool NativeTextGenerator::ProcessString(uint32_t& errors)
{
    const bool fitted = LayOut(errors);
    // A layout cut short leaves the quads of its unfinished line where they were written.
    PlacePendingQuads();
    return fitted;
}

bool NativeTextGenerator::LayOut(uint32_t& errors)
{
    // Without tags the format never changes: every position takes the base size.
    const bool plain = m_Changes.empty();
    const float plainSize = float(CurrentSize());
    for (int position = 0; position <= m_MaxChars; position++)
    {
        if (plain)
            m_Sizes[position] = plainSize;
        else if (!ProcessFormatForPosition(position, errors))
            return false;
        if (position > m_MaxChars)
            break;
        // One step past the last character a line break is fed in, which registers the last line.
        // Three characters therefore yield four cursor positions, and empty text still yields a
        // line if it fits.
        const unsigned character = position < m_MaxChars ? m_Text.text[position] : '\n';
        RecordPen(position);
        bool ok = true;
        switch (character)
        {
        case '\t':
            ok = InsertTab(position);
            break;
        case ' ':
            InsertSpace(position, errors);
            break;
        case '\n':
            ok = InsertLineBreak(position);
            break;
        default:
            ok = InsertCharacter(position, character, errors);
            break;
        }
        if (!ok)
            return false;
    }
    // Text laid out to its end may still not fit: a split word, or a line below the extents when
    // out-of-bounds output is allowed, clears m_Fits.
    return m_Fits;
}

// The x range mirrors LineAlignmentShift, which left lines starting, centred or ending at 0.
// m_Widest is raised as lines end; a wrapped line counts up to the start of the carried word,
// spaces included.
Rectf NativeTextGenerator::GetBounds() const
{
    Rectf bounds;
    const float top = m_TopY == FLT_MAX ? 0.0f : m_TopY;
    bounds.y = Snap(top);
    bounds.height = Snap(m_BottomY) - bounds.y;
    const float widest = Snap(m_Widest);
    switch (m_Alignment)
    {
    case 0:
        bounds.x = 0.0f;
        bounds.width = widest;
        break;
    case 1:
        bounds.x = -Snap(m_Widest * 0.5f);
        bounds.width = widest;
        break;
    case 2:
        bounds.x = -widest;
        bounds.width = std::fabs(widest);
        break;
    default:
        break;
    }
    return bounds;
}

// Computes the move from layout space, y down, into the rectangle of the extents, relative to the
// pivot. With extents 100 x 50, bounds y 0 and height 16, anchor 4 gives (50, 17); pivot (0.5,
// 0.5) takes off (50, 25) and leaves (0, -8). Pivot y counts from the bottom, hence 1 - pivot.y.
// Anchors outside 0 to 8 apply the pivot alone.
Vector2f ScriptingTextGenerator::GetTextOffset(Vector2f extents, const Rectf& bounds, int anchor, Vector2f pivot,
                                               bool snap)
{
    float x = 0.0f, y = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        const int column = anchor % 3, row = anchor / 3;
        x = column == 0 ? 0.0f : column == 1 ? extents.x * 0.5f : extents.x;
        y = row == 0   ? -bounds.y
            : row == 1 ? (extents.y - bounds.height) * 0.5f - bounds.y
                       : extents.y - (bounds.y + bounds.height);
    }
    x -= pivot.x * extents.x;
    y -= (1.0f - pivot.y) * extents.y;
    if (snap)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

void ScriptingTextGenerator::InitCharAndLineInfo(int lineCount, int characterCount)
{
    lines.resize_initialized(size_t(std::max(lineCount, 0)));
    characters.resize_initialized(size_t(std::max(characterCount, 0)));
}

void ScriptingTextGenerator::GetStringRenderInfo(const char* utf8, TextRendering::Font* font, const Settings& settings,
                                                 uint32_t& errors)
{
    // Cleared first, so the early return without a font leaves the result marked as not populated.
    populated = false;
    errors = 0;
    if (font == nullptr)
    {
        errors = kTextErrorNoFont;
        return;
    }
    FontImpl& impl = font->GetImpl();
    // The small addition keeps text that exactly fills the extents from overflowing through
    // rounding.
    Vector2f extents(settings.extents.x * settings.scaleFactor + 0.0001f,
                     settings.extents.y * settings.scaleFactor + 0.0001f);
    if (settings.horizontalOverflow == 1)
        extents.x = FLT_MAX;
    if (settings.verticalOverflow == 1)
        extents.y = FLT_MAX;
    const int alignment = AlignmentFromAnchor(settings.anchor);

    int size = settings.fontSize;
    if (size == 0 && impl.IsDynamic())
        size = font->GetFontSize();
    auto scaled = [&](int value) { return std::min(int(float(value) * settings.scaleFactor), kMaxFontSize); };
    size = scaled(size);
    int minimum = scaled(settings.minSize);
    // Taking the larger of the two keeps the range from being inverted when maxSize lies below
    // minSize.
    int maximum = scaled(std::max(settings.maxSize, settings.minSize));
    // With both directions unlimited there are no extents to fit into, so the search is skipped.
    const bool bestFit = settings.bestFit && (settings.horizontalOverflow != 1 || settings.verticalOverflow != 1);
    int startSize = size;
    if (bestFit)
        startSize = std::clamp(size, minimum, std::max(minimum, maximum));
    int current = startSize;

    const UTF16String text(utf8 ? utf8 : "");
    const size_t byteLength = utf8 ? std::strlen(utf8) : 0;
    Rectf bounds;
    for (;;)
    {
        vertices.clear();
        // A UTF-8 byte yields at most one UTF-16 unit, so this holds four vertices per unit and
        // four for the final break. Setup derives its character limit from this size.
        vertices.resize_initialized(byteLength * 4 + 4);
        // The generator gets the start size and a ratio instead of the tried size, so sizes given
        // in tags shrink and grow along with it.
        const float ratio = startSize != 0 ? float(current) / float(startSize) : 1.0f;
        NativeTextGenerator generator(text, impl, settings.color, startSize, settings.scaleFactor, extents,
                                      settings.richText, settings.style, settings.lineSpacing, alignment, 4, true, 1.0f,
                                      ratio, settings.generateOutOfBounds, settings.alignByGeometry, vertices);
        generator.Setup();
        const bool fitted = generator.ProcessString(errors);
        // Binary search for the largest fitting size, followed by one more pass at the result.
        // From 10 to 40 starting at 20: 20 fits, 30 does not, 25 fits, 27 does not, 26 fits and is
        // laid out again. Rounding the middle up lets a range of two sizes shrink. If even the
        // minimum 10 fails, the maximum becomes 9 and the middle is 10 again, so the minimum is
        // used.
        if (bestFit && minimum < maximum)
        {
            if (fitted)
                minimum = current;
            else
                maximum = current - 1;
            current = (minimum + maximum + 1) / 2;
            continue;
        }
        bounds = generator.GetBounds();
        fontSizeUsed = current;
        Vector2f rectExtents = settings.extents;
        // In an unlimited direction the laid out text itself can supply the extent, which then
        // also feeds the offset below.
        if (settings.updateBounds && settings.horizontalOverflow == 1)
            rectExtents.x = bounds.width;
        if (settings.updateBounds && settings.verticalOverflow == 1)
            rectExtents.y = bounds.height;
        extentsWidth = rectExtents.x;
        extentsHeight = rectExtents.y;
        const Vector2f offset = GetTextOffset(rectExtents, bounds, settings.anchor, settings.pivot, true);
        vertexCount = generator.GetVertexCount();
        vertices.resize_initialized(size_t(vertexCount));
        for (UI::UIVertex& vertex : vertices)
        {
            // The layout has y down and the result y up, so y is negated after the offset is
            // added. Cursors and line tops below get the same conversion and must stay in step
            // with it.
            vertex.position.x += offset.x;
            vertex.position.y = -(vertex.position.y + offset.y);
        }
        const dynamic_array<Vector2f>& pens = generator.GetCursorPositions();
        InitCharAndLineInfo(int(generator.GetLines().size()), int(pens.size()));
        for (size_t i = 0; i < pens.size(); i++)
        {
            characters[i].cursorPos = Vector2f(pens[i].x + offset.x, -(pens[i].y + offset.y));
            characters[i].charWidth = generator.GetAdvances()[i];
        }
        for (size_t i = 0; i < generator.GetLines().size(); i++)
        {
            lines[i] = generator.GetLines()[i];
            // Height and leading are lengths, so only the position is converted.
            lines[i].topY = -(lines[i].topY + offset.y);
        }
        populated = true;
        return;
    }
}
} // namespace TextRenderingPrivate
