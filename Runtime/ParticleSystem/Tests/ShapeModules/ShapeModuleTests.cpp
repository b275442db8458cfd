// The shape module: seeding, its record and older forms, animated settings,
// placement on every primitive shape and range mode, the finishing step, spin
// and procedural bounds.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Tests/AnimatedPropertyCheck.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace shape_module_tests
{
// A shape module placing n new particles that start at the origin moving along z.
struct Placement
{
    // One memory label serves the module and its stores. The particles have to exist before Start
    // runs, so the constructor sizes the store and then gives state, matrix and emission neutral
    // values that a test can override.
    explicit Placement(size_t n = 4)
        : module(kMemParticles), settings(kMemParticles), state(kMemParticles), store(kMemParticles)
    {
        // 64 is the largest particle count used by the tests here, so the later resizes stay
        // within what is reserved.
        store.array_reserve(64);
        Resize(n);
        // Unit scale and an identity matrix leave shape space and the final particle space the
        // same, so expected positions can be written straight from the shape's own settings.
        state.emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
        emitMatrix.SetIdentity();
        // The looping modes read this as the step between neighbouring particles, as a fraction of
        // the spin made in the last update. The range mode test replaces it with its own f.
        emission.m_ParticleSpacing = 1.0f;
        emission.toEmitAccumulator = 0.0f;
    }
    // Besides sizing the store, this puts the particles back at the origin with a velocity of (0,
    // 0, 1), so whatever a test reads afterwards was written by Start.
    void Resize(size_t n)
    {
        store.array_resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            store.position.x[i] = store.position.y[i] = store.position.z[i] = 0.0f;
            // The velocity has length 1, which lets the tests read it back as a direction without
            // dividing by a speed.
            store.velocity.x[i] = store.velocity.y[i] = 0.0f, store.velocity.z[i] = 1.0f;
        }
    }
    // A count of 0 stands for the whole store, so this helper cannot ask for an empty start. A
    // smaller count, such as 2 of 4, places the leading particles and leaves the rest as Resize
    // made them.
    void Start(size_t count = 0)
    {
        module.Start(settings, state, store, emission, emitMatrix, 0, true, count ? count : store.array_size());
    }
    Vector3f Position(size_t i) const
    {
        return Vector3f(store.position.x[i], store.position.y[i], store.position.z[i]);
    }
    Vector3f Direction(size_t i) const
    {
        return Vector3f(store.velocity.x[i], store.velocity.y[i], store.velocity.z[i]);
    }
    // Angle about z of particle i in degrees, in [0, 360).
    float Degrees(size_t i) const
    {
        // atan2 gives angles from -180 to 180, so the lower half of the circle comes out negative:
        // a particle at (0, -1) gives -90 and is reported as 270.
        float a = Rad2Deg(std::atan2(store.position.y[i], store.position.x[i]));
        // The small margin keeps rounding noise next to 0. An angle of -0.0005 stays as it is
        // instead of becoming 359.9995, which would fail a comparison with 0.
        if (a < -0.001f)
            a += 360.0f;
        return a;
    }
    ShapeModule module;
    ParticleSystemReadOnlyState settings;
    ParticleSystemState state;
    ParticleSystemParticles store;
    ParticleSystemEmissionState emission;
    Matrix4x4f emitMatrix;
};

// Compares component by component, so the tolerance bounds each axis rather than the distance. The
// expected value comes first, as in the gtest macros.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

TEST(ShapeModule, TheGeneratorStartsInTheSeedZeroStateAndLoadReseedsItPerLane)
{
    ShapeModule module(kMemParticles);
    for (int i = 0; i < 4; ++i)
    {
        // The same four words are expected in each lane: before a load the lanes are identical,
        // and it is AwakeFromLoad that makes them differ.
        EXPECT_EQ(0u, module.m_Random.x[i]);
        EXPECT_EQ(1u, module.m_Random.y[i]);
        EXPECT_EQ(0x6C078966u, module.m_Random.z[i]);
        EXPECT_EQ(0x714ACB3Fu, module.m_Random.w[i]);
    }
    EXPECT_TRUE(module.GetEnabled());
    EXPECT_EQ(int(ShapeModule::kCone), module.type.Get());
    // Both fields get a value other than 0 so that the zero checks after the load prove that
    // AwakeFromLoad clears them.
    module.m_ArcSpinPosition = module.m_RadiusSpinPositionPrev = 3.0f;
    ParticleSystemReadOnlyState settings(kMemParticles);
    settings.randomSeed = 1000;
    module.AwakeFromLoad(nullptr, settings);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Lane i takes the system seed plus 367 times i, so a seed of 1000 gives 1000, 1367, 1734
        // and 2101. Changing this rule would change the particles of existing seeded systems.
        const Rand lane(1000u + 367u * i);
        EXPECT_EQ(lane.x, module.m_Random.x[i]);
        EXPECT_EQ(lane.w, module.m_Random.w[i]);
    }
    EXPECT_EQ(0.0f, module.m_ArcSpinPosition);
    EXPECT_EQ(0.0f, module.m_RadiusSpinPositionPrev);
    // Reset follows the load on purpose: lane 0 must still hold the state made from seed 1000, not
    // the seed zero state of a new module.
    module.Reset();
    EXPECT_EQ(Rand(1000u).x, module.m_Random.x[0]) << "a reset keeps the generator";
}

