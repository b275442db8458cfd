#pragma once
// The compute shader that skins renderers on the GPU: the built-in resource
// "internalskinning.compute", loaded on first use and kept. The skinned renderer's class
// set-up makes it the device's compute-skinning shader source:
//
//   SetComputeSkinningShaderSource(&GetBuiltinSkinningShader);
//   ComputeShader* shader = GetBuiltinSkinningShader();   // null while it cannot be loaded
//
// A failed load is not remembered: the next call asks the built-in resources again (the
// resource file may not be mapped yet). The kept shader is held by instance id, so one
// destroyed with the built-in resources at graphics clean-up is loaded again. Main thread.
class ComputeShader;

ComputeShader* GetBuiltinSkinningShader();
