// The OpenGL ES device's buffers and compute: vertex, index and compute buffers
// on pooled storage, their writes, compute programs, their constant buffers,
// resources, counters and dispatches.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gles_buffers_detail
{
// What a buffer's description makes of its storage.
DataBufferGLES::Usage UsageOf(const GfxBufferDesc& desc)
{
    // Any of these target bits decides the matter first, so a buffer flagged both as index and for
    // one of these uses still gets compute storage.
    if (desc.target & 0x7Cu)
        return DataBufferGLES::kCompute;
    // Index modes 0 to 2 map straight onto the usages that follow kStaticIndex, so mode 2 gives
    // kStaticIndex + 2. This depends on the usage enum keeping the order of the buffer modes.
    // Other modes fall back to dynamic storage.
    if (desc.target & kGfxBufferTargetIndex)
        return desc.mode >= 0 && desc.mode <= 2
                   ? DataBufferGLES::Usage(int(DataBufferGLES::kStaticIndex) + int(desc.mode))
                   : DataBufferGLES::kDynamicIndex;
    // Vertex modes 0 to 3 are cast unchanged, so the first four usages must be the vertex ones in
    // mode order.
    if (desc.target & kGfxBufferTargetVertex)
        return desc.mode >= 0 && desc.mode <= 3 ? DataBufferGLES::Usage(int(desc.mode))
                                                : DataBufferGLES::kDynamicVertex;
    return DataBufferGLES::kStaticVertex;
}

// Slots of four bytes each in the shared atomic counter buffer: 256 slots make 1024 bytes, and the
// highest valid counter offset is 1020.
constexpr int kCounterSlots = 256;
// Passed as a binding, this leaves the buffer unbound, while SetComputeBuffer still does the use
// tracking, the written mark and the counter.
constexpr int kNoBinding = 0x7FFFFFFF;
// Counters copied by buffer commands: the atomics must have landed for them too.
constexpr uint32_t kCounterCopyBarriers =
    gl::MemoryBarrierBit(gl::kBarrierAtomicCounter) | gl::MemoryBarrierBit(gl::kBarrierBufferUpdate);
constexpr uint32_t kBufferUpdateBarrier = gl::MemoryBarrierBit(gl::kBarrierBufferUpdate);
} // namespace gles_buffers_detail

using namespace gles_buffers_detail;

// Buffers.

