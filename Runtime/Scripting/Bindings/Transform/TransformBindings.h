#pragma once
// The native half of the transform classes' internal calls
// (Scripts/Engine/Transform/TransformInternalCalls.def): Transform and
// RectTransform over the engine's transform components.
//
//   RegisterTransformBindings();   // any time before the first call resolves
//
// Receivers are resolved through the wrapper's native pointer; a null or
// destroyed receiver raises NullReferenceException. Values that are not
// finite are refused with a logged error and the transform is left as it was.
// Main thread.
void RegisterTransformBindings();
