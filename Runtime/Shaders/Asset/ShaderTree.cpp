/*
 * Builds the in-memory tree of a shader (sub-shaders, each holding passes) from its serialized
 * form, prunes what the device can't run, and chooses which sub-shader serves each render path.
 * Creation makes the shader's own sub-shaders first, appends copies of the fallback's, then links,
 * which removes unsupported passes and sub-shaders. PostLoad runs on the surviving list and
 * derives queue, flags and the chosen indices from tags and pass types, so it has to run again
 * when the list or the LOD limit changes. Passes are reference counted because several
 * sub-shaders, even of different shaders, can hold the same one. At draw time a pass hands its
 * work to its ShaderState or to the grab-pass code, and the hash functions at the end condense the
 * values a pass or its state blocks depend on.
 */
#include "Runtime/Shaders/Asset/ShaderTree.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/GrabPasses.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Asset/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Tintwork
{
namespace
{
} // namespace

// Two pass types with the same slot belong to the same render path, which IsSubShaderSupported
// uses to remove them together. For example, types 2 and 3 both give slot 1, while type 0 and any
// type outside the table give -1.
int RenderPathSlot(int passType)
{
    // Pass type -> render-path slot (forward base and add share one); -1 none.
    static const int8_t kPassLightModeToRenderPath[kShaderPassTypeCount] = {-1, 0,  1, 1,  2, 2,  3, 3,
                                                                            -1, -1, 4, -1, 5, -1, -1};
    return passType >= 0 && passType < kShaderPassTypeCount ? kPassLightModeToRenderPath[passType] : -1;
}

namespace
{
// Another shader by name, as the owner resolves names (its dependency list and baked flag).
Shader* FindShaderFor(const Shader* owner, const core::string& name)
{
    // Without an owner there is no cache to fill, so the lookup gets an empty list that is
    // discarded on return.
    std::vector<PPtr<Shader>> none;
    if (owner == nullptr)
        return FindTintworkShader(name, none, false);
    // The dependency list is the owner's cache of what it resolved.
    Shader* mutableOwner = const_cast<Shader*>(owner);
    return FindTintworkShader(name, mutableOwner->m_Dependencies, mutableOwner->m_ShaderIsBaked);
}

const char* ShaderNameOf(const Shader* shader)
{
    return GetShaderNameForMessages(shader);
}

bool TagIs(const SerializedTagMap& tags, ShaderTagID key, const char* value)
{
    // Both sides are compared as tag IDs, so no text is compared here. A missing tag doesn't match
    // any value.
    const ShaderTagID v = tags.GetTag(key);
    return v.IsValid() && v == shadertag::GetShaderTagID(value);
}

// The tag's value, upper-cased, holds the (upper-case) word.
bool TagValueContains(const SerializedTagMap& tags, ShaderTagID key, const char* word)
{
    const ShaderTagID v = tags.GetTag(key);
    if (!v.IsValid())
        return false;
    // Only the tag's text is upper-cased, so a word passed in lower case wouldn't be found in it.
    // The search is for a substring, which lets one tag value list several options.
    std::string text = shadertag::GetShaderTagName(v).c_str();
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text.find(word) != std::string::npos;
}
} // namespace

// Returns a pass with one reference owned by the caller, or null when the pass is for deferred
// lighting and the device has no deferred render loop. A null pass is simply left out of its
// sub-shader, unlike an unresolved use pass, which drops the whole sub-shader.
Pass* Pass::CreateFromSerializedPass(const SerializedPass& sp, const Shader* shader)
{
    if (!GetGraphicsCaps().m_HasDeferredRenderLoop && TagIs(sp.m_State.m_Tags, shadertag::kLightMode, "DEFERRED"))
        return nullptr;
    Pass* pass = new Pass(kPassKindNormal);
    pass->m_State.FromSerializedShaderState(sp.m_State, &pass->m_PropertyNames);
    pass->m_Tags = sp.m_State.m_Tags;
    // An explicit light mode wins over the lighting flag. The tag has to be in place before
    // SetupPassOptions, which derives the pass type from it.
    if (sp.m_State.lighting && !pass->m_Tags.GetTag(shadertag::kLightMode).IsValid())
        pass->m_Tags.tags[shadertag::kLightMode] = shadertag::GetShaderTagID("Vertex");
    pass->m_HasInstancingVariant = sp.m_HasInstancingVariant;
    pass->m_Name = sp.m_State.m_Name;
    for (int stage = 1; stage < kSerializedProgramSlots; ++stage)
    {
        // Bit n of the mask stands for stage n, so a mask of 6 (binary 110) creates the programs
        // of stages 1 and 2 and skips the rest.
        if ((sp.m_ProgramMask & (1u << stage)) == 0)
            continue;
        Program* program = Program::CreateFromSerializedProgram(sp.m_Programs[stage], stage, sp.m_State.gpuProgramID,
                                                                &pass->m_PropertyNames, shader);
        pass->m_State.SetProgram(stage, program, shader);
        // SetProgram took its own reference, so the one from creation is given back here and the
        // state is left as the program's holder.
        program->Release();
    }
    // Runs after every stage is set, so the state judges its programs as a whole. A stage emptied
    // here is noticed later by IsPassSupported.
    pass->m_State.RemoveUnsupportedPrograms();
    // Key 0 is built up front with no property sheets. It is also the key value
    // ComputeStateBlockValuesHash returns when no property affects the state blocks.
    pass->m_State.AddDeviceStates(0, nullptr, nullptr);
    return pass;
}

Pass* Pass::CreateFromSerializedGrabPass(const SerializedPass& sp)
{
    Pass* pass = new Pass(kPassKindGrab);
    pass->m_Name = sp.m_Name;
    pass->m_Tags = sp.m_Tags;
    pass->m_GrabTextureName = sp.m_TextureName;
    // An unnamed grab leaves the texture property uninitialised, and ApplyPass hands it on in that
    // form.
    if (!sp.m_TextureName.empty())
        pass->m_GrabTextureProperty.Init(sp.m_TextureName.c_str());
    return pass;
}

// Derives the pass type and options from the tags alone, so repeating it on a pass shared by
// several sub-shaders gives the same result. It has to run before GetPassType is relied on;
// IsSubShaderSupported does this for each pass it checks.
void Pass::SetupPassOptions()
{
    const ShaderTagID lightMode = m_Tags.GetTag(shadertag::kLightMode);
    const int type = lightMode.IsValid() ? shadertag::FindPassTypeByLightModeTag(lightMode) : kPassAlways;
    // A missing light mode and an unknown one both end up as kPassAlways, so later code doesn't
    // see a negative type.
    m_State.m_PassType = type < 0 ? kPassAlways : type;
    m_Options = 0;
    if (TagValueContains(m_Tags, shadertag::GetShaderTagID("REQUIREOPTIONS"), "SOFTVEGETATION"))
        m_Options |= kPassOptionSoftVegetation;
    if (TagValueContains(m_Tags, shadertag::GetShaderTagID("PASSFLAGS"), "ONLYDIRECTIONAL"))
        m_Options |= kPassOptionOnlyDirectional;
}

bool Pass::IsPassSupported(const char* shaderName) const
{
    // Use passes are replaced by the passes they name while the tree is built, so one that is
    // still here can't be drawn.
    if (m_Kind == kPassKindUse)
        return false;
    if (m_Kind == kPassKindGrab)
        return GetGraphicsCaps().m_HasImageEffects;
    // A normal pass needs at least stages 1 and 2. Either may be absent from the serialized form
    // or may have been removed as unsupported when the pass was created.
    if (m_State.GetProgram(1) == nullptr)
    {
        printf_console("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName,
                       m_Name.c_str());
        return false;
    }
    if (m_State.GetProgram(2) == nullptr)
    {
        printf_console("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName,
                       m_Name.c_str());
        return false;
    }
    return m_State.IsShaderStateSupported();
}

uint32_t Pass::ApplyPass(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPassContext& context,
                         const Shader* shader, SubPrograms* outPrograms, GrabPasses* grabPasses)
{
    // Counted before the kind is looked at, so grab passes add to the set-pass count as well.
    GetGfxDevice().GetFrameStats().GetDraw().setPassCalls++;
    if (m_Kind == kPassKindNormal)
        return m_State.ApplyShaderState(key, sheet, context, shader, outPrograms);
    if (m_Kind == kPassKindGrab)
    {
        // With a GrabPasses object the grab goes through that object; without one the main-thread
        // variant is used.
        if (grabPasses != nullptr)
            GrabPasses::ApplyGrabPass(m_GrabTextureProperty, context, *grabPasses);
        else
            GrabPasses::ApplyGrabPassMainThread(m_GrabTextureProperty, context);
    }
    // Grab and use passes bind no programs.
    if (outPrograms != nullptr)
        *outPrograms = SubPrograms();
    // The same mask ApplyShaderState gives when there is no vertex sub-program, so callers can
    // treat both cases alike.
    return 0xFFFFFFFFu;
}

// Gives up one reference per entry instead of deleting, since a fallback copy or a use pass may
// share the same Pass.
SubShader::~SubShader()
{
    for (Pass* p : m_Passes)
        p->Release();
}

// A shallow copy: the new sub-shader has its own list but points at the same passes, each retained
// once. Pruning the copy therefore leaves the source's list as it was. Queue, render-path mask and
// lighting flags aren't copied, because PostLoad derives them.
SubShader* SubShader::CreateFromSubShader(const SubShader& other)
{
    SubShader* copy = new SubShader();
    for (Pass* p : other.m_Passes)
    {
        p->Retain();
        copy->m_Passes.push_back(p);
    }
    copy->m_Tags = other.m_Tags;
    copy->m_LOD = other.m_LOD;
    copy->m_CastsShadows = other.m_CastsShadows;
    copy->m_ShadowCasterPass = other.m_ShadowCasterPass;
    return copy;
}

// Prunes the pass list in place and tells whether the sub-shader can still be used. On false the
// list may be partly pruned, but each pass left in it still holds its reference, so LinkShader can
// simply delete the sub-shader.
bool SubShader::IsSubShaderSupported(const char* shaderName)
{
    if (m_Passes.empty())
    {
        printf_console("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    std::set<int> removedTypes, removedPaths;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        pass->SetupPassOptions();
        if (pass->IsPassSupported(shaderName))
        {
            ++i;
            continue;
        }
        const int type = pass->GetPassType();
        // A pass without a light mode, or one of the vertex-lit types, isn't treated as optional:
        // losing it rejects the whole sub-shader. Other types can go, with the rest of their
        // render path.
        if (!pass->GetTags().GetTag(shadertag::kLightMode).IsValid() || type == kPassVertex || type == kPassVertexLM ||
            type == kPassVertexLMRGBM)
            return false;
        removedTypes.insert(type);
        if (RenderPathSlot(type) >= 0)
            removedPaths.insert(RenderPathSlot(type));
        pass->Release();
        // The index stays put after the erase, because the next pass has moved into this position.
        m_Passes.erase(m_Passes.begin() + long(i));
    }
    if (!removedTypes.empty())
    {
        // A render path missing one of its passes would draw incomplete lighting, so the partners
        // go too. If the forward add pass was removed, the forward base pass shares its slot and
        // is removed here even though it is supported.
        for (size_t i = 0; i < m_Passes.size();)
        {
            const int type = m_Passes[i]->GetPassType();
            if (removedTypes.count(type) != 0 ||
                (RenderPathSlot(type) >= 0 && removedPaths.count(RenderPathSlot(type))))
            {
                m_Passes[i]->Release();
                m_Passes.erase(m_Passes.begin() + long(i));
            }
            else
                ++i;
        }
        // Erasing passes shifts positions, so a stored index could point at the wrong pass.
        // PostLoad searches for the shadow caster again.
        if (m_ShadowCasterPass >= 0)
            m_ShadowCasterPass = -1;
    }
    // A grab pass on its own draws nothing, so a sub-shader reduced to one counts as empty.
    if (m_Passes.empty() || (m_Passes.size() == 1 && m_Passes[0]->GetKind() == kPassKindGrab))
    {
        printf_console("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
        return false;
    }
    return true;
}

namespace
{
// The queue tag's value, or fallback (with the error message) when it does not parse.
int32_t ParseQueueTag(const SerializedTagMap& tags, int32_t fallback, const Shader* shader)
{
    const ShaderTagID queue = tags.GetTag(shadertag::kQueue);
    if (!queue.IsValid())
        return fallback;
    int value = 0;
    const core::string text = shadertag::GetShaderTagName(queue);
    if (ParseQueueAndOffset(text.c_str(), value))
        return value;
    ErrorStringObject(
        Format("Shader %s uses undefined Queue: '%s'", shader ? ShaderNameOf(shader) : "Unknown", text.c_str()).c_str(),
        shader ? shader->GetInstanceID() : 0);
    return fallback;
}
} // namespace

// Recomputes everything derived from the passes and tags, starting from cleared values so it can
// be run repeatedly. Pass types must already be set, which happens during IsSubShaderSupported.
void SubShader::PostLoad(const Shader* shader)
{
    m_RenderPathMask = 0;
    m_ForwardAddSupportsShadows = false;
    m_LitPasses = false;
    m_HasForwardAdd = false;
    m_ForwardBaseOnlyDirectional = false;
    bool hasAlways = false;
    for (const Pass* pass : m_Passes)
    {
        const int type = pass->GetPassType();
        const int slot = RenderPathSlot(type);
        if (slot >= 0)
            m_RenderPathMask |= 1u << slot;
        // 0xD selects slots 0, 2 and 3, so a sub-shader whose passes all fall in slot 1 isn't
        // marked lit by this test.
        if (m_RenderPathMask & 0xDu)
            m_LitPasses = true;
        if (type == kPassAlways)
            hasAlways = true;
        if (type == kPassForwardBase && (pass->GetOptions() & Pass::kPassOptionOnlyDirectional) != 0)
            m_ForwardBaseOnlyDirectional = true;
        if (type == kPassForwardAdd)
        {
            m_HasForwardAdd = true;
            bool shadows = pass->GetTags().GetTag(shadertag::GetShaderTagID("SHADOWSUPPORT")).IsValid();
            // The tag is enough by itself; otherwise the first program that supports shadows
            // settles it. Empty stages are skipped.
            for (int stage = 0; stage < 6 && !shadows; ++stage)
                shadows = pass->GetState().GetProgram(stage) != nullptr &&
                          pass->GetState().GetProgram(stage)->SupportsShadows();
            m_ForwardAddSupportsShadows = m_ForwardAddSupportsShadows || shadows;
        }
    }
    // With no pass tied to a render path but at least one always-drawn pass, the sub-shader is
    // offered to slots 0 and 2 (5 is binary 101). This comes after the loop, so it doesn't set
    // m_LitPasses.
    if (m_RenderPathMask == 0 && hasAlways)
        m_RenderPathMask = 5;
    m_ShadowCasterPass = -1;
    for (size_t i = 0; i < m_Passes.size(); ++i)
        if (m_Passes[i]->GetPassType() == kPassShadowCaster)
        {
            m_ShadowCasterPass = int32_t(i);
            break;
        }
    m_CastsShadows = !TagIs(m_Tags, shadertag::kForceNoShadowCasting, "true");
    // -1 means no usable queue of its own, which makes IntShader::GetRenderQueue answer with the
    // shader's queue.
    m_RenderQueue = ParseQueueTag(m_Tags, -1, shader);
}

// Reads a queue name in any letter case, optionally followed by a signed offset: "Geometry+10"
// gives 2010 and "Transparent-1" gives 2999. Null, empty or unknown text returns false and leaves
// `out` untouched.
bool ParseQueueAndOffset(const char* text, int& out)
{
    static const struct
    {
        const char* name;
        int value;
    } kQueues[] = {
        {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000}};
    std::string upper(text != nullptr ? text : "");
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& q : kQueues)
    {
        const size_t n = std::strlen(q.name);
        if (upper.compare(0, n, q.name) != 0)
            continue;
        if (upper.size() == n)
        {
            out = q.value;
            return true;
        }
        const char* rest = upper.c_str() + n;
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // No number after the name, as in "GeometryX", means this entry doesn't match, and the
        // search goes on.
        if (end == rest)
            continue;
        out = q.value + int(offset);
        return true;
    }
    return false;
}

// The tree owns the new sheet's initial reference, which the destructor releases.
IntShader::IntShader() : m_DefaultProperties(new ShaderPropertySheet()) {}

IntShader::~IntShader()
{
    m_DefaultProperties->Release();
    for (SubShader* s : m_SubShaders)
        delete s;
}

// Returns a tree owned by the caller, possibly with no sub-shaders left. PostLoad isn't called
// here, so the active sub-shader and render-path choices still have to be made.
IntShader* IntShader::CreateFromSerializedShader(const SerializedShader& form, Shader* shader)
{
    IntShader* out = new IntShader();
    out->m_Name = form.m_Name;
    // A shader naming itself as fallback gets none, since its own sub-shaders would otherwise be
    // looked up while they are being built.
    if (form.m_FallbackName != form.m_Name)
        out->m_FallbackName = form.m_FallbackName;
    out->m_Dependencies = form.m_Dependencies;
    for (const SerializedProperty& p : form.m_PropInfo.m_Props)
    {
        FastPropertyName name;
        name.Init(p.m_Name.c_str());
        switch (p.m_Type)
        {
        case kSerializedPropertyColor:
        case kSerializedPropertyVector:
            out->m_DefaultProperties->SetVector(
                name, Vector4f(p.m_DefValue[0], p.m_DefValue[1], p.m_DefValue[2], p.m_DefValue[3]));
            break;
        case kSerializedPropertyFloat:
        case kSerializedPropertyRange:
            out->m_DefaultProperties->SetFloat(name, p.m_DefValue[0]);
            break;
        case kSerializedPropertyTexture:
        {
            FastTexturePropertyName names(name);
            out->m_DefaultProperties->AddTextureFromInfo(names, p.m_DefTexture.m_DefaultName.c_str(),
                                                         TextureDimension(p.m_DefTexture.m_TexDim));
            break;
        }
        default:
            break;
        }
    }
    for (const SerializedSubShader& ss : form.m_SubShaders)
    {
        SubShader* sub = new SubShader();
        bool dropped = false;
        for (const SerializedPass& sp : ss.m_Passes)
        {
            if (sp.m_Type == kSerializedPassNormal)
            {
                // AddPass takes over the reference that creation returned. A shared pass therefore
                // needs the Retain further down before it is added.
                if (Pass* p = Pass::CreateFromSerializedPass(sp, shader))
                    sub->AddPass(p);
            }
            else if (sp.m_Type == kSerializedPassGrab)
                sub->AddPass(Pass::CreateFromSerializedGrabPass(sp));
            else if (sp.m_Type == kSerializedPassUse)
            {
                // "shader name/PASS NAME", split at the last "/".
                const char* use = sp.m_UseName.c_str();
                // "Custom/Lit/OUTLINE" splits into shader "Custom/Lit" and pass "OUTLINE". Text
                // without a slash, or with its last slash at the very start, names no shader and
                // adds nothing.
                const char* slash = std::strrchr(use, '/');
                size_t added = 0;
                if (slash != nullptr && slash != use)
                {
                    const core::string shaderName(use, size_t(slash - use));
                    Shader* found = FindShaderFor(shader, shaderName);
                    IntShader* tree = found != nullptr ? found->GetTintworkShader() : nullptr;
                    if (tree != nullptr && tree->GetSubShaderCount() > 0)
                    {
                        SubShader& first = tree->GetSubShader(0);
                        // Only the other shader's first sub-shader is searched, and each pass with
                        // a matching name is added, not just the first.
                        for (size_t i = 0; i < first.GetPassCount(); ++i)
                            if (first.GetPass(i)->GetName() == slash + 1)
                            {
                                first.GetPass(i)->Retain();
                                sub->AddPass(first.GetPass(i));
                                ++added;
                            }
                    }
                }
                // A use pass that resolves to nothing condemns the sub-shader, as it would
                // otherwise draw with a pass missing. Passes already added are released when it is
                // deleted below.
                if (added == 0)
                    dropped = true;
            }
        }
        if (dropped)
        {
            delete sub;
            continue;
        }
        sub->m_Tags = ss.m_Tags;
        sub->m_LOD = ss.m_LOD;
        out->m_SubShaders.push_back(sub);
    }
    // Own sub-shaders must be in the list before the fallback's, because selection takes the first
    // usable one. Linking comes last so that fallback copies are checked as well.
    out->ResolveFallback(shader);
    out->LinkShader(shader);
    return out;
}

// Appends copies of the fallback's sub-shaders. A fallback built by CreateFromSerializedShader
// already carries those of its own fallback, so a chain needs no recursion. A fallback that can't
// be found or has no tree is reported and leaves the list as it is.
void IntShader::ResolveFallback(const Shader* shader)
{
    if (m_FallbackName.empty())
        return;
    Shader* found = FindShaderFor(shader, m_FallbackName);
    if (found == nullptr)
    {
        printf_console("Shader '%s': fallback shader '%s' not found\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    IntShader* tree = found->GetTintworkShader();
    if (tree == nullptr)
    {
        printf_console("Shader '%s': failed to set fallback shader '%s'\n", m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    for (SubShader* s : tree->m_SubShaders)
        m_SubShaders.push_back(SubShader::CreateFromSubShader(*s));
}

void IntShader::LinkShader(const Shader* shader)
{
    // A missing dependency is only reported; it doesn't make the shader unsupported.
    for (const SerializedShaderDependency& d : m_Dependencies)
        if (FindShaderFor(shader, d.to) == nullptr)
            printf_console("Shader '%s': dependency '%s' shader '%s' not found\n", m_Name.c_str(), d.from.c_str(),
                           d.to.c_str());
    const char* name = shader != nullptr ? ShaderNameOf(shader) : m_Name.c_str();
    std::vector<SubShader*> kept;
    for (SubShader* s : m_SubShaders)
    {
        if (s->IsSubShaderSupported(name))
            kept.push_back(s);
        else
            delete s;
    }
    m_SubShaders.swap(kept);
    // Collected after pruning, so properties used only by removed passes don't count towards the
    // state blocks.
    m_StateBlockProperties.clear();
    for (SubShader* s : m_SubShaders)
        for (size_t i = 0; i < s->GetPassCount(); ++i)
            s->GetPass(i)->GetState().FindPropsAffectingStateBlocks(m_DefaultProperties, m_StateBlockProperties);
}

// Rechecks the states of normal passes and drops a sub-shader as soon as one fails, without trying
// to save the remaining passes as IsSubShaderSupported does.
void IntShader::RemoveUnsupportedSubShaders()
{
    std::vector<SubShader*> kept;
    for (SubShader* s : m_SubShaders)
    {
        bool supported = true;
        for (size_t i = 0; i < s->GetPassCount(); ++i)
            if (s->GetPass(i)->GetKind() == kPassKindNormal && !s->GetPass(i)->GetState().IsShaderStateSupported())
                supported = false;
        if (supported)
            kept.push_back(s);
        else
            delete s;
    }
    m_SubShaders.swap(kept);
    // The old index may lie beyond the shortened list. PostLoad makes the real choice.
    m_ActiveSubShader = 0;
}

// A sub-shader with LOD 300 is refused under a maximum of 200, while one with LOD 200 passes. One
// without a pipeline tag suits any render pipeline; a tagged one must name the current global
// pipeline exactly.
bool IntShader::IsSubShaderUsable(const SubShader& sub, int32_t maximumLOD) const
{
    if (sub.GetPassCount() == 0 || sub.m_LOD > maximumLOD)
        return false;
    const ShaderTagID pipeline = sub.m_Tags.GetTag(shadertag::kRenderPipeline);
    return !pipeline.IsValid() || shadertag::GetShaderTagName(pipeline) == GlobalRenderPipeline();
}

void IntShader::PostLoad(const Shader* shader)
{
    m_LitPasses = false;
    for (SubShader* s : m_SubShaders)
    {
        s->PostLoad(shader);
        m_LitPasses = m_LitPasses || s->HasLitPasses();
    }
    // -1 means the shader sets no limit of its own and follows the global one.
    const int32_t maximumLOD = m_MaximumShaderLOD != -1 ? m_MaximumShaderLOD : g_GlobalMaximumShaderLOD;
    // Index 0 stays in force when no sub-shader is usable, so a non-empty shader still has an
    // active one.
    m_ActiveSubShader = 0;
    for (size_t i = 0; i < m_SubShaders.size(); ++i)
        if (IsSubShaderUsable(*m_SubShaders[i], maximumLOD))
        {
            m_ActiveSubShader = int32_t(i);
            break;
        }
    // Each path takes the first usable sub-shader whose mask has its bit, or -1. If path 0 chose
    // sub-shader 0 and path 2 first matches sub-shader 1, path 2 is reset to -1, so a later path
    // can't override the author's preferred order. Paths 0 and 1 skip that check.
    for (int j = 0; j < kRenderPathCount; ++j)
    {
        m_RenderPathSubShaders[j] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
            if (IsSubShaderUsable(*m_SubShaders[i], maximumLOD) && (m_SubShaders[i]->GetRenderPathMask() & (1u << j)))
            {
                m_RenderPathSubShaders[j] = int32_t(i);
                break;
            }
        // A later path never takes a sub-shader after one chosen for an earlier path.
        for (int k = 0; j >= 2 && k < j && m_RenderPathSubShaders[j] != -1; ++k)
            if (m_RenderPathSubShaders[k] != -1 && m_RenderPathSubShaders[k] < m_RenderPathSubShaders[j])
                m_RenderPathSubShaders[j] = -1;
    }
    m_RenderQueue = 2000;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    // The defaults above stand for an empty shader, which has no active sub-shader to read tags
    // from.
    if (m_SubShaders.empty())
        return;
    const SubShader& active = GetActiveSubShader();
    m_RenderQueue = ParseQueueTag(active.m_Tags, 2000, shader);
    m_IgnoreProjector = TagIs(active.m_Tags, shadertag::GetShaderTagID("IGNOREPROJECTOR"), "true");
    if (TagIs(active.m_Tags, shadertag::GetShaderTagID("DisableBatching"), "true"))
        m_DisableBatching = 1;
    else if (TagIs(active.m_Tags, shadertag::GetShaderTagID("DisableBatching"), "LodFading"))
        m_DisableBatching = 2;
}

// The limit feeds both the active and the per-path choice, so a changed value reruns PostLoad; an
// unchanged one costs nothing.
void IntShader::SetMaximumShaderLOD(const Shader* shader, int32_t lod)
{
    if (lod == m_MaximumShaderLOD)
        return;
    m_MaximumShaderLOD = lod;
    PostLoad(shader);
}

// An index out of range, or a sub-shader without a queue of its own, falls back to the shader's
// queue, which PostLoad took from the active sub-shader.
int32_t IntShader::GetRenderQueue(int subShader) const
{
    if (subShader >= 0 && size_t(subShader) < m_SubShaders.size() &&
        m_SubShaders[size_t(subShader)]->GetRenderQueue() != -1)
        return m_SubShaders[size_t(subShader)]->GetRenderQueue();
    return m_RenderQueue;
}

// When not limited to the active sub-shader, the first one in list order that has the tag answers,
// whether or not it is usable. An invalid ID means the tag wasn't found.
ShaderTagID IntShader::GetTag(ShaderTagID tag, bool currentSubShaderOnly) const
{
    if (m_SubShaders.empty())
        return ShaderTagID();
    if (currentSubShaderOnly)
        return GetActiveSubShader().m_Tags.GetTag(tag);
    for (const SubShader* s : m_SubShaders)
    {
        const ShaderTagID v = s->m_Tags.GetTag(tag);
        if (v.IsValid())
            return v;
    }
    return ShaderTagID();
}

const char* IntShader::GetDependency(const char* name) const
{
    for (const SerializedShaderDependency& d : m_Dependencies)
        if (d.from == name)
            return d.to.c_str();
    // Null means no such dependency. A non-null result points into m_Dependencies and lasts only
    // as long as that entry.
    return nullptr;
}

// Covers every sub-shader, not just the active one, so a later change of selection finds the
// states for this key already added.
void IntShader::CreateStateBlocksForKey(uint32_t key, const ShaderPropertySheet* sheet,
                                        const ShaderPropertySheet* globals)
{
    for (SubShader* s : m_SubShaders)
        for (size_t i = 0; i < s->GetPassCount(); ++i)
            if (s->GetPass(i)->GetKind() == kPassKindNormal)
                s->GetPass(i)->GetState().AddDeviceStates(key, sheet, globals);
}

// Returns a tree owned by the caller, or null when neither the shader's own nor its fallback's
// sub-shaders survived linking.
IntShader* ShaderFromSerializedShader(const SerializedShader& form, Shader* shader)
{
    IntShader* tree = IntShader::CreateFromSerializedShader(form, shader);
    if (tree->GetSubShaderCount() != 0)
        return tree;
    if (!form.m_DisableNoSubshadersMessage)
        printf_console("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    delete tree;
    return nullptr;
}

// Hashes the pass's address, the keywords and the values read by each matching sub-program, in
// stage order. Since the address is part of the input, the result is meaningful only within the
// running process and while the pass exists.
uint32_t Pass::ComputePassValuesHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& sheet,
                                     const Shader*) const
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const Pass* self = this;
    const uint8_t* head = reinterpret_cast<const uint8_t*>(&self);
    buffer.insert(buffer.end(), head, head + sizeof(self));
    const uint8_t* words = reinterpret_cast<const uint8_t*>(&keywords);
    buffer.insert(buffer.end(), words, words + sizeof(keywords));
    for (int stage = 0; stage < 6; ++stage)
    {
        Program* program = m_State.GetProgram(stage);
        if (program == nullptr)
            continue;
        ShaderSnippetResult result;
        SubProgram* sub = program->GetMatchingSubProgram(keywords, nullptr, result);
        // Stages without a matching sub-program or parameters add nothing to the buffer.
        if (sub != nullptr && sub->m_Parameters != nullptr)
            sub->m_Parameters->PrepareOverridingValues(sheet, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), kShaderHashSeed);
}

// Hashes the current values of the given properties in list order, so the same values listed in
// another order generally give another hash. An empty list returns 0, matching the key under which
// each normal pass adds its first device states.
uint32_t ComputeStateBlockValuesHash(const std::vector<int32_t>& properties, const ShaderPropertySheet* sheet,
                                     const ShaderPropertySheet* globals)
{
    if (properties.empty())
        return 0;
    std::vector<float> values;
    values.reserve(properties.size());
    for (int32_t id : properties)
    {
        FloatVal v;
        v.name = FastPropertyName(id);
        values.push_back(v.Get(sheet, globals));
    }
    return XXH32(values.data(), values.size() * sizeof(float), kShaderHashSeed);
}
} // namespace Tintwork