void GfxDeviceGLES::EnsureBuffer(DataBufferGLES*& slot, size_t size, DataBufferGLES::Usage usage, bool clear,
                                 size_t writeOffset, size_t writeSize)
{
    // The slot is taken by reference: on return it may hold other storage than before, so callers
    // must read the pointer again. Storage is kept only if it survived the last context, is large
    // enough and is not in use by the GPU, which lets callers write to it at once.
    DataBufferGLES* old = slot;
    const bool stale = old != nullptr && m_BufferPool.IsStale(*old);
    if (old == nullptr || stale || old->GetSize() < size || m_BufferPool.IsInFlight(*old))
    {
        // The GPU keeps reading the old storage; it returns to the pool once that frame completes.
        slot = m_BufferPool.AcquireBuffer(size, usage, clear);
        // Storage from a lost context has no bytes left to carry over, so after such a loss the
        // new storage starts without the old contents.
        if (old != nullptr && !stale && old->HasStorage())
        {
            // Bytes the write does not replace would be lost with the old storage. The
            // written range itself is not copied, so writing it needs no wait for the copy;
            // nor is the pool's padding past the buffer's own size.
            const size_t kept = std::min({old->GetSize(), slot->GetSize(), size});
            // With 100 bytes kept and a write of 30 at offset 20, start is 20 and end is 50, so
            // bytes 0 to 19 and 50 to 99 are copied. A write that covers everything gives start 0
            // and end 100, and both copies have size 0.
            const size_t start = std::min(writeOffset, kept);
            // Comparing against kept - start, rather than adding first, keeps a very large
            // writeSize from overflowing. Start is at most kept, so the subtraction cannot wrap.
            const size_t end = writeSize >= kept - start ? kept : start + writeSize;
            slot->CopySubData(m_BufferPool, *old, 0, 0, start);
            slot->CopySubData(m_BufferPool, *old, end, end, kept - end);
            // The copy commands read the old storage, so it is marked as used before it goes back;
            // otherwise the pool could hand it out while the copy is still pending.
            old->RecordRender(m_BufferPool);
        }
        m_BufferPool.ReleaseBuffer(old);
    }
    // This usage is filled by the GPU, so the storage must exist before any CPU upload would have
    // allocated it.
    if (usage == DataBufferGLES::kGPUWrittenVertex)
        slot->EnsureStorage(size);
}

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, GfxUpdateBufferFlags)
{
    // Sizes from 1 to 2147483647 bytes are accepted. Callers must expect null for anything else.
    if (desc.size == 0 || desc.size > uint64_t(INT32_MAX))
    {
        ErrorStringMsg("OpenGL ES: buffer of %llu bytes refused", (unsigned long long)desc.size);
        return nullptr;
    }
    BufferGLES* buffer = new BufferGLES(desc);
    // The usage is fixed here and passed to every later EnsureBuffer call for this buffer, so
    // replacement storage is of the same kind as the first.
    buffer->m_Usage = UsageOf(desc);
    buffer->m_IsCompute = buffer->m_Usage == DataBufferGLES::kCompute;
    // Compute buffers without compute support have no storage.
    if (!buffer->m_IsCompute || m_Api.GetCaps().hasCompute)
    {
        // The cast loses nothing, since the size was checked against INT32_MAX above. Without
        // compute support this block is skipped and m_DataBuffer stays unset, which is why the
        // write methods test it for null.
        const size_t size = size_t(desc.size);
        // Compute storage is requested cleared, so a kernel that reads before anything was written
        // sees zeros. Other buffers skip that cost.
        EnsureBuffer(buffer->m_DataBuffer, size, buffer->m_Usage, buffer->m_IsCompute);
        if (desc.target & (kGfxBufferTargetAppend | kGfxBufferTargetCounter))
            EnsureBuffer(buffer->m_CounterBuffer, 4, DataBufferGLES::kCompute, true);
        // Immutable buffers are written once; the others may be written in parts later.
        buffer->m_ShadowHoldsContents =
            !buffer->m_IsCompute && desc.mode != kGfxBufferModeImmutable && !DataBufferGLES::CanCopy(m_Api);
        // Without GPU copies EnsureBuffer cannot carry bytes from old storage to new. The CPU copy
        // then has to be complete from the start, so it begins as zeros and is filled by each
        // write.
        if (buffer->m_ShadowHoldsContents)
            buffer->m_ShadowData.assign(size, 0);
        if (initialData != nullptr)
        {
            buffer->m_DataBuffer->Upload(m_BufferPool, 0, size, initialData);
            if (buffer->m_ShadowHoldsContents)
                std::memcpy(buffer->m_ShadowData.data(), initialData, size);
            GetFrameStats().AddBufferUpload(desc.target, size);
        }
        // The first of several buffers under one id keeps it.
        if (buffer->m_IsCompute && desc.computeBufferID.IsValid())
            m_ComputeBuffers.emplace(desc.computeBufferID.m_ID, buffer);
    }
    OnCreateBuffer(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, GfxUpdateBufferFlags)
{
    // The data must hold the buffer's full described size, since that many bytes are read whatever
    // the caller meant to change.
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    if (gl == nullptr || data == nullptr || gl->m_DataBuffer == nullptr)
        return;
    // The whole contents are replaced: storage the GPU still reads is traded, not waited for.
    // Shader writes still in flight would land over the new bytes.
    MemoryBarrierImmediate(gl->m_WriteStamp, kBufferUpdateBarrier);
    const size_t size = size_t(gl->GetDesc().size);
    EnsureBuffer(gl->m_DataBuffer, size, gl->m_Usage, false);
    gl->m_DataBuffer->Upload(m_BufferPool, 0, size, data);
    // The CPU copy has to follow every write, or a later partial write that moves to new storage
    // would bring back old bytes.
    if (gl->m_ShadowHoldsContents)
        std::memcpy(gl->m_ShadowData.data(), data, size);
    GetFrameStats().AddBufferUpload(gl->GetDesc().target, size);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    // Returns a pointer to the byte at offset, or null if nothing can be written. Each pointer
    // must be matched by one EndBufferWrite: until then m_Writing stays set and further calls
    // return null. A null result needs no matching call.
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    const size_t total = gl != nullptr ? size_t(gl->GetDesc().size) : 0;
    if (gl == nullptr || gl->m_Writing || gl->m_DataBuffer == nullptr || offset > total)
        return nullptr;
    // Size 0 means up to the end, and a longer range is cut: with 100 bytes in total, offset 80
    // and size 50 give 20. Comparing with total - offset avoids overflow, and the test above has
    // already ensured that offset is not past the end.
    if (size == 0 || size > total - offset)
        size = total - offset;
    // This is reached when offset equals the buffer's size: there is nothing left to write.
    if (size == 0)
        return nullptr;
    // EndBufferWrite gets only a byte count, so the offset is kept here for it.
    gl->m_WriteOffset = offset;
    const GfxBufferMode mode = gl->GetDesc().mode;
    if (m_Api.GetCaps().hasMapBufferRange && (mode == kGfxBufferModeDynamic || mode == kGfxBufferModeStreamOut))
    {
        // Kept bytes are copied, and mapped ones written, after what shaders wrote.
        MemoryBarrierImmediate(gl->m_WriteStamp, kBufferUpdateBarrier);
        // Unsynchronized mapping means GL does not wait for the GPU. Dynamic buffers rely on
        // EnsureBuffer to supply idle storage; sequential writers must not touch bytes they have
        // already handed over in this round. With explicit flushing, only the bytes that
        // EndBufferWrite flushes are sure to arrive.
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        if (mode == kGfxBufferModeDynamic)
        {
            // Only the written range is discarded: the rest of the buffer keeps its contents,
            // copied over when the storage has to change.
            const bool whole = offset == 0 && size == total;
            // Passing the range makes EnsureBuffer copy only the bytes around it if it trades
            // storage. It must run before Map, since the mapping belongs to the storage in the
            // slot at that moment.
            EnsureBuffer(gl->m_DataBuffer, total, gl->m_Usage, false, offset, size);
            access |= whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
        }
        else if (offset == 0)
        {
            // Sequential writes: a new round starts at 0 and may move to other storage;
            // later writes at higher offsets stay in it.
            EnsureBuffer(gl->m_DataBuffer, total, gl->m_Usage, false);
        }
        // The writing flags are set only after the mapping succeeded, so a failed one leaves the
        // buffer ready for another attempt.
        void* mapped = gl->m_DataBuffer->Map(offset, size, access);
        if (mapped == nullptr)
            return nullptr;
        gl->m_Mapped = true;
        gl->m_Writing = true;
        return mapped;
    }
    // Other buffers (and every buffer without mapped ranges) are written through a CPU copy.
    gl->m_ShadowData.resize(total);
    gl->m_Mapped = false;
    gl->m_Writing = true;
    return gl->m_ShadowData.data() + offset;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    // The byte count runs from the offset given to BeginBufferWrite, not from the start of the
    // buffer. Without an open write the call does nothing.
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    if (gl == nullptr || !gl->m_Writing)
        return;
    gl->m_Writing = false;
    const size_t total = size_t(gl->GetDesc().size);
    // The offset was checked against the total when the write began, so this cannot wrap. With 100
    // bytes in total and an offset of 80, a count of 50 becomes 20.
    bytesWritten = std::min(bytesWritten, total - gl->m_WriteOffset);
    GetFrameStats().AddBufferUpload(gl->GetDesc().target, bytesWritten);
    if (gl->m_Mapped)
    {
        // Flush offsets are relative to the mapped range, so 0 here stands for m_WriteOffset in
        // the buffer. The flush has to come before the unmap, because explicit flushing leaves
        // unflushed bytes undefined.
        gl->m_DataBuffer->FlushMappedRange(0, bytesWritten);
        gl->m_DataBuffer->Unmap(m_BufferPool);
        gl->m_Mapped = false;
        return;
    }
    // On the CPU path nothing has touched the GL buffer until now, so the barrier can wait until
    // here. It must precede both the upload and any copy EnsureBuffer makes.
    MemoryBarrierImmediate(gl->m_WriteStamp, kBufferUpdateBarrier);
    if (gl->m_ShadowHoldsContents)
    {
        // Nothing to copy from the old storage: new storage takes every byte from the CPU copy.
        const DataBufferGLES* before = gl->m_DataBuffer;
        // Declaring the whole buffer as written leaves EnsureBuffer no range to copy, which
        // matters because this device has no GPU copy.
        EnsureBuffer(gl->m_DataBuffer, total, gl->m_Usage, false, 0, total);
        // The pointer tells whether storage was traded: EnsureBuffer acquires the new object
        // before it releases the old one, so the two cannot share an address.
        const bool moved = gl->m_DataBuffer != before;
        // For a buffer of 100 bytes with 10 written at offset 40, unchanged storage gets bytes 40
        // to 49, while new storage gets all 100.
        const size_t offset = moved ? 0 : gl->m_WriteOffset;
        gl->m_DataBuffer->Upload(m_BufferPool, offset, moved ? total : bytesWritten, gl->m_ShadowData.data() + offset);
        return;
    }
    // Here the CPU copy is current only inside the written range, so the bytes around it come from
    // the old storage by GPU copy, and just the written part is uploaded.
    EnsureBuffer(gl->m_DataBuffer, total, gl->m_Usage, false, gl->m_WriteOffset, bytesWritten);
    gl->m_DataBuffer->Upload(m_BufferPool, gl->m_WriteOffset, bytesWritten,
                             gl->m_ShadowData.data() + gl->m_WriteOffset);
    // Immutable buffers are written once, so the CPU copy has no further use. Swapping with an
    // empty vector gives the memory back, which clear() would not do.
    if (gl->GetDesc().mode == kGfxBufferModeImmutable)
        std::vector<uint8_t>().swap(gl->m_ShadowData);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    if (gl == nullptr)
        return;
    // The device holds raw pointers to the buffer in its id map, in the counter owners and in the
    // list of unstamped writes. All of them have to go before the delete at the end.
    OnDeleteBuffer(gl);
    const ComputeBufferID id = gl->GetDesc().computeBufferID;
    auto it = m_ComputeBuffers.find(id.m_ID);
    // Another buffer created earlier under the same id may hold the entry, so it is erased only if
    // it points to this one.
    if (it != m_ComputeBuffers.end() && it->second == gl)
        m_ComputeBuffers.erase(it);
    if (gl->m_CounterSlot >= 0 && m_CounterOwners[gl->m_CounterSlot] == gl)
        m_CounterOwners[gl->m_CounterSlot] = nullptr;
    // The stamps are fields of the buffer. If their addresses stayed in the list, the next
    // StampWrites would write into freed memory.
    ForgetUnstampedWrite(&gl->m_WriteStamp);
    ForgetUnstampedWrite(&gl->m_CounterWriteStamp);
    // The storage goes back to the pool; draws of this frame may still read it.
    m_BufferPool.ReleaseBuffer(gl->m_DataBuffer);
    m_BufferPool.ReleaseBuffer(gl->m_CounterBuffer);
    if (gl->m_BufferTexture.IsValid())
    {
        // The buffer texture is owned by the buffer: the texture goes first, while its id still
        // finds it, and then the id itself is given back.
        DeleteTextureID(gl->m_BufferTexture, true);
        FreeTextureID(gl->m_BufferTexture);
    }
    delete gl;
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // The result is the GL name in pointer form, not an address. Writes may trade the storage, so
    // the name must be fetched again after each one.
    return buffer != nullptr ? reinterpret_cast<void*>(uintptr_t(static_cast<BufferGLES*>(buffer)->GetName()))
                             : nullptr;
}

void GfxDeviceGLES::OnPoolBufferDeleted(void* device, uint32_t name)
{
    // GL unbinds a deleted buffer from the vertex array, and its name may come back for another.
    GfxDeviceGLES* self = static_cast<GfxDeviceGLES*>(device);
    for (AttributeRecord& record : self->m_Attributes)
        if (record.buffer == name)
            record = AttributeRecord();
}

BufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    // Unknown ids give null without adding an entry, and callers treat that as nothing to bind.
    auto it = m_ComputeBuffers.find(id.m_ID);
    return it != m_ComputeBuffers.end() ? it->second : nullptr;
}

