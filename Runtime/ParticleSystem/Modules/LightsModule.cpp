/*
 * Gives a share of the particles a light modelled on a template light. Cache takes hold of the
 * template's data, Start marks which new particles are lit, Update fills one light record per lit
 * particle, and AddCustomLights passes the visible ones to culling. Records move between a used
 * and a free list, and their reference counts tell whether a culling result still holds them.
 * Without cached template data, Update and AddCustomLights produce nothing, so Cache has to come
 * first.
 */
#include "Runtime/ParticleSystem/Modules/LightsModule.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>

namespace lights_module_detail
{
// Two different offsets keep a particle's range draw apart from its intensity draw, though both
// start from one seed.
const uint32_t kRangeRandomId = 2862651434u;
const uint32_t kIntensityRandomId = 1532700938u;
// The order is fixed by the property indices: entry 0 is index 1, and the getter and setter below
// count on the same sequence.
const char* const kLightsNames[] = {"ratio",
                                    "randomDistribution",
                                    "useParticleColor",
                                    "sizeAffectsRange",
                                    "alphaAffectsIntensity",
                                    "rangeCurve.scalar",
                                    "rangeCurve.minScalar",
                                    "intensityCurve.scalar",
                                    "intensityCurve.minScalar"};

void Drop(SharedLightData* node)
{
    node->Release();
}

// The pose of a light at p looking along d; identity rotation when d gives no direction.
Matrix4x4f LookPose(const Vector3f& p, const Vector3f& d)
{
    // Y is tried as the up vector first. It fails when d runs along Y, so X gets a second try
    // before identity is used.
    Quaternionf q;
    if (!LookRotationToQuaternion(d, Vector3f(0.0f, 1.0f, 0.0f), q) &&
        !LookRotationToQuaternion(d, Vector3f(1.0f, 0.0f, 0.0f), q))
        q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f pose;
    pose.SetTR(p, q);
    return pose;
}
} // namespace lights_module_detail

using namespace lights_module_detail;

// The data pointer must be null before the body runs, because Reset releases whatever it points
// to.
LightsModule::LightsModule(MemLabelId label)
    : rangeCurve(label), intensityCurve(label), m_UsedLights(label), m_FreeLights(label), m_LightData(nullptr),
      m_LightInstanceID(0)
{
    Reset();
}

LightsModule::~LightsModule()
{
    MainThreadCleanup();
}

// Besides the settings, this drops the template data and all records, so no light appears until
// Cache runs again.
void LightsModule::Reset()
{
    enabled = false;
    ratio = 0.0f;
    randomDistribution = color = sizeAffectsRange = alphaAffectsIntensity = true;
    rangeCurve.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    intensityCurve.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    rangeCurve.Clamp(), intensityCurve.Clamp();
    maxLights = 20;
    m_RatioAccumulator = 0.0f;
    ReleaseLightData();
    m_LightInstanceID = 0;
    DeleteLightsList(m_UsedLights);
    DeleteLightsList(m_FreeLights);
}

// Clears the accumulator along with the generator; a leftover fraction would shift which particles
// are lit after a restart.
void LightsModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    m_Random.Seed(settings.randomSeed);
    m_RatioAccumulator = 0.0f;
}

// Can be called repeatedly, since the pointer is nulled and the lists are emptied. The settings
// and the remembered light ID stay.
void LightsModule::MainThreadCleanup()
{
    ReleaseLightData();
    DeleteLightsList(m_UsedLights);
    DeleteLightsList(m_FreeLights);
}

void LightsModule::ReleaseLightData()
{
    if (m_LightData != nullptr)
        m_LightData->Release();
    m_LightData = nullptr;
}

// Gives up the list's one reference per record, then empties the list so that no released pointer
// remains in it.
void LightsModule::DeleteLightsList(LightList& list)
{
    // A record a camera still holds dies with its last holder.
    std::for_each(list.begin(), list.end(), Drop);
    list.resize_buffer(0);
}

template <class TransferFunction> void LightsModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    ratio.Transfer(transfer, "ratio");
    transfer.Transfer(light, "light");
    transfer.Transfer(randomDistribution, "randomDistribution");
    transfer.Transfer(color, "color");
    // The stored names of this flag and the next are shorter than their property names,
    // "sizeAffectsRange" and "alphaAffectsIntensity"; the two sets are separate.
    transfer.Transfer(sizeAffectsRange, "range");
    transfer.Transfer(alphaAffectsIntensity, "intensity");
    transfer.Align();
    rangeCurve.Transfer(transfer, "rangeCurve");
    intensityCurve.Transfer(transfer, "intensityCurve");
    maxLights.Transfer(transfer, "maxLights");
}

