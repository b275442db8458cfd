/*
 * Holds a font's glyph records, answers questions about them, and loads and stores them.
 * Font::Transfer reads the records, or makes them from an old grid font, and AwakeFromLoadImpl
 * then finishes their sizes and has CacheRects copy them to m_Lookup, sorted by CharacterInfoLess.
 * Queries go through FindCharacter, a binary search of that copy. For a dynamic font the stored
 * records are dropped on load, and SetupDynamicFont opens its faces instead. Font owns its
 * FontImpl, which refers back to it.
 */
#include "Runtime/TextRendering/Font.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/TextRendering/DynamicFont.h"

#include <algorithm>
#include <cstdint>

namespace TextRenderingPrivate
{
namespace font_detail
{
ApplyToMeshesFunction s_ApplyToMeshes = nullptr;
FontTextureRebuiltHook s_TextureRebuilt = nullptr;
} // namespace font_detail

void ApplyToMeshes()
{
    if (font_detail::s_ApplyToMeshes)
        font_detail::s_ApplyToMeshes();
}

void SetApplyToMeshesHook(ApplyToMeshesFunction hook)
{
    font_detail::s_ApplyToMeshes = hook;
}

void SetFontTextureRebuiltHook(FontTextureRebuiltHook hook)
{
    font_detail::s_TextureRebuilt = hook;
}

int CurrentFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetFrameCount() : 0;
}

// Gives the font only if it is dynamic and has data. A refusal is remembered on the font, because
// this runs again for each glyph that falls back to it and the error is meant to be printed once.
TextRendering::Font* FindBuiltinFont(BuiltinResourceManager* builtins)
{
    if (builtins == nullptr || builtins->GetResourceInstanceID(TypeOf<TextRendering::Font>(), "Arial.ttf") == 0)
        return nullptr;
    Object* object = builtins->GetResource(TypeOf<TextRendering::Font>(), "Arial.ttf");
    if (object == nullptr || !object->Is<TextRendering::Font>())
        return nullptr;
    auto* font = static_cast<TextRendering::Font*>(object);
    FontImpl& impl = font->GetImpl();
    if (impl.IsDynamic() && !impl.m_FontData.empty())
        return font;
    // A damaged record reads as an empty static font, which would silently draw nothing.
    if (!impl.m_RefusedAsBuiltin)
    {
        impl.m_RefusedAsBuiltin = true;
        ErrorStringObject("The built-in font 'Arial.ttf' is damaged (no font data); text that needs it is not drawn.",
                          font->GetInstanceID());
    }
    return nullptr;
}

// CacheRects and FindCharacter have to share this order, or the binary search misses records.
// Index and size rise but style falls, so style 1 comes before style 0. Scales are compared
// exactly: records for 1.0 and 1.5 are separate.
bool CharacterInfoLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    if (a.style != b.style)
        return a.style > b.style;
    return a.scale < b.scale;
}

template <class TransferFunction> void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Records of an older version take the width of their rectangle as the advance.
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
    }
}

FontImpl::FontImpl(TextRendering::Font& owner, MemLabelId label)
    : m_CharacterRects(label), m_FontData(label), m_Owner(owner), m_Lookup(label),
      m_DynamicFontData(ORRERY_NEW(DynamicFontData, kMemFont)(*this))
{
    // The scan begins at the one free position, the corner 0, 0, which has to be inserted before
    // begin() is taken.
    m_FreePositions.insert(PackPosition{0, 0});
    m_ScanPosition = m_FreePositions.begin();
}

FontImpl::~FontImpl()
{
    // The faces read m_FontData in place. Deleting them here closes them before the members, and
    // so the font data, are destroyed.
    ORRERY_DELETE(m_DynamicFontData, kMemFont);
}

// Turns a character into a record index. With an offset of 32, 'A' (65) gives 33; if m_ConvertCase
// is 2 it is first lowered to 97 and gives 65. Codes below the offset give a negative result.
int FontImpl::GetGlyphNo(unsigned character) const
{
    int code = int(character);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        // Folding reads the low byte as a signed value: folded fonts find nothing above 127.
        code = int(int8_t(character & 0xFF));
        if (m_ConvertCase == 2 && code >= 'A' && code <= 'Z')
            code += 'a' - 'A';
        else if (m_ConvertCase == 1 && code >= 'a' && code <= 'z')
            code -= 'a' - 'A';
    }
    return code - m_AsciiStartOffset;
}

