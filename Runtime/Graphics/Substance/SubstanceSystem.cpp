/*
 * Runs procedural-texture work on one worker thread and brings the results back to the main
 * thread. The main thread copies a material into a snapshot and queues it; Update hands the queue
 * over when the worker is idle, and the worker links or generates and answers through a second
 * queue guarded by a lock word. Update then syncs the materials and uploads a limited number per
 * call. A message owns its snapshot or buffer until its handler takes it. Counters of messages,
 * uploads and fences tell WaitFinished when everything is done.
 */
#include "Runtime/Graphics/Substance/SubstanceSystem.h"

#include "PlatformDependent/iPhonePlayer/System/SystemInfo.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/SubstanceKit.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

SubstanceSystem* SubstanceSystem::g_SubstanceSystem = nullptr;
// Counts materials, not textures: Update takes at most this many entries of m_PendingUploads per
// call, each with all its textures.
int SubstanceSystem::s_maximumSubstancePerFrame = 40;
// Indexed by the budget levels 0 to 3 of SubstanceData; ApplyMemoryBudget picks its own fallback
// for higher levels.
const uint64_t kSubstanceMemoryBudgets[4] = {0x4000000ull, 0x8000000ull, 0x10000000ull, 0};

namespace substance_system_detail
{
// Queues that grew beyond this many messages give their storage back in ClearQueueStorage; smaller
// ones keep it for the next batch.
const size_t kKeptQueueCapacity = 32;

// Messages carry instance IDs instead of pointers, since a material may be gone when its message
// is handled. The result is null then, and also when the ID belongs to another type of object.
ProceduralMaterial* LoadedMaterial(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->Is<ProceduralMaterial>() ? static_cast<ProceduralMaterial*>(object) : nullptr;
}

// The worker works on this copy, so the main thread may go on changing the material. The caller
// owns the copy, normally passes it on in a message, and it ends in DestroySnapshot.
ProceduralMaterialData* Snapshot(ProceduralMaterial& material)
{
    ProceduralMaterialData* copy = ORRERY_NEW(ProceduralMaterialData, kMemSubstance)();
    copy->CopyFromMaterial(material);
    return copy;
}

void DestroySnapshot(ProceduralMaterialData* data)
{
    if (data != nullptr)
        ORRERY_DELETE(data, kMemSubstance);
}
} // namespace substance_system_detail

using namespace substance_system_detail;

// Fills the kit's hardware record from the processor settings and the budget. With usage 2 and 6
// processors, half is 3, so slots 0 to 2 get 9 and slots 3 to 31 get 1; usage 1 leaves only slot 0
// at 9. Half is at least 1, even for a processor count of 0 or 1.
SubstanceHardwareRecord MakeSubstanceHardwareRecord(int processorUsage, int processorCount, uint64_t budget)
{
    SubstanceHardwareRecord record{};
    const int half = std::max(1, std::max(1, processorCount) / 2);
    for (int slot = 0; slot < 32; ++slot)
    {
        const bool unusable = (processorUsage == 2 && slot >= half) || (processorUsage == 1 && slot > 0);
        record.bytes[4 + slot] = unusable ? 1 : 9;
    }
    // The budget is written low byte first whatever the platform's byte order: 0x8000000 puts 8
    // into bytes[75] and 0 into the other seven.
    for (int i = 0; i < 8; ++i)
        record.bytes[72 + i] = uint8_t(budget >> (8 * i));
    return record;
}

SubstanceSystem::SubstanceSystem(int processorUsage)
    : m_ProcessorUsage(processorUsage), m_ProcessorCount(systeminfo::GetProcessorCount()),
      m_MainThreadID(std::this_thread::get_id())
{
    SubstanceCallbacks callbacks{};
    callbacks.allocate = &SubstanceSystem::OnMalloc;
    callbacks.outputCompleted = &SubstanceSystem::OnOutputCompleted;
    callbacks.imageInput = &SubstanceSystem::OnImageInput;
    // On failure the context stays null, which the destructor checks before releasing it.
    if (GetSubstanceKit().contextInit(&m_KitContext, callbacks) != 0)
    {
        ErrorString("Failed to initialize the substance engine context");
        m_KitContext = nullptr;
    }
}

