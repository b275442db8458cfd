#pragma once
// The native half of the material and shader internal calls
// (Scripts/Engine/Material/MaterialInternalCalls.def) over the engine's
// materials, shaders, the global keywords and the shader property names.
//
//   RegisterMaterialBindings();   // any time before the first call resolves
//
// A null or destroyed receiver raises NullReferenceException; a bad pass is
// logged and answers false. Main thread.
void RegisterMaterialBindings();
