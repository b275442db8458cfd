#pragma once
// A normal pass's render state and stage programs, turned into cached device
// states and applied for a draw:
//
//   Tintwork::ShaderState state;
//   state.FromSerializedShaderState(serializedPass.m_State, names);   // values and references
//   state.SetProgram(1, vertexProgram, shader);                     // keeps a reference
//   state.AddDeviceStates(0, globals, globals);                     // key 0 from the globals
//   uint32_t channels = state.ApplyShaderState(0, materialSheet, passContext, shader, nullptr);
//
// Applied on the thread that sets up the draw; the list of unsupported keyword
// sets has its own lock, program references are atomic, and the remembered last
// selection is read without a lock from any thread.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <atomic>
#include <cstdint>
#include <vector>

class GfxDevice;
class Shader;
class ShaderPropertySheet;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

namespace Tintwork
{
class Program;
struct SubProgram;
struct SerializedShaderState;
struct SerializedShaderFloatValue;

// One sub-program per stage, indexed by stage (1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain).
struct SubPrograms
{
    SubProgram* programs[6] = {};
};

// A constant, or the float property `name` looked up when states are built.
struct FloatVal
{
    float val = 0.0f;
    FastPropertyName name;

    FloatVal() = default;
    explicit FloatVal(float v) : val(v) {}
    float Get(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals) const;
    bool IsConstant(float v) const { return !name.IsValid() && val == v; }
};

struct ShaderBlendStateDesc
{
    struct Target
    {
        FloatVal srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
    };
    Target rt[8];
    FloatVal alphaToMask;
    bool separateMRTBlend = false;
    void ToGfxBlendState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                         GfxBlendState& out) const;
};

struct ShaderDepthStateDesc
{
    FloatVal zWrite, zTest;
    void ToGfxDepthState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                         GfxDepthState& out) const;
};

struct ShaderRasterStateDesc
{
    FloatVal culling, offsetUnits, offsetFactor, zClip{1.0f};
    void ToGfxRasterState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                          GfxRasterState& out) const;
};

struct ShaderStencilStateDesc
{
    struct OpDesc
    {
        FloatVal comp{8.0f}, pass, fail, zFail;
        bool IsDefault() const
        {
            return comp.IsConstant(8) && pass.IsConstant(0) && fail.IsConstant(0) && zFail.IsConstant(0);
        }
    };
    FloatVal readMask{255.0f}, writeMask{255.0f};
    OpDesc op, opFront, opBack;
    void ToGfxStencilState(const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                           const GfxRasterState& raster, GfxStencilState& out) const;
};

class ShaderState
{
public:
    struct DeviceStates
    {
        uint32_t key;
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceRasterState* raster;
        const DeviceStencilState* stencil;
    };

    ShaderState() = default;
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Values from the stored state; a stencil reference to an ordinary property
    // joins `names`. Depth bias 1, 1 of a shadow caster becomes 0, 0.
    void FromSerializedShaderState(const SerializedShaderState& state, PropertyNamesSet* names);
    void BuildDeviceStates(GfxDevice& device, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals,
                           DeviceStates& out) const;
    bool AddDeviceStates(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPropertySheet* globals);
    void FindPropsAffectingStateBlocks(const ShaderPropertySheet* defaults, std::vector<int32_t>& shaderList);

    void SetProgram(int stage, Program* program, const Shader* shader);
    Program* GetProgram(int stage) const { return m_Programs[stage]; }
    void InsertUnsupportedVariants(const Program& program);
    bool ShouldRemoveAnyUnsupportedPrograms() const;
    void RemoveUnsupportedPrograms();
    bool IsShaderStateSupported() const;

    // False when the error programs had to be used.
    bool FindSubProgramsToUse(const Shader* shader, SubPrograms& out, const ShaderPassContext& context);
    // The vertex sub-program's channel mask, 0xFFFFFFFF without one.
    uint32_t ApplyShaderState(uint32_t key, const ShaderPropertySheet* sheet, const ShaderPassContext& context,
                              const Shader* shader, SubPrograms* outPrograms);

    const std::vector<DeviceStates>& GetDeviceStates() const { return m_DeviceStates; }
    const std::vector<int32_t>& GetStateBlockProperties() const { return m_StateBlockProperties; }
    bool UsesUndeclaredProperties() const { return m_UsesUndeclaredProperties; }
    bool IsUnsupported() const { return m_Unsupported; }

    ShaderBlendStateDesc m_Blend;
    ShaderDepthStateDesc m_Depth;
    ShaderRasterStateDesc m_Raster;
    ShaderStencilStateDesc m_Stencil;
    FloatVal m_StencilRef;
    int32_t m_PassType = 0;
    int32_t m_ProgramGroupID = -1;

private:
    // The last selection that drew with the pass's own programs, with the
    // keywords and the program generation it was made under. Passes are drawn
    // again and again with the same keywords, so this skips every stage's
    // lookup and lock. A sequence count (odd while written) lets readers on
    // several threads check that what they copied was not being overwritten;
    // a writer that finds another one at work leaves it to that one.
    struct RememberedSelection
    {
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> generation{0};
        std::atomic<uint64_t> keywords[4] = {};
        std::atomic<SubProgram*> programs[6] = {};
    };
    bool RecallSelection(const ShaderKeywordSet& keywords, SubPrograms& out) const;
    // Every stage asked anew, with retries and the error programs as the last resort.
    bool ChooseSubPrograms(const Shader* shader, SubPrograms& out, const ShaderPassContext& context);
    void RememberSelection(uint64_t generation, const ShaderKeywordSet& keywords, const SubPrograms& programs);

    bool SelectStages(const Shader* shader, SubPrograms& out, ShaderKeywordSet keywordSet, int& retries, bool& failed,
                      bool& fallBack);

    std::vector<DeviceStates> m_DeviceStates;
    Program* m_Programs[6] = {};
    bool m_Unsupported = false;
    std::vector<int32_t> m_StateBlockProperties;
    bool m_UsesUndeclaredProperties = false;
    std::vector<ShaderKeywordSet> m_UnsupportedVariants;
    mutable ReadWriteLock m_UnsupportedLock;
    RememberedSelection m_Remembered;
};

// The error shader's first pass state, whose first variants draw when a pass
// cannot; set while the error shader is loaded.
void SetErrorShaderState(ShaderState* state);
ShaderState* GetErrorShaderState();
} // namespace Tintwork
