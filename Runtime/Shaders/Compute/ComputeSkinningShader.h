#pragma once
// Compute skinning with the built-in skinning shader ("internalskinning.compute", whose
// source is Tools/ShaderBuilder/Shaders/internalskinning.compute): the device's
// ComputeSkinning works out the kernel and group count, this binds and dispatches.
//
//   SetComputeSkinningShaderSource(&GetBuiltinSkinningShader);  // asked at every dispatch
//   SetComputeSkinningShader(shader);        // tests: this shader instead; null: the source's again
//   GetGfxDevice().ComputeSkinning(source, skin, &poses, out, vertexCount, 4, channels);
//
// Without a shader (neither set, or the source has none) compute skinning does nothing.
// Main thread (or where the real device lives), as the device's compute calls.
#include "Runtime/GfxDevice/GPUSkinning.h"

class ComputeShader;

// "g_VertCount" set, the four buffers bound to the kernel, one dispatch; false when the
// shader lacks the kernel.
bool DispatchComputeSkinning(ComputeShader& shader, const ComputeSkinningDispatch& dispatch);

// Where the shader comes from when none is set directly: a layer above the device that can
// reach the built-in resources installs it (null: none). It may return null.
typedef ComputeShader* ComputeSkinningShaderSource();
void SetComputeSkinningShaderSource(ComputeSkinningShaderSource* source);
// A shader the device's compute skinning uses instead of the source's (the caller keeps it
// alive); null goes back to the source.
void SetComputeSkinningShader(ComputeShader* shader);
