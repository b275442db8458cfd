/*
 * Turns a string and its font settings into quads for a canvas, and measures the same string for
 * layout. A setter stores its value and marks the text dirty; mesh filling later packs the
 * settings into one struct, runs the generator and scales its pixel output to units. A static
 * table maps each live font to the texts using it, so that a rebuilt font texture reaches those
 * texts, which drop their cached glyphs and redraw. Enabling and disabling a text, or changing its
 * font, keeps that table right, and the order of those steps matters. The last function describes
 * the three classes to the runtime and adds the text to the layout tables.
 */
#include "Scripts/UI/Text.h"

#include "Scripts/Engine/Services/Services.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OrreryEngine::UI
{
namespace
{
// A glyph corner in units: the generator's pixels scaled, then moved by the rounding
// offset in x and y when there is one. With SSE2 the three sides go in one multiply and
// one add (the same single-precision steps; adding -0 leaves a side as it is), which
// also keeps the compiler from vectorising the copy loop around it into shuffles.
inline void PlaceCorner(Vector3& out, const Vector3& pixels, float unitsPerPixel, Vector2 offset, bool shifted)
{
#if defined(__SSE2__)
    // Loads the eight bytes of x and y together, so the two must be adjacent floats; this load
    // needs no alignment. z comes in by itself on the next line, so nothing past the vector is
    // read.
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pixels.x)));
    // Lanes are x, y, z and an unused zero. With pixels (20, -8, 0), 0.5 units per pixel and
    // offset (0.25, 0), the product is (10, -4, 0) and the sum (10.25, -4, 0).
    __m128 corner = _mm_mul_ps(_mm_movelh_ps(xy, _mm_load_ss(&pixels.z)), _mm_set1_ps(unitsPerPixel));
    corner = _mm_add_ps(corner, shifted ? _mm_setr_ps(offset.x, offset.y, -0.0f, -0.0f) : _mm_set1_ps(-0.0f));
    // Stored as eight bytes and then four: a full sixteen-byte store would run past the three
    // floats of out and overwrite whatever follows it.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.x), _mm_castps_si128(corner));
    _mm_store_ss(&out.z, _mm_movehl_ps(corner, corner));
#else
    out = Vector3::op_Multiply(pixels, unitsPerPixel);
    if (shifted)
    {
        out.x += offset.x;
        out.y += offset.y;
    }
#endif
}
} // namespace

// Texts draw through the vertex helper, not the legacy mesh path.
void Text::Construct()
{
    // The base goes first, so nothing it sets can overwrite the flag stored after it.
    Graphic::Construct();
    m_UseLegacyMeshGeneration = false;
}

namespace text_detail
{
// What a text holds after a script cleared it.
constexpr const char* kClearedText = "";
// The built-in font a text is given by AssignDefaultFont.
constexpr const char* kBuiltinFontName = "Arial.ttf";
// Upper bound for the sizes that OnAfterDeserialize clamps; the setters on Text do not apply it.
constexpr int32_t kMaxFontSize = 300;

// Asks the engine's own conversion to bool instead of testing the pointer. Callers hand over what
// a getter returned without a null test of their own.
bool TextLive(OrreryEngine::Object* object)
{
    return OrreryEngine::Object::op_Implicit(object);
}
// Null and zero length count as the same thing, which lets set_text treat a change from one to the
// other as no change.
bool IsEmpty(corvid::String* text)
{
    return text == nullptr || text->length == 0;
}
} // namespace text_detail
using namespace text_detail;

// FontData.
FontData* FontData::get_defaultFontData()
{
    // The defaults already obey the order that OnAfterDeserialize enforces, 10 <= 14 <= 40, so a
    // round trip through serialization leaves the sizes alone. No font is chosen here; that is
    // left to set_font or AssignDefaultFont.
    auto* data =
        static_cast<FontData*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<FontData>::Get())));
    if (!data)
        corvid::RaiseException("System", "OutOfMemoryException", "%s", "FontData");
    data->m_FontSize = 14;
    data->m_LineSpacing = 1.0f;
    data->m_FontStyle = 0;
    data->m_BestFit = false;
    data->m_MinSize = 10;
    data->m_MaxSize = 40;
    data->m_Alignment = int32_t(TextAnchor::TopLeft);
    data->m_HorizontalOverflow = int32_t(HorizontalWrapMode::Constrained);
    data->m_VerticalOverflow = int32_t(VerticalWrapMode::Constrained);
    data->m_RichText = true;
    data->m_AlignByGeometry = false;
    return data;
}

