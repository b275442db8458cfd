#pragma once
// The sky around a camera: the Skybox component gives one camera its own sky
// material instead of the scene's, RenderSkybox draws a material as the camera's
// sky, and SkyboxGenerator owns the two shared sky meshes (a cube drawn face by
// face for six-pass sky shaders, a finely tessellated unit sphere for every other
// sky shader).
//
//   if (Material* sky = camera.GetSkyboxMaterial())      // by the render loops
//       Skybox::RenderSkybox(sky, camera);
//   Skybox::m_DisableSun++; ... Skybox::m_DisableSun--;  // a render that must not see the sun
//   SkyboxGenerator::ReleaseSkyboxVertexBuffers();       // before the device goes
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Camera;
class GfxDevice;
class Material;
class MeshVertexFormat;
struct GfxBuffer;

class Skybox : public Behaviour
{
    DECLARE_RUNTIME_CLASS(Skybox, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);
    ~Skybox() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    // A skybox registers with no manager.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    bool DoGUI(int, int, int) override { return false; }

    void SetMaterial(Material* material);
    Material* GetMaterial() const;

    // Nothing for a null material.
    static void RenderSkybox(Material* material, const Camera& camera);
    static void SetupSun(const Camera& camera, GfxDevice& device);
    // Pass `face` of the material over that face of the cube (faces 0 to 5: +z, -z, +x, -x, +y, -y).
    static void RenderSingleFace(Material* material, int face);
    // Every always, vertex or forward-base pass over the sphere.
    static void RenderAllFaces(Material* material);
    // The sky projection: P[2][2] = eps - 1, P[3][2] = -1, P[2][3] = near * (eps - 2), eps = 1e-6.
    static void PatchSkyboxProjection(Matrix4x4f& projection, float nearPlane);
    // The world matrix of the sky: scale 10 x far, at the camera.
    static Matrix4x4f GetSkyboxWorldMatrix(const Camera& camera);

    // Cameras draw their sky through the skybox (true) or not at all (false).
    static void InstallCameraHooks(bool install);

    // While not 0 the sky is drawn without sun colour.
    static int32_t m_DisableSun;

private:
    PPtr<Material> m_CustomSkybox;
};

namespace SkyboxGenerator
{
struct CubemapSkyboxVertex
{
    Vector3f position;
    uint32_t color; // ColorRGBA32, white
    Vector3f uvw;   // the position
};
static_assert(sizeof(CubemapSkyboxVertex) == 28, "28-byte sphere vertices");

struct SixFaceVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SixFaceVertex) == 24, "24-byte cube vertices");

// The 36 cube vertices (six faces of six) and the 5040 sphere vertices, in draw order.
const SixFaceVertex* GetSixFaceVertices();
void GenerateCubemapSkyboxVertices(std::vector<CubemapSkyboxVertex>& out);

GfxBuffer* GetSixFaceSkyboxVB();
GfxBuffer* GetCubemapSkyboxVB();
int GetCubemapSkyboxVertexCount();
MeshVertexFormat* GetSixFaceSkyboxVertexFormat();
MeshVertexFormat* GetCubemapSkyboxVertexFormat();
void ReleaseSkyboxVertexBuffers();
} // namespace SkyboxGenerator
