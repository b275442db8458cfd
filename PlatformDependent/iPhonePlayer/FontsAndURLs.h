#pragma once
// Small platform services of the text rendering, the script API and the system
// information: the system fonts to fall back on, a system font file by family
// name, opening a URL in another application, string conversions, the loaded
// libraries, and the advertising bridge's stubs.
//
//   const char* const* fallbacks = OrreryFontFallbacks();     // null-terminated, 18 names
//   FontDescription font = PlatformResolveFontByFamilyName("DejaVu Sans", true, false);
//   if (!font.path.empty()) read(font.path);                   // empty description: not found
//   OpenURL("https://example.org/");                          // recorded by the stand-in
//
// Main thread.
#include <string>
#include <vector>

struct FontDescription
{
    std::string name;
    std::string family;
    std::string style;
    std::string path; // at most 255 bytes; empty when unknown
    bool bold = false;
    bool italic = false;
};

// Built once from the system language ("zh..." and "ko..." reorder the first four).
const char* const* OrreryFontFallbacks();
// The list for a language (null: the default order); for tests of the orders.
std::vector<std::string> FontFallbacksForLanguage(const char* language);
namespace iphone
{
const char* const* GetFontFallbacks();
}

FontDescription PlatformResolveFontByFamilyName(const std::string& familyName, bool bold, bool italic);
void OpenURL(const std::string& url);

// Engine strings and the platform's strings are both UTF-8 here.
std::string MakeString(const char* nsString);
// Empty for null or text that is not valid UTF-8.
std::string MakeNSString(const char* text);

std::string GetApplicationExecutablePath();
// Every image loaded in the process, in load order, without the executable.
std::vector<std::string> GetLoadedDylibs();

extern "C"
{
    void OrreryAdsEngineInitialize(const char*, bool);
    void OrreryAdsEngineShow(const char*);
    void OrreryAdsEngineSetDebugMode(bool);
    void OrreryAdsEngineSetMetaData(const char*, const char*);
    void OrreryAdsEngineSetReadyCallback(void*);
    void OrreryAdsEngineSetDidErrorCallback(void*);
    void OrreryAdsEngineSetDidStartCallback(void*);
    void OrreryAdsEngineSetDidFinishCallback(void*);
    bool OrreryAdsEngineGetDebugMode();
    bool OrreryAdsEngineIsSupported();
    bool OrreryAdsEngineIsReady(const char*);
    bool OrreryAdsEngineIsInitialized();
    const char* OrreryAdsEngineGetVersion();
    int OrreryAdsEngineGetPlacementState(const char*);
}
