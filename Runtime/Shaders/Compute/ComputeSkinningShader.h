#pragma once
// Compute skinning with the built-in skinning shader ("internalskinning.compute", whose
// source is Tools/ShaderBuilder/Shaders/internalskinning.compute): the device's
// ComputeSkinning works out the kernel and group count, this binds and dispatches.
//
//   SetComputeSkinningShader(shader);        // the loaded shader; null: compute skinning does nothing
//   GetGfxDevice().ComputeSkinning(source, skin, &poses, out, vertexCount, 4, channels);
#include "Runtime/GfxDevice/GPUSkinning.h"

class ComputeShader;

// "g_VertCount" set, the four buffers bound to the kernel, one dispatch; false when the
// shader lacks the kernel.
bool DispatchComputeSkinning(ComputeShader& shader, const ComputeSkinningDispatch& dispatch);
// The shader the device's compute skinning uses (the caller keeps it alive); installs or
// removes the device's dispatcher.
void SetComputeSkinningShader(ComputeShader* shader);
