#pragma once
// The font asset. A static font is a prepared texture with a table of character
// rectangles; a dynamic font (convert case -2) holds the bytes of a TrueType or
// OpenType file, renders glyphs on demand and packs them into its glyph-cache
// texture (GlyphCache.cpp). FontImpl answers the per-character lookups of layout.
//
//   TextRendering::Font* font = ...;                       // loaded, or Object::Produce
//   FontImpl& impl = font->GetImpl();
//   impl.CacheFontForText(units, count, 16, 1.0f, 0, nullptr); // dynamic fonts: glyphs packed
//   Rectf vert, uv; bool flipped;
//   impl.GetCharacterRenderInfo('A', 16, 0, 1.0f, vert, uv, flipped, nullptr);
//   float advance = impl.GetCharacterAdvance('A', 16, 0, nullptr, 1.0f);
//
// Main thread only (FreeType and the glyph cache are unguarded).
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/TextRendering/TextFormat.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class BuiltinResourceManager;
class Material;
class Texture;
class Texture2D;

namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class DynamicFontData;
class FontImpl;

enum FontStyleBits : uint32_t
{
    kStyleBold = 1,
    kStyleItalic = 2
};

// Bits the lookups report for overrides a static font drops.
enum FontLookupFlags : uint32_t
{
    kLookupSizeDropped = 1,
    kLookupStyleDropped = 2
};

constexpr int kConvertCaseDynamic = -2;
constexpr int kMaxFontSize = 500;

struct CharacterInfo
{
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    int32_t size = 0;
    uint32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    DECLARE_SERIALIZE(CharacterInfo)
};

// Lookup order: index, size, style (higher first), scale.
bool CharacterInfoLess(const CharacterInfo& a, const CharacterInfo& b);

// One rendered glyph: 8-bit grey rows of `pitch` bytes; pixels null when empty.
struct GlyphBitmap
{
    int width = 0;
    int rows = 0;
    int pitch = 0;
    Rectf vert;
    float advance = 0.0f;
    const uint8_t* pixels = nullptr;
};

// Where a dynamic font's glyph bitmaps come from: FreeType unless replaced
// (tests pack and lay out with fixed glyphs, since FreeType's output varies).
class GlyphSource
{
public:
    virtual ~GlyphSource() {}
    // False when there is no glyph at all; true with width or rows 0 for an empty one.
    virtual bool GetCharacterBitmap(FontImpl& font, GlyphBitmap& out, unsigned character, int size, float scale,
                                    unsigned style) = 0;
};

class FontImpl
{
public:
    typedef std::pair<uint16_t, uint16_t> KerningPair;
    typedef std::map<KerningPair, float> KerningValues;

    FontImpl(TextRendering::Font& owner, MemLabelId label);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;

    TextRendering::Font& GetOwner() const { return m_Owner; }
    bool IsDynamic() const { return m_ConvertCase == kConvertCaseDynamic; }

    // Lookups (size 0: the font size; capped at 500; static fonts drop overrides).
    int GetGlyphNo(unsigned character) const;
    bool HasCharacter(unsigned character, int size, unsigned style);
    bool HasCharacterInTexture(unsigned character, int size, unsigned style, uint32_t* flags, float scale);
    float GetCharacterAdvance(unsigned character, int size, unsigned style, uint32_t* flags, float scale);
    void GetCharacterRenderInfo(unsigned character, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped, uint32_t* flags);
    // GetCharacterRenderInfo and GetCharacterAdvance in one lookup.
    void GetCharacterLayoutInfo(unsigned character, int size, unsigned style, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped, float& advance, uint32_t* flags);
    void CheckFontWithCustomSizeStyleIsDynamic(int& size, unsigned& style, uint32_t* flags) const;
    void CacheRects();
    int GetNumCharactersThatFitWithinWidth(const UTF16* text, int count, float width, int size, unsigned style);
    // 0 for pairs the table lacks.
    float GetKerning(unsigned previous, unsigned character) const;
    bool HasKerning() const { return !m_KerningValues.empty(); }

    void AwakeFromLoadImpl(int mode);

