/*
 * Implements the light component around a reference-counted SharedLightData block that other
 * holders can keep while the light goes on changing. Code that changes the block first takes a
 * private copy if anyone else holds it, then writes, validates where a field has limits, and
 * recomputes the derived values. Precalculation runs from colour to spot terms to vertex-light
 * data, after which the halo and flare are brought in line with the result. Loading, the setters
 * and animation bindings feed that same path, so transform data has to be in the block before
 * precalculation reads it. Serialization also upgrades older stored versions, and hooks keyed by
 * instance id run and drop a light's render events.
 */
#include "Runtime/Camera/Light.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

// Lens flares have no class yet; references to them are stored under their own type name.
template <> const char* pptr_detail::ReferenceTypeString<Flare>()
{
    return "PPtr<Flare>";
}

namespace light_detail
{
// Set by UpdateAllLightColors and read back in SharedLightData::Precalc, so a single light
// recomputed later uses the same intensity mode as the last mass update.
bool s_LightsUseLinearIntensity = false;
// Non-null means the binding has been created and registered;
// InitializeLightAnimationBindingInterface tests it to avoid registering twice.
GenericPropertyBinding* s_AnimationBinding = nullptr;

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

// Compares the type itself instead of asking for a kind-of relation, so a type derived from
// Cubemap does not count.
bool IsExactlyCubemap(const Texture& texture)
{
    return texture.GetType() == GetRuntimeTypeStorage(kRuntimeTypeDecl_Cubemap);
}
} // namespace light_detail

using namespace light_detail;

// Converts r, g and b only; alpha is carried over unchanged, which PrecalcLightColor relies on
// when it passes in a colour already scaled by intensity.
ColorRGBAf GammaToLinearColor(const ColorRGBAf& c)
{
    return ColorRGBAf(Tintwork::GammaToLinearSpace(c.r), Tintwork::GammaToLinearSpace(c.g),
                      Tintwork::GammaToLinearSpace(c.b), c.a);
}

ColorRGBAf LinearToGammaColor(const ColorRGBAf& c)
{
    return ColorRGBAf(Tintwork::LinearToGammaSpace(c.r), Tintwork::LinearToGammaSpace(c.g),
                      Tintwork::LinearToGammaSpace(c.b), c.a);
}

// ---------------------------------------------------------------------------------------
// Records

void ShadowSettings::Reset()
{
    *this = ShadowSettings();
}

// The same template serves reading and writing, so the name strings and the order of these calls
// describe the stored form. Renaming or reordering a line affects existing data, not just this
// code.
template <class TransferFunction> void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_CustomResolution, "m_CustomResolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_NormalBias, "m_NormalBias");
    transfer.Transfer(m_NearPlane, "m_NearPlane");
}

template <class TransferFunction> void LightmapBakeMode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmapBakeType, "lightmapBakeType");
    transfer.Transfer(mixedLightingMode, "mixedLightingMode");
}

template <class TransferFunction> void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(probeOcclusionLightIndex, "probeOcclusionLightIndex");
    transfer.Transfer(occlusionMaskChannel, "occlusionMaskChannel");
    transfer.Transfer(lightmapBakeMode, "lightmapBakeMode");
    transfer.Transfer(isBaked, "isBaked");
    // Pads after the single-byte bool so that whatever follows starts aligned; reader and writer
    // must both do it at the same point.
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 1 kept one bit mask in place of the separate fields. Bits are tested lowest
        // first, so bit 1 wins over 2, 4 and 8. For example 0x20001 becomes mixed with mode 0, 1
        // alone realtime, 2 baked, 4 mixed with mode 1 and 8 mixed with mode 2. A mask with none
        // of these four bits leaves the light realtime and not baked.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            isBaked = false;
            probeOcclusionLightIndex = -1;
            occlusionMaskChannel = -1;
            lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeRealtime;
            int32_t mask = 0;
            transfer.Transfer(mask, "lightmapBakeMask");
            bool converted = true;
            if (mask & 1)
            {
                if (mask & 0x20000)
                {
                    lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeMixed;
                    lightmapBakeMode.mixedLightingMode = 0;
                }
                else
                    lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeRealtime;
            }
            else if (mask & 2)
                lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeBaked;
            else if (mask & 4)
            {
                lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeMixed;
                lightmapBakeMode.mixedLightingMode = 1;
            }
            else if (mask & 8)
            {
                lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeMixed;
                lightmapBakeMode.mixedLightingMode = 2;
            }
            else
                converted = false;
            // Even the realtime result of bit 1 counts as baked output; only an unrecognised mask
            // keeps isBaked false.
            if (converted)
                isBaked = true;
        }
    }
}

// ---------------------------------------------------------------------------------------
// SharedLightData

