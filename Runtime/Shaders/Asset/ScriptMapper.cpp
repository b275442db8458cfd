/*
 * Keeps the build's table of shader names and resolves a name to a shader, with a fallback for
 * names that built-in shaders used to have. The stored map goes from shader to name; reading it
 * rebuilds the reverse multimap that lookups search. FindTintworkShader is the widest entry point:
 * a baked shader with a filled dependency list is answered from that list alone, while other
 * requests go through the global mapper and then the loaded shaders. Each of these stages accepts
 * the requested name or its current form from the legacy table. Lookups can load and build
 * shaders, so they are not cheap reads.
 */
#include "Runtime/Shaders/Asset/ScriptMapper.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <algorithm>
#include <cstring>

namespace
{
// Rows in table order: an empty current name means "Legacy Shaders/" + the old name.
struct LegacyName
{
    const char* oldName;
    const char* currentName;
};
// Matching is exact, so a leading space is part of the old name: " Diffuse" and "Diffuse" are
// separate rows. The scan takes the first match, so a second row with the same old name would have
// no effect.
const LegacyName kLegacyNames[] = {
    {"Diffuse", ""},
    {"Bumped Specular", ""},
    {"Bumped Diffuse", ""},
    {"VertexLit", ""},
    {"Parallax Specular", ""},
    {"Parallax Diffuse", ""},
    {"Specular", ""},
    {"Diffuse Detail", ""},
    {"Decal", ""},
    {"Reflective/Bumped Diffuse", ""},
    {"Reflective/VertexLit", ""},
    {"Reflective/Parallax Specular", ""},
    {"Reflective/Parallax Diffuse", ""},
    {"Reflective/Specular", ""},
    {"Reflective/Diffuse", ""},
    {"Reflective/Bumped VertexLit", ""},
    {"Reflective/Bumped Specular", ""},
    {"Reflective/Bumped Unlit", ""},
    {"Self-Illumin/Bumped Diffuse", ""},
    {"Self-Illumin/Parallax Specular", ""},
    {"Self-Illumin/Parallax Diffuse", ""},
    {"Self-Illumin/Specular", ""},
    {"Self-Illumin/Diffuse", ""},
    {"Self-Illumin/Bumped Specular", ""},
    {"Self-Illumin/VertexLit", ""},
    {"Transparent/Bumped Diffuse", ""},
    {"Transparent/VertexLit", ""},
    {"Transparent/Parallax Specular", ""},
    {"Transparent/Parallax Diffuse", ""},
    {"Transparent/Specular", ""},
    {"Transparent/Diffuse", ""},
    {"Transparent/Bumped Specular", ""},
    {"Transparent/Cutout/VertexLit", ""},
    {"Transparent/Cutout/Soft Edge Unlit", ""},
    {"Transparent/Cutout/Specular", ""},
    {"Transparent/Cutout/Diffuse", ""},
    {"Transparent/Cutout/Bumped Specular", ""},
    {"Transparent/Cutout/Bumped Diffuse", ""},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", ""},
    {"Lightmapped/Diffuse", ""},
    {"Lightmapped/Specular", ""},
    {"Lightmapped/Bumped Diffuse", ""},
    {"Lightmapped/Bumped Specular", ""},
    {"Diffuse Fast", ""},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
// Adding or removing a row must change this count too, or the build stops here.
static_assert(sizeof(kLegacyNames) / sizeof(kLegacyNames[0]) == 78, "the legacy table has 78 rows");

// The "Legacy Shaders/..." texts of the rows that only add the prefix, built once.
const std::vector<core::string>& PrefixedNames()
{
    // The vector is filled on first use and not changed afterwards, so c_str() pointers into it
    // stay valid for callers that keep them.
    static const std::vector<core::string> s_Names = []
    {
        std::vector<core::string> names;
        // Every row yields one text, which keeps positions equal to those in kLegacyNames.
        // {"Decal", ""} becomes "Legacy Shaders/Decal", while {" Glossy", ...} keeps its written
        // "Legacy Shaders/Specular".
        for (const LegacyName& row : kLegacyNames)
            names.push_back(*row.currentName ? core::string(row.currentName)
                                             : core::string("Legacy Shaders/") + row.oldName);
        return names;
    }();
    return s_Names;
}

// 61 is 32 + 16 + 8 + 4 + 1. Find tests for all five bits together, so flags of 63 count as fully
// hidden and flags of 60 do not.
constexpr uint32_t kFullyHidden = 61;
} // namespace

// A linear scan over the old names; "RenderFX/Skybox" gives "Skybox/6 Sided". A name that is
// already current matches no row and gives null, so callers must test the result before using it
// as a string.
const char* GetNonLegacyShaderName(const core::string& name)
{
    for (size_t i = 0; i < sizeof(kLegacyNames) / sizeof(kLegacyNames[0]); ++i)
        if (name == kLegacyNames[i].oldName)
            return PrefixedNames()[i].c_str();
    return nullptr;
}

template <class TransferFunction> void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ObjectToName, "m_ObjectToName");
    // Only the shader-to-name map is stored, so the reverse map is stale after a read until it is
    // derived again.
    if (transfer.IsReading())
        Rebuild();
}

