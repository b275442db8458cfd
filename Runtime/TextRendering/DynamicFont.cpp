/*
 * Finds a FreeType face that has a wanted character and renders that glyph to a grey bitmap.
 * GetCharacterBitmap drives this: it tries the font's own names, then GetFallbacks, then the
 * built-in font, and each name is looked up among open faces, those of fallback fonts and last the
 * device fonts. Process-wide tables remember device hits and misses, so a family and style is
 * resolved once. InitializeFreeType has to run first, since no face is opened while s_Library is
 * null; SetupDynamicFont then adds the embedded face and the metrics.
 */
#include "Runtime/TextRendering/DynamicFont.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H

#include <algorithm>
#include <cmath>
#include <set>

namespace TextRenderingPrivate
{
namespace dynamic_font_detail
{
FT_Library s_Library = nullptr;
bool s_FreeTypeInitialized = false;
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapCreated = false;
typedef std::map<FontRef, OSFont> OSFontMap;
// An entry with a path can be opened; an empty path with index 0 is a remembered miss; index -1
// counts as not looked up yet.
OSFontMap* s_OSFonts = nullptr;
FT_Memory s_LibraryMemory = nullptr;
std::set<core::string>* s_ParsedFiles = nullptr;
std::vector<core::string>* s_Fallbacks = nullptr;
ResolveFontByFamilyNameFunction s_Resolve = nullptr;
PlatformFontFallbacksFunction s_PlatformFallbacks = nullptr;

void* FTAlloc(FT_Memory, long size)
{
    return ORRERY_MALLOC_ALIGNED(kMemFont, size_t(size), 16);
}

void FTFree(FT_Memory, void* block)
{
    ORRERY_FREE(kMemFont, block);
}

void* FTRealloc(FT_Memory, long, long newSize, void* block)
{
    return ORRERY_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
}

// Packs the flags as FontRef::style has them: 1 for bold, 2 for italic, 3 for both.
int StyleOfFace(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0) | ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 2 : 0);
}

void EnsureOSFontTables()
{
    if (s_OSFonts == nullptr)
    {
        s_OSFonts = ORRERY_NEW(OSFontMap, kMemFont);
        s_ParsedFiles = ORRERY_NEW(std::set<core::string>, kMemFont);
    }
}

// Enters the scalable faces of one file in s_OSFonts. The number of faces is known only once face
// 0 is open, so the loop starts with a count of 1 and then widens it; if face 0 fails to open, it
// ends there.
void ReadFontFileAndAddToCache(const core::string& path)
{
    FT_Long faceCount = 1;
    for (FT_Long i = 0; i < faceCount; i++)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(s_Library, path.c_str(), i, &face) != 0 || face == nullptr)
            continue;
        if (i == 0)
            faceCount = face->num_faces;
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE))
        {
            FontRef ref{face->family_name, StyleOfFace(face)};
            auto existing = s_OSFonts->find(ref);
            // An entry already there stays, be it another file's face or a remembered miss.
            if (existing == s_OSFonts->end() || existing->second.index == -1)
                (*s_OSFonts)[ref] = OSFont{path, int(i)};
        }
        FT_Done_Face(face);
    }
}

TextRendering::Font* BuiltinArial()
{
    return FindBuiltinFont(GetBuiltinResourceManager());
}

const FT_MemoryRec_ kMemoryTemplate = {nullptr, FTAlloc, FTFree, FTRealloc};
} // namespace dynamic_font_detail

using namespace dynamic_font_detail;

// Has to run before the first lookup: a name that missed without a resolver stays a miss, and
// GetFallbacks asks for the platform's names only while building its list.
void SetPlatformFontServices(ResolveFontByFamilyNameFunction resolve, PlatformFontFallbacksFunction fallbacks)
{
    s_Resolve = resolve;
    s_PlatformFallbacks = fallbacks;
}

FT_Library GetFreeTypeLibrary()
{
    return s_Library;
}

