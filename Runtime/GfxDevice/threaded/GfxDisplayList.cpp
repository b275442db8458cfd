/*
 * Keeps a recorded run of command bytes and refreshes the shader property values inside it before
 * a replay. PatchImmediate resolves the values and writes them straight into the recording. The
 * threaded path splits that in two: WriteParameters resolves the values into a stream, and Patch
 * later reads them back and copies them to their recorded offsets. The stream carries no offsets
 * or counts, so both halves must walk the same patch list in the same order with the same sizes.
 */
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace gfx_display_list_detail
{
// The destination is either a place in the recorded bytes or a slot in a stream block, so a patch
// function must not depend on which one it is given.
typedef void PatchFunction(const GfxPatch&, uint8_t*, const BuiltinShaderParamValues&, const ShaderPropertySheet&);

// Indexed by patch type, as is kElementSizes below; the entries of both must stay in the order of
// the GfxPatchInfo type constants.
PatchFunction* const kPatchFunctions[GfxPatchInfo::kTypeCount] = {
    &PatchFloatProperty, &PatchVectorProperty, &PatchMatrixProperty, &PatchTextureProperty, &PatchBufferProperty};
const size_t kElementSizes[GfxPatchInfo::kTypeCount] = {4, 16, 64, sizeof(GfxTextureParam), sizeof(uint32_t)};

// Elements per patch: m_Count for values, one for textures and buffers.
uint32_t PatchElements(int type, const GfxPatch& patch)
{
    // Relies on the value types being numbered below kTypeTexture.
    return type < GfxPatchInfo::kTypeTexture ? patch.m_Count : 1u;
}

size_t BlockSize(const GfxPatchInfo& info, int type)
{
    // Vector patches with counts 3 and 1 give 4 elements, so a block of 64 bytes.
    size_t elements = 0;
    for (const GfxPatch& patch : info.patches[type])
        elements += PatchElements(type, patch);
    return elements * kElementSizes[type];
}

bool FitsIn(const GfxPatch& patch, int type, size_t size)
{
    // The offset is compared first and then subtracted, so a huge offset cannot wrap an addition
    // and pass. With size 100, offset 90 and 3 floats, 12 bytes exceed the remaining 10 and the
    // patch is rejected.
    const size_t bytes = PatchElements(type, patch) * kElementSizes[type];
    return patch.m_BufferOffset <= size && bytes <= size - patch.m_BufferOffset;
}

// Copies up to m_Count elements of the kind and returns how many it copied.
uint32_t PatchPropertyImpl(const GfxPatch& patch, uint8_t* destination, size_t elementSize, ShaderPropertyType kind,
                           const BuiltinShaderParamValues& builtins, const ShaderPropertySheet& properties)
{
    const Tintwork::FastPropertyName name{patch.m_NameIndex};
    const uint8_t* source = nullptr;
    size_t available = 0;
    if (name.IsBuiltin())
    {
        const size_t index = size_t(name.BuiltinIndex());
        const uint8_t* table = nullptr;
        size_t tableBytes = 0;
        if (name.BuiltinKind() == Tintwork::kBuiltinKindVector)
        {
            table = reinterpret_cast<const uint8_t*>(builtins.GetVectorParams());
            tableBytes = sizeof(Vector4f) * kShaderVecBuiltinCount;
            source = table + index * sizeof(Vector4f);
        }
        else if (name.BuiltinKind() == Tintwork::kBuiltinKindMatrix)
        {
            table = reinterpret_cast<const uint8_t*>(builtins.GetMatrixParams());
            tableBytes = sizeof(Matrix4x4f) * kShaderMatBuiltinCount;
            source = table + index * sizeof(Matrix4x4f);
        }
        // An index past the table leaves available at 0. An array that starts near the end gets
        // only the elements up to it: 2 vectors from the second last index, even if the patch
        // wants 4.
        if (table != nullptr && source < table + tableBytes)
            available = size_t(table + tableBytes - source) / elementSize;
    }
    else
    {
        int offset = patch.m_SourceOffset;
        int count = patch.m_SourceCount;
        if (offset < 0)
        {
            // Not found while recording: looked up by name at every replay.
            const int index = properties.FindPropertyIndex(name, kind);
            offset = index >= 0 ? properties.GetValueOffset(index) : -1;
            count = index >= 0 ? properties.GetArraySize(index) : 0;
        }
        const size_t values = properties.GetValueBufferSize();
        if (offset >= 0 && size_t(offset) <= values)
        {
            source = properties.GetValueBuffer() + offset;
            // A negative count is raised to 0 before the cast, which would otherwise make it
            // enormous. The buffer's end limits it too: with 100 bytes of values, offset 80 and
            // 16-byte elements, only 1 is available.
            available = std::min(size_t(std::max(count, 0)), (values - size_t(offset)) / elementSize);
        }
    }
    // May be less than m_Count; the callers fill the remainder with their own default.
    const uint32_t copied = uint32_t(std::min<size_t>(available, patch.m_Count));
    if (copied != 0)
        std::memcpy(destination, source, copied * elementSize);
    return copied;
}
} // namespace gfx_display_list_detail