// A static font offers only its own size and style 0. Other requests are reset to 0, and the
// flags, if given, tell the caller what was dropped.
void FontImpl::CheckFontWithCustomSizeStyleIsDynamic(int& size, unsigned& style, uint32_t* flags) const
{
    if (IsDynamic())
        return;
    if (size != m_Owner.GetFontSize())
    {
        size = 0;
        if (flags)
            *flags |= kLookupSizeDropped;
    }
    if (style != 0)
    {
        style = 0;
        if (flags)
            *flags |= kLookupStyleDropped;
    }
}

int FontImpl::ClampSize(int size) const
{
    if (size == 0)
        size = m_Owner.GetFontSize();
    return std::min(size, kMaxFontSize);
}

// ClampSize runs first so that size 0 becomes the font's own size before the static-font check
// compares the two. The result points into m_Lookup and is good only until that array changes.
CharacterInfo* FontImpl::FindCharacter(unsigned character, int size, unsigned style, float scale, uint32_t* flags)
{
    size = ClampSize(size);
    CheckFontWithCustomSizeStyleIsDynamic(size, style, flags);
    CharacterInfo key;
    key.index = uint32_t(GetGlyphNo(character));
    key.size = size;
    key.style = style;
    key.scale = scale;
    CharacterInfo* found = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), key, CharacterInfoLess);
    if (found == m_Lookup.end() || CharacterInfoLess(key, *found))
        return nullptr;
    return found;
}

// A dynamic font claims each character from 32 up without looking at its faces, so true does not
// promise a glyph.
bool FontImpl::HasCharacter(unsigned character, int size, unsigned style)
{
    if (IsDynamic())
        return character >= 32;
    return HasCharacterInTexture(character, size, style, nullptr, 1.0f);
}

bool FontImpl::HasCharacterInTexture(unsigned character, int size, unsigned style, uint32_t* flags, float scale)
{
    CharacterInfo* info = FindCharacter(character, size, style, scale, flags);
    if (info == nullptr)
        return false;
    // This query marks the record as used in the current frame; the advance and layout queries do
    // not.
    info->lastUsedFrame = CurrentFrameCount();
    return true;
}

float FontImpl::GetCharacterAdvance(unsigned character, int size, unsigned style, uint32_t* flags, float scale)
{
    CharacterInfo* info = FindCharacter(character, size, style, scale, flags);
    return info ? info->advance * m_Tracking : 0.0f;
}

void FontImpl::GetCharacterRenderInfo(unsigned character, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                      bool& flipped, uint32_t* flags)
{
    float advance = 0.0f;
    GetCharacterLayoutInfo(character, size, style, scale, vert, uv, flipped, advance, flags);
}

// A missing character clears the outputs, so the caller gets empty rectangles and no advance.
// m_Tracking scales the advance as in GetCharacterAdvance, which keeps measuring and layout in
// step.
void FontImpl::GetCharacterLayoutInfo(unsigned character, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                      bool& flipped, float& advance, uint32_t* flags)
{
    CharacterInfo* info = FindCharacter(character, size, style, scale, flags);
    if (info == nullptr)
    {
        vert = Rectf();
        uv = Rectf();
        flipped = false;
        advance = 0.0f;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    advance = info->advance * m_Tracking;
}

// Has to run again after m_CharacterRects changes. Index 0xFFFFFFFF stands for the record's place
// in the array and size 0 for the font's own size; both are filled in before the search because
// they are part of the sort key.
void FontImpl::CacheRects()
{
    m_Lookup.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); i++)
    {
        CharacterInfo& info = m_CharacterRects[i];
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        if (info.size == 0)
            info.size = m_Owner.GetFontSize();
        CharacterInfo* at = std::lower_bound(m_Lookup.begin(), m_Lookup.end(), info, CharacterInfoLess);
        if (at != m_Lookup.end() && !CharacterInfoLess(info, *at))
            continue; // the first of equal keys wins
        m_Lookup.insert(at, 1, info);
    }
}

float FontImpl::GetKerning(unsigned previous, unsigned character) const
{
    auto found = m_KerningValues.find(KerningPair(uint16_t(previous), uint16_t(character)));
    return found == m_KerningValues.end() ? 0.0f : found->second;
}

