#pragma once
// The realtime GI kit's surface inputs rendered on the GPU: a system's mesh
// renderers drawn with their materials' "META" pass into a temporary target laid
// out by their realtime-lightmap coordinates, read back, dilated into the empty
// texels of each chart and halved.
//
//   dynamic_array<AlbedoRendererObject> objects;   // one per renderer of the system
//   objects.push_back({renderer->GetInstanceID(), dynamicLightmapST});
//   RenderAlbedoAndEmissive(2 * w, 2 * h, objects, albedo, 1, 1, kGIRenderAlbedo, true, chartMask);
//
// Main thread only: it drives the graphics device and the shared pass context.
// Terrains draw nothing: the engine has no terrain manager here.
#include "Platform/GIKit/Geo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class ChartMask;
class Light;
class Material;
class MeshRenderer;
class Object;
namespace Tintwork
{
class Pass;
class SubShader;
} // namespace Tintwork

struct AlbedoRendererObject
{
    int32_t instanceID = 0;
    Vector4f lightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    Vector2f chunkTextureScale = Vector2f(1.0f, 1.0f);
    Vector2f chunkTextureOffset = Vector2f(0.0f, 0.0f);
};

enum GIRenderType : uint32_t
{
    kGIRenderAlbedo = 1,
    kGIRenderRealtimeEmissive = 2,
    kGIRenderBakedEmissive = 4,
    kGIRenderStaticLightmapUVs = 8
};

// Albedo as RGBA8 into output (the post-processed size, or width × height without post-processing).
bool RenderAlbedoAndEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                             ColorRGBA32* output, int downsampleSteps, int dilatePasses, uint32_t type,
                             bool postprocess, const ChartMask* mask);
// Emission as four halves a texel.
bool RenderEmissive(int width, int height, const dynamic_array<AlbedoRendererObject>& objects,
                    Geo::GeoFp16Texture::Pixel* output, int downsampleSteps, int dilatePasses, uint32_t type,
                    bool postprocess, const ChartMask* mask);

// The last pass of the active sub-shader whose light mode is "META"; -1 (and a null pass) without one.
int GetMetaShaderPassIndex(const Tintwork::SubShader& subShader);
int GetMetaShaderPassIndex(const Material& material);
bool GetMetaShaderPass(const Material& material, Tintwork::Pass*& pass, int& passIndex);

Object* GetObjectFromInstanceId(int instanceID);
// Only an object whose exact type is MeshRenderer (a skinned renderer is not drawn).
MeshRenderer* GetRendererFromInstanceId(int instanceID);
Light* GetLightFromInstanceId(int instanceID);