using namespace gfx_display_list_detail;

void PatchFloatProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                        const ShaderPropertySheet& properties)
{
    const uint32_t copied = PatchPropertyImpl(patch, destination, 4, kShaderPropFloat, builtins, properties);
    // Clears what the source did not supply, so no bytes of an earlier replay or of the stream
    // remain. With m_Count 4 and 1 copied, the last 12 bytes become zero.
    std::memset(destination + copied * 4, 0, (patch.m_Count - copied) * 4);
}

void PatchVectorProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties)
{
    const uint32_t copied = PatchPropertyImpl(patch, destination, 16, kShaderPropVector, builtins, properties);
    std::memset(destination + copied * 16, 0, (patch.m_Count - copied) * 16);
}

void PatchMatrixProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                         const ShaderPropertySheet& properties)
{
    const uint32_t copied = PatchPropertyImpl(patch, destination, 64, kShaderPropMatrix, builtins, properties);
    // Missing matrices become identity, not zero as for floats and vectors.
    Matrix4x4f identity;
    identity.SetIdentity();
    for (uint32_t i = copied; i < patch.m_Count; ++i)
        std::memcpy(destination + i * 64, &identity, 64);
}

void PatchTextureProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues& builtins,
                          const ShaderPropertySheet& properties)
{
    const Tintwork::FastPropertyName name{patch.m_NameIndex};
    Tintwork::TexEnv env;
    bool found = false;
    // A sheet texture is read only through its recorded offset; a negative one is not looked up by
    // name and ends in the not-found branch.
    if (name.IsBuiltin() && name.BuiltinKind() == Tintwork::kBuiltinKindTexEnv &&
        name.BuiltinIndex() < kShaderTexEnvBuiltinCount)
    {
        env = builtins.GetTexEnvParam(name.BuiltinIndex());
        found = true;
    }
    else if (!name.IsBuiltin() && patch.m_SourceOffset >= 0 &&
             size_t(patch.m_SourceOffset) + sizeof(env) <= properties.GetValueBufferSize())
    {
        std::memcpy(static_cast<void*>(&env), properties.GetValueBuffer() + patch.m_SourceOffset, sizeof(env));
        found = true;
    }
    GfxTextureParam param;
    if (found)
        env.PrepareData(patch.m_TextureIndex, patch.m_SamplerIndex, false, &param);
    else
    {
        param.textureIndex = 0;
        param.samplerIndex = 0;
        param.texture = TextureID();
    }
    std::memcpy(destination, &param, sizeof(param));
}

