/*
 * Finds an installed font face through fontconfig. The wanted family and traits become a pattern,
 * fontconfig proposes its closest face, and the proposal counts only when one of its family names
 * is the wanted one. One mutex is held for the whole lookup, and the result object is written only
 * on success.
 */
#include "Platform/CoreText/CTFontDescriptor.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace ctfont_detail
{
std::mutex s_Lock; // fontconfig's default configuration is not safe to initialise twice at once

std::string Lower(std::string text)
{
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string StringOf(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value != nullptr
               ? std::string(reinterpret_cast<const char*>(value))
               : std::string();
}

// A face of the family: one of its family names equals the wanted one, ignoring case.
bool HasFamily(FcPattern* pattern, const std::string& family)
{
    FcChar8* value = nullptr;
    // A face can carry several family names, for instance one per language; the first index
    // without a value ends the loop.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (Lower(reinterpret_cast<const char*>(value)) == Lower(family))
            return true;
    return false;
}
} // namespace ctfont_detail

bool CTFontDescriptorCreateMatchingFontDescriptor(const CTFontDescriptor& wanted, CTFontDescriptor& match)
{
    using namespace ctfont_detail;
    if (wanted.familyName.empty())
        return false;
    std::lock_guard<std::mutex> lock(s_Lock);
    // fontconfig's configuration and caches are released when the process ends.
    static const bool s_ReleaseAtExit = [] { return std::atexit([] { FcFini(); }) == 0; }();
    (void)s_ReleaseAtExit;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(wanted.familyName.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (wanted.symbolicTraits & kCTFontBoldTrait) != 0 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (wanted.symbolicTraits & kCTFontItalicTrait) != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions. The configuration's
    // rules may add fallback families here, one more reason to check the family afterwards.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (found == nullptr)
        return false;
    // A face from another family can still come back as a match, so "Helvetica" answered by a
    // different family gives false and leaves match untouched.
    const bool ok = result == FcResultMatch && HasFamily(found, wanted.familyName);
    if (ok)
    {
        match = CTFontDescriptor();
        match.familyName = StringOf(found, FC_FAMILY);
        match.fontName = StringOf(found, FC_POSTSCRIPT_NAME);
        match.styleName = StringOf(found, FC_STYLE);
        match.url = StringOf(found, FC_FILE);
        // These defaults stand when the face gives no value; hasTraits tells a reported regular
        // face from an unknown one.
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        const bool hasWeight = FcPatternGetInteger(found, FC_WEIGHT, 0, &weight) == FcResultMatch;
        const bool hasSlant = FcPatternGetInteger(found, FC_SLANT, 0, &slant) == FcResultMatch;
        match.hasTraits = hasWeight || hasSlant;
        // Any slant but roman counts as italic, so oblique does too. Bold starts at
        // FC_WEIGHT_BOLD: black passes, demibold does not.
        match.symbolicTraits =
            (slant != FC_SLANT_ROMAN ? kCTFontItalicTrait : 0u) | (weight >= FC_WEIGHT_BOLD ? kCTFontBoldTrait : 0u);
    }
    FcPatternDestroy(found);
    return ok;
}
