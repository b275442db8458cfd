#pragma once
// The deferred shading loop (rendering path 3) and what it shares with the
// legacy prepass loop (path 2): the opaque objects that can be drawn deferred
// fill a G-buffer of four or five targets beside the camera target's depth and
// stencil, every light is drawn over it as a screen quad or a stencil-marked
// volume, and a final pass composes the light buffer into the camera target.
// Objects the loop cannot draw are handed back for the forward loop.
//
//   dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
//   DeferredLoopOutputs out;
//   DoDeferredRenderLoop(context, context.opaqueObjects, forward, cullResults, out);
//   RenderRemainingObjectsThatCantHandleDeferred(context, forward, cullResults);
//
// Main thread. The sort and the split run as jobs; the G-buffer is drawn
// through the device's asynchronous execution on the calling thread.
#include "Runtime/Camera/LightingPassHelpers.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class Camera;
class CullResults;
class Material;
class Mesh;
class ReflectionProbe;
class RenderTexture;
class Texture;
namespace Tintwork
{
struct ShaderPassContext;
}

struct DeferredLoopOutputs
{
    RenderTexture* depthPassTarget = nullptr; // the colour target later depth passes pair with the depth
    RenderTexture* depthNormals = nullptr;
    bool depthResolved = false;
};

// What the last deferred or prepass loop did on this thread (for tests and statistics).
struct DeferredLoopStats
{
    int gbufferCount = 0;     // colour targets of the G-buffer (prepass: 1)
    int deferredObjects = 0;  // objects drawn by the geometry pass
    int forwardObjects = 0;   // objects handed back to the forward loop
    int lightsDrawn = 0;      // light draws, the main light last
    int markedVolumes = 0;    // light volumes marked in the stencil first
    int lightBufferWidth = 0; // prepass: the light buffer's size (16 for the fake one)
    int lightBufferHeight = 0;
    bool finalPass = false;
    int32_t lastLightInstanceID = 0;
    dynamic_array<int32_t> lightOrder{kMemTempAlloc};      // instance ids of the drawn lights, in order
    bool defaultReflection = false;                        // the default reflection's quad was drawn
    dynamic_array<int32_t> reflectionOrder{kMemTempAlloc}; // instance ids of the drawn probes, in order
    bool reflectionsAdded = false;                         // the reflections reached the emission target
};
const DeferredLoopStats& GetLastDeferredLoopStats();

// The deferred loop of a camera with path 3. Without a usable deferred light shader every
// object goes to `forwardLeft`, so the forward loop still draws the camera's opaque objects.
void DoDeferredRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                          dynamic_array<RenderObjectData>& forwardLeft, CullResults& results,
                          DeferredLoopOutputs& outputs);
// The legacy prepass loop of a camera with path 2 (base pass, light buffer, final pass).
void DoPrePassRenderLoop(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                         dynamic_array<RenderObjectData>& forwardLeft, CullResults& results,
                         DeferredLoopOutputs& outputs);
// The forward loop over the opaque objects a deferred loop left, into the camera target as it is.
void RenderRemainingObjectsThatCantHandleDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects,
                                                  CullResults& results);

// The light meshes: loaded from the built-in resources when they do not resolve.
void InitLightMeshes();
// Puts meshes in place of the built-in ones (null leaves one as it is), for tests; the probe box
// is the unit cube the reflections pass draws probes with.
void SetLightMeshes(Mesh* icosahedron, Mesh* icosphere, Mesh* pyramid, Mesh* probeBox = nullptr);
// The reflections pass's probe order: the lower importance first, then the larger box (a
// missing probe counts as importance 1 with no extent).
bool ReflectionProbeDrawsFirst(const ReflectionProbe* a, const ReflectionProbe* b);
Mesh* GetLightMesh(LightMesh kind);
// Drops the loops' built-in materials (module clean-up).
void CleanupDeferredRenderLoops();

namespace deferred_detail
{
// One light drawn over the G-buffer or the prepass normals.
struct LightPassSetup
{
    Material* material = nullptr;
    int pass = 0;
    bool hdr = false;
    bool prepass = false;
    RenderTexture* lightTarget = nullptr; // where the light accumulates
    RenderSurfaceHandle depth;            // the camera target's depth and stencil
    const LightingLayers* layers = nullptr;
    bool forwardReceiversPresent = false;
};
// Shadows, then every light other than the main one, then the main light.
void RenderLights(RenderLoopContext& context, CullResults& results, const MinMaxAABB& receiverBounds,
                  const LightPassSetup& setup);
// The sRGB-to-linear conversion of the ambient colour in linear colour space.
float AmbientToLinear(float c);
// Sets "orrery_Ambient", "orrery_ShadowFadeCenterAndType" and "orrery_LightmapFade"; the fade vector.
Vector4f SetupLoopAmbientAndFade(const CullResults& results, const Camera& camera);
// The camera-sized temporary texture of a loop, point-filtered and named.
RenderTexture* GetLoopTexture(const RenderTexture* cameraTarget, int width, int height, DepthBufferFormat depth,
                              int format, int readWrite, const char* name);
// Copies the camera target's depth into "Deferred Depth" and binds it as "_CameraDepthTexture".
RenderTexture* ResolveAndBindDepth(RenderTexture* cameraTarget, bool& resolved);
void BindLoopTexture(const char* name, Texture* texture);
void SetLoopKeyword(Tintwork::ShaderPassContext& context, const char* name, bool on);
// "Camera DepthNormals" from the bound depth and normals ("_CameraDepthNormalsTexture"); the
// camera gives it back after its render. Null without the combine shader.
RenderTexture* CombineDepthNormalsTexture(Camera& camera, RenderTexture* cameraTarget);
// The legacy prepass light material (two passes: LDR, HDR), or null.
Material* GetLegacyLightMaterial();
bool IsHDRTarget(const RenderTexture* target);
// The material of a built-in shader with at least `minPasses` passes, held by instance id.
Material* GetBuiltinLoopMaterial(int shaderType, int minPasses, int32_t& materialID);
} // namespace deferred_detail