// Compute programs.

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    // Each early return hands back this handle without a program, so callers learn of a failure
    // from its object.
    ComputeProgramHandle handle;
    if (!m_Api.GetCaps().hasCompute || code == nullptr || codeSize == 0)
        return handle;
    // The code arrives as a length and need not end in a zero byte. The string adds one, because
    // glShaderSource without lengths reads up to the terminator.
    const std::string source(reinterpret_cast<const char*>(code), codeSize);
    const char* text = source.c_str();
    GLuint shader = m_Api.glCreateShader(GL_COMPUTE_SHADER);
    if (shader != 0)
    {
        m_Api.glShaderSource(shader, 1, &text, nullptr);
        m_Api.glCompileShader(shader);
    }
    // A failed check prints the driver's log and deletes the shader.
    if (!m_Api.CheckShader(shader))
        return handle;
    GLuint program = m_Api.glCreateProgram();
    if (program != 0)
    {
        m_Api.glAttachShader(program, shader);
        m_Api.glLinkProgram(program);
        m_Api.glDetachShader(program, shader);
    }
    // The linked program no longer needs the shader. As it is already detached, deleting it frees
    // it right away, whether or not the link succeeded.
    m_Api.glDeleteShader(shader);
    if (!m_Api.CheckProgram(program))
    {
        ErrorString("ERROR: Unable to link compute shader!");
        return handle;
    }
    // The handle carries the GL program name in its pointer field. GL does not use 0 as a program
    // name, so a null object can mean no program in all the methods below.
    handle.object = reinterpret_cast<void*>(uintptr_t(program));
    return handle;
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    if (name != 0)
    {
        // GL may give the name to a new program after deletion, so the device's own records of it
        // have to go first.
        ForgetProgram(name);
        m_Api.glDeleteProgram(name);
    }
    // The handle is cleared in the caller's variable, so destroying it a second time does nothing.
    program.object = nullptr;
}

void GfxDeviceGLES::SetComputeProgram(ComputeProgramHandle program)
{
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    if (name != 0)
        UseProgram(name);
}

void GfxDeviceGLES::SetComputeUniformValues(ComputeProgramHandle program, int location, int baseType, int rows,
                                            int columns, int arraySize, size_t byteSize, const void* data)
{
    // These entry points take the program by name, so it need not be current and the active
    // program is not disturbed. One function pointer is tested on behalf of the whole family.
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    if (name == 0 || data == nullptr || location < 0 || m_Api.glProgramUniform4fv == nullptr)
        return;
    // Parameters that are not arrays may come with an array size of 0, while GL wants a count of
    // at least 1.
    const int count = std::max(arraySize, 1);
    const long expected = long(rows) * long(columns) * long(count);
    // Each element counts as four bytes, whatever its type. An array of three float4 values
    // expects 4 * 1 * 3 = 12 elements and is matched by 48 bytes. Excess data is ignored because
    // GL reads only count values; too little is refused, as GL would read past its end.
    const long given = long(byteSize / 4);
    if (given > expected)
        WarningStringMsg("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                         "excess data is being discarded.",
                         int(given), int(expected));
    else if (given < expected)
    {
        ErrorStringMsg("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                       "uniform.",
                       int(given), int(expected));
        return;
    }
    const GLfloat* f = static_cast<const GLfloat*>(data);
    const GLint* i = static_cast<const GLint*>(data);
    const GLuint* u = static_cast<const GLuint*>(data);
    // The row count indexes the function tables below, so it must be from 1 to 4.
    if (rows < 1 || rows > 4)
        return;
    // Shader parameter types: half is float here, bool and short are ints.
    const bool isFloat = baseType == kShaderParamFloat || baseType == kShaderParamHalf;
    const bool isUnsigned = baseType == kShaderParamUInt;
    if (!isFloat)
    {
        // Integers go by rows, whatever the columns.
        void(GL_APIENTRY* const ints[4])(GLuint, GLint, GLsizei, const GLint*) = {
            m_Api.glProgramUniform1iv, m_Api.glProgramUniform2iv, m_Api.glProgramUniform3iv, m_Api.glProgramUniform4iv};
        void(GL_APIENTRY* const uints[4])(GLuint, GLint, GLsizei,
                                          const GLuint*) = {m_Api.glProgramUniform1uiv, m_Api.glProgramUniform2uiv,
                                                            m_Api.glProgramUniform3uiv, m_Api.glProgramUniform4uiv};
        if (isUnsigned)
            uints[rows - 1](name, location, count, u);
        else
            ints[rows - 1](name, location, count, i);
        return;
    }
    if (columns < 1 || columns > 4)
        return;
    // A single column is a vector whose length is the row count, so three rows pick
    // glProgramUniform3fv.
    if (columns == 1)
    {
        void(GL_APIENTRY* const vectors[4])(GLuint, GLint, GLsizei, const GLfloat*) = {
            m_Api.glProgramUniform1fv, m_Api.glProgramUniform2fv, m_Api.glProgramUniform3fv, m_Api.glProgramUniform4fv};
        vectors[rows - 1](name, location, count, f);
        return;
    }
    // Matrices by columns x rows; one row has no entry point.
    typedef void(GL_APIENTRY * MatrixFunc)(GLuint, GLint, GLsizei, GLboolean, const GLfloat*);
    // GL names matrix functions by columns first, and the table follows that: four columns and
    // three rows read matrices[2][2], which is glProgramUniformMatrix4x3fv.
    const MatrixFunc matrices[3][4] = {{nullptr, m_Api.glProgramUniformMatrix2fv, m_Api.glProgramUniformMatrix2x3fv,
                                        m_Api.glProgramUniformMatrix2x4fv},
                                       {nullptr, m_Api.glProgramUniformMatrix3x2fv, m_Api.glProgramUniformMatrix3fv,
                                        m_Api.glProgramUniformMatrix3x4fv},
                                       {nullptr, m_Api.glProgramUniformMatrix4x2fv, m_Api.glProgramUniformMatrix4x3fv,
                                        m_Api.glProgramUniformMatrix4fv}};
    // The null entries make a matrix with one row a silent no-op. Nothing is transposed, so the
    // data must already be laid out column by column.
    if (const MatrixFunc func = matrices[columns - 2][rows - 1])
        func(name, location, count, GL_FALSE, f);
}