// Brings loaded sizes back to 0 <= min <= size <= max <= 300. The font size must be clamped first
// because it bounds the other two: a loaded size 400, min 20, max 350 becomes 300, 20, 300, and a
// size 14, min 20, max 10 becomes 14, 14, 14.
void FontData::OnAfterDeserialize()
{
    m_FontSize = Mathf::ClampInt(m_FontSize, 0, kMaxFontSize);
    m_MinSize = Mathf::ClampInt(m_MinSize, 0, m_FontSize);
    m_MaxSize = Mathf::ClampInt(m_MaxSize, m_FontSize, kMaxFontSize);
}

// FontUpdateTracker.
corvid::Dictionary<Font*, Collections::IndexedSet*>* FontUpdateTracker::m_TrackedTexts = nullptr;
// Kept after its first use so that subscribing and unsubscribing pass the same delegate object.
Font::TextureRebuiltAction* FontUpdateTracker::s_RebuildForFontHandler = nullptr;

// The table is made on first use, so code here goes through this method and not the field, which
// starts as null.
corvid::Dictionary<Font*, Collections::IndexedSet*>* FontUpdateTracker::Tracked()
{
    if (!m_TrackedTexts)
        m_TrackedTexts = corvid::Dictionary<Font*, Collections::IndexedSet*>::New();
    return m_TrackedTexts;
}

Font::TextureRebuiltAction* FontUpdateTracker::Handler()
{
    if (!s_RebuildForFontHandler)
    {
        // The target is found by its registered name and a parameter count of one, so the string
        // has to match the one RegisterText gives for RebuildForFont, and the class must be
        // registered before the first text is tracked.
        const corvid::Method* method = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<FontUpdateTracker>::Get()), "RebuildForFont", 1);
        // The null target goes with a static method: there is no instance to call it on.
        s_RebuildForFontHandler = corvid::Delegate::Create<Font::TextureRebuiltAction>(nullptr, method);
    }
    return s_RebuildForFontHandler;
}

// Files the text under the font it has at this moment. A text whose font is not live is not filed
// at all.
void FontUpdateTracker::TrackText(Text* t)
{
    Font* font = t->get_font();
    if (!TextLive(font))
        return;
    auto* tracked = Tracked();
    Collections::IndexedSet* texts = nullptr;
    if (!tracked->TryGetValue(font, texts))
    {
        // Tested before the new set is added, while a count of zero still means that no font is
        // tracked. The first font subscribes the handler, and further fonts share that one
        // subscription.
        if (tracked->Count() == 0)
            Font::add_textureRebuilt(Handler());
        texts = Collections::IndexedSet::New();
        tracked->Add(font, texts);
    }
    // Tracking twice is harmless to the set: a text tracked by set_font and again by OnEnable is
    // still held once.
    texts->AddUnique(t);
}

// Gives null both for a null font and for a font without tracked texts, so callers need one test.
// The font is tested first, which keeps a null key away from the dictionary.
Collections::IndexedSet* FontUpdateTracker::TextsOf(Font* font)
{
    Collections::IndexedSet* texts = nullptr;
    return font && Tracked()->TryGetValue(font, texts) ? texts : nullptr;
}

void FontUpdateTracker::UntrackText(Text* t)
{
    // The set is looked up through the text's current font, so this has to run before the font
    // field changes.
    Font* font = t->get_font();
    Collections::IndexedSet* texts = TextLive(font) ? TextsOf(font) : nullptr;
    if (!texts)
        return;
    texts->Remove(t);
    if (texts->get_Count() != 0)
        return;
    // An emptied set is taken out, so the table's count is the number of fonts still in use. With
    // one text on each of two fonts, dropping the first leaves a count of 1 and the handler stays;
    // dropping the second gives 0 and unsubscribes it.
    Tracked()->Remove(font);
    if (Tracked()->Count() == 0)
        Font::remove_textureRebuilt(Handler());
}

