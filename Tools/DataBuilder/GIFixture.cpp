/*
 * Builds a one-system, one-probe-set GI scene in memory, writes its precomputed data below the
 * Data folder, then creates and serializes the objects that refer to it. The disk data, the light
 * probes and the lightmap settings' mapping are all derived from the same scene value, which keeps
 * their hashes and probe positions in agreement. Control runs through AddGIFixture, which calls
 * the other functions here and adds objects to the level under consecutive local ids taken from
 * the caller's counter.
 */
#include "Tools/DataBuilder/GIFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/DataBuilder/LightProbeFixture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <string>

GIPrecomputeScene MakeGIFixtureScene()
{
    // The corner plus both edges reaches (3, 0, 3), so the square is centred on the origin. With 8
    // texels a side over 6 m, one texel covers 0.75 m.
    GIPrecomputeScene scene;
    // u = +z, v = +x faces +y, over the 6 m square the scaled plane covers.
    scene.systems.push_back(MakePlaneSystem(kGIFixturePlaneSystem, kGIFixtureSystemSide, kGIFixtureSystemSide,
                                            Vector3f(-3.0f, 0.0f, -3.0f), Vector3f(0.0f, 0.0f, 6.0f),
                                            Vector3f(6.0f, 0.0f, 0.0f), ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f)));
    // With the sphere at (1.5, 1, 0) the probes land at (1.5, 2, 0), (2.5, 1, 0), (0.5, 1, 0) and
    // (1.5, 1, 1). They are not coplanar, so they span a real tetrahedron, and the sphere's centre
    // is the midpoint of the edge between the second and third. Moving an offset must keep both
    // the volume and the centre inside it.
    GIPrecomputeProbeSet probes;
    probes.hash = kGIFixtureProbeSet;
    const Vector3f centre(kGIFixtureSpherePosition[0], kGIFixtureSpherePosition[1], kGIFixtureSpherePosition[2]);
    // Above and on either side of the sphere: what blends onto it.
    for (const Vector3f& offset : {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1)})
        probes.positions.push_back(centre + offset);
    scene.probeSets.push_back(probes);
    return scene;
}

LightProbes::LightProbeData MakeGIFixtureProbeData(const GIPrecomputeProbeSet& set)
{
    LightProbes::LightProbeData data;
    // The set's range starts at 0 and spans all its positions, so they must be copied in the set's
    // own order.
    data.probeSets.push_back(ProbeSetIndex{set.hash, 0, (int32_t)set.positions.size()});
    for (const Vector3f& position : set.positions)
        data.positions.push_back(position);
    // The cell is built from exactly four points; with another count the data keeps its positions
    // but has no tetrahedron.
    if (data.positions.size() == 4)
        data.tetrahedra.push_back(MakeSingleTetrahedronCell(data.positions.data()));
    return data;
}

core::string GIFixtureDataFolder(const core::string& dataFolder, int buildIndex)
{
    // The build settings name a built scene by its level file ("level0"), as the runtime's loading path does.
    core::string relative;
    GetEnlightenDataPathFromScenePath(Format("level%d", buildIndex), relative);
    return AppendPathName(dataFolder, relative);
}

