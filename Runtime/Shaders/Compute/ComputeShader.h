#pragma once
// A compute shader asset: kernels compiled per renderer and level (variants),
// the constant buffers its kernels share, and per kernel the bindings of its
// textures, buffers and outputs. Parameters are set by property name, then a
// kernel is dispatched through the device:
//
//   ComputeShader* cs = ...;                               // loaded, or built by Tools/ShaderBuilder
//   int kernel = cs->FindKernel(kernelName);               // FastPropertyName of "CSMain"
//   float scale = 2.0f;
//   cs->SetValueParam(scaleName, sizeof(scale), &scale);
//   cs->SetBufferParam(kernel, resultName, buffer.GetBufferHandle());
//   cs->DispatchComputeShader(kernel, 4, 1, 1);
//
// An engine object (made by Object::Produce, destroyed by DestroySingleObject); its
// instance id names it in its messages and in command streams. The record is read with
// any transfer (transfer.Transfer(*cs, "Base")) or from a file, then AwakeFromLoad makes
// the device programs of the running device's variant; they are freed with the shader.
// Main thread only.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <vector>

// Renderer value that stands for the running device in a variant search.
constexpr int32_t kComputeRendererCurrentDevice = 24;
// Every per-kernel list and the constant buffers of a variant hold at most this many entries.
constexpr int kMaxComputeResources = ComputeResourceBindings::kMaxComputeBindings;
// A random-write bind point with this bit set holds a texture, clear a buffer.
constexpr uint32_t kComputeOutputTextureBit = ComputeResourceBindings::kComputeBindingImage;

struct ComputeShaderVariant
{
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int32_t targetRenderer = 0; // GfxDeviceRenderer
    int32_t targetLevel = 0;    // OpenGL family: 1 to 4 ES levels, 5 to 12 desktop levels
    std::vector<ComputeShaderKernel> kernels;
    std::vector<ComputeShaderCB> constantBuffers;
    bool resourcesResolved = false;
};

// The bindings of one kernel of the active variant. The resources are kept in
// the form the device reads them, so a dispatch hands them over without a copy.
struct ComputeShaderKernelState
{
    ComputeProgramHandle program; // null: the device made no program
    int32_t cbBindPoints[kMaxComputeResources];
    ComputeResourceBindings resources;
    std::vector<ComputeShaderParam> uniformParams;

    ComputeShaderKernelState();
};

class ComputeShader : public NamedObject
{
    DECLARE_RUNTIME_CLASS(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // After a read: the device programs and bindings of the running device's variant.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The living shader with that instance id, or null (command streams name shaders by id).
    static ComputeShader* FindByInstanceID(int instanceID);

    // The variant for (renderer, level); 24 means the running device and an
    // automatic level search. Appends an empty variant when none fits.
    ComputeShaderVariant& GetCompatibleVariant(int32_t renderer, int32_t level);
    // Index of the kernel with that name in the active variant, -1 none.
    int FindKernel(Tintwork::FastPropertyName name) const;
    int GetKernelCount() const { return int(m_KernelStates.size()); }
    const ComputeShaderKernelState& GetKernelState(int kernel) const { return m_KernelStates[size_t(kernel)]; }

    bool SetValueParam(Tintwork::FastPropertyName name, int byteCount, const void* data);
    bool SetTextureParam(unsigned kernel, Tintwork::FastPropertyName name, TextureID texture, TextureDimension dim);
    bool SetBufferParam(unsigned kernel, Tintwork::FastPropertyName name, ComputeBufferID buffer);
    bool DispatchComputeShader(unsigned kernel, uint32_t x, uint32_t y, uint32_t z);
    bool DispatchComputeShader(unsigned kernel, ComputeBufferID argsBuffer, uint32_t argsOffset);
    bool BeforeDispatch(unsigned kernel);
    void AfterDispatch(unsigned kernel);

    // Constant-buffer state of the active variant.
    const std::vector<uint8_t>& GetCBData() const { return m_CBData; }
    uint32_t GetCBDirtyMask() const { return m_CBDirtyMask; }
    uint32_t GetCBOffset(int cb) const { return m_CBOffsets[cb]; }
    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }

    // Makes the device programs and bindings of the running device's variant
    // (again: the previous ones are freed first).
    void CreateKernelStates();
    void DestroyKernelStates();

private:
    std::vector<ComputeShaderVariant> m_Variants;
    std::vector<ComputeShaderKernelState> m_KernelStates;
    int m_ActiveVariant = -1;
    std::vector<uint8_t> m_CBData;
    uint32_t m_CBDirtyMask = 0;
    uint32_t m_CBCount = 0;
    uint32_t m_CBOffsets[kMaxComputeResources] = {};
    uint32_t m_CBSizes[kMaxComputeResources] = {};
    ConstantBufferHandle m_CBHandles[kMaxComputeResources];
};