// Called with the font whose texture was rebuilt, and passes the news to each text filed under it.
// A font nobody tracks is ignored.
void FontUpdateTracker::RebuildForFont(Font* f)
{
    Collections::IndexedSet* texts = TextsOf(f);
    if (!texts)
        return;
    // A text that regenerates may leave or join the set; walk by index from the end.
    for (int32_t i = texts->get_Count() - 1; i >= 0; --i)
        if (i < texts->get_Count())
            static_cast<Text*>(texts->get_Item(i))->FontTextureChanged();
}

// Text.
FontData* Text::Data()
{
    // Settings are made on demand, so setters and GetGenerationSettings work on a text that was
    // never given any.
    if (!m_FontData)
        m_FontData = FontData::get_defaultFontData();
    return m_FontData;
}

TextGenerator* Text::get_cachedTextGenerator()
{
    if (!m_MeshGenerator)
    {
        // The length is a starting size for the generator and is read just once, at creation. A
        // null or empty text starts with 50; a text of 12 characters starts with 12.
        const int32_t length = m_Text ? m_Text->length : 0;
        m_MeshGenerator = TextGenerator::New(length != 0 ? length : 50);
    }
    return m_MeshGenerator;
}

// Measuring has its own generator, so a layout query with other extents does not disturb the
// vertices that OnPopulateMesh reads from the mesh generator.
TextGenerator* Text::get_cachedTextGeneratorForLayout()
{
    if (!m_LayoutGenerator)
        m_LayoutGenerator = TextGenerator::New(50);
    return m_LayoutGenerator;
}

// Tries the font's material first, since the glyphs are in its texture, then the text's own
// material, then the base class. Each step of the font path is tested, as a font may have no live
// material and a material no live texture.
Texture* Text::get_mainTexture()
{
    Font* font = get_font();
    if (TextLive(font))
    {
        Material* material = font->get_material();
        if (TextLive(material))
        {
            Texture* texture = material->get_mainTexture();
            if (TextLive(texture))
                return texture;
        }
    }
    if (TextLive(m_Material))
        return m_Material->get_mainTexture();
    return Graphic::get_mainTexture();
}

void Text::FontTextureChanged()
{
    // Populating can itself make the font rebuild its texture, which calls back into this method.
    // The flag stops that call from invalidating the generator while OnPopulateMesh is using it.
    if (!TextLive(this) || m_PopulatingMesh)
        return;
    // Comes before the active test, so an inactive text also forgets its old glyph coordinates and
    // generates anew when next drawn.
    get_cachedTextGenerator()->Invalidate();
    if (!IsActive())
        return;
    // When the registry is already in a rebuild, the geometry is redone on the spot; otherwise the
    // text is marked and waits for the next rebuild.
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        UpdateGeometry();
    else
        SetAllDirty();
}

void Text::set_font(Font* value)
{
    FontData* data = Data();
    if (OrreryEngine::Object::op_Equality(data->m_Font, value))
        return;
    // The order is fixed: untracking finds the set by the old font and tracking by the new one.
    // Were the field stored first, the text would stay filed under the old font and go on
    // receiving its rebuilds.
    FontUpdateTracker::UntrackText(this);
    data->m_Font = value;
    FontUpdateTracker::TrackText(this);
    SetAllDirty();
}

void Text::set_text(corvid::String* value)
{
    // A null value is stored as an empty string, never as null. Clearing marks the vertices alone,
    // while a change to other text marks the layout too.
    if (IsEmpty(value))
    {
        if (IsEmpty(m_Text))
            return;
        m_Text = corvid::NewString(kClearedText);
        SetVerticesDirty();
        return;
    }
    // Compares contents, so assigning a fresh string with the same characters costs no rebuild.
    if (corvid::collections_detail::StringsEqual(value, m_Text))
        return;
    m_Text = value;
    SetTextDirty();
}

