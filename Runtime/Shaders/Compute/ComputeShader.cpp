/*
 * Loads compute programs with their binding tables, picks the variant that fits the current device
 * and dispatches its kernels. AwakeFromLoad calls CreateKernelStates, which turns the chosen
 * variant into device programs, one runtime record per kernel and a CPU copy of the constant
 * buffers. The Set functions then write into those records and that copy, or send loose uniforms
 * straight to the device. A dispatch runs BeforeDispatch, the device call and AfterDispatch in
 * that order, and the dirty mask carries constant-buffer changes from one dispatch to the next.
 * Reading new data destroys the runtime state first, since it is indexed in parallel with the
 * stored tables.
 */
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cstring>

namespace
{
// Names are stored as text and turned back into property names on reading, so the stored data does
// not depend on the runtime form of a name.
template <class TransferFunction> void TransferComputeName(TransferFunction& transfer, Tintwork::FastPropertyName& name)
{
    core::string text = transfer.IsReading() ? core::string() : core::string(name.GetName());
    transfer.Transfer(text, "name");
    transfer.Align();
    if (transfer.IsReading())
        name.Init(text.c_str());
}

// Variant levels matter for these renderers alone; GetCompatibleVariant matches the others by
// renderer.
bool IsComputeOpenGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

bool HasComputeSupportCaps()
{
    return (GetGraphicsCaps().m_ShaderCaps & kShaderCapsCompute) != 0;
}

// The first resource of the list with the name, -1 none.
int FindComputeResource(const std::vector<ComputeShaderResource>& list, Tintwork::FastPropertyName name, size_t limit)
{
    // The limit is the count held in the kernel's runtime record, so an index found here is also
    // valid in the record's arrays, even if the stored list is longer.
    const size_t n = std::min(list.size(), limit);
    for (size_t i = 0; i < n; ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

// Stored tables come from files: a kernel whose lists do not fit its runtime
// record, or a constant-buffer value that lies outside its buffer, is refused.
bool IsComputeKernelUsable(const ComputeShaderKernel& kernel, int instanceID)
{
    // Only the list lengths are tested here, because the lists are copied into arrays of fixed
    // size. Constant-buffer values are checked in CreateKernelStates.
    const size_t counts[] = {kernel.cbs.size(), kernel.textures.size(), kernel.builtinSamplers.size(),
                             kernel.inBuffers.size(), kernel.outBuffers.size()};
    for (size_t count : counts)
        if (count > size_t(kMaxComputeResources))
        {
            ErrorStringObject(Format("Compute kernel '%s' binds more than %i resources of one kind",
                                     kernel.name.GetName(), kMaxComputeResources)
                                  .c_str(),
                              instanceID);
            return false;
        }
    return true;
}
} // namespace

// Bytes the value takes in its constant buffer. A matrix uses 16 bytes per column and array
// element: 4 columns give 64, an array of 3 such matrices 192. Array elements of other values take
// 16 bytes each, so 5 floats give 80, while a lone value takes 4 per column, so 3 columns give 12.
// An arraySize of 0 means no array, and a negative colCount counts as 0.
uint32_t ComputeShaderParam::GetByteSize() const
{
    if (rowCount > 1)
        return uint32_t(std::max(colCount, 0)) * 16u * (arraySize >= 1 ? uint32_t(arraySize) : 1u);
    return arraySize >= 1 ? uint32_t(arraySize) * 16u : uint32_t(std::max(colCount, 0)) * 4u;
}

template <class TransferFunction> void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name);
    TRANSFER(type);
    TRANSFER(offset);
    TRANSFER(arraySize);
    TRANSFER(rowCount);
    TRANSFER(colCount);
}

template <class TransferFunction> void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name);
    TRANSFER(bindPoint);
    // The counter is stored as two plain fields of the resource, not as a record of its own.
    transfer.Transfer(counter.offset, "counterOffset");
    transfer.Transfer(counter.bindIndex, "counterBindIndex");
}

template <class TransferFunction> void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

// The lists can have any length, so an Align follows each one to bring the next field back to an
// aligned position. Reading and writing share this one sequence, so a change in the order changes
// the stored layout.
template <class TransferFunction> void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name);
    TRANSFER(cbs);
    transfer.Align();
    TRANSFER(textures);
    transfer.Align();
    TRANSFER(builtinSamplers);
    transfer.Align();
    TRANSFER(inBuffers);
    transfer.Align();
    TRANSFER(outBuffers);
    transfer.Align();
    TRANSFER(code);
    transfer.Align();
    TRANSFER(requirements);
    TRANSFER(flags);
}

