#pragma once
// The lights the forward loop draws with: the lighting module hands each
// camera's active lights over as plain records through one source; per object
// the loop picks the main directional light, pixel lights up to the quality
// limit, four vertex lights and folds the rest into spherical harmonics, then
// writes the built-in light values for the base, additive and vertex passes.
//
//   SetForwardLightingSource(&source);              // by the lighting module
//   dynamic_array<ForwardLoopLight> lights(kMemTempAlloc);
//   CollectForwardLights(camera, lights);
//   ForwardLightSelection selection;
//   SelectForwardLights(lights.data(), lights.size(), node, 4, 0, ambient, selection);
//   SetupForwardBaseLights(selection, context, device.GetBuiltinParamValues());
//
// Collection on the main thread; selection and set-up on the render job's thread,
// reading the records only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class BuiltinShaderParamValues;
class Camera;
class GfxDevice;
class Texture;
struct RenderNode;
namespace Tintwork
{
struct ShaderPassContext;
}

enum ForwardLightType : int32_t
{
    kForwardLightSpot = 0,
    kForwardLightDirectional = 1,
    kForwardLightPoint = 2,
    kForwardLightArea = 3
};

enum ForwardLightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2
};

struct ForwardLoopLight
{
    int32_t type = kForwardLightDirectional;
    int32_t renderMode = kLightRenderAuto;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); // intensity applied, in the active colour space
    Vector3f position;
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f); // the light's z axis
    float range = 10.0f;
    float spotAngle = 30.0f;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Texture* cookie = nullptr;
    float cookieSize = 10.0f;
    bool castsShadows = false;
    // Filled by the forward loop for the camera.
    Rectf screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    bool offScreen = false;
};

// What the lighting module offers the forward loop; every entry may be null.
struct ForwardLightingSource
{
    void (*collectLights)(const Camera& camera, dynamic_array<ForwardLoopLight>& out) = nullptr;
    // The scene's ambient as spherical harmonics.
    void (*ambientProbe)(SphericalHarmonicsL2& out) = nullptr;
    // Ambient and fog shader values and keywords before a loop draws.
    void (*setupAmbientAndFog)(Tintwork::ShaderPassContext& context) = nullptr;
    // The built-in attenuation texture and the default spot cookie.
    Texture* (*attenuationTexture)() = nullptr;
    Texture* (*defaultSpotCookie)() = nullptr;
};
void SetForwardLightingSource(const ForwardLightingSource* source); // null: no lights
const ForwardLightingSource& GetForwardLightingSource();

// The camera's lights with their screen rectangles and off-screen flags.
void CollectForwardLights(const Camera& camera, dynamic_array<ForwardLoopLight>& out);
// The 0..1 viewport rectangle a light's range sphere covers (the whole viewport for directional lights).
Rectf CalculateLightScreenRect(const ForwardLoopLight& light, const Matrix4x4f& worldToClip, bool& offScreen);

enum
{
    kMaxForwardPixelLights = 8,
    kMaxForwardVertexLights = 4
};

struct ForwardLightSelection
{
    const ForwardLoopLight* mainLight = nullptr;
    const ForwardLoopLight* pixelLights[kMaxForwardPixelLights] = {};
    const ForwardLoopLight* vertexLights[kMaxForwardVertexLights] = {};
    int numPixelLights = 0;
    int numVertexLights = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
    SphericalHarmonicsL2 sh;
    int probeCoefficientType = 1;

    bool operator==(const ForwardLightSelection& other) const;
};

enum ForwardLightFlags : uint32_t
{
    kForwardLightsNoPixelLights = 1u << 5,
    kForwardLightsNoPerObjectLights = 1u << 6
};

// Importance of a light for an object whose bounds centre is `center`, highest first.
float ForwardLightImportance(const ForwardLoopLight& light, const Vector3f& center);
// 1 / (25 d²/r² + 1).
float LightAttenuateApprox(float squaredDistance, float squaredRange);
void SelectForwardLights(const ForwardLoopLight* lights, size_t count, const RenderNode& node, int pixelLightLimit,
                         uint32_t flags, const SphericalHarmonicsL2& ambient, ForwardLightSelection& out);

void SetupForwardBaseLights(const ForwardLightSelection& selection, Tintwork::ShaderPassContext& context,
                            BuiltinShaderParamValues& values);
void SetupForwardAddLight(const ForwardLoopLight& light, float multiplier, Tintwork::ShaderPassContext& context,
                          BuiltinShaderParamValues& values);
// Up to eight lights for vertex-lit passes, view-space; zero lights clears them.
void SetupVertexLightShaderParams(const ForwardLoopLight* const* lights, int count, const Matrix4x4f& view,
                                  Tintwork::ShaderPassContext& context, BuiltinShaderParamValues& values);
// The light's rectangle in pixels of the viewport.
RectT<int> CalcLightScissorRect(const Rectf& lightRect, const Rectf& viewport);
