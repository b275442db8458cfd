/*
 * Interns shader tag texts as integer ids, ignoring ASCII case, and maps light-mode tags to pass
 * types. Initialize seeds the built-in tags and then resolves the pass names through
 * GetShaderTagID, so it must run before FindPassTypeByLightModeTag is used. The map is shared
 * under a read-write lock, which Initialize's seeding and Cleanup do not take; they must not
 * overlap other calls.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Threads/ReadWriteLock.h"

#include <map>
#include <string>

namespace shader_tags_detail
{
// The position is the id. Id 0 is the invalid tag, for which GetShaderTagName returns an empty
// string.
const char* const kBuiltinTags[] = {
    "<invalid>",     "LIGHTMODE",      "SHADOWCASTER",         "SHADOWCOLLECTOR",
    "Vertex",        "VertexLM",       "VertexLMRGBM",         "true",
    "QUEUE",         "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR",
    "SHADOWSUPPORT", "PASSFLAGS",      "RenderType",           "DisableBatching",
    "LodFading",     "RenderPipeline",
};

int FoldAscii(unsigned char c)
{
    // Other bytes, including those above 127, pass unchanged, so the order does not depend on the
    // locale.
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

struct CaseFoldedOrder
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const unsigned char* x = reinterpret_cast<const unsigned char*>(a.c_str());
        const unsigned char* y = reinterpret_cast<const unsigned char*>(b.c_str());
        for (;; ++x, ++y)
        {
            const int fx = FoldAscii(*x), fy = FoldAscii(*y);
            // Stops at the first difference or at a shared end. A prefix sorts first ("Vertex"
            // before "VertexLM"), and equal texts give false both ways, as std::map requires.
            if (fx != fy || fx == 0)
                return fx < fy;
        }
    }
};

typedef std::map<std::string, int32_t, CaseFoldedOrder> TagMap;

ReadWriteLock s_ShaderTagIDsLock;
TagMap* s_ShaderTagIDs = nullptr;
} // namespace shader_tags_detail

using namespace shader_tags_detail;

namespace shadertag
{
ShaderTagID kPassLightModeTagNameIDs[kShaderPassTypeCount];
const char* const kPassLightModeNames[kShaderPassTypeCount] = {
    "ALWAYS",     "VERTEX",      "VERTEXLM",      "VERTEXLMRGBM",  "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",  "SHADOWCASTER",  "SHADOWCOLLECTOR",
    "DEFERRED",   "META",        "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
};

void Initialize()
{
    if (s_ShaderTagIDs != nullptr)
        return;
    s_ShaderTagIDs = new TagMap();
    for (const char* text : kBuiltinTags)
        s_ShaderTagIDs->emplace(text, int32_t(s_ShaderTagIDs->size()));
    // Names differing only in case share an id: "VERTEX" resolves to 4, the id of "Vertex", while
    // "ALWAYS" is new and gets 18.
    for (int i = 0; i < kShaderPassTypeCount; ++i)
        kPassLightModeTagNameIDs[i] = GetShaderTagID(kPassLightModeNames[i]);
}

void Cleanup()
{
    delete s_ShaderTagIDs;
    s_ShaderTagIDs = nullptr;
}

ShaderTagID GetShaderTagID(const char* text)
{
    if (text == nullptr || *text == 0 || s_ShaderTagIDs == nullptr)
        return kInvalid;
    std::string key(text);
    {
        AutoReadLock lock(s_ShaderTagIDsLock);
        auto it = s_ShaderTagIDs->find(key);
        if (it != s_ShaderTagIDs->end())
            return ShaderTagID(it->second);
    }
    AutoWriteLock lock(s_ShaderTagIDsLock);
    // Looked up again, because another thread may have added the tag between the two locks.
    auto it = s_ShaderTagIDs->find(key);
    if (it != s_ShaderTagIDs->end())
        return ShaderTagID(it->second);
    const int32_t id = int32_t(s_ShaderTagIDs->size());
    // The first spelling is kept, and GetShaderTagName returns it for later variants.
    s_ShaderTagIDs->emplace(std::move(key), id);
    return ShaderTagID(id);
}

core::string GetShaderTagName(ShaderTagID tag)
{
    if (tag.id == 0)
        return core::string();
    if (s_ShaderTagIDs != nullptr)
    {
        AutoReadLock lock(s_ShaderTagIDsLock);
        for (const auto& entry : *s_ShaderTagIDs)
            if (entry.second == tag.id)
                return core::string(entry.first.c_str());
    }
    return core::string("<unknown tag>");
}

int FindPassTypeByLightModeTag(ShaderTagID tag)
{
    // The row found is the pass type: the tag for "ForwardBase" gives 4.
    for (int i = 0; i < kShaderPassTypeCount; ++i)
        if (kPassLightModeTagNameIDs[i] == tag)
            return i;
    return -1;
}
} // namespace shadertag