// Stops the worker before touching the queues, because the batch and pass results belong to it
// while it runs. The quit word must be set before the signal, or the worker would wake, find no
// reason to leave and sleep again. Whatever buffers and snapshots are still held are then freed,
// and the kit context goes last.
SubstanceSystem::~SubstanceSystem()
{
    if (m_Worker.IsRunning())
    {
        // seq_cst: the worker reads the quit word after every wake-up.
        m_Quit.store(1, std::memory_order_seq_cst);
        m_WorkerSemaphore.Signal();
        m_Worker.WaitForExit(false);
    }
    for (auto& pending : m_PendingUploads)
        for (auto& texture : pending.second)
            OnFree(texture.second.buffer);
    for (auto& result : m_PassResults)
        OnFree(result.second.buffer);
    for (std::vector<SubstanceMessage>* queue : {&m_WorkerQueue, &m_WorkerBatch, &m_MainQueue})
        for (SubstanceMessage& message : *queue)
        {
            DestroySnapshot(message.data);
            if (message.type == kMessageUpload)
                OnFree(message.texture.buffer);
        }
    for (ProceduralMaterialData* data : m_IntegrationList)
        DestroySnapshot(data);
    if (m_KitContext != nullptr)
        GetSubstanceKit().contextRelease(m_KitContext);
}

// Returns the existing system if there is one, and then ignores processorUsage. The global pointer
// is set before the thread starts because the kit callbacks find the system through it.
SubstanceSystem* SubstanceSystem::Create(int processorUsage)
{
    if (g_SubstanceSystem != nullptr)
        return g_SubstanceSystem;
    SubstanceSystem* system = ORRERY_NEW(SubstanceSystem, kMemSubstance)(processorUsage);
    g_SubstanceSystem = system;
    SetSubstanceSystemPtr(system);
    system->m_Worker.Run(&SubstanceSystem::WorkerMain, system);
    // Until the worker has handled this message, ProcessTextures answers requests with a dropped
    // message instead of generating.
    SubstanceMessage enable;
    enable.type = kMessageEnable;
    system->PostWorkerMessage(enable);
    return system;
}

void SubstanceSystem::Destroy()
{
    SubstanceSystem* system = g_SubstanceSystem;
    if (system == nullptr)
        return;
    // Drains all work first, so the worker is not blocked waiting for the main thread's semaphore
    // when the destructor joins it.
    system->WaitFinished(nullptr);
    // The destructor joins the worker; the linked data of live materials stays
    // valid because releasing it without a system goes straight to the kit.
    ORRERY_DELETE(system, kMemSubstance);
    g_SubstanceSystem = nullptr;
    SetSubstanceSystemPtr(nullptr);
}

// Each signal stands for one batch that Update has swapped into m_WorkerBatch, or for quitting.
// The busy word is cleared only after the batch vector is emptied, since Update swaps that vector
// as soon as it sees the worker idle.
void* SubstanceSystem::WorkerMain(void* userData)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(userData);
    for (;;)
    {
        system.m_WorkerSemaphore.WaitForSignal();
        // seq_cst: see the destructor.
        if (system.m_Quit.load(std::memory_order_seq_cst) != 0)
            break;
        system.ProcessMessages(system.m_WorkerBatch);
        // seq_cst: the next hand-over may start once the batch is handled.
        system.m_WorkerBusy.store(0, std::memory_order_seq_cst);
    }
    return nullptr;
}

// A request for 0 bytes still allocates 1, so null means only that memory ran out. Alignment is
// raised to at least 16.
void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    void* buffer = malloc_internal(size != 0 ? size : 1, std::max<size_t>(alignment, 16), kMemSubstance,
                                   kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (buffer == nullptr)
        ErrorString(Format("Could not allocate %d bytes in OnMalloc (SubstanceSystem)", int(size)).c_str());
    return buffer;
}

void SubstanceSystem::OnFree(void* buffer)
{
    if (buffer != nullptr)
        ORRERY_FREE(kMemSubstance, buffer);
}

// Takes ownership of the buffer the kit hands over. The output UID is translated to a texture's
// instance ID through m_OutputLookup; an unknown output, or a missing system, frees the buffer at
// once. If the same texture completes twice in a pass, the earlier buffer is freed and the later
// one kept.
void SubstanceSystem::OnOutputCompleted(SubstanceHandle_*, uint32_t outputUID, const SubstanceTexture_& texture)
{
    SubstanceSystem* system = g_SubstanceSystem;
    auto found = system != nullptr ? system->m_OutputLookup.find(outputUID)
                                   : std::map<uint32_t, ProceduralTextureData>::iterator();
    if (system == nullptr || found == system->m_OutputLookup.end())
    {
        OnFree(texture.buffer);
        return;
    }
    const int32_t textureID = found->second.textureInstanceID;
    auto previous = system->m_PassResults.find(textureID);
    if (previous != system->m_PassResults.end())
        OnFree(previous->second.buffer);
    system->m_PassResults[textureID] = texture;
}