// Swaps the held reference for one on the current template's data. With no template the pointer
// stays null, which turns light output off, but the records and the ID are kept in case the same
// light returns.
void LightsModule::Cache()
{
    ReleaseLightData();
    Light* template_ = light;
    if (template_ == nullptr)
        return;
    const SharedLightData& data = template_->GetLightData();
    data.AddRef();
    m_LightData = &data;
    // Records began as copies of the old light, and Update refreshes only some of their fields, so
    // they cannot serve a different one.
    if (template_->GetInstanceID() != m_LightInstanceID)
    {
        DeleteLightsList(m_UsedLights);
        DeleteLightsList(m_FreeLights);
        m_LightInstanceID = template_->GetInstanceID();
    }
}

float LightsModule::GetCachedRange() const
{
    return m_LightData != nullptr ? m_LightData->GetRange() : 1.0f;
}

// Marks particles from first to the end of the store, either by chance or by an even spread. In
// the even spread only the first count of them advance the accumulator; the rest are unlit.
void LightsModule::Start(ParticleSystemParticles& store, size_t first, size_t count)
{
    if (!store.usesLights)
        return;
    const size_t end = store.array_size();
    const float share = ratio.Get();
    for (size_t i = first; i < end; ++i)
    {
        bool lit = false;
        if (randomDistribution)
            lit = share != 0.0f && m_Random.NextFloat() <= share;
        else if (i - first < count)
        {
            // The fraction carries over between calls. At ratio 0.3 the sum runs 0.3, 0.6, 0.9,
            // 1.2, so the fourth particle is lit and about 0.2 remains.
            m_RatioAccumulator += share;
            lit = m_RatioAccumulator >= 1.0f;
            if (lit)
                m_RatioAccumulator -= 1.0f;
        }
        store.hasLight.set(i, lit);
    }
}

// A count of 1 means that only this module holds the record, so it can be reused. Others stay used
// and are packed to the front: with counts 1, 2, 1 the middle one moves to slot 0 and the outer
// two become free. The write position never passes the read position.
void LightsModule::ResetUsedLightsCache()
{
    size_t kept = 0;
    for (SharedLightData* node : m_UsedLights)
    {
        if (node->GetRefCount() == 1)
            m_FreeLights.push_back(node);
        else
            m_UsedLights[kept++] = node;
    }
    m_UsedLights.resize_buffer(kept);
}