void PatchBufferProperty(const GfxPatch& patch, uint8_t* destination, const BuiltinShaderParamValues&,
                         const ShaderPropertySheet& properties)
{
    const Tintwork::FastPropertyName name{patch.m_NameIndex};
    // The offset found while recording wins; the lookup by name runs only when there is none.
    const int offset = patch.m_SourceOffset >= 0 ? patch.m_SourceOffset : properties.FindComputeBufferOffset(name);
    // Stays 0 when the buffer is not found or its id would reach past the value buffer.
    uint32_t id = 0;
    if (offset >= 0 && size_t(offset) + sizeof(id) <= properties.GetValueBufferSize())
        std::memcpy(&id, properties.GetValueBuffer() + offset, sizeof(id));
    std::memcpy(destination, &id, sizeof(id));
}

ThreadedDisplayList::PatchableData::PatchableData(const void* data, size_t size, const GfxPatchInfo& patchInfo)
    : m_Data(kMemGfxDevice), m_PatchInfo(patchInfo)
{
    m_Data.resize_buffer(size);
    if (size != 0)
        std::memcpy(m_Data.data(), data, size);
    // A patch outside the recorded bytes is never applied.
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        // Filtering once here is what lets PatchImmediate and Patch write at m_BufferOffset
        // without a range check. BlockSize also sees the filtered list, so dropped patches take no
        // room in the stream.
        std::vector<GfxPatch>& patches = m_PatchInfo.patches[type];
        patches.erase(std::remove_if(patches.begin(), patches.end(),
                                     [&](const GfxPatch& patch) { return !FitsIn(patch, type, size); }),
                      patches.end());
    }
}

void ThreadedDisplayList::PatchableData::WriteParameters(ThreadedStreamBuffer& stream,
                                                         const ShaderPropertySheet& properties,
                                                         const BuiltinShaderParamValues& builtins) const
{
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        if (m_PatchInfo.patches[type].empty())
            continue;
        // One tightly packed block per type that has patches; Patch must request the same size and
        // alignment to stay in step.
        auto* block = static_cast<uint8_t*>(stream.GetWriteDataPointer(BlockSize(m_PatchInfo, type), 4));
        if (block == nullptr)
            continue;
        for (const GfxPatch& patch : m_PatchInfo.patches[type])
        {
            kPatchFunctions[type](patch, block, builtins, properties);
            // Advances by the patch's full size, however many elements were found, since the patch
            // functions fill the rest with defaults.
            block += PatchElements(type, patch) * kElementSizes[type];
        }
    }
}

// Overwrites the recording in place, so the previous replay's values are still there when the next
// one starts.
void ThreadedDisplayList::PatchableData::PatchImmediate(const ShaderPropertySheet& properties,
                                                        const BuiltinShaderParamValues& builtins)
{
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
        for (const GfxPatch& patch : m_PatchInfo.patches[type])
            kPatchFunctions[type](patch, m_Data.data() + patch.m_BufferOffset, builtins, properties);
}

// The stream must stand where WriteParameters began writing for this same list. No properties are
// needed, because the values were resolved then.
void ThreadedDisplayList::PatchableData::Patch(ThreadedStreamBuffer& stream)
{
    for (int type = 0; type < GfxPatchInfo::kTypeCount; ++type)
    {
        if (m_PatchInfo.patches[type].empty())
            continue;
        const auto* block = static_cast<const uint8_t*>(stream.GetReadDataPointer(BlockSize(m_PatchInfo, type), 4));
        if (block == nullptr)
            continue;
        for (const GfxPatch& patch : m_PatchInfo.patches[type])
        {
            const size_t bytes = PatchElements(type, patch) * kElementSizes[type];
            // Scatters the packed values to their recorded places. For vector patches with counts
            // 2 and 1, the first takes block bytes 0 to 31 and the second 32 to 47, each going to
            // its own m_BufferOffset.
            std::memcpy(m_Data.data() + patch.m_BufferOffset, block, bytes);
            block += bytes;
        }
    }
}
