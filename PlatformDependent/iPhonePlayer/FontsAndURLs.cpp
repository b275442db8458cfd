/*
 * Answers small platform queries for fonts, URLs, strings and loaded libraries, mostly with
 * independent functions. The font fallback list is the one piece of kept state: Fill writes it for
 * a language, either into a static array built once or into a temporary one that is copied to
 * strings. Failed lookups and unusable text give empty results instead of errors. The advertising
 * functions at the end do nothing and report the service as unsupported.
 */
#include "PlatformDependent/iPhonePlayer/FontsAndURLs.h"

#include "Platform/CoreText/CTFontDescriptor.h"
#include "Platform/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"

#include <climits>
#include <cstring>
#include <link.h>
#include <unistd.h>

namespace fonts_and_urls_detail
{
const char* const kDefaultOrder[] = {"Hiragino Kaku Gothic ProN",
                                     "Heiti TC",
                                     "Heiti SC",
                                     "Apple SD Gothic Neo",
                                     ".Sukhumvit Set UI",
                                     "AppleGothic",
                                     "Noto Sans Yi",
                                     "Helvetica",
                                     "Helvetica Neue",
                                     "Arial Hebrew",
                                     "Kohinoor Devanagari",
                                     "Kohinoor Bangla",
                                     "Kohinoor Telugu",
                                     "Lao Sangam MN",
                                     "Geeza Pro",
                                     "Kailasa",
                                     ".PhoneFallback",
                                     ".LastResort"};
// This and the next list hold the same four names as the start of kDefaultOrder. Keep it so: they
// overwrite those four places, and a different name would drop one font from the result or repeat
// another.
const char* const koFontOrder[] = {"Apple SD Gothic Neo", "Hiragino Kaku Gothic ProN", "Heiti TC", "Heiti SC"};
const char* const zhFontOrder[] = {"Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo"};
const size_t kCount = sizeof(kDefaultOrder) / sizeof(kDefaultOrder[0]);

// The array reference fixes the size at compile time, leaving one place for the closing null.
void Fill(const char* language, const char* (&out)[kCount + 1])
{
    for (size_t i = 0; i < kCount; ++i)
        out[i] = kDefaultOrder[i];
    out[kCount] = nullptr;
    const char* const* first = nullptr;
    // Only the first two letters count, so "zh-Hans" and "zh-Hant" both get the zh order. Other
    // languages, and null, keep the default order.
    if (language != nullptr && std::strncmp(language, "zh", 2) == 0)
        first = zhFontOrder;
    else if (language != nullptr && std::strncmp(language, "ko", 2) == 0)
        first = koFontOrder;
    if (first != nullptr)
        for (size_t i = 0; i < 4; ++i)
            out[i] = first[i];
}

bool IsValidUTF8(const unsigned char* text)
{
    while (*text != 0)
    {
        const unsigned char c = *text;
        // The lead byte's high bits give the number of bytes that follow: 0x41 gives 0, 0xC3 gives
        // 1 (0xC3 >> 5 is 6), 0xE2 gives 2 and 0xF0 gives 3. A stray continuation byte such as
        // 0x80 gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // 0xC0 and 0xC1 could only start a two-byte form of an ASCII character, which UTF-8
        // forbids.
        if (extra < 0 || (extra == 1 && c < 0xC2))
            return false;
        ++text;
        // A text cut short is caught here as well: its terminating zero is not a continuation
        // byte, so the loop returns before reading past the end.
        for (int i = 0; i < extra; ++i, ++text)
            if ((*text & 0xC0) != 0x80)
                return false;
    }
    return true;
}
} // namespace fonts_and_urls_detail

std::vector<std::string> FontFallbacksForLanguage(const char* language)
{
    const char* list[fonts_and_urls_detail::kCount + 1];
    fonts_and_urls_detail::Fill(language, list);
    // Stops before the closing null, from which no std::string may be made.
    return std::vector<std::string>(list, list + fonts_and_urls_detail::kCount);
}