void Text::SetTextDirty()
{
    SetVerticesDirty();
    SetLayoutDirty();
}

// The setters of the stored settings: a change stores and marks vertices and layout.
#define TEXT_SETTING(Setter, Type, Field)                                                                              \
    void Text::Setter(Type value)                                                                                      \
    {                                                                                                                  \
        FontData* data = Data();                                                                                       \
        if (data->Field == value)                                                                                      \
            return;                                                                                                    \
        data->Field = value;                                                                                           \
        SetTextDirty();                                                                                                \
    }
// These store the value as given, with no clamping, and leave early when it is unchanged, so a
// script may set the same value each frame without causing rebuilds.
TEXT_SETTING(set_supportRichText, bool, m_RichText)
TEXT_SETTING(set_resizeTextForBestFit, bool, m_BestFit)
TEXT_SETTING(set_resizeTextMinSize, int32_t, m_MinSize)
TEXT_SETTING(set_resizeTextMaxSize, int32_t, m_MaxSize)
TEXT_SETTING(set_alignment, int32_t, m_Alignment)
TEXT_SETTING(set_fontSize, int32_t, m_FontSize)
TEXT_SETTING(set_horizontalOverflow, int32_t, m_HorizontalOverflow)
TEXT_SETTING(set_verticalOverflow, int32_t, m_VerticalOverflow)
TEXT_SETTING(set_lineSpacing, float, m_LineSpacing)
TEXT_SETTING(set_fontStyle, int32_t, m_FontStyle)
#undef TEXT_SETTING

void Text::set_alignByGeometry(bool value)
{
    // Written out and not made by the macro because it marks the vertices alone; no new layout is
    // asked for.
    FontData* data = Data();
    if (data->m_AlignByGeometry == value)
        return;
    data->m_AlignByGeometry = value;
    SetVerticesDirty();
}

// A dynamic font is rasterised at the size asked for, so the canvas scale is the whole answer. A
// fixed font has glyphs of one size, and the ratio stretches them: own size 16 with 32 asked gives
// 0.5, hence 2 units per pixel and glyphs drawn twice as large.
float Text::get_pixelsPerUnit()
{
    Canvas* canvas = get_canvas();
    if (!TextLive(canvas))
        return 1.0f;
    Font* font = get_font();
    if (!TextLive(font) || font->get_dynamic())
        return canvas->get_scaleFactor();
    const int32_t asked = Data()->m_FontSize;
    const int32_t own = font->get_fontSize();
    // Sizes below 1 would make the ratio zero, negative or a division by zero, and callers divide
    // by this result.
    if (asked < 1 || own < 1)
        return 1.0f;
    return float(own) / float(asked);
}

// Shared by drawing and measuring, so both see the same settings and differ just in the extents
// they pass.
TextGenerationSettings Text::GetGenerationSettings(Vector2 extents)
{
    FontData* data = Data();
    TextGenerationSettings settings;
    settings.font = data->m_Font;
    // For a font that is not dynamic the three size fields keep what the struct was constructed
    // with; the asked size then acts through pixelsPerUnit instead.
    if (TextLive(data->m_Font) && data->m_Font->get_dynamic())
    {
        settings.fontSize = data->m_FontSize;
        settings.resizeTextMinSize = data->m_MinSize;
        settings.resizeTextMaxSize = data->m_MaxSize;
    }
    settings.color = get_color();
    settings.lineSpacing = data->m_LineSpacing;
    settings.richText = data->m_RichText;
    settings.fontStyle = data->m_FontStyle;
    settings.alignment = data->m_Alignment;
    settings.alignByGeometry = data->m_AlignByGeometry;
    settings.verticalOverflow = data->m_VerticalOverflow;
    settings.horizontalOverflow = data->m_HorizontalOverflow;
    settings.resizeTextForBestFit = data->m_BestFit;
    settings.pixelsPerUnit = get_pixelsPerUnit();
    settings.boundsFromText = false;
    settings.overrunRect = false;
    settings.extents = extents;
    settings.pivot = get_rectTransform()->get_pivot();
    return settings;
}

