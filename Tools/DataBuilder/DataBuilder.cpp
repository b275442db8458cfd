/*
 * Writes a player's data folder: the built-in resources, the resource assets, the global managers,
 * and for each scene a level with its shared assets. BuildPlayerDataFolder first makes placeholder
 * shaders and script objects, because several files refer to them, then runs the writers in turn.
 * Live objects exist here to be serialized: a reference into another file works through
 * MapExternalObject, and the local id given there must equal the one under which the other file
 * adds the object. Helpers advance a shared running id, so call order fixes a level's layout.
 * Objects must survive until their writer has written.
 */
#include "Tools/DataBuilder/DataBuilder.h"

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Tools/DataBuilder/SkinTextures.h"
#include "Tools/DataBuilder/BuiltinFont.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Tools/DataBuilder/SkinnedContent.h"
#include "Tools/DataBuilder/AudioContent.h"
#include "Tools/DataBuilder/GIFixture.h"
#include "Tools/DataBuilder/LightProbeFixture.h"
#include "Tools/DataBuilder/AnimationFixture.h"
#include "Tools/DataBuilder/AdditiveLightmapFixture.h"
#include "Tools/DataBuilder/ConnectFixture.h"
#include "Tools/DataBuilder/SpotShadowFixture.h"
#include "Tools/DataBuilder/MotionVectorFixture.h"
#include "Tools/DataBuilder/UIControlsFixture.h"
#include "Tools/DataBuilder/TerrainFixture.h"
#include "Tools/DataBuilder/EffectsFixture.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Networking/MasterServerInterface.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/PreloadData.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/OrreryVersion.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ComputeShaderBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/DataBuilder/EffectSources.h"
#include "Tools/DataBuilder/TextureSources.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"
#include "Runtime/Graphics/Substance/ProceduralTexture.h"
#include "Runtime/Graphics/Substance/SubstanceArchive.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/SubstancePackager/SubstancePackager.h"
#include "Tools/DataBuilder/AnimatorFixture.h"
#include "Tools/DataBuilder/SplashFixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_PROCEDURAL_SOURCES);

namespace data_builder_detail
{
// The build settings' stored layout: the class keeps its fields private and is
// only ever read, so the builder writes the record itself.
struct StoredBuildSettings
{
    DECLARE_SERIALIZE(BuildSettings)

    std::vector<core::string> scenes;
    // BuildSettingsRecord fills only scenes, version and graphicsAPIs. The other lists, the maps,
    // the guid and the token go out with their defaults, but they still have to be written,
    // because the reader expects them in their places.
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    std::vector<core::string> buildTags;
    OrreryGUID buildGUID;
    // Realtime shadows (hard, soft and of local lights) and dynamic batching are in the build.
    bool flags[7] = {true, true, true, true, false, false, false};
    core::string version;
    core::string authToken;
    std::map<int32_t, Hash128> runtimeClassHashes;
    std::map<Hash128, Hash128> scriptHashes;
    std::vector<int32_t> graphicsAPIs;
};

// The order of these calls is the record's layout. The file carries no type trees, so a reader has
// no names to go by: a field moved, added or dropped here shifts everything after it.
template <class TransferFunction> void StoredBuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    // The names run parallel to flags. The defaults therefore switch on the first four, from
    // hasShadows to enableDynamicBatching, and leave the debug, mouse event and cluster flags off.
    static const char* const kFlagNames[7] = {
        "hasShadows",   "hasSoftShadows",    "hasLocalLightShadows", "enableDynamicBatching",
        "isDebugBuild", "usesOnMouseEvents", "hasClusterRendering"};
    for (int i = 0; i < 7; ++i)
        transfer.Transfer(flags[i], kFlagNames[i]);
    // Seven flags in a row leave the stream at an uneven position; the padding goes in before the
    // version string, where the reader has to skip it too.
    transfer.Align();
    transfer.Transfer(version, "m_Version");
    transfer.Transfer(authToken, "m_AuthToken");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(graphicsAPIs, "m_GraphicsAPIs");
}

// Serializes into memory rather than into a file, because the record is handed to the writer as
// raw bytes. No transfer flags and no build target are set.
std::vector<uint8_t> WriteStored(StoredBuildSettings& stored)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    stored.Transfer(transfer);
    // Completes the write before the length is taken, so that data still held by the cached writer
    // is counted and copied.
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink keeps its data in blocks of equal size. With blocks of 256 bytes, byte 600 would be
    // found in block 2 at offset 88.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

// The build settings' record, written as raw bytes under their class id.
std::vector<uint8_t> BuildSettingsRecord(const DataBuilderOptions& options)
{
    StoredBuildSettings stored;
    stored.scenes = options.scenes;
    // An empty option means the running engine's own version; a caller can give another string to
    // be stamped into the record instead.
    stored.version =
        options.buildSettingsVersion.empty() ? core::string(GetOrreryBuildFullVersion()) : options.buildSettingsVersion;
    stored.graphicsAPIs = options.graphicsAPIs;
    return WriteStored(stored);
}

// Null when the object could not be made (the reason is logged).
GameObject* MakeGameObject(const char* name, GameObject* parent)
{
    GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
    // The link between objects is made through their transforms. The cleanup in WriteScene builds
    // on it: destroying a root takes its children along, so children are not destroyed one by one.
    if (gameObject != nullptr && parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent->QueryTransform());
    return gameObject;
}

// The tube's mesh, its bones and its renderer, written into the level.
bool AddSkinnedTubeRecords(SerializedFileWriter& level, int64_t& id, GameObject& go,
                           const DataBuilderGameObject& description, std::vector<Mesh*>& meshes)
{
    Mesh* tube = BuildSkinnedTubeMesh(description.skinnedBones);
    // Handed to the caller's list before anything can fail, so that WriteScene destroys the mesh
    // whatever the result. The mesh must stay alive until the level is written.
    meshes.push_back(tube);
    std::vector<GameObject*> bones;
    SkinnedMeshRenderer* renderer =
        AddSkinnedTube(go, *tube, description.skinnedBones, description.updateWhenOffscreen, bones);
    // Ids are taken in a fixed order. Starting from 20 with two bones, the mesh gets 20, the
    // renderer 21, and the bones with their transforms 22 to 25. After a failure no further ids
    // are used.
    bool ok = renderer != nullptr && level.AddObject(id++, *tube) && level.AddObject(id++, *renderer);
    for (GameObject* bone : bones)
        ok = ok && level.AddObject(id++, *bone) && level.AddObject(id++, *bone->QueryTransform());
    return ok;
}

// Player data is read by the engine that wrote it: records without type trees,
// stamped with this engine's version.
void PrepareWriter(SerializedFileWriter& writer)
{
    writer.SetEnableTypeTrees(false);
}

// The byte order and type trees a scene file is written with.
void PrepareSceneWriter(SerializedFileWriter& writer, const DataBuilderOptions& options)
{
    // Only levels pass through here. The shared assets written beside them use PrepareWriter, so
    // these two options do not reach that file.
    writer.SetEnableTypeTrees(options.sceneTypeTrees);
    writer.SetBigEndian(options.bigEndianScenes);
}

// Tells BuildScriptManager whether managed instances are needed to write the scenes. One scene
// behaviour with a field callback or a layout class is enough, and so is one of the UI or effects
// fixtures.
bool HasScriptFields(const DataBuilderOptions& options)
{
    for (const std::vector<DataBuilderGameObject>& scene : options.sceneObjects)
        for (const DataBuilderGameObject& object : scene)
            for (const DataBuilderBehaviour& behaviour : object.behaviours)
                if (behaviour.fields || !behaviour.layoutClass.empty())
                    return true;
    if (options.uiGraphics)
        return true;
    if (options.effectsFixture != 0)
        return true;
    return options.uiControls;
}

// Binds the behaviour to its script (or to the layout class) and lets the
// description set the instance's fields; the record then writes them.
bool ConfigureScriptFields(MonoBehaviour& behaviour, MonoScript& script, const DataBuilderBehaviour& description,
                           const std::vector<GameObject*>& sceneObjects)
{
    // Without fields or a layout class, the record needs no more than the reference to its script.
    // This path asks nothing of the managed runtime, so such scenes can be built without one.
    if (!description.fields && description.layoutClass.empty())
    {
        behaviour.SetScriptReferenceForBuild(PPtr<MonoScript>(&script));
        return true;
    }
    // From here on a real instance is needed, which takes both a script manager in the context and
    // a script whose class has been found in its assembly.
    if (GetMonoManagerPtr() == nullptr || script.GetClass() == nullptr)
    {
        ErrorStringMsg("The fields of a %s behaviour need the managed runtime with the script's assembly %s",
                       script.GetScriptClassName().c_str(), script.GetAssemblyName().c_str());
        return false;
    }
    if (!description.layoutClass.empty())
    {
        const core::string& full = description.layoutClass;
        // The last dot splits the name: "Game.UI.Rod" gives the namespace "Game.UI" and the class
        // "Rod", while "Rod" alone gives an empty namespace. The class is looked up in the
        // assembly of the script itself.
        const size_t dot = full.rfind('.');
        const core::string nameSpace = dot == core::string::npos ? core::string() : full.substr(0, dot);
        const core::string name = dot == core::string::npos ? full : full.substr(dot + 1);
        ScriptingClassPtr layout =
            scripting_class_from_fullname(script.GetAssemblyName().c_str(), nameSpace.c_str(), name.c_str());
        if (layout == nullptr)
        {
            ErrorStringMsg("The layout class %s is not in %s", full.c_str(), script.GetAssemblyName().c_str());
            return false;
        }
        behaviour.SetClass(layout);
    }
    else
        behaviour.SetScript(PPtr<MonoScript>(&script));
    // The record names the script whatever layout its fields were written with.
    behaviour.SetScriptReferenceForBuild(PPtr<MonoScript>(&script));
    // Binding a class does not prove that an object of it could be created, and the callback below
    // is handed that object.
    if (!behaviour.IsInstanceAlive())
    {
        ErrorStringMsg("The %s behaviour has no instance to take its fields from", script.GetScriptClassName().c_str());
        return false;
    }
    // The callback also gets the scene's objects, in the order of their descriptions, so that a
    // field can refer to one of them by index.
    if (description.fields)
        description.fields(behaviour.GetInstance(), sceneObjects);
    return true;
}

// A script manager in the context while scenes are built, so behaviours can
// bind their scripts; removed again afterwards.
class BuildScriptManager
{
public:
    BuildScriptManager(const DataBuilderOptions& options, const std::vector<MonoScript*>& scripts)
    {
        // Nothing is installed when no fields are to be written, when no managed domain runs, or
        // when the context already has a script manager. m_Manager then stays null, which tells
        // the destructor to leave the context as it is.
        if (!HasScriptFields(options) || scripting_domain_get() == nullptr ||
            GetManagerPtrFromContext(ManagerContext::kMonoManager) != nullptr)
            return;
        m_Manager = Object::Produce<MonoManager>();
        if (m_Manager == nullptr)
            return;
        m_Manager->SetAssemblyNames(options.assemblies);
        for (MonoScript* script : scripts)
            m_Manager->GetScriptManager().RegisterRuntimeScript(*script);
        // The order matters: the assemblies and scripts are registered first, then the manager
        // becomes visible in the context, then it wakes, and the scripts wake last, when the
        // manager they depend on is ready.
        SetManagerPtrInContext(ManagerContext::kMonoManager, m_Manager);
        m_Manager->AwakeFromLoad(kDidLoadFromDisk);
        for (MonoScript* script : scripts)
            script->AwakeFromLoad(kDidLoadFromDisk);
    }
    ~BuildScriptManager()
    {
        if (m_Manager == nullptr)
            return;
        // The slot is emptied before the manager is destroyed, so that no lookup can return a dead
        // pointer in between.
        SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
        DestroySingleObject(m_Manager);
    }
    // A copy would clear the context and destroy the same manager a second time.
    BuildScriptManager(const BuildScriptManager&) = delete;
    BuildScriptManager& operator=(const BuildScriptManager&) = delete;

private:
    MonoManager* m_Manager = nullptr;
};