// Fills the kit's pixel memory for an image input. The record starts with the texture's instance
// ID, copied out with memcpy so that the record needs no particular alignment. Without a record or
// a material in process, the pixels are left untouched.
void SubstanceSystem::OnImageInput(SubstanceHandle_*, const void* record, uint8_t* pixels, int width, int height)
{
    SubstanceSystem* system = g_SubstanceSystem;
    ProceduralMaterialData* data = system != nullptr ? system->m_DataInProcess : nullptr;
    if (data == nullptr || record == nullptr)
        return;
    int32_t textureID = 0;
    std::memcpy(&textureID, record, sizeof(textureID));
    ImageReference destination(width, height, width * 4, kTexFormatRGBA32, pixels);
    system->RequestTextureExtraction(data->m_MaterialInstanceID, textureID, &destination);
}

// Hands the texture read to the main thread and blocks until ProcessExtractTextures signals.
// Because of that wait, the destination may live on the caller's stack. It depends on the main
// thread calling Update; calling it from that thread would block forever.
void SubstanceSystem::RequestTextureExtraction(int materialInstanceID, int textureInstanceID,
                                               ImageReference* destination)
{
    m_ExtractMaterialID = materialInstanceID;
    m_ExtractTextureID = textureInstanceID;
    m_ExtractDestination = destination;
    // seq_cst: the request's fields are visible to the main thread before the flag.
    m_ExtractRequest.store(1, std::memory_order_seq_cst);
    m_MainSemaphore.WaitForSignal();
}

// Serves at most one request, since the single worker waits for each. Every path after the request
// is taken must signal m_MainSemaphore, or the worker stays blocked inside the kit callback.
void SubstanceSystem::ProcessExtractTextures()
{
    int32_t expected = 1;
    // seq_cst: taking the request publishes the worker's fields to this thread.
    if (!m_ExtractRequest.compare_exchange_strong(expected, 0, std::memory_order_seq_cst))
        return;
    ImageReference* destination = m_ExtractDestination;
    Object* object = Object::IDToPointer(m_ExtractTextureID);
    Texture2D* texture = object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
    if (texture != nullptr)
    {
        if (texture->ExtractImageImpl(destination, 2, true, 0))
        {
            if (texture->GetUsageMode() == 3)
                ConvertDXT5nmNormalMapToPlain(*destination);
            // Rows are flipped after the normal-map conversion, directly in the kit's memory.
            destination->FlipImageY();
            m_MainSemaphore.Signal();
            return;
        }
        ProceduralMaterial* material = LoadedMaterial(m_ExtractMaterialID);
        const char* name = material != nullptr ? material->GetName() : "";
        if (texture->GetTextureData() == nullptr)
            ErrorStringObject(
                Format("ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport", name)
                    .c_str(),
                texture->GetInstanceID());
        else
            ErrorStringObject(Format("ProceduralMaterial(%s): Texture input is compressed in undecompressable format, "
                                     "you should switch it to RAW, then reimport the material",
                                     name)
                                  .c_str(),
                              texture->GetInstanceID());
    }
    // Reached when the texture is gone, is not a Texture2D or cannot be read: the input becomes
    // opaque red, so generation goes on with defined pixels.
    if (destination != nullptr)
        destination->ClearImage(ColorRGBA32(255, 0, 0, 255), ImageReference::CLEAR_COLOR_ALPHA);
    m_MainSemaphore.Signal();
}

bool SubstanceSystem::IsProcessing()
{
    // seq_cst: the counters are read with full barriers, like every change to them.
    return m_PendingMessageCount.load(std::memory_order_seq_cst) > 0 ||
           m_PendingUploadCount.load(std::memory_order_seq_cst) > 0 ||
           m_PendingFenceCount.load(std::memory_order_seq_cst) > 0;
}

// The worker queue has no lock of its own: it is filled on the main thread, and the worker only
// ever sees it after Update has swapped it into m_WorkerBatch.
void SubstanceSystem::PostWorkerMessage(const SubstanceMessage& message)
{
    // seq_cst: counted before the message can be handled.
    m_PendingMessageCount.fetch_add(1, std::memory_order_seq_cst);
    m_WorkerQueue.push_back(message);
}

// Pass lock as false only when the caller already holds the queue lock, as Integrate and
// ProcessTextures do to post a group. The lock is not recursive, so taking it twice would block
// the worker for good.
void SubstanceSystem::SubmitMainThreadMessage(const SubstanceMessage& message, bool lock)
{
    if (lock)
        LockMainThreadMessages();
    // seq_cst: counted before the main thread can handle it.
    m_PendingMessageCount.fetch_add(1, std::memory_order_seq_cst);
    m_MainQueue.push_back(message);
    if (lock)
        // seq_cst: the appended message is visible before the lock is free.
        m_MainQueueLock.store(0, std::memory_order_seq_cst);
}