SharedLightData::SharedLightData(MemLabelId label)
    : m_MemLabel(label), m_RefCount(1), m_InstanceID(0), m_Color(1.0f, 1.0f, 1.0f, 1.0f), m_CullingMask(0xFFFFFFFFu),
      m_Type(kLightPoint), m_Intensity(1.0f), m_Range(10.0f), m_AreaSize(1.0f, 1.0f), m_SpotAngle(30.0f),
      m_CookieSize(10.0f), m_CotanHalfSpotAngle(3.7320507f), m_InvCosHalfSpotAngle(1.0352762f), m_RenderMode(0),
      m_Lightmapping(0), m_HasCookie(false), m_DrawHalo(false), m_ColorTemperature(6570.0f),
      m_UseColorTemperature(false), m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f), m_AreaLightRange(7.053368f),
      m_LocalToWorld(Matrix4x4f::identity), m_WorldToLocal(Matrix4x4f::identity), m_BounceIntensity(1.0f)
{
    m_CookieTextureRef.textureID = TextureID();
}

// Written by hand because the copy must start with its own count of 1, not the source's. The
// derived values are copied too, so the copy is usable without a new Precalc. A field added to the
// class must be added to this list, or copies made by Light::UnshareLightData silently lose it.
SharedLightData::SharedLightData(const SharedLightData& o)
    : m_MemLabel(o.m_MemLabel), m_RefCount(1), m_InstanceID(o.m_InstanceID), m_Color(o.m_Color),
      m_CullingMask(o.m_CullingMask), m_Type(o.m_Type), m_Intensity(o.m_Intensity), m_Range(o.m_Range),
      m_AreaSize(o.m_AreaSize), m_SpotAngle(o.m_SpotAngle), m_CookieSize(o.m_CookieSize),
      m_CotanHalfSpotAngle(o.m_CotanHalfSpotAngle), m_InvCosHalfSpotAngle(o.m_InvCosHalfSpotAngle),
      m_RenderMode(o.m_RenderMode), m_BakingOutput(o.m_BakingOutput), m_Lightmapping(o.m_Lightmapping),
      m_HasCookie(o.m_HasCookie), m_DrawHalo(o.m_DrawHalo), m_Cookie(o.m_Cookie),
      m_CookieTextureRef(o.m_CookieTextureRef), m_ColorTemperature(o.m_ColorTemperature),
      m_UseColorTemperature(o.m_UseColorTemperature), m_Shadows(o.m_Shadows), m_VertexLight(o.m_VertexLight),
      m_FinalColor(o.m_FinalColor), m_AreaLightRange(o.m_AreaLightRange), m_LocalToWorld(o.m_LocalToWorld),
      m_WorldToLocal(o.m_WorldToLocal), m_BounceIntensity(o.m_BounceIntensity), m_FalloffTable(o.m_FalloffTable)
{
}

void SharedLightData::AddRef() const
{
    // relaxed: a new reference is taken from one already held, which keeps the block alive.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

// Frees the block when the last reference goes, so a caller must not touch the block after its own
// Release.
void SharedLightData::Release() const
{
    // acq_rel: every holder's reads happen before the last one frees the block.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedLightData* self = const_cast<SharedLightData*>(this);
        // Copied to a local first because the member disappears together with the block being
        // deleted.
        const MemLabelId label = m_MemLabel;
        ORRERY_DELETE(self, label);
    }
}

// Puts the settings back to the constructor's defaults without running Precalc, which is why
// derived values are written here as constants. The instance id, reference count and matrices
// stay, as they belong to the owner and not to the settings.
void SharedLightData::Reset()
{
    m_Shadows.Reset();
    m_RenderMode = kLightRenderModeAuto;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_AreaSize = Vector2f(1.0f, 1.0f);
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    // This and the next value fit the 30 degree angle above: the half angle is 15 degrees, whose
    // cotangent is 3.7320507 and whose inverse cosine is 1.0352762. Change them together with the
    // angle.
    m_CotanHalfSpotAngle = 3.7320507f;
    m_InvCosHalfSpotAngle = 1.0352762f;
    m_Lightmapping = kLightmapBakeTypeRealtime;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_CullingMask = 0xFFFFFFFFu;
    m_ColorTemperature = 6570.0f;
    m_UseColorTemperature = false;
    m_FinalColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // What Precalc yields for intensity 1 and a 1 by 1 area: sqrt(1 / 0.005 - 1) * 1 * 0.5 =
    // sqrt(199) * 0.5 = 7.053368.
    m_AreaLightRange = 7.053368f;
    m_BounceIntensity = 1.0f;
    m_CookieTextureRef.textureID = TextureID();
    m_FalloffTable.Reset();
}

namespace
{
// Stays null until a provider is set; falloff tables are then left as they are on reset.
const float* (*gDefaultFalloffTableProvider)() = nullptr;
}

void SharedLightData::SetDefaultFalloffTableProvider(const float* (*provider)())
{
    gDefaultFalloffTableProvider = provider;
}

// Takes the provider's table by pointer without copying it, so the table has to outlive the lights
// that use it. With no provider, or one that returns null, the current table is kept.
void SharedLightData::FalloffTable::Reset()
{
    if (gDefaultFalloffTableProvider)
        if (const float* table = gDefaultFalloffTableProvider())
            m_Table = table;
}

// Resolves the reference at each call and can return null even after a cookie was assigned, so
// callers test the result.
Texture* SharedLightData::GetCookie() const
{
    return m_Cookie;
}

