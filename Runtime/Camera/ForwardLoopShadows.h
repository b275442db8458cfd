#pragma once
// Realtime shadows of the forward loop: while objects are collected each
// shadowed light gathers the bounds of its receivers; before drawing, every
// light's map is taken from the camera's shadow-map cache or rendered (a
// directional one turned into a screen-space mask when the tier uses cascaded
// maps), and per drawn object the map and its values are bound and the shadow
// keywords set.
//
//   ForwardShadows shadows;
//   shadows.mainMap.receiverBounds.Encapsulate(node.worldAABB);      // while collecting
//   PutAdditionalShadowLight(node.worldAABB, light, worldToCamera, distance, shadows.additionalMaps);
//   const ActiveLight* main = shadows.Prepare(mainShadowLight, cullResults, cache);
//   shadows.Render(camera, renderFlags, cullResults.shadowCullData, passContext, cache);
//   ... draw; per object ApplyShadowLightProperties(...) ...
//   shadows.Cleanup();
//
// Main thread; the render jobs only read the maps.
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/ShadowCullData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class Camera;
class CullResults;
class RenderTexture;
class ShadowMapCache;
class ShadowMapJobHeader;
struct ShadowCachingData;
namespace Tintwork
{
struct ShaderPassContext;
}

struct ForwardShadowMap
{
    const ActiveLight* light = nullptr;
    TextureRef texture;
    RenderTexture* textureObject = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    MinMaxAABB receiverBounds;
    const ShadowCachingData* cached = nullptr;
    ShadowMapJobHeader* jobHeader = nullptr;
    // A texture of this render that no cache took; given back at clean-up.
    RenderTexture* ownedTexture = nullptr;

    bool HasTexture() const { return textureObject != nullptr; }
};

// Grows the light's map by the receiver's box or appends one; a local light whose sphere lies
// wholly beyond the shadow distance gets none.
void PutAdditionalShadowLight(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                              float shadowDistance, dynamic_array<ForwardShadowMap>& maps);

// Binds the map and its values; false without a texture.
bool SetLightShadowProps(const Camera& camera, const SharedLightData& light, RenderTexture* texture,
                         const Matrix4x4f& worldToShadow, float shadowDistance, float fadeDistance,
                         Tintwork::ShaderPassContext& context);

struct ForwardShadows
{
    ForwardShadowMap mainMap;
    dynamic_array<ForwardShadowMap> additionalMaps{kMemTempJobAlloc};
    ShadowProjection projection = kShadowProjCloseFit;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    bool drawn = false;
    bool soft = false;

    // The main light that will be drawn with shadows, or null.
    const ActiveLight* Prepare(const ActiveLight* mainLight, CullResults& results, ShadowMapCache* cache);
    // Renders (or takes from the cache) every map before any object is drawn.
    void Render(Camera& camera, const ActiveLight* mainLight, uint32_t renderFlags, const ShadowCullData& data,
                Tintwork::ShaderPassContext& context, ShadowMapCache* cache);
    // The map of a light with a texture (main or additional), or null.
    const ForwardShadowMap* FindMap(const ActiveLight* light) const;
    // Releases job headers and the textures no cache took.
    void Cleanup();

private:
    void RenderLightShadowMaps(Camera& camera, ForwardShadowMap& map, Tintwork::ShaderPassContext& context,
                               ShadowMapCache* cache);
};

// Binds the map of the light and sets its keywords; true when shadows are applied (else the
// keywords are cleared).
bool ApplyShadowLightProperties(const Camera& camera, const ForwardShadows& shadows, const ActiveLight& light,
                                const ForwardShadowMap& map, bool screenSpace, Tintwork::ShaderPassContext& context);
