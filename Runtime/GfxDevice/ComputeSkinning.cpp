/*
 * Skins vertices by compute shader: the pose buffer's Update uploads one matrix per bone, and
 * GfxDevice::ComputeSkinning then packs the ids of the bone, source, skin and output buffers into
 * one dispatch record. That record goes to a single process-wide dispatcher function, which does
 * nothing until SetComputeSkinningDispatcher installs another. The dispatch carries buffer ids
 * rather than matrices, so a pose has to be uploaded before the dispatch that reads it.
 */
#include "Runtime/GfxDevice/GPUSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Jobs/Jobs.h"

namespace compute_skinning_detail
{
bool NoComputeSkinningDispatcher(const ComputeSkinningDispatch&)
{
    return false;
}

ComputeSkinningDispatcher s_ComputeSkinningDispatcher = &NoComputeSkinningDispatcher;

// A null buffer gives a default id instead of stopping the dispatch, so a dispatcher can receive
// ids that name no buffer.
ComputeBufferID IdOf(const GfxBuffer* buffer)
{
    return buffer != nullptr ? buffer->GetDesc().computeBufferID : ComputeBufferID();
}
} // namespace compute_skinning_detail

using compute_skinning_detail::IdOf;
using compute_skinning_detail::NoComputeSkinningDispatcher;
using compute_skinning_detail::s_ComputeSkinningDispatcher;

void SetComputeSkinningDispatcher(ComputeSkinningDispatcher dispatcher)
{
    // Null puts the do-nothing function back, which lets ComputeSkinning call through the pointer
    // without testing it.
    s_ComputeSkinningDispatcher = dispatcher != nullptr ? dispatcher : &NoComputeSkinningDispatcher;
}

ComputeSkinningDispatcher GetComputeSkinningDispatcher()
{
    return s_ComputeSkinningDispatcher;
}

bool IsComputeSkinningPossible()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.m_HasComputeSkinning && (caps.m_ShaderCaps & kShaderCapsCompute) != 0;
}

// The bone count picks a group of four kernels (1 bone gives 0, 2 give 4, 4 give 8); normals add 1
// and tangents add 2. Four bones with both channels select 8 + 1 + 2 = 11. The dispatcher's kernel
// order has to match this numbering.
int ComputeSkinningKernel(int bonesPerVertex, ShaderChannelMask channels)
{
    return 4 * (bonesPerVertex / 2) + ((channels >> kShaderChannelNormal) & 1) +
           2 * int((channels >> kShaderChannelTangent) & 1);
}

ComputeSkinPoseBuffer::~ComputeSkinPoseBuffer()
{
    if (m_Buffer != nullptr)
        GetUncheckedGfxDevice().DeleteBuffer(m_Buffer);
}

// Takes over the info: the caller must not use it afterwards, whether or not there was a buffer to
// fill.
void ComputeSkinPoseBuffer::Update(SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const uint32_t boneCount = uint32_t(info->boneCount > 0 ? info->boneCount : 0);
    // The size is fixed at creation, so a changed bone count needs a new buffer; an equal count
    // reuses the old one and its id.
    if (m_Buffer == nullptr || boneCount != m_BoneCount)
    {
        if (m_Buffer != nullptr)
            device.DeleteBuffer(m_Buffer);
        GfxBufferDesc desc;
        // One 4x4 float matrix per bone: 30 bones take 1920 bytes. With no bones the size is 0 and
        // no buffer is made.
        desc.size = uint64_t(boneCount) * 64;
        desc.target = kGfxBufferTargetRaw;
        desc.mode = kGfxBufferModeImmutable;
        desc.stride = 64;
        desc.computeBufferID = GetRealGfxDevice().CreateComputeBufferID();
        m_Buffer = desc.size != 0 ? device.CreateBuffer(desc, nullptr, 0) : nullptr;
        m_BoneCount = boneCount;
    }
    if (m_Buffer == nullptr)
    {
        SkinMeshInfo::Deallocate(info);
        return;
    }
    device.UpdateComputeSkinPoseBuffer(m_Buffer, info);
}

void GfxDevice::UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SkinMeshInfo* info)
{
    if (info == nullptr)
        return;
    // The pose may still be in the animator's job.
    if (info->dependsOn.group != nullptr)
        CompleteFenceInternal(info->dependsOn);
    if (buffer != nullptr && info->boneCount > 0)
        SetComputeBufferData(buffer, info->cachedPose, size_t(info->boneCount) * 64, 0);
    // Released after the fence wait and the upload, because both the job and the copy use this
    // memory; it is released even when nothing was uploaded.
    SkinMeshInfo::Deallocate(info);
}

void GfxDevice::ComputeSkinning(const VertexStreamSource& source, GfxBuffer* skinBuffer, ComputeSkinPoseBuffer* poses,
                                GfxBuffer* outBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels)
{
    // Positions, optionally with normals and tangents: nothing else is skinned.
    constexpr ShaderChannelMask kSkinnable =
        (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);
    // One channel outside the three rejects the whole call, rather than skinning the rest and
    // leaving that channel unwritten in the output.
    if (!(channels & (1u << kShaderChannelVertex)) || (channels & ~kSkinnable) != 0 || poses == nullptr ||
        vertexCount <= 0)
        return;
    ComputeSkinningDispatch dispatch;
    dispatch.kernel = ComputeSkinningKernel(bonesPerVertex, channels);
    dispatch.groupsX = ComputeSkinningGroups(vertexCount);
    dispatch.vertexCount = vertexCount;
    dispatch.bones = IdOf(poses->GetBuffer());
    dispatch.sourceVBO = IdOf(source.buffer);
    dispatch.sourceSkin = IdOf(skinBuffer);
    dispatch.vertsOut = IdOf(outBuffer);
    s_ComputeSkinningDispatcher(dispatch);
}
