#pragma once
// The process-wide engine of procedural materials: one worker thread links
// packages and runs generation passes through the kit; the main thread owns
// materials, textures and uploads. They talk through two message queues.
//
//   SubstanceSystem::Create(processorUsage);        // start-up, when switched on
//   if (SubstanceSystem* s = GetSubstanceSystem()) s->Update(false);   // PostLateUpdate
//   s->QueueSubstance(material, false);              // main thread
//   SubstanceSystem::Destroy();                      // waits, joins the worker
//
// Threads: the worker queue is written by the main thread and handed over
// whole while the worker is idle (worker busy makes the hand-over exclusive);
// the worker appends to the main queue only under the main queue lock, which
// the main thread tries once per frame and never waits for. Counters, lock
// words and flags are atomics with sequentially consistent operations.
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"
#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Serialize/TextureLoadingServices.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <thread>
#include <vector>

class ImageReference;
class ProceduralMaterial;
struct LoadProgress;

extern const uint64_t kSubstanceMemoryBudgets[4];

// The 112-byte hardware record for a processor usage, processor count and budget.
SubstanceHardwareRecord MakeSubstanceHardwareRecord(int processorUsage, int processorCount, uint64_t budget);

class SubstanceSystem : public SubstanceSystemInterface
{
public:
    enum MessageType : uint32_t
    {
        kMessageAddHandleUser = 0,
        kMessageClearCache = 1,
        kMessageError = 2,
        kMessageIntegrate = 3,
        kMessageNone = 4,
        kMessageEnable = 5,
        kMessageProcess = 6,
        kMessageQueueCleared = 7,
        kMessageAddToIntegration = 8,
        kMessageSyncAndQueue = 9,
        kMessageReleaseHandle = 10,
        kMessageSync = 11,
        kMessageUpload = 12,
        kMessageWaitFence = 13,
        kMessageDropped = 14,
    };
    struct SubstanceMessage
    {
        uint32_t type = kMessageNone;
        ProceduralMaterialData* data = nullptr;
        SubstanceHandle_* handle = nullptr;
        uint32_t a = 0;
        uint32_t b = 0;
        SubstanceTexture_ texture{};
        const char* text = nullptr;
    };

    // Makes the system with the kit context, starts the worker and posts message 5.
    static SubstanceSystem* Create(int processorUsage);
    static void Destroy();
    static SubstanceSystem* g_SubstanceSystem;
    static int s_maximumSubstancePerFrame;

    explicit SubstanceSystem(int processorUsage);
    ~SubstanceSystem() override;

    // Main thread.
    bool IsProcessing() override;
    void Update(bool inLoading) override;
    void WaitFinished(LoadProgress* progress);
    void QueueSubstance(ProceduralMaterial* material, bool clear);
    bool IsAlreadyLoadingOrQueueIfNot(ProceduralMaterial* material);
    void NotifySubstanceCreation(ProceduralMaterial* material);
    void RemoveFromAnimatedSubstanceList(int materialInstanceID);
    void ReleaseSubstanceHandle(SubstanceHandle_* handle);
    void ReleaseImageInputs(SubstanceHandle_* handle);
    // The materials that render through each handle (either thread).
    void AddHandleUser(SubstanceHandle_* handle, int materialInstanceID);
    std::set<int32_t> GetHandleUsers(SubstanceHandle_* handle);
    void RemoveHandleUser(SubstanceHandle_* handle, int materialInstanceID);
    void RemoveHandle(SubstanceHandle_* handle);
    void ClearBudgetHolder(SubstanceData* data);
    void SubmitMainThreadMessage(const SubstanceMessage& message, bool lock);
    void PostWorkerMessage(const SubstanceMessage& message);
    ProceduralMaterial* SyncMaterial(ProceduralMaterialData* data);

    // Worker.
    void ProcessMessages(std::vector<SubstanceMessage>& queue);
    void Integrate();
    void ProcessTextures(ProceduralMaterialData* data);
    void ClearCache(ProceduralMaterialData* data);
    void ApplyMemoryBudget(SubstanceData* data, bool use, bool raiseLevel);
    void UpdateMemoryBudget(SubstanceData* data);
    void LockMainThreadMessages();
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* buffer);

    // What a pass shares with the kit callbacks (worker).
    std::map<uint32_t, ProceduralTextureData>& GetOutputLookup() { return m_OutputLookup; }
    SubstanceTextureMap& GetPassResults() { return m_PassResults; }
    SubstanceContext* GetKitContext() const { return m_KitContext; }
    ProceduralMaterialData* GetDataInProcess() const { return m_DataInProcess; }

    // Inspection (tests, diagnostics).
    const std::vector<SubstanceMessage>& GetWorkerQueue() const { return m_WorkerQueue; }
    const std::vector<int32_t>& GetAnimatedMaterials() const { return m_AnimatedMaterials; }
    int32_t GetPendingUploadCount() const { return m_PendingUploadCount.load(); }
    void SetProcessorCount(int count) { m_ProcessorCount = count; }
    // The worker answers texture-input requests through these (worker side).
    void RequestTextureExtraction(int materialInstanceID, int textureInstanceID, ImageReference* destination);
    void ProcessExtractTextures();

private:
    static void* WorkerMain(void* userData);
    static void OnOutputCompleted(SubstanceHandle_* handle, uint32_t outputUID, const SubstanceTexture_& texture);
    static void OnImageInput(SubstanceHandle_* handle, const void* record, uint8_t* pixels, int width, int height);
    void HandleMessage(SubstanceMessage& message);
    void ClearQueueStorage(std::vector<SubstanceMessage>& queue);

    SubstanceContext* m_KitContext = nullptr;
    std::map<uint32_t, ProceduralTextureData> m_OutputLookup;
    Semaphore m_WorkerSemaphore;
    Semaphore m_MainSemaphore;
    std::atomic<int32_t> m_PendingMessageCount{0};
    std::atomic<int32_t> m_WorkerBusy{0};
    std::vector<SubstanceMessage> m_WorkerQueue;
    std::vector<SubstanceMessage> m_WorkerBatch;
    std::vector<SubstanceMessage> m_MainQueue;
    std::atomic<int32_t> m_MainQueueLock{0};
    std::atomic<int32_t> m_LockWaiter{0};
    std::atomic<int32_t> m_IntegrationRequests{0};
    std::vector<ProceduralMaterialData*> m_IntegrationList;
    ProceduralMaterialData* m_DataInProcess = nullptr;
    SubstanceTextureMap m_PassResults;
    std::map<int32_t, std::vector<std::pair<int32_t, SubstanceTexture_>>> m_PendingUploads;
    std::atomic<int32_t> m_PendingUploadCount{0};
    std::atomic<int32_t> m_PendingFenceCount{0};
    std::atomic<int32_t> m_ProcessingEnabled{0};
    int32_t m_ExtractMaterialID = 0;
    int32_t m_ExtractTextureID = 0;
    ImageReference* m_ExtractDestination = nullptr;
    std::atomic<int32_t> m_ExtractRequest{0};
    std::vector<int32_t> m_AnimatedMaterials;
    std::atomic<SubstanceData*> m_BudgetHolder{nullptr};
    int m_ProcessorUsage;
    int m_ProcessorCount;
    bool m_Waiting = false;
    Mutex m_HandleUsersMutex;
    std::map<SubstanceHandle_*, std::set<int32_t>> m_HandleUsers;
    std::thread::id m_MainThreadID;
    Thread m_Worker;
    std::atomic<int32_t> m_Quit{0};
};

inline SubstanceSystem* GetSubstanceSystem()
{
    return SubstanceSystem::g_SubstanceSystem;
}