// A range parameter as stored, with a mode of its own.
struct OldArc
{
    static const char* GetTypeString() { return "MultiModeParameter"; }
    // Fields are matched by the names given here, so the strings have to equal those in the
    // module's own record. A misspelt one would leave the default in place and the test would
    // check nothing.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(mode, "mode");
        transfer.Transfer(spread, "spread");
        transfer.Transfer(speed, "speed");
    }
    float value = 90.0f;
    int mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed{kMemParticles};
};

// Shape records of older versions, written by name.
struct OldShape
{
    // Declares the Transfer defined below and names the record after ShapeModule, which lets the
    // real module read what this struct writes.
    DECLARE_SERIALIZE(ShapeModule)
    int version = 4;
    int type = 1;
    float radiusThickness = 0.7f;
    // When false, boxX is left out of the record altogether, which is a different case from
    // writing a default size.
    bool writeBox = false;
    float boxX = 1.0f;
    float radius = 3.0f;
    // Counts for versions up to 3, where the radius is a plain number. Later versions of this
    // record carry no radius, whatever the flag says.
    bool writeRadius = true;
    // Written for version 2 and below, where the setting is a flag. On reading it turns into an
    // amount, true becoming 1.
    bool randomDirection = true;
    int arcMode = 0;
};
// Writes the fields that belong to the chosen version and leaves out the others, so one struct can
// stand for versions 2 to 5. The version goes first because the reader picks its conversions by
// it.
template <class TransferFunction> void OldShape::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(version);
    bool enabled = true;
    transfer.Transfer(enabled, "enabled");
    // Pads after the one-byte flag so that the next field starts on an aligned offset.
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(radiusThickness, "radiusThickness");
    if (writeBox)
        transfer.Transfer(boxX, "boxX");
    if (version <= 3 && writeRadius)
        transfer.Transfer(radius, "radius");
    if (version <= 2)
        transfer.Transfer(randomDirection, "randomDirection");
    // From version 4 on the arc is a nested record with a mode of its own. That is how a mode past
    // the last one, such as 7, reaches the reader.
    if (version >= 4)
    {
        OldArc arc;
        arc.mode = arcMode;
        transfer.Transfer(arc, "arc");
    }
}

