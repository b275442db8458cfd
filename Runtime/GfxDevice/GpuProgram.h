#pragma once
// The device object of a compiled shader sub-program, the creation entry that
// picks the back end from the program kind, and the usability check shader
// loading asks first:
//
//   if (CheckGpuProgramUsable(type) == kGpuProgramUsable)
//   {
//       CreateGpuProgramOutput output;
//       GpuProgram* program = GetGfxDevice().CreateGpuProgram(type, blob, output);   // null when it cannot run
//       if (program != nullptr && program->IsSupported()) ...
//   }
//
// Creation runs on the thread that owns the real device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <bitset>
#include <string>

enum ShaderGpuProgramType : int32_t
{
    kShaderGpuProgramUnknown = 0,
    kShaderGpuProgramGLLegacy = 1,
    kShaderGpuProgramGLES31AEP = 2,
    kShaderGpuProgramGLES31 = 3,
    kShaderGpuProgramGLES3 = 4,
    kShaderGpuProgramGLES = 5,
    kShaderGpuProgramGLCore32 = 6,
    kShaderGpuProgramGLCore41 = 7,
    kShaderGpuProgramGLCore43 = 8,
    kShaderGpuProgramMetalVS = 23,
    kShaderGpuProgramMetalFS = 24,
    kShaderGpuProgramTypeLast = 25
};

enum GpuProgramUsable : int32_t
{
    kGpuProgramUsable = 0,
    kGpuProgramNotOnThisDevice = 1,
    kGpuProgramUnrecognised = 2
};

typedef std::bitset<256> ShaderKeywordSet;

class GpuProgram
{
public:
    GpuProgram() { m_SubProgramMask.set(); }
    virtual ~GpuProgram() = default;
    virtual bool IsSupported() const { return !m_NotSupported; }

    // Apply a prepared buffer's texture or sampler block through the device;
    // return the position just past the block.
    static const uint8_t* ApplyTextureParameters(const uint8_t* data, GfxDevice& device, ShaderType shaderType);
    static const uint8_t* ApplySamplerParameters(const uint8_t* data, GfxDevice& device, ShaderType shaderType);

    int32_t m_ImplType = -1;
    uint8_t m_NotSupported = 0;
    uint8_t m_Flag2 = 0;
    int32_t m_ProgramLevel = 1;
    ShaderKeywordSet m_SubProgramMask;
};

class CreateGpuProgramOutput
{
public:
    CreateGpuProgramOutput() = default;
    ~CreateGpuProgramOutput() { delete m_Params; }
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    // An empty record for a back end that reflects its own parameters.
    GpuProgramParameters* CreateParams();

    GpuProgramParameters* m_Params = nullptr;
    int32_t m_ShaderChannels = -1;
    PropertyNamesSet* m_PropertyNames = nullptr;
    std::string* m_Source = nullptr;
    ShaderKeywordSet m_SubProgramMask;
    GpuProgramParameters m_InputParams;
    ShaderKeywordSet m_KeywordSet;
    uint8_t m_CanCompile = 0;
};

GpuProgramUsable CheckGpuProgramUsable(ShaderGpuProgramType type);
GpuProgram* CreateGpuProgram(ShaderGpuProgramType type, const GfxProgramBlob& blob, CreateGpuProgramOutput& output);

// Back ends make their programs through these (null removes one).
typedef GpuProgram* (*GpuProgramFactory)(ShaderGpuProgramType type, const GfxProgramBlob& blob,
                                         CreateGpuProgramOutput& output);
void SetGLSLProgramFactory(GpuProgramFactory factory);
void SetMetalProgramFactory(GpuProgramFactory factory);

namespace glsl
{
bool IsShaderParameterArray(const char* name, size_t length, int arraySize, bool* endsWithZeroIndex);
// The bodies of all "#ifdef define" blocks; rest (when given) gets the source without them.
std::string ExtractDefineBlock(const std::string& define, const std::string& source, std::string* rest);
bool IsStructArrayUniform(const std::string& name, std::string& structName, std::string& memberName, int& index,
                          std::string& error);
} // namespace glsl
