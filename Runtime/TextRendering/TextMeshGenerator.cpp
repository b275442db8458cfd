/*
 * Lays out text into meshes and keeps them in a cache, so that equal requests share one layout.
 * Get normalises the settings, searches the entries and on a miss creates one and runs Generate,
 * which drives NativeTextGenerator and copies its vertices, indices, bounds and cursor positions.
 * The offset and cursor queries work on that stored result, in layout units with y growing
 * downward. GarbageCollect drops entries that Get has not returned lately and Flush drops them
 * all. A reference from Get is therefore valid only until one of those deletes its entry.
 */
#include "Runtime/TextRendering/TextMeshGenerator.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace TextRenderingPrivate
{
namespace text_mesh_generator_detail
{
constexpr int kUnusedFrames = 5;
// One past the real anchors 0 to 8. A request with it accepts an entry of any anchor and any
// alignment.
constexpr int kAnyAnchor = 9;
// 65532 is 4 * 16383, so a cut falls between two quads, and each vertex number still fits the
// 16-bit indices.
constexpr int kMaxMeshVertices = 65532;

// Holds pointers, so growing the vector does not move the entries that callers have references to.
std::vector<TextMeshGeneratorImpl*>& Generators()
{
    static std::vector<TextMeshGeneratorImpl*> s_Generators;
    return s_Generators;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    // The length is in 16-bit units, hence the factor 2 for memcmp. Empty texts compare equal
    // without their pointers being read.
    return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, size_t(a.length) * 2) == 0);
}

bool SameColor(ColorRGBA32 a, ColorRGBA32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

Mesh* NewGeneratedMesh()
{
    Mesh* mesh = Object::Produce<Mesh>();
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(Object::kHideAndDontSave);
    return mesh;
}
} // namespace text_mesh_generator_detail

using namespace text_mesh_generator_detail;

TextRendering::Font* GetBuiltinFont()
{
    static PPtr<TextRendering::Font> s_Builtin;
    static bool s_LookedUp = false;
    // The flag is set only once the resource manager exists, so a call made too early is tried
    // again later. After that the result is kept, even when no font was found.
    if (!s_LookedUp)
    {
        BuiltinResourceManager* builtins = GetBuiltinResourceManager();
        if (builtins == nullptr)
            return nullptr;
        s_LookedUp = true;
        s_Builtin = FindBuiltinFont(builtins);
    }
    return s_Builtin;
}

TextMeshGeneratorImpl::~TextMeshGeneratorImpl()
{
    if (m_Mesh)
        DestroySingleObject(m_Mesh);
}

TextRendering::Font* TextMeshGeneratorImpl::GetFont() const
{
    return m_Font;
}

size_t TextMeshGeneratorImpl::GetCacheSize()
{
    return Generators().size();
}

// Linear search over the cache, with the settings brought to one form first so that requests with
// the same outcome meet in one entry. Floats are compared exactly, so a tiny difference in a
// setting makes a new entry. A null font means the built-in one.
TextMeshGeneratorImpl& TextMeshGeneratorImpl::Get(const UTF16String& text, FontImpl* font, int anchor, int alignment,
                                                  float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                                  bool pixelCorrect, ColorRGBA32 color, float renderScale, int fontSize,
                                                  int style)
{
    TextRendering::Font* owner = font ? &font->GetOwner() : GetBuiltinFont();
    const bool dynamic = owner && owner->GetImpl().IsDynamic();
    // Noted before the next step zeroes both values, or the warning below could never fire.
    const bool overrides = fontSize != 0 || style != 0;
    // A font that is not dynamic ignores both, so a request for size 24 finds the same entry as
    // one for size 0.
    if (!dynamic)
        fontSize = style = 0;
    fontSize = std::min(fontSize, kMaxFontSize);
    if (alignment == 3)
        alignment = AlignmentFromAnchor(anchor);
    const PPtr<TextRendering::Font> reference(owner);
    const int frame = CurrentFrameCount();
    for (TextMeshGeneratorImpl* entry : Generators())
    {
        if (entry->m_Font != reference || entry->m_WrapWidth != wrapWidth || entry->m_TabSize != tabSize ||
            entry->m_LineSpacing != lineSpacing || entry->m_RenderScale != renderScale ||
            entry->m_FontSize != fontSize || entry->m_Style != style || entry->m_RichText != richText ||
            entry->m_PixelCorrect != pixelCorrect || !SameColor(entry->m_Color, color))
            continue;
        if (anchor != kAnyAnchor && (entry->m_Anchor != anchor || entry->m_Alignment != alignment))
            continue;
        // Compared last, since it is the only test whose cost grows with the text.
        if (!SameText(entry->m_Text, text))
            continue;
        entry->m_LastUsedFrame = frame;
        return *entry;
    }
    // Reached only on a cache miss, so text requested again each frame does not repeat the warning
    // while its entry lives.
    if (owner && !dynamic && overrides)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGeneratorImpl* entry = ORRERY_NEW(TextMeshGeneratorImpl, kMemFont)();
    entry->m_Text = text;
    entry->m_Font = reference;
    // Generate does not use the anchor; it matters only to the offset queries. Alignment does
    // change the layout.
    entry->m_Anchor = anchor == kAnyAnchor ? 0 : anchor;
    entry->m_Alignment = alignment;
    entry->m_WrapWidth = wrapWidth;
    entry->m_TabSize = tabSize;
    entry->m_LineSpacing = lineSpacing;
    entry->m_RichText = richText;
    entry->m_PixelCorrect = pixelCorrect;
    entry->m_Color = color;
    entry->m_RenderScale = renderScale;
    entry->m_FontSize = fontSize;
    entry->m_Style = style;
    entry->Generate();
    entry->m_LastUsedFrame = frame;
    Generators().push_back(entry);
    return *entry;
}