// Every built-in resource as a record of its class under its file id: the
// shaders and compute shaders built from their sources, the procedural meshes, empty
// placeholders for the classes that the builder of that asset kind will replace.
bool WriteBuiltinResources(const core::string& folder)
{
    SerializedFileWriter writer;
    PrepareWriter(writer);
    size_t count = 0;
    const BuiltinResourceRow* rows = GetBuiltinResourceRows(count);
    // Collects whatever objects the loop and the skin and font builders make, textures and sprites
    // as well as meshes. They are destroyed together once the file is written.
    std::vector<Object*> meshes;
    SkinTiles skinTiles;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i)
    {
        // A row whose class does not exist in this program is skipped and leaves no record under
        // its file id.
        const Orrery::Type* type = Orrery::Type::FindTypeByName(rows[i].typeName);
        if (type == nullptr)
            continue;
        // The skin and its script are written below, once the tiles exist.
        if (rows[i].fileID == kBuiltinSkinFileID || rows[i].fileID == kBuiltinSkinScriptFileID)
            continue;
        // The built-in font, its material and texture are written together below.
        if (rows[i].fileID == kBuiltinFontMaterialFileID || rows[i].fileID == kBuiltinFontFileID ||
            rows[i].fileID == kBuiltinFontTextureFileID)
            continue;
        // Shaders with a source in the repository get their real record.
        std::vector<uint8_t> shader;
        // The first branch that can build something wins. A shader without a source fails this
        // test and the ones after it, so it ends in the last branch with an empty record: its file
        // id still exists, but there is no content behind it.
        if (type == TypeOf<Shader>() && BuildBuiltinShaderRecord(rows[i].name, shader))
            ok = writer.AddRawObject(rows[i].fileID, type->GetPersistentTypeID(), shader.data(), shader.size());
        else if (std::strcmp(rows[i].typeName, "ComputeShader") == 0 &&
                 BuildBuiltinComputeShaderRecord(rows[i].name, shader))
            ok = writer.AddRawObject(rows[i].fileID, type->GetPersistentTypeID(), shader.data(), shader.size());
        else if (Mesh* mesh = type == TypeOf<Mesh>() ? BuildProceduralMesh(rows[i].name) : nullptr)
        {
            meshes.push_back(mesh); // written with the file, destroyed after it
            ok = writer.AddObject(rows[i].fileID, *mesh);
        }
        else if (Texture* texture =
                     type->IsDerivedFrom(TypeOf<Texture>()) ? BuildTextureForResource(rows[i].name) : nullptr)
        {
            meshes.push_back(texture);
            // The tiles are remembered by resource name for the skin and the splash logo. A logo
            // row sees just the tiles of rows before it, so the order of the table counts.
            skinTiles.emplace_back(rows[i].name, texture);
            ok = writer.AddObject(rows[i].fileID, *texture);
        }
        else if (Sprite* logo = type == TypeOf<Sprite>() ? BuildSplashLogoSprite(rows[i].name, skinTiles) : nullptr)
        {
            meshes.push_back(logo);
            ok = writer.AddObject(rows[i].fileID, *logo);
        }
        else
            ok = writer.AddRawObject(rows[i].fileID, type->GetPersistentTypeID(), nullptr, 0);
    }
    // Runs after the loop, when the textures that the skin draws with have been built.
    ok = ok && AddBuiltinSkin(writer, skinTiles, meshes);
    ok = ok && AddBuiltinFont(writer, meshes);
    ok = ok && writer.WriteToFile(AppendPathName(folder, "orrery default resources").c_str());
    // Reached after a failure too, since errors above merely clear ok.
    for (Object* object : meshes)
        DestroySingleObject(object);
    return ok;
}

// The assets of the resource folders and, through the manager, their table.
struct ResourceAssets
{
    // The pointers start as null because WriteResourceAssets can give up half way; the destructor
    // then frees just what was made.
    GameObject* rod = nullptr;
    MonoScript* rodScript = nullptr;
    PreloadData* rodData = nullptr;
    PreloadData* lureA = nullptr;
    PreloadData* lureB = nullptr;
    Texture* lake = nullptr;
    std::vector<TextAsset*> texts;

    // The rod is a game object with a transform and is taken down as a whole, the others singly.
    // The struct has to outlive the writing of both "resources.assets" and the global managers,
    // whose table refers to these objects by instance id.
    ~ResourceAssets()
    {
        for (TextAsset* text : texts)
            DestroySingleObject(text);
        if (rod != nullptr)
            DestroyObjectHighLevel(rod);
        if (rodScript != nullptr)
            DestroySingleObject(rodScript);
        for (PreloadData* data : {rodData, lureA, lureB})
            if (data != nullptr)
                DestroySingleObject(data);
        if (lake != nullptr)
            DestroySingleObject(lake);
    }
};

// The text at index i gets id 100 + i, so the third one is 102. FillResourceManager computes the
// same ids for its table, and both sides have to agree.
const int64_t kFirstTextAssetLocalID = 100;

bool AddTextAssets(SerializedFileWriter& writer, ResourceAssets& assets)
{
    for (size_t i = 0; i < assets.texts.size(); ++i)
        if (!writer.AddObject(kFirstTextAssetLocalID + int64_t(i), *assets.texts[i]))
            return false;
    return true;
}

bool WriteResourceAssets(const core::string& folder, ResourceAssets& assets, const DataBuilderOptions& options)
{
    for (const auto& entry : options.textAssets)
    {
        TextAsset* text = Object::Produce<TextAsset>();
        if (text == nullptr)
            return false;
        // The object is named after the last part of its path: "Tables/Fish" becomes "Fish". The
        // full path stays in the options and is used as the key in the resource table.
        text->SetName(GetLastPathNameComponent(entry.first).c_str());
        text->SetText(entry.second);
        // The list keeps the order of options.textAssets, so one index serves for both.
        // FillResourceManager depends on that when it pairs paths with objects.
        assets.texts.push_back(text);
    }
    assets.rod = MakeGameObject("Rod", nullptr);
    assets.rodData = Object::Produce<PreloadData>();
    assets.lureA = Object::Produce<PreloadData>();
    assets.lureB = Object::Produce<PreloadData>();
    assets.rodScript = Object::Produce<MonoScript>();
    // Tested ahead of the others, because the script is used on the next line.
    if (assets.rodScript == nullptr)
        return false;
    assets.rodScript->Init("RodScript", "Game", "Game.dll", 0);
    assets.rodScript->SetName("RodScript");
    if (assets.rod == nullptr || assets.rodData == nullptr || assets.lureA == nullptr || assets.lureB == nullptr)
        return false;
    assets.rodData->SetName("RodData");
    assets.lureA->SetName("Spinner");
    assets.lureB->SetName("Fly");
    SerializedFileWriter writer;
    PrepareWriter(writer);
    const TypeTree* noTree = nullptr;
    const Orrery::Type* textureType = Orrery::Type::FindTypeByName("Texture2D");
    assets.lake = BuildTextureForResource("Textures/Lake");
    // If the lake texture can be built, its real record is written, otherwise an empty one of the
    // same class. The id is taken in both cases, so the table entry "Textures/Lake" has a record
    // to point to.
    const bool lakeWritten =
        assets.lake != nullptr
            ? writer.AddObject(kResourceLakeTexture, *assets.lake)
            : textureType != nullptr &&
                  writer.AddRawObject(kResourceLakeTexture, textureType->GetPersistentTypeID(), nullptr, 0, noTree);
    return lakeWritten && writer.AddObject(kResourceRodGameObject, *assets.rod) &&
           writer.AddObject(kResourceRodTransform, *assets.rod->QueryTransform()) &&
           writer.AddObject(kResourceRodData, *assets.rodData) && writer.AddObject(kResourceLureA, *assets.lureA) &&
           writer.AddObject(kResourceLureB, *assets.lureB) && textureType != nullptr &&
           writer.AddObject(kResourceRodScript, *assets.rodScript) && AddTextAssets(writer, assets) &&
           writer.WriteToFile(AppendPathName(folder, "resources.assets").c_str());
}

// Fills the manager with references into "resources.assets" (file index 1 of the
// global managers file); ids stand for the file's objects while it is written.
void FillResourceManager(ResourceManager& manager, SerializedFileWriter& writer, ResourceAssets& assets,
                         const DataBuilderOptions& options)
{
    // The index comes from the writer and is not assumed, so this works whatever files were added
    // before.
    const int file = writer.AddExternal("resources.assets");
    // A placeholder id for the record without a live object.
    const int kTextureID = assets.lake != nullptr ? assets.lake->GetInstanceID() : -1000003;
    // The transform and the script are mapped although they have no path of their own, because the
    // rod's dependency list at the end names them.
    const std::pair<int, int64_t> mapped[] = {{assets.rod->GetInstanceID(), kResourceRodGameObject},
                                              {assets.rod->QueryTransform()->GetInstanceID(), kResourceRodTransform},
                                              {assets.rodData->GetInstanceID(), kResourceRodData},
                                              {assets.lureA->GetInstanceID(), kResourceLureA},
                                              {assets.lureB->GetInstanceID(), kResourceLureB},
                                              {assets.rodScript->GetInstanceID(), kResourceRodScript},
                                              {kTextureID, kResourceLakeTexture}};
    for (const auto& entry : mapped)
        writer.MapExternalObject(entry.first, file, entry.second);
    manager.AddResource("Prefabs/Rod", PPtr<Object>(assets.rod->GetInstanceID()));
    // Two assets are registered under this one path, the spinner first and the fly second.
    manager.AddResource("Lures", PPtr<Object>(assets.lureA->GetInstanceID()));
    manager.AddResource("Lures", PPtr<Object>(assets.lureB->GetInstanceID()));
    manager.AddResource("Textures/Lake", PPtr<Object>(kTextureID));
    for (size_t i = 0; i < assets.texts.size(); ++i)
    {
        // The mapping repeats the numbering of AddTextAssets. The name in the table is the whole
        // path from the options, not the short object name.
        writer.MapExternalObject(assets.texts[i]->GetInstanceID(), file, kFirstTextAssetLocalID + int64_t(i));
        manager.AddResource(options.textAssets[i].first, PPtr<Object>(assets.texts[i]->GetInstanceID()));
    }
    // Lists what the rod needs beside itself: its transform, its data and its script. A new object
    // that the rod refers to would have to be mapped above as well as named here.
    manager.AddDependency(PPtr<Object>(assets.rod->GetInstanceID()),
                          {PPtr<Object>(assets.rod->QueryTransform()->GetInstanceID()),
                           PPtr<Object>(assets.rodData->GetInstanceID()),
                           PPtr<Object>(assets.rodScript->GetInstanceID())});
}

