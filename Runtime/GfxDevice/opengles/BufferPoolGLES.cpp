/*
 * Wraps GL buffer objects and recycles them through a pool, so that data is not written into a
 * buffer which a running frame may still be reading. A lease starts in AcquireBuffer and ends in
 * ReleaseBuffer, which either frees the buffer at once or parks it in m_Pending until its last
 * drawn frame completes. The link between the two classes is a frame number: RecordRender stamps a
 * buffer with the pool's current frame, and IsInFlight compares that stamp with the last frame the
 * GPU finished. AdvanceFrame moves both numbers on, so it has to run once per frame, after that
 * frame's draws.
 */
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"

#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
GLenum UsageHint(DataBufferGLES::Usage usage)
{
    switch (usage)
    {
    case DataBufferGLES::kStaticVertex:
    case DataBufferGLES::kStaticIndex:
    case DataBufferGLES::kUnusedRole:
        return GL_STATIC_DRAW;
    case DataBufferGLES::kStreamVertex:
    case DataBufferGLES::kStreamIndex:
        return GL_STREAM_DRAW;
    case DataBufferGLES::kGPUWrittenVertex:
        return GL_STATIC_COPY;
    default:
        return GL_DYNAMIC_DRAW;
    }
}

// A scratch target: binding it disturbs no vertex array, index or uniform binding point.
// OpenGL ES 2.0 has no copy targets: there the array target, which vertex attributes
// do not read (each keeps the buffer it was set up with).
GLenum ScratchTarget(const ApiGLES& api)
{
    return api.GetLevel() >= kGfxLevelES3 ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
}
} // namespace

// Only a GL name is made here unless `clear` is set; m_HasStorage stays false and the first
// Upload, Map or copy into the buffer allocates the memory.
DataBufferGLES::DataBufferGLES(const ApiGLES& api, size_t size, Usage usage, bool clear)
    : m_Api(api), m_Size(size), m_Usage(usage)
{
    GLuint name = 0;
    m_Api.glGenBuffers(1, &name);
    m_Name = name;
    if (clear)
    {
        // Compute buffers start as zeros, as the GPU may read them before any write.
        const std::vector<uint8_t> zeros(m_Size, 0);
        const GLenum target = ScratchTarget(m_Api);
        m_Api.glBindBuffer(target, m_Name);
        m_Api.glBufferData(target, GLsizeiptr(m_Size), zeros.data(), UsageHint(m_Usage));
        m_Api.glBindBuffer(target, 0);
        m_HasStorage = true;
    }
}

DataBufferGLES::~DataBufferGLES()
{
    // A name of 0 marks an object that died with its context (ForgetName), so no GL call is made
    // for it.
    GLuint name = m_Name;
    if (name != 0 && m_Api.glDeleteBuffers != nullptr)
        m_Api.glDeleteBuffers(1, &name);
}

void DataBufferGLES::Upload(BufferPoolGLES& pool, size_t offset, size_t size, const void* data)
{
    const GLenum target = ScratchTarget(m_Api);
    // Testing the offset first keeps the subtraction from wrapping, and subtracting rather than
    // adding avoids overflow. With 256 bytes, offset 200 and size 100, 100 > 56 and the write is
    // dropped.
    if (offset > m_Size || size > m_Size - offset)
        return;
    m_Api.glBindBuffer(target, m_Name);
    // A first write that covers the whole buffer allocates and fills it in one call.
    if (!m_HasStorage && offset == 0 && size == m_Size)
        m_Api.glBufferData(target, GLsizeiptr(m_Size), data, UsageHint(m_Usage));
    else
    {
        // A partial first write needs the full storage before glBufferSubData can write into it;
        // the bytes outside the range stay undefined.
        if (!m_HasStorage)
            m_Api.glBufferData(target, GLsizeiptr(m_Size), nullptr, UsageHint(m_Usage));
        if (data != nullptr && size > 0)
            m_Api.glBufferSubData(target, GLintptr(offset), GLsizeiptr(size), data);
    }
    m_Api.glBindBuffer(target, 0);
    m_HasStorage = true;
    m_LastUpdateFrame = pool.GetCurrentFrame();
}

void DataBufferGLES::EnsureStorage(size_t size)
{
    const GLenum target = ScratchTarget(m_Api);
    // Storage only grows. Replacing it with glBufferData discards the old contents, so callers
    // that need them have to copy them first.
    if (m_HasStorage && m_Size >= size)
        return;
    m_Size = std::max(m_Size, size);
    m_Api.glBindBuffer(target, m_Name);
    m_Api.glBufferData(target, GLsizeiptr(m_Size), nullptr, UsageHint(m_Usage));
    m_Api.glBindBuffer(target, 0);
    m_HasStorage = true;
}