// Writes each old record with its own type tree, reads it into a current module and compares the
// converted fields. A row also pins down fields that must not change, so a conversion that spreads
// to the wrong version or type shows up.
TEST(ShapeModule, OlderRecordsConvertToTheCurrentForm)
{
    struct Case
    {
        const char* what;
        int version, type;
        bool writeBox;
        float boxX;
        bool writeRadius;
        float radius;
        int arcMode;
        int wantType;
        float wantThickness, wantScaleX, wantRadius, wantRandomDirection;
        int wantArcMode;
    };
    // The record holds a thickness of 0.7. Type 1 becomes 0 and type 11 becomes 10, both with
    // thickness 0, since a surface is now a volume type without depth; type 4 keeps 0.7. Limits
    // apply as well: type 18 becomes 17, arc mode 7 becomes 3, a box size of -2 becomes scale 0
    // and a radius of 0 becomes 0.01.
    const Case cases[] = {
        {"retired sphere surface", 4, 1, false, 1.0f, true, 3.0f, 0, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0},
        {"retired circle rim", 4, 11, false, 1.0f, true, 3.0f, 0, 10, 0.0f, 1.0f, 1.0f, 0.0f, 0},
        {"cone keeps its thickness", 4, 4, false, 1.0f, true, 3.0f, 0, 4, 0.7f, 1.0f, 1.0f, 0.0f, 0},
        {"type past the last", 5, 18, false, 1.0f, true, 3.0f, 0, 17, 0.7f, 1.0f, 1.0f, 0.0f, 0},
        {"box without sizes", 4, 5, false, 1.0f, true, 3.0f, 0, 5, 0.7f, 1.0f, 1.0f, 0.0f, 0},
        {"box of negative size", 4, 5, true, -2.0f, true, 3.0f, 0, 5, 0.7f, 0.0f, 1.0f, 0.0f, 0},
        {"arc mode past the last", 5, 4, false, 1.0f, true, 3.0f, 7, 4, 0.7f, 1.0f, 1.0f, 0.0f, 3},
        {"plain radius", 3, 0, false, 1.0f, true, 0.0f, 0, 0, 0.7f, 1.0f, 0.01f, 0.0f, 0},
        {"plain radius absent", 3, 0, false, 1.0f, false, 0.0f, 0, 0, 0.7f, 1.0f, 1.0f, 0.0f, 0},
        {"random direction flag", 2, 0, false, 1.0f, true, 2.0f, 0, 0, 0.7f, 1.0f, 2.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OldShape old;
        old.version = c.version, old.type = c.type, old.writeBox = c.writeBox, old.boxX = c.boxX;
        old.writeRadius = c.writeRadius, old.radius = c.radius, old.arcMode = c.arcMode;
        TypeTree tree(kMemTypeTree);
        transfer_test_support::GenerateTree(old, tree);
        ShapeModule module(kMemParticles);
        // Starting from 5 shows that a version 3 record without a radius yields 1 and does not
        // keep what the module held before.
        module.radius.value = 5.0f; // overwritten by the plain radius forms only
        // Records after version 3 hold no radius here, so the value set beforehand survives the
        // read. Setting it to 1 lets the table expect 1 for those rows.
        if (c.version > 3)
            module.radius.value = 1.0f;
        // Passing the old tree makes the read go by field names and the stored layout. Without it
        // the bytes would be taken for the current layout.
        transfer_test_support::ReadValue(transfer_test_support::WriteValue(old), module, 0, &tree);
        EXPECT_EQ(c.wantType, module.type.Get());
        EXPECT_FLOAT_EQ(c.wantThickness, module.radiusThickness.Get());
        EXPECT_FLOAT_EQ(c.wantScaleX, module.scale.x);
        EXPECT_FLOAT_EQ(c.wantRadius, module.radius.value.Get());
        // None of the old forms used here carries a mode for the radius, so it has to stay random
        // after each conversion.
        EXPECT_EQ(int(ShapeModule::kRandom), module.radius.mode.Get());
        EXPECT_FLOAT_EQ(c.wantRandomDirection, module.randomDirectionAmount.Get());
        EXPECT_EQ(c.wantArcMode, module.arc.mode.Get());
    }
}

TEST(ShapeModule, TheRecordRoundTripsEveryField)
{
    ShapeModule module(kMemParticles);
    // The values differ from the defaults and lie inside the allowed ranges, for example an angle
    // of 40 under the limit of 90, so neither a lost field nor a clamp can go unnoticed.
    module.type = int32_t(ShapeModule::kDonut);
    module.radius.value = 2.5f;
    module.radius.mode = int32_t(ShapeModule::kPingPong);
    module.radius.speed.Reset(kMinMaxStateTwoScalars, 3.0f);
    module.arc.value = 120.0f;
    module.arc.spread = 0.25f;
    module.angle = 40.0f;
    module.donutRadius = 0.5f;
    module.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
    module.position = Vector3f(1.0f, 2.0f, 3.0f);
    module.rotation = Vector3f(10.0f, 20.0f, 30.0f);
    module.scale = Vector3f(2.0f, 2.0f, 0.5f);
    module.alignToDirection = true;
    module.sphericalDirectionAmount = 0.5f;
    module.useMeshColors = false;
    // A fresh module is the target, so a matching value can have come from the record alone.
    ShapeModule read(kMemParticles);
    // No tree is passed this time because writer and reader share the current layout.
    transfer_test_support::ReadValue(transfer_test_support::WriteValue(module), read);
    EXPECT_EQ(int(ShapeModule::kDonut), read.type.Get());
    EXPECT_FLOAT_EQ(2.5f, read.radius.value.Get());
    EXPECT_EQ(int(ShapeModule::kPingPong), read.radius.mode.Get());
    EXPECT_EQ(kMinMaxStateTwoScalars, read.radius.speed.GetMode());
    EXPECT_FLOAT_EQ(120.0f, read.arc.value.Get());
    EXPECT_FLOAT_EQ(0.25f, read.arc.spread.Get());
    EXPECT_FLOAT_EQ(40.0f, read.angle.Get());
    EXPECT_FLOAT_EQ(0.5f, read.donutRadius.Get());
    EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.3f), read.boxThickness);
    EXPECT_EQ(Vector3f(10.0f, 20.0f, 30.0f), read.rotation);
    EXPECT_EQ(Vector3f(2.0f, 2.0f, 0.5f), read.scale);
    EXPECT_TRUE(read.alignToDirection);
    EXPECT_FALSE(read.useMeshColors);
    EXPECT_FLOAT_EQ(0.5f, read.sphericalDirectionAmount.Get());
}