// On failure the output pointers assigned so far stay set, the id counter stays advanced and
// objects already added remain in the level, so a false result means the level is incomplete.
bool AddGIFixture(SerializedFileWriter& level, const core::string& dataFolder, int buildIndex, GameObject& plane,
                  const std::function<Mesh*(const core::string&)>& builtinMesh, Material* material, GameObject*& sphere,
                  LightmapSettings*& settings, LightProbes*& probes, GameObject*& reflectionProbe, int64_t& id)
{
    const GIPrecomputeScene scene = MakeGIFixtureScene();
    std::string error;
    // Done before anything is created: if the write fails, the output pointers and the id are
    // untouched.
    if (!WriteGIData(GIFixtureDataFolder(dataFolder, buildIndex).c_str(), scene, &error))
    {
        ErrorStringMsg("The GI fixture's data could not be written: %s", error.c_str());
        return false;
    }
    sphere = CreateGameObject("GISphere", "Transform", nullptr);
    settings = Object::Produce<LightmapSettings>();
    Mesh* mesh = builtinMesh("New-Sphere.fbx");
    if (sphere == nullptr || settings == nullptr || mesh == nullptr)
    {
        ErrorStringMsg("The GI fixture's sphere could not be made%s",
                       mesh == nullptr ? " (no built-in New-Sphere.fbx)" : "");
        return false;
    }
    sphere->QueryTransform()->SetPosition(
        Vector3f(kGIFixtureSpherePosition[0], kGIFixtureSpherePosition[1], kGIFixtureSpherePosition[2]));
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*sphere, TypeOf<MeshFilter>()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*sphere, TypeOf<MeshRenderer>()));
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // Reset comes before the probes and the mapping are stored, so it cannot discard them.
    settings->Reset();
    // The scene's light probes name the probe set: the runtime registers it at their offset and
    // the sphere blends the coefficients the kit writes.
    probes = Object::Produce<LightProbes>();
    // The emptiness test must precede the access to probeSets[0]. The coefficient and occlusion
    // arrays are passed empty; only positions, set records and the cell are supplied here.
    if (probes == nullptr || scene.probeSets.empty() ||
        !probes->SetData(MakeGIFixtureProbeData(scene.probeSets[0]), dynamic_array<SphericalHarmonicsL2>(kMemTempAlloc),
                         dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)))
    {
        ErrorStringMsg("The GI fixture's light probes could not be made");
        return false;
    }
    settings->SetLightProbes(probes);
    // A reference into the settings object, so the edits below change what is serialized at the
    // end.
    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    AddToSceneMapping(scene, mapping);
    // The realtime GI renders the system's albedo and emission from its renderers: the plane covers it whole.
    MeshRenderer* planeRenderer = plane.QueryComponent<MeshRenderer>();
    if (planeRenderer == nullptr || mapping.m_Systems.empty())
        return false;
    EnlightenRendererInformation planeInformation;
    planeInformation.renderer = PPtr<Object>(planeRenderer);
    planeInformation.systemId = 0;
    // The index is read before the push, so it is the slot the plane is about to take: with no
    // renderers yet, index 0 and size 1. The renderer's systemId 0 points back at this same
    // system.
    mapping.m_Systems[0].rendererIndex = (uint32_t)mapping.m_Renderers.size();
    mapping.m_Systems[0].rendererSize = 1;
    mapping.m_Renderers.push_back(planeInformation);
    // Runs after the last change to the system and renderer lists, since the tables are derived
    // from them.
    mapping.BuildRemapTables();
    // The short-circuit order fixes the ids: starting at 100, the sphere gets 100, its transform
    // 101, the filter 102 and the renderer 103.
    if (!level.AddObject(id++, *sphere) || !level.AddObject(id++, *sphere->QueryTransform()) ||
        !level.AddObject(id++, *filter) || !level.AddObject(id++, *renderer))
        return false;
    // A realtime reflection probe refreshed on awake: it renders once the realtime GI has converged.
    // Nothing samples it (the scene's material is not metallic), so the frames show the GI alone.
    GameObject* probeObject = CreateGameObject(kGIFixtureReflectionProbeName, "Transform", nullptr);
    reflectionProbe = probeObject;
    ReflectionProbe* reflection =
        probeObject ? static_cast<ReflectionProbe*>(AddComponent(*probeObject, TypeOf<ReflectionProbe>())) : nullptr;
    if (reflection == nullptr)
        return false;
    probeObject->QueryTransform()->SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    reflection->m_Mode = kReflectionProbeRealtime;
    reflection->m_RefreshMode = kReflectionProbeRefreshOnAwake;
    reflection->m_Resolution = 16;
    if (!level.AddObject(id++, *probeObject) || !level.AddObject(id++, *probeObject->QueryTransform()) ||
        !level.AddObject(id++, *reflection))
        return false;
    // The last two of nine ids. The settings go in only now that their mapping and probe reference
    // are complete.
    if (!level.AddObject(id++, *probes) || !level.AddObject(id++, *settings))
    {
        ErrorStringMsg("The GI fixture's lightmap settings could not be written");
        return false;
    }
    return true;
}