// Rebuilds mesh, bounds and cursor positions from the stored settings. An existing mesh is cleared
// and reused, so pointers to it stay valid.
void TextMeshGeneratorImpl::Generate()
{
    if (m_Mesh == nullptr)
        m_Mesh = NewGeneratedMesh();
    else
        m_Mesh->Clear(false);
    TextRendering::Font* font = m_Font;
    if (font == nullptr)
        return; // no font and no built-in one: no text
    dynamic_array<UI::UIVertex> vertices(kMemTempAlloc);
    // Four vertices per UTF-16 unit, tags included, plus one spare quad: a text of length 2 gets
    // 12. The generator writes into this array by reference, so it must outlive the generator.
    vertices.resize_initialized(size_t(m_Text.length) * 4 + 4);
    // FLT_MAX leaves the height unlimited, and a fractional tab size is cut to a whole number, 4.9
    // to 4.
    NativeTextGenerator generator(m_Text, font->GetImpl(), m_Color, m_FontSize, 1.0f, Vector2f(m_WrapWidth, FLT_MAX),
                                  m_RichText, m_Style, m_LineSpacing, m_Alignment, int(m_TabSize), m_PixelCorrect,
                                  m_RenderScale, 1.0f, false, false, vertices);
    generator.Setup();
    uint32_t errors = 0;
    // Has to follow Setup and precede the getters below. Whether the text fitted is ignored.
    generator.ProcessString(errors);
    m_Bounds = generator.GetBounds();

    // The mesh: position, colour and uv0 of every written vertex, a submesh per material.
    const uint32_t count = uint32_t(std::min(generator.GetVertexCount(), kMaxMeshVertices));
    const ShaderChannelMask channels =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    // The mesh must have its vertex count and channels before the data is copied in.
    m_Mesh->ResizeVertices(count, channels);
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_initialized(count);
    colors.resize_initialized(count);
    uvs.resize_initialized(count);
    for (uint32_t i = 0; i < count; i++)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uvs[i] = vertices[i].uv0;
    }
    m_Mesh->SetVertices(positions.data(), count);
    m_Mesh->SetColors(colors.data(), count);
    m_Mesh->SetUv(0, &uvs.data()->x, 2, count);
    m_Mesh->SetSubMeshCount(uint32_t(generator.GetMaterialCount()), false);
    for (int material = 0; material < generator.GetMaterialCount(); material++)
    {
        const dynamic_array<uint16_t>& indices = generator.GetIndices(material);
        // A material without indices keeps its empty submesh, so submesh numbers still equal
        // material numbers.
        if (!indices.empty())
            m_Mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(material), kPrimitiveTriangles,
                               false);
    }
    const Rectf& b = m_Bounds;
    // Centre and half size: x = 10 with width 100 gives centre 60 and extent 50. The absolute
    // values keep extents from going negative.
    m_Mesh->SetBounds(AABB(Vector3f((b.x + (b.x + b.width)) * 0.5f, (b.y + (b.y + b.height)) * 0.5f, 0.0f),
                           Vector3f(std::fabs(b.width) * 0.5f, std::fabs(b.height) * 0.5f, 0.0f)));
    m_CursorPositions = generator.GetCursorPositions();
}

void TextMeshGeneratorImpl::GarbageCollect()
{
    std::vector<TextMeshGeneratorImpl*>& generators = Generators();
    const int frame = CurrentFrameCount();
    // Walks backwards so that erasing an entry does not shift those still to be checked. An entry
    // last used in frame 100 survives frame 105 and goes in frame 106.
    for (size_t i = generators.size(); i-- > 0;)
        if (generators[i]->m_LastUsedFrame < frame - kUnusedFrames)
        {
            ORRERY_DELETE(generators[i], kMemFont);
            generators.erase(generators.begin() + std::ptrdiff_t(i));
        }
}

void TextMeshGeneratorImpl::Flush()
{
    std::vector<TextMeshGeneratorImpl*>& generators = Generators();
    for (TextMeshGeneratorImpl* entry : generators)
        ORRERY_DELETE(entry, kMemFont);
    generators.clear();
}