void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& param, size_t byteSize,
                                      const void* data)
{
    // Reflection describes a vector as one row with its length in colCount, whereas
    // SetComputeUniformValues wants that length as rows. A float3 with rowCount 1 and colCount 3
    // is therefore passed as 3 rows and 1 column; a 4x4 matrix passes unchanged.
    const bool matrix = param.rowCount > 1;
    SetComputeUniformValues(program, param.offset, param.type, matrix ? param.rowCount : param.colCount,
                            matrix ? param.colCount : 1, param.arraySize, byteSize, data);
}

namespace
{
ComputeShaderParam ToComputeParam(const GpuProgramParameters::ValueParameter& v)
{
    ComputeShaderParam p;
    p.name = v.m_Name;
    p.type = int32_t(v.m_Type);
    // For uniforms outside a block this is the location that SetComputeUniform later hands to GL,
    // despite the field's name.
    p.offset = v.m_Index;
    p.arraySize = v.m_ArraySize;
    p.rowCount = v.m_RowCount;
    p.colCount = v.m_ColCount;
    return p;
}

ComputeShaderResource ToComputeResource(Tintwork::FastPropertyName name, int32_t bindPoint, int32_t counterOffset,
                                        int32_t counterBinding)
{
    ComputeShaderResource r;
    r.name = name;
    r.bindPoint = bindPoint;
    // A negative offset or binding marks a resource without a counter, and SetComputeBuffer then
    // skips its counter part.
    r.counter.offset = counterOffset;
    r.counter.bindIndex = counterBinding;
    return r;
}

ComputeShaderResource* FindByName(std::vector<ComputeShaderResource>& list, Tintwork::FastPropertyName name)
{
    // The result points into the vector, so it is valid only until the list is next changed.
    for (ComputeShaderResource& r : list)
        if (r.name == name)
            return &r;
    return nullptr;
}
} // namespace

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                                   void* constantBuffers, void* params, bool updateOnly)
{
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    if (name == 0)
        return;
    // Either pointer may be null to skip that output, but otherwise it must be a vector of exactly
    // this type, since the cast cannot check it. Both lists are added to rather than cleared, so
    // entries from earlier calls remain.
    auto* cbs = static_cast<std::vector<ComputeShaderCB>*>(constantBuffers);
    auto* uniforms = static_cast<std::vector<ComputeShaderParam>*>(params);
    // A full resolve rebuilds the kernel's lists from reflection. An update keeps the entries and
    // their order and refreshes only where they are bound.
    if (!updateOnly)
    {
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }
    // Constant buffers are cleared in both modes, because the loop below adds every block again in
    // both modes.
    kernel.cbs.clear();

    UseProgram(name);
    GpuProgramParameters reflected;
    UniformLocations locations;
    FillParamsBaseGLES(m_Api, name, reflected, nullptr, nullptr, locations);
    // The zeros remain if the query fails, and the clamp below keeps a negative value from turning
    // into a huge unsigned size.
    GLint groupSize[3] = {0, 0, 0};
    m_Api.glGetProgramiv(name, GL_COMPUTE_WORK_GROUP_SIZE, groupSize);
    for (int i = 0; i < 3; ++i)
        kernel.threadGroupSize[i] = uint32_t(std::max(groupSize[i], 0));

    if (uniforms != nullptr)
        for (const GpuProgramParameters::ValueParameter& v : reflected.GetValueParams())
            uniforms->push_back(ToComputeParam(v));

    for (const GpuProgramParameters::ConstantBuffer& block : reflected.GetConstantBuffers())
    {
        if (cbs != nullptr)
        {
            // Blocks are matched by name, so kernels that pass in the same list share one entry.
            // The first to describe a block sets its size, and parameters are filled in only while
            // the entry has none.
            auto it = std::find_if(cbs->begin(), cbs->end(),
                                   [&block](const ComputeShaderCB& cb) { return cb.name == block.m_Name; });
            if (it == cbs->end())
            {
                ComputeShaderCB added;
                added.name = block.m_Name;
                added.byteSize = block.m_Size;
                it = cbs->insert(cbs->end(), added);
            }
            if (it->params.empty())
                for (const GpuProgramParameters::ValueParameter& v : block.m_ValueParams)
                    it->params.push_back(ToComputeParam(v));
        }
        kernel.cbs.push_back(ToComputeResource(block.m_Name, block.m_BindIndex, -1, -1));
    }

    for (const GpuProgramParameters::BufferParameter& b : reflected.GetBufferParams())
    {
        if (!updateOnly)
        {
            // A full resolve puts all storage buffers among the inputs, including those the shader
            // writes.
            kernel.inBuffers.push_back(ToComputeResource(b.m_Name, b.m_Index, b.m_CounterOffset, b.m_CounterIndex));
            continue;
        }
        // An update cannot assume which list holds the buffer, so it looks among the inputs first
        // and then the outputs. A buffer in neither is left out.
        ComputeShaderResource* r = FindByName(kernel.inBuffers, b.m_Name);
        if (r == nullptr)
            r = FindByName(kernel.outBuffers, b.m_Name);
        if (r == nullptr)
            continue;
        // Without a counter binding the offset means nothing, so both are set to -1.
        const bool counter = b.m_CounterIndex >= 0;
        *r = ToComputeResource(b.m_Name, b.m_Index, counter ? b.m_CounterOffset : -1, counter ? b.m_CounterIndex : -1);
    }

    const std::vector<GpuProgramParameters::TextureParameter>& textures = reflected.GetTextureParams();
    if (!updateOnly)
    {
        for (const GpuProgramParameters::TextureParameter& t : textures)
        {
            kernel.textures.push_back(ToComputeResource(t.m_Name, t.m_Index, -1, -1));
            ComputeShaderBuiltinSampler sampler;
            // Each texture gets a sampler entry, even one that selects nothing, so that an index
            // refers to the same texture in both lists.
            sampler.sampler = uint32_t(-1);
            sampler.bindPoint = -1;
            kernel.builtinSamplers.push_back(sampler);
        }
    }
    else
    {
        // Walking backwards means an erase shifts only entries already handled. The decrement
        // inside the test lets the unsigned index stop after 0.
        for (size_t i = kernel.textures.size(); i-- > 0;)
        {
            auto it = std::find_if(textures.begin(), textures.end(),
                                   [&](const GpuProgramParameters::TextureParameter& t)
                                   { return t.m_Name == kernel.textures[i].name; });
            const bool hasSampler = i < kernel.builtinSamplers.size();
            // The linked program does not use this texture. Its sampler goes with it, or the later
            // samplers would belong to the wrong textures.
            if (it == textures.end())
            {
                kernel.textures.erase(kernel.textures.begin() + std::ptrdiff_t(i));
                if (hasSampler)
                    kernel.builtinSamplers.erase(kernel.builtinSamplers.begin() + std::ptrdiff_t(i));
                continue;
            }
            int32_t& binding = kernel.textures[i].bindPoint;
            // Only the low half is the texture unit, and the high half keeps what it held. A
            // binding of 0x00020005 with a reflected unit of 3 becomes 0x00020003.
            binding = int32_t((uint32_t(binding) & 0xFFFF0000u) | (uint32_t(it->m_Index) & 0xFFFFu));
            if (hasSampler)
                kernel.builtinSamplers[i].bindPoint = it->m_Index;
        }
    }

    // Images: the unit the shader bound them to (the image-buffer flag is not a bind point).
    for (const GpuProgramParameters::UAVParameter& u : reflected.GetUAVParams())
    {
        // An index of 0x40000002 gives unit 2.
        const int32_t unit = int32_t(uint32_t(u.m_Index) & ~0x40000000u);
        if (!updateOnly)
        {
            kernel.outBuffers.push_back(ToComputeResource(u.m_Name, unit, -1, -1));
            continue;
        }
        if (ComputeShaderResource* r = FindByName(kernel.outBuffers, u.m_Name))
            *r = ToComputeResource(u.m_Name, unit, -1, -1);
    }
}

