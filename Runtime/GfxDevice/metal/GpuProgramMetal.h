#pragma once
// A compiled shader stage on Metal: the program keeps its shading-language
// source and entry name and compiles one function per input/output remapping
// a render pass needs; it also applies a draw's prepared parameter values
// into the device's constant buffers.
//
//   GpuProgramMetal* program = CreateMetalShaderTintwork(kShaderGpuProgramMetalFS, blob);
//   MTLFunction* function = program->GetShader(MetalIORemapState());   // null when it does not compile
//
// Device thread only.
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>
#include <unordered_map>

class ConstantBuffersMetal;
class GfxDeviceMetal;
class GpuProgramParameters;

// Nibble i of each word is the slot index i maps to; 0x01234567 in both is "no remapping".
struct MetalIORemapState
{
    uint32_t input = 0x01234567u;
    uint32_t output = 0x01234567u;
    bool operator==(const MetalIORemapState& o) const { return input == o.input && output == o.output; }
    bool IsDefault() const { return input == 0x01234567u && output == 0x01234567u; }
};
struct MetalIORemapStateHash
{
    size_t operator()(const MetalIORemapState& state) const;
};

class GpuProgramMetal : public GpuProgram
{
public:
    GpuProgramMetal() { m_ImplType = 2; }
    ~GpuProgramMetal() override = default;

    void CreateFromTintworkSource(ShaderGpuProgramType type, const std::string& entry, const char* source,
                                  size_t length);
    bool CreateFromSource(ShaderType stage, const char* source, size_t length, const std::string& entry);
    MTLFunction* GetShader(const MetalIORemapState& key);
    // Returns the position after this program's part of the prepared stream, or null on a malformed one.
    const uint8_t* ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& params, const uint8_t* data,
                                   const uint8_t* end);

    ShaderType GetStage() const { return m_Stage; }
    const std::string& GetSource() const { return m_Source; }
    const std::string& GetEntryName() const { return m_Entry; }
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const std::string& label) { m_Label = label; }
    size_t GetFunctionCount() const { return m_Functions.size(); }

private:
    std::string m_Label;
    std::string m_Source;
    std::string m_Entry;
    std::unordered_map<MetalIORemapState, MTLRef<MTLFunction>, MetalIORemapStateHash> m_Functions;
    ShaderType m_Stage = kShaderVertex;
};

// The program of a Metal vertex (23) or fragment (24) blob: u32 source offset,
// the entry name NUL-terminated from byte 4, the source from the offset on.
// A name that does not end before the source (or the blob) leaves the program
// unsupported.
GpuProgramMetal* CreateMetalShaderTintwork(ShaderGpuProgramType type, const GfxProgramBlob& blob);
// Compiles source (with the remap defines for a non-default key); errors are printed with the source.
MTLLibrary* CreateMTLLibraryFromSource(const char* source, size_t length, bool fastMath, const MetalIORemapState& key);
