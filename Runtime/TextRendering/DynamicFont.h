#pragma once
// Dynamic fonts over FreeType: the library set up with the engine's allocator,
// the faces a font renders with (its embedded file, its fallback fonts, fonts of
// the device, a fixed list of family names) and the rendering of one glyph.
//
//   InitializeFreeType();                                // Font::InitializeClass
//   font.GetImpl().SetupDynamicFont();                   // on load: embedded face, metrics
//   GlyphBitmap glyph;
//   font.GetImpl().GetCharacterBitmap(glyph, 'A', 16, 1.0f, kStyleBold);
//   CleanupFreeType();                                   // Font::CleanupClass
//
// Main thread only: the library handle and the device font tables are
// process-wide and unguarded.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/TextRendering/Font.h"

#include <map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_MemoryRec_* FT_Memory;

namespace TextRenderingPrivate
{
struct FontRef
{
    core::string family;
    int style = 0;
    bool operator<(const FontRef& other) const
    {
        return family != other.family ? family < other.family : style < other.style;
    }
};

struct OSFont
{
    core::string path; // empty: the family is not available
    int index = -1;    // -1: absent
};

// What the platform reports for a family name.
struct PlatformFontDescription
{
    core::string family;
    core::string path; // empty when not found
    bool bold = false;
    bool italic = false;
};

// The device-font seam the platform layer fills; without it no device font is found.
typedef PlatformFontDescription (*ResolveFontByFamilyNameFunction)(const core::string& family, bool bold, bool italic);
typedef const char* const* (*PlatformFontFallbacksFunction)(); // null-terminated
void SetPlatformFontServices(ResolveFontByFamilyNameFunction resolve, PlatformFontFallbacksFunction fallbacks);

class DynamicFontData
{
public:
    explicit DynamicFontData(FontImpl& owner) : m_Owner(owner) {}
    ~DynamicFontData();
    DynamicFontData(const DynamicFontData&) = delete;
    DynamicFontData& operator=(const DynamicFontData&) = delete;

    FT_Face GetFaceForCharacter(const std::vector<core::string>& names,
                                const std::vector<PPtr<TextRendering::Font>>& fallbacks, int style, unsigned character);
    bool GetFontMetricsForFace(const std::vector<core::string>& names, int pixelSize,
                               const std::vector<PPtr<TextRendering::Font>>& fallbacks, float& ascent,
                               float& lineSpacing);
    FT_Face GetFaceForFontRef(const FontRef& ref, const std::vector<PPtr<TextRendering::Font>>& fallbacks);

    std::map<FontRef, FT_Face>& Faces() { return m_Faces; }

private:
    FT_Face GetFaceForCharacterIfAvailableInFont(const FontRef& ref,
                                                 const std::vector<PPtr<TextRendering::Font>>& fallbacks,
                                                 unsigned character);
    FT_Face GetFaceForFontRefFromOSFonts(const FontRef& ref);

    FontImpl& m_Owner;
    std::map<FontRef, FT_Face> m_Faces; // null faces record failed opens
};

void InitializeFreeType();
void CleanupFreeType();
FT_Library GetFreeTypeLibrary();
const std::vector<core::string>& GetFallbacks();
// FreeType load flags of a rendering mode (0 to 3).
int GetLoadTarget(int renderingMode);
} // namespace TextRenderingPrivate

// FreeType over the engine's allocator ("Font" label): 0, or FreeType's error.
int Orrery_FT_Init_FreeType(FT_Library* library, const FT_MemoryRec_* memoryTemplate);
int Orrery_FT_Done_FreeType(FT_Library library);
