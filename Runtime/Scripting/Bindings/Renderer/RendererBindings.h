#pragma once
// The native half of the renderer, settings, skybox and culling-group
// internal calls (Scripts/Engine/Renderer/RendererInternalCalls.def).
//
//   RegisterRendererBindings();   // any time before the first call resolves
//
// A null or destroyed receiver raises NullReferenceException, after the other
// object arguments are converted. Main thread.
void RegisterRendererBindings();