// The script assets sit in "globalgamemanagers.assets" from local id 2 on.
const int64_t kFirstScriptLocalID = 2;

// The shaders every build carries beyond the built-in resources: source file and shader name.
struct BuiltShader
{
    const char* source;
    const char* name;
};
// The position in this table is the shader's identity: row i belongs to placeholder i and to local
// id kFirstBuiltShaderLocalID + i. New rows at the end leave the existing ids alone. The names
// must match the strings passed to Find, letter for letter.
const BuiltShader kBuiltShaders[] = {{"Standard.shader", "Standard"},
                                     {"Skybox-Procedural.shader", "Skybox/Procedural"},
                                     {"Particles-VertexColor.shader", "Particles/Vertex Colour"},
                                     {"Internal-ScreenSpaceShadows.shader", "Hidden/Internal-ScreenSpaceShadows"},
                                     {"Internal-DepthNormalsTexture.shader", "Hidden/Internal-DepthNormalsTexture"},
                                     {"Internal-MotionVectors.shader", "Hidden/Internal-MotionVectors"},
                                     {"Internal-GUITexture.shader", "Hidden/Internal-GUITexture"},
                                     {"Internal-GUIRoundedRect.shader", "Hidden/Internal-GUIRoundedRect"},
                                     {"Internal-Halo.shader", "Hidden/Internal-Halo"},
                                     {"Internal-GUITextureClip.shader", "Hidden/Internal-GUITextureClip"},
                                     {"Internal-GUITextureClipText.shader", "Hidden/Internal-GUITextureClipText"},
                                     {"Internal-GUITextureBlit.shader", "Hidden/Internal-GUITextureBlit"},
                                     {"Internal-DeferredShading.shader", "Hidden/Internal-DeferredShading"},
                                     {"Internal-DeferredReflections.shader", "Hidden/Internal-DeferredReflections"},
                                     {"Internal-PrePassLighting.shader", "Hidden/Internal-PrePassLighting"},
                                     {"Internal-CombineDepthNormals.shader", "Hidden/Internal-CombineDepthNormals"},
                                     {"UI-Default.shader", "UI/Default"},
                                     {"Internal-StencilWrite.shader", "Hidden/Internal-StencilWrite"},
                                     {"BlitCopy.shader", "Hidden/BlitCopy"},
                                     {"CubeBlur.shader", "Hidden/CubeBlur"},
                                     {"CubeCopy.shader", "Hidden/CubeCopy"},
                                     {"CubeBlend.shader", "Hidden/CubeBlend"},
                                     {"GIDebug-Color.shader", "Unlit/Color"},
                                     {"GIDebug-TextureUV.shader", "Hidden/GIDebug/TextureUV"},
                                     {"GIDebug-UV1sAsPositions.shader", "Hidden/GIDebug/UV1sAsPositions"},
                                     {"Particles-TexturedVertexColor.shader", "Particles/Textured Vertex Colour"}};

// Stand-ins for the built shaders while the files that refer to them are written:
// one empty object each, mapped onto its record in "globalgamemanagers.assets".
struct ShaderPlaceholders
{
    // One entry for each row of kBuiltShaders. An object that could not be made stays in the list
    // as null, so that later indices still fit the table.
    std::vector<Shader*> shaders;
    ShaderPlaceholders()
    {
        for (size_t i = 0; i < sizeof(kBuiltShaders) / sizeof(kBuiltShaders[0]); ++i)
            shaders.push_back(Object::Produce<Shader>());
    }
    ~ShaderPlaceholders()
    {
        for (Shader* shader : shaders)
            if (shader != nullptr)
                DestroySingleObject(shader);
    }
    // The list owns its shaders; a copy would destroy them twice.
    ShaderPlaceholders(const ShaderPlaceholders&) = delete;
    ShaderPlaceholders& operator=(const ShaderPlaceholders&) = delete;
    // Null for a name not built.
    Shader* Find(const char* name) const
    {
        // The comparison is exact, including case and the "Hidden/" part. The entry found can
        // itself be null if its object could not be made, so callers have one null test for both
        // cases.
        for (size_t i = 0; i < shaders.size(); ++i)
            if (std::strcmp(kBuiltShaders[i].name, name) == 0)
                return shaders[i];
        return nullptr;
    }
    // To be called for each file that holds a reference to a built shader, with that file's own
    // index for "globalgamemanagers.assets". The whole table is mapped, whichever shaders the file
    // uses; row 3 goes to kFirstBuiltShaderLocalID + 3.
    void MapInto(SerializedFileWriter& writer, int assetsFile) const
    {
        for (size_t i = 0; i < shaders.size(); ++i)
            if (shaders[i] != nullptr)
                writer.MapExternalObject(shaders[i]->GetInstanceID(), assetsFile,
                                         kFirstBuiltShaderLocalID + int64_t(i));
    }
};

// Set while BuildPlayerDataFolder runs.
ShaderPlaceholders* s_Placeholders = nullptr;

ShaderPlaceholders& GetShaderPlaceholders()
{
    // Valid only while BuildPlayerDataFolder runs: the pointer is null before and after, and it is
    // not tested here.
    return *s_Placeholders;
}

// The built shaders' records into the assets file and their names into the mapper.
bool AddBuiltShaders(SerializedFileWriter& assets, ScriptMapper& mapper)
{
    const ShaderPlaceholders& placeholders = GetShaderPlaceholders();
    for (size_t i = 0; i < placeholders.shaders.size(); ++i)
    {
        std::vector<uint8_t> record;
        // A missing source is an error here, unlike in WriteBuiltinResources, where such a shader
        // becomes an empty record. The materials of the scenes rely on these shaders.
        if (placeholders.shaders[i] == nullptr || !BuildBuiltinShaderRecord(kBuiltShaders[i].source, record))
            return false;
        if (!assets.AddRawObject(kFirstBuiltShaderLocalID + int64_t(i), TypeOf<Shader>()->GetPersistentTypeID(),
                                 record.data(), record.size()))
            return false;
        // The key is the placeholder, not the record. When the mapper is written into the managers
        // file, the mapping made by MapInto turns that key into a reference to the real record.
        mapper.GetShaders().m_ObjectToName[PPtr<Shader>(placeholders.shaders[i])] = kBuiltShaders[i].name;
    }
    // The map was filled directly, so whatever the mapper derives from it is brought up to date
    // here.
    mapper.GetShaders().Rebuild();
    return true;
}

// The order of the result is relied on elsewhere: the index is the number that a behaviour's
// description gives for its script, and kFirstScriptLocalID plus the index is the script's local
// id. Fixture scripts are appended, so the numbers of the caller's own scripts do not move.
std::vector<MonoScript*> MakeScripts(const DataBuilderOptions& options)
{
    std::vector<MonoScript*> scripts;
    for (const DataBuilderScript& description : options.scripts)
    {
        MonoScript* script = Object::Produce<MonoScript>();
        script->Init(description.className, description.nameSpace, description.assemblyName,
                     description.executionOrder);
        script->SetName(description.className.c_str());
        scripts.push_back(script);
    }
    if (options.uiControls)
        AppendUIControlsScripts(scripts);
    // The two UI fixtures share one set of scripts. This condition and the one before exclude each
    // other, so the set goes in once even when both options are on.
    if (options.uiGraphics && !options.uiControls)
        AppendUIControlsScripts(scripts);
    if (options.effectsFixture != 0)
        AppendEffectsFixtureScripts(scripts);
    return scripts;
}