void LightsModule::Update(const ParticleSystemUpdateData& data, const ParticleSystemParticles& store,
                          const ParticleSystem& system)
{
    // Comes before the early return, so that records are reclaimed even on a step that makes no
    // lights.
    ResetUsedLightsCache();
    if (m_LightData == nullptr || store.array_size() == 0 || !store.usesLights)
        return;
    const SharedLightData& source = *m_LightData;
    const ParticleSystemState& state = *data.state;
    Matrix4x4f m;
    // Particles simulated in world space already have world positions; otherwise they go through
    // the system's matrix.
    if (data.readOnlyState->moveWithTransform == kSimulationSpaceWorld)
        m.SetIdentity();
    else
        m = state.localToWorld;
    const bool oriented = source.m_Type != kLightPoint;
    const Vector3f& s = state.particleScale;
    // The geometric mean turns an uneven scale into one factor: (1, 2, 4) gives 2. The absolute
    // value admits mirrored scales, and the floor keeps a flat one above zero.
    const float g = std::max(0.00001f, std::cbrt(std::fabs(s.x * s.y * s.z)));
    // Decides whether depth counts in the size factor below: mesh particles use all three axes,
    // other modes just x and y.
    bool meshes = false;
    if (store.uses3DSize && system.GetGameObjectPtr() != nullptr)
        if (const ParticleSystemRenderer* renderer = system.GetGameObject().QueryComponent<ParticleSystemRenderer>())
            meshes = renderer->GetData().renderMode == kParticleRenderModeMesh;
    // The const is cast away only to reach the colour modules, which are just read here.
    const ParticleSystemModules& modules = const_cast<ParticleSystem&>(system).GetModules();
    const float baseRange = source.m_Type == kLightArea ? source.m_AreaLightRange : source.m_Range;
    const ParticleChannel3& sizes = store.usesCurrentSize ? store.currentSize : store.size;
    const size_t count = store.array_size();
    for (size_t i = 0; i < count; ++i)
    {
        if (!store.hasLight.test(i))
            continue;
        SharedLightData* node;
        if (!m_FreeLights.empty())
        {
            node = m_FreeLights[0];
            m_FreeLights.erase(m_FreeLights.begin());
        }
        else
        {
            // A new record starts as a copy of the template data, then gets its own label and
            // instance ID so that it does not pass for the template.
            node = ORRERY_NEW_ALIGNED(SharedLightData, kMemParticles, 16)(source);
            node->m_MemLabel = kMemParticles;
            node->m_InstanceID = AllocateNextLowestInstanceID();
        }
        m_UsedLights.push_back(node);

        const Vector3f p = m.MultiplyPoint3(Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]));
        Matrix4x4f pose;
        if (oriented)
        {
            // Both velocity parts count, so the light also follows what modules added this step. A
            // particle nearly at rest points along +X instead.
            Vector3f d(store.velocity.x[i] + store.animatedVelocity.x[i],
                       store.velocity.y[i] + store.animatedVelocity.y[i],
                       store.velocity.z[i] + store.animatedVelocity.z[i]);
            const float length = Magnitude(d);
            d = length > 0.00001f ? d / length : Vector3f(1.0f, 0.0f, 0.0f);
            pose = LookPose(p, m.MultiplyVector3(d));
        }
        else
            pose.SetTranslate(p);
        node->m_LocalToWorld = pose;
        // The inverse has to be refreshed together with the pose, as a reused record still carries
        // the one from its former particle.
        InvertMatrix4x4_General3D(pose.GetPtr(), node->m_WorldToLocal.GetPtr());

        const float a = store.agePercent[i] * 0.01f;
        const uint32_t seed = store.randomSeed[i];
        const float r = rangeCurve.Get().Evaluate(a, GenerateRandom(seed + kRangeRandomId));
        const float v = intensityCurve.Get().Evaluate(a, GenerateRandom(seed + kIntensityRandomId));
        ColorRGBA32 c = store.color[i];
        // The store's colour lacks the effect of these two modules, so it is worked out on a copy,
        // first over life and then by speed. The copy is skipped when neither flag needs the
        // colour.
        if ((color || alphaAffectsIntensity) && (modules.color.GetEnabled() || modules.colorBySpeed.GetEnabled()))
        {
            ParticleSystemParticle particle;
            store.CopyToArrayAOS(&particle, 1, i);
            if (modules.color.GetEnabled())
                modules.color.UpdateSingle(particle, c);
            if (modules.colorBySpeed.GetEnabled())
                modules.colorBySpeed.UpdateSingle(particle, c);
        }
        node->m_Color = color ? ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f) : source.m_Color;
        // Curve 0.5, template intensity 2 and alpha 51 give 0.5 * 2 * 0.2 = 0.2.
        node->m_Intensity = v * source.m_Intensity * (alphaAffectsIntensity ? c.a / 255.0f : 1.0f);
        float range = g * r * baseRange;
        if (sizeAffectsRange)
        {
            const float x = sizes.x[i];
            // Uneven sizes are reduced to a mean: x 4 and y 1 give sqrt(4) = 2, while a mesh of 1,
            // 2, 4 gives cbrt(8) = 2.
            if (store.uses3DSize)
                range *= meshes ? std::cbrt(x * sizes.y[i] * sizes.z[i]) : std::sqrt(x * sizes.y[i]);
            else
                range *= x;
        }
        node->m_Range = range;
        // Copied on every step, so that reused records follow edits to the template. A template
        // field missing from this list stays as it was when the record was created.
        node->m_Type = source.m_Type;
        node->m_CullingMask = source.m_CullingMask;
        node->m_SpotAngle = source.m_SpotAngle;
        node->m_Shadows = source.m_Shadows;
        node->m_Cookie = source.m_Cookie;
        node->m_CookieTextureRef = source.m_CookieTextureRef;
        node->m_HasCookie = source.m_HasCookie;
        node->m_DrawHalo = source.m_DrawHalo;
        node->m_ColorTemperature = source.m_ColorTemperature;
        node->m_UseColorTemperature = source.m_UseColorTemperature;
    }
}

