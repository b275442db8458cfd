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
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>
#include <functional>
#include <map>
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

// An audio source on a scene game object: the sound it plays (a name of the
// sound list) and how; spatialBlend 0 is 2D, 1 is 3D (logarithmic rolloff from minDistance).
struct DataBuilderAudioSource
{
    core::string sound;
    bool playOnAwake = true;
    bool loop = false;
    float volume = 1.0f;
    float spatialBlend = 0.0f;
    float minDistance = 1.0f;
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
    // A sound: an audio source playing it; listener: the scene hears through this object.
    DataBuilderAudioSource audio;
    bool listener = false;
    // A box collider of this size (centred on the object) when not zero; with
    // a rigid body of the given mass the object moves under physics.
    Vector3f boxSize = Vector3f(0.0f, 0.0f, 0.0f);
    float rigidbodyMass = 0.0f;
    // The box collider is a trigger: bodies pass through it and its pairs get trigger messages.
    bool boxIsTrigger = false;
    // A concave mesh collider on the object's mesh (needs a mesh), with the default cooking options.
    bool meshCollider = false;
    // Not empty: a TextMesh showing this text in the built-in font (anchored at its middle centre,
    // white, facing -z) with a mesh renderer whose one material slot the font's material fills on load;
    // characterSize scales the font's 16-pixel glyphs (0.1 world units per pixel).
    core::string text;
    float characterSize = 0.1f;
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
    // The script assemblies the script manager opens, index 0 first; by default
    // the engine's core, its UI and text modules, and the UI system's classes.
    std::vector<core::string> assemblies;
    std::vector<DataBuilderScript> scripts;
    // Per scene index: game objects added after the scene's own.
    std::vector<std::vector<DataBuilderGameObject>> sceneObjects;
    // Behaviours on the first scene's "Main Camera" (needs that scene's entry in sceneObjects).
    std::vector<DataBuilderBehaviour> cameraBehaviours;
    // The built-in resource file and the resources container with its assets.
    bool writeResources = true;
    // Scene files: stored big-endian, and with type trees (read by the tolerant reader).
    bool bigEndianScenes = false;
    bool sceneTypeTrees = false;
    // Text assets added to the resource folders: resources path, text.
    std::vector<std::pair<core::string, core::string>> textAssets;
    // Scene 0's camera: clear flags (1 sky, 2 solid colour) and background colour (r, g, b, a).
    int cameraClearFlags = 1;
    float cameraBackground[4] = {0.19f, 0.30f, 0.47f, 1.0f};
    // Scene 0's camera's rendering path (-1 the tier's, 1 forward, 2 legacy prepass, 3 deferred).
    int cameraRenderingPath = -1;
    // Scene 0 draws "Cube.fbx" on "New-Plane.fbx" with a "Standard" material (its two child objects);
    // the plane holds a box collider and the cube a box collider and a rigid body resting on it.
    bool litScene = true;
    // With a range above 0, scene 0 (when lit) gains a point light "Point" at this position.
    float pointLightRange = 0.0f;
    float pointLightIntensity = 2.0f;
    Vector3f pointLightPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // With the lit scene: the realtime-GI fixture (Tools/DataBuilder/GIFixture.h): the plane in
    // one GI system, a probe-lit sphere, the GI data in the scene's "GI" folder and its mapping.
    bool giFixture = false;
    // Particle effects of scene 0, by the names of their sources in Content/Effects ("RedSparks").
    std::vector<core::string> effects;
    // Behaviours on those effects' game objects, by effect name; scene 0 needs an entry in sceneObjects.
    std::vector<std::pair<core::string, DataBuilderBehaviour>> effectBehaviours;
    // Audio: the settings in the global managers and (cameraListener) a
    // listener on scene 0's camera; the sound list the scenes' clips come from (empty:
    // Content/Sounds/Sounds.txt); scene 0's root plays this sound (none when empty).
    bool audio = true;
    bool cameraListener = true;
    core::string soundSources;
    DataBuilderAudioSource ambience{"ambience_lake", true, true, 0.5f};
    // Bytes written for a sound instead of its encoding (damaged clips).
    std::map<core::string, std::vector<uint8_t>> soundBytes;
    // Scene 0's texture keeps its pixels in "sharedassets0.assets.resS" beside its
    // record, which names that file; without writeTextureResources the file is
    // left out (a missing resource file).
    bool streamTextures = false;
    bool writeTextureResources = true;
    // Scene 0 carries a quad above the cube drawn by a procedural material of the
    // package built from Content/Procedural/<name>.txt (none when empty).
    core::string proceduralPackage;
    // The package is written cut short by 3 bytes (a damaged package its link refuses).
    bool proceduralPackageDamaged = false;
    // The build settings' "m_GraphicsAPIs" in the order the player tries them
    // (16 Metal, 11 OpenGL ES 3, 8 OpenGL ES 2); OpenGL ES by default.
    std::vector<int32_t> graphicsAPIs = {11, 8};
    // Above 0, scene 0's material has this metallic weight and a baked reflection
    // probe at the cube ("Reflection Probe") holds a cubemap of kSceneProbeFaceColours.
    float reflectionProbeMetallic = 0.0f;
    // With it the probe is realtime instead (faces of 16 texels, drawn on awake) and holds no cubemap.
    bool reflectionProbeRealtime = false;
    // Scene 0's plane is lightmapped: its renderer reads lightmap 0 of the scene's lightmap
    // settings (non-directional), a texture of kSceneLightmapTexel in RGBM (usage 2).
    bool lightmappedPlane = false;
    // Scene 0 (when lit) gains two white spheres lit by baked light probes of two colours (the
    // second through a light probe proxy volume), the
    // `LightProbes` asset its lightmap settings name (Tools/DataBuilder/LightProbeFixture.h);
    // the cube and the plane then take their ambient light from the probes too.
    bool lightProbeSphere = false;
    // Scenes 1 and 2 (with three scene paths) carry their own lightmaps and a quad reading
    // one, and a disabled camera, for loading over scene 0 (Tools/DataBuilder/AdditiveLightmapFixture.h).
    bool additiveLightmapScenes = false;
    // Analytics on in its test mode, posting its configuration request and its events
    // to these endpoints (Tools/DataBuilder/ConnectFixture.h); the shipped settings
    // (nothing collected) unless both are given.
    core::string connectTestConfigUrl;
    core::string connectTestEventUrl;
    // Scene 0's (lit) light is a spot with hard shadows beside the cube instead of the sun
    // (Tools/DataBuilder/SpotShadowFixture.h).
    bool spotShadowLight = false;
    // Scene 0's (lit) camera shows its motion vectors over a falling cube
    // (Tools/DataBuilder/MotionVectorFixture.h).
    bool motionVectorView = false;
    // Scene 0's shared assets carry the rod's animator controller and its two clips
    // (Tools/DataBuilder/AnimationFixture.h).
    bool rodAnimationAssets = false;
    // Scene 0 carries the controls fixture (Tools/DataBuilder/UIControlsFixture.h): an overlay canvas
    // with the standard controls and an event system; their persistent events call a behaviour of
    // the script uiControlsListener (an index of scripts). Needs the managed runtime with the UI assembly.
    bool uiControls = false;
    int uiControlsListener = -1;
    // Scene 0 carries the graphics fixture (Tools/DataBuilder/UIControlsFixture.h): an overlay canvas
    // with a text, a masked image, a layout group and a filled image, and a behaviour of the script
    // uiGraphicsListener. Needs the managed runtime with the UI assembly; not with uiControls.
    bool uiGraphics = false;
    int uiGraphicsListener = -1;
    // Scene 0 carries the lake terrain (Tools/DataBuilder/TerrainFixture.h): height map, splat
    // layers and the terrain game object.
    bool lakeTerrain = false;
    // Scene 0's objects named "Rig" get an Animator over a two-state controller whose clips move
    // their child "Tip" (Tools/DataBuilder/AnimatorFixture.h).
    bool animatorFixture = false;
    // Scene 0 carries an image-effect or water fixture of this kind (EffectsFixtureKind of
    // Tools/DataBuilder/EffectsFixture.h; 0 none): meant without the lit scene, with a camera
    // clearing to black. Needs the managed runtime with "Assembly-Game.dll" among the assemblies.
    int effectsFixture = 0;
    // With lakeTerrain: no wind zone, so the lake's trees stand still.
    bool lakeTerrainCalm = false;
    // The start-up splash shows (Tools/DataBuilder/SplashFixture.h); otherwise the player
    // settings store it off.
    bool splashFixture = false;
    // The point light (pointLightRange above 0) draws a halo (Tools/DataBuilder/SplashFixture.h).
    bool haloFixture = false;
};