void* DataBufferGLES::Map(size_t offset, size_t size, uint32_t access)
{
    const GLenum target = ScratchTarget(m_Api);
    if (offset > m_Size || size > m_Size - offset || size == 0 || m_Api.glMapBufferRange == nullptr)
        return nullptr;
    // GL can only map a buffer that has storage, and one never written may have none yet.
    EnsureStorage(m_Size);
    m_Api.glBindBuffer(target, m_Name);
    void* mapped = m_Api.glMapBufferRange(target, GLintptr(offset), GLsizeiptr(size), access);
    // The mapping belongs to the buffer object and not to the target, so it survives the
    // unbinding; FlushMappedRange and Unmap bind the buffer again to reach it.
    m_Api.glBindBuffer(target, 0);
    // Remembered for Unmap, which does not count a read-only mapping as an update.
    m_MappedReadOnly = (access & GL_MAP_READ_BIT) && !(access & GL_MAP_WRITE_BIT);
    return mapped;
}

// As GL defines it, `offset` counts from the start of the mapped range, not of the buffer, and the
// range must have been mapped with GL_MAP_FLUSH_EXPLICIT_BIT.
void DataBufferGLES::FlushMappedRange(size_t offset, size_t size)
{
    const GLenum target = ScratchTarget(m_Api);
    if (m_Api.glFlushMappedBufferRange == nullptr || size == 0)
        return;
    m_Api.glBindBuffer(target, m_Name);
    m_Api.glFlushMappedBufferRange(target, GLintptr(offset), GLsizeiptr(size));
    m_Api.glBindBuffer(target, 0);
}

void DataBufferGLES::Unmap(BufferPoolGLES& pool)
{
    const GLenum target = ScratchTarget(m_Api);
    m_Api.glBindBuffer(target, m_Name);
    m_Api.glUnmapBuffer(target);
    m_Api.glBindBuffer(target, 0);
    if (!m_MappedReadOnly)
        m_LastUpdateFrame = pool.GetCurrentFrame();
    m_MappedReadOnly = false;
}

void DataBufferGLES::CopySubData(BufferPoolGLES& pool, const DataBufferGLES& source, size_t sourceOffset,
                                 size_t destOffset, size_t size)
{
    // A source without storage has no bytes to give, and both ranges must lie inside their
    // buffers; otherwise nothing is copied and no storage is made.
    if (size == 0 || !source.m_HasStorage || sourceOffset > source.m_Size || size > source.m_Size - sourceOffset ||
        destOffset > m_Size || size > m_Size - destOffset)
        return;
    EnsureStorage(m_Size);
    if (m_Api.glCopyBufferSubData == nullptr)
    {
        // No copies on the GPU (OpenGL ES 2.0): through memory, read from a mapped range.
        if (!CanCopy(m_Api))
        {
            // Once: a frame loop would repeat it for every partial write.
            static bool s_Reported = false;
            if (!s_Reported)
                ErrorString("OpenGL ES: buffer contents cannot be copied on this device; the bytes a partial "
                            "write keeps are lost");
            s_Reported = true;
            return;
        }
        const GLenum target = ScratchTarget(m_Api);
        // The bytes go through memory so that the source is unmapped before the destination is
        // bound to the same target. GL also refuses glBufferSubData on a mapped buffer, which
        // matters when both are one object.
        std::vector<uint8_t> bytes(size);
        m_Api.glBindBuffer(target, source.m_Name);
        const void* mapped = m_Api.glMapBufferRange(target, GLintptr(sourceOffset), GLsizeiptr(size), GL_MAP_READ_BIT);
        // When the mapping fails the destination keeps its contents and its update frame.
        if (mapped != nullptr)
        {
            std::memcpy(bytes.data(), mapped, size);
            m_Api.glUnmapBuffer(target);
            m_Api.glBindBuffer(target, m_Name);
            m_Api.glBufferSubData(target, GLintptr(destOffset), GLsizeiptr(size), bytes.data());
            m_LastUpdateFrame = pool.GetCurrentFrame();
        }
        m_Api.glBindBuffer(target, 0);
        return;
    }
    m_Api.glBindBuffer(GL_COPY_READ_BUFFER, source.m_Name);
    m_Api.glBindBuffer(GL_COPY_WRITE_BUFFER, m_Name);
    m_Api.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, GLintptr(sourceOffset), GLintptr(destOffset),
                              GLsizeiptr(size));
    m_Api.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    m_Api.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    m_LastUpdateFrame = pool.GetCurrentFrame();
}