// The size and the value offsets are taken as stored; CreateKernelStates checks them before they
// are used.
template <class TransferFunction> void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    TransferComputeName(transfer, name);
    TRANSFER(byteSize);
    TRANSFER(params);
    transfer.Align();
}

template <class TransferFunction> void ComputeShaderVariant::Transfer(TransferFunction& transfer)
{
    // The renderer and level are the key by which GetCompatibleVariant picks a variant.
    TRANSFER(targetRenderer);
    TRANSFER(targetLevel);
    TRANSFER(kernels);
    transfer.Align();
    TRANSFER(constantBuffers);
    transfer.Align();
}

// Bind points start at -1, meaning not bound, because 0 is a usable bind point. A kernel that is
// skipped or refused later keeps these values.
ComputeShaderKernelState::ComputeShaderKernelState()
{
    for (int32_t& point : cbBindPoints)
        point = -1;
    for (int i = 0; i < kMaxComputeResources; ++i)
    {
        resources.textureBindPoints[i] = -1;
        resources.inBufferBindPoints[i] = -1;
        resources.builtinSamplers[i] = -1;
    }
}

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

ComputeShader::~ComputeShader()
{
    DestroyKernelStates();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The base class finishes first; the kernel states need the variants that Transfer has read by
    // now.
    Super::AwakeFromLoad(mode);
    CreateKernelStates();
}

// Null both for an unknown id and for an object of another class.
ComputeShader* ComputeShader::FindByInstanceID(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->Is<ComputeShader>() ? static_cast<ComputeShader*>(object) : nullptr;
}

// Finds the variant for a renderer and level, and appends an empty one when none fits, so the
// result is always usable but may have no kernels. The append can move the whole list: references
// and pointers to variants taken before a call may dangle after it, while indices stay right.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int32_t renderer, int32_t level)
{
    bool automatic = false;
    int32_t minLevel = 0, maxLevel = 0;
    if (renderer == kComputeRendererCurrentDevice)
    {
        renderer = GetGfxDevice().GetRenderer();
        if (IsComputeOpenGLFamily(renderer))
        {
            // For the current device the caller's level is replaced by the device's own, and a
            // lower level is accepted as a substitute. An explicit renderer needs an exact level.
            level = GetGraphicsCaps().gles.m_DeviceLevel;
            automatic = true;
            // Levels 1 to 4 and 5 to 12 form separate bands, and a substitute must come from the
            // device's own band.
            const bool esLevel = level >= 1 && level <= 4;
            minLevel = esLevel ? 1 : 5;
            maxLevel = esLevel ? 4 : 12;
        }
    }
    if (IsComputeOpenGLFamily(renderer))
    {
        ComputeShaderVariant* candidate = nullptr;
        for (ComputeShaderVariant& v : m_Variants)
        {
            if (v.targetRenderer != renderer)
                continue;
            if (v.targetLevel == level)
                return v;
            // Keeps the highest level below the device's: at device level 8, variants 5, 7 and 9
            // yield 7. At level 6 a variant of level 4 is passed over, as it belongs to the other
            // band.
            if (automatic && v.targetLevel >= minLevel && v.targetLevel <= maxLevel && v.targetLevel < level &&
                (candidate == nullptr || v.targetLevel > candidate->targetLevel))
                candidate = &v;
        }
        if (candidate != nullptr)
            return *candidate;
    }
    else
    {
        for (ComputeShaderVariant& v : m_Variants)
            if (v.targetRenderer == renderer)
                return v;
    }
    // The placeholder carries the requested key, so the next call with the same request finds it
    // instead of adding another.
    ComputeShaderVariant empty;
    empty.targetRenderer = renderer;
    empty.targetLevel = level;
    m_Variants.push_back(empty);
    return m_Variants.back();
}

void ComputeShader::DestroyKernelStates()
{
    // An object that never built any state, such as one destroyed before loading, returns without
    // asking for the device.
    if (m_KernelStates.empty() && m_CBCount == 0)
        return;
    GfxDevice& device = GetUncheckedGfxDevice();
    for (ComputeShaderKernelState& state : m_KernelStates)
        if (state.program.IsValid())
            device.DestroyComputeProgram(state.program);
    if (m_CBCount > 0)
        device.DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
    m_KernelStates.clear();
    m_CBData.clear();
    m_CBCount = 0;
    m_CBDirtyMask = 0;
    m_ActiveVariant = -1;
}