// Used by the worker, which may sleep, while Update tries just once. Waking does not grant the
// lock, so the loop tries again. If the waiter flag is raised just after Update has looked at it,
// the signal comes from the next Update that takes the lock.
void SubstanceSystem::LockMainThreadMessages()
{
    for (;;)
    {
        int32_t expected = 0;
        // seq_cst: the lock word orders the queue's writes between the threads.
        if (m_MainQueueLock.compare_exchange_strong(expected, 1, std::memory_order_seq_cst))
            return;
        // seq_cst: the main thread signals once it sees the waiter after its release.
        m_LockWaiter.store(1, std::memory_order_seq_cst);
        m_MainSemaphore.WaitForSignal();
    }
}

void SubstanceSystem::ClearQueueStorage(std::vector<SubstanceMessage>& queue)
{
    if (queue.capacity() > kKeptQueueCapacity)
        std::vector<SubstanceMessage>().swap(queue);
    else
        queue.clear();
}

// A message is uncounted only after its handler returns. Follow-up messages, uploads or fences
// raised by the handler are therefore already counted, and IsProcessing never sees a gap between
// two stages of the same work.
void SubstanceSystem::ProcessMessages(std::vector<SubstanceMessage>& queue)
{
    for (size_t i = 0; i < queue.size(); ++i)
    {
        HandleMessage(queue[i]);
        // seq_cst: see PostWorkerMessage.
        m_PendingMessageCount.fetch_sub(1, std::memory_order_seq_cst);
    }
    ClearQueueStorage(queue);
}

// Shared by both threads: the queue a message was posted to decides where its handler runs.
// Linking, generating and fence waits go to the worker; syncing, uploads and error reports go to
// the main thread.
void SubstanceSystem::HandleMessage(SubstanceMessage& message)
{
    switch (message.type)
    {
    case kMessageAddHandleUser:
        AddHandleUser(message.handle, int32_t(message.a));
        break;
    case kMessageClearCache:
        ClearCache(message.data);
        break;
    case kMessageError:
    {
        ProceduralMaterial* material = LoadedMaterial(int32_t(message.a));
        ErrorStringObject(Format("%s Material(%s) Error Code (%u)", message.text,
                                 material != nullptr ? material->GetName() : "INVALID", message.b)
                              .c_str(),
                          material != nullptr ? material->GetInstanceID() : 0);
        break;
    }
    case kMessageIntegrate:
        Integrate();
        break;
    case kMessageEnable:
        // seq_cst: requests after this message see processing on.
        m_ProcessingEnabled.store(1, std::memory_order_seq_cst);
        break;
    case kMessageProcess:
        ProcessTextures(message.data);
        break;
    case kMessageQueueCleared:
        if (ProceduralMaterial* material = LoadedMaterial(int32_t(message.a)))
            QueueSubstance(material, true);
        break;
    case kMessageAddToIntegration:
        m_IntegrationList.push_back(message.data);
        break;
    case kMessageSyncAndQueue:
        if (ProceduralMaterial* material = SyncMaterial(message.data))
            QueueSubstance(material, false);
        break;
    case kMessageReleaseHandle:
        GetSubstanceKit().handleRelease(message.handle);
        break;
    case kMessageSync:
        SyncMaterial(message.data);
        break;
    case kMessageUpload:
        // Results are grouped by material, so Update can upload all textures of one material in
        // the same call.
        m_PendingUploads[int32_t(message.a)].push_back(std::make_pair(int32_t(message.b), message.texture));
        // seq_cst: see IsProcessing.
        m_PendingUploadCount.fetch_add(1, std::memory_order_seq_cst);
        break;
    case kMessageWaitFence:
        GetRealGfxDevice().WaitOnCPUFence(message.a);
        // seq_cst: see IsProcessing.
        m_PendingFenceCount.fetch_sub(1, std::memory_order_seq_cst);
        break;
    case kMessageDropped:
    {
        if (ProceduralMaterial* material = LoadedMaterial(int32_t(message.a)))
            material->ChangePendingGenerationCount(-1);
        break;
    }
    default:
        break;
    }
    // By now the handler has destroyed the snapshot or passed it on, for instance to
    // m_IntegrationList, so the message must not keep a second owning pointer.
    message.data = nullptr;
}