bool WriteGlobalManagers(const core::string& folder, const DataBuilderOptions& options,
                         const std::vector<MonoScript*>& scripts)
{
    // The objects made here go through this list, so that one loop can check that they exist and
    // another can destroy them at the end.
    dynamic_array<Object*> made(kMemTempAlloc);
    MonoManager* mono = Object::Produce<MonoManager>();
    made.push_back(mono);
    PlayerSettings* player = Object::Produce<PlayerSettings>();
    InputManager* input = Object::Produce<InputManager>();
    TagManager* tags = Object::Produce<TagManager>();
    TimeManager* time = Object::Produce<TimeManager>();
    DelayedCallManager* delayed = Object::Produce<DelayedCallManager>();
    QualitySettings* quality = Object::Produce<QualitySettings>();
    PhysicsManager* physics = Object::Produce<PhysicsManager>();
    ScriptMapper* mapper = Object::Produce<ScriptMapper>();
    PreloadData* preload = Object::Produce<PreloadData>();
    GraphicsSettings* graphics = Object::Produce<GraphicsSettings>();
    made.push_back(graphics);
    // The multiplayer managers with their defaults; nothing in the player starts them.
    NetworkManager* network = Object::Produce<NetworkManager>();
    MasterServerInterface* masterServer = Object::Produce<MasterServerInterface>();
    made.push_back(network);
    made.push_back(masterServer);
    // The connect settings with analytics off and no test mode: the shipped data collects nothing.
    OrreryConnectSettings* connect = Object::Produce<OrreryConnectSettings>();
    made.push_back(connect);
    // The cloud services manager serializes nothing of its own; it is made by name.
    const Orrery::Type* cloudServicesType = Orrery::Type::FindTypeByName("CloudWebServicesManager");
    Object* cloudServices = cloudServicesType != nullptr ? Object::Produce(cloudServicesType, cloudServicesType, 0,
                                                                           kMemBaseObject, kCreateObjectDefault)
                                                         : nullptr;
    made.push_back(cloudServices);
    // No script methods are marked to run at load: its tables stay empty.
    RuntimeInitializeOnLoadManager* initializeOnLoad = Object::Produce<RuntimeInitializeOnLoadManager>();
    made.push_back(initializeOnLoad);
    ResourceManager* resources = options.writeResources ? Object::Produce<ResourceManager>() : nullptr;
    // Declared at this level so that its objects outlast the managers file, whose resource table
    // refers to them.
    ResourceAssets resourceAssets;
    if (resources != nullptr)
        made.push_back(resources);
    made.push_back(player);
    made.push_back(input);
    made.push_back(tags);
    made.push_back(time);
    made.push_back(delayed);
    made.push_back(quality);
    made.push_back(physics);
    made.push_back(mapper);
    made.push_back(preload);
    Object* audioSettings = options.audio ? MakeAudioSettings() : nullptr;
    if (options.audio)
        made.push_back(audioSettings);
    bool ok = !options.writeResources || resources != nullptr;
    // The resource manager and the audio settings enter the list according to the options, so a
    // null found here means that an object this build needs could not be made.
    for (Object* object : made)
        ok = ok && object != nullptr;
    // These files come first: the table written into the managers file later is filled from the
    // objects that WriteResourceAssets leaves in resourceAssets.
    if (ok && options.writeResources)
        ok = WriteBuiltinResources(folder) && WriteResourceAssets(folder, resourceAssets, options);
    if (ok)
    {
        player->Reset();
        // Options and fixtures are applied after Reset, which would otherwise put the defaults
        // back over them. The same holds for the connect settings below.
        player->SetIOSAppInBackgroundBehavior(options.iosAppInBackgroundBehavior);
        ApplySplashFixture(*player, options);
        input->Reset();
        time->Reset();
        quality->Reset(); // the six default levels
        // Every tier forward with cascaded shadow maps; the built-in shaders are found by name.
        graphics->Reset();
        for (int tier = 0; tier < GraphicsSettings::kTierCount; tier++)
        {
            graphics->GetTierSettings(tier).renderingPath = 1;
            graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        }
        physics->Reset(); // default gravity, contact offset and a layer matrix of all ones
        network->Reset();
        masterServer->Reset();
        connect->Reset();
        ApplyConnectFixture(*connect, options);
        // Local id = manager-context slot + 1; slots whose classes are not in
        // the program yet are left out.
        mono->SetAssemblyNames(options.assemblies);
        for (MonoScript* script : scripts)
            mono->GetScriptManager().RegisterRuntimeScript(*script);
        // Two files are prepared side by side. This one holds the manager records; the one called
        // assets holds the scripts and shaders they point to.
        SerializedFileWriter managers;
        PrepareWriter(managers);
        const int assetsFile = managers.AddExternal("globalgamemanagers.assets");
        // Script 0 is mapped to local id 2, script 1 to 3 and so on. The mappings have to exist
        // before the file is written, because the script manager refers to the scripts by instance
        // id.
        for (size_t i = 0; i < scripts.size(); ++i)
            managers.MapExternalObject(scripts[i]->GetInstanceID(), assetsFile, kFirstScriptLocalID + int64_t(i));
        GetShaderPlaceholders().MapInto(managers, assetsFile);
        SerializedFileWriter assets;
        PrepareWriter(assets);
        // Puts the shader records into one file and their names into the mapper that goes into the
        // other, so it has to run before the managers file is written.
        ok = ok && AddBuiltShaders(assets, *mapper);
        const std::vector<uint8_t> buildRecord = BuildSettingsRecord(options);
        if (resources != nullptr)
        {
            FillResourceManager(*resources, managers, resourceAssets, options);
            ok = managers.AddObject(ManagerContext::kResourceManager + 1, *resources);
        }
        // The plain numbers follow the same rule of slot plus one: 1, 2, 3, 6, 8 and 9 stand for
        // slots 0, 1, 2, 5, 7 and 8. The build settings take 11, for slot 10, as raw bytes. The
        // file is written at the end of the chain, so a record that is refused leaves it
        // unwritten.
        ok = ok && managers.AddObject(1, *player) && managers.AddObject(2, *input) && managers.AddObject(3, *tags) &&
             managers.AddObject(6, *mono) && managers.AddObject(8, *time) && managers.AddObject(9, *delayed) &&
             managers.AddObject(ManagerContext::kRuntimeInitializeOnLoadManager + 1, *initializeOnLoad) &&
             managers.AddObject(ManagerContext::kQualitySettings + 1, *quality) &&
             managers.AddObject(ManagerContext::kGraphicsSettings + 1, *graphics) &&
             managers.AddObject(ManagerContext::kPhysicsManager + 1, *physics) &&
             managers.AddObject(ManagerContext::kScriptMapper + 1, *mapper) &&
             (audioSettings == nullptr || managers.AddObject(ManagerContext::kAudioManager + 1, *audioSettings)) &&
             managers.AddObject(ManagerContext::kNetworkManager + 1, *network) &&
             managers.AddObject(ManagerContext::kMasterServerInterface + 1, *masterServer) &&
             managers.AddObject(ManagerContext::kOrreryConnectSettings + 1, *connect) &&
             managers.AddObject(ManagerContext::kCloudWebServicesManager + 1, *cloudServices) &&
             managers.AddRawObject(11, TypeOf<BuildSettings>()->GetPersistentTypeID(), buildRecord.data(),
                                   buildRecord.size()) &&
             managers.WriteToFile(AppendPathName(folder, "globalgamemanagers").c_str());
        preload->SetName("");
        // Local id 1 goes to the preload record, which is why the scripts start at 2. They follow
        // in list order, under the ids that this function and the levels use for their references.
        ok = ok && assets.AddObject(1, *preload);
        for (size_t i = 0; i < scripts.size(); ++i)
            ok = ok && assets.AddObject(kFirstScriptLocalID + int64_t(i), *scripts[i]);
        ok = ok && assets.WriteToFile(AppendPathName(folder, "globalgamemanagers.assets").c_str());
    }
    // Both files are written by now or given up, so the objects are no longer needed.
    for (Object* object : made)
        DestroySingleObject(object);
    return ok;
}