// Compute constant buffers.

void GfxDeviceGLES::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                                 ConstantBufferHandle* outBuffers)
{
    if (outBuffers == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        // The output is emptied first, so entries skipped below do not keep whatever the caller's
        // array held.
        outBuffers[i] = ConstantBufferHandle();
        if (!m_Api.GetCaps().hasCompute || sizes == nullptr || sizes[i] == 0)
            continue;
        const ComputeBufferID id = CreateComputeBufferID();
        m_ComputeConstantBuffers[id.m_ID] = m_BufferPool.AcquireBuffer(sizes[i], DataBufferGLES::kUniform);
        // The handle carries an id, not a pointer to the storage. An update can therefore trade
        // the storage in the map while the caller's handle stays valid.
        outBuffers[i] = ConstantBufferHandle(reinterpret_cast<void*>(uintptr_t(id.m_ID)));
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    if (buffers == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        // Handles that are empty or already destroyed find no entry and are passed over.
        auto it = m_ComputeConstantBuffers.find(uint32_t(reinterpret_cast<uintptr_t>(buffers[i].object)));
        if (it == m_ComputeConstantBuffers.end())
            continue;
        m_BufferPool.ReleaseBuffer(it->second);
        m_ComputeConstantBuffers.erase(it);
        buffers[i] = ConstantBufferHandle();
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int* bindPoints)
{
    if (buffers == nullptr || bindPoints == nullptr)
        return;
    for (unsigned i = 0; i < count; ++i)
    {
        auto it = m_ComputeConstantBuffers.find(uint32_t(reinterpret_cast<uintptr_t>(buffers[i].object)));
        // A negative bind point skips the buffer altogether, with neither upload nor bind.
        if (bindPoints[i] < 0 || it == m_ComputeConstantBuffers.end())
            continue;
        // This is a reference into the map, so the trade below also replaces the entry that later
        // calls will find.
        DataBufferGLES*& buffer = it->second;
        // Storage lost with a context is replaced, and the values sent again.
        const bool stale = m_BufferPool.IsStale(*buffer);
        // Bit i of the mask marks buffer i as changed. The test against 32 keeps the shift within
        // the width of the mask.
        if ((stale || (i < 32 && (dirtyMask & (1u << i)))) && data != nullptr && sizes != nullptr && offsets != nullptr)
        {
            // A dispatch may still read the old values: they go into other storage.
            if (stale || m_BufferPool.IsInFlight(*buffer))
            {
                // The size is read before the release, because the buffer must not be touched once
                // it belongs to the pool again.
                const size_t size = buffer->GetSize();
                m_BufferPool.ReleaseBuffer(buffer);
                buffer = m_BufferPool.AcquireBuffer(size, DataBufferGLES::kUniform);
            }
            // Each buffer's values start at its own offset in the shared data. The clamp keeps a
            // larger source size from running past the storage.
            buffer->Upload(m_BufferPool, 0, std::min<size_t>(sizes[i], buffer->GetSize()), data + offsets[i]);
        }
        // Binding happens for unchanged buffers too, since other work may have used the bind point
        // and a trade changes the GL name.
        m_Api.glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(bindPoints[i]), buffer->GetName());
        // Marking the use is what makes the next update see the storage as in flight and write
        // elsewhere.
        buffer->RecordRender(m_BufferPool);
    }
}

// Compute resources.

void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    // The counts are limited to the capacity of the binding arrays, so a count that is too large
    // cannot read past them.
    const uint32_t textures = std::min<uint32_t>(bindings.textureCount, ComputeResourceBindings::kMaxComputeBindings);
    for (uint32_t i = 0; i < textures; ++i)
    {
        const TextureGLES* texture = FindTexture(bindings.textures[i]);
        if (texture == nullptr)
            continue;
        AddPendingBarrier(GetTextureWriteStamp(bindings.textures[i]), gl::kBarrierTextureFetch);
        // A built-in sampler's type sits in the high 16 bits of the texture's sampler entry.
        const uint32_t sampler =
            i < bindings.builtinSamplerCount ? uint32_t(bindings.builtinSamplers[i]) >> 16 : 0xFFFFu;
        BindTextureUnitWithSampler(bindings.textureBindPoints[i] & 0xFFFF, texture->texture, texture->target, sampler);
    }
    const uint32_t inputs = std::min<uint32_t>(bindings.inBufferCount, ComputeResourceBindings::kMaxComputeBindings);
    // Inputs are recorded as read by the GPU and not as written; the buffers among the outputs
    // below are the reverse.
    for (uint32_t i = 0; i < inputs; ++i)
        SetComputeBuffer(bindings.inBuffers[i], bindings.inBufferBindPoints[i], bindings.inBufferCounters[i], true,
                         false);
    const uint32_t outputs = std::min<uint32_t>(bindings.outCount, ComputeResourceBindings::kMaxComputeBindings);
    for (uint32_t i = 0; i < outputs; ++i)
    {
        // The image flag decides whether the texture or the buffer of this entry counts, and it is
        // removed to get the unit.
        const uint32_t point = bindings.outBindPoints[i];
        if (point & ComputeResourceBindings::kComputeBindingImage)
            SetImageTexture(bindings.outTextures[i], int(point & ~ComputeResourceBindings::kComputeBindingImage));
        else
            SetComputeBuffer(bindings.outBuffers[i], int(point), bindings.outCounters[i], false, true);
    }
}