// Main-thread step that moves everything along: it collects link requests, handles the worker's
// answers, hands over the next batch, serves a texture read, advances animations and uploads
// results. Handling answers before the hand-over lets materials that were just linked enter the
// same batch.
void SubstanceSystem::Update(bool inLoading)
{
    // seq_cst: the worker's posts raise these on the other side.
    if (m_IntegrationRequests.exchange(0, std::memory_order_seq_cst) > 0)
    {
        // Resetting the counter folds the requests so far into one message: three materials queued
        // since the last call are linked in one go. It is posted after their snapshots, so the
        // worker gathers them before it integrates.
        SubstanceMessage integrate;
        integrate.type = kMessageIntegrate;
        PostWorkerMessage(integrate);
    }
    int32_t unlocked = 0;
    // seq_cst: one attempt a frame; the main thread never waits for the worker.
    if (m_MainQueueLock.compare_exchange_strong(unlocked, 1, std::memory_order_seq_cst))
    {
        ProcessMessages(m_MainQueue);
        m_MainQueueLock.store(0, std::memory_order_seq_cst);
        int32_t waiting = 1;
        // Done after the lock is free, so the woken worker can take it; clearing the flag gives
        // one signal per waiter.
        if (m_LockWaiter.compare_exchange_strong(waiting, 0, std::memory_order_seq_cst))
            m_MainSemaphore.Signal();
    }
    int32_t idle = 0;
    // The busy word is claimed before the swap, and only when there is something to do. An idle
    // worker has left m_WorkerBatch empty, so the swap also gives the main thread an empty queue.
    if (!m_WorkerQueue.empty() && m_WorkerBusy.compare_exchange_strong(idle, 1, std::memory_order_seq_cst))
    {
        m_WorkerQueue.swap(m_WorkerBatch);
        m_WorkerSemaphore.Signal();
    }
    ProcessExtractTextures();

    // Animations stand still during WaitFinished; otherwise they could keep queueing new work and
    // the wait might not end.
    if (!m_Waiting && !inLoading && IsWorldPlaying())
    {
        TimeManager* time = GetTimeManagerPtr();
        const float now = time != nullptr ? time->GetCurTime() : 0.0f;
        for (size_t i = 0; i < m_AnimatedMaterials.size();)
        {
            ProceduralMaterial* material = LoadedMaterial(m_AnimatedMaterials[i]);
            if (material == nullptr)
            {
                // The index stays put after an erase, because the next material has moved into
                // this place.
                m_AnimatedMaterials.erase(m_AnimatedMaterials.begin() + std::ptrdiff_t(i));
                continue;
            }
            material->UpdateAnimation(now);
            ++i;
        }
    }

    // Fixed before the loop, so a call handles at most this many materials: with 100 waiting and a
    // limit of 40, three calls take 40, 40 and 20. A negative limit counts as 0.
    const size_t count = std::min(m_PendingUploads.size(), size_t(std::max(s_maximumSubstancePerFrame, 0)));
    for (size_t n = 0; n < count; ++n)
    {
        auto entry = m_PendingUploads.begin();
        ProceduralMaterial* material = LoadedMaterial(entry->first);
        if (material != nullptr)
        {
            std::vector<void*> uploaded;
            for (auto& result : entry->second)
            {
                Object* object = Object::IDToPointer(result.first);
                if (object != nullptr && object->Is<ProceduralTexture>())
                {
                    static_cast<ProceduralTexture*>(object)->UploadSubstanceTexture(result.second);
                    uploaded.push_back(result.second.buffer);
                }
                else
                    OnFree(result.second.buffer);
                m_PendingUploadCount.fetch_sub(1, std::memory_order_seq_cst);
            }
            // The flag is cleared along with the decrement, so a later upload of this material
            // does not lower the shared counter again.
            if (material->HasFlag(kProceduralAwaitingFirstOutputs))
            {
                material->SetFlag(kProceduralAwaitingFirstOutputs, false);
                if (SubstanceData* data = material->GetMaterialData().m_SubstanceData)
                    data->awaitingFirstOutputs.fetch_sub(1, std::memory_order_seq_cst);
            }
            material->ChangePendingGenerationCount(-1);
            for (void* buffer : uploaded)
                OnFree(buffer);
        }
        else
            for (auto& result : entry->second)
            {
                OnFree(result.second.buffer);
                m_PendingUploadCount.fetch_sub(1, std::memory_order_seq_cst);
            }
        m_PendingUploads.erase(entry);
    }
    // Posted once the last upload is through. The worker, not the main thread, waits for the
    // graphics device to reach the fence, and the raised count keeps IsProcessing true until then.
    if (count > 0 && m_PendingUploadCount.load(std::memory_order_seq_cst) == 0)
    {
        m_PendingFenceCount.fetch_add(1, std::memory_order_seq_cst);
        SubstanceMessage fence;
        fence.type = kMessageWaitFence;
        fence.a = GetGfxDevice().InsertCPUFence();
        PostWorkerMessage(fence);
    }
}