bool DataBufferGLES::CanCopy(const ApiGLES& api)
{
    return api.glCopyBufferSubData != nullptr || api.GetCaps().hasMapBufferRange;
}

// This stamp is what IsInFlight and PruneFreeBuffers read. A draw that skips it leaves the pool
// free to hand the buffer out while the GPU still uses it.
void DataBufferGLES::RecordRender(const BufferPoolGLES& pool)
{
    m_LastRenderFrame = pool.GetCurrentFrame();
}

void DataBufferGLES::RecordUpdate(const BufferPoolGLES& pool)
{
    m_LastUpdateFrame = pool.GetCurrentFrame();
}

DataBufferGLES* BufferPoolGLES::AcquireBuffer(size_t size, DataBufferGLES::Usage usage, bool clear)
{
    // The usage indexes m_Free below, so a value outside the enum must be replaced first.
    if (usage < 0 || usage >= DataBufferGLES::kUsageCount)
    {
        ErrorStringMsg("ERROR: Invalid DataBufferGLES usage: %d", int(usage));
        usage = DataBufferGLES::kDynamicVertex;
    }
    std::multimap<size_t, DataBufferGLES*>& free = m_Free[usage];
    // Compute buffers are reused at their exact size only; others up to half as large again.
    const size_t limit = usage == DataBufferGLES::kCompute ? size : std::max(size * 3 / 2, kMinBufferSize);
    // The smallest free buffer that fits is taken if it is within the limit. A request for 100
    // bytes accepts 100 to 150; one for 20 accepts up to 64, the minimum size, rather than 30.
    auto it = free.lower_bound(size);
    if (it != free.end() && it->first <= limit)
    {
        DataBufferGLES* buffer = it->second;
        // The extracted node still carries the old pointer, which is not read again: AddFree
        // overwrites key and value before inserting it.
        m_SpareNodes.push_back(free.extract(it));
        if (clear)
        {
            // Only the requested bytes are zeroed; the tail of a larger reused buffer keeps its
            // old contents.
            const std::vector<uint8_t> zeros(size, 0);
            buffer->Upload(*this, 0, size, zeros.data());
        }
        return buffer;
    }
    DataBufferGLES* buffer = new DataBufferGLES(
        m_Api, usage == DataBufferGLES::kCompute ? size : std::max(size, kMinBufferSize), usage, clear);
    // Ties the buffer to the present context; once InvalidateAll raises the pool's generation,
    // IsStale is true for it.
    buffer->SetGeneration(m_Generation);
    return buffer;
}

// Ends a lease: the caller must not use the pointer afterwards, since the buffer may be deleted
// here or handed to someone else.
void BufferPoolGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    if (IsStale(*buffer))
    {
        // Its name died with an earlier context: nothing to delete, nothing to reuse.
        buffer->ForgetName();
        delete buffer;
        return;
    }
    if (IsInFlight(*buffer))
        m_Pending.push_back(buffer);
    else
        AddFree(buffer);
}

void BufferPoolGLES::AddFree(DataBufferGLES* buffer)
{
    std::multimap<size_t, DataBufferGLES*>& free = m_Free[buffer->GetUsage()];
    if (m_SpareNodes.empty())
    {
        free.emplace(buffer->GetSize(), buffer);
        return;
    }
    FreeNode node = std::move(m_SpareNodes.back());
    m_SpareNodes.pop_back();
    // The key is the present size, which EnsureStorage may have raised since the buffer was
    // leased.
    node.key() = buffer->GetSize();
    node.mapped() = buffer;
    free.insert(std::move(node));
}

// With current frame 10 and completed frame 7, a buffer drawn in frame 8 is in flight and one
// drawn in frame 7 is not. Frames start at 4, so the initial stamp 0 means never drawn and does
// not count as in flight.
bool BufferPoolGLES::IsInFlight(const DataBufferGLES& buffer) const
{
    const uint32_t rendered = buffer.GetLastRenderFrame();
    return rendered <= m_CurrentFrame && m_LastCompletedFrame < rendered;
}

