#pragma once
// The process-wide cache of generated text meshes: one laid-out text as a Mesh
// per combination of font, size, style, colour, anchor, alignment, wrap width,
// tab size, line spacing, rich text, pixel snapping and render scale. Entries
// not used for more than five frames are dropped by the once-a-frame collection.
//
//   TextMeshGeneratorImpl& entry = TextMeshGeneratorImpl::Get(text, &font.GetImpl(), anchor, alignment, 0, 4,
//                                                             1, true, false, white, 1, 0, 0);
//   Mesh* mesh = entry.GetMesh();
//   TextMeshGeneratorImpl::GarbageCollect();           // EarlyUpdate, PlayerCleanupCachedData
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstdint>

class Mesh;
namespace TextRendering
{
class Font;
// A cache entry as other modules see it (ITextRendering).
class TextMeshGenerator
{
};
} // namespace TextRendering

namespace TextRenderingPrivate
{
class FontImpl;

class TextMeshGeneratorImpl : public TextRendering::TextMeshGenerator
{
public:
    static TextMeshGeneratorImpl& Get(const UTF16String& text, FontImpl* font, int anchor, int alignment,
                                      float wrapWidth, float tabSize, float lineSpacing, bool richText,
                                      bool pixelCorrect, ColorRGBA32 color, float renderScale, int fontSize, int style);
    static void GarbageCollect();
    static void Flush();
    static size_t GetCacheSize();

    ~TextMeshGeneratorImpl();

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetBounds() const { return m_Bounds; }
    int GetAnchor() const { return m_Anchor; }
    int GetAlignment() const { return m_Alignment; }
    TextRendering::Font* GetFont() const;
    Vector2f GetRawTextOffset(const Rectf& rect) const;
    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int index) const;
    int GetCursorIndexAtPosition(const Rectf& rect, Vector2f point) const;

private:
    TextMeshGeneratorImpl() = default;
    void Generate();

    friend struct TextMeshCacheAccess;
    Mesh* m_Mesh = nullptr;
    PPtr<TextRendering::Font> m_Font;
    Rectf m_Bounds;
    int m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int m_FontSize = 0;
    float m_RenderScale = 1.0f;
    int m_Style = 0;
    ColorRGBA32 m_Color;
    UTF16String m_Text;
    dynamic_array<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

// The built-in "Arial.ttf" font (looked up once), null when there is none.
TextRendering::Font* GetBuiltinFont();
} // namespace TextRenderingPrivate