Vector2 Text::GetTextAnchorPivot(int32_t anchor)
{
    // Indexed by the anchor, row by row from the top and left to right within a row. Anchor 5 is
    // row 1, column 2, giving (1, 0.5). The enum must keep this order with BottomRight as 8, the
    // last index, because the range test relies on it.
    static const Vector2 kPivots[] = {Vector2(0.0f, 1.0f), Vector2(0.5f, 1.0f), Vector2(1.0f, 1.0f),
                                      Vector2(0.0f, 0.5f), Vector2(0.5f, 0.5f), Vector2(1.0f, 0.5f),
                                      Vector2(0.0f, 0.0f), Vector2(0.5f, 0.0f), Vector2(1.0f, 0.0f)};
    if (anchor < 0 || anchor > int32_t(TextAnchor::BottomRight))
        return Vector2(0.0f, 0.0f);
    return kPivots[anchor];
}

void Text::OnPopulateMesh(VertexHelper* toFill)
{
    // Leaves before the flag is set and before the helper is cleared, so without a live font the
    // helper keeps what it held.
    if (!TextLive(get_font()))
        return;
    // Raised around the generator run and the copying so that FontTextureChanged ignores this text
    // in the meantime. An early return added below would have to lower it again, or later texture
    // rebuilds would be missed.
    m_PopulatingMesh = true;
    const TextGenerationSettings settings = GetGenerationSettings(get_rectTransform()->get_rect().get_size());
    TextGenerator* generator = get_cachedTextGenerator();
    generator->PopulateWithErrors(get_text(), settings, get_gameObject());

    corvid::List<UIVertex>* verts = generator->get_verts();
    const float unitsPerPixel = 1.0f / get_pixelsPerUnit();
    // The last four vertices are left out. A count of 12 leaves 8, or two quads; a count of 4
    // leaves none.
    const int32_t vertCount = verts->Count() - 4;
    // Done outside the test below, so a text with nothing to draw ends up with an empty mesh and
    // not its previous one.
    toFill->Clear();
    if (vertCount > 0)
    {
        // The first vertex decides the shift for the whole text. If it lies at (10.3, 5) units and
        // adjusts to (10, 5), the offset is (-0.3, 0) and every vertex moves by it, which keeps
        // the spacing between glyphs intact.
        const Vector3 first = verts->Get(0).position;
        Vector2 roundingOffset = Vector2::op_Multiply(Vector2(first.x, first.y), unitsPerPixel);
        roundingOffset = Vector2::op_Subtraction(PixelAdjustPoint(roundingOffset), roundingOffset);
        const bool offset = Vector2::op_Inequality(roundingOffset, Vector2::get_zero());
        // Quad by quad, as AddUIVertexQuad would add them, but straight from the
        // generator's records into slots made once for all of them: a scratch quad
        // written field by field and read back whole stalls on every vertex, and an
        // add per value checks each list's room again.
        const int32_t quads = vertCount / 4;              // whole quads only
        const UIVertex* records = verts->m_Items->Data(); // holds Count() records, more than vertCount
        // Each quad takes four vertices and six indices. The indices written below count from
        // zero, which is right because the helper was cleared first; after existing vertices they
        // would need a base added.
        const VertexHelper::Slots slots = toFill->Extend(quads * 4, quads * 6);
        for (int32_t i = 0; i < quads * 4; ++i)
        {
            const UIVertex& vertex = records[i];
            PlaceCorner(slots.positions[i], vertex.position, unitsPerPixel, roundingOffset, offset);
            slots.colors[i] = vertex.color;
            slots.uv0s[i] = vertex.uv0;
            slots.uv1s[i] = vertex.uv1;
            // These two channels are set to zero and take nothing from the generator's record.
            slots.uv2s[i] = slots.uv3s[i] = Vector2(0.0f, 0.0f);
            slots.normals[i] = vertex.normal;
            slots.tangents[i] = vertex.tangent;
        }
        for (int32_t q = 0; q < quads; ++q)
        {
            // Two triangles share the diagonal from corner 0 to corner 2. Quad 1 starts at vertex
            // 4 and fills index slots 6 to 11 with 4, 5, 6, 6, 7, 4.
            const int32_t start = 4 * q;
            int32_t* triangles = slots.indices + 6 * q;
            triangles[0] = start;
            triangles[1] = start + 1;
            triangles[2] = start + 2;
            triangles[3] = start + 2;
            triangles[4] = start + 3;
            triangles[5] = start;
        }
    }
    m_PopulatingMesh = false;
}