void InitializeFreeType()
{
    if (s_Fallbacks == nullptr)
        s_Fallbacks = ORRERY_NEW(std::vector<core::string>, kMemFont);
    if (Orrery_FT_Init_FreeType(&s_Library, &kMemoryTemplate) != 0)
    {
        ErrorString("Could not initialize FreeType");
        s_Library = nullptr;
    }
    s_FreeTypeInitialized = true;
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

// The bitmap goes first because FT_Bitmap_Done needs a living library. Fonts have to be destroyed
// before this: closing the library discards its open faces, which ~DynamicFontData would then
// close again.
void CleanupFreeType()
{
    if (s_ConversionBitmapCreated && s_Library)
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
    s_ConversionBitmapCreated = false;
    if (s_FreeTypeInitialized)
        Orrery_FT_Done_FreeType(s_Library);
    s_Library = nullptr;
    s_FreeTypeInitialized = false;
    ORRERY_DELETE(s_OSFonts, kMemFont);
    ORRERY_DELETE(s_ParsedFiles, kMemFont);
    ORRERY_DELETE(s_Fallbacks, kMemFont);
}

// The order of the list is the search order, so "LastResort" is appended after the fixed and the
// platform's names. The list is kept once filled.
const std::vector<core::string>& GetFallbacks()
{
    if (s_Fallbacks == nullptr)
        s_Fallbacks = ORRERY_NEW(std::vector<core::string>, kMemFont);
    if (s_Fallbacks->empty())
    {
        static const char* const kFixed[] = {
            "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic",
            "Gulim", "MS Gothic",        "Nirmala UI"};
        for (const char* name : kFixed)
            s_Fallbacks->push_back(name);
        if (s_PlatformFallbacks)
            if (const char* const* names = s_PlatformFallbacks())
                for (; *names; ++names)
                    s_Fallbacks->push_back(*names);
        s_Fallbacks->push_back("LastResort");
    }
    return *s_Fallbacks;
}

// Bits 16 to 19 of the result hold the render mode, which GetCharacterBitmap takes out again: mono
// for mode 2, normal (0) for the others.
int GetLoadTarget(int renderingMode)
{
    switch (renderingMode)
    {
    case 0:
    case 3:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

// The map owns its faces, so two keys must not share one handle.
DynamicFontData::~DynamicFontData()
{
    for (auto& entry : m_Faces)
        if (entry.second)
            FT_Done_Face(entry.second);
}

// Each path through the lookup leaves an entry for ref whose index is not -1, so the resolver is
// asked at most once for it.
FT_Face DynamicFontData::GetFaceForFontRefFromOSFonts(const FontRef& ref)
{
    if (s_Library == nullptr)
        return nullptr;
    EnsureOSFontTables();
    OSFont entry;
    auto found = s_OSFonts->find(ref);
    if (found != s_OSFonts->end() && found->second.index != -1)
        entry = found->second;
    else
    {
        const PlatformFontDescription description =
            s_Resolve ? s_Resolve(ref.family, (ref.style & 1) != 0, (ref.style & 2) != 0) : PlatformFontDescription();
        auto recordNotAvailable = [&](const FontRef& key)
        {
            (*s_OSFonts)[key] = OSFont{core::string(), 0};
            return OSFont{core::string(), 0};
        };
        // The platform offered another family, say "Bar" for "Foo". Bar's entry is copied under
        // Foo's key; if Bar has none in that style, both become misses.
        auto takeSubstitute = [&]()
        {
            FontRef substitute{description.family, (description.bold ? 1 : 0) | (description.italic ? 2 : 0)};
            auto other = s_OSFonts->find(substitute);
            if (other != s_OSFonts->end() && other->second.index != -1)
            {
                (*s_OSFonts)[ref] = other->second;
                return other->second;
            }
            recordNotAvailable(substitute);
            return recordNotAvailable(ref);
        };
        // insert() succeeds for a path not scanned before. The faces of a scanned file are in the
        // table already, so a request for its own family that got this far is a miss.
        if (description.path.empty())
            entry = recordNotAvailable(ref);
        else if (s_ParsedFiles->insert(description.path).second)
        {
            ReadFontFileAndAddToCache(description.path);
            if (ref.family == description.family)
            {
                auto again = s_OSFonts->find(ref);
                // If bold "Foo" is wanted and the file has only a regular face, bold becomes a
                // miss, while the regular entry is ready for the retry with style 0.
                entry =
                    again != s_OSFonts->end() && again->second.index != -1 ? again->second : recordNotAvailable(ref);
            }
            else
                entry = takeSubstitute();
        }
        else
            entry = ref.family == description.family ? recordNotAvailable(ref) : takeSubstitute();
    }
    if (entry.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(s_Library, entry.path.c_str(), entry.index, &face) != 0)
        face = nullptr;
    // A failed open is stored as null so that this font does not try the file again.
    m_Faces[ref] = face;
    return face;
}

// Fallback fonts are searched only for faces they have open already; such a face stays theirs and
// is not entered in m_Faces. A stored null ends the search too.
FT_Face DynamicFontData::GetFaceForFontRef(const FontRef& ref, const std::vector<PPtr<TextRendering::Font>>& fallbacks)
{
    auto own = m_Faces.find(ref);
    if (own != m_Faces.end())
        return own->second;
    for (const PPtr<TextRendering::Font>& fallback : fallbacks)
    {
        TextRendering::Font* font = fallback;
        if (font == nullptr)
            continue;
        std::map<FontRef, FT_Face>& faces = font->GetImpl().GetDynamicFontData().Faces();
        auto theirs = faces.find(ref);
        if (theirs != faces.end())
            return theirs->second;
    }
    return GetFaceForFontRefFromOSFonts(ref);
}

// Glyph index 0 means the face lacks the character. The regular face then serves a styled request,
// and GetCharacterBitmap adds the missing weight or slant.
FT_Face DynamicFontData::GetFaceForCharacterIfAvailableInFont(const FontRef& ref,
                                                              const std::vector<PPtr<TextRendering::Font>>& fallbacks,
                                                              unsigned character)
{
    FT_Face face = GetFaceForFontRef(ref, fallbacks);
    if (face && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (ref.style != 0)
    {
        face = GetFaceForFontRef(FontRef{ref.family, 0}, fallbacks);
        if (face && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

FT_Face DynamicFontData::GetFaceForCharacter(const std::vector<core::string>& names,
                                             const std::vector<PPtr<TextRendering::Font>>& fallbacks, int style,
                                             unsigned character)
{
    for (const core::string& name : names)
    {
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef{name, style}, fallbacks, character))
            return face;
        // A name may carry its style. From "Arial Bold Italic" with style 0, cutting " Bold"
        // leaves "Arial Italic" with style 1, and cutting " Italic" leaves "Arial" with style 3.
        core::string shortened = name;
        int shortenedStyle = style;
        size_t at = shortened.find(" Bold");
        if (at != core::string::npos)
        {
            shortened.erase(at, 5);
            shortenedStyle |= 1;
        }
        at = shortened.find(" Italic");
        if (at != core::string::npos)
        {
            shortened.erase(at, 7);
            shortenedStyle |= 2;
        }
        if (shortened != name || shortenedStyle != style)
            if (FT_Face face =
                    GetFaceForCharacterIfAvailableInFont(FontRef{shortened, shortenedStyle}, fallbacks, character))
                return face;
    }
    for (const core::string& family : GetFallbacks())
        if (FT_Face face = GetFaceForCharacterIfAvailableInFont(FontRef{family, style}, fallbacks, character))
            return face;
    return nullptr;
}

bool DynamicFontData::GetFontMetricsForFace(const std::vector<core::string>& names, int pixelSize,
                                            const std::vector<PPtr<TextRendering::Font>>& fallbacks, float& ascent,
                                            float& lineSpacing)
{
    for (const core::string& name : names)
    {
        FT_Face face = GetFaceForFontRef(FontRef{name, 0}, fallbacks);
        if (face == nullptr || face->units_per_EM == 0)
            continue;
        FT_Set_Pixel_Sizes(face, FT_UInt(pixelSize), 0);
        const float pixelsPerEm = float(face->size->metrics.y_ppem);
        // Design units become pixels: an ascender of 1600 at 2000 units per em and 20 pixels gives
        // 16.
        ascent = float(face->ascender) * pixelsPerEm / float(face->units_per_EM);
        lineSpacing = float(face->height) * pixelsPerEm / float(face->units_per_EM);
        return true;
    }
    return false;
}

void FontImpl::SetupDynamicFont()
{
    std::map<FontRef, FT_Face>& faces = m_DynamicFontData->Faces();
    // Skipped once faces are open. FreeType reads m_FontData in place, so the array must not
    // change while the faces made from it are open.
    if (!m_FontData.empty() && faces.empty() && s_Library)
    {
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(s_Library, reinterpret_cast<const FT_Byte*>(m_FontData.data()),
                               FT_Long(m_FontData.size()), 0, &face) != 0 ||
            face == nullptr)
            ErrorString("Failed to load font from memory");
        else
        {
            const core::string family = face->family_name ? face->family_name : "Unreadeable font name.";
            if (m_FontNames.empty() || m_FontNames[0] != family)
                m_FontNames.insert(m_FontNames.begin(), family);
            const int style = StyleOfFace(face);
            faces[FontRef{family, style}] = face;
            if (style != 0)
            {
                // The file's styled face also serves regular requests. It is opened a second time
                // because each map entry is closed on its own.
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(s_Library, reinterpret_cast<const FT_Byte*>(m_FontData.data()),
                                       FT_Long(m_FontData.size()), 0, &regular) == 0)
                    faces[FontRef{family, 0}] = regular;
            }
        }
    }
    if (m_Ascent == 0.0f)
    {
        float ascent = 0.0f, lineSpacing = 0.0f;
        const int size = m_Owner.GetFontSize();
        if (m_DynamicFontData->GetFontMetricsForFace(m_FontNames, size, m_FallbackFonts, ascent, lineSpacing) ||
            m_DynamicFontData->GetFontMetricsForFace(GetFallbacks(), size, m_FallbackFonts, ascent, lineSpacing))
        {
            m_Ascent = ascent;
            m_Owner.SetLineSpacing(lineSpacing);
        }
        else if (TextRendering::Font* arial = BuiltinArial(); arial && arial != &m_Owner)
        {
            m_Ascent = arial->GetImpl().m_Ascent;
            m_Owner.SetLineSpacing(arial->GetLineSpacing());
        }
    }
}

bool FontImpl::GetCharacterBitmap(GlyphBitmap& out, unsigned character, int size, float scale, unsigned style)
{
    out = GlyphBitmap();
    if (size == 0)
        size = m_Owner.GetFontSize();
    if (m_GlyphSource)
        return m_GlyphSource->GetCharacterBitmap(*this, out, character, size, scale, style);
    FT_Face face = m_DynamicFontData->GetFaceForCharacter(m_FontNames, m_FallbackFonts, int(style), character);
    if (face == nullptr)
    {
        TextRendering::Font* arial = BuiltinArial();
        if (arial && arial != &m_Owner)
        {
            FontImpl& impl = arial->GetImpl();
            face = impl.m_DynamicFontData->GetFaceForCharacter(impl.m_FontNames, impl.m_FallbackFonts, int(style),
                                                               character);
        }
    }
    if (face == nullptr)
        return false;

    // In 16.16 fixed point 0x10000 is 1 and 0x4000 is 0.25, a sideways shift by a quarter of the
    // height. The face keeps its transform, so the plain one is set too; otherwise an earlier
    // slant would stay.
    FT_Matrix transform = {0x10000, 0, 0, 0x10000};
    if ((style & kStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC))
        transform.xy = 0x4000;
    FT_Set_Transform(face, &transform, nullptr);
    const float pixels = float(size) * scale;
    // At 72 dpi a point is a pixel, and sizes have 6 fraction bits: size 16 at scale 2 is passed
    // as 2048.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(pixels * 64.0f), 72, 72) != 0)
        return false;
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const int loadFlags = GetLoadTarget(m_FontRenderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return false;

    float embolden = 0.0f;
    if ((style & kStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD))
    {
        // At 110 pixels the strokes grow by 2 pixels, a strength of 128; at 16 pixels the lower
        // limit of 1 applies.
        embolden = std::max(pixels / 55.0f, 1.0f);
        const FT_Pos strength = FT_Pos(embolden * 64.0f);
        if (FT_Bitmap_Embolden(s_Library, &slot->bitmap, strength, strength) != 0)
            return false;
    }
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConversionBitmapCreated)
        {
            FT_Bitmap_Init(&s_ConversionBitmap);
            s_ConversionBitmapCreated = true;
        }
        if (FT_Bitmap_Convert(s_Library, bitmap, &s_ConversionBitmap, 4) != 0)
            return false;
        bitmap = &s_ConversionBitmap;
        // Converted values run from 0 to num_grays - 1 and are stretched to 255: of 2 levels, 1
        // becomes 255; of 4 levels, 2 becomes 170.
        if (bitmap->num_grays != 256 && bitmap->num_grays > 1)
        {
            const int rowBytes = std::abs(bitmap->pitch);
            for (unsigned row = 0; row < bitmap->rows; row++)
                for (int x = 0; x < rowBytes; x++)
                {
                    uint8_t& value = bitmap->buffer[row * rowBytes + x];
                    value = uint8_t(int(value) * 255 / (bitmap->num_grays - 1));
                }
        }
    }
    out.width = int(bitmap->width);
    out.rows = int(bitmap->rows);
    out.pitch = bitmap->pitch;
    // The negative height makes the rectangle run down from the glyph's top. FreeType thickens a
    // bitmap upwards, so the top rises by embolden; dividing by scale returns to unscaled units.
    out.vert = Rectf(float(slot->bitmap_left) / scale, (float(slot->bitmap_top) + embolden) / scale,
                     float(out.width) / scale, -float(out.rows) / scale);
    // An advance of 1180 at scale 2 is 18.4375 / 2, about 9.22, and becomes 9.
    out.advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f / scale + 0.5f);
    // The pixels are borrowed from the glyph slot or the shared conversion bitmap, so they have to
    // be copied before the next glyph is rendered. A space has null pixels and still succeeds,
    // since its advance counts.
    out.pixels = out.width * out.rows != 0 ? bitmap->buffer : nullptr;
    return true;
}
} // namespace TextRenderingPrivate

int Orrery_FT_Init_FreeType(FT_Library* library, const FT_MemoryRec_* memoryTemplate)
{
    // FreeType keeps a pointer to this record and allocates through it, so it has to outlive the
    // library.
    FT_Memory memory = static_cast<FT_Memory>(ORRERY_MALLOC_ALIGNED(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    *memory = *memoryTemplate;
    const FT_Error error = FT_New_Library(memory, library);
    if (error != 0)
    {
        ORRERY_FREE(kMemFont, memory);
        return error;
    }
    // A new library has no font drivers or renderers until the modules are added.
    FT_Add_Default_Modules(*library);
    TextRenderingPrivate::dynamic_font_detail::s_LibraryMemory = memory;
    return 0;
}

int Orrery_FT_Done_FreeType(FT_Library library)
{
    if (library)
    {
        // Closing the library still frees blocks through the record, so the record goes last.
        FT_Done_Library(library);
        ORRERY_FREE(kMemFont, TextRenderingPrivate::dynamic_font_detail::s_LibraryMemory);
        TextRenderingPrivate::dynamic_font_detail::s_LibraryMemory = nullptr;
    }
    return 0;
}