// Anchors run in rows of three, from upper left to lower right. Only the text height is
// subtracted: in a rect of 200 by 100 at the origin, text 20 high gets (100, 40) for anchor 4 and
// (200, 80) for anchor 8. The text width plays no part, so centre and right anchors give the
// middle and right edge of the rect.
Vector2f TextMeshGeneratorImpl::GetRawTextOffset(const Rectf& rect) const
{
    const float height = m_Bounds.height;
    const float middleY = (rect.y + (rect.y + rect.height) - height) * 0.5f;
    const float lowerY = rect.y + rect.height - height;
    switch (m_Anchor)
    {
    case 0:
        return Vector2f(rect.x, rect.y);
    case 1:
        return Vector2f(rect.x + rect.width * 0.5f, rect.y);
    case 2:
        return Vector2f(rect.x + rect.width, rect.y);
    case 3:
        return Vector2f(rect.x, middleY);
    case 4:
        return Vector2f(rect.x + rect.width * 0.5f, middleY);
    case 5:
        return Vector2f(rect.x + rect.width, middleY);
    case 6:
        return Vector2f(rect.x, lowerY);
    case 7:
        return Vector2f((rect.x + (rect.x + rect.width)) * 0.5f, lowerY);
    case 8:
        return Vector2f(rect.x + rect.width, lowerY);
    default:
        return Vector2f(0.0f, 0.0f);
    }
}

Vector2f TextMeshGeneratorImpl::GetTextOffset(const Rectf& rect) const
{
    Vector2f offset = GetRawTextOffset(rect);
    // Rounds to whole units with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
    if (m_PixelCorrect)
        offset = Vector2f(std::floor(offset.x + 0.5f), std::floor(offset.y + 0.5f));
    return offset;
}

Vector2f TextMeshGeneratorImpl::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    // An index equal to the text length is allowed and means the place after the last character.
    // The second clamp covers a layout that recorded fewer positions.
    index = std::clamp(index, 0, int(m_Text.length));
    index = std::min(index, int(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_CursorPositions[index].x + offset.x, m_CursorPositions[index].y + offset.y);
}

// Binary search over the cursor positions, which it takes to be in reading order. The line is
// decided first by y, then the nearest position in it by the midpoints to both neighbours. With
// positions at x = 0, 10 and 20 on one line, x = 12 gives index 1 and x = 17 gives index 2.
int TextMeshGeneratorImpl::GetCursorIndexAtPosition(const Rectf& rect, Vector2f point) const
{
    const int count = int(m_CursorPositions.size());
    if (count == 0)
        return 0;
    const Vector2f offset = GetTextOffset(rect);
    const float x = point.x - offset.x, y = point.y - offset.y;
    TextRendering::Font* font = m_Font;
    float lineHeight = font ? font->GetLineSpacing() : 0.0f;
    // Scales the font's own line spacing to the requested size: spacing 20 at font size 16 becomes
    // 40 at size 32, if the cap allows that size.
    if (font && m_FontSize != 0 && font->GetFontSize() != 0)
        lineHeight *= float(std::min(m_FontSize, kMaxFontSize)) / float(font->GetFontSize());
    if (m_PixelCorrect)
        lineHeight = std::floor(lineHeight + 0.5f);
    int lo = 0, hi = count - 1;
    while (true)
    {
        const int m = (lo + hi) / 2;
        const Vector2f p = m_CursorPositions[m];
        // The point lies below this line, so this position and those before it are ruled out.
        if (y - lineHeight >= p.y)
        {
            lo = m + 1;
            if (hi <= m)
                break;
        }
        else if (p.y <= y)
        {
            const Vector2f next = m_CursorPositions[std::min(m + 1, count - 1)];
            // A neighbour on another line counts as very far away. At p.x = 50 the midpoint is
            // then 5025, so a click right of the line's end stays on that line.
            const float right = next.y != p.y ? 10000.0f : next.x;
            if (x > (p.x + right) * 0.5f)
            {
                lo = m + 1;
                if (hi <= m)
                    break;
                continue;
            }
            const Vector2f previous = m_CursorPositions[std::max(m - 1, 0)];
            // Mirrors the case above for the first position of a line, so a click in the left
            // margin selects that position.
            const float left = previous.y != p.y ? -10000.0f : previous.x;
            if (x >= (p.x + left) * 0.5f)
                return m;
            hi = m - 1;
            if (!(lo < m))
                break;
        }
        else
        {
            // The point lies above this line, so the search goes on among earlier positions.
            hi = m - 1;
            if (!(lo < m))
                break;
        }
    }
    // When the search runs out, hi is one below lo: the last index for a point past the end, or -1
    // for one above the first line, which becomes 0.
    return std::max(hi, 0);
}
} // namespace TextRenderingPrivate