void BufferPoolGLES::AdvanceFrame()
{
    if (m_Api.glFenceSync != nullptr && m_Api.glClientWaitSync != nullptr && m_Api.glDeleteSync != nullptr)
    {
        // Oldest first; the first unfinished frame ends the walk.
        size_t done = 0;
        for (; done < m_Fences.size(); ++done)
        {
            GLsync sync = static_cast<GLsync>(m_Fences[done].sync);
            // A timeout of 0 only polls, so this walk does not stall the CPU.
            const GLenum status = m_Api.glClientWaitSync(sync, 0, 0);
            if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
                break;
            m_LastCompletedFrame = m_Fences[done].frame;
            m_Api.glDeleteSync(sync);
        }
        m_Fences.erase(m_Fences.begin(), m_Fences.begin() + std::ptrdiff_t(done));
        // The fence goes in before m_CurrentFrame is raised, so it carries the number of the frame
        // whose commands it follows.
        m_Fences.push_back({m_Api.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
        // The CPU waits rather than run further ahead of the GPU: the buffers in
        // flight, and so the pool, stay within what that many frames use.
        while (m_Fences.size() > kMaxFramesInFlight)
        {
            GLsync sync = static_cast<GLsync>(m_Fences.front().sync);
            // The flush bit sends the fence to the GPU; without it the wait could be for a command
            // that was never submitted. With fences for frames 4, 5 and 6, the wait is for frame
            // 4.
            const GLenum status = m_Api.glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, kFrameWaitNanoseconds);
            if (status != GL_ALREADY_SIGNALED && status != GL_CONDITION_SATISFIED)
                break; // a lost or hung GPU: the frames stay in flight rather than block the player
            m_LastCompletedFrame = m_Fences.front().frame;
            m_Api.glDeleteSync(sync);
            m_Fences.erase(m_Fences.begin());
        }
    }
    else
        ++m_LastCompletedFrame; // without fences the GPU is taken to finish within four frames
    ++m_CurrentFrame;
    // Runs after both frame numbers have moved, so buffers of frames found complete above become
    // free in this same call.
    for (size_t i = 0; i < m_Pending.size();)
    {
        if (IsInFlight(*m_Pending[i]))
        {
            ++i;
            continue;
        }
        AddFree(m_Pending[i]);
        // The last entry fills the gap and `i` stays put, so the moved entry is tested next; the
        // order of m_Pending carries no meaning.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
    }
    if (m_CurrentFrame % 10 == 0)
        PruneFreeBuffers();
}

void BufferPoolGLES::PruneFreeBuffers()
{
    for (std::multimap<size_t, DataBufferGLES*>& free : m_Free)
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Large buffers go sooner: 59 idle frames, one fewer for every 6000 bytes, at least 9.
            const float idle = float(m_CurrentFrame - buffer->GetLastRenderFrame()) +
                               std::min(float(buffer->GetSize()) * 0.00016666666f, 50.0f);
            if (idle >= 59.0f && !IsInFlight(*buffer))
            {
                Delete(buffer);
                it = free.erase(it);
            }
            else
                ++it;
        }
}

size_t BufferPoolGLES::GetFreeCount() const
{
    size_t count = 0;
    for (const auto& free : m_Free)
        count += free.size();
    return count;
}

// The observer is told before the object goes, while the name is still known. A forgotten name is
// 0 and is not reported.
void BufferPoolGLES::Delete(DataBufferGLES* buffer)
{
    if (m_DeleteObserver != nullptr && buffer->GetName() != 0)
        m_DeleteObserver(m_DeleteContext, buffer->GetName());
    delete buffer;
}

// Covers pending and free buffers only; leased ones stay with their users. Without deleteObjects
// the names are forgotten first, so neither the observer nor GL is called.
void BufferPoolGLES::Clear(bool deleteObjects)
{
    auto destroy = [this, deleteObjects](DataBufferGLES* buffer)
    {
        if (!deleteObjects)
            buffer->ForgetName();
        Delete(buffer);
    };
    for (DataBufferGLES* buffer : m_Pending)
        destroy(buffer);
    m_Pending.clear();
    for (auto& free : m_Free)
    {
        for (auto& entry : free)
            destroy(entry.second);
        free.clear();
    }
    // Fences of a lost context are gone with it: never polled again.
    if (deleteObjects && m_Api.glDeleteSync != nullptr)
        for (const Fence& fence : m_Fences)
            m_Api.glDeleteSync(static_cast<GLsync>(fence.sync));
    m_Fences.clear();
}