void GfxDeviceGLES::SetComputeBuffer(ComputeBufferID id, int binding, const ComputeBufferCounter& counter,
                                     bool recordRender, bool markWritten)
{
    // An id without a buffer is ignored, so whatever was bound at that point stays there.
    BufferGLES* buffer = id.IsValid() ? FindComputeBuffer(id) : nullptr;
    if (buffer == nullptr || buffer->m_DataBuffer == nullptr)
        return;
    if (binding != kNoBinding)
    {
        // The barrier a read needs goes by how it reads: as storage, texels or an image.
        const uint32_t bits = uint32_t(binding);
        if ((bits & kBindingAsTextureMask) == 0)
        {
            m_Api.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(binding), buffer->GetName());
            AddPendingBarrier(buffer->m_WriteStamp, gl::kBarrierShaderStorage);
        }
        else
        {
            BindBufferTexture(*buffer, bits);
            if (bits & kBindingAsSampledTexture)
                AddPendingBarrier(buffer->m_WriteStamp, gl::kBarrierTextureFetch);
            if (bits & kBindingAsImage)
                AddPendingBarrier(buffer->m_WriteStamp, gl::kBarrierShaderImageAccess);
        }
    }
    // The buffer may feed an indirect call next, whichever way it is bound here, and such a call
    // reads its arguments as commands.
    if (buffer->GetDesc().target & kGfxBufferTargetIndirectArgs)
        AddPendingBarrier(buffer->m_WriteStamp, gl::kBarrierCommand);
    if (recordRender)
        buffer->RecordRender(m_BufferPool);
    // The stamp's address is only queued. StampWrites fills it in after this operation's barriers
    // are issued, so those barriers cannot be taken to cover writes that come after them.
    if (markWritten)
    {
        buffer->m_DataBuffer->RecordUpdate(m_BufferPool);
        m_UnstampedWrites.push_back(&buffer->m_WriteStamp);
    }
    if (counter.bindIndex < 0 || counter.offset < 0 || buffer->m_CounterBuffer == nullptr)
        return;
    // Counter offsets are in bytes: 8 is slot 2, 1024 would be slot 256 and is refused, and 6 is
    // refused because it is not a multiple of four.
    const int slot = counter.offset / 4;
    if (slot >= kCounterSlots || (counter.offset & 3) != 0)
    {
        ErrorStringMsg("OpenGL ES: atomic counter offset %d out of range", counter.offset);
        return;
    }
    buffer->m_CounterBinding = counter.bindIndex;
    buffer->m_CounterOffset = counter.offset;
    // The tests below trust the owner table, so slots that died with the old context must be
    // cleared before it is consulted.
    if (m_AtomicCounterBuffer != nullptr && m_BufferPool.IsStale(*m_AtomicCounterBuffer))
    {
        // Counters in the slots died with the context.
        m_BufferPool.ReleaseBuffer(m_AtomicCounterBuffer);
        m_AtomicCounterBuffer = nullptr;
        for (BufferGLES*& owner : m_CounterOwners)
            if (owner != nullptr)
            {
                owner->m_CounterSlot = -1;
                owner = nullptr;
            }
    }
    // All counters in use share this one buffer, since a shader finds its counter by an offset
    // within the binding. A buffer's own counter storage keeps the value while it has no slot.
    if (m_AtomicCounterBuffer == nullptr)
        m_AtomicCounterBuffer = m_BufferPool.AcquireBuffer(kCounterSlots * 4, DataBufferGLES::kAtomicCounter, true);
    // If buffer A holds slot 2 and buffer B now asks for offset 8, A's count is first copied to
    // A's own counter, and then B's count is copied into the slot. If B already holds the slot,
    // the value is in place and nothing is copied.
    BufferGLES* owner = m_CounterOwners[slot];
    if (owner != nullptr && owner != buffer)
    {
        // The slot's value belongs to its owner: it moves back into the owner's own counter,
        // once the atomics that counted it have landed.
        MemoryBarrierImmediate(owner->m_CounterWriteStamp, kCounterCopyBarriers);
        owner->m_CounterBuffer->CopySubData(m_BufferPool, *m_AtomicCounterBuffer, size_t(slot) * 4, 0, 4);
        owner->m_CounterSlot = -1;
        m_CounterOwners[slot] = nullptr;
    }
    if (owner != buffer)
    {
        const int previous = buffer->m_CounterSlot;
        // The buffer still owns another slot, so its newest count is there and not in its own
        // counter storage.
        if (previous >= 0 && m_CounterOwners[previous] == buffer)
        {
            MemoryBarrierImmediate(buffer->m_CounterWriteStamp, kCounterCopyBarriers);
            // The two ranges cannot overlap, which GL requires within one buffer: this buffer owns
            // the previous slot but not the new one, so they differ.
            m_AtomicCounterBuffer->CopySubData(m_BufferPool, *m_AtomicCounterBuffer, size_t(previous) * 4,
                                               size_t(slot) * 4, 4);
            m_CounterOwners[previous] = nullptr;
        }
        else
        {
            // Its own counter holds a copied value or one the CPU set: no shader wrote it.
            m_AtomicCounterBuffer->CopySubData(m_BufferPool, *buffer->m_CounterBuffer, 0, size_t(slot) * 4, 4);
        }
        // The owner table and m_CounterSlot must agree. The count lives in the shared buffer
        // exactly while both point at each other, and other methods test them to find it.
        m_CounterOwners[slot] = buffer;
        buffer->m_CounterSlot = slot;
    }
    else
        AddPendingBarrier(buffer->m_CounterWriteStamp, gl::kBarrierAtomicCounter);
    // Every draw or dispatch that binds a counter may count.
    m_UnstampedWrites.push_back(&buffer->m_CounterWriteStamp);
    // The whole shared buffer is bound, and the offset in the shader selects the slot.
    m_Api.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, GLuint(counter.bindIndex), m_AtomicCounterBuffer->GetName());
    m_AtomicCounterBuffer->RecordRender(m_BufferPool);
}