// Without a live font the base is not called and the geometry stays as it was. FontTextureChanged
// also comes here directly during a rebuild.
void Text::UpdateGeometry()
{
    if (TextLive(get_font()))
        Graphic::UpdateGeometry();
}

void Text::OnEnable()
{
    MaskableGraphic::OnEnable();
    // A disabled text is not tracked and hears of no texture rebuilds, so its cached glyph
    // coordinates may be stale by now and are dropped before it is drawn again.
    get_cachedTextGenerator()->Invalidate();
    FontUpdateTracker::TrackText(this);
}

void Text::OnDisable()
{
    // Untracked before the base runs, so a texture rebuild from then on no longer reaches this
    // text.
    FontUpdateTracker::UntrackText(this);
    MaskableGraphic::OnDisable();
}

void Text::AssignDefaultFont()
{
    // Goes through set_font so that tracking and dirty marking happen as for any other font.
    set_font(static_cast<Font*>(Resources::GetBuiltinResource(TypeOf<Font>(), corvid::NewString(kBuiltinFontName))));
}

// Measures with zero extents, as the width is what is being asked for. The generator answers in
// pixels: 120 pixels at 2 pixels per unit is a preferred width of 60.
float Text::get_preferredWidth()
{
    const TextGenerationSettings settings = GetGenerationSettings(Vector2::get_zero());
    return get_cachedTextGeneratorForLayout()->GetPreferredWidth(m_Text, settings) / get_pixelsPerUnit();
}

// Passes the current width because wrapping decides the number of lines, so the answer changes
// when the rect is made wider or narrower. The height extent is zero, being the unknown.
float Text::get_preferredHeight()
{
    const TextGenerationSettings settings = GetGenerationSettings(Vector2(GetPixelAdjustedRect().width, 0.0f));
    return get_cachedTextGeneratorForLayout()->GetPreferredHeight(m_Text, settings) / get_pixelsPerUnit();
}

