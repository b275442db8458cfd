/*
 * Serves short-lived memory by advancing an offset through one current buffer. When that buffer is
 * full or belongs to an earlier frame, it goes to the back of a pool, and a replacement comes from
 * the front or is newly made. An entry counts as free once its frame stamp is below the safe
 * frame, which ties everything here to the two global counters. SwapBuffers, called once per
 * frame, measures how often buffers were switched, derives a pool size from that and prunes what
 * stays unused.
 */
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace metal
{
// Starts one above the safe frame, so a buffer stamped in the first frame is not taken for
// finished.
std::atomic<int32_t> g_FrameCounter{1};
std::atomic<int32_t> g_SafeFrame{0};
} // namespace metal

namespace metal_scratch_detail
{
double SteadySeconds()
{
    using namespace std::chrono;
    // A steady clock cannot jump when the system time is changed, which keeps the statistics
    // window meaningful.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
double (*s_Clock)() = &SteadySeconds;
} // namespace metal_scratch_detail

void SetMetalScratchClock(double (*clock)())
{
    // Null restores the default clock. Replace the clock before creating scratch buffers, since
    // each one stores its window start from the clock in force at construction.
    metal_scratch_detail::s_Clock = clock != nullptr ? clock : &metal_scratch_detail::SteadySeconds;
}

MetalScratchBuffer::PoolEntry::PoolEntry(MetalScratchBufferType entryType, MTLRef<MTLBuffer> entryBuffer)
    : type(entryType)
{
    SetBuffer(std::move(entryBuffer));
}

void MetalScratchBuffer::PoolEntry::SetBuffer(MTLRef<MTLBuffer> newBuffer)
{
    // Capacity and contents are cached from the buffer and must change together with it. A failed
    // allocation leaves capacity 0, which Reserve then detects as "does not fit".
    buffer = std::move(newBuffer);
    capacity = buffer ? buffer->length() : 0;
    contents = buffer ? static_cast<uint8_t*>(buffer->contents()) : nullptr;
}

MetalScratchBuffer::MetalScratchBuffer(MetalScratchBufferType type, uint32_t minimumSize, uint32_t maximumBuffers,
                                       uint32_t minimumKept, MetalScratchBufferManager* manager)
    : m_Type(type), m_MinimumSize(minimumSize), m_MaximumBuffers(maximumBuffers), m_MinimumKept(minimumKept),
      m_WindowStart(metal_scratch_detail::s_Clock()), m_MinimumFree(int32_t(maximumBuffers)), m_Manager(manager)
{
    Clear();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Clear();
}

MTLRef<MTLBuffer> MetalScratchBuffer::AllocateBuffer(uint32_t size)
{
    // Requests up to the minimum get exactly the minimum; larger ones are rounded up to a power of
    // two, so 5 MiB with a 4 MiB minimum makes 8 MiB. In 32 bits the doubling would wrap to 0 for
    // sizes above 2 GiB and never end.
    uint64_t bytes = m_MinimumSize;
    if (m_MinimumSize < size)
    {
        bytes = 1;
        while (bytes < size)
            bytes <<= 1;
    }
    MTLDevice* device = metal::Device();
    MTLRef<MTLBuffer> buffer =
        device != nullptr ? MTLRef<MTLBuffer>::Adopt(device->newBufferWithLength(bytes, 0)) : MTLRef<MTLBuffer>();
    // Advances even if the allocation failed, so the number counts attempts; it starts at -1,
    // which makes the first label end in 0.
    ++m_LabelCounter;
    if (buffer)
    {
        char label[64];
        std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", int(m_Type), m_LabelCounter);
        buffer->setLabel(label);
    }
    return buffer;
}

MetalScratchBuffer::PoolEntry* MetalScratchBuffer::GetPool()
{
    // Entries are appended as they retire, so the front is the oldest. If the GPU may still use
    // that one, the others are no better and nothing is taken. On success the caller owns the
    // entry.
    if (m_Pool.empty() || m_Pool.front()->frame >= metal::SafeFrame())
        return nullptr;
    PoolEntry* entry = m_Pool.front();
    m_Pool.pop_front();
    entry->usedEnd = 0;
    return entry;
}

void MetalScratchBuffer::Resize(uint32_t size)
{
    if (m_Current != nullptr)
        m_Pool.push_back(m_Current);
    m_Current = nullptr;
    const size_t count = m_Pool.size();
    PoolEntry* taken = nullptr;
    // Without a statistic yet, reuse is tried at once. Otherwise the pool first grows to its
    // target size, even if a free entry exists.
    if (m_TargetCount == 0 || count >= m_TargetCount)
        taken = GetPool();
    if (taken != nullptr && taken->capacity >= size)
        m_Current = taken;
    else if (count < m_MaximumBuffers && taken == nullptr)
        m_Current = new PoolEntry(m_Type, AllocateBuffer(size));
    else
    {
        // The pool is at its maximum and nothing is free, so the oldest entry is taken anyway.
        // This needs a maximum of at least 1, or the pool could be empty here.
        if (taken == nullptr)
        {
            taken = m_Pool.front();
            m_Pool.pop_front();
        }
        // The entry is either too small or possibly in flight; giving it a fresh buffer avoids
        // writing over bytes the GPU may still read.
        taken->SetBuffer(AllocateBuffer(size));
        m_Current = taken;
    }
    m_Current->usedEnd = 0;
    m_Current->frame = metal::FrameCounter();
    ++m_SwitchesThisFrame;
}

namespace
{
uint32_t Align(uint32_t offset, uint32_t alignment)
{
    // Works for alignments that are not powers of two: offset 100 with alignment 64 gives 163 / 64
    // * 64 = 128. The sum is 64-bit so that it cannot wrap before the division.
    return alignment != 0 ? uint32_t((uint64_t(offset) + alignment - 1) / alignment * alignment) : offset;
}
} // namespace

uint8_t* MetalScratchBuffer::Reserve(uint32_t size, MetalScratchBufferArea* area, uint32_t alignment)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    uint32_t offset = Align(m_Current != nullptr ? m_Current->usedEnd : 0, alignment);
    // A new frame forces a switch even if there is room, because an entry has a single frame stamp
    // for all its ranges.
    if (m_Current == nullptr || m_Current->frame != metal::FrameCounter() ||
        uint64_t(offset) + size > m_Current->capacity)
    {
        Resize(size);
        offset = Align(m_Current->usedEnd, alignment);
    }
    // Still too small after the switch means that the allocation failed. The area is left
    // untouched.
    if (uint64_t(offset) + size > m_Current->capacity)
        return nullptr;
    if (area != nullptr)
    {
        if (area->buffer.get() != m_Current->buffer.get()) // no reference traffic for the same buffer
            area->buffer = m_Current->buffer;
        area->contents = m_Current->contents;
        area->offset = offset;
        area->size = size;
        area->frame = metal::FrameCounter();
    }
    m_Current->usedEnd = offset + size;
    return m_Current->contents + offset;
}