TEST(ShapeModule, AnimatedSettingsAreClampedLikeTheRecord)
{
    GameObject* go = CreateGameObject("shaped", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // Each row holds the property path, the value set and the value expected back. Flags go by
    // magnitude, so 0.0005 reads as off while -0.5 reads as on. The material index drops its
    // fraction, 2.9 giving 2, and does not go below 0. Positions and curve scalars have no limits
    // here, so -7 and 4 come back unchanged.
    const AnimatedPropertyCase cases[] = {
        {"ShapeModule.enabled", 0.0005f, 0.0f},
        {"ShapeModule.alignToDirection", 0.0005f, 0.0f},
        {"ShapeModule.alignToDirection", -0.5f, 1.0f},
        {"ShapeModule.m_MeshMaterialIndex", 2.9f, 2.0f},
        {"ShapeModule.m_MeshMaterialIndex", -3.0f, 0.0f},
        {"ShapeModule.radius.value", 0.0f, 0.01f},
        {"ShapeModule.angle", 100.0f, 90.0f},
        {"ShapeModule.arc.value", 400.0f, 360.0f},
        {"ShapeModule.arc.spread", 2.0f, 1.0f},
        {"ShapeModule.length", -1.0f, 0.0f},
        {"ShapeModule.boxThickness.y", 3.0f, 1.0f},
        {"ShapeModule.m_Scale.z", -2.0f, 0.0f},
        {"ShapeModule.m_Position.x", -7.0f, -7.0f},
        {"ShapeModule.randomPositionAmount", -1.0f, 0.0f},
        {"ShapeModule.radius.speed.minScalar", 4.0f, 4.0f},
    };
    ExpectAnimatedProperties(system, cases);
    // Destroying the object takes the particle system with it, so the reference above must not be
    // used past this point.
    DestroyObjectHighLevel(go);
}

// Sets the spin positions by hand instead of calling Update, so each expected place follows from
// the row alone.
TEST(ShapeModule, RangeModesWalkTheArcAndTheEdge)
{
    struct Case
    {
        const char* what;
        int type, mode;
        float rangeValue, spread;
        size_t count;
        float prevSpin, spin, f;
        std::vector<float> want; // degrees on the arc, x on the edge
    };
    // A burst over 360 degrees divides by the count, 360 / 4 = 90, because its end meets its
    // start. An open arc divides by the count less one, 180 / 2 = 90, and so reaches both ends; a
    // single particle sits at the start. Looping goes back from the current spin: 0.5 gives 180,
    // then 0.5 - 0.5 * (0.5 - 0.25) = 0.375 gives 135. Ping-pong folds 1.25 to 0.75, which is 270.
    // An empty arc must give 0, not a division by zero.
    const Case cases[] = {
        {"full circle burst",
         ShapeModule::kCircle,
         ShapeModule::kBurstSpread,
         360.0f,
         0.0f,
         4,
         0,
         0,
         1,
         {0, 90, 180, 270}},
        {"half circle burst", ShapeModule::kCircle, ShapeModule::kBurstSpread, 180.0f, 0.0f, 3, 0, 0, 1, {0, 90, 180}},
        {"one particle", ShapeModule::kCircle, ShapeModule::kBurstSpread, 90.0f, 0.0f, 1, 0, 0, 1, {0}},
        {"loop", ShapeModule::kCircle, ShapeModule::kLoop, 360.0f, 0.0f, 2, 0.25f, 0.5f, 0.5f, {180, 135}},
        {"loop at rest", ShapeModule::kCircle, ShapeModule::kLoop, 360.0f, 0.0f, 3, 0, 0, 1, {0, 0, 0}},
        {"ping-pong back", ShapeModule::kCircle, ShapeModule::kPingPong, 360.0f, 0.0f, 1, 1.25f, 1.25f, 0, {270}},
        {"ping-pong out", ShapeModule::kCircle, ShapeModule::kPingPong, 360.0f, 0.0f, 1, 0.25f, 0.25f, 0, {90}},
        {"edge burst",
         ShapeModule::kSingleSidedEdge,
         ShapeModule::kBurstSpread,
         2.0f,
         0.0f,
         5,
         0,
         0,
         1,
         {-2, -1, 0, 1, 2}},
        {"edge loop at rest", ShapeModule::kSingleSidedEdge, ShapeModule::kLoop, 2.0f, 0.0f, 2, 0, 0, 1, {-2, -2}},
        {"empty arc looping", ShapeModule::kCircle, ShapeModule::kLoop, 0.0f, 0.0f, 2, 0.1f, 0.3f, 0.5f, {0, 0}},
        {"empty arc ping-pong", ShapeModule::kCircle, ShapeModule::kPingPong, 0.0f, 0.0f, 2, 0.1f, 0.3f, 0.5f, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Placement p(c.count);
        p.module.type = c.type;
        p.module.radiusThickness = 0.0f; // circles on their rim
        p.emission.m_ParticleSpacing = c.f;
        // An edge is walked by the radius parameter and a circle by the arc, so the same row
        // values go to different fields. With radius 2 the edge runs from -2 to 2, and five burst
        // particles stand 4 / 4 = 1 apart.
        const bool edge = c.type == ShapeModule::kSingleSidedEdge;
        auto& parameter = p.module.arc;
        if (edge)
        {
            p.module.radius.value = c.rangeValue;
            p.module.radius.mode = c.mode;
            p.module.m_RadiusSpinPositionPrev = c.prevSpin, p.module.m_RadiusSpinPosition = c.spin;
        }
        else
        {
            parameter.value = c.rangeValue;
            parameter.mode = c.mode;
            p.module.m_ArcSpinPositionPrev = c.prevSpin, p.module.m_ArcSpinPosition = c.spin;
        }
        p.Start(c.count);
        for (size_t i = 0; i < c.want.size(); ++i)
        {
            if (edge)
            {
                EXPECT_NEAR(c.want[i], p.store.position.x[i], 1e-4f) << "particle " << i;
                // Particles leave an edge along +y wherever they stand on it.
                ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), p.Direction(i));
            }
            else
                EXPECT_NEAR(c.want[i], p.Degrees(i), 0.01f) << "particle " << i;
        }
    }
}

// A spread above 0 snaps random places to steps of that fraction of the arc: 0.25 of 360 gives
// multiples of 90, and 1 leaves the start of the arc as the one possible place.
TEST(ShapeModule, RandomArcPositionsFollowTheSpread)
{
    struct Case
    {
        float spread, step;
    } cases[] = {{0.25f, 90.0f}, {1.0f, 360.0f}};
    for (const Case& c : cases)
    {
        Placement p(64);
        p.module.type = int32_t(ShapeModule::kCircle);
        p.module.radiusThickness = 0.0f;
        p.module.arc.spread = c.spread;
        p.Start();
        for (size_t i = 0; i < 64; ++i)
        {
            const float a = p.Degrees(i);
            // The shift keeps angles just under a step from wrapping to a large remainder: 89.995
            // becomes 90.005 and leaves 0.005, where the bare value would leave 89.995.
            const float q = std::fmod(a + 0.01f, c.step);
            EXPECT_LT(q, 0.05f) << "spread " << c.spread << " angle " << a;
        }
    }
}

