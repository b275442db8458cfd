#pragma once
// The terrain and terrain physics modules' entry points. The module manager
// calls the registrations in the order of StaticModules.def; tests call the
// initialisation and clean-up directly.
//
//   InitializeModule_Terrain();          // GetITerrainManager() is the manager
//   CleanupModule_Terrain();             // and null again
//
// Main thread only.
void RegisterModule_Terrain();
void InitializeModule_Terrain();
void CleanupModule_Terrain();
void RegisterModule_TerrainPhysics();
void InitializeModule_TerrainPhysics();
void CleanupModule_TerrainPhysics();