// The material scene 0's cube and plane draw with: "Standard" with a 2 x 2
// texture of two colours, kept in the scene's shared assets.
struct SceneMaterial
{
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    Material* sky = nullptr;
    // Exists only for a metallic surface with a baked probe; a realtime probe gets no stored
    // faces.
    Cubemap* probeCube = nullptr;
    Texture2D* lightmap = nullptr;
    // Made by AddLightmapSettings but owned here, so it is destroyed with the rest.
    LightmapSettings* lightmapSettings = nullptr;
    SceneLightProbes lightProbes;
    // Objects that refer to others go first: the settings before the lightmap, the material before
    // its texture.
    ~SceneMaterial()
    {
        if (lightmapSettings != nullptr)
            DestroySingleObject(lightmapSettings);
        if (lightmap != nullptr)
            DestroySingleObject(lightmap);
        if (probeCube != nullptr)
            DestroySingleObject(probeCube);
        if (sky != nullptr)
            DestroySingleObject(sky);
        if (material != nullptr)
            DestroySingleObject(material);
        if (texture != nullptr)
            DestroySingleObject(texture);
    }
    bool Make(float metallic, bool realtimeProbe)
    {
        texture = Object::Produce<Texture2D>();
        material = Object::Produce<Material>();
        Shader* standard = GetShaderPlaceholders().Find("Standard");
        // On a false result the objects made so far stay in the members, and the destructor frees
        // them.
        if (texture == nullptr || material == nullptr || standard == nullptr)
            return false;
        texture->SetName("Checker");
        if (!texture->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
            return false;
        // The first row is colour 0 then 1, the second 1 then 0, so equal colours meet at the
        // corners as on a chessboard.
        const ColorRGBA32 colours[4] = {kSceneTextureColours[0], kSceneTextureColours[1], kSceneTextureColours[1],
                                        kSceneTextureColours[0]};
        texture->SetPixels32(0, colours, 4);
        texture->GetSettings().m_FilterMode = 0; // point: each texel a square of one colour
        material->SetName("Checker");
        material->SetShader(standard);
        Tintwork::FastPropertyName mainTex, color;
        mainTex.Init("_MainTex");
        color.Init("_Color");
        OrreryPropertySheet::OrreryTexEnv env;
        env.m_Texture = PPtr<Texture>(texture);
        material->m_SavedProperties.m_TexEnvs[mainTex] = env;
        material->m_SavedProperties.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        if (metallic > 0.0f)
        {
            Tintwork::FastPropertyName metallicName;
            metallicName.Init("_Metallic");
            // A single number is stored in the first component of a colour entry; the other three
            // are zero.
            material->m_SavedProperties.m_Colors[metallicName] = ColorRGBAf(metallic, 0.0f, 0.0f, 0.0f);
        }
        // A baked probe needs its picture in the file. A realtime probe draws its own, so no
        // cubemap is made for it.
        if (metallic > 0.0f && !realtimeProbe)
        {
            probeCube = Object::Produce<Cubemap>();
            if (probeCube == nullptr || !probeCube->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kNoMipmap, 6))
                return false;
            probeCube->SetName("Probe Faces");
            for (int face = 0; face < 6; face++)
            {
                // A face is 4 x 4, hence 16 texels, and of a single colour. A reflection thus
                // shows which of the six faces it came from.
                const std::vector<ColorRGBAf> texels(16, ColorRGBAf(kSceneProbeFaceColours[face]));
                probeCube->SetPixels(0, 0, 4, 4, 16, texels.data(), 0, face);
            }
        }
        // The sky keeps its shader's defaults.
        Shader* procedural = GetShaderPlaceholders().Find("Skybox/Procedural");
        sky = Object::Produce<Material>();
        if (sky == nullptr || procedural == nullptr)
            return false;
        sky->SetName("Sky");
        sky->SetShader(procedural);
        return true;
    }
    // The texture's pixels into `file` in `folder` (unless left out), named by
    // its record in place of inline pixels.
    bool StreamTexture(const core::string& folder, const char* file, bool write) const
    {
        // Has to run before AddTo writes the texture, since it changes the record: the pixels are
        // replaced by a path and a size. It fails if the texture has no pixels to stream.
        if (texture == nullptr || texture->GetImageData() == nullptr)
            return false;
        StreamingInfo stream;
        stream.size = uint32_t(texture->GetImageDataSize());
        stream.path = file;
        texture->SetStreamData(stream);
        // Streamed pixels reach the device only: no CPU copy is kept on load.
        texture->SetIsReadable(false);
        // With write off, the record still names the file although none is made, which gives a
        // texture whose pixels are missing at load.
        if (!write)
            return true;
        File out;
        // Closing counts as part of the write, as a full disk may show up only then.
        return out.Open(AppendPathName(folder, core::string(file)), File::kWritePermission) &&
               out.Write(texture->GetImageData(), stream.size) && out.Close();
    }
    // The texture and material into the shared assets file.
    bool AddTo(SerializedFileWriter& assets) const
    {
        // No material means that the scene has no lit objects, which is no error: there is nothing
        // to write.
        if (material == nullptr)
            return true;
        // The materials refer to built shaders that lie in another file, so this writer needs its
        // own mapping; the level's does not carry over.
        GetShaderPlaceholders().MapInto(assets, assets.AddExternal("globalgamemanagers.assets"));
        return assets.AddObject(kSceneTextureLocalID, *texture) && assets.AddObject(kSceneMaterialLocalID, *material) &&
               assets.AddObject(kSceneSkyMaterialLocalID, *sky) &&
               (probeCube == nullptr || assets.AddObject(kSceneProbeCubemapLocalID, *probeCube)) &&
               (lightmap == nullptr || assets.AddObject(kSceneLightmapLocalID, *lightmap)) && lightProbes.AddTo(assets);
    }
    // A 2 x 2 lightmap of one RGBM texel.
    bool MakeLightmap()
    {
        lightmap = Object::Produce<Texture2D>();
        if (lightmap == nullptr || !lightmap->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
            return false;
        lightmap->SetName("Lightmap-0_comp_light");
        // The four texels are equal, so neither the filter nor the exact place of a sample changes
        // the light that is read.
        const ColorRGBA32 texels[4] = {kSceneLightmapTexel, kSceneLightmapTexel, kSceneLightmapTexel,
                                       kSceneLightmapTexel};
        lightmap->SetPixels32(0, texels, 4);
        lightmap->SetUsageMode(2);
        lightmap->GetSettings().m_FilterMode = 0;
        return true;
    }
};

// Scene 0's procedural quad: the package built from its text source in a
// SubstanceArchive, a ProceduralMaterial over "Standard" (cached at load,
// readable) whose one ProceduralTexture (raw RGBA32, no mips) is its main
// texture, on the built-in quad. All three live in the scene's shared assets.
struct SceneProcedural
{
    SubstanceArchive* archive = nullptr;
    ProceduralMaterial* material = nullptr;
    ProceduralTexture* texture = nullptr;
    ~SceneProcedural()
    {
        // The texture and material refer to one another and the material to the archive, so the
        // archive goes last.
        for (Object* object :
             {static_cast<Object*>(texture), static_cast<Object*>(material), static_cast<Object*>(archive)})
            if (object != nullptr)
                DestroySingleObject(object);
    }
    template <class MeshLookup>
    bool Add(SerializedFileWriter& level, GameObject& quad, const core::string& name, bool damaged,
             MeshLookup& builtinMesh, int64_t& id)
    {
        const std::filesystem::path source =
            std::filesystem::path(ORRERY_PROCEDURAL_SOURCES) / (std::string(name.c_str()) + ".txt");
        std::ifstream file(source, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> package;
        std::string error;
        // If the file cannot be opened, the package builder is not called and error stays empty;
        // the message below then reports a missing file.
        if (!file || !BuildSubstancePackage(text, package, error))
        {
            ErrorStringMsg("The procedural package %s cannot be built: %s", source.string().c_str(),
                           error.empty() ? "no such file" : error.c_str());
            return false;
        }
        // Cuts three bytes off the end to make an incomplete package. Taking the smaller of the
        // two numbers keeps a package of, say, 2 bytes from wrapping round to a huge size: it ends
        // empty.
        if (damaged)
            package.resize(package.size() - std::min<size_t>(package.size(), 3));
        archive = Object::Produce<SubstanceArchive>();
        material = Object::Produce<ProceduralMaterial>();
        texture = Object::Produce<ProceduralTexture>();
        Shader* standard = GetShaderPlaceholders().Find("Standard");
        Mesh* mesh = builtinMesh("Quad.fbx");
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(quad, TypeOf<MeshFilter>()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(quad, TypeOf<MeshRenderer>()));
        if (standard == nullptr || mesh == nullptr || filter == nullptr || renderer == nullptr)
            return false;
        archive->SetName(name.c_str());
        archive->SetPackageBytes(package);
        material->SetName(name.c_str());
        material->SetShader(standard);
        material->SetPrototypeName("checker");
        material->SetSubstancePackage(archive);
        material->SetLoadingBehavior(kProceduralCacheAtLoad);
        material->SetFlag(kProceduralReadable, true);
        material->SetHash(Hash128(kSceneProceduralHash[0], kSceneProceduralHash[1]));
        // The number 10 ties the parts together: both inputs name it as the texture they alter,
        // and the output below carries it in its identifier. Changing one place alone would break
        // the link.
        const std::set<uint32_t> altered = {10};
        SubstanceInput size, seed;
        size.name = "$outputsize";
        size.internalType = kSubstanceInputInteger2;
        size.internalIndex = 0;
        size.internalIdentifier = 1;
        // The input holds the exponent for width and height: a value of 5 would ask for 32 x 32.
        size.value.scalar[0] = size.value.scalar[1] = float(kSceneProceduralOutputSizeLog2);
        size.alteredTexturesUID = altered;
        // Only the description of the seed is given; its value stays at the default.
        seed.name = "$randomseed";
        seed.internalType = kSubstanceInputInteger;
        seed.internalIndex = 1;
        seed.internalIdentifier = 2;
        seed.alteredTexturesUID = altered;
        material->GetInputs() = {size, seed};
        texture->SetName((name + "_diffuse").c_str());
        ProceduralTextureData& output = texture->GetOutputData();
        // The identifier sits in the upper 32 bits, so 10 is stored as 42949672960.
        output.substanceTextureUID = uint64_t(10) << 32;
        output.format = 1;
        output.mipmaps = 1;
        output.alphaSourceIsGrayscale = false;
        texture->SetSubstanceMaterial(material);
        texture->SetOwnerMaterial(material);
        texture->GetSettings().m_FilterMode = 0; // point: each cell keeps its colour to its edge
        // The link runs both ways: the texture names its material, and the material lists the
        // texture and uses it as its main texture.
        material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
        Tintwork::FastPropertyName mainTex, color;
        mainTex.Init("_MainTex");
        color.Init("_Color");
        OrreryPropertySheet::OrreryTexEnv env;
        env.m_Texture = PPtr<Texture>(texture);
        material->m_SavedProperties.m_TexEnvs[mainTex] = env;
        material->m_SavedProperties.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);

        const int sharedAssets = level.AddExternal("sharedassets0.assets");
        // The renderer names just the material, so that alone is mapped for the level. The archive
        // and the texture are reached from the material inside the shared assets file.
        level.MapExternalObject(material->GetInstanceID(), sharedAssets, kSceneProceduralMaterialLocalID);
        quad.QueryTransform()->SetPosition(Vector3f(kSceneProceduralQuadPosition[0], kSceneProceduralQuadPosition[1],
                                                    kSceneProceduralQuadPosition[2]));
        quad.QueryTransform()->SetLocalScale(
            Vector3f(kSceneProceduralQuadSide, kSceneProceduralQuadSide, kSceneProceduralQuadSide));
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        // Takes four ids in a row: object, transform, filter, renderer.
        return level.AddObject(id++, quad) && level.AddObject(id++, *quad.QueryTransform()) &&
               level.AddObject(id++, *filter) && level.AddObject(id++, *renderer);
    }
    bool AddTo(SerializedFileWriter& assets) const
    {
        // The package option was not used, so there is nothing to add.
        if (material == nullptr)
            return true;
        GetShaderPlaceholders().MapInto(assets, assets.AddExternal("globalgamemanagers.assets"));
        return assets.AddObject(kSceneSubstanceArchiveLocalID, *archive) &&
               assets.AddObject(kSceneProceduralMaterialLocalID, *material) &&
               assets.AddObject(kSceneProceduralTextureLocalID, *texture);
    }
};
// The scene's lightmap settings (version 11) holding one non-directional lightmap (when
// made) and naming the light probes (when made).
bool AddLightmapSettings(SerializedFileWriter& level, SceneMaterial& sceneMaterial, int sharedAssets, int64_t& id)
{
    // Stored in sceneMaterial at once, which then owns the settings whether or not the rest
    // succeeds.
    LightmapSettings* settings = sceneMaterial.lightmapSettings = Object::Produce<LightmapSettings>();
    if (settings == nullptr)
        return false;
    settings->Reset();
    settings->SetLightmapsMode(kNonDirectionalLightmapsMode);
    if (sceneMaterial.lightmap != nullptr)
    {
        Texture2D& lightmap = *sceneMaterial.lightmap;
        level.MapExternalObject(lightmap.GetInstanceID(), sharedAssets, kSceneLightmapLocalID);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        LightmapData entry;
        entry.m_Lightmap = PPtr<Texture2D>(&lightmap);
        // The single entry has index 0, the index that the plane's renderer is given in
        // AddLitObjects.
        lightmaps.push_back(entry);
        settings->SetLightmaps(lightmaps);
    }
    settings->SetLightProbes(sceneMaterial.lightProbes.probes);
    return level.AddObject(id++, *settings);
}

// Gives the scene's two child objects the cube and the plane under it.
template <class MeshLookup>
bool AddLitObjects(SerializedFileWriter& level, GameObject* cube, GameObject* plane, MeshLookup& builtinMesh,
                   SceneMaterial& sceneMaterial, float metallic, bool realtimeProbe, bool lightmapped, int64_t& id,
                   bool realtimeGI = false, bool probeSphere = false)
{
    // Makes the objects before any record is added. The lightmap and the light probes are made
    // only when their options ask for them.
    if (!sceneMaterial.Make(metallic, realtimeProbe) || (lightmapped && !sceneMaterial.MakeLightmap()) ||
        (probeSphere && !sceneMaterial.lightProbes.Make(GetShaderPlaceholders().Find("Standard"))))
        return false;
    const int sharedAssets = level.AddExternal("sharedassets0.assets");
    // A lightmap and light probes share one settings record, so either of them brings it in, and
    // both together still give one.
    if ((lightmapped || probeSphere) && !AddLightmapSettings(level, sceneMaterial, sharedAssets, id))
        return false;
    if (probeSphere && !sceneMaterial.lightProbes.AddSpheres(level, sharedAssets, builtinMesh("New-Sphere.fbx"), id))
        return false;
    // The renderers and the render settings refer to these two materials, which are written later
    // into the shared assets under the same ids.
    level.MapExternalObject(sceneMaterial.material->GetInstanceID(), sharedAssets, kSceneMaterialLocalID);
    level.MapExternalObject(sceneMaterial.sky->GetInstanceID(), sharedAssets, kSceneSkyMaterialLocalID);
    if (metallic > 0.0f)
    {
        if (sceneMaterial.probeCube != nullptr)
            level.MapExternalObject(sceneMaterial.probeCube->GetInstanceID(), sharedAssets, kSceneProbeCubemapLocalID);
        // The probe is there for metallic surfaces only, as a dull one would show little of it. It
        // stands at the centre of the cube.
        GameObject* probeObject = MakeGameObject("Reflection Probe", nullptr);
        ReflectionProbe* probe =
            probeObject ? static_cast<ReflectionProbe*>(AddComponent(*probeObject, TypeOf<ReflectionProbe>()))
                        : nullptr;
        if (probe == nullptr)
            return false;
        probeObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.5f, 0.0f));
        // With a realtime probe there is no cubemap, so this reference stays empty and the mode
        // below makes the probe draw its own picture.
        probe->m_BakedTexture = PPtr<Texture>(sceneMaterial.probeCube);
        if (realtimeProbe)
        {
            probe->m_Mode = kReflectionProbeRealtime;
            probe->m_Resolution = 16;
        }
        if (!level.AddObject(id++, *probeObject) || !level.AddObject(id++, *probeObject->QueryTransform()) ||
            !level.AddObject(id++, *probe))
            return false;
    }
    // The cube has a side of 1, so with its centre at 0.5 it stands on the plane at height 0.
    cube->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    cube->QueryTransform()->SetLocalRotation(
        EulerToQuaternion(Vector3f(0.0f, Deg2Rad(kSceneCubeYawDegrees), 0.0f), math::kOrderZXY));
    plane->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    plane->QueryTransform()->SetLocalScale(Vector3f(0.6f, 1.0f, 0.6f));
    const std::pair<GameObject*, const char*> objects[2] = {{cube, "Cube.fbx"}, {plane, "New-Plane.fbx"}};
    for (const auto& entry : objects)
    {
        Mesh* mesh = builtinMesh(entry.second);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*entry.first, TypeOf<MeshFilter>()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*entry.first, TypeOf<MeshRenderer>()));
        if (mesh == nullptr || filter == nullptr || renderer == nullptr)
            return false;
        // The cube and the plane share one material. Their own object and transform records were
        // added by WriteScene, so the ids used here are for components.
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(sceneMaterial.material), 0);
        // The GI fixture's plane samples its system's realtime lightmap, the only atlas.
        if (realtimeGI && entry.first == plane)
            renderer->SetLightmapIndexInt(0, kDynamicLightmap);
        if (lightmapped && entry.first == plane)
        {
            // The plane has no second UV set: a zero scale puts every vertex on the texels' centre.
            renderer->SetLightmapIndexIntNoDirty(0, kStaticLightmap);
            renderer->SetLightmapSTNoDirty(Vector4f(0.0f, 0.0f, 0.5f, 0.5f), kStaticLightmap);
        }
        if (!level.AddObject(id++, *filter) || !level.AddObject(id++, *renderer))
            return false;
    }
    // The plane's collider is a thin slab whose top face is the plane; the cube rests on it.
    BoxCollider* ground = static_cast<BoxCollider*>(AddComponent(*plane, TypeOf<BoxCollider>()));
    BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*cube, TypeOf<BoxCollider>()));
    // Only the cube gets a body and can move; the plane's collider stays fixed in the world.
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*cube, TypeOf<Rigidbody>()));
    if (ground == nullptr || box == nullptr || body == nullptr)
        return false;
    // A slab 0.2 high with its centre at -0.1 reaches from -0.2 up to 0, the height of the plane.
    // The transform's scale of 0.6 shrinks its 10 x 10 base to 6 x 6.
    ground->SetSize(Vector3f(10.0f, 0.2f, 10.0f));
    ground->SetCenter(Vector3f(0.0f, -0.1f, 0.0f));
    box->SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    return level.AddObject(id++, *ground) && level.AddObject(id++, *box) && level.AddObject(id++, *body);
}

