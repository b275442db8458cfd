#pragma once
// The engine's side of the kit's solve: the update-manager subclass, its
// "EnlightenWorker" thread group, and the atlased output the kit writes into.
//
//   HLRTThreadGroup* group = HLRTThreadGroup::Create(ComputeThreadCount(processors));
//   properties.m_ThreadGroup = group;              // the manager owns it from here
//   HLRTManager* manager = HLRTManager::Create(properties);
//   outputs.AttachSystemOutputs(*manager, system, data, mapping, colorSpace);
//   manager->Update();                             // Run blocks until every worker is done
//   outputs.UploadDirtyTextures();
//
// Run is called on the thread that drives the kit (the main thread); workers
// only run the kit's task processors between a start and a done semaphore.
#include "Platform/GIKit/EnlightenUpdateManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <map>

class EnlightenSceneMapping;
class Texture2D;
struct SystemCoreData;

// The active tier's "realtimeGICPUUsage" percentage (graphics tier settings).
int& GetRealtimeGICPUUsage();
// Workers for n processors at the given percentage: n × p / 100 (p limited to
// 0..100), below 2 gives 1.
int ComputeThreadCount(unsigned processors, int cpuUsagePercent);
int ComputeThreadCount(unsigned processors);

class HLRTThreadGroup : public Enlighten::IThreadGroup
{
public:
    static HLRTThreadGroup* Create(int threadCount);
    void Release() override;
    ~HLRTThreadGroup() override;
    void Init() override;
    void Shutdown() override;
    int GetNumThreads() const override { return m_ThreadCount; }
    void Run(Enlighten::TaskProcessor* processors, const char* name) override;

    struct TaskProcessorWrapper
    {
        Thread* thread = nullptr;
        Enlighten::TaskProcessor* task = nullptr;
        Semaphore start;
        Semaphore done;
    };

private:
    explicit HLRTThreadGroup(int threadCount);
    static void* TUpdateFunction(void* userData);

    int m_ThreadCount;
    dynamic_array<Thread*> m_Threads;
    dynamic_array<TaskProcessorWrapper*> m_Workers;
};

// The atlas textures shared by the systems of one system atlas.
struct DynamicOutputTextures
{
    enum
    {
        kIrradiance = 0,
        kDirectionality = 1,
        kSystemAlbedo = 2,
        kCount = 3
    };
    PPtr<Texture2D> textures[kCount];
    uint8_t dirty[kCount] = {0, 0, 0};
    uint8_t written[kCount] = {0, 0, 0};
    std::atomic<int> useCount{1};

    ~DynamicOutputTextures() { ReleaseTextures(); }
    // Destroys the three textures unless a system still uses them.
    void ReleaseTextures();
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem() : Enlighten::CpuSystem(0) {}
    ~AtlasedSystem() override;
    void UpdateGpuTexture() override;

    DynamicOutputTextures* m_Outputs = nullptr;
};

class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    // In kit memory (tag "HLRTManager (properties)"); owns the properties' thread group.
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);
    void Release() override;
    ~HLRTManager() override {}
    void Update() override;
    Enlighten::BaseSystem* AllocateSystemInternal() override;

private:
    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties)
        : MultithreadCpuUpdateManager(properties, nullptr)
    {
    }
};

// The output textures by atlas hash, owned by the runtime manager.
class EnlightenOutputAtlases
{
public:
    ~EnlightenOutputAtlases() { Clear(); }

    void SetIrradianceIsRGB9e5(bool rgb9e5) { m_RGB9e5 = rgb9e5; }
    bool IsIrradianceRGB9e5() const { return m_RGB9e5; }

    // The first texel of the system inside its atlas texture for output type 0 or 1
    // (adding a reference to the atlas' textures), null without an atlas.
    uint8_t* GetSystemTexturePointer(const Hash128& systemGuid, AtlasedSystem& system, int outputType,
                                     const EnlightenSceneMapping& mapping, const SystemCoreData* data);
    int GetSystemTexturePitch(const Hash128& systemGuid, int outputType, const EnlightenSceneMapping& mapping) const;
    // Creates the system's GPU-texture objects and its solution space; false when
    // the kit refuses the solution space.
    bool AttachSystemOutputs(HLRTManager& manager, AtlasedSystem& system, const Hash128& systemGuid,
                             const SystemCoreData& data, const EnlightenSceneMapping& mapping, int colorSpace);
    // Uploads every dirty texture; returns how many were uploaded.
    int UploadDirtyTextures();
    // Destroys the atlases no system uses any more.
    void DestroyUnused();
    void Clear();

    DynamicOutputTextures* Find(const Hash128& atlasHash) const;
    size_t size() const { return m_Atlases.size(); }

private:
    std::map<Hash128, DynamicOutputTextures*> m_Atlases;
    bool m_RGB9e5 = true;
};