TEST(ShapeModule, EveryShapeKeepsItsParticlesOnIt)
{
    struct Case
    {
        const char* what;
        int type;
        float thickness;
        Vector3f boxThickness;
        // Lambdas without captures convert to this pointer, so the checks cannot see the settings.
        // Their numbers repeat the radius of 2 set below and the module's defaults: an angle of
        // 25, a length of 5 and a tube radius of 0.2. Changing one of those means changing the
        // checks too.
        bool (*onShape)(const Vector3f& p, const Vector3f& d);
    };
    const Case cases[] = {
        {"sphere shell", ShapeModule::kSphere, 0.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f& d)
         { return std::fabs(Magnitude(p) - 2.0f) < 1e-4f && Dot(p, d) > 0.0f; }},
        {"sphere volume", ShapeModule::kSphere, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f&) { return Magnitude(p) <= 2.0001f && Magnitude(p) >= 0.4f; }},
        {"hemisphere", ShapeModule::kHemisphere, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f& d) { return p.z >= 0.0f && d.z >= 0.0f && Magnitude(p) <= 2.0001f; }},
        {"cone base", ShapeModule::kCone, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f& d)
         { return p.z == 0.0f && Magnitude(p) <= 2.0001f && d.z >= std::cos(Deg2Rad(25.0f)) - 1e-4f; }},
        {"cone volume", ShapeModule::kConeVolume, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f&)
         {
             // A particle travels at most the length of 5 along a direction tilted by up to 25
             // degrees, so it gets at most 5 * sin(25), about 2.11, further out than the base
             // radius of 2.
             return p.z >= 0.0f && p.z <= 5.0001f &&
                    Magnitude(Vector3f(p.x, p.y, 0.0f)) <= 2.0f + 5.0f * std::sin(Deg2Rad(25.0f)) + 1e-3f;
         }},
        {"box", ShapeModule::kBox, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f& d)
         {
             // The box has unit size, centred on the origin. It moves particles without turning
             // them, so the direction is compared exactly with the starting one.
             return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f &&
                    d == Vector3f(0.0f, 0.0f, 1.0f);
         }},
        {"box shell", ShapeModule::kBoxShell, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f&)
         { return int(std::fabs(p.x) == 0.5f) + int(std::fabs(p.y) == 0.5f) + int(std::fabs(p.z) == 0.5f) >= 1; }},
        {"box edge", ShapeModule::kBoxEdge, 1.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f&)
         { return int(std::fabs(p.x) == 0.5f) + int(std::fabs(p.y) == 0.5f) + int(std::fabs(p.z) == 0.5f) >= 2; }},
        {"thick box shell", ShapeModule::kBoxShell, 1.0f, Vector3f(1, 1, 1),
         [](const Vector3f& p, const Vector3f&)
         { return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f; }},
        {"circle", ShapeModule::kCircle, 0.5f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f& d)
         { return p.z == 0.0f && Magnitude(p) <= 2.0001f && Magnitude(p) >= 0.9999f && Dot(p, d) > 0.0f; }},
        {"donut tube surface", ShapeModule::kDonut, 0.0f, Vector3f(0, 0, 0),
         [](const Vector3f& p, const Vector3f&)
         {
             // Distance from the circle of radius 2 that runs through the middle of the tube,
             // measured in the plane. Combined with z it gives the distance from the tube's
             // centre: (2.2, 0, 0) gives 0.2, and so does (2, 0, 0.2).
             const float ring = std::sqrt(p.x * p.x + p.y * p.y) - 2.0f;
             return std::fabs(std::sqrt(ring * ring + p.z * p.z) - 0.2f) < 1e-4f;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Placement p(64);
        p.module.type = c.type;
        p.module.radius.value = 2.0f;
        // The thickness is the share of the radius that is filled, counted from the outside: 0
        // keeps to the surface, and 0.5 on the circle allows distances from 2 * (1 - 0.5) = 1 to
        // 2.
        p.module.radiusThickness = c.thickness;
        p.module.boxThickness = c.boxThickness;
        p.Start();
        for (size_t i = 0; i < 64; ++i)
        {
            const Vector3f d = p.Direction(i);
            // Placement may turn a direction but must keep its length at 1, or the particle's
            // speed would change with the shape.
            EXPECT_NEAR(1.0f, Magnitude(d), 1e-4f);
            EXPECT_TRUE(c.onShape(p.Position(i), d))
                << "particle " << i << " at " << p.Position(i).x << ", " << p.Position(i).y << ", " << p.Position(i).z;
        }
    }
}

TEST(ShapeModule, RetiredAndMeshTypesLeaveParticlesAsTheMainModuleMadeThem)
{
    for (int type : {1, 3, 7, 9, 11, 6, 13, 14})
    {
        Placement p(4);
        // Writing through GetWritable puts the raw number in place, as the test needs a type that
        // reaches Start unconverted.
        p.module.type.GetWritable() = type; // a retired number read from current data
        const RandN before = p.module.m_Random;
        p.Start();
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), p.Position(0)) << type;
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), p.Direction(3)) << type;
        // An unchanged generator shows that nothing was drawn for these types, so they do not
        // shift the random sequence.
        EXPECT_EQ(before.w[0], p.module.m_Random.w[0]) << type;
    }
}

