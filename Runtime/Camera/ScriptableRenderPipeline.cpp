#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/GraphicsSettings.h"

namespace
{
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
} // namespace

RenderPipelineManagedCalls& GetRenderPipelineManagedCalls()
{
    static RenderPipelineManagedCalls calls;
    return calls;
}

bool ScriptableRenderContext::ShouldUseRenderPipeline()
{
    return GetRenderPipelineManagedCalls().invokeMaterialMethod != nullptr && RenderPipelineAsset() != nullptr;
}

Material* ScriptableRenderPipeline::GetDefaultMaterial(int kind)
{
    if (kind < 0 || kind >= kDefaultMaterialKindCount)
        return nullptr;
    const RenderPipelineManagedCalls& calls = GetRenderPipelineManagedCalls();
    Object* asset = RenderPipelineAsset();
    if (calls.invokeMaterialMethod == nullptr || asset == nullptr)
        return nullptr;
    return calls.invokeMaterialMethod(*asset, kDefaultMaterialMethods[kind]);
}
