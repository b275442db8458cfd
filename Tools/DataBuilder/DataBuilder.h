#pragma once
// Makes a small player Data folder from code, through the engine's own transfer
// functions and the serialized-file writer:
//
//   DataBuilderOptions options;                     // two scenes, this engine's version
//   options.scenes.clear();                         // or: a build without scenes
//   options.buildSettingsVersion = "4.7.0f1";       // or: data of an old engine
//   if (!BuildPlayerDataFolder("/tmp/app/Data", options)) ... // the reason is logged
//
// Writes "globalgamemanagers" (player settings, input manager with the default
// axes, tag manager, time manager, delayed-call manager, build settings),
// "globalgamemanagers.assets" (its preload data), per scene "levelN" with
// "sharedassetsN.assets", the built-in resource file "orrery default resources"
// and the resource folders' assets "resources.assets" with their table in the
// resource manager (slot 12). Needs the engine's types (InitializeEngineNoGraphics);
// main thread, while nothing loads.
#include "Runtime/Core/Containers/String.h"

#include <vector>

struct DataBuilderOptions
{
    DataBuilderOptions();
    // Scene paths in build-index order; the builder writes "levelN" for each.
    std::vector<core::string> scenes;
    // The build settings' "m_Version"; empty means this engine's version.
    core::string buildSettingsVersion;
    bool writeGlobalManagers = true;
    // The player setting "iosAppInBackgroundBehavior": 0 and 1 pause on resigning active.
    int iosAppInBackgroundBehavior = 0;
    // The built-in resource file and the resources container with its assets.
    bool writeResources = true;
};

// The resource folders' assets the builder writes into "resources.assets" (local
// ids in that file): the prefab "Prefabs/Rod" (a game object with its transform)
// that needs the preload data "RodData" and the script record "RodScript"; "Lures"
// maps to two preload-data objects. "Textures/Lake" is a placeholder record of a
// class that is not in the program yet.
enum DataBuilderResourceIDs : int64_t
{
    kResourceRodGameObject = 1,
    kResourceRodTransform = 2,
    kResourceRodData = 3,
    kResourceLureA = 4,
    kResourceLureB = 5,
    kResourceRodScript = 6,
    kResourceLakeTexture = 7
};

bool BuildPlayerDataFolder(const core::string& dataFolder, const DataBuilderOptions& options);
