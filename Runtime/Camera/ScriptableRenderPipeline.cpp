/*
 * Routes rendering and default-material queries to a pipeline asset through two function pointers
 * held in one process-wide table. Pointers and asset are looked up at the time of a call, so a
 * change of either takes effect on the next one. A render call stores the caller's cull callback
 * in a context and runs the loop, which can add cull results to that context. Material queries
 * pick a method name from a table and invoke it on the asset.
 */
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"

namespace
{
// Indexed by DefaultMaterialKind, so the order here must stay that of the enum: kind 4 calls
// GetDefaultUIMaterial.
const char* const kDefaultMaterialMethods[ScriptableRenderPipeline::kDefaultMaterialKindCount] = {
    "GetDefaultMaterial",
    "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",
    "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial",
    "GetDefault2DMaterial"};

Object* RenderPipelineAsset()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int id = settings != nullptr ? settings->GetRenderPipeline() : 0;
    return id != 0 ? Object::IDToPointer(id) : nullptr;
}

// Made by the first context of the process; a shader found later is not looked for again.
void CreateBlitMaterialOnce()
{
    static bool s_Tried = false;
    if (s_Tried)
        return;
    // Set before the lookup, so a failed attempt also counts and the error is logged once at most.
    s_Tried = true;
    Shader* shader = FindShaderByName("Hidden/BlitCopyWithDepth");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    Material* material = Material::CreateMaterial(shader, Object::HideFlags(61));
    (void)material; // kept for the run, as the other blit materials are
}

Material* PipelineDefaultMaterial()
{
    return ScriptableRenderPipeline::GetDefaultMaterial(ScriptableRenderPipeline::kDefaultMaterial);
}
} // namespace

ScriptableRenderContext::ScriptableRenderContext()
{
    CreateBlitMaterialOnce();
}

// Defined here because destroying the results needs the full CullResults type, which the header
// only forward-declares.
ScriptableRenderContext::~ScriptableRenderContext() = default;

CullResults& ScriptableRenderContext::CreateCullResults()
{
    // Held by pointer, so references handed out earlier stay valid when the vector grows.
    m_CullResults.push_back(std::make_unique<CullResults>());
    return *m_CullResults.back();
}

CullResults* ScriptableRenderContext::GetLastCullResults() const
{
    return m_CullResults.empty() ? nullptr : m_CullResults.back().get();
}

void ScriptableRenderContext::ExtractAndExecuteRenderPipeline(Camera* const* cameras, size_t count,
                                                              CullCallback callback, void* userData)
{
    // The context and its cull results die on return, which is why this variant hands none back.
    ScriptableRenderContext context;
    ExtractAndExecuteRenderPipelineNoCleanup(cameras, count, context, callback, userData);
    GetIntermediateRendererManager().ClearAllIntermediateRenderers();
}

CullResults* ScriptableRenderContext::ExtractAndExecuteRenderPipelineNoCleanup(Camera* const* cameras, size_t count,
                                                                               ScriptableRenderContext& context,
                                                                               CullCallback callback, void* userData)
{
    const RenderPipelineManagedCalls& calls = GetRenderPipelineManagedCalls();
    if (calls.doRenderLoop == nullptr)
        return nullptr;
    context.m_CullCallback = callback;
    context.m_UserData = userData;
    calls.doRenderLoop(RenderPipelineAsset(), cameras, count, context);
    // With a context used before, this can be the result of an earlier call if the loop adds none.
    return context.GetLastCullResults();
}

void InstallScriptableRenderPipelineDefaults()
{
    Material::SetPipelineDefaultMaterialSource(&PipelineDefaultMaterial);
}

void RemoveScriptableRenderPipelineDefaults()
{
    Material::SetPipelineDefaultMaterialSource(nullptr);
}

RenderPipelineManagedCalls& GetRenderPipelineManagedCalls()
{
    static RenderPipelineManagedCalls calls;
    return calls;
}

bool ScriptableRenderContext::ShouldUseRenderPipeline()
{
    // The scripting layer fills the calls while a managed runtime runs.
    const RenderPipelineManagedCalls& calls = GetRenderPipelineManagedCalls();
    // Either call is enough here, so users still check the one they need for null.
    const bool runtime = calls.invokeMaterialMethod != nullptr || calls.doRenderLoop != nullptr;
    return runtime && RenderPipelineAsset() != nullptr;
}

Material* ScriptableRenderPipeline::GetDefaultMaterial(int kind)
{
    // Guards the table index below; the count itself, 8, is already out of range.
    if (kind < 0 || kind >= kDefaultMaterialKindCount)
        return nullptr;
    const RenderPipelineManagedCalls& calls = GetRenderPipelineManagedCalls();
    Object* asset = RenderPipelineAsset();
    if (calls.invokeMaterialMethod == nullptr || asset == nullptr)
        return nullptr;
    return calls.invokeMaterialMethod(*asset, kDefaultMaterialMethods[kind]);
}
