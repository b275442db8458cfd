#pragma once
// Registers every rendering binding area of the script API at once: cameras,
// Graphics and GL, materials and shaders, meshes, renderers and settings.
//
//   RegisterRenderingBindings();   // start-up, with the other bindings
void RegisterRenderingBindings();
