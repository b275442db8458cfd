#pragma once
// The hand-over of rendering to a scriptable render pipeline. The graphics
// settings' pipeline reference names the pipeline asset; the managed runtime,
// while one runs, lends the calls into the asset's script. Without both,
// cameras render through the built-in loops and every default-material query
// gives null, so the callers keep their built-in materials.
//
//   if (ScriptableRenderContext::ShouldUseRenderPipeline()) ...
//   Material* ui = ScriptableRenderPipeline::GetDefaultMaterial(ScriptableRenderPipeline::kDefaultUIMaterial);
//   Camera* cameras[] = {&camera};
//   ScriptableRenderContext::ExtractAndExecuteRenderPipeline(cameras, 1, nullptr, nullptr);
//
// Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

class Camera;
class CullResults;
class Material;
class Object;
class ScriptableRenderContext;

// Filled by the scripting layer while a managed runtime runs; empty otherwise.
struct RenderPipelineManagedCalls
{
    // The native material that the asset script's parameterless method of this
    // name returns; null when the script has no such method or it returns none.
    Material* (*invokeMaterialMethod)(Object& pipelineAsset, const char* method) = nullptr;
    // The managed pipeline's render loop over the cameras (in order) with the context;
    // the asset is null when the reference does not resolve.
    void (*doRenderLoop)(Object* pipelineAsset, Camera* const* cameras, size_t count,
                         ScriptableRenderContext& context) = nullptr;
};
RenderPipelineManagedCalls& GetRenderPipelineManagedCalls();

// One hand-over to the pipeline. Nothing here records draw or submit commands;
// the context holds the cull callback and the cull results made while the pipeline runs.
class ScriptableRenderContext
{
public:
    // A custom cull of one camera (reflection-probe faces pass one), with its user data.
    typedef void (*CullCallback)(Camera& camera, CullResults& results, void* userData);

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // A managed runtime runs and the graphics settings' pipeline reference resolves to an object.
    static bool ShouldUseRenderPipeline();
    // A fresh context for the call; afterwards every camera's intermediate renderers are cleared.
    static void ExtractAndExecuteRenderPipeline(Camera* const* cameras, size_t count, CullCallback callback,
                                                void* userData);
    // The pipeline's last cull results (owned by the context), or null; null at once without a runtime.
    static CullResults* ExtractAndExecuteRenderPipelineNoCleanup(Camera* const* cameras, size_t count,
                                                                 ScriptableRenderContext& context,
                                                                 CullCallback callback, void* userData);

    CullCallback GetCullCallback() const { return m_CullCallback; }
    void* GetUserData() const { return m_UserData; }
    // A cull result that lives as long as the context.
    CullResults& CreateCullResults();
    CullResults* GetLastCullResults() const;

private:
    CullCallback m_CullCallback = nullptr;
    void* m_UserData = nullptr;
    std::vector<std::unique_ptr<CullResults>> m_CullResults;
};

// The camera module's start-up: material default queries ask the pipeline first.
void InstallScriptableRenderPipelineDefaults();
void RemoveScriptableRenderPipelineDefaults();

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
