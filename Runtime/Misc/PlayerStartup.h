#pragma once
// The player's start-up and shut-down around the engine's own (EngineInitialization.h):
//
//   RuntimeInitialize();                                        // from main
//   if (!PlayerInitEngineNoGraphics(appDir + "/Data", appDir))  // settings managers
//       exit(1);                                                // the reason is printed
//   if (!PlayerInitEngineGraphics(false)) exit(1);              // every global manager
//   if (!PlayerStartFirstScene(false)) exit(1);                 // "level0", loaded and awake
//   ...                                                         // PlayerLoop(batchMode) per frame
//   PlayerCleanup(true);                                        // engine down; once
//   RuntimeCleanup();
//
// Every failing step prints its reason to the console and returns false; nothing
// is undone. Main thread only.
#include "Runtime/Core/Containers/String.h"

class AsyncOperation;

extern const char* const kPlayerDataBundleFilename;    // "data.orrery3d"
extern const char* const kGlobalGameManagersPath;      // "globalgamemanagers"
extern const char* const kGlobalGameManagersAssetPath; // "globalgamemanagers.assets"

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
void AddPathRemapsForBuiltinResources(const core::string& applicationFolder);
bool PlayerInitEngineGraphics(bool batchMode);
// Raises playerLoadFirstScenePreAwake, restarts the clocks and loads build index 0
// (asynchronously on request). False, with the reason printed, when the build
// settings list no scene or the load could not be made. An asynchronous load hands
// its operation, with a reference, to `operation` when given.
bool PlayerStartFirstScene(bool async, AsyncOperation** operation = nullptr);
// False when the quit was refused (the player keeps running, pause state 0).
// Only the first accepted call shuts down; later ones return true at once.
bool PlayerCleanup(bool force);
