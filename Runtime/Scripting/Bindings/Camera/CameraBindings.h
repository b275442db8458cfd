#pragma once
// The native half of the camera classes' internal calls
// (Scripts/Engine/Camera/CameraInternalCalls.def) over the engine's cameras and
// render manager, and the cameras' calls into the scripts' static camera
// callbacks (FireOnPreCull, FireOnPreRender, FireOnPostRender), which run only
// while the managed runtime does.
//
//   RegisterCameraBindings();   // any time before the first call resolves
//
// Receivers are resolved through the wrapper's native pointer; a null or
// destroyed receiver raises NullReferenceException. Main thread.
void RegisterCameraBindings();
