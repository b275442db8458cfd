#pragma once
// The hand-over of rendering to a scriptable render pipeline. The graphics
// settings' pipeline reference names the pipeline asset; the managed runtime,
// while one runs, lends the calls into the asset's script. Without both,
// cameras render through the built-in loops and every default-material query
// gives null, so the callers keep their built-in materials.
//
//   if (ScriptableRenderContext::ShouldUseRenderPipeline()) ...
//   Material* ui = ScriptableRenderPipeline::GetDefaultMaterial(ScriptableRenderPipeline::kDefaultUIMaterial);
//
// Main thread only.
class Material;
class Object;

// Filled by the scripting layer while a managed runtime runs; empty otherwise.
struct RenderPipelineManagedCalls
{
    // The native material that the asset script's parameterless method of this
    // name returns; null when the script has no such method or it returns none.
    Material* (*invokeMaterialMethod)(Object& pipelineAsset, const char* method) = nullptr;
};
RenderPipelineManagedCalls& GetRenderPipelineManagedCalls();

class ScriptableRenderContext
{
public:
    // A managed runtime runs and the graphics settings' pipeline reference resolves to an object.
    static bool ShouldUseRenderPipeline();
};

class ScriptableRenderPipeline
{
public:
    enum DefaultMaterialKind
    {
        kDefaultMaterial = 0,
        kDefaultParticleMaterial = 1,
        kDefaultLineMaterial = 2,
        kDefaultTerrainMaterial = 3,
        kDefaultUIMaterial = 4,
        kDefaultUIOverdrawMaterial = 5,
        kDefaultUIETC1SupportedMaterial = 6,
        kDefault2DMaterial = 7,
        kDefaultMaterialKindCount = 8
    };
    // The pipeline asset's material of the kind; null without a pipeline or for another kind.
    static Material* GetDefaultMaterial(int kind);
};