void GfxDeviceGLES::BindBufferTexture(BufferGLES& buffer, uint32_t binding)
{
    if (!m_Api.GetCaps().hasTextureBuffer || m_Api.glTexBuffer == nullptr)
    {
        ErrorStringMsg("OpenGL ES: binding %u reads a buffer as a texture, which this device cannot do",
                       binding & ~kBindingAsTextureMask);
        return;
    }
    constexpr GLenum kTextureBuffer = 0x8C2A;
    // A texture id of its own makes the texels reachable wherever a texture is (images included).
    TextureGLES* texture = FindTexture(buffer.m_BufferTexture);
    // This is the first use as a texture, or the earlier texture is gone. A valid id is reused
    // rather than replaced.
    if (texture == nullptr)
    {
        GLuint name = 0;
        m_Api.glGenTextures(1, &name);
        if (name == 0)
            return;
        if (!buffer.m_BufferTexture.IsValid())
            buffer.m_BufferTexture = CreateTextureID();
        texture = SetTexture(buffer.m_BufferTexture, kTextureBuffer, name);
        // What the kernels read and write: one float or uint per element.
        texture->format = kFormatR32_SFloat;
        texture->internalFormat = GetFormatDescGLES(kFormatR32_SFloat).internalFormat;
        // No buffer object has the name 0, so this forces the storage to be attached below.
        buffer.m_BufferTextureSource = 0;
    }
    const uint32_t storage = buffer.GetName();
    if (buffer.m_BufferTextureSource != storage)
    {
        // Pooled storage is traded while the GPU reads the old one, so the texture follows the current storage.
        BindTextureForEdit(texture->texture, kTextureBuffer);
        m_Api.glTexBuffer(kTextureBuffer, texture->internalFormat, storage);
        buffer.m_BufferTextureSource = storage;
    }
    // Both flags may be set at once. Sampling takes its unit from the low 16 bits; the image unit
    // is what remains without the flags.
    if (binding & kBindingAsSampledTexture)
        BindTextureUnit(int(binding & 0xFFFFu), texture->texture, kTextureBuffer);
    if (binding & kBindingAsImage)
        SetImageTexture(buffer.m_BufferTexture, int(binding & ~kBindingAsTextureMask));
}

void GfxDeviceGLES::SetImageTexture(TextureID id, int unit)
{
    TextureGLES* texture = id.m_ID != 0 ? FindTexture(id) : nullptr;
    if (texture == nullptr || m_Api.glBindImageTexture == nullptr || unit < 0)
        return;
    uint32_t name = 0, format = 0;
    // The format may be read from the texture bound on unit 0, and sRGB textures are written
    // through a linear view made there; what the kernel or draw samples there is bound again.
    const TextureUnitRecord sampled = m_TextureUnits[0];
    const bool bindable = ImageBindingOf(*texture, name, format);
    if (sampled.name != ~0u)
        BindTextureUnit(0, sampled.name, sampled.target);
    // Tested only after unit 0 is restored, because a failed lookup may have changed that unit as
    // well.
    if (!bindable)
        return;
    // The first use creates an entry with stamp 0, which means not written yet. Its address is
    // queued below, so the entry must not be removed before StampWrites unless it is also taken
    // off the list.
    uint64_t& stamp = m_TextureWriteStamps[id.m_ID];
    AddPendingBarrier(stamp, gl::kBarrierShaderImageAccess);
    m_UnstampedWrites.push_back(&stamp);
    const uint32_t target = texture->target;
    // For these targets every layer or face of level 0 is bound, so a shader can write to all of
    // them.
    const bool layered = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP ||
                         target == GL_TEXTURE_CUBE_MAP_ARRAY;
    m_Api.glBindImageTexture(GLuint(unit), name, 0, layered ? GL_TRUE : GL_FALSE, 0, GL_WRITE_ONLY, GLenum(format));
}

// Compute buffer data and counters.

void GfxDeviceGLES::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t destOffset)
{
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    const size_t total = gl != nullptr ? size_t(gl->GetDesc().size) : 0;
    // Size 0 means everything from destOffset on: offset 60 in a buffer of 100 gives 40. The min
    // keeps an offset past the end from wrapping, and the range check below then refuses it.
    if (size == 0)
        size = total - std::min(destOffset, total);
    // Sizes come from scripts: a range past the buffer is refused.
    if (gl == nullptr || gl->m_DataBuffer == nullptr || data == nullptr || destOffset > total ||
        size > total - destOffset)
    {
        ErrorString("OpenGL ES: compute buffer data out of range");
        return;
    }
    // Shader writes land first; the new bytes then replace them in place (the rest stays).
    MemoryBarrierImmediate(gl->m_WriteStamp, kBufferUpdateBarrier);
    // A partial upload may be the first write to this buffer, so room for all of it is made first.
    gl->m_DataBuffer->EnsureStorage(total);
    gl->m_DataBuffer->Upload(m_BufferPool, destOffset, size, data);
}

void GfxDeviceGLES::GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t srcOffset)
{
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    const size_t total = gl != nullptr ? size_t(gl->GetDesc().size) : 0;
    if (gl == nullptr || gl->m_DataBuffer == nullptr || dest == nullptr || srcOffset > total ||
        size > total - srcOffset || !m_Api.GetCaps().hasMapBufferRange)
    {
        ErrorString("OpenGL ES: compute buffer read out of range");
        return;
    }
    // Shader writes must land before the mapping reads them.
    MemoryBarrierImmediate(gl->m_WriteStamp, kBufferUpdateBarrier);
    // Without the unsynchronized flag this waits for the GPU to finish its work on the buffer, so
    // it can stall. If the mapping fails, dest is left as it was.
    if (const void* mapped = gl->m_DataBuffer->Map(srcOffset, size, GL_MAP_READ_BIT))
    {
        std::memcpy(dest, mapped, size);
        gl->m_DataBuffer->Unmap(m_BufferPool);
    }
}

void GfxDeviceGLES::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    BufferGLES* gl = static_cast<BufferGLES*>(buffer);
    if (gl == nullptr || gl->m_CounterBuffer == nullptr)
        return;
    // The value replaces what atomics counted: they land first.
    MemoryBarrierImmediate(gl->m_CounterWriteStamp, kBufferUpdateBarrier);
    // The value goes to the buffer's own counter and, if it owns a slot, to the slot too. With
    // just the first, a bound counter would go on from its old count.
    gl->m_CounterBuffer->Upload(m_BufferPool, 0, 4, &value);
    if (gl->m_CounterSlot >= 0 && m_CounterOwners[gl->m_CounterSlot] == gl)
        m_AtomicCounterBuffer->Upload(m_BufferPool, size_t(gl->m_CounterSlot) * 4, 4, &value);
}

void GfxDeviceGLES::CopyComputeBufferCount(GfxBuffer* src, GfxBuffer* dst, uint32_t dstOffset)
{
    BufferGLES* source = static_cast<BufferGLES*>(src);
    BufferGLES* dest = static_cast<BufferGLES*>(dst);
    // The sum is made in 64 bits: in 32 bits, an offset of 0xFFFFFFFF plus 4 would wrap to 3 and
    // pass the check.
    if (source == nullptr || dest == nullptr || source->m_CounterBuffer == nullptr || dest->m_DataBuffer == nullptr ||
        uint64_t(dstOffset) + 4 > dest->GetDesc().size)
        return;
    // The current count is in the shared buffer while the source owns a slot, and in its own
    // counter storage otherwise.
    const bool shared = source->m_CounterSlot >= 0 && m_CounterOwners[source->m_CounterSlot] == source;
    // The count in the shared slot is what atomics wrote; the copy also replaces shader writes of the destination.
    if (shared)
        MemoryBarrierImmediate(source->m_CounterWriteStamp, kCounterCopyBarriers);
    MemoryBarrierImmediate(dest->m_WriteStamp, kBufferUpdateBarrier);
    if (shared)
        dest->m_DataBuffer->CopySubData(m_BufferPool, *m_AtomicCounterBuffer, size_t(source->m_CounterSlot) * 4,
                                        dstOffset, 4);
    else
        dest->m_DataBuffer->CopySubData(m_BufferPool, *source->m_CounterBuffer, 0, dstOffset, 4);
}