void ComputeShader::CreateKernelStates()
{
    DestroyKernelStates();
    ComputeShaderVariant& variant = GetCompatibleVariant(kComputeRendererCurrentDevice, 0);
    // Kept as an index because the variant list can grow and move in later calls of
    // GetCompatibleVariant.
    m_ActiveVariant = int(&variant - m_Variants.data());
    GfxDevice& device = GetGfxDevice();
    const bool supported = HasComputeSupportCaps();

    // Constant buffers back to back; a value outside its buffer is dropped.
    if (variant.constantBuffers.size() > size_t(kMaxComputeResources))
    {
        ErrorStringObject(Format("Compute shader has %i constant buffers; only the first %i are used",
                                 int(variant.constantBuffers.size()), kMaxComputeResources)
                              .c_str(),
                          GetInstanceID());
        variant.constantBuffers.resize(size_t(kMaxComputeResources));
    }
    m_CBCount = uint32_t(variant.constantBuffers.size());
    uint32_t total = 0;
    for (uint32_t i = 0; i < m_CBCount; ++i)
    {
        ComputeShaderCB& cb = variant.constantBuffers[i];
        // A buffer with a bad size is emptied, not removed, so the buffers after it keep their
        // indices.
        if (cb.byteSize < 0 || uint64_t(cb.byteSize) > (CbKey(1) << 16))
        {
            ErrorStringObject(
                Format("Compute constant buffer '%s' has an invalid size %i", cb.name.GetName(), cb.byteSize).c_str(),
                GetInstanceID());
            cb.byteSize = 0;
            cb.params.clear();
        }
        // SetValueParam copies without a bounds check of its own and relies on this one. In a
        // 64-byte buffer a 16-byte value at offset 48 stays, and one at 52 (ending at 68) is
        // dropped. The sum is taken in 64 bits so that a large offset cannot wrap.
        auto outside = [&cb](const ComputeShaderParam& p)
        { return p.offset < 0 || uint64_t(p.offset) + p.GetByteSize() > uint64_t(cb.byteSize); };
        const size_t before = cb.params.size();
        cb.params.erase(std::remove_if(cb.params.begin(), cb.params.end(), outside), cb.params.end());
        if (cb.params.size() != before)
            ErrorStringObject(Format("Compute constant buffer '%s': %i values lie outside the buffer and are ignored",
                                     cb.name.GetName(), int(before - cb.params.size()))
                                  .c_str(),
                              GetInstanceID());
        // Sizes 64, 32 and 16 give offsets 0, 64 and 96 and a total of 112 bytes.
        m_CBOffsets[i] = total;
        m_CBSizes[i] = uint32_t(cb.byteSize);
        total += uint32_t(cb.byteSize);
    }
    m_CBData.assign(total, 0);
    // Bit i stands for buffer i. All start dirty so that the zeroed contents reach the device too;
    // 3 buffers give mask 7. A shift by 32 is undefined, hence the separate case for a full mask.
    m_CBDirtyMask = m_CBCount >= 32 ? ~0u : (1u << m_CBCount) - 1u;
    // Reset even when nothing is created below, so no handle from an earlier build is left over.
    for (ConstantBufferHandle& h : m_CBHandles)
        h.Reset();
    if (supported && m_CBCount > 0)
        device.CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);

    // One state per kernel at the same index, also without compute support: FindKernel still finds
    // the names then, and BeforeDispatch refuses the dispatch.
    m_KernelStates.resize(variant.kernels.size());
    for (size_t k = 0; k < variant.kernels.size(); ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        if (!supported)
            continue;
        state.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
        if (state.program.IsValid())
        {
            device.SetComputeProgramName(state.program, kernel.name.GetName());
            // The device refines the stored tables with what it reflects from the
            // program (bind points, loose uniforms) before the bindings are read.
            device.ResolveComputeProgramResources(state.program, kernel, &variant.constantBuffers, &state.uniformParams,
                                                  true);
        }
        // Tested after the device has refined the tables, since that step may change the lists
        // that are copied below.
        if (!IsComputeKernelUsable(kernel, GetInstanceID()))
        {
            if (state.program.IsValid())
                device.DestroyComputeProgram(state.program);
            // An invalid handle makes BeforeDispatch reject this kernel and keeps
            // DestroyKernelStates from destroying the program a second time. The other kernels
            // stay usable.
            state.program.Reset();
            continue;
        }
        for (uint32_t i = 0; i < m_CBCount; ++i)
        {
            // Bind points are indexed by the variant's constant buffer, not by the kernel's own
            // list, so both are matched by name. A buffer the kernel does not read gets -1, which
            // AfterDispatch relies on.
            const int r = FindComputeResource(kernel.cbs, variant.constantBuffers[i].name, kernel.cbs.size());
            state.cbBindPoints[i] = r >= 0 ? kernel.cbs[size_t(r)].bindPoint : -1;
        }
        state.resources.textureCount = uint32_t(kernel.textures.size());
        for (uint32_t i = 0; i < state.resources.textureCount; ++i)
            state.resources.textureBindPoints[i] = kernel.textures[i].bindPoint;
        state.resources.builtinSamplerCount = uint32_t(kernel.builtinSamplers.size());
        for (uint32_t i = 0; i < state.resources.builtinSamplerCount; ++i)
            state.resources.builtinSamplers[i] = int32_t(kernel.builtinSamplers[i].sampler);
        state.resources.inBufferCount = uint32_t(kernel.inBuffers.size());
        for (uint32_t i = 0; i < state.resources.inBufferCount; ++i)
        {
            state.resources.inBufferBindPoints[i] = kernel.inBuffers[i].bindPoint;
            state.resources.inBufferCounters[i] = kernel.inBuffers[i].counter;
        }
        state.resources.outCount = uint32_t(kernel.outBuffers.size());
        for (uint32_t i = 0; i < state.resources.outCount; ++i)
        {
            // Outputs start out as buffers: the texture bit is cleared here and set only when
            // SetTextureParam binds a texture.
            state.resources.outBindPoints[i] = uint32_t(kernel.outBuffers[i].bindPoint) & ~kComputeOutputTextureBit;
            state.resources.outCounters[i] = kernel.outBuffers[i].counter;
        }
    }
    variant.resourcesResolved = true;
}