// Counts the leading characters that fit: with advances of 10 and a width of 25 the sum passes the
// width at index 2, so the result is 2. A sum equal to the width still fits. Advance 0 is how
// GetCharacterAdvance reports a missing character, and gives -1.
int FontImpl::GetNumCharactersThatFitWithinWidth(const UTF16* text, int count, float width, int size, unsigned style)
{
    CacheFontForText(text, count, m_Owner.GetFontSize(), 1.0f, m_DefaultStyle, nullptr);
    float sum = 0.0f;
    for (int i = 0; i < count; i++)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
        if (advance == 0.0f)
            return -1;
        sum += advance;
        if (sum > width)
            return i;
    }
    return count;
}

void FontImpl::AwakeFromLoadImpl(int mode)
{
    // A negative scale is the column count that Transfer left for an old grid font. With 16
    // columns and a texture 256 wide it becomes 16 / 256 = 0.0625, so cells measure 16 by 16 and
    // advances and line spacing grow 16 times. Without a texture it is 1. The scale is then
    // positive, so this is not repeated. CacheRects copies the records and has to come after.
    if (m_PixelScale < 0.0f)
    {
        PPtr<Texture> texture = m_Owner.GetTexture();
        Texture* resolved = texture;
        m_PixelScale =
            resolved && resolved->GetDataWidth() > 0 ? -m_PixelScale / float(resolved->GetDataWidth()) : 1.0f;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf(0.0f, 0.0f, 1.0f / m_PixelScale, -1.0f / m_PixelScale);
            info.advance /= m_PixelScale;
        }
        m_Owner.SetLineSpacing(m_Owner.GetLineSpacing() / m_PixelScale);
    }
    CacheRects();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        SetupDynamicFont();
        ResetCachedTexture();
        // For a dynamic font, mode 0 runs both this callback and ApplyToMeshes; with bit 0 set
        // only the callback runs, and in other modes only ApplyToMeshes.
        if (mode == 0 || (mode & 1))
            InvokeFontTextureRebuiltCallback();
    }
    if ((mode & 1) == 0)
        ApplyToMeshes();
}

void FontImpl::InvokeFontTextureRebuiltCallback()
{
    if (font_detail::s_TextureRebuilt)
        font_detail::s_TextureRebuilt(m_Owner);
}
} // namespace TextRenderingPrivate

