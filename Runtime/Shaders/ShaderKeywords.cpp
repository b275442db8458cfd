/*
 * Interns keyword names as bit indices and converts between keyword sets and text. A single
 * name-to-index map backs both directions: parsing goes through Create, so it can register names,
 * while printing goes through GetKeywordName. Entries are added but not removed until Cleanup,
 * which lets the map's size serve as the next free index. Lookups and inserts take the read-write
 * lock; Initialize and Cleanup do not, so they must not overlap other calls.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>

namespace shader_keywords_detail
{
// The position is the bit index: "SPOT" is 0 and "INSTANCING_ON" is 26, as kInstancingOnKeyword
// expects. The names must be distinct, because emplace ignores a duplicate; the map would then
// hold 32 entries, and the first new keyword would get 32, the last built-in's bit.
const char* const kBuiltinKeywords[keywords::kBuiltinKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DYNAMICLIGHTMAP_ON",
    "LIGHTMAP_SHADOW_MIXING",
    "SHADOWS_SHADOWMASK",
    "LIGHTPROBE_SH",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "ORRERY_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "PROCEDURAL_INSTANCING_ON",
    "ORRERY_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
    "STEREO_MULTIVIEW_ON",
    "EDITOR_VISUALIZATION",
};

struct ByteOrder
{
    bool operator()(const std::string& a, const std::string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};

// std::map nodes never move, so the key texts handed out stay in place.
typedef std::map<std::string, int32_t, ByteOrder> KeywordMap;

ReadWriteLock s_KeywordMapLock;
// Null before Initialize and after Cleanup; Create then returns -1 and GetKeywordName "".
KeywordMap* s_KeywordMap = nullptr;
// The limit message lists every stored name, so it is built once per table:
// a flood of refused names from program blobs must not cost that each time.
std::atomic<bool> s_KeywordLimitLogged{false};

// Called with the lock held (shared or exclusive).
void LogKeywordLimit(const KeywordMap& map, const char* name)
{
    // acq_rel: the one thread that flips the flag is the one that logs.
    if (s_KeywordLimitLogged.exchange(true, std::memory_order_acq_rel))
        return;
    core::string text =
        Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will "
               "have to delete some shaders or make them use less keywords.\nKeywords used in project now:",
               kMaxShaderKeywords, name);
    for (const auto& entry : map)
    {
        text += " ";
        text += entry.first.c_str();
    }
    LogRepeatingStringWithFlags(text, kLogModeError);
}
} // namespace shader_keywords_detail

using namespace shader_keywords_detail;

void keywords::Initialize()
{
    if (s_KeywordMap != nullptr)
        return;
    s_KeywordMap = new KeywordMap();
    for (int i = 0; i < kBuiltinKeywordCount; ++i)
        s_KeywordMap->emplace(kBuiltinKeywords[i], i);
}

void keywords::Cleanup()
{
    delete s_KeywordMap;
    s_KeywordMap = nullptr;
    // Relaxed: no other call runs during Cleanup.
    s_KeywordLimitLogged.store(false, std::memory_order_relaxed);
}

int keywords::Create(const char* name)
{
    if (name == nullptr || *name == 0 || s_KeywordMap == nullptr)
        return -1;
    // strnlen stops after 1025 bytes, so an oversized name is not scanned to its end; exactly 1024
    // bytes still pass.
    if (strnlen(name, kMaxKeywordNameLength + 1) > kMaxKeywordNameLength)
    {
        LogRepeatingStringWithFlags(
            Format("A shader keyword name longer than %i bytes is ignored.", int(kMaxKeywordNameLength)),
            kLogModeError);
        return -1;
    }
    {
        // Known names, and new ones refused by a full table, finish under the shared lock and do
        // not block each other.
        AutoReadLock lock(s_KeywordMapLock);
        auto it = s_KeywordMap->find(name);
        if (it != s_KeywordMap->end())
            return it->second;
        if (s_KeywordMap->size() >= size_t(kMaxShaderKeywords))
        {
            LogKeywordLimit(*s_KeywordMap, name);
            return -1;
        }
    }
    // Copying the name here keeps that allocation outside the exclusive lock.
    std::string copy(name);
    AutoWriteLock lock(s_KeywordMapLock);
    // Between the two locks another thread may have added this name or taken the last index, so
    // both checks are repeated.
    auto it = s_KeywordMap->find(copy);
    if (it != s_KeywordMap->end())
        return it->second;
    if (s_KeywordMap->size() >= size_t(kMaxShaderKeywords))
    {
        LogKeywordLimit(*s_KeywordMap, name);
        return -1;
    }
    // Indices are dense: the first name after the built-ins gets 33, the last one accepted gets
    // 255.
    const int32_t index = int32_t(s_KeywordMap->size());
    s_KeywordMap->emplace(std::move(copy), index);
    return index;
}

const char* keywords::GetKeywordName(int index)
{
    if (s_KeywordMap == nullptr)
        return "";
    AutoReadLock lock(s_KeywordMapLock);
    // The map is ordered by name, so finding an index is a linear walk.
    for (const auto& entry : *s_KeywordMap)
        if (entry.second == index)
            return entry.first.c_str();
    return "";
}

void keywords::StringToKeywordSet(const char* text, ShaderKeywordSet& set)
{
    set.reset();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    // One scratch block as long as the text: on the stack for short texts.
    char stackBuffer[2000];
    std::string heapBuffer;
    char* scratch = stackBuffer;
    // The extra byte is the terminator: 1999 characters still fit the stack buffer, 2000 go to the
    // heap.
    if (length + 1 > sizeof(stackBuffer))
    {
        heapBuffer.resize(length + 1);
        scratch = heapBuffer.data();
    }
    size_t start = 0;
    // Empty pieces are skipped, so repeated or trailing spaces do no harm. "A  B" (length 4) gives
    // "A" from 0 to 1, nothing at 2 and "B" from 3 to 4; start then becomes 5 and the loop ends.
    while (start <= length)
    {
        const char* space = std::strchr(text + start, ' ');
        const size_t end = space ? size_t(space - text) : length;
        if (end > start)
        {
            std::memcpy(scratch, text + start, end - start);
            scratch[end - start] = 0;
            const int index = Create(scratch);
            // A refused name is left out, and the rest of the text is still parsed.
            if (index >= 0)
                set.set(size_t(index));
        }
        start = end + 1;
    }
}

void keywords::KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(set.count());
    // A set bit with no registered name contributes an empty string, so the list has one entry per
    // set bit.
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.test(size_t(i)))
            names.emplace_back(GetKeywordName(i));
    std::sort(names.begin(), names.end(),
              [](const core::string& a, const core::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}

void keywords::KeywordSetToString(const ShaderKeywordSet& set, core::string& text)
{
    std::vector<core::string> names;
    KeywordSetToKeywordNames(set, names);
    KeywordSetToStringDontSort(names, text);
}

void KeywordSetToStringDontSort(const std::vector<core::string>& names, core::string& text)
{
    text.clear();
    // Counts one separator per name, one more than is written: "A" and "BC" reserve 5 for the 4
    // characters of "A BC".
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size() + 1;
    text.reserve(total);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            text += " ";
        text += names[i].c_str();
    }
}
