// The lights module: which particles carry lights, the light records they get
// and how the records are pooled while cameras hold them.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Culling.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lights_module_tests
{
struct Effect
{
    // Builds a system that only the tests advance, plus a separate object whose light is the
    // template for the particle lights. Its intensity 2 and range 10 are the base numbers behind
    // the expected values further down.
    Effect()
    {
        gameObject = CreateGameObject("effect", "Transform", "ParticleSystem", nullptr);
        system = gameObject->QueryComponent<ParticleSystem>();
        system->GetReadOnlyState().autoRandomSeed = false;
        system->Stop(kParticleSystemStopEmittingAndClear);
        system->RemoveFromManager();
        lamp = CreateGameObject("lamp", "Transform", "Light", nullptr);
        light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        light->SetIntensity(2.0f);
        light->SetRange(10.0f);
        LightsModule& lights = system->GetModules().lights;
        lights.SetEnabled(true);
        lights.light = PPtr<Light>(light);
        system->AllocateParticleArrays();
    }
    // The module drops its records while the system that owns it still exists; the two objects are
    // destroyed only after that.
    ~Effect()
    {
        system->GetModules().lights.MainThreadCleanup();
        DestroyObjectHighLevel(gameObject);
        DestroyObjectHighLevel(lamp);
    }
    LightsModule& Lights() { return system->GetModules().lights; }
    ParticleSystemParticles& Store() { return system->GetParticles(); }
    // n lit particles at rest at the origin, white, of size 1, at age 0.
    void Particles(size_t n)
    {
        ParticleSystemParticles& store = Store();
        // Capacity goes up to the next multiple of 32, so 5 or 30 particles both get 32.
        store.array_reserve(ParticleRoundUp(n, 32));
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            store.velocity.x[i] = store.velocity.y[i] = store.velocity.z[i] = 0.0f;
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            // Only x is filled, which is enough while size is uniform. A test that switches to 3D
            // size has to write all three axes.
            store.size.x[i] = 1.0f;
            store.color[i] = ColorRGBA32(255, 255, 255, 255);
            store.randomSeed[i] = uint32_t(i);
            store.agePercent[i] = 0.0f;
            store.invStartLifetime[i] = 1.0f;
            // Lit directly, so tests of the records do not depend on the choice made by Start. It
            // also means that a zero seen after Start was really cleared.
            store.hasLight.set(i, true);
        }
    }
    void Update()
    {
        // Cache runs before each Update, so a change a test makes to the template light, such as
        // its type, counts from the next call on.
        Lights().Cache();
        ParticleSystemUpdateData data;
        data.Init(system, &system->GetReadOnlyState(), &system->GetState());
        Lights().Update(data, Store(), *system);
        data.Release();
    }
    GameObject* gameObject;
    ParticleSystem* system;
    GameObject* lamp;
    Light* light;
};

// Covers the whole store and not just the particles last started, so bits beyond the new range are
// compared too.
std::vector<int> Bits(const ParticleSystemParticles& store)
{
    std::vector<int> bits;
    for (size_t i = 0; i < store.array_size(); ++i)
        bits.push_back(store.hasLight.test(i) ? 1 : 0);
    return bits;
}