int ComputeShader::FindKernel(Tintwork::FastPropertyName name) const
{
    // No variant has been chosen before the first CreateKernelStates.
    if (m_ActiveVariant < 0)
        return -1;
    const ComputeShaderVariant& variant = m_Variants[size_t(m_ActiveVariant)];
    for (size_t i = 0; i < variant.kernels.size() && i < m_KernelStates.size(); ++i)
        if (variant.kernels[i].name == name)
            return int(i);
    return -1;
}

// Stores a value in the CPU copy of the first constant buffer that has the name, to be uploaded at
// the next dispatch that reads the buffer. If none has it, the value goes at once to each kernel
// with a loose uniform of that name. Returns true even when nothing matches or the data is empty.
bool ComputeShader::SetValueParam(Tintwork::FastPropertyName name, int byteCount, const void* data)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant(kComputeRendererCurrentDevice, 0);
    if (data == nullptr || byteCount <= 0)
        return true;
    // Values go to the buffers of the active variant only (those are the ones uploaded).
    const bool active = m_ActiveVariant >= 0 && &variant == &m_Variants[size_t(m_ActiveVariant)];
    for (size_t i = 0; active && i < variant.constantBuffers.size() && i < m_CBCount; ++i)
        for (const ComputeShaderParam& p : variant.constantBuffers[i].params)
        {
            if (p.name != name)
                continue;
            // Excess data is cut off, and short data changes just the front of the value: 4 bytes
            // written to a 16-byte vector leave the other 12 as they were.
            const uint32_t size = std::min(p.GetByteSize(), uint32_t(byteCount));
            std::memcpy(m_CBData.data() + m_CBOffsets[i] + uint32_t(p.offset), data, size);
            m_CBDirtyMask |= 1u << i;
            return true;
        }
    GfxDevice& device = GetGfxDevice();
    // Loose uniforms belong to one program each, so the search goes on through the remaining
    // kernels after a match.
    for (const ComputeShaderKernelState& state : m_KernelStates)
        for (const ComputeShaderParam& p : state.uniformParams)
            if (p.name == name)
                device.SetComputeUniform(state.program, p, size_t(byteCount), data);
    return true;
}

