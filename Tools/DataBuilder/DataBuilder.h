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
// "globalgamemanagers.assets" (its preload data), and per scene "levelN" with
// "sharedassetsN.assets". Needs the engine's types (InitializeEngineNoGraphics);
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
};

bool BuildPlayerDataFolder(const core::string& dataFolder, const DataBuilderOptions& options);