// Blocks the main thread until all counters are 0, calling Update itself because the worker
// depends on it for hand-overs, locks and texture reads.
void SubstanceSystem::WaitFinished(LoadProgress* progress)
{
    m_Waiting = true;
    size_t count = m_IntegrationList.size();
    if (progress != nullptr)
        progress->totalItems += float(count);
    while (IsProcessing())
    {
        Update(false);
        if (progress != nullptr)
        {
            const size_t remaining = m_IntegrationList.size();
            // Only a shrinking list counts as progress: going from 5 to 3 adds 2 items. With 2 of
            // 5 done and a maxProgress of 1, the reported value is 0.4.
            progress->itemsDone =
                std::min(progress->itemsDone + float(count > remaining ? count - remaining : 0), progress->totalItems);
            if (progress->progress != nullptr)
                *progress->progress = progress->totalItems > 0
                                          ? progress->itemsDone * progress->maxProgress / progress->totalItems
                                          : 1.0f;
            count = remaining;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Waiting = false;
}

// Starts whatever the material needs next. With a linked handle it queues either a cache clear or
// a generation pass; without one, it queues linking first. Broken and frozen materials are turned
// away before anything is queued.
void SubstanceSystem::QueueSubstance(ProceduralMaterial* material, bool clear)
{
    if (material == nullptr || material->IsBroken())
        return;
    if (material->ThrowOrWarnIfMaterialIsFrozen("QueueSubstance"))
        return;
    ProceduralMaterialData& data = material->GetMaterialData();
    if (data.m_SubstanceData != nullptr && data.m_SubstanceData->handle != nullptr)
    {
        if (clear)
        {
            ReleaseImageInputs(data.m_SubstanceData->handle);
            // Compared by linked data instead of by material, since several materials can share
            // one handle and a single clear serves them all.
            for (const SubstanceMessage& message : m_WorkerQueue)
                if (message.type == kMessageClearCache && message.data != nullptr &&
                    message.data->m_SubstanceData == data.m_SubstanceData)
                    return;
            SubstanceMessage message;
            message.type = kMessageClearCache;
            message.data = Snapshot(*material);
            PostWorkerMessage(message);
            return;
        }
        // A pass still waiting in this queue has not reached the worker, so its snapshot is simply
        // refreshed with the newest values. Two requests then end in one pass, and the pending
        // count of the second is given back.
        for (SubstanceMessage& message : m_WorkerQueue)
            if (message.type == kMessageProcess && message.data != nullptr &&
                message.data->m_MaterialInstanceID == material->GetInstanceID())
            {
                message.data->CopyFromMaterial(*material);
                material->ChangePendingGenerationCount(-1);
                return;
            }
        // Registered before the pass is posted, so ReleaseImageInputs finds this material among
        // the users of the handle.
        AddHandleUser(data.m_SubstanceData->handle, material->GetInstanceID());
        SubstanceMessage message;
        message.type = kMessageProcess;
        message.data = Snapshot(*material);
        PostWorkerMessage(message);
        return;
    }
    // In a playing world, Integrate only syncs on-request materials unless this flag is set. It
    // has to be set before the call below, because Integrate reads it from the snapshot taken
    // there.
    const int behavior = material->GetLoadingBehavior();
    if (IsWorldPlaying() && (behavior == kProceduralGenerateOnRequest || behavior == kProceduralCacheOnRequest))
        material->SetFlag(kProceduralGenerateAfterLinking, true);
    if (IsAlreadyLoadingOrQueueIfNot(material) && !(behavior == kProceduralBakeAndDiscard && IsWorldPlaying()))
        material->ChangePendingGenerationCount(-1);
}

// True only if a snapshot of this material already waits in the worker queue. False covers both
// having nothing to link and having just queued the snapshot.
bool SubstanceSystem::IsAlreadyLoadingOrQueueIfNot(ProceduralMaterial* material)
{
    ProceduralMaterialData& data = material->GetMaterialData();
    if (material->IsBroken() || (data.m_SubstanceData != nullptr && data.m_SubstanceData->handle != nullptr))
        return false;
    for (const SubstanceMessage& message : m_WorkerQueue)
        if (message.type == kMessageAddToIntegration && message.data != nullptr &&
            message.data->m_MaterialInstanceID == material->GetInstanceID())
            return true;
    SubstanceMessage message;
    message.type = kMessageAddToIntegration;
    message.data = Snapshot(*material);
    PostWorkerMessage(message);
    m_IntegrationRequests.fetch_add(1, std::memory_order_seq_cst);
    return false;
}

// Links all gathered materials together on the worker, then posts one answer for each. The queue
// lock is held over the whole group, so the main thread sees the answers together. The snapshots
// pass to the messages, which is why the list is cleared without destroying them.
void SubstanceSystem::Integrate()
{
    if (m_IntegrationList.empty())
        return;
    ProceduralMaterial::PackSubstances(m_IntegrationList);
    bool generating = false;
    int32_t lastMaterial = 0;
    LockMainThreadMessages();
    for (ProceduralMaterialData* data : m_IntegrationList)
    {
        const bool onRequest = data->m_LoadingBehavior == kProceduralGenerateOnRequest ||
                               data->m_LoadingBehavior == kProceduralCacheOnRequest;
        SubstanceMessage message;
        message.data = data;
        // Broken materials, and on-request ones that nobody has asked for in a playing world, only
        // get their data back; the rest are synced and then queued for generation.
        if (data->HasFlag(kProceduralBroken) ||
            (!data->HasFlag(kProceduralGenerateAfterLinking) && IsWorldPlaying() && onRequest))
            message.type = kMessageSync;
        else
        {
            message.type = kMessageSyncAndQueue;
            generating = generating || !onRequest;
        }
        SubmitMainThreadMessage(message, false);
        lastMaterial = data->m_MaterialInstanceID;
    }
    // One message is enough for the group, and it comes after the sync messages because
    // QueueSubstance needs the handle that syncing puts into the material.
    if (generating)
    {
        SubstanceMessage cleared;
        cleared.type = kMessageQueueCleared;
        cleared.a = uint32_t(lastMaterial);
        SubmitMainThreadMessage(cleared, false);
    }
    m_MainQueueLock.store(0, std::memory_order_seq_cst);
    m_IntegrationList.clear();
}

// Runs one generation pass on the worker and takes over the snapshot. While processing is off, it
// only reports the pass as dropped, so the main thread can lower the pending count.
void SubstanceSystem::ProcessTextures(ProceduralMaterialData* data)
{
    if (m_ProcessingEnabled.load(std::memory_order_seq_cst) == 0)
    {
        SubstanceMessage dropped;
        dropped.type = kMessageDropped;
        dropped.a = uint32_t(data->m_MaterialInstanceID);
        SubmitMainThreadMessage(dropped, true);
        DestroySnapshot(data);
        return;
    }
    // Lets OnImageInput know which material the kit is working for; it is reset once the results
    // are posted.
    m_DataInProcess = data;
    for (auto& result : m_PassResults)
        OnFree(result.second.buffer);
    m_PassResults.clear();
    const bool ok = data->ProcessTextures(m_PassResults);
    // The sync goes in before the uploads under one lock, so the material has the pass's data
    // before its textures arrive. Taken only after generating, because a pass may wait for the
    // main thread to read a texture.
    LockMainThreadMessages();
    SubstanceMessage sync;
    sync.type = kMessageSync;
    sync.data = data;
    SubmitMainThreadMessage(sync, false);
    if (ok)
        for (auto& result : m_PassResults)
        {
            SubstanceMessage upload;
            upload.type = kMessageUpload;
            upload.a = uint32_t(data->m_MaterialInstanceID);
            upload.b = uint32_t(result.first);
            upload.texture = result.second;
            SubmitMainThreadMessage(upload, false);
        }
    else
    {
        SubstanceMessage dropped;
        dropped.type = kMessageDropped;
        dropped.a = uint32_t(data->m_MaterialInstanceID);
        SubmitMainThreadMessage(dropped, false);
        for (auto& result : m_PassResults)
            OnFree(result.second.buffer);
    }
    // The buffers now belong to the messages.
    m_PassResults.clear();
    m_MainQueueLock.store(0, std::memory_order_seq_cst);
    m_DataInProcess = nullptr;
}

// Switches the linked data to its idle budget, then frees the snapshot that carried it here.
void SubstanceSystem::ClearCache(ProceduralMaterialData* data)
{
    if (data->m_SubstanceData != nullptr)
        ApplyMemoryBudget(data->m_SubstanceData, false, false);
    DestroySnapshot(data);
}

// Frees the snapshot whether or not the material still exists; a null result tells the caller
// there is nothing left to queue.
ProceduralMaterial* SubstanceSystem::SyncMaterial(ProceduralMaterialData* data)
{
    ProceduralMaterial* material = LoadedMaterial(data->m_MaterialInstanceID);
    if (material != nullptr)
        material->SetData(*data);
    DestroySnapshot(data);
    return material;
}

void SubstanceSystem::ReleaseSubstanceHandle(SubstanceHandle_* handle)
{
    // A handle in use by the worker's batch is released after it.
    if (m_WorkerBusy.load(std::memory_order_seq_cst) == 0 || std::this_thread::get_id() != m_MainThreadID)
    {
        GetSubstanceKit().handleRelease(handle);
        return;
    }
    SubstanceMessage message;
    message.type = kMessageReleaseHandle;
    message.handle = handle;
    PostWorkerMessage(message);
}

// Copies the user set under the mutex and clears the images after letting it go, so the lock is
// not held while materials are visited.
void SubstanceSystem::ReleaseImageInputs(SubstanceHandle_* handle)
{
    std::set<int32_t> users;
    {
        Mutex::AutoLock lock(m_HandleUsersMutex);
        users = m_HandleUsers[handle];
    }
    for (int32_t id : users)
        if (ProceduralMaterial* material = LoadedMaterial(id))
            for (TextureInput& input : material->GetMaterialData().m_TextureInputs)
                input.ClearImage();
}

void SubstanceSystem::AddHandleUser(SubstanceHandle_* handle, int materialInstanceID)
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    m_HandleUsers[handle].insert(materialInstanceID);
}

std::set<int32_t> SubstanceSystem::GetHandleUsers(SubstanceHandle_* handle)
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    auto found = m_HandleUsers.find(handle);
    return found != m_HandleUsers.end() ? found->second : std::set<int32_t>();
}