// Adds a record to the results when the template is of the requested type and some eye can see it.
// Each one added takes a reference, which keeps ResetUsedLightsCache from recycling it until that
// is released.
void LightsModule::AddCustomLights(const LocalLightCullingParameters& parameters, const CullResults& results,
                                   ActiveLights& lights, int& count, LightType type) const
{
    if (m_LightData == nullptr || m_LightData->m_Type != type)
        return;
    const ShadowCullData& cullData = results.shadowCullData;
    // Tested once on the template, because the records share its type and culling mask.
    if (!IsValidRealtimeLight(*m_LightData, type, cullData.cullingMask))
        return;
    // The cap is on records looked at, not on lights added: with maxLights 20 the 21st is not
    // considered even if earlier ones are out of view. A negative cap becomes 0 before the
    // unsigned cast.
    const size_t examined = std::min(m_UsedLights.size(), size_t(std::max(maxLights.Get(), 0)));
    const bool stereo = cullData.sceneCullParameters != nullptr && cullData.sceneCullParameters->isStereo;
    for (size_t k = 0; k < examined; ++k)
    {
        SharedLightData& node = *m_UsedLights[k];
        if (node.GetRange() < 1e-6f || node.m_Intensity < 1e-6f)
            continue;
        node.Precalc();
        Rectf rects[2];
        TargetEyeMask eyes = kTargetEyeMaskNone;
        CalculateLightScreenBounds(cullData, node, rects, eyes);
        // Skipped before the reference is taken, so an unseen record stays free for reuse on the
        // next Update.
        if (eyes == kTargetEyeMaskNone)
            continue;
        // The entry below keeps a bare pointer, so this reference is what stops a later Update
        // from overwriting the record while it is in use.
        node.AddRef();
        ++count;
        ActiveLight& record = lights.lights.emplace_back();
        record = ActiveLight();
        record.lightData = &node;
        record.lightType = type;
        const Vector3f centre = node.GetPosition();
        SetupActiveLocalLight(parameters, cullData, Vector4f(centre.x, centre.y, centre.z, node.GetRange()), rects,
                              stereo, true, 1.0f, record);
    }
}

int LightsModulePropertyBindings::GetPropertyCount()
{
    // Nine names plus index 0, which has none here.
    return 10;
}

const char* LightsModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kLightsNames[index - 1] : nullptr;
}

float LightsModulePropertyBindings::GetFloatValue(const LightsModule& module, int index)
{
    // The order must match indices 2 to 5 of the names and the same array in SetFloatValue.
    const bool flags[4] = {module.randomDistribution, module.color, module.sizeAffectsRange,
                           module.alphaAffectsIntensity};
    if (index == 1)
        return module.ratio.Get();
    if (index >= 2 && index <= 5)
        return flags[index - 2] ? 1.0f : 0.0f;
    if (index >= 6 && index <= 9)
    {
        const MinMaxCurve& curve = index <= 7 ? module.rangeCurve.Get() : module.intensityCurve.Get();
        // Even indices are the scalar and odd ones the minimum: 6 and 7 belong to the range curve,
        // 8 and 9 to the intensity curve.
        return (index & 1) == 0 ? curve.scalar : curve.minScalar;
    }
    return 0.0f;
}

// Animated floats become flags by distance from zero, so 0.0005 reads as false and -1 as true. An
// unknown index changes nothing.
void LightsModulePropertyBindings::SetFloatValue(LightsModule& module, int index, float value)
{
    bool* flags[4] = {&module.randomDistribution, &module.color, &module.sizeAffectsRange,
                      &module.alphaAffectsIntensity};
    if (index == 1)
        module.ratio = value;
    else if (index >= 2 && index <= 5)
        *flags[index - 2] = value > 0.001f || value < -0.001f;
    else if (index >= 6 && index <= 9)
    {
        // Both properties must keep the same type, or this choice could not yield a reference to
        // the real member.
        auto& property = index <= 7 ? module.rangeCurve : module.intensityCurve;
        MinMaxCurve& curve = property.GetWritable();
        ((index & 1) == 0 ? curve.scalar : curve.minScalar) = value;
        // The write above went straight into the curve, past the property's own limits, so they
        // are applied here.
        property.Clamp();
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(LightsModule)