TEST(ShapeModule, TheFinishingStepBlendsDirectionsAlignsAndGivesAxes)
{
    // Spherical direction at the shape centre (the middle of a short edge): (0, 0, 1).
    // A cone of angle 0: straight up whatever the random direction amount.
    {
        // Three burst particles on an edge of radius 0.01 stand at -0.01, 0 and 0.01. The middle
        // one has no offset to take a direction from, which is the case that needs a fallback.
        Placement p(3);
        p.module.type = int32_t(ShapeModule::kSingleSidedEdge);
        p.module.radius.value = 0.01f;
        p.module.radius.mode = int32_t(ShapeModule::kBurstSpread);
        p.module.sphericalDirectionAmount = 1.0f;
        p.Start();
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), p.Position(1));
        ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), p.Direction(1));
        ExpectNear(Vector3f(-1.0f, 0.0f, 0.0f), p.Direction(0)); // off centre: away from it
    }
    {
        Placement p(8);
        p.module.angle = 0.0f;
        p.module.randomDirectionAmount = 1.0f;
        p.Start();
        for (size_t i = 0; i < 8; ++i)
            ExpectNear(Vector3f(0.0f, 0.0f, 1.0f), p.Direction(i));
    }
    // Alignment reads the shape-space direction: (0, 0, 1) turns by (0, pi) whatever the shape's rotation.
    for (const Vector3f& shapeRotation : {Vector3f(0, 0, 0), Vector3f(0, 90, 0)})
    {
        Placement p(4);
        // The rotation and axis channels are switched on before Start, since the finishing step
        // writes to them and the checks below read them.
        p.store.SetUses3DRotation();
        p.store.SetUsesAxisOfRotation();
        p.module.type = int32_t(ShapeModule::kBox);
        p.module.alignToDirection = true;
        // A turn of 90 degrees about y would carry +z to the x axis. The expected angles stay the
        // same in both rounds, which shows that alignment is worked out before the shape's
        // rotation is applied.
        p.module.rotation = shapeRotation;
        p.Start();
        EXPECT_NEAR(0.0f, p.store.rotation.x[0], 1e-5f);
        EXPECT_NEAR(kPI, p.store.rotation.y[0], 1e-5f);
        // Axis: (-dy, dx, 0) of (0, 0, 1) is too short, so it comes from the offset.
        const Vector3f axis(p.store.axisOfRotation.x[0], p.store.axisOfRotation.y[0], p.store.axisOfRotation.z[0]);
        EXPECT_NEAR(1.0f, Magnitude(axis), 1e-4f);
        // The fallback axis lies in the xy plane and has unit length, so it can be used for a
        // rotation even when the particle flies straight along z.
        EXPECT_EQ(0.0f, axis.z);
    }
    {
        Placement p(4);
        p.store.SetUses3DRotation();
        p.module.type = int32_t(ShapeModule::kSingleSidedEdge); // direction (0, 1, 0): no horizontal part
        p.module.alignToDirection = true;
        p.module.sphericalDirectionAmount = 0.0f;
        p.Start();
        // (c, s) = (0, 1): rotation x += atan2(-1, 0 - 0), y += atan2(-1, 0).
        EXPECT_NEAR(-kPI * 0.5f, p.store.rotation.x[0], 1e-5f);
        EXPECT_NEAR(-kPI * 0.5f, p.store.rotation.y[0], 1e-5f);
    }
    {
        Placement p(4);
        p.store.SetUses3DRotation();
        p.module.type = int32_t(ShapeModule::kCircle);
        p.module.radiusThickness = 0.0f;
        // A burst puts particle 0 at the start of the arc, on the +x side of the rim, which gives
        // it a known direction without any random draw.
        p.module.arc.mode = int32_t(ShapeModule::kBurstSpread);
        p.module.alignToDirection = true;
        p.Start();
        // Particle 0 leaves along +x: (0, pi/2).
        EXPECT_NEAR(0.0f, p.store.rotation.x[0], 1e-5f);
        EXPECT_NEAR(kPI * 0.5f, p.store.rotation.y[0], 1e-5f);
    }
}

// The order of steps is fixed: scale, then the shape's rotation, then its offset, then the
// emitter's rotation. Swapping two of them would change the expected numbers, since the scale is
// uneven and the offset lies off the axis of the emitter's turn.
TEST(ShapeModule, TheShapeAndEmitterTransformsMoveAndTurnParticles)
{
    Placement p(4);
    p.module.type = int32_t(ShapeModule::kSingleSidedEdge);
    p.module.radius.value = 1.0f;
    p.module.radius.mode = int32_t(ShapeModule::kBurstSpread);
    p.module.position = Vector3f(0.0f, 0.0f, 3.0f);
    p.module.rotation = Vector3f(0.0f, 0.0f, 90.0f); // +x turns to +y, +y to -x
    p.module.scale = Vector3f(2.0f, 1.0f, 1.0f);
    // The expected positions do not shrink with this: the offset of 3 along z arrives as -3 in y,
    // not -1.5.
    p.state.emitterScale = Vector3f(1.0f, 1.0f, 0.5f);
    p.emitMatrix.SetTR(Vector3f(100.0f, 0.0f, 0.0f), EulerToQuaternion(Vector3f(Deg2Rad(90.0f), 0.0f, 0.0f),
                                                                       math::kOrderZXY)); // y to z
    // Two burst particles land on the two ends of the edge, x = -1 and x = 1.
    p.Start(2);
    // Shape space (-1, 0, 0), scaled to (-2, 0, 0), turned to (0, -2, 0), offset to (0, -2, 3);
    // the emitter then turns y to z (its translation is the main module's).
    ExpectNear(Vector3f(0.0f, -3.0f, -2.0f), p.Position(0));
    // The other end runs the same path: (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0),
    // offset to (0, 2, 3), and the emitter makes it (0, -3, 2).
    ExpectNear(Vector3f(0.0f, -3.0f, 2.0f), p.Position(1));
    // Direction (0, 1, 0) turns to (-1, 0, 0); the emitter leaves x alone; translation is not applied.
    ExpectNear(Vector3f(-1.0f, 0.0f, 0.0f), p.Direction(0));
}

