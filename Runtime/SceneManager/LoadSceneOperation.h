#pragma once
// The preload-manager operation that loads one scene: on the loading thread the
// shared-assets file's preload list, the shared-assets file and the scene file
// (with preallocated ids); on the main thread time-sliced integration, then,
// once activation is allowed, the scene's activation by loading mode.
//
//   LoadSceneOperation* op = LoadSceneOperation::Create(*scene, "level1",
//                                                       RuntimeSceneManager::kAdditive, false);
//   op->SetAllowSceneActivation(false);      // performed, but held back
//   GetPreloadManager().AddToQueue(op);
//   ...
//   op->SetAllowSceneActivation(true);       // activated in the next integration step
//   op->Release();                           // the creator's reference
//
// The scene manager creates these (SceneManager.h); the loading thread runs
// Perform, everything from IntegrateMainThread on runs on the main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/AwakeFromLoadQueue.h"

#include <cstdint>

// What the scene-timing callbacks receive (milliseconds).
struct SceneLoadTiming
{
    int32_t buildIndex;
    float performTime;
    float integrateMainThreadTime;
    float integrateTimeSlicedTime;
    float totalTime;
};

class LoadSceneOperation : public LoadOperation
{
public:
    // Under the "File" label; holds a reference to the scene.
    static LoadSceneOperation* Create(OrreryScene& scene, const core::string& scenePath,
                                      RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame);

    LoadSceneOperation(MemLabelId label, OrreryScene& scene, const core::string& scenePath,
                       RuntimeSceneManager::LoadingMode mode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override;
    void SetAllowSceneActivation(bool allow) override;
    void SetFinalTiming(float performMs, float integrateMainThreadMs, float integrateTimeSlicedMs,
                        float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    core::string GetDebugName() override { return m_ScenePath; }

    OrreryScene& GetScene() const { return *m_Scene; }
    const core::string& GetScenePath() const { return m_ScenePath; }
    RuntimeSceneManager::LoadingMode GetLoadingMode() const { return m_LoadingMode; }
    AwakeFromLoadQueue& GetAwakeQueue() { return m_AwakeQueue; }

    // Unloads the scene file's and the shared-assets file's streams unless they
    // are held in memory.
    void UnloadStreams();
    void CleanupMemory();

private:
    void CollectPreloadList(dynamic_array<int>& preload);
    void PlayerLoadSceneFromThread();
    void CompletePreloadManagerLoadScene();
    void CompleteLoadFirstScene();
    void PostLoadSceneAdditive(bool postprocess);
    void CompleteAwakeSequence();

    OrreryScene* m_Scene;
    core::string m_ScenePath;
    AwakeFromLoadQueue m_AwakeQueue;
    RuntimeSceneManager::LoadingMode m_LoadingMode;
    bool m_AllowSceneActivation; // main thread: scripts and the integration step
    bool m_ExtraFramePassed;
    bool m_MustCompleteNextFrame;
};
