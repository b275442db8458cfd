#pragma once
// The engine-wide capability record filled from what an OpenGL ES driver offers:
// shader feature bits, limits and flags, by device level, extensions and the
// entry points that loaded.
//
//   const gl::LevelDesc* desc = gl::GetLevelDesc(kGfxLevelES3);   // 3, 0, the level's shader bits
//   FillSharedCapsGLES(api.GetCaps(), api.GetLevel(), clamped, generation, GetGraphicsCaps());
//   GetGraphicsCaps().SharedCapsPostInitialize();
//
// Used at device start-up on the thread that creates the device.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <cstdint>

struct GraphicsCaps;

namespace gl
{
struct LevelDesc
{
    int32_t majorVersion;
    int32_t minorVersion;
    uint32_t shaderCaps; // the feature bits the level guarantees before extensions
};
// Null for a level outside 1 to 12.
const LevelDesc* GetLevelDesc(GfxDeviceLevelGL level);
} // namespace gl

// Writes every shared field this back end decides (the others keep their values).
// `clamped` limits the device to what its level guarantees; `deviceGeneration`
// is the shell's device generation, which picks the shader tier.
void FillSharedCapsGLES(const DriverCapsGLES& driver, GfxDeviceLevelGL level, bool clamped, int deviceGeneration,
                        GraphicsCaps& caps);
