#pragma once
// The camera module's registration: the render manager, the renderer scene's
// culling hook and the frame steps it fills (camera loops, renderer updates,
// visibility notices, previous-frame matrices).
//
//   RegisterModule_Camera();      // by the module manager, from StaticModules.def
//
// Main thread, at engine start-up and shut-down.
void RegisterModule_Camera();
