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
// axes, tag manager, script manager, time manager, delayed-call manager, build
// settings), "globalgamemanagers.assets" (its preload data and the script
// assets), per scene "levelN" with "sharedassetsN.assets", the built-in resource
// file "orrery default resources" and the resource folders' assets
// "resources.assets" with their table in the resource manager (slot 12). Scenes can hold
// scripted game objects:
//
//   options.scripts.push_back({"Spinner", "Game", "Game.dll", 0});     // script asset 0
//   DataBuilderGameObject spinner{"Spinner"};
//   spinner.behaviours.push_back({0, true});                           // enabled, script 0
//   options.sceneObjects = {{spinner}};                                // scene 0
//
// Needs the engine's types (InitializeEngineNoGraphics); main thread, while nothing loads.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <functional>
#include <utility>
#include <vector>

class GameObject;

// A script asset: the class it names, and its execution order (0: the class decides).
struct DataBuilderScript
{
    core::string className;
    core::string nameSpace;
    core::string assemblyName;
    int executionOrder = 0;
};

// A behaviour on a scene game object: the index of its script asset, and the
// values of its script's fields. With fields set (and the managed runtime
// started with the script assemblies registered) the builder binds the script,
// hands the new instance and the scene's game objects (in description order)
// to fields, and writes what it set through the script's own command queue.
// layoutClass ("Namespace.Class" in the script's assembly) writes the fields
// with that class's layout instead: data of an older version of the script.
struct DataBuilderBehaviour
{
    DataBuilderBehaviour(int scriptIndex = 0, bool isEnabled = true) : script(scriptIndex), enabled(isEnabled) {}
    int script;
    bool enabled;
    std::function<void(ScriptingObjectPtr instance, const std::vector<GameObject*>& sceneObjects)> fields;
    core::string layoutClass;
};

// A scene game object with a transform and behaviours; parent indexes an earlier object of the scene.
// With a mesh (a built-in mesh's name, "Cube.fbx") it also gets a mesh filter and a mesh renderer.
struct DataBuilderGameObject
{
    core::string name;
    int parent = -1;
    bool active = true;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    core::string mesh;
    std::vector<DataBuilderBehaviour> behaviours;
    // Two or more: a skinned tube on that many bones ("Bone0".. below the object) instead of a mesh.
    int skinnedBones = 0;
    bool updateWhenOffscreen = false;
};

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
    // The script assemblies the script manager opens, index 0 first.
    std::vector<core::string> assemblies;
    std::vector<DataBuilderScript> scripts;
    // Per scene index: game objects added after the scene's own.
    std::vector<std::vector<DataBuilderGameObject>> sceneObjects;
    // The built-in resource file and the resources container with its assets.
    bool writeResources = true;
    // Scene files: stored big-endian, and with type trees (read by the tolerant reader).
    bool bigEndianScenes = false;
    bool sceneTypeTrees = false;
    // Text assets added to the resource folders: resources path, text.
    std::vector<std::pair<core::string, core::string>> textAssets;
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

// The rod controller's Data: the game's assembly "Assembly-Game.dll" after the
// engine's, its scripts BleShootingPlugin and PluginButton, and one scene whose
// "GSensorPlugin#" carries the receiver and "PluginButton" the reel buttons.
// (orrery-databuilder --rod <folder> writes it.)
DataBuilderOptions RodControllerDataOptions();

// The game's content: every "<contentFolder>/Tables/<Name>.csv" becomes the text
// asset "Tables/<Name>", every "<contentFolder>/Localization/<Language>.csv"
// "Localization/<Language>". False (logged) when the folder has no tables or one
// cannot be read. (orrery-databuilder --content <folder> ...)
bool AddGameContentTextAssets(DataBuilderOptions& options, const core::string& contentFolder);