// Must also be called after any direct change to m_ObjectToName, because Find looks at the reverse
// map alone.
void NameToObjectMap::Rebuild()
{
    m_NameToObject.clear();
    // A multimap keeps shaders that share a name, and equal keys stay in insertion order. That
    // order is the PPtr order of m_ObjectToName, which decides what "last" means in Find.
    for (const auto& entry : m_ObjectToName)
        m_NameToObject.emplace(entry.second, entry.first);
}

Shader* NameToObjectMap::Find(const core::string& name) const
{
    Shader* result = nullptr;
    const auto range = m_NameToObject.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second; // may load it
        // An entry whose shader does not resolve is passed over, so it cannot displace a usable
        // one found earlier.
        if (shader == nullptr)
            continue;
        // With a visible A followed by a hidden B, A stays. With B first, A replaces it, and a
        // hidden shader that is the sole match is still returned.
        if (result != nullptr && (uint32_t(shader->GetHideFlags()) & kFullyHidden) == kFullyHidden)
            continue;
        result = shader;
    }
    return result;
}

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ScriptMapper::~ScriptMapper() = default;

template <class TransferFunction> void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The map is left out of transfers flagged 2 unless shaders are preloaded
    // (the flag held before this transfer decides: it is stored after the map).
    if (!((transfer.GetFlags() & 2) != 0 && !m_PreloadShaders))
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    // The exact name goes first, so a shader in the map that really is called "Diffuse" wins over
    // "Legacy Shaders/Diffuse".
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    const char* current = GetNonLegacyShaderName(name);
    return current != nullptr ? m_Shaders.Find(current) : nullptr;
}

ScriptMapper* GetScriptMapper()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
    // The type is checked before the static_cast, which itself would accept any Object.
    if (manager == nullptr || !manager->Is<ScriptMapper>())
        return nullptr;
    return static_cast<ScriptMapper*>(manager);
}

Shader* FindTintworkShader(const core::string& name, std::vector<PPtr<Shader>>& dependencies, bool baked)
{
    Shader* found = nullptr;
    // A baked record that lists no dependencies (the shader builder's records
    // name their fallbacks only) resolves names like an unbaked one.
    if (baked && !dependencies.empty())
    {
        // Looked up once before the loop, since it depends on the requested name and not on the
        // candidate.
        const char* current = GetNonLegacyShaderName(name);
        // The first match in list order ends the search; later dependencies are then neither
        // loaded nor built.
        for (size_t i = 0; i < dependencies.size() && found == nullptr; ++i)
        {
            Shader* candidate = dependencies[i];
            if (candidate == nullptr)
                continue;
            // The build step runs before the name is read, so the comparison sees the name as it
            // stands afterwards.
            candidate->CreateAndPostLoad();
            const char* candidateName = candidate->GetShaderName();
            if (name == candidateName || (current != nullptr && std::strcmp(current, candidateName) == 0))
                found = candidate;
        }
        // A miss is final here: the mapper and the loaded shaders are not asked, and the caller
        // gets null.
        return found;
    }
    if (ScriptMapper* mapper = GetScriptMapper())
        found = mapper->FindShader(name);
    if (found == nullptr)
    {
        // A shader the build's map does not name (or no map at all): the loaded shaders by name.
        found = FindShaderByName(name.c_str());
        // The legacy name is tried only after the exact name has failed, the same order as in
        // FindShader.
        if (found == nullptr)
            if (const char* current = GetNonLegacyShaderName(name))
                found = FindShaderByName(current);
    }
    if (found == nullptr)
        return nullptr;
    found->CreateAndPostLoad();
    // A baked list stays as written: once it held one found shader, every other name
    // would be searched in it alone and missed.
    const PPtr<Shader> reference(found);
    // The search keeps repeated lookups of one shader from adding it to the list again.
    if (!baked && std::find(dependencies.begin(), dependencies.end(), reference) == dependencies.end())
        dependencies.push_back(reference);
    return found;
}

// NameToObjectMap::Transfer is a template defined in this source file, so it is instantiated
// explicitly here for use from elsewhere.
IMPLEMENT_REGISTER_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)
INSTANTIATE_TEMPLATE_TRANSFER(NameToObjectMap)