// Leaves the handle's entry in place even when its last user goes; RemoveHandle drops the entry
// itself.
void SubstanceSystem::RemoveHandleUser(SubstanceHandle_* handle, int materialInstanceID)
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    auto found = m_HandleUsers.find(handle);
    if (found != m_HandleUsers.end())
        found->second.erase(materialInstanceID);
}

void SubstanceSystem::RemoveHandle(SubstanceHandle_* handle)
{
    Mutex::AutoLock lock(m_HandleUsersMutex);
    m_HandleUsers.erase(handle);
}

// Clears the holder only if it is still this data, so a holder that has since taken over stays.
void SubstanceSystem::ClearBudgetHolder(SubstanceData* data)
{
    SubstanceData* expected = data;
    m_BudgetHolder.compare_exchange_strong(expected, nullptr, std::memory_order_seq_cst);
}

// Sends the budget for the current level to the kit. In use, level 1 gives 0x8000000 and anything
// above 3 gives 0x4000000; idle, levels above 3 give 1, which is what the default idle level of 4
// leads to. Data without a handle is ignored.
void SubstanceSystem::ApplyMemoryBudget(SubstanceData* data, bool use, bool raiseLevel)
{
    if (data == nullptr || data->handle == nullptr)
        return;
    if (raiseLevel)
        ++data->budgetLevel;
    uint64_t budget;
    if (use)
        budget = data->budgetLevel <= 3 ? kSubstanceMemoryBudgets[data->budgetLevel] : 0x4000000ull;
    else
        budget = data->idleBudgetLevel <= 3 ? kSubstanceMemoryBudgets[data->idleBudgetLevel] : 1;
    const SubstanceHardwareRecord record = MakeSubstanceHardwareRecord(m_ProcessorUsage, m_ProcessorCount, budget);
    SubstanceKitFunctions& kit = GetSubstanceKit();
    if (kit.handleSwitchHard(data->handle, 0, &record, nullptr, 0) != 0)
        ErrorString("Failed to set substance memory budget");
    // When the level is being raised, only the switch is made and no start follows.
    if (!raiseLevel && kit.handleStart(data->handle, 0) != 0)
        ErrorString("Failed to update substance memory budget");
}