// Spheres, hemispheres and cones without direction amounts place four lanes at a time; a
// rotation axis sends the same draws through the per-particle form. Both agree on every
// particle, under a scaled and turned shape and emitter, up to the tail of a partial block.
TEST(ShapeModule, TheFourLanePlacementAgreesWithThePerParticleForm)
{
    struct Case
    {
        const char* what;
        int type;
        int arcMode;
        float thickness;
        float spread;
    };
    const Case cases[] = {{"sphere volume", ShapeModule::kSphere, ShapeModule::kRandom, 1.0f, 0.0f},
                          {"sphere shell", ShapeModule::kSphere, ShapeModule::kRandom, 0.0f, 0.0f},
                          {"hemisphere", ShapeModule::kHemisphere, ShapeModule::kRandom, 0.5f, 0.0f},
                          {"cone, random arc", ShapeModule::kCone, ShapeModule::kRandom, 1.0f, 0.0f},
                          {"cone, random arc in steps", ShapeModule::kCone, ShapeModule::kRandom, 1.0f, 0.1f},
                          {"cone, looping arc", ShapeModule::kCone, ShapeModule::kLoop, 0.3f, 0.0f}};
    for (const Case& c : cases)
    {
        // 23 is five blocks of four and three more, so the last block is a partial one.
        Placement lanes(23), single(23);
        single.store.SetUsesAxisOfRotation();
        // Puts the particles back in their starting state after the extra channel is switched on,
        // so both stores enter Start with the same positions and velocities.
        single.Resize(23);
        for (Placement* p : {&lanes, &single})
        {
            p->module.type = c.type;
            p->module.radius.value = 1.5f;
            p->module.radiusThickness = c.thickness;
            p->module.angle = 30.0f;
            p->module.arc.mode = c.arcMode;
            p->module.arc.value = 270.0f;
            p->module.arc.spread = c.spread;
            p->module.scale = Vector3f(2.0f, 1.0f, 0.5f);
            p->module.rotation = Vector3f(10.0f, 20.0f, 30.0f);
            // Both sides need the same seed, as the comparison goes particle by particle and a
            // different sequence would make it meaningless.
            p->module.m_Random.SetSeed(97);
            p->emitMatrix.SetTRS(Vector3f(1.0f, 2.0f, 3.0f),
                                 EulerToQuaternion(Vector3f(0.4f, -0.3f, 1.1f), math::kOrderZXY),
                                 Vector3f(1.0f, 1.0f, 1.0f));
            p->Start();
        }
        for (size_t i = 0; i < 23; ++i)
        {
            const Vector3f a = lanes.Position(i), b = single.Position(i);
            const Vector3f u = lanes.Direction(i), v = single.Direction(i);
            // A small tolerance is allowed because the two forms may round differently; they need
            // not agree bit for bit.
            EXPECT_LT(Magnitude(a - b), 2e-5f) << c.what << " position " << i;
            EXPECT_LT(Magnitude(u - v), 2e-5f) << c.what << " direction " << i;
            // The shape's scale of (2, 1, 0.5) stretches positions unevenly, yet the direction has
            // to come out with length 1.
            EXPECT_NEAR(1.0f, Magnitude(u), 1e-5f) << c.what << " direction " << i;
        }
        // Equal end states mean that both forms drew equally often, so switching between them does
        // not disturb the particles emitted later.
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(single.module.m_Random.w[lane], lanes.module.m_Random.w[lane]) << c.what << ": the same draws";
    }
}

TEST(ShapeModule, OneParticleStillDrawsAWholeBlock)
{
    // Both modules start from the same generator state, so a difference afterwards could come from
    // the particle count alone.
    Placement a(1), b(4);
    a.module.type = b.module.type = int32_t(ShapeModule::kSphere);
    a.Start();
    b.Start();
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(b.module.m_Random.w[lane], a.module.m_Random.w[lane]);
    // Particle 0 takes the first lane of the block in either case, so its place does not depend on
    // how many others start with it.
    EXPECT_EQ(b.Position(0), a.Position(0));
}

TEST(ShapeModule, SpinFollowsTheSpeedCurvesUpperValue)
{
    ShapeModule module(kMemParticles);
    ParticleSystemReadOnlyState settings(kMemParticles);
    ParticleSystemState state(kMemParticles);
    module.arc.speed.Reset(kMinMaxStateScalar, 0.5f);
    module.radius.speed.Reset(kMinMaxStateTwoScalars, 3.0f);
    // With the lower value at 1, an update that used it would advance by 0.1 a step. The expected
    // 0.3 is 3 * 0.1, from the upper value.
    module.radius.speed.minScalar = 1.0f;
    for (int step = 1; step <= 3; ++step)
    {
        module.Update(settings, state, 0.1f);
        EXPECT_NEAR(0.05f * step, module.m_ArcSpinPosition, 1e-6f);
        // The previous position trails by one update: after the third step the arc stands at 0.15
        // and its previous value at 0.1. Looping modes spread particles between the two.
        EXPECT_NEAR(0.05f * (step - 1), module.m_ArcSpinPositionPrev, 1e-6f);
        EXPECT_NEAR(0.3f * step, module.m_RadiusSpinPosition, 1e-5f);
    }
}