uint32_t MetalScratchBuffer::GetFreeBuffersNum() const
{
    const int32_t safe = metal::SafeFrame();
    // The current buffer is not in the pool and is therefore not counted.
    return uint32_t(std::count_if(m_Pool.begin(), m_Pool.end(), [&](const PoolEntry* e) { return e->frame < safe; }));
}

void MetalScratchBuffer::SwapBuffers()
{
    const int32_t frame = metal::FrameCounter();
    // Repeated calls within one frame must not count its switches or advance the prune tick twice.
    if (m_LastFrame == frame)
        return;
    m_LastFrame = frame;
    const double now = metal_scratch_detail::s_Clock();
    if (now - m_WindowStart >= 10.0)
    {
        m_WindowStart = now;
        m_StatFrames = m_StatTotal = 0;
    }
    if (m_SwitchesThisFrame != 0)
    {
        ++m_StatFrames;
        m_StatTotal += m_SwitchesThisFrame;
        m_SwitchesThisFrame = 0;
        // Only frames with a switch enter the average, so it is at least 1. Switches of 2 and 3
        // give 5 / 2 = 2 and a target of 6 buffers.
        m_AveragePerFrame = m_StatTotal / m_StatFrames;
        m_TargetCount = 3 * m_AveragePerFrame;
    }
    ProcessUnusedBufferStats();
}

void MetalScratchBuffer::ProcessUnusedBufferStats()
{
    // Pruning is considered on every 60th counted frame only.
    if (++m_PruneTick != 60)
        return;
    const int32_t free = int32_t(GetFreeBuffersNum());
    m_MinimumFree = std::min(free, m_MinimumFree);
    const int32_t minimum = m_MinimumFree;
    if (minimum >= 2)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Removes about a third at a time: 7 free buffers give (7 - 1) / 3 = 2, and 2 free ones
        // still give 1.
        int32_t remove = std::max(1, (minimum - 1) / 3);
        const int32_t safe = metal::SafeFrame();
        for (auto it = m_Pool.begin(); it != m_Pool.end() && remove > 0;)
        {
            // Checked before each removal, so the pool never shrinks below the kept minimum or the
            // target.
            if (m_Pool.size() <= m_MinimumKept || (m_TargetCount != 0 && m_Pool.size() <= m_TargetCount))
                break;
            if ((*it)->frame < safe)
            {
                delete *it;
                it = m_Pool.erase(it);
                --remove;
            }
            else
                ++it;
        }
    }
    m_MinimumFree = int32_t(m_MaximumBuffers);
    m_PruneTick = 0;
}

void MetalScratchBuffer::Clear()
{
    for (PoolEntry* entry : m_Pool)
        delete entry;
    m_Pool.clear();
    if (m_Current != nullptr)
    {
        // A current buffer that may be in flight is handed to the manager, which then owns it. The
        // manager must therefore outlive this object, whose destructor also comes through here.
        if (m_Current->frame < metal::SafeFrame() || m_Manager == nullptr)
            delete m_Current;
        else
            m_Manager->Park(m_Current);
    }
    m_Current = nullptr;
    m_MinimumFree = int32_t(m_MaximumBuffers);
    m_PruneTick = 0;
}

MetalScratchBufferManager::~MetalScratchBufferManager()
{
    // Forced, so that parked entries are deleted whatever their frame.
    PruneFreeBuffers(true);
}

void MetalScratchBufferManager::PruneFreeBuffers(bool force)
{
    // Unforced calls do work only in frames divisible by 10; on others they return without looking
    // at the list.
    if (!force && metal::FrameCounter() % 10 != 0)
        return;
    const int32_t safe = metal::SafeFrame();
    for (auto it = m_Parked.begin(); it != m_Parked.end();)
    {
        if (force || (*it)->frame < safe)
        {
            delete *it;
            it = m_Parked.erase(it);
        }
        else
            ++it;
    }
}