// Random-write targets.

void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The cast turns a negative index into a very large one, so a single comparison rejects both
    // ends.
    if (uint32_t(index) >= 8)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteTextures[index] = texture;
    // A slot holds either a texture or a buffer, so setting one clears the other.
    m_RandomWriteBuffers[index] = ComputeBufferID();
    m_MaxRandomWriteIndex = std::max(m_MaxRandomWriteIndex, index);
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (uint32_t(index) >= 8)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = TextureID();
    m_MaxRandomWriteIndex = std::max(m_MaxRandomWriteIndex, index);
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    // Only slots up to the highest one set can hold anything, so the rest need no reset.
    for (int i = 0; i <= m_MaxRandomWriteIndex && i < 8; ++i)
    {
        m_RandomWriteBuffers[i] = ComputeBufferID();
        m_RandomWriteTextures[i] = TextureID();
    }
    // With -1, loops that run up to this index do nothing.
    m_MaxRandomWriteIndex = -1;
}

// Memory barriers.

void GfxDeviceGLES::IssueMemoryBarriers(uint32_t bits)
{
    if (m_Api.glMemoryBarrier != nullptr)
        m_Api.glMemoryBarrier(bits);
    // Each kind issued is recorded with the current counter value. The counter is not moved here:
    // callers must advance it afterwards, so that later writes get a higher stamp than these
    // barriers.
    for (int type = 0; type < gl::kMemoryBarrierTypeCount; ++type)
        if (bits & gl::MemoryBarrierBit(gl::MemoryBarrierType(type)))
            m_BarrierTimes[type] = m_BarrierCounter;
    m_PendingBarriers &= ~bits;
}

void GfxDeviceGLES::DoMemoryBarriers()
{
    if (m_PendingBarriers == 0)
        return;
    // Kinds outside the mask stay pending for an operation that allows them; the counter moves anyway.
    const uint32_t issued = m_PendingBarriers & m_BarrierMask;
    if (issued != 0)
        IssueMemoryBarriers(issued);
    ++m_BarrierCounter;
    m_BarrierMask = gl::kDrawBarrierMask;
}

void GfxDeviceGLES::MemoryBarrierImmediate(uint64_t stamp, uint32_t types)
{
    if (stamp == 0) // never written by a shader: the common case
        return;
    // Suppose the counter is 5 when a write is stamped. A barrier issued afterwards gets time 5
    // and moves the counter to 6, so 5 < 5 fails and no second barrier is needed. A write stamped
    // 6 after that needs a new one.
    uint32_t issued = 0;
    for (int type = 0; type < gl::kMemoryBarrierTypeCount; ++type)
        if ((types & gl::MemoryBarrierBit(gl::MemoryBarrierType(type))) && m_BarrierTimes[type] < stamp)
            issued |= gl::MemoryBarrierBit(gl::MemoryBarrierType(type));
    if (issued == 0)
        return;
    IssueMemoryBarriers(issued);
    ++m_BarrierCounter;
}

void GfxDeviceGLES::StampWrites(size_t first)
{
    // Every barrier issued so far has a time below the counter; the next one takes the counter.
    for (size_t i = first; i < m_UnstampedWrites.size(); ++i)
        *m_UnstampedWrites[i] = m_BarrierCounter;
    // Entries before first stay queued. The min matters if first lies past the end, where resize
    // would otherwise add null pointers.
    m_UnstampedWrites.resize(std::min(first, m_UnstampedWrites.size()));
}

void GfxDeviceGLES::ForgetUnstampedWrite(const uint64_t* stamp)
{
    // The same stamp may be queued several times, once for each binding, so all its entries are
    // removed.
    m_UnstampedWrites.erase(std::remove(m_UnstampedWrites.begin(), m_UnstampedWrites.end(), stamp),
                            m_UnstampedWrites.end());
}

uint64_t GfxDeviceGLES::GetTextureWriteStamp(TextureID id) const
{
    if (m_TextureWriteStamps.empty())
        return 0;
    // A plain find, so asking about a texture that no shader wrote does not add an entry for it.
    auto it = m_TextureWriteStamps.find(id.m_ID);
    return it != m_TextureWriteStamps.end() ? it->second : 0;
}

// Dispatch.

void GfxDeviceGLES::BindRandomWriteBuffers()
{
    // Random-write buffers are also at their slots, as for draws; kernels may write them.
    for (int slot = 0; slot <= m_MaxRandomWriteIndex && slot < 8; ++slot)
        if (m_RandomWriteBuffers[slot].IsValid())
            SetComputeBuffer(m_RandomWriteBuffers[slot], slot, ComputeBufferCounter(), true, true);
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z)
{
    Prepare();
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    if (name == 0 || !m_Api.GetCaps().hasCompute || x == 0 || y == 0 || z == 0)
        return;
    UseProgram(name);
    BindRandomWriteBuffers();
    // The order matters from here on. Binding has queued the barriers and the written stamps; the
    // barriers must be issued before the dispatch, and the stamps set after them, or this
    // dispatch's writes would count as already covered.
    SetBarrierMask(gl::kDispatchBarrierMask);
    DoMemoryBarriers();
    StampWrites(0);
    m_Api.glDispatchCompute(x, y, z);
    // The draw path makes its own program current again.
    if (m_ActiveProgram != nullptr)
        m_ActiveProgram->MarkNeedsUse();
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID argsBuffer,
                                           uint32_t argsOffset)
{
    Prepare();
    const GLuint name = GLuint(reinterpret_cast<uintptr_t>(program.object));
    // Three group counts at the offset; they come from scripts and must lie in the buffer.
    BufferGLES* args = FindArgumentsBuffer(argsBuffer, argsOffset, 12);
    if (name == 0 || args == nullptr || m_Api.glDispatchComputeIndirect == nullptr)
        return;
    UseProgram(name);
    BindRandomWriteBuffers();
    // The group counts are read as commands: arguments a shader wrote need the command barrier.
    AddPendingBarrier(args->m_WriteStamp, gl::kBarrierCommand);
    // DoMemoryBarriers holds back kinds outside the mask, so the command kind is added here, or
    // the barrier for the arguments would stay pending past this dispatch.
    SetBarrierMask(gl::kDispatchBarrierMask | gl::MemoryBarrierBit(gl::kBarrierCommand));
    DoMemoryBarriers();
    StampWrites(0);
    // With a buffer bound here, GL takes the argument as a byte offset into it. The binding is
    // dropped again right after the call.
    m_Api.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, args->GetName());
    m_Api.glDispatchComputeIndirect(GLintptr(argsOffset));
    m_Api.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    // The GPU reads the arguments some time after the call returns, so the storage is marked as in
    // use and a later write will not overwrite it early.
    args->RecordRender(m_BufferPool);
    if (m_ActiveProgram != nullptr)
        m_ActiveProgram->MarkNeedsUse();
}