TEST(ShapeModule, ProceduralBoundsHoldTheShapeAndItsTravel)
{
    struct Case
    {
        const char* what;
        int type;
        float radius, angle;
        Vector2f distances;
        Vector3f emitterScale;
        MinMaxAABB want;
    };
    const Vector3f one(1.0f, 1.0f, 1.0f);
    // Travel uses the larger distance: the box reaches 0.5 + 3 = 3.5 along z. The edge has a
    // margin of 0.1, so y ends at 2 + 0.1 = 2.1. The cone at 90 degrees widens by sin(90) * 1 to 2
    // while z still reaches 1. A scale of -2 gives a half width of 1 with minimum and maximum in
    // the right order.
    const Case cases[] = {
        {"sphere", ShapeModule::kSphere, 2.0f, 25.0f, Vector2f(0, 0), one,
         MinMaxAABB(Vector3f(-2, -2, -2), Vector3f(2, 2, 2))},
        {"box", ShapeModule::kBox, 1.0f, 25.0f, Vector2f(1, 3), one,
         MinMaxAABB(Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 3.5f))},
        {"edge", ShapeModule::kSingleSidedEdge, 1.0f, 25.0f, Vector2f(0, 2), one,
         MinMaxAABB(Vector3f(-1, -0.1f, -0.1f), Vector3f(1, 2.1f, 0.1f))},
        {"wide cone", ShapeModule::kCone, 1.0f, 90.0f, Vector2f(0, 1), one,
         MinMaxAABB(Vector3f(-2, -2, 0), Vector3f(2, 2, 1))},
        {"mirrored emitter", ShapeModule::kBox, 1.0f, 25.0f, Vector2f(0, 0), Vector3f(-2.0f, 1.0f, 1.0f),
         MinMaxAABB(Vector3f(-1, -0.5f, -0.5f), Vector3f(1, 0.5f, 0.5f))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShapeModule module(kMemParticles);
        module.type = c.type;
        module.radius.value = c.radius;
        module.angle = c.angle;
        MinMaxAABB bounds;
        module.CalculateProceduralBounds(bounds, c.emitterScale, c.distances);
        ExpectNear(c.want.m_Min, bounds.m_Min);
        ExpectNear(c.want.m_Max, bounds.m_Max);
    }
    // A retired type keeps the caller's box rather than an infinite one.
    ShapeModule retired(kMemParticles);
    retired.type.GetWritable() = int32_t(ShapeModule::kConeRim);
    // A box with a recognisable upper corner, so that an untouched result can be told from one
    // computed from the distances of 1 and 4.
    MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 4));
    retired.CalculateProceduralBounds(bounds, Vector3f(1, 1, 1), Vector2f(1, 4));
    EXPECT_EQ(Vector3f(0, 0, 4), bounds.m_Max);
    EXPECT_TRUE(std::isfinite(bounds.m_Min.x));
}

TEST(ShapeModule, TheSystemPlacesEmittedParticlesOnItsShape)
{
    GameObject* go = CreateGameObject("sphere emitter", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    // With a fixed seed the run repeats exactly, so the spread check at the end cannot fail by
    // chance.
    system.GetReadOnlyState().autoRandomSeed = false;
    // Clears what the system may already hold before the settings change, so the particles checked
    // later were placed with the sphere in effect.
    system.Stop(kParticleSystemStopEmittingAndClear);
    // Taken off the manager, the system advances through the Simulate call below and not through a
    // regular update as well.
    system.RemoveFromManager();
    ParticleSystemModules& modules = system.GetModules();
    // A lifetime of 5 outlasts the half second simulated, so no particle dies before it is
    // checked.
    modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    // At speed 0 the particles stay where the shape put them, so their distance from the centre
    // can still be compared with the radius after the simulation.
    modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // 40 a second over 0.5 seconds gives about 20 particles, well above the 10 asked for below.
    modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 40.0f);
    modules.shape.type = int32_t(ShapeModule::kSphere);
    modules.shape.radius.value = 3.0f;
    modules.shape.radiusThickness = 0.0f;
    system.Play(true);
    system.Simulate(0.5f, ParticleSystem::kSimulateUseFixedTimeStep);
    const ParticleSystemParticles& store = system.GetParticles();
    // This has to stop the test when it fails, as the loop compares against particle 0 and an
    // empty store would let the surface check pass unnoticed.
    ASSERT_GT(store.array_size(), 10u);
    float spread = 0.0f;
    for (size_t i = 0; i < store.array_size(); ++i)
    {
        const Vector3f p(store.position.x[i], store.position.y[i], store.position.z[i]);
        EXPECT_NEAR(3.0f, Magnitude(p), 1e-3f);
        // Keeps the largest distance from particle 0. If the generator were restarted for each
        // emission, the particles would pile up and this would stay near 0.
        spread =
            std::max(spread, Magnitude(p - Vector3f(store.position.x[0], store.position.y[0], store.position.z[0])));
    }
    EXPECT_GT(spread, 1.0f) << "particles start on different places of the sphere";
    // The store is a reference into the system, so the object goes last, after the final read.
    DestroyObjectHighLevel(go);
}
} // namespace shape_module_tests
