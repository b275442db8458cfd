/*
 * Checks that device calls made through a GfxDeviceClient arrive at the real device as if they had
 * been made on it directly. The Run functions take a plain GfxDevice, so the same sequence runs
 * first on a ContentDevice for the expected notes and then through a client in both threading
 * modes. ContentDevice writes its notes on whichever thread runs the command, so a test calls
 * FinishRendering before it compares them. Several tests repeat the sequence inside a recording:
 * either a display list comes back and can be replayed, or EndRecording returns false and the
 * commands have run exactly once.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/Setup/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxDisplayList.h"
#include "Runtime/GfxDevice/threaded/GfxThreadedPayloads.h"
#include "Runtime/GfxDevice/threaded/Tests/RenderThreadRecordingDevice.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Threads/Semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

// Named, not anonymous: the test sources are compiled together.
namespace threaded_state_tests
{
// The creation callback given to CreateGfxDeviceClient: it returns the device pointer passed
// beside it, so the client works on the fixture's ContentDevice rather than making a device. The
// pointer comes in as void*, so the cast makes no base adjustment and GfxDevice has to lie at the
// start of the object.
GfxDevice* HandOver(void* device)
{
    return static_cast<GfxDevice*>(device);
}

// Notes what each call carried: which state object (one of its own, or not),
// the binding records, the key lists, the sheet's properties and the bytes.
class ContentDevice : public RenderThreadRecordingDevice
{
public:
    using Base = RenderThreadRecordingDevice;

    // The real buffers the notes name, by their described size (0 for none).
    static std::string BufferName(const GfxBuffer* buffer)
    {
        // Size stands in for identity because a client's buffer and the real one behind it have
        // different addresses but the same description. Tests therefore give the buffers of one
        // set different sizes.
        return std::to_string(buffer != nullptr ? buffer->GetDesc().size : 0);
    }

    // The four create overrides register the state the base returns, so that a later Set call can
    // tell a real state from some other record passed in its place.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        return Own(Base::CreateBlendState(state));
    }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        return Own(Base::CreateDepthState(state));
    }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        return Own(Base::CreateStencilState(state));
    }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        return Own(Base::CreateRasterState(state));
    }
    // As in the other overrides that call Base, the call lands in two logs: the base's DeviceCalls
    // and the text in m_Content. The Set overrides read sourceState for the note, so the state
    // must not be null.
    void SetBlendState(const DeviceBlendState* state) override
    {
        Base::SetBlendState(state);
        Note("blend " + Which(state) + " " + std::to_string(state->sourceState.alphaToMask));
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        Base::SetDepthState(state);
        Note("depth " + Which(state) + " " + std::to_string(state->sourceState.depthFunc));
    }
    // The reference value is an argument of the call and not part of the state, so it is noted
    // after the mask: a read mask of 7 set with reference 3 ends in "7 ref 3".
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override
    {
        Base::SetStencilState(state, stencilRef);
        Note("stencil " + Which(state) + " " + std::to_string(state->sourceState.readMask) + " ref " +
             std::to_string(stencilRef));
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        Base::SetRasterState(state);
        Note("raster " + Which(state) + " " + std::to_string(state->sourceState.depthBias));
    }
    // Each texture becomes index/sampler/multisampled/id in array order. The array is read during
    // the call, so what is noted is what the caller's memory, or the client's copy of it, holds at
    // that moment.
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override
    {
        Base::SetTextures(stage, count, textures);
        std::string text = "textures " + std::to_string(stage);
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(textures[i].textureIndex) + "/" + std::to_string(textures[i].samplerIndex) +
                    "/" + std::to_string(textures[i].multiSampled) + "/" + std::to_string(textures[i].texture.m_ID);
        Note(text);
    }
    // A count of zero skips the loop, so a null array is fine then and the note is just "samplers"
    // and the stage. Three samplers {0, 10}, {1, 11}, {4, 12} append " 0/10 1/11 4/12".
    void SetSamplers(ShaderType stage, int count, const GfxSamplerParam* samplers) override
    {
        Base::SetSamplers(stage, count, samplers);
        std::string text = "samplers " + std::to_string(stage);
        for (int i = 0; i < count; ++i)
            text += " " + std::to_string(samplers[i].bindPoint) + "/" + std::to_string(samplers[i].sampler);
        Note(text);
    }
    // Pairs the two parallel key lists by index, so a list that was shifted or cut short changes
    // the text. With 250 instances and keys 1, 2 mapped to 7, 8 the note starts "adjust 250 1>7
    // 2>8".
    void AdjustInstancingConstantBufferBindings(const CbKey* from, const CbKey* to, size_t count,
                                                uint32_t instanceCount) override
    {
        Base::AdjustInstancingConstantBufferBindings(from, to, count, instanceCount);
        std::string text = "adjust " + std::to_string(instanceCount);
        for (size_t i = 0; i < count; ++i)
            text += " " + std::to_string(from[i]) + ">" + std::to_string(to[i]);
        Note(text);
    }
    // The value buffer is hashed here as well as printing the hash the sheet carries, so a copy
    // that kept the stored hash but lost or changed value bytes still gives a different note.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        Base::SetShaderPropertiesCopied(sheet);
        Note("sheet " + std::to_string(sheet.GetPropertyCount()) + " " + std::to_string(sheet.GetHash()) + " " +
             std::to_string(Hash(sheet.GetValueBuffer(), int(sheet.GetValueBufferSize()))));
    }
    // Hashing inside the call means the data only has to live until it returns. The buffer itself
    // is not noted, which lets tests pass null for it.
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t destOffset) override
    {
        Base::SetComputeBufferData(buffer, data, size, destOffset);
        Note("buffer data " + std::to_string(size) + " at " + std::to_string(destOffset) + " " +
             std::to_string(Hash(static_cast<const uint8_t*>(data), int(size))));
    }
    // The vertex declaration is forwarded but not noted. For the draw in RunBindingCalls the text
    // starts "indirect 24576 16384/12 20480/8 5": the index buffer, two streams with their
    // strides, then the channel mask.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                             VertexDeclaration* vertexDecl, ShaderChannelMask channels, GfxPrimitiveType topology,
                             ComputeBufferID argsBuffer, uint32_t argsOffset) override
    {
        Base::DrawBuffersIndirect(indexBuffer, streams, streamCount, vertexDecl, channels, topology, argsBuffer,
                                  argsOffset);
        std::string text = "indirect " + BufferName(indexBuffer);
        for (int i = 0; i < streamCount; ++i)
            text += " " + BufferName(streams[i].buffer) + "/" + std::to_string(streams[i].stride);
        Note(text + " " + std::to_string(channels) + " " + std::to_string(topology) + " " +
             std::to_string(argsBuffer.m_ID) + " " + std::to_string(argsOffset));
    }
    // Fills the destination with a pattern that depends on the offset, after the base call so that
    // the pattern is what remains. From offset 5 the bytes are 5, 8, 11 and so on, up to 50 for
    // the sixteenth. No note is taken; readbacks are checked through DeviceCalls.
    void GetComputeBufferData(GfxBuffer* buffer, void* dest, size_t size, size_t srcOffset) override
    {
        Base::GetComputeBufferData(buffer, dest, size, srcOffset);
        for (size_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(dest)[i] = uint8_t(srcOffset + i * 3);
    }
    // Derives the answer from the arguments with a different divisor per axis, so swapped sizes
    // would show: 256 by 64 gives tiles of 64 by 8.
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format,
                                          int mipCount) override
    {
        Base::CreateSparseTexture(texture, width, height, format, mipCount);
        SparseTextureInfo info;
        info.tileWidth = width / 4;
        info.tileHeight = height / 8;
        return info;
    }
    void UpdateConstantBuffer(CbKey key, const void* data, size_t size) override
    {
        Base::UpdateConstantBuffer(key, data, size);
        Note("constants " + std::to_string(key) + " " + std::to_string(size) + " " +
             std::to_string(Hash(static_cast<const uint8_t*>(data), int(size))));
    }
    // Programs are slots of this device; calls name the slot they reached.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override
    {
        Base::CreateComputeProgram(code, codeSize);
        Note("create compute " + std::to_string(Hash(code, int(codeSize))));
        // The handle is just the address of an int in this device. The counter wraps, so a fifth
        // program would share slot 0 with the first; no test here has that many alive at once.
        return ComputeProgramHandle(&m_ComputePrograms[m_NextComputeProgram++ % 4]);
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        Base::DestroyComputeProgram(program);
        Note("destroy compute " + Slot(program));
    }
    // Writes 42 through params, which must therefore point at an int. A caller that finds 42 on
    // return knows the real call had finished by then, even if it ran on another thread.
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        void* constantBuffers, void* params, bool preResolved) override
    {
        Base::ResolveComputeProgramResources(program, kernel, constantBuffers, params, preResolved);
        Note("resolve compute " + Slot(program));
        *static_cast<int*>(params) = 42;
    }
    void SetComputeProgram(ComputeProgramHandle program) override
    {
        Base::SetComputeProgram(program);
        Note("set compute " + Slot(program));
    }
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t x, uint32_t y, uint32_t z) override
    {
        Base::DispatchComputeProgram(program, x, y, z);
        Note("dispatch " + Slot(program) + " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    }
    // The word "indirect" keeps this overload apart from the direct one in the notes, so a client
    // that picked the wrong one would be caught even with matching numbers.
    void DispatchComputeProgram(ComputeProgramHandle program, ComputeBufferID args, uint32_t offset) override
    {
        Base::DispatchComputeProgram(program, args, offset);
        Note("dispatch indirect " + Slot(program) + " " + std::to_string(args.m_ID) + " " + std::to_string(offset));
    }
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override
    {
        Base::SetComputeProgramName(program, name);
        Note("name " + Slot(program) + " " + name);
    }
    // Constant buffers are slots too; updates name the slots, the per-buffer
    // values and a hash of the bytes up to the furthest range.
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override
    {
        // The constant buffer overrides do not call the base, so these calls are compared through
        // m_Content alone. A null size array is noted as zeros.
        std::string text = "create cbs";
        for (unsigned i = 0; i < count; ++i)
        {
            // Slots are handed out in turn and wrap after eight. Names repeat between runs only
            // because MakeClient sets the counter back to zero.
            out[i] = ConstantBufferHandle(&m_ConstantBuffers[m_NextConstantBuffer++ % 8]);
            text += " " + std::to_string(sizes != nullptr ? sizes[i] : 0u);
        }
        Note(text);
    }
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override
    {
        std::string text = "destroy cbs";
        for (unsigned i = 0; i < count; ++i)
        {
            // The name has to be taken before Reset, which clears the handle; afterwards CbSlot
            // would give "null" for every buffer. An empty handle is accepted and noted as "null".
            text += " " + CbSlot(buffers[i]);
            buffers[i].Reset();
        }
        Note(text);
    }
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override
    {
        if (count == 0) // as the real devices: nothing to bind
            return;
        std::string text = "update cbs " + std::to_string(dirtyMask);
        // The call carries no total size, so it is worked out from the ranges. They need not be in
        // ascending order, hence the maximum and not the last one: sizes 16, 8, 32 at offsets 0,
        // 64, 24 end at 16, 72 and 56, so 72 bytes are hashed, gaps between the ranges included.
        uint32_t end = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            text += " " + CbSlot(buffers[i]) + "/" + std::to_string(sizes[i]) + "@" + std::to_string(offsets[i]) + ">" +
                    std::to_string(bindPoints[i]);
            end = std::max(end, offsets[i] + sizes[i]);
        }
        Note(text + " " + std::to_string(Hash(data, int(end))));
    }
    void UpdateComputeResources(const ComputeResourceBindings& b) override
    {
        // Writes a counter as "(bindIndex,offset)", so {2, 16} reads "(2,16)".
        auto counter = [](const ComputeBufferCounter& c)
        { return "(" + std::to_string(c.bindIndex) + "," + std::to_string(c.offset) + ")"; };
        // The short tags t, s, in and out are written even when a group is empty, so an entry that
        // moved from one group to another cannot give the same text. An out entry prints both its
        // buffer and its texture id, with the unused one showing as 0.
        std::string text = "resources t";
        for (uint32_t i = 0; i < b.textureCount; ++i)
            text += " " + std::to_string(b.textures[i].m_ID) + "/" + std::to_string(b.textureDimensions[i]) + ">" +
                    std::to_string(b.textureBindPoints[i]);
        text += " s";
        for (uint32_t i = 0; i < b.builtinSamplerCount; ++i)
            text += " " + std::to_string(b.builtinSamplers[i]);
        text += " in";
        for (uint32_t i = 0; i < b.inBufferCount; ++i)
            text += " " + std::to_string(b.inBuffers[i].m_ID) + ">" + std::to_string(b.inBufferBindPoints[i]) +
                    counter(b.inBufferCounters[i]);
        text += " out";
        for (uint32_t i = 0; i < b.outCount; ++i)
            text += " " + std::to_string(b.outBuffers[i].m_ID) + "/" + std::to_string(b.outTextures[i].m_ID) + "/" +
                    std::to_string(b.outTextureDimensions[i]) + ">" + std::to_string(b.outBindPoints[i]) +
                    counter(b.outCounters[i]);
        Note(text);
    }
    // Takes no lock: calls come from one thread at a time, and the tests read or clear the notes
    // after FinishRendering. Besides storing the text it counts calls made on the thread that
    // built the device, which should stay at zero when a render thread does the work.
    void Note(const std::string& text)
    {
        m_Content.push_back(text);
        m_CallerThreadCalls += pthread_equal(pthread_self(), m_CallerThread) ? 1 : 0;
    }
    // The fence is noted as a plain number and never dereferenced, so tests can pass invented
    // addresses: 0x9000 shows as 36864, null as 0.
    void CreateGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override
    {
        Note("fence create " + std::to_string(reinterpret_cast<uintptr_t>(fence)) + " " + std::to_string(stage));
    }
    void WaitOnGPUFence(GPUFenceInternals* fence, SynchronisationStage stage) override
    {
        Note("fence wait " + std::to_string(reinterpret_cast<uintptr_t>(fence)) + " " + std::to_string(stage));
    }
    // Finds the slot by address. "foreign" means a valid handle that is not one of this device's
    // slots, such as a client's own handle passed on without translation; "null" means an empty
    // handle.
    std::string CbSlot(ConstantBufferHandle buffer) const
    {
        for (int i = 0; i < 8; ++i)
            if (buffer.object == &m_ConstantBuffers[i])
                return "cb" + std::to_string(i);
        return buffer.IsValid() ? "foreign" : "null";
    }
    // Works as CbSlot does, over the four program slots.
    std::string Slot(ComputeProgramHandle program) const
    {
        for (int i = 0; i < 4; ++i)
            if (program.object == &m_ComputePrograms[i])
                return "slot " + std::to_string(i);
        return program.IsValid() ? "foreign" : "null";
    }
    // Noted, never deleted (the tests hand out addresses only).
    void DestroyGpuProgram(const GpuProgram* program) override
    {
        Note("destroy program " + std::to_string(reinterpret_cast<uintptr_t>(program)));
        // Kept so a test can ask which thread ran the deletion. The value means nothing until a
        // program has been destroyed.
        m_DestroyThread = pthread_self();
    }

    void DestroySubProgram(Tintwork::SubProgram* sub) override
    {
        Note("destroy sub " + std::to_string(reinterpret_cast<uintptr_t>(sub)));
    }
    // Pose buffers are slots; each skin record given is noted (its bone count and
    // a hash of its pose) and released, as the real devices do.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        // The slots are members of the device, so pose pointers stay valid as long as it does and
        // deleting one frees nothing. The fifth create would return p0 again.
        PoseSlot* pose = &m_PoseBuffers[m_NextPoseBuffer++ % 4];
        Note("create pose " + PoseName(pose));
        return pose;
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* pose) override { Note("delete pose " + PoseName(pose)); }
    // Takes ownership of the record. The note and the bone count must be read before Deallocate,
    // and the caller must not touch the record after the call.
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* pose, SkinMeshInfo* info) override
    {
        Note("update pose " + PoseName(pose) + " " + SkinText(info));
        // Either pointer may be null. A call without a record leaves the bone count from the last
        // update in place.
        if (pose != nullptr && info != nullptr)
            static_cast<PoseSlot*>(pose)->SetBoneCount(info->boneCount);
        SkinMeshInfo::Deallocate(info);
    }
    // The final field is the "last" flag as 0 or 1. A full example from RunGPUSkinning is "skin
    // 16384/24 20480 p0 24576 100 4 7 1": source with stride, skin buffer, pose, destination,
    // vertices, bones per vertex, channels, last.
    void SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinBuffer, GPUSkinPoseBuffer* pose,
                   GfxBuffer* destBuffer, int vertexCount, int bonesPerVertex, ShaderChannelMask channels,
                   bool last) override
    {
        Note("skin " + BufferName(source.buffer) + "/" + std::to_string(source.stride) + " " + BufferName(skinBuffer) +
             " " + PoseName(pose) + " " + BufferName(destBuffer) + " " + std::to_string(vertexCount) + " " +
             std::to_string(bonesPerVertex) + " " + std::to_string(channels) + " " + std::to_string(last));
    }
    // Owns and frees the record in the same way as UpdateSkinPoseBuffer, but there is no pose slot
    // here whose bone count could be updated.
    void UpdateComputeSkinPoseBuffer(GfxBuffer* buffer, SkinMeshInfo* info) override
    {
        Note("compute pose " + BufferName(buffer) + " " + SkinText(info));
        SkinMeshInfo::Deallocate(info);
    }
    // Adds a setter for the bone count that the base class holds, so the device can change it and
    // a caller can read it with GetBoneCount.
    struct PoseSlot : GPUSkinPoseBuffer
    {
        void SetBoneCount(int count) { m_BoneCount = count; }
    };
    // Compares addresses only, so any pointer can be named without being read; one that is not a
    // slot of this device comes out as "foreign".
    std::string PoseName(const GPUSkinPoseBuffer* pose) const
    {
        for (int i = 0; i < 4; ++i)
            if (pose == &m_PoseBuffers[i])
                return "p" + std::to_string(i);
        return pose != nullptr ? "foreign" : "null";
    }
    static std::string SkinText(const SkinMeshInfo* info)
    {
        if (info == nullptr)
            return "none";
        // A bone's pose is 16 floats, 64 bytes, so three bones hash 192 bytes. Only the boneCount
        // poses in use are covered.
        return std::to_string(info->boneCount) + " " +
               std::to_string(Hash(reinterpret_cast<const uint8_t*>(info->cachedPose), info->boneCount * 64));
    }

    // Returns its argument so a create override can register and return in one expression.
    template <class T> const T* Own(const T* state)
    {
        m_Own.insert(state);
        return state;
    }
    // A "foreign" answer in a Set note means the client passed its own record and not the real
    // state behind it.
    std::string Which(const void* state) const { return m_Own.count(state) != 0 ? "own" : "foreign"; }

    // Emptied by MakeClient, so states made for an earlier client or for the direct run no longer
    // count as own.
    std::set<const void*> m_Own;
    int m_ComputePrograms[4] = {};
    // MakeClient leaves this one alone; the compute program test resets it itself.
    int m_NextComputeProgram = 0;
    int m_ConstantBuffers[8] = {};
    int m_NextConstantBuffer = 0;
    PoseSlot m_PoseBuffers[4];
    int m_NextPoseBuffer = 0;
    // Notes made on the thread that built the device (the test's).
    pthread_t m_CallerThread = pthread_self();
    // Read in threaded mode to prove that the calls were carried by the render thread and not run
    // by the caller.
    unsigned m_CallerThreadCalls = 0;
    // One text per noted call, in the order the calls reached the device. It is separate from the
    // base's DeviceCalls, and ClearCalls is paired with a clear of this wherever both have to
    // start fresh.
    std::vector<std::string> m_Content;
    pthread_t m_DestroyThread{};
};

// Holds pointers without owning them. They belong to the device that made them and have to be set
// on that same device: a client's states go to the client.
struct States
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    const DeviceRasterState* raster;
};

// Buffers made through the device under test (the client's own ones through a
// client), deleted with the set; the notes name them by size.
class TestBuffers
{
public:
    // Keeps a reference to the device, so the set must be destroyed before it. The tests declare
    // the set inside the loop body, after MakeClient, so the buffers go before the next MakeClient
    // destroys the client.
    TestBuffers(GfxDevice& device, std::initializer_list<size_t> sizes) : m_Device(device)
    {
        for (size_t size : sizes)
        {
            GfxBufferDesc desc;
            desc.size = size;
            desc.target = kGfxBufferTargetVertex;
            m_Buffers.push_back(device.CreateBuffer(desc, nullptr, 0));
        }
    }
    ~TestBuffers()
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device.DeleteBuffer(buffer);
    }
    // A copy would hold the same pointers and delete each buffer a second time.
    TestBuffers(const TestBuffers&) = delete;
    TestBuffers& operator=(const TestBuffers&) = delete;
    // Buffers are numbered in the order of the sizes given; the index is not checked.
    GfxBuffer* operator[](size_t index) const { return m_Buffers[index]; }

private:
    GfxDevice& m_Device;
    std::vector<GfxBuffer*> m_Buffers;
};

// Sets in each description the one field that the matching Set note prints: 1 for blend, 5 for
// depth, 7 for stencil, 4 for raster. The notes thus prove that the right description came
// through.
States MakeStates(GfxDevice& device)
{
    GfxBlendState blend;
    blend.alphaToMask = 1;
    GfxDepthState depth;
    depth.depthFunc = 5;
    GfxStencilState stencil;
    stencil.readMask = 7;
    GfxRasterState raster;
    raster.depthBias = 4;
    // Braced initialisers are evaluated left to right, so the four creates happen in a fixed order
    // and the lists of calls can be compared one to one.
    return {device.CreateBlendState(blend), device.CreateDepthState(depth), device.CreateStencilState(stencil),
            device.CreateRasterState(raster)};
}

Tintwork::FastPropertyName Name(const char* text)
{
    Tintwork::FastPropertyName name;
    name.Init(text);
    return name;
}

// State, bindings, key lists, a sheet and an indirect draw.
void RunBindingCalls(GfxDevice& device, const States& states, const TestBuffers& buffers)
{
    // Leaves ten notes: four states, one for textures, two for samplers, and one each for the key
    // lists, the sheet and the draw. The set must hold at least three buffers. The arrays and the
    // sheet are locals that are gone on return, while a render thread may run the commands later,
    // so a client has to copy them during the calls.
    device.SetBlendState(states.blend);
    device.SetDepthState(states.depth);
    device.SetStencilState(states.stencil, 3);
    device.SetRasterState(states.raster);
    GfxTextureParam textures[2];
    textures[0].textureIndex = 1;
    textures[0].samplerIndex = 2;
    textures[0].texture = TextureID(5);
    textures[1].textureIndex = 3;
    textures[1].multiSampled = 1;
    textures[1].texture = TextureID(9);
    device.SetTextures(kShaderFragment, 2, textures);
    const GfxSamplerParam samplers[3] = {{0, 10}, {1, 11}, {4, 12}};
    device.SetSamplers(kShaderVertex, 3, samplers);
    // An empty list is still a call and still leaves a note; a client that dropped it would come
    // up one note short.
    device.SetSamplers(kShaderVertex, 0, nullptr);
    // The third key, 4294967299 in decimal, needs more than 32 bits. Cut to 32 bits it would
    // become 3 and change the note.
    const CbKey from[3] = {1, 2, 0x100000003ull};
    const CbKey to[3] = {7, 8, 9};
    device.AdjustInstancingConstantBufferBindings(from, to, 3, 250);
    ShaderPropertySheet sheet;
    sheet.SetFloat(Name("_Glow"), 0.5f);
    sheet.SetVector(Name("_Tint"), Vector4f(1, 2, 3, 4));
    // The note prints the sheet's stored hash, so it is brought up to date after the last property
    // is set.
    sheet.ComputeHash();
    device.SetShaderPropertiesCopied(sheet);
    VertexStreamSource streams[2] = {};
    streams[0].buffer = buffers[0];
    streams[0].stride = 12;
    streams[1].buffer = buffers[1];
    streams[1].stride = 8;
    device.DrawBuffersIndirect(buffers[2], streams, 2, nullptr, 5, kPrimitiveTriangleStrip, ComputeBufferID(7), 16);
}

// The calls before the buffers of a TestBuffers go.
std::vector<std::string> WithoutDeletes(std::vector<std::string> calls)
{
    // Strips from the end only. rfind with position 0 can match nowhere but at the start, so it
    // serves as a test for the prefix. A delete in the middle of the calls would stay and make the
    // comparison fail.
    while (!calls.empty() && calls.back().rfind("DeleteBuffer(", 0) == 0)
        calls.pop_back();
    return calls;
}

// Finishing a client also reaches the real device as one last call, which the direct run does not
// have. At most one such call is removed, so a second one would show up as a difference.
std::vector<std::string> WithoutFinish(std::vector<std::string> calls)
{
    if (!calls.empty() && calls.back() == "FinishRendering()")
        calls.pop_back();
    return calls;
}

// One real device serves the whole test, while the client in front of it is replaced for each
// mode.
class ThreadedStateTest : public testing::Test
{
protected:
    // The client goes first, as it still uses m_Device. The global device pointer and its thread
    // are then put back to none and this thread, because m_Device is destroyed with the fixture
    // and the next test must not find it.
    void TearDown() override
    {
        DestroyGfxDeviceClient(m_Client);
        SetRealGfxDevice(nullptr);
        SetRealGfxDeviceThreadID(pthread_self());
    }
    // Replaces the client and clears the device's records, so a run through it compares with the
    // direct run. References to the earlier client are invalid afterwards.
    GfxDeviceClient& MakeClient(GfxThreadingMode mode)
    {
        // The old client has to be gone before the counters are reset, so that none of its
        // remaining commands can reach the device and use up slots.
        DestroyGfxDeviceClient(m_Client);
        m_Device.m_Own.clear();
        m_Device.m_NextConstantBuffer = 0;
        m_Device.m_NextPoseBuffer = 0;
        m_Device.m_CallerThreadCalls = 0;
        m_Client = CreateGfxDeviceClient(mode, 0, &HandOver, &m_Device, nullptr);
        EXPECT_NE(nullptr, m_Client);
        // Drops whatever creating the client sent to the device, so the logs start with the test's
        // own calls.
        m_Device.ClearCalls();
        m_Device.m_Content.clear();
        return *m_Client;
    }

    ContentDevice m_Device;
    GfxDeviceClient* m_Client = nullptr;
};

// Takes the direct run as the expected result, then compares three things per mode: the calls and
// their content, silence for an empty sheet, and a recorded list that is replayed.
TEST_F(ThreadedStateTest, StatesBindingsSheetsAndIndirectDrawsReachTheRealDeviceAsDirectInEveryModeAndFromAKeptList)
{
    {
        // The inner scope makes the set delete its buffers before the calls are read, so the
        // deletes sit at the end of the log where WithoutDeletes can remove them.
        const TestBuffers buffers(m_Device, {0x4000, 0x5000, 0x6000});
        m_Device.ClearCalls();
        RunBindingCalls(m_Device, MakeStates(m_Device), buffers);
    }
    const std::vector<std::string> calls = WithoutDeletes(m_Device.DeviceCalls());
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ(10u, content.size());
    EXPECT_EQ("blend own 1", content[0]);
    m_Device.ClearCalls();
    m_Device.m_Content.clear();
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        const TestBuffers buffers(client, {0x4000, 0x5000, 0x6000});
        // Waits for the buffer creations so that ClearCalls really drops them; with a render
        // thread they could otherwise appear in the log after it was cleared.
        client.FinishRendering();
        m_Device.ClearCalls();
        // Made outside the recording further down, which uses them again, so that the recording
        // holds nothing but binding calls and the draw.
        const States states = MakeStates(client);
        RunBindingCalls(client, states, buffers);
        client.FinishRendering();
        EXPECT_EQ(calls, WithoutFinish(m_Device.DeviceCalls())) << "mode " << mode;
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
        // A sheet without properties sends nothing.
        const ShaderPropertySheet empty;
        client.SetShaderPropertiesCopied(empty);
        client.SetShaderPropertiesShared(empty);
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;

        // Kept in a list: run once by EndRecording, once more by the call.
        m_Device.ClearCalls();
        m_Device.m_Content.clear();
        ASSERT_TRUE(client.BeginRecording());
        RunBindingCalls(client, states, buffers);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, properties)) << "mode " << mode;
        ASSERT_NE(nullptr, list);
        list->Call(properties);
        // Gives up the caller's reference before waiting. The replay must still arrive in full, so
        // a list has to last until its queued call has run.
        list->Release();
        client.FinishRendering();
        // Expected content for two runs: the ten notes followed by the same ten, 20 in all and in
        // unbroken order.
        std::vector<std::string> twice = content;
        twice.insert(twice.end(), content.begin(), content.end());
        EXPECT_EQ(twice, m_Device.m_Content) << "mode " << mode;
    }
}

// Equal descriptions must share one record and one real state. Three creates with two different
// descriptions therefore give two real creates.
TEST_F(ThreadedStateTest, OneClientRecordPerDescriptionWhoseRealStateExistsOnceTheCommandRan)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        GfxBlendState desc;
        desc.alphaToMask = 1;
        const DeviceBlendState* first = client.CreateBlendState(desc);
        EXPECT_EQ(first, client.CreateBlendState(desc));
        // The bytes after the two flags count too.
        GfxBlendState other = desc;
        other.reserved[1] = 1;
        const DeviceBlendState* second = client.CreateBlendState(other);
        EXPECT_NE(first, second);
        EXPECT_EQ(1, first->sourceState.alphaToMask);
        // The client returns its record at once, but m_RealState is filled when the create command
        // runs. Reading it before this wait could find it still null.
        client.FinishRendering();
        EXPECT_EQ(2u, m_Device.CallNames({"CreateBlendState"}).size()) << "mode " << mode;
        const auto* record = static_cast<const ClientDeviceBlendState*>(first);
        ASSERT_NE(nullptr, record->m_RealState);
        EXPECT_EQ("own", m_Device.Which(record->m_RealState));
        EXPECT_NE(record->m_RealState, static_cast<const ClientDeviceBlendState*>(second)->m_RealState);
    }
}

// One call that a display list may not keep. The function takes any GfxDevice, so the same call
// can be made directly and through a client.
struct UnkeptCase
{
    const char* name;
    std::function<void(GfxDevice&, ShaderPropertySheet&)> call;
    // The exact note expected, or null where only the match with the direct run is checked, as for
    // the sheet, whose note is made of hashes.
    const char* content;
};

// Makes each call three ways: directly, through the client, and through the client while
// recording. The last must leave the same single note, which shows that the commands still run
// although no list is returned.
TEST_F(ThreadedStateTest, ASharedSheetAProgramDeletionAndBufferBytesRunOnceInARecordingThatIsNotKept)
{
    const std::vector<UnkeptCase> cases = {
        {"shared sheet", [](GfxDevice& d, ShaderPropertySheet& sheet) { d.SetShaderPropertiesShared(sheet); }, nullptr},
        {"program deletion",
         [](GfxDevice& d, ShaderPropertySheet&) { d.DestroyGpuProgram(reinterpret_cast<const GpuProgram*>(0x2000)); },
         "destroy program 8192"},
        {"buffer bytes",
         [](GfxDevice& d, ShaderPropertySheet&)
         {
             // These bytes are on the lambda's stack and gone when it returns, so a client that
             // kept the pointer would send something else. The pattern i * 7 + 3 gives 3, 10, 17
             // and so on, all different.
             uint8_t bytes[24];
             for (int i = 0; i < 24; ++i)
                 bytes[i] = uint8_t(i * 7 + 3);
             d.SetComputeBufferData(nullptr, bytes, sizeof(bytes), 8);
         },
         "buffer data 24 at 8 16782670793875374443"},
    };
    ShaderPropertySheet properties;
    for (const UnkeptCase& c : cases)
        for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
        {
            // On the heap because the sheet is reference counted: it starts with this test's one
            // reference, and the Release at the end of the loop gives that up.
            ShaderPropertySheet* sheet = new ShaderPropertySheet;
            sheet->SetFloat(Name("_Glow"), 2.0f);
            sheet->ComputeHash();
            // A fresh device for the expected note leaves the fixture's device, which the client
            // drives, untouched.
            ContentDevice direct;
            c.call(direct, *sheet);
            // ContentDevice notes sheets in SetShaderPropertiesCopied alone, so the one note
            // expected for the shared sheet relies on the base passing that call on to it.
            const std::vector<std::string> content = direct.m_Content;
            ASSERT_EQ(1u, content.size()) << c.name;
            if (c.content != nullptr)
            {
                EXPECT_EQ(c.content, content[0]);
            }

            GfxDeviceClient& client = MakeClient(mode);
            c.call(client, *sheet);
            client.FinishRendering();
            EXPECT_EQ(content, m_Device.m_Content) << c.name << " mode " << mode;
            m_Device.m_Content.clear();

            ASSERT_TRUE(client.BeginRecording());
            c.call(client, *sheet);
            // Starts as a non-null dummy so that the null check below proves EndRecording wrote
            // the pointer. It is never dereferenced. Other tests here use the same trick.
            GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
            EXPECT_FALSE(client.EndRecording(&list, properties)) << c.name << " mode " << mode;
            EXPECT_EQ(nullptr, list);
            client.FinishRendering();
            EXPECT_EQ(content, m_Device.m_Content) << c.name << " mode " << mode;
            // Every reference the render thread took is dropped again.
            EXPECT_EQ(1, sheet->GetRefCount()) << c.name << " mode " << mode;
            sheet->Release();
        }
}

// The address is only noted, never followed; 0x2000 appears as 8192. The thread is compared after
// FinishRendering, once the deletion is known to have run.
TEST_F(ThreadedStateTest, OffTheDevicesThreadTheRenderThreadDeletesAProgram)
{
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    client.DestroyGpuProgram(reinterpret_cast<const GpuProgram*>(0x2000));
    client.FinishRendering();
    ASSERT_EQ(std::vector<std::string>{"destroy program 8192"}, m_Device.m_Content);
    EXPECT_FALSE(pthread_equal(pthread_self(), m_Device.m_DestroyThread));
}

// Readbacks must hand their result to the caller before they return, in a recording too. A list
// that replayed them later would have nowhere to write, so EndRecording refuses to keep one.
TEST_F(ThreadedStateTest, ReadbacksReturnWhatTheRenderThreadGotAndARecordingCannotKeepThem)
{
    uint8_t expected[16];
    // Asked of the device directly to get the pattern: 16 bytes starting at 5 and rising by 3.
    m_Device.GetComputeBufferData(nullptr, expected, sizeof(expected), 5);
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
        for (bool recording : {false, true})
        {
            GfxDeviceClient& client = MakeClient(mode);
            const TestBuffers buffers(client, {16});
            client.FinishRendering();
            m_Device.ClearCalls();
            if (recording)
            {
                ASSERT_TRUE(client.BeginRecording());
            }
            uint8_t bytes[16] = {};
            // The bytes are compared straight after the call with no FinishRendering between, so
            // the call itself has to wait for the render thread.
            client.GetComputeBufferData(buffers[0], bytes, sizeof(bytes), 5);
            EXPECT_EQ(0, std::memcmp(expected, bytes, sizeof(bytes))) << "mode " << mode << " recording " << recording;
            const SparseTextureInfo info = client.CreateSparseTexture(TextureID(3), 256, 64, GraphicsFormat(4), 1);
            EXPECT_EQ(64, info.tileWidth);
            EXPECT_EQ(8, info.tileHeight);
            if (recording)
            {
                GfxDisplayList* list = nullptr;
                EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
            }
            client.FinishRendering();
            // The same three calls are expected with and without recording, so a readback inside a
            // recording runs once and is not repeated by EndRecording.
            EXPECT_EQ((std::vector<std::string>{"GetComputeBufferData(ptr, ptr, 16, 5)",
                                                "CreateSparseTexture(tex3, 256, 64, 4, 1)", "FinishRendering()"}),
                      m_Device.DeviceCalls())
                << "mode " << mode << " recording " << recording;
        }
}

// Shared between the test thread and the job, so it must live until the job is done. The block is
// filled in by RunMappedUpload just before the job is scheduled.
struct FillJob
{
    float* block;
    // Null lets the job run at once; otherwise the job blocks until the signal comes.
    Semaphore* start;
};

// Writes eight floats, 1.0, 1.5 and so on up to 4.5, which is exactly the 32 bytes mapped for the
// first key.
void Fill(void* userData)
{
    FillJob& job = *static_cast<FillJob*>(userData);
    if (job.start != nullptr)
        job.start->WaitForSignal();
    for (int i = 0; i < 8; ++i)
        job.block[i] = float(i) * 0.5f + 1.0f;
}

// Maps two blocks, fills the first in a job, unmaps behind the job's fence;
// the job starts only once the unmap has returned when it has a start signal.
// The job record outlives the call: the job may run after it.
void RunMappedUpload(GfxDevice& device, FillJob& job)
{
    const CbKey keys[2] = {21, 22};
    const size_t sizes[2] = {32, 16};
    void* blocks[2] = {};
    device.MapConstantBuffers(blocks, keys, sizes, 2);
    // The second block is filled here and not by the job, so one unmap carries both finished data
    // and data that is still to come.
    std::memset(blocks[1], 0x5a, sizes[1]);
    // Must be set before the job is scheduled, as the job may start immediately and reads it.
    job.block = static_cast<float*>(blocks[0]);
    JobFence fence;
    ScheduleJobInternal(fence, &Fill, &job);
    // Takes the fence over: its group is null afterwards, so waiting for the job is now the
    // device's duty and this function must not do it.
    device.UnmapConstantBuffers(fence, blocks, keys, sizes, 2);
    EXPECT_EQ(nullptr, fence.group);
    // The render thread may reach the upload before the job has even started.
    if (auto* client = dynamic_cast<GfxDeviceClient*>(&device))
        client->SubmitCommands();
    // Comes last on purpose. Up to this point the job cannot have written its block, so an upload
    // that did not wait for the fence would send the wrong bytes.
    if (job.start != nullptr)
        job.start->Signal();
}

// The expected content is two notes, one per mapped block, each with a hash of its bytes. An
// upload made before the job has filled its block gives another hash and fails.
TEST_F(ThreadedStateTest, MappedConstantBuffersAreUploadedByTheRenderThreadOnceTheirFillJobsAreDone)
{
    JobSystem::CreateJobSystem();
    FillJob direct{nullptr, nullptr};
    RunMappedUpload(m_Device, direct);
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ(2u, content.size());
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        // Without a render thread the unmap itself waits for the job, which may then not wait.
        Semaphore start;
        // The start signal also needs a worker thread to sit in the waiting job. With no job
        // threads the job gets no signal to wait for and the test still checks the content.
        const bool threaded = mode == kGfxThreadingModeThreaded && JobSystem::GetJobQueueThreadCount() > 0;
        FillJob job{nullptr, threaded ? &start : nullptr};
        RunMappedUpload(client, job);
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
    }
    // The client has to go before the job system it may still use. Setting the pointer to null
    // keeps TearDown from destroying it a second time.
    DestroyGfxDeviceClient(m_Client);
    m_Client = nullptr;
    JobSystem::DestroyJobSystem();
}

// The job body: fills its vertex range with one recognisable byte and does nothing when it was
// given no vertex memory.
void WriteGeometry(void* userData)
{
    GeometryJobData* data = static_cast<GeometryJobData*>(userData);
    if (data->vertexData != nullptr)
        std::memset(data->vertexData, 0xAB, data->vertexSize);
}

// Follows one geometry job from scheduling to the bytes in the real buffer. The id is put twice
// and a frame end follows, yet the buffer write must be ended just once.
TEST_F(ThreadedStateTest, GeometryJobsFillTheRealBuffersAndTheClientsFenceIdFinishesThemOnce)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        GfxBufferDesc desc;
        desc.size = 256;
        desc.target = kGfxBufferTargetVertex;
        GfxBuffer* vb = client.CreateBuffer(desc, nullptr, 0);
        const UniqueSmallID id = client.GetGeometryJobIDs().CreateID();
        // Used by the job through the instruction, so it stays in scope until after
        // FinishRendering.
        GeometryJobData data;
        GeometryJobInstruction instruction;
        instruction.fence = id;
        instruction.data = &data;
        instruction.vertexBuffer = vb;
        instruction.vertexOffset = 64;
        instruction.vertexSize = 32;
        client.ScheduleGeometryJobsInternal(WriteGeometry, &instruction, 1);
        client.PutGeometryJobFence(id);
        client.PutGeometryJobFence(id); // already put: finishes nothing
        // An id that is never put: the frame end has to retire it, which is what the Exists check
        // shows.
        const UniqueSmallID open = client.GetGeometryJobIDs().CreateID();
        client.EndGeometryJobFrame();
        EXPECT_FALSE(client.GetGeometryJobIDs().Exists(open)) << "mode " << mode;
        client.FinishRendering();
        EXPECT_EQ(1u, m_Device.CallNames({"EndBufferWrite"}).size()) << "mode " << mode;
        EXPECT_EQ(1u, m_Device.CallNames({"ScheduleGeometryJobsInternal"}).size()) << "mode " << mode;
        // Reads the result by mapping the range again on the real device, from this thread, which
        // is fine only because FinishRendering has returned. RealBuffer gives the buffer behind
        // the client's one. Offsets 0 and 31 are the first and last byte of the 32 written from
        // 64.
        const uint8_t* bytes = static_cast<const uint8_t*>(m_Device.BeginBufferWrite(RealBuffer(vb), 64, 32));
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(0xAB, bytes[0]) << "mode " << mode;
        EXPECT_EQ(0xAB, bytes[31]) << "mode " << mode;
        client.DeleteBuffer(vb);
    }
}

// A program's whole life: created, named, resolved, set, dispatched both ways, destroyed.
std::vector<int> RunComputeProgram(GfxDevice& device)
{
    // Leaves seven notes, one per call. The result is the value written to params, 42 if the
    // resolve ran before it returned, followed by 1 or 0 for whether the handle is still valid
    // after the destroy.
    static const uint8_t kCode[12] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ComputeProgramHandle program = device.CreateComputeProgram(kCode, sizeof(kCode));
    device.SetComputeProgramName(program, "blur");
    int params = 0;
    device.ResolveComputeProgramResources(program, *reinterpret_cast<ComputeShaderKernel*>(&params), nullptr, &params,
                                          false);
    device.SetComputeProgram(program);
    device.DispatchComputeProgram(program, 8, 4, 1);
    device.DispatchComputeProgram(program, ComputeBufferID(3), 12);
    device.DestroyComputeProgram(program);
    return {params, program.IsValid() ? 1 : 0};
}

// The slot names in the notes show that the client turned its handle into the real one each time;
// passing its own on would read "foreign".
TEST_F(ThreadedStateTest, AComputeProgramsHandleReachesTheRealProgramInEveryCallAndMode)
{
    EXPECT_EQ(42, RunComputeProgram(m_Device)[0]);
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ(7u, content.size());
    EXPECT_EQ("name slot 0 blur", content[1]);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        // The direct run has already used slot 0. Without this reset the client's program would be
        // slot 1 and no note would match.
        m_Device.m_NextComputeProgram = 0;
        // The kernel is filled before the call returns; the destroyed handle is cleared.
        EXPECT_EQ((std::vector<int>{42, 0}), RunComputeProgram(client)) << "mode " << mode;
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
    }
}

// Fills the groups with different numbers so that a mixed-up field changes the note. Counters that
// are not set keep their defaults, which the expected text shows as (-1,-1).
ComputeResourceBindings MakeComputeResources()
{
    ComputeResourceBindings b;
    b.textureCount = 2;
    b.textures[0] = TextureID(11);
    b.textureDimensions[0] = kTexDim2D;
    // The image flag is the top bit, so 3 with the flag is noted as the negative number
    // -2147483645. A client that lost the flag would give 3.
    b.textureBindPoints[0] = 3 | int32_t(ComputeResourceBindings::kComputeBindingImage);
    b.textures[1] = TextureID(12);
    b.textureDimensions[1] = kTexDim3D;
    b.textureBindPoints[1] = 0;
    b.builtinSamplerCount = 1;
    b.builtinSamplers[0] = -7;
    b.inBufferCount = 1;
    b.inBuffers[0] = ComputeBufferID(21);
    b.inBufferBindPoints[0] = 4;
    b.inBufferCounters[0] = {2, 16};
    b.outCount = 2;
    b.outBuffers[0] = ComputeBufferID(22);
    b.outBindPoints[0] = 1;
    // The second out entry is a texture where the first is a buffer; the id left unset in each is
    // noted as 0.
    b.outTextures[1] = TextureID(13);
    b.outTextureDimensions[1] = kTexDimCUBE;
    b.outBindPoints[1] = 6;
    b.outCounters[1] = {5, 8};
    return b;
}

// Values i * 13 + 5 taken modulo 256, no two alike within the 72 bytes. That length is where the
// furthest range of RunComputeConstantBuffers ends, 64 + 8.
std::vector<uint8_t> ConstantBytes()
{
    std::vector<uint8_t> bytes(72);
    for (int i = 0; i < 72; ++i)
        bytes[i] = uint8_t(i * 13 + 5);
    return bytes;
}

// Three constant buffers through their whole life, beside one set of compute
// resources: what the caller sees afterwards (handles valid after create,
// cleared after destroy).
std::vector<int> RunComputeConstantBuffers(GfxDevice& device)
{
    const uint32_t sizes[3] = {16, 8, 32};
    ConstantBufferHandle buffers[3];
    device.CreateComputeConstantBuffers(3, sizes, buffers);
    // Read before any wait, so a client must hand out valid handles straight away, even if the
    // real buffers are made later.
    std::vector<int> seen = {buffers[0].IsValid(), buffers[1].IsValid(), buffers[2].IsValid()};
    std::vector<uint8_t> bytes = ConstantBytes();
    uint8_t* data = bytes.data();
    const uint32_t offsets[3] = {0, 64, 24};
    const int bindPoints[3] = {2, -1, 5};
    // Mask 0x5 marks the first and third buffer; the second has bind point -1. The client passes
    // mask and bind points on as they are, as the notes compare both.
    device.UpdateComputeConstantBuffers(3, buffers, 0x5, data, sizes, offsets, bindPoints);
    // The bytes were taken with the call.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    // A count of zero must leave no note, although a mask and arrays are given.
    device.UpdateComputeConstantBuffers(0, buffers, 0x1, data, sizes, offsets, bindPoints);
    device.UpdateComputeResources(MakeComputeResources());
    // Pairs a used handle with an empty one, so destroying must cope with both. Only this copy is
    // cleared; buffers[0] keeps its old value and is not used again.
    ConstantBufferHandle first[2] = {buffers[0], ConstantBufferHandle()};
    device.DestroyComputeConstantBuffers(2, first);
    device.DestroyComputeConstantBuffers(2, buffers + 1);
    for (ConstantBufferHandle handle : {first[0], first[1], buffers[1], buffers[2]})
        seen.push_back(handle.IsValid());
    return seen;
}

// The expected texts are spelled out once for the direct run and then compared with each mode.
// Five notes come from six calls, as the update without buffers is silent.
TEST_F(ThreadedStateTest, ComputeConstantBuffersAndResourcesReachTheRealDeviceAsDirectInEveryMode)
{
    const std::vector<int> seen = RunComputeConstantBuffers(m_Device);
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ(5u, content.size());
    EXPECT_EQ("create cbs 16 8 32", content[0]);
    // All 72 bytes: the furthest range ends there, dirty or not.
    EXPECT_EQ("update cbs 5 cb0/16@0>2 cb1/8@64>-1 cb2/32@24>5 " +
                  std::to_string(RenderThreadRecordingDevice::Hash(ConstantBytes().data(), 72)),
              content[1]);
    EXPECT_EQ("resources t 11/2>-2147483645 12/3>0 s -7 in 21>4(2,16) out 22/0/0>1(-1,-1) 0/13/4>6(5,8)", content[2]);
    EXPECT_EQ("destroy cbs cb0 null", content[3]);
    EXPECT_EQ("destroy cbs cb1 cb2", content[4]);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        EXPECT_EQ(seen, RunComputeConstantBuffers(client)) << "mode " << mode;
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
        // Recorded, not borrowed: with a render thread every call ran there.
        if (mode == kGfxThreadingModeThreaded)
        {
            EXPECT_EQ(0u, m_Device.m_CallerThreadCalls);
        }
    }
}

TEST_F(ThreadedStateTest, AListKeepsConstantBufferUpdatesAndResourcesButNotTheBuffersLife)
{
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        const uint32_t sizes[1] = {12};
        const uint32_t offsets[1] = {4};
        const int bindPoints[1] = {1};
        const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ConstantBufferHandle buffer;
        // Created before the recording, because a create inside it would keep the list from being
        // made.
        client.CreateComputeConstantBuffers(1, sizes, &buffer);
        ShaderPropertySheet properties;
        ASSERT_TRUE(client.BeginRecording());
        client.UpdateComputeConstantBuffers(1, &buffer, 1, data, sizes, offsets, bindPoints);
        client.UpdateComputeResources(MakeComputeResources());
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, properties)) << "mode " << mode;
        list->Call(properties);
        list->Release();
        client.FinishRendering();
        // The create, then update and resources from EndRecording, then the same two from the
        // list's Call. That is why notes 1 and 3 match, as do 2 and 4.
        ASSERT_EQ(5u, m_Device.m_Content.size()) << "mode " << mode;
        EXPECT_EQ(m_Device.m_Content[1], m_Device.m_Content[3]) << "mode " << mode;
        EXPECT_EQ(m_Device.m_Content[2], m_Device.m_Content[4]) << "mode " << mode;
        EXPECT_EQ("update cbs 1 cb0/12@4>1 " + std::to_string(RenderThreadRecordingDevice::Hash(data, 16)),
                  m_Device.m_Content[1]);

        // Destroying or creating in a recording runs once; the list is not kept.
        for (int create = 0; create < 2; ++create)
        {
            m_Device.m_Content.clear();
            ASSERT_TRUE(client.BeginRecording());
            // The order matters: the first pass destroys cb0 and leaves the handle empty, the
            // second creates cb1 into it. The final destroy after the loop therefore names cb1.
            if (create == 0)
                client.DestroyComputeConstantBuffers(1, &buffer);
            else
                client.CreateComputeConstantBuffers(1, sizes, &buffer);
            list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
            EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
            EXPECT_EQ(nullptr, list);
            client.FinishRendering();
            EXPECT_EQ(1u, m_Device.m_Content.size()) << "mode " << mode;
            EXPECT_EQ(create == 1, buffer.IsValid()) << "mode " << mode;
        }
        client.DestroyComputeConstantBuffers(1, &buffer);
        client.FinishRendering();
        EXPECT_EQ("destroy cbs cb1", m_Device.m_Content.back()) << "mode " << mode;
    }
}

// Element j of bone i is scale * (i * 16 + j), so bone 1, element 2 at scale 0.5 is 9. The caller
// owns the record until it passes it to a device's update call, which frees it.
SkinMeshInfo* MakeSkin(int boneCount, float scale)
{
    SkinMeshInfo* info = SkinMeshInfo::Allocate(boneCount, 0);
    info->boneCount = boneCount;
    for (int i = 0; i < boneCount; ++i)
        for (int j = 0; j < 16; ++j)
            info->cachedPose[i].m_Data[j] = scale * float(i * 16 + j);
    return info;
}

// A pose buffer's life around one GPU skinning, and a compute pose upload: the
// bone counts the caller reads back, and whether it got a pose buffer.
std::vector<int> RunGPUSkinning(GfxDevice& device)
{
    // Seven notes when there is a pose buffer: create, update, skin, compute pose, update without
    // a record, and two deletes, the last of null. The result is {1, bone count}, or {0} if the
    // device gave no pose buffer.
    GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();
    if (pose == nullptr)
        return {0};
    device.UpdateSkinPoseBuffer(pose, MakeSkin(3, 0.5f));
    // Read at once, without a wait, so a client has to store the count on its own pose buffer
    // during the update call.
    std::vector<int> seen = {1, pose->GetBoneCount()};
    const TestBuffers buffers(device, {0x4000, 0x5000, 0x6000, 0x7000});
    VertexStreamSource source;
    source.buffer = buffers[0];
    source.stride = 24;
    device.SkinOnGPU(source, buffers[1], pose, buffers[2], 100, 4, 7, true);
    device.UpdateComputeSkinPoseBuffer(buffers[3], MakeSkin(2, 2.0f));
    device.UpdateSkinPoseBuffer(pose, nullptr);
    device.DeleteGPUSkinPoseBuffer(pose);
    device.DeleteGPUSkinPoseBuffer(nullptr);
    return seen;
}

// The direct run sets the expected notes and the result {1, 3}. The capability flag is global, so
// the old value is saved here and put back at the end.
TEST_F(ThreadedStateTest, GPUSkinningReachesTheRealPoseBufferWithTheSkinRecordsAsDirectInEveryMode)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadSkinning = caps.m_HasGPUSkinning;
    caps.m_HasGPUSkinning = true;
    const std::vector<int> seen = RunGPUSkinning(m_Device);
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ((std::vector<int>{1, 3}), seen);
    // A second record with the same values, needed because the device has already freed the one it
    // was given.
    SkinMeshInfo* expected = MakeSkin(3, 0.5f);
    ASSERT_EQ(7u, content.size());
    // SkinText starts with the bone count, "3 " here; substr(2) cuts it off to leave the hash,
    // since the literal already has the count.
    EXPECT_EQ("update pose p0 3 " + ContentDevice::SkinText(expected).substr(2), content[1]);
    EXPECT_EQ("skin 16384/24 20480 p0 24576 100 4 7 1", content[2]);
    EXPECT_EQ("update pose p0 none", content[4]);
    SkinMeshInfo::Deallocate(expected);
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        EXPECT_EQ(seen, RunGPUSkinning(client)) << "mode " << mode;
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
        if (mode == kGfxThreadingModeThreaded)
        {
            EXPECT_EQ(0u, m_Device.m_CallerThreadCalls);
        }
    }
    // Without the capability a render thread's client gives no pose buffer and sends nothing.
    caps.m_HasGPUSkinning = false;
    GfxDeviceClient& client = MakeClient(kGfxThreadingModeThreaded);
    EXPECT_EQ(std::vector<int>{0}, RunGPUSkinning(client));
    client.FinishRendering();
    EXPECT_TRUE(m_Device.m_Content.empty());
    caps.m_HasGPUSkinning = hadSkinning;
}

// Skinning can be replayed because it only names buffers. A skin record is freed by the call that
// uses it, so a second run would free it again, and a replayed create or delete would repeat a
// pose buffer's life.
TEST_F(ThreadedStateTest, AListKeepsGPUSkinningButNotThePoseBuffersLifeOrTheSkinRecords)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadSkinning = caps.m_HasGPUSkinning;
    caps.m_HasGPUSkinning = true;
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        const TestBuffers buffers(client, {0x4000, 0x6000});
        VertexStreamSource source;
        source.buffer = buffers[0];
        GfxBuffer* out = buffers[1];
        GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
        ASSERT_NE(nullptr, pose);
        ASSERT_TRUE(client.BeginRecording());
        // A null skin buffer is allowed and noted as 0, as is the stride, which is left unset.
        client.SkinOnGPU(source, nullptr, pose, out, 8, 2, 1, false);
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(&list, properties)) << "mode " << mode;
        list->Call(properties);
        list->Release();
        client.FinishRendering();
        // The pose creation, the skinning run by EndRecording, and the same skinning run again by
        // Call.
        ASSERT_EQ(3u, m_Device.m_Content.size()) << "mode " << mode;
        EXPECT_EQ("skin 16384/0 0 p0 24576 8 2 1 0", m_Device.m_Content[1]) << "mode " << mode;
        EXPECT_EQ(m_Device.m_Content[1], m_Device.m_Content[2]) << "mode " << mode;

        // Each runs once in a recording that is not kept (the sanitizer sees a record
        // freed twice or never).
        const std::function<void()> unkept[] = {
            [&] { client.UpdateSkinPoseBuffer(pose, MakeSkin(2, 1.0f)); },
            [&] { client.UpdateComputeSkinPoseBuffer(out, MakeSkin(1, 3.0f)); },
            [&] { client.DeleteGPUSkinPoseBuffer(client.CreateGPUSkinPoseBuffer()); },
            [&] { client.DeleteGPUSkinPoseBuffer(pose); },
        };
        // Notes per case above; the third makes two because it both creates and deletes a pose
        // buffer.
        const size_t notes[] = {1, 1, 2, 1};
        for (size_t i = 0; i < 4; ++i)
        {
            m_Device.m_Content.clear();
            ASSERT_TRUE(client.BeginRecording());
            // The case that deletes the shared pose buffer is last, as an earlier one still
            // updates it.
            unkept[i]();
            list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
            EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode << " case " << i;
            EXPECT_EQ(nullptr, list);
            client.FinishRendering();
            EXPECT_EQ(notes[i], m_Device.m_Content.size()) << "mode " << mode << " case " << i;
        }
        EXPECT_EQ("delete pose p0", m_Device.m_Content.back()) << "mode " << mode;
    }
    caps.m_HasGPUSkinning = hadSkinning;
}

// Frees nothing (the sub-programs are addresses): notes the free after the device's
// release, on the thread that ran it.
std::vector<std::string>* g_SubProgramNotes = nullptr;
// Written by whichever thread runs the free, and read by the test after FinishRendering.
pthread_t g_SubProgramFreeThread;
void FreeTestSubProgram(Tintwork::SubProgram* sub)
{
    // Writes into the same list as the device's notes, which makes the order of release and free
    // visible. g_SubProgramNotes must be set before the first release.
    g_SubProgramNotes->push_back("free " + std::to_string(reinterpret_cast<uintptr_t>(sub)));
    g_SubProgramFreeThread = pthread_self();
}

// The order is the point: an upload, then the device's release, then the free. Doing the release
// early would put it before the upload that was recorded ahead of it.
TEST_F(ThreadedStateTest, ASubProgramIsReleasedAndFreedWhereTheDeviceLivesAfterTheCommandsBeforeIt)
{
    g_SubProgramNotes = &m_Device.m_Content;
    auto* sub = reinterpret_cast<Tintwork::SubProgram*>(uintptr_t(0x7000));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // GfxReleaseSubProgram takes no device and goes by the main one, so the caller sets that to
    // match the device passed in. The null sub-program must add nothing, which leaves three notes.
    auto release = [&](GfxDevice& device)
    {
        device.SetComputeBufferData(nullptr, bytes, 4, 0);
        GfxReleaseSubProgram(sub, &FreeTestSubProgram);
        GfxReleaseSubProgram(nullptr, &FreeTestSubProgram);
    };
    // No client: the real device releases it, then it is freed, at once.
    SetRealGfxDevice(&m_Device);
    SetMainGfxDevice(&m_Device);
    release(m_Device);
    // The upload's note is taken from the direct run, since it holds a hash; the other two are
    // spelled out, 0x7000 being 28672.
    const std::vector<std::string> expected = {m_Device.m_Content[0], "destroy sub 28672", "free 28672"};
    EXPECT_EQ(expected, m_Device.m_Content);
    EXPECT_TRUE(pthread_equal(g_SubProgramFreeThread, pthread_self()));
    SetMainGfxDevice(nullptr);
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        SetMainGfxDevice(&client);
        release(client);
        client.FinishRendering();
        EXPECT_EQ(expected, m_Device.m_Content) << "mode " << mode;
        // With a render thread the draws before it were recorded, so it goes there too.
        EXPECT_EQ(mode == kGfxThreadingModeThreaded, !pthread_equal(g_SubProgramFreeThread, pthread_self()))
            << "mode " << mode;
        if (mode == kGfxThreadingModeThreaded)
        {
            EXPECT_EQ(0u, m_Device.m_CallerThreadCalls);
        }

        // Run once in a recording that is not kept: a replay would free it twice.
        m_Device.m_Content.clear();
        ASSERT_TRUE(client.BeginRecording());
        release(client);
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
        EXPECT_EQ(nullptr, list);
        client.FinishRendering();
        EXPECT_EQ(expected, m_Device.m_Content) << "mode " << mode;
        // Cleared before the client is destroyed, by the next MakeClient or by TearDown, so the
        // main device never points at a dead client.
        SetMainGfxDevice(nullptr);
    }
    g_SubProgramNotes = nullptr;
}

// Stand-in fence references: the client only passes the records on and calls these.
std::atomic<int> g_FenceReferences{0};
// The fence is ignored and one total is kept for all of them. It is atomic because references may
// be added on the calling thread and dropped on the render thread.
void AddTestFenceReference(GPUFenceInternals*)
{
    g_FenceReferences++;
}
void ReleaseTestFenceReference(GPUFenceInternals*)
{
    g_FenceReferences--;
}

// Covers a create and a wait on the same fence and a wait on null, with different stages so that a
// swapped argument shows.
void RunFences(GfxDevice& device)
{
    auto* fence = reinterpret_cast<GPUFenceInternals*>(uintptr_t(0x9000));
    device.CreateGPUFence(fence, SynchronisationStage(1));
    device.WaitOnGPUFence(fence, SynchronisationStage(0));
    device.WaitOnGPUFence(nullptr, SynchronisationStage(1));
}

// A total of zero after FinishRendering means that references taken and dropped balance: a
// forgotten release would leave it above zero, an extra one below.
TEST_F(ThreadedStateTest, TheRenderThreadHoldsAFenceForItsCommandsAndDropsTheReferenceAfterwards)
{
    RunFences(m_Device);
    const std::vector<std::string> content = m_Device.m_Content;
    ASSERT_EQ((std::vector<std::string>{"fence create 36864 1", "fence wait 36864 0", "fence wait 0 1"}), content);
    // A copy of the global steps, so both functions can be put back at the end. The counting ones
    // go in before a client exists, so no reference is taken with one pair and dropped with the
    // other.
    const GPUFencePoolSteps before = GetGPUFencePoolSteps();
    GetGPUFencePoolSteps().addFenceReference = &AddTestFenceReference;
    GetGPUFencePoolSteps().releaseFenceReference = &ReleaseTestFenceReference;
    ShaderPropertySheet properties;
    for (GfxThreadingMode mode : {kGfxThreadingModeNonThreaded, kGfxThreadingModeThreaded})
    {
        GfxDeviceClient& client = MakeClient(mode);
        RunFences(client);
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
        EXPECT_EQ(0, g_FenceReferences.load()) << "mode " << mode;
        if (mode == kGfxThreadingModeThreaded)
        {
            EXPECT_EQ(0u, m_Device.m_CallerThreadCalls);
        }

        // In a list: run once, the list not kept, every reference dropped.
        m_Device.m_Content.clear();
        ASSERT_TRUE(client.BeginRecording());
        RunFences(client);
        GfxDisplayList* list = reinterpret_cast<GfxDisplayList*>(uintptr_t(1));
        EXPECT_FALSE(client.EndRecording(&list, properties)) << "mode " << mode;
        EXPECT_EQ(nullptr, list);
        client.FinishRendering();
        EXPECT_EQ(content, m_Device.m_Content) << "mode " << mode;
        EXPECT_EQ(0, g_FenceReferences.load()) << "mode " << mode;
    }
    GetGPUFencePoolSteps() = before;
}
} // namespace threaded_state_tests