// Registers the three classes in turn and returns false as soon as one fails, skipping those after
// it.
bool RegisterText(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine.UI";
    const Class* serialized = ClassOf<SerializeField>::Get();
    const Class* former = ClassOf<FormerlySerializedAsAttribute>::Get();
    const Class* receiver = ClassOf<ISerializationCallbackReceiver>::Get();
    // Each attribute belongs to the field named just before it, so the order within the chain
    // matters. The extra strings are earlier field names, such as fontSize for m_FontSize, under
    // which stored data can still be read; removing one would lose that value from old data.
    bool ok = CORVID_CLASS(image, FontData, ns, "FontData")
                  .Flags(kTypeAttrSerializable)
                  .Implements(receiver)
                  .Field("m_Font", &FontData::m_Font, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "font")
                  .Field("m_FontSize", &FontData::m_FontSize, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "fontSize")
                  .Field("m_FontStyle", &FontData::m_FontStyle, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "fontStyle")
                  .Field("m_BestFit", &FontData::m_BestFit, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_MinSize", &FontData::m_MinSize, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_MaxSize", &FontData::m_MaxSize, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_Alignment", &FontData::m_Alignment, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "alignment")
                  .Field("m_AlignByGeometry", &FontData::m_AlignByGeometry, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_RichText", &FontData::m_RichText, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .FieldAttribute(former, 0, nullptr, "richText")
                  .Field("m_HorizontalOverflow", &FontData::m_HorizontalOverflow, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_VerticalOverflow", &FontData::m_VerticalOverflow, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Field("m_LineSpacing", &FontData::m_LineSpacing, kFieldPrivate)
                  .FieldAttribute(serialized)
                  .Method<&FontData::get_defaultFontData>("get_defaultFontData")
                  .Method<&FontData::get_font>("get_font")
                  .Method<&FontData::set_font>("set_font")
                  .Method<&FontData::get_fontSize>("get_fontSize")
                  .Method<&FontData::set_fontSize>("set_fontSize")
                  .Method<&FontData::get_fontStyle>("get_fontStyle")
                  .Method<&FontData::set_fontStyle>("set_fontStyle")
                  .Method<&FontData::get_bestFit>("get_bestFit")
                  .Method<&FontData::set_bestFit>("set_bestFit")
                  .Method<&FontData::get_minSize>("get_minSize")
                  .Method<&FontData::set_minSize>("set_minSize")
                  .Method<&FontData::get_maxSize>("get_maxSize")
                  .Method<&FontData::set_maxSize>("set_maxSize")
                  .Method<&FontData::get_alignment>("get_alignment")
                  .Method<&FontData::set_alignment>("set_alignment")
                  .Method<&FontData::get_alignByGeometry>("get_alignByGeometry")
                  .Method<&FontData::set_alignByGeometry>("set_alignByGeometry")
                  .Method<&FontData::get_richText>("get_richText")
                  .Method<&FontData::set_richText>("set_richText")
                  .Method<&FontData::get_horizontalOverflow>("get_horizontalOverflow")
                  .Method<&FontData::set_horizontalOverflow>("set_horizontalOverflow")
                  .Method<&FontData::get_verticalOverflow>("get_verticalOverflow")
                  .Method<&FontData::set_verticalOverflow>("set_verticalOverflow")
                  .Method<&FontData::get_lineSpacing>("get_lineSpacing")
                  .Method<&FontData::set_lineSpacing>("set_lineSpacing")
                  .Method<&FontData::OnBeforeSerialize>("OnBeforeSerialize", kMethodVirtual)
                  .Method<&FontData::OnAfterDeserialize>("OnAfterDeserialize", kMethodVirtual)
                  .Register() != nullptr;
    // Abstract and sealed together is how .NET metadata expresses a static class. The name given
    // for RebuildForFont here is the one Handler looks up.
    ok = ok &&
         CORVID_CLASS(image, FontUpdateTracker, ns, "FontUpdateTracker")
                 .Abstract()
                 .Sealed()
                 .StaticField("m_TrackedTexts", &FontUpdateTracker::m_TrackedTexts, kFieldPrivate)
                 .StaticField("s_RebuildForFontHandler", &FontUpdateTracker::s_RebuildForFontHandler, kFieldPrivate)
                 .Method<&FontUpdateTracker::TrackText>("TrackText")
                 .Method<&FontUpdateTracker::UntrackText>("UntrackText")
                 .Method<&FontUpdateTracker::RebuildForFont>("RebuildForFont")
                 .Register() != nullptr;
    // Of the fields, the settings and the string carry the serialize attribute; the two generators
    // and the populating flag do not, being working state made at run time. The cast at
    // OnPopulateMesh picks the overload that takes a VertexHelper.
    ok = ok && CORVID_CLASS(image, Text, ns, "Text")
                       .Parent<MaskableGraphic>()
                       .Constructor<&Text::Construct>()
                       .Implements(ClassOf<ILayoutElement>::Get())
                       .Field("m_FontData", &Text::m_FontData, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_Text", &Text::m_Text, kFieldPrivate)
                       .FieldAttribute(serialized)
                       .Field("m_MeshGenerator", &Text::m_MeshGenerator, kFieldPrivate)
                       .Field("m_LayoutGenerator", &Text::m_LayoutGenerator, kFieldPrivate)
                       .Field("m_PopulatingMesh", &Text::m_PopulatingMesh, kFieldPrivate)
                       .Method<&Text::get_cachedTextGenerator>("get_cachedTextGenerator")
                       .Method<&Text::get_cachedTextGeneratorForLayout>("get_cachedTextGeneratorForLayout")
                       .Method<&Text::get_mainTexture>("get_mainTexture", kMethodVirtual)
                       .Method<&Text::FontTextureChanged>("FontTextureChanged")
                       .Method<&Text::get_font>("get_font")
                       .Method<&Text::set_font>("set_font")
                       .Method<&Text::get_text>("get_text", kMethodVirtual)
                       .Method<&Text::set_text>("set_text", kMethodVirtual)
                       .Method<&Text::get_supportRichText>("get_supportRichText")
                       .Method<&Text::set_supportRichText>("set_supportRichText")
                       .Method<&Text::get_resizeTextForBestFit>("get_resizeTextForBestFit")
                       .Method<&Text::set_resizeTextForBestFit>("set_resizeTextForBestFit")
                       .Method<&Text::get_resizeTextMinSize>("get_resizeTextMinSize")
                       .Method<&Text::set_resizeTextMinSize>("set_resizeTextMinSize")
                       .Method<&Text::get_resizeTextMaxSize>("get_resizeTextMaxSize")
                       .Method<&Text::set_resizeTextMaxSize>("set_resizeTextMaxSize")
                       .Method<&Text::get_alignment>("get_alignment")
                       .Method<&Text::set_alignment>("set_alignment")
                       .Method<&Text::get_alignByGeometry>("get_alignByGeometry")
                       .Method<&Text::set_alignByGeometry>("set_alignByGeometry")
                       .Method<&Text::get_fontSize>("get_fontSize")
                       .Method<&Text::set_fontSize>("set_fontSize")
                       .Method<&Text::get_horizontalOverflow>("get_horizontalOverflow")
                       .Method<&Text::set_horizontalOverflow>("set_horizontalOverflow")
                       .Method<&Text::get_verticalOverflow>("get_verticalOverflow")
                       .Method<&Text::set_verticalOverflow>("set_verticalOverflow")
                       .Method<&Text::get_lineSpacing>("get_lineSpacing")
                       .Method<&Text::set_lineSpacing>("set_lineSpacing")
                       .Method<&Text::get_fontStyle>("get_fontStyle")
                       .Method<&Text::set_fontStyle>("set_fontStyle")
                       .Method<&Text::get_pixelsPerUnit>("get_pixelsPerUnit")
                       .Method<&Text::GetGenerationSettings>("GetGenerationSettings")
                       .Method<&Text::GetTextAnchorPivot>("GetTextAnchorPivot")
                       .Method<static_cast<void (Text::*)(VertexHelper*)>(&Text::OnPopulateMesh)>("OnPopulateMesh",
                                                                                                  kMethodVirtual)
                       .Method<&Text::UpdateGeometry>("UpdateGeometry", kMethodVirtual)
                       .Method<&Text::OnEnable>("OnEnable", kMethodVirtual)
                       .Method<&Text::OnDisable>("OnDisable", kMethodVirtual)
                       .Method<&Text::AssignDefaultFont>("AssignDefaultFont")
                       .Method<&Text::CalculateLayoutInputHorizontal>("CalculateLayoutInputHorizontal", kMethodVirtual)
                       .Method<&Text::CalculateLayoutInputVertical>("CalculateLayoutInputVertical", kMethodVirtual)
                       .Method<&Text::get_minWidth>("get_minWidth", kMethodVirtual)
                       .Method<&Text::get_preferredWidth>("get_preferredWidth", kMethodVirtual)
                       .Method<&Text::get_flexibleWidth>("get_flexibleWidth", kMethodVirtual)
                       .Method<&Text::get_minHeight>("get_minHeight", kMethodVirtual)
                       .Method<&Text::get_preferredHeight>("get_preferredHeight", kMethodVirtual)
                       .Method<&Text::get_flexibleHeight>("get_flexibleHeight", kMethodVirtual)
                       .Method<&Text::get_layoutPriority>("get_layoutPriority", kMethodVirtual)
                       .Register() != nullptr;
    // Waits for success because the layout table is keyed by the registered class.
    if (ok)
        LayoutTables::AddElement(ClassOf<Text>::Get(), LayoutElementOperationsOf<Text>());
    return ok;
}
} // namespace OrreryEngine::UI
