#include "Tools/DataBuilder/LightProbeFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Half the tetrahedron's extent along x; the spheres sit at centre.x - kSide / 2.
const float kSide = 6.0f;

Vector3f TetrahedronCentre()
{
    const float* first = kSceneProbeSpherePositions[0];
    return Vector3f(first[0] + 0.5f * kSide, first[1], first[2]);
}
} // namespace

Tetrahedron MakeSingleTetrahedronCell(const Vector3f positions[4])
{
    // The walk's matrix maps P - v3 to the weights of v0, v1, v2: the inverse of the
    // matrix whose columns are v0 - v3, v1 - v3, v2 - v3 (column order, r + 3c).
    double m[3][3];
    for (int c = 0; c < 3; c++)
    {
        const Vector3f edge = positions[c] - positions[3];
        for (int r = 0; r < 3; r++)
            m[r][c] = edge[r];
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Tetrahedron cell = {};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
        {
            // The inverse's (r, c) is the cofactor of (c, r) over the determinant.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            cell.matrix[r + 3 * c] = float((m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det);
        }
    for (int i = 0; i < 4; i++)
    {
        cell.indices[i] = i;
        // No outer cells: every face's neighbour is the cell itself, so a walk from
        // outside stops after two visits with the cell's (extrapolating) weights.
        cell.neighbours[i] = 0;
    }
    return cell;
}

LightProbes::LightProbeData MakeSceneProbeData()
{
    LightProbes::LightProbeData data;
    // A disphenoid: an edge along z at x = -1, one along y at x = +1. Its section at x is
    // the rectangle |z| <= (1 - x) / 2, |y| <= (1 + x) / 2, so the second sphere, the cube
    // and the plane's centre lie inside it too.
    const Vector3f corners[4] = {Vector3f(-1, 0, 1), Vector3f(-1, 0, -1), Vector3f(1, 1, 0), Vector3f(1, -1, 0)};
    const Vector3f centre = TetrahedronCentre();
    for (const Vector3f& corner : corners)
        data.positions.push_back(centre + kSide * corner);
    data.tetrahedra.push_back(MakeSingleTetrahedronCell(data.positions.data()));
    return data;
}

SceneLightProbes::~SceneLightProbes()
{
    for (GameObject* sphere : spheres)
        if (sphere != nullptr)
            DestroyObjectHighLevel(sphere);
    if (material != nullptr)
        DestroySingleObject(material);
    if (probes != nullptr)
        DestroySingleObject(probes);
}

bool SceneLightProbes::Make(Shader* standard)
{
    probes = Object::Produce<LightProbes>();
    material = Object::Produce<Material>();
    if (probes == nullptr || material == nullptr || standard == nullptr)
        return false;
    probes->SetName("LightProbes");
    dynamic_array<SphericalHarmonicsL2> baked(kMemTempAlloc);
    baked.resize_initialized(4);
    for (int i = 0; i < 4; i++)
    {
        baked[i].SetZero();
        for (int channel = 0; channel < 3; channel++)
            baked[i].sh[9 * channel] = kSceneProbeColours[i / 2][channel];
    }
    if (!probes->SetData(MakeSceneProbeData(), baked, dynamic_array<ProbeOcclusionRecord>(kMemTempAlloc)))
        return false;
    // Untextured white: the sphere's pixels are the light it receives.
    material->SetName("Probe Sphere");
    material->SetShader(standard);
    Tintwork::FastPropertyName color;
    color.Init("_Color");
    material->m_SavedProperties.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

bool SceneLightProbes::AddSpheres(SerializedFileWriter& level, int sharedAssets, Mesh* sphereMesh, int64_t& id)
{
    if (probes == nullptr || sphereMesh == nullptr)
        return false;
    level.MapExternalObject(probes->GetInstanceID(), sharedAssets, kSceneLightProbesLocalID);
    level.MapExternalObject(material->GetInstanceID(), sharedAssets, kSceneProbeSphereMaterialLocalID);
    for (int k = 0; k < 2; k++)
    {
        GameObject* sphere = spheres[k] =
            CreateGameObject(k == 0 ? "Probe Sphere" : "Probe Volume Sphere", "Transform", nullptr);
        if (sphere == nullptr)
            return false;
        const float* at = kSceneProbeSpherePositions[k];
        sphere->QueryTransform()->SetPosition(Vector3f(at[0], at[1], at[2]));
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*sphere, TypeOf<MeshFilter>()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*sphere, TypeOf<MeshRenderer>()));
        LightProbeProxyVolume* volume =
            k == 1 ? static_cast<LightProbeProxyVolume*>(AddComponent(*sphere, TypeOf<LightProbeProxyVolume>()))
                   : nullptr;
        if (filter == nullptr || renderer == nullptr || (k == 1 && volume == nullptr))
            return false;
        filter->SetSharedMesh(PPtr<Mesh>(sphereMesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        // The first keeps the default usage (blend probes); the second uses its volume
        // (automatic local box, automatic resolution).
        if (k == 1)
            renderer->SetFlagField(kLightProbeUsageShift, 3, 2);
        if (!level.AddObject(id++, *sphere) || !level.AddObject(id++, *sphere->QueryTransform()) ||
            !level.AddObject(id++, *filter) || !level.AddObject(id++, *renderer) ||
            (volume != nullptr && !level.AddObject(id++, *volume)))
            return false;
    }
    return true;
}

bool SceneLightProbes::AddTo(SerializedFileWriter& assets) const
{
    if (probes == nullptr)
        return true;
    return assets.AddObject(kSceneLightProbesLocalID, *probes) &&
           assets.AddObject(kSceneProbeSphereMaterialLocalID, *material);
}
