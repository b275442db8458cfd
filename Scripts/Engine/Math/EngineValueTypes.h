#pragma once
// Registration of the engine's script-side value types (vectors, Mathf,
// colours, Quaternion, Matrix4x4, keys and curves, geometry and the small
// types) into an engine assembly.
//
//   void PopulateCoreModule(corvid::Image* image)     // passed to corvid::AddAssembly
//   {
//       if (!OrreryEngine::RegisterEngineValueTypes(image)) ...   // logged
//   }
//
// Classes go to the namespace "OrreryEngine" of the given image; the
// annotation attributes they carry are registered there too unless the image
// already has them. Also runs the class initialisers of MathfInternal and
// Mathf. Main thread, while assemblies are populated.
#include "corvid/CorvidTypes.h"

namespace OrreryEngine
{
// False (logged) when a class failed to register.
bool RegisterEngineValueTypes(corvid::Image* image);
} // namespace OrreryEngine