// The sun on its game object, a directional light turned down onto the scene,
// and the scene's render settings with the sky material.
bool AddSceneLighting(SerializedFileWriter& level, GameObject& sunObject, Material* sky, RenderSettings*& settings,
                      int64_t& id)
{
    sunObject.QueryTransform()->SetRotation(EulerToQuaternion(
        Vector3f(Deg2Rad(kSceneSunPitchDegrees), Deg2Rad(kSceneSunYawDegrees), 0.0f), math::kOrderZXY));
    Light* sun = static_cast<Light*>(AddComponent(sunObject, TypeOf<Light>()));
    // Given to the caller through the reference before the test, so that it is destroyed there
    // even when this function fails.
    settings = Object::Produce<RenderSettings>();
    if (sun == nullptr || settings == nullptr)
        return false;
    sun->SetType(kLightDirectional);
    sun->SetIntensity(1.0f);
    sun->SetShadowType(kShadowHard);
    // The defaults come first; the lines after it replace some of them.
    settings->Reset();
    settings->m_SpotCookie = PPtr<Texture2D>(); // the built-in cookie is found again on load
    settings->SetSkyboxMaterial(sky);
    // No ambient probe is baked here: the flat sky colour lights what the sun does not.
    settings->m_AmbientMode = kAmbientModeFlat;
    return level.AddObject(id++, *sun) && level.AddObject(id++, *settings);
}

// The options' point light on a game object of its own.
bool AddPointLight(SerializedFileWriter& level, const DataBuilderOptions& options, GameObject*& go, int64_t& id)
{
    // The caller's pointer is set straight away, so the object is destroyed by WriteScene after a
    // failure as well.
    go = MakeGameObject("Point", nullptr);
    if (go == nullptr)
        return false;
    go->QueryTransform()->SetPosition(options.pointLightPosition);
    Light* light = static_cast<Light*>(AddComponent(*go, TypeOf<Light>()));
    if (light == nullptr)
        return false;
    light->SetType(kLightPoint);
    light->SetRange(options.pointLightRange);
    light->SetIntensity(options.pointLightIntensity);
    ApplyHaloFixture(*light, options);
    return level.AddObject(id++, *go) && level.AddObject(id++, *go->QueryTransform()) && level.AddObject(id++, *light);
}

// Scene 0's particle effects from their sources, drawn with one material over
// "Particles/Vertex Colour" in the shared assets.
template <class MeshLookup>
bool AddEffects(SerializedFileWriter& level, const DataBuilderOptions& options, MeshLookup& builtinMesh,
                Material*& material, EffectSheet& sheet, std::vector<GameObject*>& made, int64_t& id)
{
    Shader* shader = GetShaderPlaceholders().Find("Particles/Vertex Colour");
    material = Object::Produce<Material>();
    if (shader == nullptr || material == nullptr)
        return false;
    material->SetName("Particles");
    material->SetShader(shader);
    // The record itself is written by WriteScene, under this id, once the level is finished.
    level.MapExternalObject(material->GetInstanceID(), level.AddExternal("sharedassets0.assets"),
                            kSceneParticleMaterialLocalID);
    // All objects first: sub-emitters name effects made after them.
    std::vector<EffectSource> sources;
    // Objects already in the list are not effects of this call; what is added from here on is
    // picked out again below.
    const size_t first = made.size();
    for (const core::string& name : options.effects)
    {
        EffectSource source;
        if (!LoadEffectSource(name, source))
            return false;
        // An effect may name no material or "Sheet". Another name stops the build instead of
        // silently drawing with the wrong material.
        if (!source.material.empty() && source.material != "Sheet")
        {
            ErrorStringMsg("The effect %s names the material %s, which is not built", name.c_str(),
                           source.material.c_str());
            return false;
        }
        // The sheet is made for the first effect that needs it and shared by the later ones.
        // Without such an effect its material stays null, and WriteScene writes none.
        if (!source.material.empty() && sheet.material == nullptr)
        {
            if (!sheet.Make(GetShaderPlaceholders().Find("Particles/Textured Vertex Colour")))
                return false;
            const int assetsFile = level.AddExternal("sharedassets0.assets");
            level.MapExternalObject(sheet.material->GetInstanceID(), assetsFile, kEffectSheetMaterialLocalID);
        }
        GameObject* go = MakeEffectObject(source, source.material.empty() ? material : sheet.material,
                                          [&](const core::string& mesh) { return builtinMesh(mesh); });
        if (go == nullptr)
            return false;
        // Entered before any later step can fail, so that the caller destroys the object. The
        // sources list grows in step, and the linking below pairs the two by index.
        made.push_back(go);
        sources.push_back(source);
    }
    const std::vector<GameObject*> effects(made.begin() + first, made.end());
    // With three effects, the first may name the third as its sub-emitter, which works only when
    // all three exist. The records follow after the linking.
    if (!LinkEffectSubEmitters(sources, effects))
        return false;
    for (GameObject* go : effects)
        for (Object* record : EffectRecords(*go))
            if (!level.AddObject(id++, *record))
                return false;
    return true;
}