bool ComputeShader::SetTextureParam(unsigned kernel, Tintwork::FastPropertyName name, TextureID texture,
                                    TextureDimension dim)
{
    // This test also guards the variant lookup below: kernel states exist only while
    // m_ActiveVariant is set.
    if (kernel >= m_KernelStates.size())
        return false;
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    const ComputeShaderKernel& k = m_Variants[size_t(m_ActiveVariant)].kernels[kernel];
    // Inputs and outputs are both searched, so a name found in both lists is bound in both. An
    // unknown name changes nothing and still returns true.
    for (uint32_t i = 0; i < state.resources.textureCount; ++i)
        if (k.textures[i].name == name)
        {
            state.resources.textures[i] = texture;
            state.resources.textureDimensions[i] = dim;
        }
    const int out = FindComputeResource(k.outBuffers, name, state.resources.outCount);
    if (out >= 0)
    {
        state.resources.outTextures[out] = texture;
        state.resources.outTextureDimensions[out] = dim;
        // Marks the output as an image for the device; SetBufferParam clears the bit again when a
        // buffer takes the same slot.
        state.resources.outBindPoints[out] |= kComputeOutputTextureBit;
    }
    return true;
}

bool ComputeShader::SetBufferParam(unsigned kernel, Tintwork::FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel >= m_KernelStates.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    const ComputeShaderKernel& k = m_Variants[size_t(m_ActiveVariant)].kernels[kernel];
    // As with textures, a buffer may be an input and an output under one name, and an unknown name
    // is not an error.
    const int in = FindComputeResource(k.inBuffers, name, state.resources.inBufferCount);
    if (in >= 0)
        state.resources.inBuffers[in] = buffer;
    const int out = FindComputeResource(k.outBuffers, name, state.resources.outCount);
    if (out >= 0)
    {
        state.resources.outBuffers[out] = buffer;
        state.resources.outBindPoints[out] &= ~kComputeOutputTextureBit;
    }
    return true;
}

// Checks that the kernel can run, then makes its program current and passes on the constant
// buffers and resources. When it returns false nothing has been sent to the device, and the caller
// must neither dispatch nor call AfterDispatch.
bool ComputeShader::BeforeDispatch(unsigned kernel)
{
    if (!HasComputeSupportCaps())
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return false;
    }
    if (kernel >= m_KernelStates.size())
    {
        ErrorStringObject(Format("Kernel index (%i) out of range", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    if (!state.program.IsValid())
    {
        ErrorStringObject(Format("Kernel at index (%i) is invalid", int(kernel)).c_str(), GetInstanceID());
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    device.SetComputeProgram(state.program);
    // The dirty mask tells the device which buffers changed, and the bind points tell it which
    // ones this kernel reads.
    device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_CBDirtyMask, m_CBData.data(), m_CBSizes, m_CBOffsets,
                                        state.cbBindPoints);
    device.UpdateComputeResources(state.resources);
    return true;
}

// Must follow a successful BeforeDispatch for the same kernel, as the index is not checked again.
void ComputeShader::AfterDispatch(unsigned kernel)
{
    // Buffers this kernel does not read stay dirty for the next kernel.
    const ComputeShaderKernelState& state = m_KernelStates[kernel];
    // With mask 7 and a kernel that reads buffers 0 and 2, the mask becomes 2: buffer 1 still
    // waits for its upload.
    for (uint32_t i = 0; i < m_CBCount; ++i)
        if (state.cbBindPoints[i] >= 0)
            m_CBDirtyMask &= ~(1u << i);
}

bool ComputeShader::DispatchComputeShader(unsigned kernel, uint32_t x, uint32_t y, uint32_t z)
{
    if (!BeforeDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgram(m_KernelStates[kernel].program, x, y, z);
    AfterDispatch(kernel);
    return true;
}

// The indirect form: the group counts come from the arguments buffer at the given offset instead
// of from the caller, with the same checks and dirty-mask handling.
bool ComputeShader::DispatchComputeShader(unsigned kernel, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    if (!BeforeDispatch(kernel))
        return false;
    GetGfxDevice().DispatchComputeProgram(m_KernelStates[kernel].program, argsBuffer, argsOffset);
    AfterDispatch(kernel);
    return true;
}

template <class TransferFunction> void ComputeShader::Transfer(TransferFunction& transfer)
{
    // A reload replaces the tables the device programs were made from.
    if (transfer.IsReading())
        DestroyKernelStates();
    Super::Transfer(transfer);
    transfer.Align();
    TRANSFER(m_Variants);
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(ComputeShader)
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)
// The shader builder writes the record directly.
INSTANTIATE_TEMPLATE_TRANSFER(ComputeShader)
