#pragma once
// Light halos: one record per halo (lights keep colour, size, layer and
// transform up to date) and one triangle-strip draw of all halos a camera sees,
// each a fan of eight triangles around the light facing the camera.
//
//   int handle = GetHaloManager()->AddHalo(HaloManager::kOwnerLight);
//   if (HaloManager::HaloData* halo = GetHaloManager()->FindHalo(handle)) halo->size = 2.0f;
//   if (GetHaloManager()->HasAnyHalos(nullptr))
//       GetHaloManager()->RenderHalos(nullptr, *Tintwork::g_SharedPassContext, camera.GetWorldToCameraMatrix());
//
// Records change on the main thread; the geometry jobs read copies of them.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

class Material;
class Object;
class Transform;
struct CullResults;
namespace Tintwork
{
struct ShaderPassContext;
}

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

// The 21 strip positions of one halo in view space (the centre 0.333 size towards the camera).
void GetHaloVertexPositionsMono(Vector3f* out, const Vector3f& viewPosition, float size, float viewDepth);
// In world space, facing the camera (the centre 0.333 size away from it).
void GetHaloVertexPositionsStereo(Vector3f* out, const Vector3f& worldPosition, const Vector3f& cameraPosition,
                                  float size);

class HaloManager
{
public:
    enum OwnerType
    {
        kOwnerHalo = 0,
        kOwnerLight = 1
    };
    enum
    {
        kVerticesPerHalo = 21,
        kHalosPerJob = 64
    };
    struct HaloData
    {
        Transform* transform = nullptr;
        Vector3f worldPosition;
        Vector3f viewPosition;
        ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
        float size = 1.0f;
        int32_t handle = 0;
        uint32_t layerMask = 1;
        OwnerType owner = kOwnerLight;
    };
    // Up to 64 halo copies and what their vertices need.
    struct GeometryBlock
    {
        HaloData halos[kHalosPerJob];
        int count = 0;
        Vector3f cameraPosition;
        bool stereo = false;
        bool linear = false;
        HaloVertex* output = nullptr;
    };

    // Handles: 1 for an empty list, else the last record's + 1.
    int AddHalo(OwnerType owner);
    void DeleteHalo(int handle, Object* owner);
    HaloData* FindHalo(int handle);
    void SetHaloTransform(HaloData& halo, Transform* transform) { halo.transform = transform; }
    const std::vector<HaloData>& GetHalos() const { return m_Halos; }

    bool HasAnyHalos(const CullResults* results) const;
    // Draws the halos in front of the camera whose layer it renders.
    void RenderHalos(const CullResults* results, Tintwork::ShaderPassContext& context, const Matrix4x4f& worldToView);
    // Refreshes the records' positions and copies the drawn ones into blocks of 64.
    void BuildGeometryBlocks(const Matrix4x4f& worldToView, uint32_t cullingMask, const Vector3f& cameraPosition,
                             bool stereo, std::vector<GeometryBlock>& blocks);
    static void WriteBlockVertices(const GeometryBlock& block);
    // The colour faded in near the camera (c unchanged at 2 size and farther).
    static ColorRGBA32 FadeHaloColor(const ColorRGBA32& color, float size, float viewDepth);
    static void CleanupHaloMaterial();

private:
    std::vector<HaloData> m_Halos;
};

void InitializeHaloManager();
void CleanupHaloManager();
HaloManager* GetHaloManager();