// A root with two children per scene, named after the scene, then the scene's
// scripted objects.
bool WriteScene(const core::string& folder, int index, const core::string& scenePath, const DataBuilderOptions& options,
                const std::vector<MonoScript*>& scripts)
{
    // "Assets/Scenes/level0.orrery" gives "level0", and the children become "level0 Child 1" and
    // "level0 Child 2".
    const core::string name = DeletePathNameExtension(GetLastPathNameComponent(scenePath));
    GameObject* root = MakeGameObject(name.c_str(), nullptr);
    GameObject* first = root ? MakeGameObject(Format("%s Child 1", name.c_str()).c_str(), root) : nullptr;
    GameObject* second = root ? MakeGameObject(Format("%s Child 2", name.c_str()).c_str(), root) : nullptr;
    GameObject* light = MakeGameObject("Sun", nullptr);
    GameObject* cameraObject = MakeGameObject("Main Camera", nullptr);
    PreloadData* shared = Object::Produce<PreloadData>();

    SerializedFileWriter level;
    PrepareSceneWriter(level, options);
    // Ids start at 1 and are used up in call order. The five objects below take 1 to 10 with their
    // transforms, so the camera component gets 11. Moving a call shifts the ids after it, but
    // references stay right because the writer resolves them by instance id.
    int64_t id = 1;
    // The root is not tested by itself: without it neither child is made, so the test of the
    // children covers it.
    bool ok = first != nullptr && second != nullptr && light != nullptr && cameraObject != nullptr;
    for (GameObject* go : {root, first, second, light, cameraObject})
    {
        // The record is read when the file is written, not now. Components and changes that come
        // later still end up in it, so the object has to stay alive until then.
        ok = ok && level.AddObject(id++, *go);
        ok = ok && level.AddObject(id++, *go->QueryTransform());
    }
    // The scene's camera, up and back, looking down at the origin along +z.
    if (ok)
    {
        cameraObject->QueryTransform()->SetPosition(
            Vector3f(kSceneCameraPosition[0], kSceneCameraPosition[1], kSceneCameraPosition[2]));
        cameraObject->QueryTransform()->SetRotation(
            EulerToQuaternion(Vector3f(Deg2Rad(kSceneCameraPitchDegrees), 0.0f, 0.0f), math::kOrderZXY));
        Camera* camera = static_cast<Camera*>(AddComponent(*cameraObject, TypeOf<Camera>()));
        ok = camera != nullptr;
        // The options for the camera apply to the first scene; the cameras of the others keep
        // their defaults.
        if (ok && index == 0)
        {
            camera->SetClearFlags(options.cameraClearFlags);
            camera->SetBackgroundColor(ColorRGBAf(options.cameraBackground[0], options.cameraBackground[1],
                                                  options.cameraBackground[2], options.cameraBackground[3]));
            camera->SetRenderingPath(options.cameraRenderingPath);
        }
        // Scenes loaded over the first add their objects, not another camera's frame.
        if (ok && index > 0 && options.additiveLightmapScenes)
            camera->SetEnabled(false);
        ok = ok && level.AddObject(id++, *camera);
    }
    // The first scene loads a sprite of the ui atlas tag: with no atlas registered
    // it waits, and the next frame asks scripts for one.
    Sprite* uiSprite = index == 0 ? Object::Produce<Sprite>() : nullptr;
    if (ok && uiSprite != nullptr)
    {
        uiSprite->SetName("UISprite");
        uiSprite->SetRect(Rectf(0.0f, 0.0f, 32.0f, 32.0f));
        dynamic_array<core::string> tags(kMemTempAlloc);
        tags.push_back(core::string("ui"));
        uiSprite->SetAtlasTags(tags);
        uiSprite->SetRenderDataKey(SpriteRenderDataKey(OrreryGUID(0x5350u, 0x5249u, 0x5445u, 1u), 1));
        ok = level.AddObject(id++, *uiSprite);
    }
    // The built-in meshes scene objects draw, referenced in the default resources.
    const int builtinFile = level.AddExternal(BuiltinResourceManager::kResourcePath);
    // Holds one live mesh for each name asked for in this scene, so that two objects with a cube
    // share it. The map owns them, and they are destroyed at the end.
    std::map<core::string, Mesh*> builtinMeshes;
    auto builtinMesh = [&](const core::string& name) -> Mesh*
    {
        auto found = builtinMeshes.find(name);
        if (found != builtinMeshes.end())
            return found->second;
        size_t count = 0;
        const BuiltinResourceRow* rows = GetBuiltinResourceRows(count);
        Mesh* mesh = nullptr;
        // The mesh is made just to stand for the built-in one: the level stores a reference to the
        // row's file id in the default resources, not the geometry. Rows of the same name that
        // yield no mesh are passed over.
        for (size_t i = 0; i < count && mesh == nullptr; ++i)
            if (name == rows[i].name && (mesh = BuildProceduralMesh(rows[i].name)) != nullptr)
                level.MapExternalObject(mesh->GetInstanceID(), builtinFile, rows[i].fileID);
        // A null is kept as well, so an unknown name is searched for once. Callers have to test
        // the result.
        builtinMeshes[name] = mesh;
        return mesh;
    };
    SceneMaterial sceneMaterial;
    RenderSettings* renderSettings = nullptr;
    GameObject* pointLight = nullptr;
    // The order is needed: AddLitObjects makes the sky material that AddSceneLighting puts into
    // the render settings. A range of zero or less leaves the point light out.
    if (ok && index == 0 && options.litScene)
        ok = AddLitObjects(level, first, second, builtinMesh, sceneMaterial, options.reflectionProbeMetallic,
                           options.reflectionProbeRealtime, options.lightmappedPlane, id, options.giFixture,
                           options.lightProbeSphere) &&
             AddSceneLighting(level, *light, sceneMaterial.sky, renderSettings, id) &&
             (options.pointLightRange <= 0.0f || AddPointLight(level, options, pointLight, id));
    // Changes the sun after its record was added, which works because the level is written much
    // later.
    if (ok && index == 0 && options.litScene && options.spotShadowLight)
        ok = MakeSpotShadowLight(*light);
    // Filled for the level now and asked again for its shared assets after the level is written,
    // so it lives through the whole function.
    SceneMotionView motionView;
    if (ok && index == 0 && options.litScene && options.motionVectorView)
        ok = motionView.Add(level, *cameraObject, *first, builtinMesh("Quad.fbx"), id);
    GameObject* giSphere = nullptr;
    LightmapSettings* giSettings = nullptr;
    LightProbes* giProbes = nullptr;
    GameObject* giReflectionProbe = nullptr;
    if (ok && index == 0 && options.litScene && options.giFixture)
        ok = AddGIFixture(level, folder, int(index), *second, builtinMesh, sceneMaterial.material, giSphere, giSettings,
                          giProbes, giReflectionProbe, id);
    SceneLightmaps additiveLightmaps;
    if (ok && (index == 1 || index == 2) && options.additiveLightmapScenes)
        ok = additiveLightmaps.Add(level, index, GetShaderPlaceholders().Find("Standard"), builtinMesh("Quad.fbx"),
                                   level.AddExternal(Format("sharedassets%d.assets", index).c_str()), id);
    std::vector<GameObject*> effects;
    Material* particleMaterial = nullptr;
    EffectSheet sheet;
    if (ok && index == 0 && !options.effects.empty())
        ok = AddEffects(level, options, builtinMesh, particleMaterial, sheet, effects, id);
    SceneProcedural procedural;
    GameObject* proceduralQuad = nullptr;
    if (ok && index == 0 && !options.proceduralPackage.empty())
    {
        proceduralQuad = MakeGameObject("Procedural Quad", nullptr);
        ok = proceduralQuad != nullptr && procedural.Add(level, *proceduralQuad, options.proceduralPackage,
                                                         options.proceduralPackageDamaged, builtinMesh, id);
    }
    // Made for each scene, as objects further down may carry sounds in any of them. With no clips
    // WriteClips writes nothing.
    SceneAudio audio(options, index);
    if (ok && index == 0 && options.audio)
        ok = (!options.cameraListener || audio.AddListener(level, *cameraObject, id)) &&
             (options.ambience.sound.empty() || audio.AddSource(level, *root, options.ambience, id));
    std::vector<GameObject*> uiControls;
    std::vector<Object*> uiControlsAssets;
    if (ok && index == 0 && options.uiControls)
        ok = AddUIControlsFixture(level, scripts, options.uiControlsListener,
                                  level.AddExternal("globalgamemanagers.assets"), kFirstScriptLocalID,
                                  options.sceneTypeTrees, id, uiControls, uiControlsAssets);
    // The larger UI fixture wins when both options are set, in line with MakeScripts, which adds
    // the shared scripts once.
    if (ok && index == 0 && options.uiGraphics && !options.uiControls)
        ok = AddUIGraphicsFixture(level, scripts, options.uiGraphicsListener,
                                  level.AddExternal("globalgamemanagers.assets"), kFirstScriptLocalID, id, uiControls,
                                  uiControlsAssets);
    SceneLakeTerrain lake;
    // The terrain also gets the preload record, which is written to the shared assets as id 1
    // further down; the call has to come before that.
    if (ok && index == 0 && options.lakeTerrain)
        ok = shared != nullptr && lake.Add(level, *shared, id, options.lakeTerrainCalm);
    SceneEffectsFixture effectsFixture;
    if (ok && index == 0 && options.effectsFixture != 0)
        ok = effectsFixture.Add(
            level, options.effectsFixture, scripts, level.AddExternal("globalgamemanagers.assets"), kFirstScriptLocalID,
            *cameraObject, GetShaderPlaceholders().Find("Unlit/Color"),
            [&](const char* mesh) { return builtinMesh(core::string(mesh)); }, id);
    std::vector<GameObject*> scripted;
    std::vector<GameObject*> inactive;
    std::vector<Mesh*> skinnedMeshes;
    // Scenes beyond the end of the list get no objects of their own: with two scenes and one list,
    // the second has just the standard ones.
    if (size_t(index) < options.sceneObjects.size())
    {
        const int assetsFile = level.AddExternal("globalgamemanagers.assets");
        // Runs parallel to scripts. The entry -1 is used for levels without type trees, where no
        // type of its own is added for a script.
        std::vector<int> scriptTypes;
        for (size_t i = 0; i < scripts.size(); ++i)
        {
            level.MapExternalObject(scripts[i]->GetInstanceID(), assetsFile, kFirstScriptLocalID + int64_t(i));
            // With type trees each script's behaviours get a type entry (and tree) of their own.
            scriptTypes.push_back(
                options.sceneTypeTrees ? level.AddScriptType(assetsFile, kFirstScriptLocalID + int64_t(i)) : -1);
        }
        const std::vector<DataBuilderGameObject>& descriptions = options.sceneObjects[size_t(index)];
        for (const DataBuilderGameObject& description : descriptions)
        {
            // A parent has to be described before its children, since only objects already made
            // can be found. Object 2 may name object 0; a negative number, or one not reached yet,
            // makes the object a root.
            GameObject* parent = description.parent >= 0 && size_t(description.parent) < scripted.size()
                                     ? scripted[size_t(description.parent)]
                                     : nullptr;
            GameObject* go = MakeGameObject(description.name.c_str(), parent);
            if (!go)
            {
                ok = false;
                break;
            }
            scripted.push_back(go);
            go->QueryTransform()->SetPosition(description.position);
            ok = ok && level.AddObject(id++, *go) && level.AddObject(id++, *go->QueryTransform());
            if (ok && !description.mesh.empty())
            {
                Mesh* mesh = builtinMesh(description.mesh);
                if (mesh == nullptr)
                {
                    ErrorStringMsg("%s names the mesh %s, which is not built in", go->GetName(),
                                   description.mesh.c_str());
                    ok = false;
                    break;
                }
                MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()));
                MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
                ok = filter != nullptr && renderer != nullptr;
                if (ok)
                    filter->SetSharedMesh(PPtr<Mesh>(mesh));
                ok = ok && level.AddObject(id++, *filter) && level.AddObject(id++, *renderer);
            }
            // A tube needs two bones or more, so a smaller number means that the object has none.
            if (ok && description.skinnedBones >= 2)
                ok = AddSkinnedTubeRecords(level, id, *go, description, skinnedMeshes);
            if (ok && !description.audio.sound.empty())
                ok = audio.AddSource(level, *go, description.audio, id);
            if (ok && description.listener)
                ok = audio.AddListener(level, *go, id);
            // A size of zero in the three directions means no box; one other value is enough to
            // add it.
            if (ok && description.boxSize != Vector3f(0.0f, 0.0f, 0.0f))
            {
                BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*go, TypeOf<BoxCollider>()));
                ok = box != nullptr;
                if (ok)
                {
                    box->SetSize(description.boxSize);
                    box->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
                    box->SetIsTrigger(description.boxIsTrigger);
                }
                ok = ok && level.AddObject(id++, *box);
            }
            if (ok && description.meshCollider)
            {
                // Comes from the same cache as the drawn mesh, so the collider and the renderer
                // refer to one mesh. An object that describes no mesh cannot have this collider.
                Mesh* mesh = description.mesh.empty() ? nullptr : builtinMesh(description.mesh);
                MeshCollider* collider =
                    mesh != nullptr ? static_cast<MeshCollider*>(AddComponent(*go, TypeOf<MeshCollider>())) : nullptr;
                if (collider == nullptr)
                {
                    ErrorStringMsg("%s asks for a mesh collider but has no built-in mesh", go->GetName());
                    ok = false;
                    break;
                }
                collider->SetSharedMesh(PPtr<Mesh>(mesh));
                ok = level.AddObject(id++, *collider);
            }
            if (ok && description.rigidbodyMass > 0.0f)
            {
                Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*go, TypeOf<Rigidbody>()));
                ok = body != nullptr;
                if (ok)
                    body->SetMass(description.rigidbodyMass);
                ok = ok && level.AddObject(id++, *body);
            }
            if (ok && !description.text.empty())
            {
                // The renderer first: the text mesh hands it its mesh when added.
                MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
                auto* text = renderer ? static_cast<TextRenderingPrivate::TextMesh*>(
                                            AddComponent(*go, TypeOf<TextRenderingPrivate::TextMesh>()))
                                      : nullptr;
                // The text is made only if the renderer was, so this one test covers both.
                ok = text != nullptr;
                if (ok)
                {
                    renderer->SetMaterialCount(1);
                    text->SetText(description.text);
                    text->SetCharacterSize(description.characterSize);
                    text->SetAnchor(4);
                    text->SetAlignment(1);
                }
                ok = ok && level.AddObject(id++, *renderer) && level.AddObject(id++, *text);
            }
        }
        // Behaviours once every game object exists, so fields may refer to any of them.
        auto addBehaviour = [&](GameObject* go, const DataBuilderBehaviour& behaviourDescription)
        {
            // Scripts are named by their position in the list from MakeScripts. The check also
            // protects the lookup in scriptTypes below, which has the same length.
            if (behaviourDescription.script < 0 || size_t(behaviourDescription.script) >= scripts.size())
            {
                ErrorStringMsg("A behaviour of %s names script %d, which is not in the build", go->GetName(),
                               behaviourDescription.script);
                // This is the variable of the enclosing function, so the loops that call the
                // lambda stop there.
                ok = false;
                return;
            }
            MonoScript* script = scripts[size_t(behaviourDescription.script)];
            MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
            go->AddComponentInternal(behaviour);
            behaviour->SetEnabled(behaviourDescription.enabled);
            // Setting the fields comes before the record is added, and a failure keeps the record
            // out.
            ok = ok && ConfigureScriptFields(*behaviour, *script, behaviourDescription, scripted);
            ok = ok && level.AddObject(id++, *behaviour, scriptTypes[size_t(behaviourDescription.script)]);
        };
        for (size_t i = 0; ok && i < scripted.size(); ++i)
            for (const DataBuilderBehaviour& behaviourDescription : descriptions[i].behaviours)
                addBehaviour(scripted[i], behaviourDescription);
        // This lies inside the block for described objects: the camera and effect behaviours need
        // an entry for scene 0 in sceneObjects, though that entry may be empty.
        if (index == 0)
            for (const DataBuilderBehaviour& behaviourDescription : options.cameraBehaviours)
                if (ok)
                    addBehaviour(cameraObject, behaviourDescription);
        for (const auto& entry : options.effectBehaviours)
        {
            if (index != 0)
                break;
            // Effects are matched by the name of their object, and the first match gets the
            // behaviour.
            auto found = std::find_if(effects.begin(), effects.end(),
                                      [&](GameObject* go) { return entry.first == go->GetName(); });
            if (found == effects.end())
            {
                ErrorStringMsg("A behaviour names the effect %s, which is not in the scene", entry.first.c_str());
                ok = false;
            }
            else if (ok)
                addBehaviour(*found, entry.second);
        }
        // Both limits are tested because the loop above can stop early and leave fewer objects
        // than descriptions.
        for (size_t i = 0; i < scripted.size() && i < descriptions.size(); ++i)
            if (!descriptions[i].active)
                inactive.push_back(scripted[i]);
    }
    SceneAnimatorFixture animatorFixture; // read by the writers until they have written
    // Looks for its objects by name among the described ones, so they have to exist by now.
    if (ok && index == 0 && options.animatorFixture)
        ok = animatorFixture.Add(level, scripted, id);
    // Written inactive; deactivated only now so the records above were made active.
    for (GameObject* go : inactive)
        go->SetSelfActive(false);
    // Here the level's objects are really read. Whatever was recorded or mapped above must still
    // be alive.
    ok = ok && level.WriteToFile(AppendPathName(folder, Format("level%d", index)).c_str());
    SceneAnimationAssets animationAssets; // read by the writer until it has written
    SerializedFileWriter assets;
    PrepareWriter(assets);
    // Comes before the texture is added below, because it swaps the pixels in the record for the
    // name of the stream file.
    if (ok && index == 0 && options.streamTextures)
        ok = sceneMaterial.StreamTexture(folder, "sharedassets0.assets.resS", options.writeTextureResources);
    // Id 1 is the preload record, as in "globalgamemanagers.assets". The clips follow after the
    // last source was added, so their list is complete.
    ok = ok && shared != nullptr && assets.AddObject(1, *shared) && sceneMaterial.AddTo(assets) &&
         procedural.AddTo(assets) && audio.WriteClips(folder, assets);
    ok = ok && motionView.AddTo(assets);
    // A material exists only if the fixture was added for this scene, which makes it the test for
    // whether there is something to write.
    if (ok && additiveLightmaps.material != nullptr)
    {
        GetShaderPlaceholders().MapInto(assets, assets.AddExternal("globalgamemanagers.assets"));
        ok = additiveLightmaps.AddTo(assets);
    }
    if (ok && particleMaterial != nullptr)
    {
        GetShaderPlaceholders().MapInto(assets, assets.AddExternal("globalgamemanagers.assets"));
        ok = assets.AddObject(kSceneParticleMaterialLocalID, *particleMaterial);
    }
    // No shader mapping is needed here: AddEffects makes the particle material before a sheet, so
    // the block above has run whenever a sheet exists.
    if (ok && sheet.material != nullptr)
        ok = assets.AddObject(kEffectSheetTextureLocalID, *sheet.texture) &&
             assets.AddObject(kEffectSheetMaterialLocalID, *sheet.material);
    if (ok && index == 0 && options.rodAnimationAssets)
        ok = animationAssets.AddTo(assets);
    ok = ok && lake.AddTo(assets);
    ok = ok && animatorFixture.AddTo(assets);
    if (ok && effectsFixture.unlitMaterial != nullptr)
    {
        GetShaderPlaceholders().MapInto(assets, assets.AddExternal("globalgamemanagers.assets"));
        ok = effectsFixture.AddTo(assets);
    }
    ok = ok && assets.WriteToFile(AppendPathName(folder, Format("sharedassets%d.assets", index)).c_str());
    // Cleanup begins once both files are written or given up. Failures above merely clear ok
    // instead of returning, so these lines run in either case.
    for (GameObject* effect : effects)
        DestroyObjectHighLevel(effect);
    if (particleMaterial != nullptr)
        DestroySingleObject(particleMaterial);

    // Only roots are destroyed directly, since children go with their parent.
    for (auto it = scripted.rbegin(); it != scripted.rend(); ++it)
        if (Object::IDToPointer((*it)->GetInstanceID()) && (*it)->QueryTransform()->GetParent() == nullptr)
            DestroyObjectHighLevel(*it);
    if (uiSprite != nullptr)
        DestroySingleObject(uiSprite);
    // Takes the two children with it, which is why they are not named here.
    DestroyObjectHighLevel(root);
    DestroyObjectHighLevel(light);
    if (pointLight != nullptr)
        DestroyObjectHighLevel(pointLight);
    DestroyObjectHighLevel(cameraObject);
    if (proceduralQuad != nullptr)
        DestroyObjectHighLevel(proceduralQuad);
    if (renderSettings != nullptr)
        DestroySingleObject(renderSettings);
    if (giSphere != nullptr)
        DestroyObjectHighLevel(giSphere);
    if (giSettings != nullptr)
        DestroySingleObject(giSettings);
    if (giProbes != nullptr)
        DestroySingleObject(giProbes);
    if (giReflectionProbe != nullptr)
        DestroyObjectHighLevel(giReflectionProbe);
    // Destroyed after the scene objects that refer to them. Names for which no mesh was found left
    // a null entry.
    for (const auto& entry : builtinMeshes)
        if (entry.second != nullptr)
            DestroySingleObject(entry.second);
    for (Mesh* mesh : skinnedMeshes)
        DestroySingleObject(mesh);
    for (GameObject* go : uiControls)
        DestroyObjectHighLevel(go);
    for (Object* asset : uiControlsAssets)
        DestroySingleObject(asset);
    DestroySingleObject(shared);
    // The material, audio and fixture structs declared above free their own objects when the
    // function returns, after the cleanup written out here.
    return ok;
}
} // namespace data_builder_detail

