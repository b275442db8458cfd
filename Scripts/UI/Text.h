#pragma once
// The graphic that draws a string. Text keeps its font settings in a stored
// FontData record, lays the string out with a cached TextGenerator and copies
// the glyph quads into the vertex helper in layout units, moved as one block
// onto the pixel grid; as a layout element it reports the text's preferred
// size. FontUpdateTracker keeps, per font, the enabled texts that use it and
// has them lay out again when the font's glyph texture was rebuilt.
//
//   text->set_font(font);             // moves the text between the tracker's font sets
//   text->set_text(Str("Score 10"));  // marks vertices and layout dirty on a change only
//   float w = text->get_preferredWidth();
//
// The glyph quads pass through one reused 4-vertex array. Main thread only.
#include "Scripts/Engine/TextRendering/TextRenderingClasses.h"
#include "Scripts/UI/IndexedSet.h"
#include "Scripts/UI/Layout.h"
#include "Scripts/UI/Masking.h"

#include <cstdint>

namespace OrreryEngine::UI
{
class Text;

// The stored font settings of a text.
class FontData : public corvid::Object
{
public:
    Font* m_Font = nullptr;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_BestFit = false;
    int32_t m_MinSize = 0;
    int32_t m_MaxSize = 0;
    int32_t m_Alignment = 0;
    bool m_AlignByGeometry = false;
    bool m_RichText = false;
    int32_t m_HorizontalOverflow = 0;
    int32_t m_VerticalOverflow = 0;
    float m_LineSpacing = 0.0f;

    // Size 14 (10 to 40 for best fit), top left, rich text, constrained, spacing 1.
    static FontData* get_defaultFontData();

    Font* get_font() { return m_Font; }
    void set_font(Font* value) { m_Font = value; }
    int32_t get_fontSize() { return m_FontSize; }
    void set_fontSize(int32_t value) { m_FontSize = value; }
    int32_t get_fontStyle() { return m_FontStyle; }
    void set_fontStyle(int32_t value) { m_FontStyle = value; }
    bool get_bestFit() { return m_BestFit; }
    void set_bestFit(bool value) { m_BestFit = value; }
    int32_t get_minSize() { return m_MinSize; }
    void set_minSize(int32_t value) { m_MinSize = value; }
    int32_t get_maxSize() { return m_MaxSize; }
    void set_maxSize(int32_t value) { m_MaxSize = value; }
    int32_t get_alignment() { return m_Alignment; }
    void set_alignment(int32_t value) { m_Alignment = value; }
    bool get_alignByGeometry() { return m_AlignByGeometry; }
    void set_alignByGeometry(bool value) { m_AlignByGeometry = value; }
    bool get_richText() { return m_RichText; }
    void set_richText(bool value) { m_RichText = value; }
    int32_t get_horizontalOverflow() { return m_HorizontalOverflow; }
    void set_horizontalOverflow(int32_t value) { m_HorizontalOverflow = value; }
    int32_t get_verticalOverflow() { return m_VerticalOverflow; }
    void set_verticalOverflow(int32_t value) { m_VerticalOverflow = value; }
    float get_lineSpacing() { return m_LineSpacing; }
    void set_lineSpacing(float value) { m_LineSpacing = value; }

    void OnBeforeSerialize() {}
    // Stored sizes are clamped: the size to 0..300, the best-fit range around it.
    void OnAfterDeserialize();
};

// Per font, the texts to tell of its rebuilt glyph texture.
class FontUpdateTracker : public corvid::Object
{
public:
    static corvid::Dictionary<Font*, Collections::IndexedSet*>* m_TrackedTexts;
    static Font::TextureRebuiltAction* s_RebuildForFontHandler;

    static void TrackText(Text* t);
    static void UntrackText(Text* t);
    static void RebuildForFont(Font* f);

private:
    static corvid::Dictionary<Font*, Collections::IndexedSet*>* Tracked();
    static Font::TextureRebuiltAction* Handler();
    // The texts tracked under the font, null when it has none.
    static Collections::IndexedSet* TextsOf(Font* font);
};

class Text : public MaskableGraphic
{
public:
    void Construct();

    FontData* m_FontData = nullptr;
    corvid::String* m_Text = nullptr;
    TextGenerator* m_MeshGenerator = nullptr;
    TextGenerator* m_LayoutGenerator = nullptr;
    bool m_PopulatingMesh = false;

    // The stored settings, the defaults when none were stored or set yet.
    FontData* Data();

    TextGenerator* get_cachedTextGenerator();
    TextGenerator* get_cachedTextGeneratorForLayout();
    Texture* get_mainTexture() override;
    void FontTextureChanged();

    Font* get_font() { return Data()->m_Font; }
    void set_font(Font* value);
    virtual corvid::String* get_text() { return m_Text; }
    virtual void set_text(corvid::String* value);
    bool get_supportRichText() { return Data()->m_RichText; }
    void set_supportRichText(bool value);
    bool get_resizeTextForBestFit() { return Data()->m_BestFit; }
    void set_resizeTextForBestFit(bool value);
    int32_t get_resizeTextMinSize() { return Data()->m_MinSize; }
    void set_resizeTextMinSize(int32_t value);
    int32_t get_resizeTextMaxSize() { return Data()->m_MaxSize; }
    void set_resizeTextMaxSize(int32_t value);
    int32_t get_alignment() { return Data()->m_Alignment; }
    void set_alignment(int32_t value);
    bool get_alignByGeometry() { return Data()->m_AlignByGeometry; }
    void set_alignByGeometry(bool value);
    int32_t get_fontSize() { return Data()->m_FontSize; }
    void set_fontSize(int32_t value);
    int32_t get_horizontalOverflow() { return Data()->m_HorizontalOverflow; }
    void set_horizontalOverflow(int32_t value);
    int32_t get_verticalOverflow() { return Data()->m_VerticalOverflow; }
    void set_verticalOverflow(int32_t value);
    float get_lineSpacing() { return Data()->m_LineSpacing; }
    void set_lineSpacing(float value);
    int32_t get_fontStyle() { return Data()->m_FontStyle; }
    void set_fontStyle(int32_t value);

    // Layout units to the generator's pixels: the canvas scale for a dynamic
    // font, the font's own size over the asked one for a fixed-size font.
    float get_pixelsPerUnit();
    TextGenerationSettings GetGenerationSettings(Vector2 extents);
    static Vector2 GetTextAnchorPivot(int32_t anchor);

    using MaskableGraphic::OnPopulateMesh;
    void OnPopulateMesh(VertexHelper* toFill) override;
    void UpdateGeometry() override;
    void OnEnable() override;
    void OnDisable() override;
    void AssignDefaultFont();

    // ILayoutElement.
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float get_minWidth() { return 0.0f; }
    virtual float get_preferredWidth();
    virtual float get_flexibleWidth() { return -1.0f; }
    virtual float get_minHeight() { return 0.0f; }
    virtual float get_preferredHeight();
    virtual float get_flexibleHeight() { return -1.0f; }
    virtual int32_t get_layoutPriority() { return 0; }

private:
    // Marks vertices, then layout, dirty.
    void SetTextDirty();
};

bool RegisterText(corvid::Image* image);
} // namespace OrreryEngine::UI