TEST(LightsModule, NewParticlesAreLitEvenlyOrAtRandomByTheRatio)
{
    struct Case
    {
        bool random;
        float ratio;
        std::vector<int> expected;
    };
    // The even distribution adds the ratio per particle and lights one whenever the sum reaches 1.
    // With 0.4 the sums are 0.4, 0.8, 1.2 (lit, 0.2 left), 0.6 and 1.0 (lit).
    const Case cases[] = {
        {false, 0.4f, {0, 0, 1, 0, 1}},
        {false, 0.0f, {0, 0, 0, 0, 0}},
        {true, 0.0f, {0, 0, 0, 0, 0}},
        {true, 1.0f, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        // A new effect per case, because the running sum lives in the module and would shift the
        // next pattern.
        Effect effect;
        effect.Particles(5);
        effect.Lights().randomDistribution = c.random;
        effect.Lights().ratio = c.ratio;
        effect.Lights().Start(effect.Store(), 0, 5);
        EXPECT_EQ(c.expected, Bits(effect.Store())) << c.random << " " << c.ratio;
    }
    // The even share carries over between calls; particles past the new ones are cleared.
    Effect effect;
    effect.Particles(4);
    effect.Lights().randomDistribution = false;
    effect.Lights().ratio = 0.25f;
    // The arguments are the first new particle and the number of them. At 0.25 each, the sum is
    // 0.5 after this call and 0.75 after the next, so only the fourth particle reaches 1.
    effect.Lights().Start(effect.Store(), 0, 2);
    effect.Lights().Start(effect.Store(), 2, 1);
    EXPECT_EQ(std::vector<int>({0, 0, 0, 0}), Bits(effect.Store()));
    effect.Lights().Start(effect.Store(), 3, 1);
    EXPECT_EQ(std::vector<int>({0, 0, 0, 1}), Bits(effect.Store()));
    // A ratio of 0 draws no random value: the draws that follow are those of a fresh seed.
    Effect a, b;
    a.Particles(8), b.Particles(8);
    for (Effect* e : {&a, &b})
    {
        e->system->GetReadOnlyState().randomSeed = 5;
        // Both generators start from seed 5, so any extra draw made by one of them shifts its
        // later pattern.
        e->Lights().ResetSeed(e->system->GetReadOnlyState());
    }
    a.Lights().ratio = 0.0f;
    a.Lights().Start(a.Store(), 0, 8);
    a.Lights().ratio = b.Lights().ratio = 0.5f;
    a.Lights().Start(a.Store(), 0, 8);
    b.Lights().Start(b.Store(), 0, 8);
    EXPECT_EQ(Bits(b.Store()), Bits(a.Store()));
}

TEST(LightsModule, RecordsTakeTheParticlesColourAlphaSizeAndDirection)
{
    Effect effect;
    effect.Particles(1);
    ParticleSystemParticles& store = effect.Store();
    store.color[0] = ColorRGBA32(255, 128, 0, 64);
    effect.Update();
    ASSERT_EQ(1u, effect.Lights().GetUsedLightCount());
    const SharedLightData& record = *effect.Lights().GetUsedLight(0);
    EXPECT_NEAR(1.0f, record.m_Color.r, 1e-5f);
    EXPECT_NEAR(0.50196f, record.m_Color.g, 1e-5f);
    EXPECT_NEAR(0.0f, record.m_Color.b, 1e-5f);
    EXPECT_NEAR(0.25098f, record.m_Color.a, 1e-5f);
    // The template's intensity 2 times the alpha 64 / 255 = 0.25098. That it equals the green
    // value 128 / 255 is a coincidence of the chosen numbers.
    EXPECT_NEAR(0.50196f, record.m_Intensity, 1e-5f);
    EXPECT_FLOAT_EQ(10.0f, record.m_Range);
    EXPECT_EQ(kLightPoint, record.m_Type);
    // A record stands for a light of its own, so it must not share the identity of the template.
    EXPECT_NE(effect.light->GetLightData().m_InstanceID, record.m_InstanceID);

    // A 3D size (2, 8, 1) on billboards scales the range by sqrt(2 x 8); a particle
    // scale of 2 doubles it again.
    store.SetUses3DSize();
    store.size.x[0] = 2.0f, store.size.y[0] = 8.0f, store.size.z[0] = 1.0f;
    effect.system->GetState().particleScale = Vector3f(2.0f, 2.0f, 2.0f);
    effect.Update();
    // sqrt(16) = 4, times the scale 2, times the template's range 10, is 80. The z size of 1 plays
    // no part.
    EXPECT_NEAR(80.0f, effect.Lights().GetUsedLight(0)->m_Range, 1e-4f);

    // A spot light on a particle at rest looks along +x.
    effect.light->SetType(kLightSpot);
    effect.Update();
    // The record is fetched again after each Update, since the used list may have been rearranged.
    const Vector3f forward = effect.Lights().GetUsedLight(0)->GetForward();
    EXPECT_NEAR(1.0f, forward.x, 1e-5f);
    EXPECT_NEAR(0.0f, forward.y, 1e-5f);
}

TEST(LightsModule, ADirectionTheEmitterCollapsesGivesAnUnturnedLight)
{
    // An emitter scaled to nothing maps every direction to zero: no look rotation exists.
    Effect effect;
    effect.light->SetType(kLightSpot);
    effect.Particles(1);
    effect.Store().velocity.y[0] = 3.0f;
    Matrix4x4f collapsed;
    collapsed.SetScale(Vector3f(0.0f, 0.0f, 0.0f));
    // The translation goes in after SetScale, which sets the matrix as a whole.
    collapsed[12] = 1.0f, collapsed[13] = 2.0f, collapsed[14] = 3.0f;
    effect.system->GetState().localToWorld = collapsed;
    effect.Update();
    const SharedLightData& record = *effect.Lights().GetUsedLight(0);
    // Forward along +z is the direction of an unrotated light, used when the velocity (0, 3, 0) is
    // mapped to zero length.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), record.GetForward());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), record.GetPosition());
    // Inverting a matrix with zero scale would divide by zero, so the record's inverse shows
    // whether the collapsed scale got into it.
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(std::isfinite(record.m_WorldToLocal[k])) << k;
}

TEST(LightsModule, HeldRecordsStayInUseAndFreeOnesAreReused)
{
    Effect effect;
    effect.Particles(3);
    effect.Update();
    ASSERT_EQ(3u, effect.Lights().GetUsedLightCount());
    const SharedLightData* held = effect.Lights().GetUsedLight(1);
    // The extra reference marks the record as in use by someone else, so Update may neither refill
    // it nor move it to the free list.
    held->AddRef(); // a camera's active light
    effect.Store().array_resize(1);
    effect.Update();
    // The held record stays in the used list behind the record reused for the one particle.
    EXPECT_EQ(2u, effect.Lights().GetUsedLightCount());
    // All three records are still accounted for: one held, one filled for the remaining particle
    // and one free.
    EXPECT_EQ(1u, effect.Lights().GetFreeLightCount());
    // The held record is at index 0, so the one filled for the particle follows it.
    EXPECT_EQ(held, effect.Lights().GetUsedLight(0));
    held->Release();
    effect.Update();
    // With the extra reference gone, the next Update returns the record to the free list: one used
    // and two free.
    EXPECT_EQ(1u, effect.Lights().GetUsedLightCount());
    EXPECT_EQ(2u, effect.Lights().GetFreeLightCount());

    // Another template light object empties both lists.
    GameObject* other = CreateGameObject("other", "Transform", "Light", nullptr);
    effect.Lights().light = PPtr<Light>(other->QueryComponent<Light>());
    // Without particles no new record is taken, so a total of 0 shows that the records made from
    // the old template were dropped from both lists.
    effect.Store().array_resize(0);
    effect.Update();
    EXPECT_EQ(0u, effect.Lights().GetUsedLightCount() + effect.Lights().GetFreeLightCount());
    // Called before the other light is destroyed, because the module still refers to it. The
    // destructor of the effect calls it once more, so repeating it has to work.
    effect.Lights().MainThreadCleanup();
    DestroyObjectHighLevel(other);
}

TEST(LightsModule, EachCameraGetsAtMostMaxLightsOfTheTemplatesType)
{
    // A view whose clip space is the world: the particles at z 0.5 are on screen.
    CullResults results;
    ShadowCullData& view = results.shadowCullData;
    view.cameraWorldToClip.SetIdentity();
    view.cameraCullingWorldToClip.SetIdentity();
    view.clipToWorld.SetIdentity();
    view.cameraToWorld.SetIdentity();
    view.viewDir = Vector3f(0.0f, 0.0f, 1.0f);
    view.nearPlaneDistance = 0.01f;
    view.farPlaneDistance = 1.0f;
    LocalLightCullingParameters parameters;
    struct Case
    {
        LightType templateType, asked;
        int dark; // leading particles of alpha 0: skipped, yet counted against the limit
        int expected;
    };
    // The limit in effect is 20 of the 30 particles. Three dark ones use up three of those places,
    // leaving 17. Asking for another type yields nothing, and directional templates yield nothing
    // even when that type is asked for.
    const Case cases[] = {
        {kLightPoint, kLightPoint, 0, 20},
        {kLightPoint, kLightPoint, 3, 17},
        {kLightPoint, kLightSpot, 0, 0},
        {kLightDirectional, kLightDirectional, 0, 0},
    };
    for (const Case& c : cases)
    {
        Effect effect;
        effect.light->SetType(c.templateType);
        // A small range keeps each light close to its particle at z 0.5, inside the view.
        effect.light->SetRange(0.1f);
        effect.Particles(30);
        for (size_t i = 0; i < 30; ++i)
            effect.Store().position.z[i] = 0.5f;
        for (int i = 0; i < c.dark; ++i)
            effect.Store().color[size_t(i)].a = 0;
        effect.Update();
        // Dark particles get a record as well; they are skipped only when lights are handed to a
        // camera.
        EXPECT_EQ(30u, effect.Lights().GetUsedLightCount());
        ActiveLights lights;
        int count = 0;
        effect.Lights().AddCustomLights(parameters, results, lights, count, c.asked);
        EXPECT_EQ(c.expected, count) << c.templateType << " " << c.dark;
        ASSERT_EQ(size_t(c.expected), lights.lights.size());
        if (c.expected > 0)
        {
            // The first light handed out belongs to the first particle that is not dark, for
            // example index 3 in the second case.
            EXPECT_EQ(effect.Lights().GetUsedLight(size_t(c.dark)), lights.lights[0].lightData);
            // One reference belongs to the module and one to the active light, which is what keeps
            // the record from being reused.
            EXPECT_EQ(2, lights.lights[0].lightData->GetRefCount());
        }
    }
}

TEST(LightsModule, PropertiesAreBoundAndClamped)
{
    Effect effect;
    LightsModule& lights = effect.Lights();
    const char* names[] = {"ratio",
                           "randomDistribution",
                           "useParticleColor",
                           "sizeAffectsRange",
                           "alphaAffectsIntensity",
                           "rangeCurve.scalar",
                           "rangeCurve.minScalar",
                           "intensityCurve.scalar",
                           "intensityCurve.minScalar"};
    ASSERT_EQ(10, LightsModulePropertyBindings::GetPropertyCount());
    // There are ten properties but nine names in the list: index 0 is not compared here, so the
    // names are shifted by one.
    for (int k = 1; k < 10; ++k)
        EXPECT_STREQ(names[k - 1], LightsModulePropertyBindings::GetPropertyName(k));
    // Index 1 is the ratio, whose upper limit is 1.
    LightsModulePropertyBindings::SetFloatValue(lights, 1, 3.0f);
    EXPECT_FLOAT_EQ(1.0f, lights.ratio.Get());
    // Index 3 is a switch, and a value as close to zero as 0.0005 counts as off although it is not
    // exactly 0.
    LightsModulePropertyBindings::SetFloatValue(lights, 3, 0.0005f);
    EXPECT_FALSE(lights.color);
    // Index 8 is the intensity curve's scalar, which cannot go below 0.
    LightsModulePropertyBindings::SetFloatValue(lights, 8, -4.0f);
    EXPECT_FLOAT_EQ(0.0f, lights.intensityCurve.Get().scalar);
    LightsModulePropertyBindings::SetFloatValue(lights, 6, 2.5f);
    EXPECT_FLOAT_EQ(2.5f, LightsModulePropertyBindings::GetFloatValue(lights, 6));
    // Index 12 is past the ten properties and reads as 0.
    EXPECT_FLOAT_EQ(0.0f, LightsModulePropertyBindings::GetFloatValue(lights, 12));
    // The limit is enforced on assignment, so no separate clamping call is needed before reading
    // it back.
    lights.maxLights = -3;
    EXPECT_EQ(0, lights.maxLights.Get());
}
} // namespace lights_module_tests
