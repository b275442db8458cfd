#pragma once
// The mesh module's registration with the module manager.
//
//   RegisterModule_Mesh();   // from the static module list, once, on the main thread
void RegisterModule_Mesh();