namespace TextRendering
{
using namespace TextRenderingPrivate;

Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Impl(ORRERY_NEW(FontImpl, label)(*this, label))
{
}

Font::~Font()
{
    ThreadedCleanup();
}

// May run before the destructor, which calls it again; the null pointer makes that second call do
// nothing. Methods that go through m_Impl cannot be used afterwards.
void Font::ThreadedCleanup()
{
    if (m_Impl)
    {
        ORRERY_DELETE(m_Impl, GetMemoryLabel());
        m_Impl = nullptr;
    }
}

void Font::InitializeClass()
{
    InitializeFreeType();
}

void Font::CleanupClass()
{
    CleanupFreeType();
}

void Font::Reset()
{
    Super::Reset();
    m_Impl->m_Tracking = 1.0f;
    m_Impl->m_AsciiStartOffset = 0;
    m_Impl->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

void Font::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Impl->AwakeFromLoadImpl(int(mode));
}

// A texture set on the font wins over the "_MainTex" of its material; without either the result is
// null.
PPtr<Texture> Font::GetTexture() const
{
    if (Texture* texture = m_Texture)
        return PPtr<Texture>(texture);
    if (Material* material = m_DefaultMaterial)
    {
        Tintwork::FastPropertyName mainTex;
        mainTex.Init("_MainTex");
        return PPtr<Texture>(material->GetTexture(mainTex));
    }
    return PPtr<Texture>();
}

namespace font_transfer_detail
{
struct OldKerning
{
    int32_t first = 0;
    float second = 0.0f;
};
} // namespace font_transfer_detail

// The order of these calls and of the Align() steps is the stored layout, so changing it needs a
// higher version and a branch for older data.
template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kTransferReferenceOrStringArray);
    m_FontSize = int(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kTransferReferenceOrStringArray);
    transfer.Align();
    transfer.Transfer(impl.m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.m_Tracking, "m_Tracking");
    transfer.Transfer(impl.m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.m_ConvertCase, "m_ConvertCase");
    if (impl.IsDynamic() && !transfer.IsReading())
    {
        // A dynamic font's records are its glyph cache: never stored.
        dynamic_array<CharacterInfo> none(kMemTempAlloc);
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
    {
        transfer.Transfer(impl.m_CharacterRects, "m_CharacterRects");
        // The stored records are read to keep the stream in step and then dropped.
        if (transfer.IsReading() && impl.IsDynamic())
            impl.m_CharacterRects.clear();
    }
    transfer.Align();
    transfer.Transfer(impl.m_KerningValues, "m_KerningValues", kTransferReferenceOrStringArray);
    transfer.Transfer(impl.m_PixelScale, "m_PixelScale", kTransferReferenceOrStringArray);
    transfer.Align();
    transfer.Transfer(impl.m_FontData, "m_FontData", kTransferReferenceOrStringArray);
    transfer.Align();
    transfer.Transfer(impl.m_Ascent, "m_Ascent", kTransferReferenceOrStringArray);
    transfer.Transfer(impl.m_Descent, "m_Descent", kTransferReferenceOrStringArray);
    transfer.Transfer(impl.m_DefaultStyle, "m_DefaultStyle", kTransferReferenceOrStringArray);
    transfer.Transfer(impl.m_FontNames, "m_FontNames", kTransferReferenceOrStringArray);
    transfer.Align();
    transfer.Transfer(impl.m_FallbackFonts, "m_FallbackFonts", kTransferReferenceOrStringArray);
    transfer.Align();
    transfer.Transfer(impl.m_FontRenderingMode, "m_FontRenderingMode");
    transfer.Transfer(impl.m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation",
                      kTransferReferenceOrStringArray);
    transfer.Align();

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // The line spacing is corrected first because the descent is taken from it: an ascent of
        // 14 and a spacing of 18 give -4.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_LineSpacing += 1.0f;
        if (transfer.IsVersionSmallerOrEqual(4))
            impl.m_Descent = impl.m_Ascent - m_LineSpacing;
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            bool gridFont = false;
            transfer.Transfer(gridFont, "m_GridFont");
            if (gridFont)
            {
                int32_t columns = 0, rows = 0;
                std::vector<std::pair<int32_t, float>> kerning;
                transfer.Transfer(columns, "m_FontCountX");
                transfer.Transfer(rows, "m_FontCountY");
                transfer.Transfer(kerning, "m_PerCharacterKerning");
                // Counts come from the file: a grid beyond 32 bits of cells is refused.
                const int64_t cells = int64_t(columns) * int64_t(rows);
                // Counts of at least 1 also keep the divisions by columns and rows below from
                // dividing by 0. A refused grid leaves m_PixelScale as it was read.
                if (columns < 1 || rows < 1 || cells > int64_t(UINT32_MAX))
                {
                    ErrorStringObject(
                        Format("Font grid of %d x %d cells is invalid; no characters were read.", columns, rows)
                            .c_str(),
                        GetInstanceID());
                    return;
                }
                // The minus sign marks a scale that still needs the texture's width;
                // AwakeFromLoadImpl works it out.
                impl.m_PixelScale = -float(columns);
                for (int64_t i = 0; i < cells; i++)
                {
                    CharacterInfo info;
                    info.index = uint32_t(i);
                    // Cells are numbered from the top left, while v counts from the bottom. In a 4
                    // by 4 grid cell 5 is column 1, row 1: u is 0.25 and v is 1 - 2 / 4 = 0.5.
                    info.uv = Rectf(float(i % columns) / float(columns), 1.0f - float(i / columns + 1) / float(rows),
                                    1.0f / float(columns), 1.0f / float(rows));
                    info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
                    info.advance = 1.0f;
                    // The pairs go by character code, so the offset is taken off first: with
                    // offset 32, 'A' (65) sets cell 33. If a code comes twice, the last one
                    // stands.
                    for (const auto& pair : kerning)
                        if (int64_t(pair.first) - impl.m_AsciiStartOffset == i)
                            info.advance = pair.second;
                    impl.m_CharacterRects.push_back(info);
                }
            }
        }
    }
}
} // namespace TextRendering

IMPLEMENT_REGISTER_CLASS(TextRendering::Font)
IMPLEMENT_OBJECT_SERIALIZE(TextRendering::Font)
