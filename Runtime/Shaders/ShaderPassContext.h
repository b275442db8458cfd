#pragma once
// The state passes are applied with (keywords, global property sheet, stencil
// flag), the process's shared one, and the shader runtime's process-wide values:
//
//   Tintwork::ShaderPassContextInitialize();                    // graphics start-up
//   Tintwork::GetGlobalShaderProperties().SetFloat(name, 1.0f); // seen by every pass
//   pass->ApplyPass(key, material, *Tintwork::g_SharedPassContext, shader, &used);
//   Tintwork::UpdateGlobalShaderProperties(-1.0f);              // the clock's time
//
// Main thread only, except that the constant-buffer keys are read-only after start-up.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>

class ShaderPropertySheet;

namespace Tintwork
{
// The keywords, global sheet and stencil flag in force while passes are applied.
// A context refers to its global sheet; the shared context owns its own.
struct ShaderPassContext
{
    ShaderKeywordSet keywords;
    const ShaderPropertySheet* globals = nullptr;
    bool stencilStateEnabled = true;

    // Keywords, then the global sheet (its contents, when this context owns a
    // sheet; else the reference), then the stencil flag.
    void CopyFrom(const ShaderPassContext& other);
};

extern ShaderPassContext* g_SharedPassContext;
void ShaderPassContextInitialize();
void ShaderPassContextCleanup();
// The shared context's global sheet (created on first use when graphics have not started).
ShaderPropertySheet& GetGlobalShaderProperties();

// Largest shader LOD used by shaders without their own maximum.
extern int32_t g_GlobalMaximumShaderLOD;
void InitTintwork();
void CleanupTintwork();
bool IsTintworkInitialized();
// The name compared with a sub-shader's "RenderPipeline" tag; empty.
const core::string& GlobalRenderPipeline();

// Where "_Time" and "orrery_DeltaTime" come from for a negative time: the time
// since the last scene load, the delta time and the smoothed delta time.
struct ShaderTimeValues
{
    float time = 0.0f;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
};
void SetShaderTimeSource(ShaderTimeValues (*source)());
// Writes the built-in time vectors (a negative time: the time source's).
void UpdateGlobalShaderProperties(float time);

// A constant buffer's key (CbKey): the name's property id, its size in bytes above.
constexpr uint32_t kMaxCbSize = 65536;
inline CbKey MakeCbKey(int32_t nameID, uint32_t size)
{
    return CbKey(uint32_t(nameID)) | (CbKey(size) << 32);
}
namespace cbkeys
{
// The engine's fixed buffers, filled at start-up.
enum : int
{
    kStereoGlobals = 0,
    kInternalStereoGlobals,
    kStereoEyeIndex,
    kEyeIndexLeft,
    kEyeIndexRight,
    kStereoEyeIndices,
    kInternalStereoEyeIndices,
    kDrawCallInfo,
    kCount
};
CbKey Get(int which);
void InitializeGlobalCBKeys();
} // namespace cbkeys
} // namespace Tintwork