// Keeps one holder of the working budget at a time: the previous one drops to its idle budget
// before the new one gets its own. Data that shares the holder's handle skips that step, since it
// would shrink the very handle about to be used. The data must not be null.
void SubstanceSystem::UpdateMemoryBudget(SubstanceData* data)
{
    SubstanceData* holder = m_BudgetHolder.exchange(nullptr, std::memory_order_seq_cst);
    if (holder != nullptr && holder->handle != data->handle)
        ApplyMemoryBudget(holder, false, false);
    ApplyMemoryBudget(data, true, false);
    m_BudgetHolder.store(data, std::memory_order_seq_cst);
}

// Materials that are not animated are ignored, and an ID is listed once however often it is
// announced, so Update advances each material once per call.
void SubstanceSystem::NotifySubstanceCreation(ProceduralMaterial* material)
{
    if (!material->HasFlag(kProceduralAnimated))
        return;
    const int32_t id = material->GetInstanceID();
    if (std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), id) == m_AnimatedMaterials.end())
        m_AnimatedMaterials.push_back(id);
}

// An ID that is not listed is ignored.
void SubstanceSystem::RemoveFromAnimatedSubstanceList(int materialInstanceID)
{
    auto found = std::find(m_AnimatedMaterials.begin(), m_AnimatedMaterials.end(), materialInstanceID);
    if (found != m_AnimatedMaterials.end())
        m_AnimatedMaterials.erase(found);
}