const char* const* OrreryFontFallbacks()
{
    static const char* s_List[fonts_and_urls_detail::kCount + 1];
    // The initialiser of a function-local static runs once, so the language is read at the first
    // call and a later change has no effect. The returned pointer stays valid for the whole
    // process.
    static const bool s_Built = []
    {
        const systeminfo::Sources& sources = systeminfo::GetSources();
        fonts_and_urls_detail::Fill(sources.PreferredLanguage != nullptr ? sources.PreferredLanguage() : nullptr,
                                    s_List);
        return true;
    }();
    (void)s_Built;
    return s_List;
}

const char* const* iphone::GetFontFallbacks()
{
    return OrreryFontFallbacks();
}

FontDescription PlatformResolveFontByFamilyName(const std::string& familyName, bool bold, bool italic)
{
    CTFontDescriptor wanted;
    wanted.familyName = familyName;
    wanted.symbolicTraits = (italic ? kCTFontItalicTrait : 0u) | (bold ? kCTFontBoldTrait : 0u);
    CTFontDescriptor match;
    FontDescription description;
    // Without a match the caller gets the default description: empty texts, neither bold nor
    // italic.
    if (!CTFontDescriptorCreateMatchingFontDescriptor(wanted, match))
        return description;
    // A path that does not fit the 256-byte buffer is left empty.
    description.path = match.url.size() < 256 ? match.url : std::string();
    description.family = match.familyName;
    description.name = match.fontName;
    description.style = match.styleName;
    // The flags describe the font that was found, not the one asked for, so a bold request can
    // return a description that is not bold.
    description.italic = match.hasTraits && (match.symbolicTraits & kCTFontItalicTrait) != 0;
    description.bold = match.hasTraits && (match.symbolicTraits & kCTFontBoldTrait) != 0;
    return description;
}

void OpenURL(const std::string& url)
{
    // Text without a scheme is not a URL: the platform gets nil and does nothing.
    if (url.find(':') == std::string::npos)
        return;
    UIApplication::openURL(url);
}

std::string MakeString(const char* nsString)
{
    return nsString != nullptr ? std::string(nsString) : std::string();
}

std::string MakeNSString(const char* text)
{
    // Null and malformed text both become an empty string, so a caller cannot tell them from empty
    // input.
    if (text == nullptr || !fonts_and_urls_detail::IsValidUTF8(reinterpret_cast<const unsigned char*>(text)))
        return std::string();
    return std::string(text);
}

std::string GetApplicationExecutablePath()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure returns -1 and gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

std::vector<std::string> GetLoadedDylibs()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            // Images reported without a name are skipped; the main program is usually one of them.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            // A nonzero result would end the walk after this image.
            return 0;
        },
        &names);
    // Removes the executable if it was listed under its full path. When that path is unknown it is
    // empty and matches no collected name, so nothing is dropped.
    const std::string executable = GetApplicationExecutablePath();
    std::vector<std::string> out;
    for (const std::string& name : names)
        if (name != executable)
            out.push_back(name);
    return out;
}

extern "C"
{
    void OrreryAdsEngineInitialize(const char*, bool) {}
    void OrreryAdsEngineShow(const char*) {}
    void OrreryAdsEngineSetDebugMode(bool) {}
    void OrreryAdsEngineSetMetaData(const char*, const char*) {}
    // The callback setters discard their argument, so no callback is ever made through them.
    void OrreryAdsEngineSetReadyCallback(void*) {}
    void OrreryAdsEngineSetDidErrorCallback(void*) {}
    void OrreryAdsEngineSetDidStartCallback(void*) {}
    void OrreryAdsEngineSetDidFinishCallback(void*) {}
    bool OrreryAdsEngineGetDebugMode()
    {
        return false;
    }
    bool OrreryAdsEngineIsSupported()
    {
        return false;
    }
    bool OrreryAdsEngineIsReady(const char*)
    {
        return false;
    }
    bool OrreryAdsEngineIsInitialized()
    {
        return false;
    }
    const char* OrreryAdsEngineGetVersion()
    {
        // Null, not an empty string: callers must test the pointer before reading it.
        return nullptr;
    }
    int OrreryAdsEngineGetPlacementState(const char*)
    {
        return -1;
    }
}