    // Dynamic fonts (DynamicFont.cpp).
    void SetupDynamicFont();
    bool GetCharacterBitmap(GlyphBitmap& out, unsigned character, int size, float scale, unsigned style);
    void SetGlyphSource(GlyphSource* source) { m_GlyphSource = source; }
    DynamicFontData& GetDynamicFontData() { return *m_DynamicFontData; }

    // The glyph cache (GlyphCache.cpp).
    bool ResetCachedTexture();
    void ResetPackingData();
    bool IsRectFree(int x, int y, int width, int height) const;
    bool AddCharacterToTexture(unsigned character, int size, float scale, unsigned style);
    void GrowTexture(int largestGlyphSize);
    void AddCharacterInfoEntry(const Rectf& uv, const Rectf& vert, float advance, unsigned character, bool flipped,
                               int size, unsigned style, float scale);
    bool CacheFontForText(const UTF16* characters, int count, int size, float scale, unsigned style,
                          const TextFormatChanges* changes);
    void InvokeFontTextureRebuiltCallback();
    static void LoadAllFonts();

    // Font data and settings.
    int m_ConvertCase = 0;
    float m_Tracking = 1.0f;
    int m_CharacterSpacing = 0;
    int m_CharacterPadding = 1;
    int m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    float m_PixelScale = 0.1f;
    unsigned m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int m_FontRenderingMode = 0;
    KerningValues m_KerningValues;
    dynamic_array<CharacterInfo> m_CharacterRects;
    dynamic_array<char> m_FontData;
    std::vector<core::string> m_FontNames;
    std::vector<PPtr<TextRendering::Font>> m_FallbackFonts;

    // Glyph-cache packing state: the square in use and its free corners.
    struct PackPosition
    {
        int x, y;
        bool operator<(const PackPosition& other) const
        {
            return x + y != other.x + other.y ? x + y < other.x + other.y : x < other.x;
        }
    };
    struct PackedRect
    {
        int x, y, width, height;
    };
    std::vector<PackedRect> m_PackedRects;
    std::set<PackPosition> m_FreePositions;
    std::set<PackPosition>::iterator m_ScanPosition;
    int m_TexWidth = 256;
    int m_TexHeight = 256;
    int m_PackSide = 1;
    int m_PackSquare = 0;
    int m_RebuildNesting = 0;
    // Set once FindBuiltinFont has refused (and reported) this font.
    bool m_RefusedAsBuiltin = false;

    const dynamic_array<CharacterInfo>& GetLookup() const { return m_Lookup; }

private:
    CharacterInfo* FindCharacter(unsigned character, int size, unsigned style, float scale, uint32_t* flags);
    int ClampSize(int size) const;

    TextRendering::Font& m_Owner;
    dynamic_array<CharacterInfo> m_Lookup; // sorted by CharacterInfoLess
    DynamicFontData* m_DynamicFontData;
    GlyphSource* m_GlyphSource = nullptr;
};

// Flushes the text mesh cache and re-applies every text mesh (a seam the text
// mesh code fills; nothing before it does).
void ApplyToMeshes();
typedef void (*ApplyToMeshesFunction)();
void SetApplyToMeshesHook(ApplyToMeshesFunction hook);
// The script-side "Font.InvokeTextureRebuilt_Internal", filled by the bindings.
typedef void (*FontTextureRebuiltHook)(TextRendering::Font& font);
void SetFontTextureRebuiltHook(FontTextureRebuiltHook hook);

// The current frame count of the time manager, 0 without one.
int CurrentFrameCount();

// The built-in font "Arial.ttf" of `builtins`, null when there is none or when
// its record is damaged (not a dynamic font with a face to render: an error is
// logged once per loaded font object, and callers draw as without a built-in font).
TextRendering::Font* FindBuiltinFont(BuiltinResourceManager* builtins);
} // namespace TextRenderingPrivate

namespace TextRendering
{
class Font : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Releases the implementation (and every FreeType face it opened).
    void ThreadedCleanup();

    PPtr<Texture> GetTexture() const;
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    PPtr<Texture> GetTextureReference() const { return m_Texture; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    TextRenderingPrivate::FontImpl& GetImpl() const { return *m_Impl; }

private:
    float m_LineSpacing = 0.1f;
    int m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    TextRenderingPrivate::FontImpl* m_Impl;
};
} // namespace TextRendering
