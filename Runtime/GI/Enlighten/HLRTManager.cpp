/*
 * Runs the lighting solver on worker threads and lets many systems write their results into shared
 * atlas textures. AttachSystemOutputs finds a system's place in its atlas, wraps that memory as
 * solver textures and gives the system a solution space built on them.
 * AtlasedSystem::UpdateGpuTexture later writes through those textures and marks the atlas dirty,
 * and UploadDirtyTextures sends the marked ones to the GPU. A use count on each atlas tracks the
 * systems that point into it: attaching takes uses, destroying a system returns them, and
 * DestroyUnused removes atlases that have none left.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/Enlighten/OrreryGPUTexture.h"
#include "Runtime/GI/Enlighten/RadiosityDataManager.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <new>

// Returns a reference, so a caller can change the percentage that later thread counts are computed
// from.
int& GetRealtimeGICPUUsage()
{
    // The phone tiers' share: a quarter of the processors.
    static int s_Usage = 25;
    return s_Usage;
}

// Clamps the share to 0 to 100 percent, truncates the product and gives at least one thread. At 25
// percent, 8 processors give 2 threads and 6 give 1.5, cut to 1; at 200 percent, 8 processors give
// 8.
int ComputeThreadCount(unsigned processors, int cpuUsagePercent)
{
    const float f = std::min(std::max(cpuUsagePercent / 100.0f, 0.0f), 1.0f);
    int count = (int)((float)processors * f);
    count = std::min(count, (int)processors);
    return count < 2 ? 1 : count;
}

int ComputeThreadCount(unsigned processors)
{
    return ComputeThreadCount(processors, GetRealtimeGICPUUsage());
}

// Threads are not started here; Init does that. The count is raised to at least one.
HLRTThreadGroup::HLRTThreadGroup(int threadCount)
    : m_ThreadCount(std::max(threadCount, 1)), m_Threads(kMemDynamicArray), m_Workers(kMemDynamicArray)
{
}

HLRTThreadGroup* HLRTThreadGroup::Create(int threadCount)
{
    return ORRERY_NEW(HLRTThreadGroup, kMemGI)(threadCount);
}

// Pairs with Create, which allocates under the same memory label. The object is gone when this
// returns.
void HLRTThreadGroup::Release()
{
    HLRTThreadGroup* self = this;
    ORRERY_DELETE(self, kMemGI);
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    Shutdown();
}

// Replaces the existing workers, if there are some, so a repeated call does not leave old threads
// running.
void HLRTThreadGroup::Init()
{
    Shutdown();
    m_Threads.resize_initialized((size_t)m_ThreadCount);
    m_Workers.resize_initialized((size_t)m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i] = ORRERY_NEW(Thread, kMemGI)();
        m_Workers[i] = ORRERY_NEW(TaskProcessorWrapper, kMemGI)();
    }
    LogStringMsg("Setting up %d worker threads for Enlighten.\n", m_ThreadCount);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        TaskProcessorWrapper* worker = m_Workers[i];
        // The wrapper must be complete before Run, because the new thread may read it at once.
        worker->task = nullptr;
        worker->thread = m_Threads[i];
        worker->start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        m_Threads[i]->Run(TUpdateFunction, worker, 0, -1);
    }
}

// Sleeps until start is signalled, runs one task, reports through done and repeats until told to
// quit.
void* HLRTThreadGroup::TUpdateFunction(void* userData)
{
    TaskProcessorWrapper* worker = static_cast<TaskProcessorWrapper*>(userData);
    Thread* thread = worker->thread;
    thread->SetPriority(kBelowNormalPriority);
    LogStringMsg("  Thread -> id: %llx -> priority: %d \n", (unsigned long long)(uintptr_t)Thread::GetCurrentThreadID(),
                 (int)kBelowNormalPriority);
    while (!thread->IsQuitSignaled())
    {
        worker->start.WaitForSignal();
        // Shutdown also wakes the worker through start, so quitting is checked again before a task
        // is looked for.
        if (thread->IsQuitSignaled())
            break;
        if (worker->task)
            worker->task->Run();
        worker->task = nullptr;
        // start is reset before done is signalled. Once done is set, Run may return and be called
        // again; a later reset could wipe out that new start signal and leave both sides waiting.
        worker->start.Reset();
        worker->done.Signal();
    }
    return nullptr;
}

// Hands one processor to each worker and blocks until they have finished. The array must hold at
// least as many entries as there are workers. The events serve one batch at a time, so calls must
// not overlap.
void HLRTThreadGroup::Run(Enlighten::TaskProcessor* processors, const char*)
{
    const int count = (int)m_Workers.size();
    for (int i = 0; i < count; ++i)
    {
        m_Workers[i]->task = &processors[i];
        // Clears the signal left from the last batch before the worker can set a new one;
        // otherwise the wait below could end early.
        m_Workers[i]->done.Reset();
        m_Workers[i]->start.Signal();
    }
    for (int i = 0; i < count; ++i)
        m_Workers[i]->done.WaitForSignal();
}

void HLRTThreadGroup::Shutdown()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        // Quit is set before the wake-up, so a sleeping worker sees it on waking. A busy worker
        // finishes its task and sees it at the top of its loop, even if it has reset start.
        m_Threads[i]->SignalQuit();
        m_Workers[i]->start.Signal();
        m_Threads[i]->WaitForExit(false);
    }
    // The wrappers are freed after the threads have exited, since a running worker still reads
    // them. Clearing the arrays then makes a second call do nothing.
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        ORRERY_DELETE(m_Threads[i], kMemGI);
        ORRERY_DELETE(m_Workers[i], kMemGI);
    }
    m_Threads.clear();
    m_Workers.clear();
}

void DynamicOutputTextures::ReleaseTextures()
{
    // Systems hold raw pointers into these pixels, so the textures stay alive while a use is
    // counted.
    if (useCount.load(std::memory_order_acquire) > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (PPtr<Texture2D>& t : textures)
    {
        if (Texture2D* texture = t)
            DestroySingleObject(texture);
        t = nullptr;
    }
}

AtlasedSystem::~AtlasedSystem()
{
    // Two uses go back because attaching calls GetSystemTexturePointer once for each of the two
    // output types.
    if (m_Outputs)
        m_Outputs->useCount.fetch_sub(2, std::memory_order_acq_rel);
}

void AtlasedSystem::UpdateGpuTexture()
{
    Enlighten::SystemSolutionSpace* space = GetSolutionSpace(0);
    if (!space || !space->AnyTextureUpdatesPending())
        return;
    // This writes into the atlas memory of the solver textures; the flags below leave the transfer
    // to UploadDirtyTextures. The albedo atlas in slot 2 is filled while attaching, so it is not
    // marked here.
    space->UpdateGpuTextures();
    if (!m_Outputs)
        return;
    for (int type = 0; type < 2; ++type)
    {
        m_Outputs->dirty[type] = 1;
        m_Outputs->written[type] = space->IsReadyForRendering(type) ? 1 : 0;
    }
}

// Built in place in memory from the kit's aligned allocator, so it has to be destroyed with
// Release, which runs the destructor and frees through the same allocator. Returns null if the
// allocation fails.
HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    void* memory = Geo::AlignedMalloc(sizeof(HLRTManager), 8, "HLRTManager (properties)");
    return memory ? new (memory) HLRTManager(properties) : nullptr;
}

void HLRTManager::Release()
{
    this->~HLRTManager();
    Geo::AlignedFree(this, "HLRTManager this");
}

void HLRTManager::Update()
{
    Enlighten::CpuUpdateManager::Update();
}

Enlighten::BaseSystem* HLRTManager::AllocateSystemInternal()
{
    // Systems are allocated as AtlasedSystem so that each can hold its m_Outputs and return its
    // uses when destroyed.
    void* memory = Geo::AlignedMalloc(sizeof(AtlasedSystem), 8, "AtlasedSystem");
    return memory ? new (memory) AtlasedSystem() : nullptr;
}

namespace
{
// Looks up the system by its hash and then the atlas by the system. systemOut is written even on
// failure: it is null for an unknown system but set for a known system without an atlas.
const EnlightenSystemAtlasInformation* FindAtlas(const Hash128& guid, const EnlightenSceneMapping& mapping,
                                                 const EnlightenSystemInformation** systemOut)
{
    const EnlightenSystemInformation* system = mapping.GetEnlightenSystemForInputSystemHash(guid);
    if (systemOut)
        *systemOut = system;
    return system ? mapping.GetSystemAtlas(system) : nullptr;
}

TextureFormat OutputFormat(int textureIndex, bool rgb9e5)
{
    return textureIndex == 0 && rgb9e5 ? kTexFormatRGB9e5Float : kTexFormatRGBA32;
}
} // namespace

// The pitch is that of an atlas row, not of the system's own width, because the next row of a
// system lies one full atlas row further on. Both formats use 4 bytes a texel, so an atlas size of
// 256 gives 1024. An unmapped system gives 0.
int EnlightenOutputAtlases::GetSystemTexturePitch(const Hash128& guid, int outputType,
                                                  const EnlightenSceneMapping& mapping) const
{
    const EnlightenSystemAtlasInformation* atlas = FindAtlas(guid, mapping, nullptr);
    if (!atlas)
        return 0;
    const int k = outputType == 1 ? 1 : 0;
    return atlas->atlasSize * GetBytesFromTextureFormat(OutputFormat(k, m_RGB9e5));
}

// Returns the address of the system's first texel in the atlas, creating the atlas and its
// textures on first need. Call it once per output type for a system: each call that finds an atlas
// counts as one use, and the system's destructor returns exactly two.
uint8_t* EnlightenOutputAtlases::GetSystemTexturePointer(const Hash128& guid, AtlasedSystem& system, int outputType,
                                                         const EnlightenSceneMapping& mapping,
                                                         const SystemCoreData* data)
{
    const EnlightenSystemInformation* info = nullptr;
    const EnlightenSystemAtlasInformation* atlas = FindAtlas(guid, mapping, &info);
    if (!atlas)
    {
        system.m_Outputs = nullptr;
        return nullptr;
    }
    // The reference is to the map's own slot, so assigning to it registers the new atlas. A new
    // entry gets no increment, so its starting count has to stand for this first use.
    DynamicOutputTextures*& outputs = m_Atlases[atlas->atlasHash];
    if (!outputs)
        outputs = ORRERY_NEW(DynamicOutputTextures, kMemGI)();
    else
        outputs->useCount.fetch_add(1, std::memory_order_acq_rel);

    const int k = outputType == 1 ? 1 : 0;
    if (outputs->textures[k].IsNull())
    {
        outputs->textures[k] = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize,
                                                  k == 0 ? kGITextureTypeIrradiance : kGITextureTypeDirectionality);
        // A fresh texture is marked for upload but not as written, since no solver result is in it
        // yet.
        outputs->dirty[k] = 1;
        outputs->written[k] = 0;
    }
    // The albedo is copied along with output type 1, so attaching a system does it once rather
    // than for both types.
    if (outputType == 1)
    {
        if (outputs->textures[2].IsNull())
            outputs->textures[2] = BuildSystemTexture(atlas->atlasSize, atlas->atlasSize, kGITextureTypeDirectionality);
        Texture2D* albedoAtlas = outputs->textures[2];
        const Geo::GeoRGBXTexture* rgb = data ? data->albedoTexture : nullptr;
        ImageReference target;
        if (albedoAtlas && rgb && rgb->GetWidth() > 0 && rgb->GetHeight() > 0)
        {
            albedoAtlas->UnshareTextureData();
            if (albedoAtlas->GetWriteImageReference(&target, 0, 0))
            {
                // The source is labelled with the atlas's own format, so the blit works between
                // equal formats. The cast drops const for the constructor; the pixels are just
                // read.
                const ImageReference source(rgb->GetWidth(), rgb->GetHeight(), rgb->GetWidth() * 4,
                                            albedoAtlas->GetTextureFormat(), const_cast<uint8_t*>(rgb->GetTexels()));
                target.BlitImage(info->atlasOffsetX, info->atlasOffsetY, source);
            }
            outputs->dirty[2] = 1;
            outputs->written[2] = 1;
        }
    }
    // Set before the null returns below, so the use already counted is still returned when the
    // system is destroyed.
    system.m_Outputs = outputs;
    Texture2D* texture = outputs->textures[k];
    if (!texture)
        return nullptr;
    // Must come before the pixel pointer is taken, since unsharing can move the data to a new
    // block.
    texture->UnshareTextureData();
    ImageReference pixels;
    if (!texture->GetWriteImageReference(&pixels, 0, 0))
        return nullptr;
    const int bytesPerPixel = GetBytesFromTextureFormat(texture->GetTextureFormat());
    if (info->atlasOffsetX < 0 || info->atlasOffsetY < 0 || info->atlasOffsetX >= pixels.GetWidth() ||
        info->atlasOffsetY >= pixels.GetHeight())
        return nullptr;
    // With offsets (16, 8), 1024 bytes a row and 4 bytes a texel this is 8 * 1024 + 16 * 4 = 8256
    // bytes in. Widening to size_t before multiplying keeps large atlases from overflowing an int.
    return pixels.GetImageData() + (size_t)info->atlasOffsetY * pixels.GetRowBytes() +
           (size_t)info->atlasOffsetX * bytesPerPixel;
}

bool EnlightenOutputAtlases::AttachSystemOutputs(HLRTManager& manager, AtlasedSystem& system, const Hash128& guid,
                                                 const SystemCoreData& data, const EnlightenSceneMapping& mapping,
                                                 int colorSpace)
{
    const Enlighten::RadSystemCore* core = data.radiosityCore;
    if (!core)
        return false;
    // Slots 0 and 1 are filled below; the other two output types stay null.
    Enlighten::IGpuTexture* textures[Enlighten::kOutputTypeCount] = {nullptr, nullptr, nullptr, nullptr};
    for (int type = 0; type < 2; ++type)
    {
        const int pitch = GetSystemTexturePitch(guid, type, mapping);
        uint8_t* pointer = GetSystemTexturePointer(guid, system, type, mapping, &data);
        // Has to follow the same rule as OutputFormat, or the solver would write texels in a
        // layout the atlas texture does not have.
        const int format = type == 0 && m_RGB9e5 ? Enlighten::kGpuTextureRGB9E5 : Enlighten::kGpuTextureRGBM;
        textures[type] = OrreryGPUTexture::Create(
            OrreryGPUTextureUpdater::Create(format, pitch, pointer, core->width, core->height, colorSpace, type));
    }
    Enlighten::SystemSolutionSpace* space = manager.AllocateSystemSolutionSpace(
        core, textures, m_RGB9e5 ? Enlighten::kOutputFormatRGB9E5 : Enlighten::kOutputFormatRGBM);
    if (!space)
    {
        // Without a solution space to take the textures they are released here. The atlas uses
        // stay counted through system.m_Outputs until the system is destroyed.
        for (Enlighten::IGpuTexture* t : textures)
            if (t)
                t->Release();
        return false;
    }
    system.SetSystemSolutionSpace(space);
    return true;
}

// An atlas texture is uploaded once per call, however many of its systems changed since the last
// one. Returns the number of uploads; a flag on a missing texture is cleared without being
// counted.
int EnlightenOutputAtlases::UploadDirtyTextures()
{
    int uploaded = 0;
    for (auto& entry : m_Atlases)
        for (int i = 0; i < DynamicOutputTextures::kCount; ++i)
        {
            if (!entry.second->dirty[i])
                continue;
            if (Texture2D* texture = entry.second->textures[i])
            {
                texture->Apply(false, false);
                ++uploaded;
            }
            entry.second->dirty[i] = 0;
        }
    return uploaded;
}

void EnlightenOutputAtlases::DestroyUnused()
{
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        if (it->second->useCount.load(std::memory_order_acquire) <= 0)
        {
            ORRERY_DELETE(it->second, kMemGI);
            // erase returns the next entry, so the iterator is advanced by hand just when nothing
            // was removed.
            it = m_Atlases.erase(it);
        }
        else
            ++it;
    }
}

// A system still alive would keep m_Outputs pointing at freed memory and touch it in its
// destructor, so systems have to be destroyed before this call.
void EnlightenOutputAtlases::Clear()
{
    for (auto& entry : m_Atlases)
    {
        // Every system was removed first: nothing references the textures.
        entry.second->useCount.store(0, std::memory_order_release);
        ORRERY_DELETE(entry.second, kMemGI);
    }
    m_Atlases.clear();
}

// Does not add an entry for an unknown hash, unlike the indexing in GetSystemTexturePointer. The
// atlas stays owned by the map, so the pointer is good until DestroyUnused or Clear removes it.
DynamicOutputTextures* EnlightenOutputAtlases::Find(const Hash128& atlasHash) const
{
    auto it = m_Atlases.find(atlasHash);
    return it == m_Atlases.end() ? nullptr : it->second;
}