// The resource folders' assets the builder writes into "resources.assets" (local
// ids in that file): the prefab "Prefabs/Rod" (a game object with its transform)
// that needs the preload data "RodData" and the script record "RodScript"; "Lures"
// maps to two preload-data objects. "Textures/Lake" is a texture built from
// Content/Textures/Textures/Lake.texture (an empty record without that source).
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

// Shaders in "globalgamemanagers.assets" (named in the script mapper) from this local id on.
constexpr int64_t kFirstBuiltShaderLocalID = 1000;
// Scene 0's shared assets ("sharedassets0.assets"): the cube's texture and material.
constexpr int64_t kSceneTextureLocalID = 2;
constexpr int64_t kSceneMaterialLocalID = 3;
// Scene 0's sky material ("Skybox/Procedural"), named by its render settings.
constexpr int64_t kSceneSkyMaterialLocalID = 4;
// Scene 0's particle material ("Particles/Vertex Colour"), drawn by its effects.
constexpr int64_t kSceneParticleMaterialLocalID = 5;
// Scene 0's procedural quad: its package, material and texture, and the hash
// naming the material's cache folder ("%016llx%016llx" of these words).
constexpr int64_t kSceneSubstanceArchiveLocalID = 6;
constexpr int64_t kSceneProceduralMaterialLocalID = 7;
constexpr int64_t kSceneProceduralTextureLocalID = 8;
constexpr uint64_t kSceneProceduralHash[2] = {0x0123456789abcdefull, 0x00000000fedcba98ull};
// The quad's centre and side: facing the camera (-z), above the cube against the sky.
constexpr float kSceneProceduralQuadPosition[3] = {0.0f, 2.1f, 0.5f};
constexpr float kSceneProceduralQuadSide = 1.0f;
// The cells per side of the checker the fixture's packages draw on it, and its size (log2).
constexpr int kSceneProceduralOutputSizeLog2 = 6;
// Scene 0's baked reflection probe's cubemap (with reflectionProbeMetallic) and its
// faces' colours in face order (+x, -x, +y, -y, +z, -z).
constexpr int64_t kSceneProbeCubemapLocalID = 9;
constexpr ColorRGBA32 kSceneProbeFaceColours[6] = {ColorRGBA32(255, 0, 0, 255),   ColorRGBA32(0, 255, 0, 255),
                                                   ColorRGBA32(0, 0, 255, 255),   ColorRGBA32(255, 255, 0, 255),
                                                   ColorRGBA32(255, 0, 255, 255), ColorRGBA32(0, 255, 255, 255)};
// The lightmapped plane's lightmap (with lightmappedPlane) and its one RGBM texel: in gamma
// space it decodes to 5 * a * rgb, a green of about 0.39 added to the plane's indirect light.
constexpr int64_t kSceneLightmapLocalID = 10;
constexpr ColorRGBA32 kSceneLightmapTexel = ColorRGBA32(0, 255, 0, 20);
// Scene 0's sun: a directional light pitched down this far, turned this far about y.
constexpr float kSceneSunPitchDegrees = 50.0f;
constexpr float kSceneSunYawDegrees = -30.0f;
// Scene 0's camera (field of view 60) and cube: where they stand, for checks of the frames.
constexpr float kSceneCameraPosition[3] = {0.0f, 2.4f, -4.2f};
constexpr float kSceneCameraPitchDegrees = 26.0f;
constexpr float kSceneCubeYawDegrees = 35.0f;
// The two colours of that texture, in a 2 x 2 checker (first colour at the lower left).
constexpr ColorRGBA32 kSceneTextureColours[2] = {ColorRGBA32(235, 150, 40, 255), ColorRGBA32(60, 140, 230, 255)};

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
