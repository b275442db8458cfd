/*
 * Turns engine lights into input for Enlighten's realtime GI. ExtractLightsForRuntime picks the
 * lights that take part, ComputeLightHash condenses a light's settings into a value for
 * comparison, and SetEnlightenLight fills an Enlighten light and queues it on the update manager.
 * The colour, cone angle and falloff helpers supply the values for that last step.
 */
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GI/GIEnvironment.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Utilities/Hash.h"

#include <cmath>
#include <cstring>

// In linear mode the final colour is only scaled by the bounce. Otherwise intensity, colour and
// bounce are multiplied first and the product converted to linear, since converting the factors
// separately could give another result; alpha is not converted.
ColorRGBAf GetIndirectIntensity(const SharedLightData& light)
{
    const float bounce = light.m_BounceIntensity;
    if (GetLightsUseLinearIntensity())
        return light.m_FinalColor * bounce;
    const float intensity = light.m_Intensity;
    return ColorRGBAf(Tintwork::GammaToLinearSpace(intensity * light.m_Color.r * bounce),
                      Tintwork::GammaToLinearSpace(intensity * light.m_Color.g * bounce),
                      Tintwork::GammaToLinearSpace(intensity * light.m_Color.b * bounce), intensity * light.m_Color.a * bounce);
}

// Full inner angle in radians, or 0 for lights that are not spots. The tangent of the half angle
// is scaled, not the angle: 90 degrees gives tan 45 = 1, atan(0.71875) is about 0.623, and doubled
// about 1.246, or 71.4 degrees.
float GetInnerConeAngle(const SharedLightData& light)
{
    if (light.m_Type != kLightSpot)
        return 0.0f;
    const double half = (double)light.m_SpotAngle / 2.0 * 3.14159265358979323846 / 180.0;
    return (float)(2.0 * std::atan(std::tan(half) * 0.71875));
}

// Each call takes h1 and h2 as its seed and overwrites them, so both fields count and their order
// matters.
Hash128 GetLightmapBakeModeHash(const LightmapBakeMode& mode)
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(&mode.lightmapBakeType, 4, &h1, &h2);
    SpookyHash::Hash128(&mode.mixedLightingMode, 4, &h1, &h2);
    return Hash128(h1, h2);
}

// Chains the fields through h1 and h2; adding, dropping or reordering one changes every light's
// hash.
Hash128 ComputeLightHash(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(&data.m_Type, 4, &h1, &h2);
    // Must come before the matrix is read, or a moved light could be hashed with its old
    // transform.
    light.EnsureLightDataTransformsUpToDate();
    Matrix4x4f worldToLocal = data.m_WorldToLocal;
    if (data.m_Type == kLightDirectional)
    {
        // Drops the translation, so moving a directional light without turning it keeps its hash.
        // This edits a copy; the light is untouched.
        worldToLocal.Get(0, 3) = 0.0f;
        worldToLocal.Get(1, 3) = 0.0f;
        worldToLocal.Get(2, 3) = 0.0f;
        worldToLocal.Get(3, 3) = 1.0f;
    }
    const Hash128 matrix = QuantisedMatrixHash(worldToLocal);
    SpookyHash::Hash128(&matrix, 16, &h1, &h2);
    const float range = data.GetRange();
    SpookyHash::Hash128(&range, 4, &h1, &h2);
    SpookyHash::Hash128(&data.m_SpotAngle, 4, &h1, &h2);
    const float color[4] = {data.m_Color.r, data.m_Color.g, data.m_Color.b, data.m_Color.a};
    SpookyHash::Hash128(color, 16, &h1, &h2);
    SpookyHash::Hash128(&data.m_Intensity, 4, &h1, &h2);
    SpookyHash::Hash128(&data.m_BounceIntensity, 4, &h1, &h2);
    SpookyHash::Hash128(&data.m_Shadows.m_Type, 4, &h1, &h2);
    SpookyHash::Hash128(&data.m_ColorTemperature, 4, &h1, &h2);
    // A global setting, hashed because it changes how the same intensity is turned into indirect
    // light.
    const uint8_t linear = GetLightsUseLinearIntensity() ? 1 : 0;
    SpookyHash::Hash128(&linear, 1, &h1, &h2);
    const uint8_t temperature = data.m_UseColorTemperature ? 1 : 0;
    SpookyHash::Hash128(&temperature, 1, &h1, &h2);
    return Hash128(h1, h2);
}