// By default there are two scenes and the engine's assemblies. A scene's place in the list becomes
// its number in the file names, so the first is written as "level0" with "sharedassets0.assets".
// Callers may replace a list or append to it.
DataBuilderOptions::DataBuilderOptions()
    : scenes{core::string("Assets/Scenes/level0.orrery"), core::string("Assets/Scenes/level1.orrery")},
      assemblies{core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                 core::string("OrreryEngine.UIModule.dll"), core::string("OrreryEngine.TextRenderingModule.dll"),
                 core::string("OrreryEngine.UI.dll")}
{
    // The built-in skin's script lives in the GUI module's assembly.
    assemblies.push_back(core::string("OrreryEngine.IMGUIModule.dll"));
}

bool BuildPlayerDataFolder(const core::string& dataFolder, const DataBuilderOptions& options)
{
    using namespace data_builder_detail;
    if (!CreateDirectoryRecursive(dataFolder))
    {
        ErrorStringMsg("The data folder %s could not be created", dataFolder.c_str());
        return false;
    }
    ShaderPlaceholders placeholders;
    s_Placeholders = &placeholders;
    // Resets the global pointer however the function is left, including the early returns. Being
    // declared after placeholders, it runs before they are destroyed.
    struct PlaceholdersCleanup
    {
        ~PlaceholdersCleanup() { s_Placeholders = nullptr; }
    } placeholdersCleanup;
    // One set of script objects serves the managers file and the scenes, so the indices and local
    // ids agree between them.
    std::vector<MonoScript*> scripts = MakeScripts(options);
    struct ScriptsCleanup
    {
        std::vector<MonoScript*>& scripts;
        ~ScriptsCleanup()
        {
            for (MonoScript* script : scripts)
                DestroySingleObject(script);
        }
    } cleanup{scripts};
    // Declared last so that it is destroyed first: the script manager leaves the context before
    // the scripts registered with it are destroyed, and the shader placeholders go after both.
    BuildScriptManager scriptManager(options, scripts);
    // Comes before the scenes, and a failure here stops the build. With the option off only the
    // level files and their shared assets are written.
    if (options.writeGlobalManagers && !WriteGlobalManagers(dataFolder, options, scripts))
    {
        ErrorStringMsg("The global managers could not be written to %s", dataFolder.c_str());
        return false;
    }
    for (size_t i = 0; i < options.scenes.size(); ++i)
    {
        // The first scene that fails ends the build; files written before it stay in the folder.
        if (!WriteScene(dataFolder, int(i), options.scenes[i], options, scripts))
        {
            ErrorStringMsg("Scene %s could not be written to %s", options.scenes[i].c_str(), dataFolder.c_str());
            return false;
        }
    }
    return true;
}

DataBuilderOptions RodControllerDataOptions()
{
    // Starts from the defaults, then replaces the scenes and adds the game's assembly behind the
    // engine's.
    DataBuilderOptions options;
    options.scenes = {core::string("Assets/Scenes/RodController.orrery")};
    options.assemblies.push_back(core::string("Assembly-Game.dll"));
    // The position in this list is the number used below: behaviour script 0 is BleShootingPlugin
    // and 1 is PluginButton.
    options.scripts.push_back(
        {core::string("BleShootingPlugin"), core::string(), core::string("Assembly-Game.dll"), 0});
    options.scripts.push_back({core::string("PluginButton"), core::string(), core::string("Assembly-Game.dll"), 0});
    DataBuilderGameObject plugin;
    plugin.name = "GSensorPlugin#";
    plugin.behaviours.push_back({0, true});
    DataBuilderGameObject buttons;
    buttons.name = "PluginButton";
    buttons.behaviours.push_back({1, true});
    // The outer list is by scene, the inner by object, so this puts two objects into the single
    // scene.
    options.sceneObjects = {{plugin, buttons}};
    return options;
}

namespace
{
// Every "<folder>/<Name>.csv" as the text asset "<kind>/<Name>", in name order;
// false (logged) when one cannot be read. `found` counts them.
bool AddContentFolder(DataBuilderOptions& options, const std::filesystem::path& folder, const char* kind, int& found)
{
    // With an error code the iterator does not throw for a missing folder; the loop simply finds
    // nothing and the function succeeds with a count of zero.
    std::error_code error;
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".csv")
            sources.push_back(entry.path());
    // The file system gives no fixed order, and the order of the texts decides their local ids
    // from 100 on. Sorting makes repeated builds number them alike.
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& source : sources)
    {
        std::ifstream file(source, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file)
        {
            ErrorString(Format("Data builder: could not read %s", source.string().c_str()).c_str());
            return false;
        }
        // "Tables/Fish.csv" becomes the text "Tables/Fish". The content passes through a C string,
        // so it would end at the first zero byte.
        options.textAssets.emplace_back(core::string((std::string(kind) + "/" + source.stem().string()).c_str()),
                                        core::string(text.str().c_str()));
        ++found;
    }
    return true;
}
} // namespace

bool AddGameContentTextAssets(DataBuilderOptions& options, const core::string& contentFolder)
{
    const std::filesystem::path root(contentFolder.c_str());
    int tables = 0;
    int languages = 0;
    // The tables go first and therefore get the lower ids. A file that cannot be read stops the
    // work, leaving the texts added so far in the options.
    if (!AddContentFolder(options, root / "Tables", "Tables", tables) ||
        !AddContentFolder(options, root / "Localization", "Localization", languages))
        return false;
    // At least one table is required, which catches a wrong content folder. Localization files are
    // counted too, but having none is accepted.
    if (tables == 0)
    {
        ErrorString(Format("Data builder: no content tables in %s", (root / "Tables").string().c_str()).c_str());
        return false;
    }
    return true;
}