// Brings stored or assigned values into the ranges the rest of the code counts on. It changes only
// source values; derived ones are stale until Precalc runs, so callers validate first and
// precalculate second.
void SharedLightData::CheckConsistency()
{
    if (Texture* cookie = GetCookie())
    {
        const bool cube = IsExactlyCubemap(*cookie);
        // Point lights need a cubemap and the other types need anything but one. The inequality is
        // true for both mismatches, a point light with a flat texture and a spot light with a
        // cubemap, and the cookie is then dropped.
        if ((m_Type == kLightPoint) != cube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_InstanceID);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    // An unknown stored mode falls back to realtime.
    if (m_Lightmapping != kLightmapBakeTypeMixed && m_Lightmapping != kLightmapBakeTypeBaked &&
        m_Lightmapping != kLightmapBakeTypeRealtime)
        m_Lightmapping = kLightmapBakeTypeRealtime;
    // Area lights exist only as baked ones, whatever mode was chosen.
    if (m_Type == kLightArea)
        m_Lightmapping = kLightmapBakeTypeBaked;
    for (float* value : {&m_Range, &m_Intensity, &m_AreaSize.x, &m_AreaSize.y, &m_CookieSize, &m_BounceIntensity})
        *value = std::max(*value, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, so neither the sine nor the cosine that
    // Precalc divides by can reach zero.
    m_SpotAngle = std::max(std::min(m_SpotAngle, 179.0f), 1.0f);
    m_Shadows.m_Strength = std::min(std::max(m_Shadows.m_Strength, 0.0f), 1.0f);
    m_Shadows.m_Bias = std::min(std::max(m_Shadows.m_Bias, 0.0f), 10.0f);
    m_Shadows.m_NormalBias = std::min(std::max(m_Shadows.m_NormalBias, 0.0f), 3.0f);
    // The smallest near plane is 1% of the range but never more than 0.1: range 5 gives 0.05,
    // range 50 gives 0.1. It depends on the range having been clamped to 0 or more above; a
    // negative range would give a negative limit.
    const float lower = std::min(0.01f * m_Range, 0.1f);
    if (m_Shadows.m_NearPlane < lower)
        m_Shadows.m_NearPlane = lower;
    else if (m_Shadows.m_NearPlane > 10.0f)
        m_Shadows.m_NearPlane = 10.0f;
}

// Both branches leave a linear colour in m_FinalColor but differ in where intensity applies. With
// linear intensity the colour is converted first and then multiplied, so a 0.5 channel at
// intensity 2 gives 2 * linear(0.5); otherwise the product is converted, giving linear(1.0).
// Colour temperature only has an effect in the linear branch.
void SharedLightData::PrecalcLightColor(bool linearIntensity)
{
    if (linearIntensity)
    {
        const ColorRGBAf tint = m_UseColorTemperature ? CorrelatedColorTemperatureToRGB(m_ColorTemperature)
                                                      : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        const ColorRGBAf linear = GammaToLinearColor(m_Color);
        m_FinalColor = ColorRGBAf(tint.r * linear.r * m_Intensity, tint.g * linear.g * m_Intensity,
                                  tint.b * linear.b * m_Intensity, tint.a * m_Color.a * m_Intensity);
    }
    else
    {
        const ColorRGBAf scaled(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                                m_Color.a * m_Intensity);
        m_FinalColor = GammaToLinearColor(scaled);
    }
}

// Refreshes the values derived from the settings and the stored matrices. The colour has to come
// first because CalculateVertexLightData reads m_FinalColor, and the matrices must already be
// current because the same call takes position and direction from them.
void SharedLightData::Precalc()
{
    PrecalcLightColor(GetLightsUseLinearIntensity());
    // Half the cone angle in radians: 60 degrees becomes 30, or about 0.5236, giving a cotangent
    // of about 1.732 and an inverse cosine of about 1.1547.
    const float half = m_SpotAngle * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    m_CotanHalfSpotAngle = std::cos(half) / std::sin(half);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(half);
    CalculateVertexLightData(*this, m_VertexLight);
    // Below intensity 0.005 the root would be of a negative number: such a light reaches nowhere.
    m_AreaLightRange =
        std::sqrt(std::max(0.0f, m_Intensity / 0.005f - 1.0f)) * std::max(m_AreaSize.x, m_AreaSize.y) * 0.5f;
}

// Stores a snapshot so readers of the block need not reach the Transform. Once the object moves
// the snapshot is out of date until this runs again, and position-dependent vertex data also needs
// a Precalc afterwards.
void SharedLightData::UpdateTransform(const Transform& transform)
{
    m_LocalToWorld = transform.GetLocalToWorldMatrixNoScale();
    m_WorldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

// Precalc does not do this, so code that assigns a cookie calls it separately. Without a cookie
// only textureID is cleared; other parts of the reference keep their previous values.
void SharedLightData::UpdateCookieTextureRef()
{
    if (Texture* cookie = GetCookie())
        m_CookieTextureRef = MakeTextureRef(cookie);
    else
        m_CookieTextureRef.textureID = TextureID();
}

// A resolution of -1 means the light has no setting of its own and follows the current quality
// level; if there are no quality settings either, the result is 0.
int SharedLightData::GetFinalShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

// Answers from the baking output, not from the requested m_Lightmapping: a light set to baked but
// not yet baked still reports realtime. Area lights are the exception and always report baked. The
// mixed mode is copied in each case, so read it only when the type is mixed.
LightmapBakeMode SharedLightData::GetLightmappingMaskForRuntime() const
{
    LightmapBakeMode mode;
    mode.mixedLightingMode = m_BakingOutput.lightmapBakeMode.mixedLightingMode;
    if (m_Type == kLightArea)
        mode.lightmapBakeType = kLightmapBakeTypeBaked;
    else
        mode.lightmapBakeType =
            m_BakingOutput.isBaked ? m_BakingOutput.lightmapBakeMode.lightmapBakeType : kLightmapBakeTypeRealtime;
    return mode;
}

// ---------------------------------------------------------------------------------------
// Pure functions

bool IsLightValidToRender(const SharedLightData& light)
{
    // A range or cone close to zero lights nothing, and for these types the range is also a
    // divisor in CalculateVertexLightData.
    if (light.m_Type == kLightPoint)
        return light.m_Range >= 1e-8f;
    if (light.m_Type == kLightSpot)
        return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
    // Directional and area lights are accepted without looking at their range.
    return true;
}

// Reduces the bake state to what rendering has to tell apart. Of the mixed modes only 1 has its
// direct light in the lightmap; a mixed light with mode 0 or 2 is still drawn as realtime.
LightmapModeForRender GetLightmapModeForRender(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kLightmapModeFullyBaked;
    const LightmapBakeMode mode = light.GetLightmappingMaskForRuntime();
    if (mode.lightmapBakeType == kLightmapBakeTypeBaked)
        return kLightmapModeFullyBaked;
    if (mode.lightmapBakeType == kLightmapBakeTypeMixed && mode.mixedLightingMode == 1)
        return kLightmapModeMixedDirectInLightmap;
    return kLightmapModeRealtime;
}

// Fills the fixed vertex-light record from the block. The w of out.position tells the kinds apart:
// 1 marks a point in space, 0 a direction.
void CalculateVertexLightData(const SharedLightData& light, GfxVertexLight& out)
{
    out.type = light.m_Type;
    const Vector3f position = light.GetPosition();
    const Vector3f forward = light.GetForward();
    switch (light.m_Type)
    {
    case kLightSpot:
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        // Chosen so that quadAtten times the squared distance is 25 at the edge of the range,
        // whatever the range: range 10 gives 0.25, and 0.25 * 100 = 25.
        out.quadAtten = 25.0f / (light.m_Range * light.m_Range);
        out.spotAngle = light.m_SpotAngle;
        break;
    case kLightDirectional:
        // A directional light has no position, so its forward vector takes that slot; with no
        // distance falloff, quadAtten is 0.
        out.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = 0.0f;
        // Outside the 1 to 179 degrees of a real spot, so -1 can only mean that there is no cone.
        out.spotAngle = -1.0f;
        break;
    case kLightPoint:
        out.position = Vector4f(position.x, position.y, position.z, 1.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = 25.0f / (light.m_Range * light.m_Range);
        out.spotAngle = -1.0f;
        break;
    // Only type, colour and range are written for an area light; the other fields keep whatever
    // the record held before.
    case kLightArea:
        break;
    default:
        ErrorStringObject("Unsupported light type", light.m_InstanceID);
        break;
    }
    // m_FinalColor is always linear, so it is converted back when the project works in gamma
    // space. Readers such as SetupHalo therefore get a colour in the active space.
    out.color = IsLinearColorSpace() ? light.m_FinalColor : LinearToGammaColor(light.m_FinalColor);
    out.range = light.GetRange();
}

bool GetLightsUseLinearIntensity()
{
    return s_LightsUseLinearIntensity;
}

// Switches the intensity mode for all lights. The flag is stored first so that any later Precalc
// agrees with the colours computed here. Only m_FinalColor is recomputed in the loop; vertex-light
// colours, halos and flares follow at each light's next Precalc.
void UpdateAllLightColors(bool linearIntensity)
{
    s_LightsUseLinearIntensity = linearIntensity;
    dynamic_array<Object*> lights(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Light>(), lights);
    for (Object* object : lights)
    {
        Light& light = *static_cast<Light*>(object);
        // Goes through the writable accessor so a block held elsewhere is copied and not changed
        // under its holder.
        light.GetWritableLightData().PrecalcLightColor(linearIntensity);
    }
}

// ---------------------------------------------------------------------------------------
// Light

Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ListNode(this), m_LightData(nullptr), m_HaloHandle(0), m_FlareHandle(-1)
{
    // The block starts with a count of 1, which is this light's own reference.
    m_LightData = ORRERY_NEW_ALIGNED(SharedLightData, label, 16)(label);
}

Light::~Light()
{
    // The pointer is already null when MainThreadCleanup ran, so the reference is given up only
    // once.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

void Light::InitializeClass()
{
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterAllowNameConversion("Light", "m_Color", "m_ColorFilter");
    InitializeLightAnimationBindingInterface();
}

void Light::CleanupClass()
{
    CleanupLightAnimationBindingInterface();
}

// The copy-on-write step. A count of 1 means this light is the only holder and may write in place;
// otherwise it moves to a fresh copy and the others keep the old values. Call it before taking a
// pointer or reference into the block, since one taken earlier may refer to the block just left
// behind.
void Light::UnshareLightData() const
{
    if (m_LightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = ORRERY_NEW_ALIGNED(SharedLightData, GetMemoryLabel(), 16)(*m_LightData);
    // The copy constructor took over the source's label, but the memory was allocated under this
    // light's, and Release frees with the stored label.
    copy->m_MemLabel = GetMemoryLabel();
    // Only after copying: if the other holders let go in the meantime, this release frees the
    // source.
    m_LightData->Release();
    m_LightData = copy;
}

// Use the reference straight away and do not keep it: once the block is shared again, the next
// write moves the light to another one.
SharedLightData& Light::GetWritableLightData()
{
    UnshareLightData();
    return *m_LightData;
}

namespace light_events_detail
{
// Both hooks may be null, in which case render events are neither run nor dropped.
LightRenderEventHook s_Execute = nullptr;
LightRenderEventsDropHook s_Drop = nullptr;
} // namespace light_events_detail

void SetLightRenderEventHooks(LightRenderEventHook execute, LightRenderEventsDropHook drop)
{
    light_events_detail::s_Execute = execute;
    light_events_detail::s_Drop = drop;
}

void InvokeLightRenderEvent(const SharedLightData& light, int event, uint32_t mask,
                            Tintwork::ShaderPassContext& context)
{
    // Id 0 belongs to a block whose light has not been through AwakeFromLoad yet, so no events can
    // be looked up for it.
    if (light_events_detail::s_Execute != nullptr && light.m_InstanceID != 0)
        light_events_detail::s_Execute(light.m_InstanceID, event, mask, context);
}

void SharedLightData::MainThreadCleanup()
{
    if (light_events_detail::s_Drop != nullptr && m_InstanceID != 0)
        light_events_detail::s_Drop(m_InstanceID);
}

void Light::MainThreadCleanup()
{
    if (m_LightData != nullptr)
    {
        // Has to come before Release, because the events are dropped by the id stored in the
        // block. Setting the pointer to null afterwards keeps the destructor from releasing again;
        // methods that use the block must not be called from then on.
        m_LightData->MainThreadCleanup();
        m_LightData->Release();
        m_LightData = nullptr;
    }
    Super::MainThreadCleanup();
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_LightData->Reset();
}

// Validation may write any field, so the block is made private even if nothing turns out to need
// correcting.
void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_LightData->CheckConsistency();
}

// Turns freshly loaded fields into a usable light: id, then transform, then derived values, then
// the cookie reference. Precalc comes after the transform because it derives the vertex-light
// position and direction from it.
void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    m_LightData->m_InstanceID = GetInstanceID();
    GameObject* go = GetGameObjectPtr();
    // Skipped when bit 0 of the mode is set and for lights that are disabled or inactive;
    // AddToManager takes the snapshot itself when the light is added.
    if ((mode & 1) == 0 && GetEnabled() && go != nullptr && go->IsActive())
        if (Transform* transform = go->QueryTransform())
            m_LightData->UpdateTransform(*transform);
    Precalc();
    m_LightData->UpdateCookieTextureRef();
}

// The full refresh after a settings change. The block is computed before the halo and flare
// because both take their colour from its vertex-light data.
void Light::Precalc()
{
    UnshareLightData();
    m_LightData->m_HasCookie = m_LightData->GetCookie() != nullptr;
    m_LightData->Precalc();
    SetupHalo();
    SetupFlare();
}

void Light::AddToManager()
{
    UnshareLightData();
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* transform = go->QueryTransform())
            m_LightData->UpdateTransform(*transform);
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(this);
    // The halo and flare depend on the object being active and the light enabled, so they are set
    // up again on joining the scene.
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (m_ListNode.IsInList())
    {
        // During shutdown the manager may be gone before its lights; the node is then unlinked
        // directly so that no list keeps pointing at this light.
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(this);
        else
            m_ListNode.RemoveFromList();
    }
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle, this);
    // Cleared even if no halo manager was there to delete from, so a stale handle is never used
    // later. Here 0 means no halo, while for flares -1 means none.
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        if (FlareManager* flares = GetFlareManager())
            flares->FreeFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

// Makes the halo match the current state and can be called at any time: it creates, updates or
// deletes as needed. A light without the halo flag, an active object or the enabled state ends up
// with handle 0.
void Light::SetupHalo()
{
    GameObject* go = GetGameObjectPtr();
    HaloManager* halos = GetHaloManager();
    if (!m_LightData->m_DrawHalo || go == nullptr || !go->IsActive() || !GetEnabled())
    {
        if (m_HaloHandle != 0 && halos != nullptr)
            halos->DeleteHalo(m_HaloHandle, this);
        m_HaloHandle = 0;
        return;
    }
    // Without a halo manager there is no handle: no halo this time, the next call tries again.
    if (halos == nullptr)
        return;
    RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->m_HaloStrength : 0.5f;
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo(HaloManager::kOwnerLight);
    // Looked up anew at each call, and may be missing even with a handle, so only the handle is
    // kept.
    HaloManager::HaloData* halo = halos->FindHalo(m_HaloHandle);
    if (halo == nullptr)
        return;
    ColorRGBAf color = m_LightData->m_VertexLight.color;
    // The vertex colour is linear only in a linear project; converting it there gives the halo
    // gamma colours in both cases.
    if (GetActiveColorSpace() == 1)
    {
        color.r = Tintwork::LinearToGammaSpace(color.r);
        color.g = Tintwork::LinearToGammaSpace(color.g);
        color.b = Tintwork::LinearToGammaSpace(color.b);
    }
    const float scale = Tintwork::LinearToGammaSpace(strength);
    const SharedLightData& data = *m_LightData;
    // Area lights take their longer side as the extent, others their range. At strength 0.5 a
    // range of 10 gives a halo of size 5.
    const float extent = data.m_Type == kLightArea ? std::max(data.m_AreaSize.x, data.m_AreaSize.y) : data.m_Range;
    halos->SetHaloTransform(*halo, go->QueryTransform());
    halo->color = ColorRGBA32(color * scale);
    halo->size = strength * extent;
    halo->layerMask = 1u << (go->GetLayer() % 32);
}

// SetupFlare draws from m_FlareData, which is set here, and not from the serialized m_Flare
// reference.
void Light::SetFlare(const Flare* flare)
{
    m_FlareData = flare;
    SetupFlare();
}

// Like SetupHalo, creates, updates or frees the flare to match the current state, but it also
// needs a transform and flare data.
void Light::SetupFlare()
{
    GameObject* go = GetGameObjectPtr();
    FlareManager* flares = GetFlareManager();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    // The transform test comes before go->IsActive() on purpose: a non-null transform implies a
    // non-null game object.
    if (m_FlareData == nullptr || transform == nullptr || !go->IsActive() || !GetEnabled() || flares == nullptr)
    {
        if (m_FlareHandle != -1 && flares != nullptr)
            flares->FreeFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    // Done before the colour is read, since a transform update can recompute the block or replace
    // it with a private copy.
    EnsureLightDataTransformsUpToDate();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares->AddFlare(FlareManager::kOwnerLight);
    RenderSettings* settings = GetRenderSettingsPtr();
    ColorRGBAf color = m_LightData->m_VertexLight.color;
    if (GetActiveColorSpace() == 1)
    {
        color.r = Tintwork::LinearToGammaSpace(color.r);
        color.g = Tintwork::LinearToGammaSpace(color.g);
        color.b = Tintwork::LinearToGammaSpace(color.b);
    }
    // Layers 1 and 2 (6) never hide a light's flare.
    flares->UpdateFlare(m_FlareHandle, m_FlareData, *transform, m_LightData->m_Type == kLightDirectional,
                        settings != nullptr ? settings->m_FlareStrength : 1.0f, color,
                        settings != nullptr ? settings->m_FlareFadeSpeed : 3.0f, 1u << (go->GetLayer() % 32), 6u);
}

// One light being out of date makes the manager update them all, so later calls in the same state
// return at once.
void Light::EnsureLightDataTransformsUpToDate() const
{
    LightManager* manager = GetLightManagerPtr();
    if (manager != nullptr && !manager->IsLightTransformDataUpToDate(this))
        manager->UpdateAllLightTransformData();
}

void Light::UpdateLightDataTransforms()
{
    UnshareLightData();
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* transform = go->QueryTransform())
            m_LightData->UpdateTransform(*transform);
    // Calls the block's Precalc, not the light's. Light::Precalc would go on to SetupFlare, which
    // can itself ask the manager for a transform update.
    m_LightData->Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_LightData->m_Color = color;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_LightData->m_Intensity = std::max(intensity, 0.0f);
    Precalc();
}

void Light::SetType(LightType type)
{
    UnshareLightData();
    m_LightData->m_Type = type;
    // The type decides which cookies are allowed and whether the light must be baked, so changing
    // it can also change those fields.
    m_LightData->CheckConsistency();
    Precalc();
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_LightData->m_Range = std::max(range, 0.0f);
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    // Stored raw, then limited by the validation: 200 becomes 179 and 0 becomes 1.
    m_LightData->m_SpotAngle = angle;
    m_LightData->CheckConsistency();
    Precalc();
}

// None of the values computed by Precalc depend on the render mode, so nothing is recomputed. The
// same holds for the shadow type and the culling mask.
void Light::SetRenderMode(LightRenderMode mode)
{
    UnshareLightData();
    m_LightData->m_RenderMode = mode;
}

void Light::SetShadowType(LightShadows type)
{
    UnshareLightData();
    m_LightData->m_Shadows.m_Type = type;
}

void Light::SetCullingMask(uint32_t mask)
{
    UnshareLightData();
    m_LightData->m_CullingMask = mask;
}

void Light::SetCookie(Texture* cookie)
{
    UnshareLightData();
    m_LightData->m_Cookie = cookie;
    // May reject the texture just assigned, so it has to run before m_HasCookie and the texture
    // reference are refreshed.
    m_LightData->CheckConsistency();
    Precalc();
    m_LightData->UpdateCookieTextureRef();
}

void Light::SetBakingOutput(const LightBakingOutput& output)
{
    UnshareLightData();
    m_LightData->m_BakingOutput = output;
}

// Reads and writes the component as version 8. When reading, the block is made private first so
// other holders do not see half-loaded values; derived values are left for AwakeFromLoad.
template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    if (transfer.IsReading())
        UnshareLightData();
    SharedLightData& d = *m_LightData;
    // This pass only deals with object references, so it visits the two there are and skips plain
    // values.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(d.m_Cookie, "m_Cookie");
        transfer.Transfer(m_Flare, "m_Flare");
        return;
    }
    else
    {
        transfer.Transfer(d.m_Type, "m_Type");
        transfer.Transfer(d.m_Color, "m_Color");
        transfer.Transfer(d.m_Intensity, "m_Intensity");
        transfer.Transfer(d.m_Range, "m_Range");
        transfer.Transfer(d.m_SpotAngle, "m_SpotAngle");
        transfer.Transfer(d.m_CookieSize, "m_CookieSize");
        transfer.Transfer(d.m_Shadows, "m_Shadows");
        transfer.Transfer(d.m_Cookie, "m_Cookie");
        transfer.Transfer(d.m_DrawHalo, "m_DrawHalo");
        transfer.Align();
        transfer.Transfer(d.m_BakingOutput, "m_BakingOutput");
        transfer.Transfer(m_Flare, "m_Flare");
        transfer.Transfer(d.m_RenderMode, "m_RenderMode");
        // The mask travels as a BitField and is copied in and back, which makes the same lines
        // work for reading and writing.
        BitField mask;
        mask.m_Bits = d.m_CullingMask;
        transfer.Transfer(mask, "m_CullingMask");
        d.m_CullingMask = mask.m_Bits;
        transfer.Transfer(d.m_Lightmapping, "m_Lightmapping");
        transfer.Transfer(d.m_AreaSize, "m_AreaSize");
        transfer.Transfer(d.m_BounceIntensity, "m_BounceIntensity");
        // The table is not stored with the light, so it is taken from the provider here.
        d.m_FalloffTable.Reset();
        transfer.Transfer(d.m_ColorTemperature, "m_ColorTemperature");
        transfer.Transfer(d.m_UseColorTemperature, "m_UseColorTemperature");
        transfer.Align();
        // Upgrades old data, and only in the reader that can look up fields by name and version.
        // The tests are cumulative: version 4 data goes through the steps for 6, 5 and 7 but not
        // the one for 2.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Such old data gets its cookie size from the cone instead: a 30 degree spot gives 60.
            if (transfer.IsVersionSmallerOrEqual(2))
                d.m_CookieSize = 2.0f * d.m_SpotAngle;
            if (transfer.IsVersionSmallerOrEqual(6))
            {
                // Older data had a single flag for the baked state. Set, it becomes baked;
                // otherwise the light is realtime with mixed mode 2, and the probe and mask
                // channels become -1 either way.
                bool lightmapped = d.m_BakingOutput.isBaked;
                transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
                d.m_BakingOutput.probeOcclusionLightIndex = -1;
                d.m_BakingOutput.occlusionMaskChannel = -1;
                if (lightmapped)
                {
                    d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeBaked;
                    d.m_BakingOutput.isBaked = true;
                }
                else
                {
                    d.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightmapBakeTypeRealtime;
                    d.m_BakingOutput.lightmapBakeMode.mixedLightingMode = 2;
                    d.m_BakingOutput.isBaked = false;
                }
            }
            if (transfer.IsVersionSmallerOrEqual(5))
            {
                // The old scale was half of the current one, so 0.5 becomes 1. The doubling comes
                // before the conversion to gamma because that curve is not linear and the order
                // changes the result.
                d.m_Intensity *= 2.0f;
                if (IsLinearColorSpace())
                    d.m_Intensity = Tintwork::LinearToGammaSpace(d.m_Intensity);
            }
            if (transfer.IsVersionSmallerOrEqual(7))
            {
                // Overwrites whatever the fields held with the defaults also used by Reset, so
                // older lights keep their plain colour.
                d.m_ColorTemperature = 6570.0f;
                d.m_UseColorTemperature = false;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Animation binding

namespace light_binding_detail
{
// Gives null for any other object type; the getters below then return 0 and the setters do
// nothing.
Light* AsLight(Object& target)
{
    return target.Is<Light>() ? static_cast<Light*>(&target) : nullptr;
}

template <int kComponent> float GetColor(Object& target)
{
    Light* light = AsLight(target);
    return light ? light->GetLightData().m_Color.GetPtr()[kComponent] : 0.0f;
}
// Replaces one channel in a copy of the colour and hands the whole back to the light. Each channel
// is a separate binding, so animating all four runs the full Precalc four times.
template <int kComponent> void SetColor(Object& target, float value)
{
    if (Light* light = AsLight(target))
    {
        ColorRGBAf color = light->GetLightData().m_Color;
        color.GetPtr()[kComponent] = value;
        light->SetColor(color);
    }
}

// A field read straight from the block.
template <float SharedLightData::*kField> float GetField(Object& target)
{
    Light* light = AsLight(target);
    return light ? light->GetLightData().*kField : 0.0f;
}
// Stored after validation and precalculation.
template <float SharedLightData::*kField> void SetValidated(Object& target, float value)
{
    if (Light* light = AsLight(target))
    {
        // The write goes first because validation works on stored values: an animated spot angle
        // of 0.5 is stored, raised to 1 and only then used for the derived terms.
        light->GetWritableLightData().*kField = value;
        light->CheckConsistency();
        light->Precalc();
    }
}
template <float ShadowSettings::*kField> float GetShadow(Object& target)
{
    Light* light = AsLight(target);
    return light ? light->GetLightData().m_Shadows.*kField : 0.0f;
}
// Stored as given: clamped at the next validation only.
template <float ShadowSettings::*kField> void SetShadow(Object& target, float value)
{
    if (Light* light = AsLight(target))
        light->GetWritableLightData().m_Shadows.*kField = value;
}

float GetDrawHalo(Object& target)
{
    Light* light = AsLight(target);
    return light && light->GetLightData().m_DrawHalo ? 1.0f : 0.0f;
}
void SetDrawHalo(Object& target, float value)
{
    if (Light* light = AsLight(target))
    {
        // Animation delivers floats, so values within 0.001 of zero count as off and anything
        // else, negative included, as on.
        light->GetWritableLightData().m_DrawHalo = value < -0.001f || value > 0.001f;
        light->SetupHalo();
    }
}
float GetIntensity(Object& target)
{
    Light* light = AsLight(target);
    return light ? light->GetIntensity() : 0.0f;
}
void SetIntensity(Object& target, float value)
{
    if (Light* light = AsLight(target))
        light->SetIntensity(value);
}
float GetRange(Object& target)
{
    Light* light = AsLight(target);
    return light ? light->GetLightData().GetRange() : 0.0f;
}
void SetRange(Object& target, float value)
{
    if (Light* light = AsLight(target))
    {
        // Written so that anything not greater than 0, a NaN included, becomes 0.
        light->GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
        light->Precalc();
    }
}
// Stored without recomputing; the final colour takes it up at the next precalculation.
void SetColorTemperature(Object& target, float value)
{
    if (Light* light = AsLight(target))
        light->GetWritableLightData().m_ColorTemperature = value;
}
} // namespace light_binding_detail

// Maps each animatable property path to a getter and setter pair. Paths are spelled like the
// serialized field names, with a dot for nested fields and colour channels. The caller owns the
// returned binding.
GenericPropertyBinding* CreateLightAnimationBinding()
{
    using namespace light_binding_detail;
    GenericPropertyBinding* binding = ORRERY_NEW(GenericPropertyBinding, kMemAnimation)();
    const Orrery::Type* type = TypeOf<Light>();
    binding->Register("m_Color.r", type, &GetColor<0>, &SetColor<0>);
    binding->Register("m_Color.g", type, &GetColor<1>, &SetColor<1>);
    binding->Register("m_Color.b", type, &GetColor<2>, &SetColor<2>);
    binding->Register("m_Color.a", type, &GetColor<3>, &SetColor<3>);
    binding->Register("m_CookieSize", type, &GetField<&SharedLightData::m_CookieSize>,
                      &SetValidated<&SharedLightData::m_CookieSize>);
    binding->Register("m_DrawHalo", type, &GetDrawHalo, &SetDrawHalo);
    binding->Register("m_Intensity", type, &GetIntensity, &SetIntensity);
    binding->Register("m_Range", type, &GetRange, &SetRange);
    binding->Register("m_Shadows.m_Strength", type, &GetShadow<&ShadowSettings::m_Strength>,
                      &SetShadow<&ShadowSettings::m_Strength>);
    binding->Register("m_Shadows.m_Bias", type, &GetShadow<&ShadowSettings::m_Bias>,
                      &SetShadow<&ShadowSettings::m_Bias>);
    binding->Register("m_Shadows.m_NormalBias", type, &GetShadow<&ShadowSettings::m_NormalBias>,
                      &SetShadow<&ShadowSettings::m_NormalBias>);
    binding->Register("m_Shadows.m_NearPlane", type, &GetShadow<&ShadowSettings::m_NearPlane>,
                      &SetShadow<&ShadowSettings::m_NearPlane>);
    binding->Register("m_SpotAngle", type, &GetField<&SharedLightData::m_SpotAngle>,
                      &SetValidated<&SharedLightData::m_SpotAngle>);
    binding->Register("m_ColorTemperature", type, &GetField<&SharedLightData::m_ColorTemperature>,
                      &SetColorTemperature);
    return binding;
}

// Safe to call again: it does nothing once a binding exists. Without an animation interface it
// creates nothing, so a later call can still register.
void InitializeLightAnimationBindingInterface()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    s_AnimationBinding = CreateLightAnimationBinding();
    animation->RegisterIAnimationBinding(*TypeOf<Light>(), kLightBindingKind, s_AnimationBinding);
}

void CleanupLightAnimationBindingInterface()
{
    if (s_AnimationBinding != nullptr)
        ORRERY_DELETE(s_AnimationBinding, kMemAnimation);
}

// The Transfer templates are defined in this source file, so the versions other code links against
// have to be instantiated here.
INSTANTIATE_TEMPLATE_TRANSFER(ShadowSettings)
INSTANTIATE_TEMPLATE_TRANSFER(LightBakingOutput)
IMPLEMENT_REGISTER_CLASS(Light)
IMPLEMENT_OBJECT_SERIALIZE(Light)