// Appends to the array without clearing it and returns how many were added. A light must be
// non-persistent, enabled, on an active object, brighter than zero and of the realtime bake type.
int ExtractLightsForRuntime(dynamic_array<Light*>& lights)
{
    LightManager* manager = GetLightManagerPtr();
    if (!manager)
        return 0;
    int appended = 0;
    for (ListNode<Light>& node : manager->GetAllLights())
    {
        Light* light = node.GetData();
        if (light->IsPersistent() || !light->GetEnabled())
            continue;
        GameObject* go = light->GetGameObjectPtr();
        if (!go || !go->IsActive() || light->GetLightData().m_Intensity <= 0.0f)
            continue;
        if (light->GetLightData().GetLightmappingMaskForRuntime().lightmapBakeType != kLightmapBakeTypeRealtime)
            continue;
        lights.push_back(light);
        ++appended;
    }
    return appended;
}

// Built once on first use and kept for the program's lifetime, so its address can be handed out.
const Enlighten::InputLightFalloffTable& GetDefaultFalloffTable()
{
    static const Enlighten::InputLightFalloffTable s_Table = []
    {
        Enlighten::InputLightFalloffTable table;
        table.m_Values[0] = 0.0f;
        table.m_Values[1] = 0.0f;
        for (int i = 2; i <= 14; ++i)
        {
            // LightAttenuateNormalized is given the squared distance, hence s * s.
            const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[i];
            table.m_Values[i] = LightAttenuateNormalized(s * s);
        }
        return table;
    }();
    return s_Table;
}

// Returns false, with nothing queued, for a null manager, a bounce of exactly zero or an
// unsupported light type.
bool SetEnlightenLight(const Hash128& giHash, const SharedLightData& light, Enlighten::CpuUpdateManager* manager)
{
    if (!manager || light.m_BounceIntensity == 0.0f)
        return false;
    int kind;
    switch (light.m_Type)
    {
    case kLightSpot:
        kind = 0;
        break;
    case kLightDirectional:
        kind = 2;
        break;
    case kLightPoint:
        kind = 1;
        break;
    default:
        return false;
    }
    Enlighten::InputLightBase input;
    // Fields a kind does not use stay zero, such as the position of a directional light or the
    // direction of a point light.
    memset(&input, 0, sizeof(input));
    input.m_Type = kind;
    const Vector3f position = light.GetPosition();
    const Vector3f forward = light.GetForward();
    const ColorRGBAf colour = GetIndirectIntensity(light);
    input.m_Colour[0] = colour.r;
    input.m_Colour[1] = colour.g;
    input.m_Colour[2] = colour.b;
    input.m_Colour[3] = colour.a;
    input.m_Guid = Geo::GeoGuid{giHash.u64[0], giHash.u64[1]};
    input.m_Trailing[0] = 0;
    input.m_Trailing[1] = 1;
    // A light's own table, else the default one.
    const float* own = light.m_FalloffTable.GetInputLightFalloffTable();
    // The light's floats are read as an Enlighten table, so both must share one layout.
    const Enlighten::InputLightFalloffTable* table =
        own ? reinterpret_cast<const Enlighten::InputLightFalloffTable*>(own) : &GetDefaultFalloffTable();
    if (kind != 2)
    {
        input.m_Position[0] = position.x;
        input.m_Position[1] = position.y;
        input.m_Position[2] = position.z;
        input.m_Position[3] = 1.0f;
        input.m_Range = light.m_Range;
        input.m_FalloffTable = table;
        input.m_Flags[0] = 0;
        input.m_Flags[1] = 1;
    }
    if (kind != 1)
    {
        input.m_Direction[0] = forward.x;
        input.m_Direction[1] = forward.y;
        input.m_Direction[2] = forward.z;
    }
    if (kind == 0)
    {
        // Full outer angle in radians: 90 degrees gives 90 / 360 * 2 * pi, about 1.571, in the
        // same unit as the inner angle.
        input.m_OuterAngle = light.m_SpotAngle / 360.0f * 2.0f * 3.14159265358979323846f;
        input.m_InnerAngle = GetInnerConeAngle(light);
        manager->EnqueueUpdateLight(static_cast<const Enlighten::Spotlight&>(input));
    }
    else if (kind == 1)
        manager->EnqueueUpdateLight(static_cast<const Enlighten::PointLight&>(input));
    else
    {
        input.m_Range = -1.0f;
        input.m_Flags[0] = 1;
        input.m_Flags[1] = 1;
        manager->EnqueueUpdateLight(static_cast<const Enlighten::DirectionalLight&>(input));
    }
    return true;
}
