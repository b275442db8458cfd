/*
 * Gives new particles their start values and applies gravity to living ones. Start fills a freshly
 * added run at age zero, while GenerateProcedural rebuilds the particles of a recorded emission at
 * the age they have reached. Both advance the shared generator, which ResetSeed restarts, so the
 * order and number of draws decide what a given seed produces. The inherited values from
 * SetInheritedParams affect Start alone. Update leaves the generator alone, takes its randomness
 * from the stored particle seeds, and clears the per-step velocity that modules such as inherit
 * velocity then add to.
 */
#include "Runtime/ParticleSystem/Modules/InitialModule.h"

#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemState.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

namespace initial_module_detail
{
// Shared by all systems in the process, and atomic because GetGravity can be reached from update
// jobs; the exchange lets a single caller see false.
std::atomic<bool> s_GravityWarningLogged{false};
} // namespace initial_module_detail

InitialModule::InitialModule(MemLabelId label)
    : startLifetime(label), startSpeed(label), startColor(label), startSize(label), startSizeY(label),
      startSizeZ(label), startRotationX(label), startRotationY(label), startRotation(label), gravityModifier(label)
{
    Reset();
}

void InitialModule::Reset()
{
    enabled = true;
    startLifetime.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    startSpeed.GetWritable().Reset(kMinMaxStateScalar, 5.0f);
    startColor.Reset(kGradientStateColor);
    startSize.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    startSizeY.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    startSizeZ.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    startRotationX.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    startRotationY.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    startRotation.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    maxNumParticles = 1000;
    size3D = false;
    rotation3D = false;
    gravityModifier.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    // Neutral values: white, size 1 and lifetime 1 change nothing when multiplied, rotation 0 adds
    // nothing, and the zero axis makes Start fall back to its default axis.
    SetInheritedParams(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f),
                       Vector3f(0.0f, 0.0f, 0.0f), 1.0f, 0);
    legacyInheritVelocity = 0.0f;
}

// Restarts the draw sequence, so the same seed followed by the same calls yields the same
// particles.
void InitialModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    random.SetSeed(settings.randomSeed);
}

// The values stay in force for later Start calls until they are set again or Reset restores the
// neutral ones.
void InitialModule::SetInheritedParams(ColorRGBA32 color, const Vector3f& size, const Vector3f& rotation,
                                       const Vector3f& axisOfRotation, float lifetime, uint32_t randomSeed)
{
    inheritedColor = color;
    inheritedSize = size;
    inheritedRotation = rotation;
    inheritedAxisOfRotation = axisOfRotation;
    inheritedLifetime = lifetime;
    inheritedRandomSeed = randomSeed;
}

// Returns plain gravity, not yet scaled: Update multiplies it by the modifier for each particle. A
// zero vector lets Update skip its gravity loop.
Vector3f InitialModule::GetGravity(const ParticleSystemReadOnlyState&, const ParticleSystemState&) const
{
    if (gravityModifier.Get().scalar == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IPhysics* physics = GetIPhysics())
    {
        Vector3f gravity;
        physics->GetGravity(gravity);
        return gravity;
    }
    // relaxed: only the once-per-process warning depends on it.
    if (!initial_module_detail::s_GravityWarningLogged.exchange(true, std::memory_order_relaxed))
        WarningString("The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a "
                      "default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix "
                      "this.");
    return Vector3f(0.0f, -9.81f, 0.0f);
}

// Draws random numbers four at a time, one lane per particle. Six new particles take two groups,
// and the second uses two lanes but still consumes full draws. The velocity written is a unit
// direction; startSpeed is not applied here. Adding or reordering draws changes the result for
// every existing seed.
void InitialModule::Start(ParticleSystemParticles& store, const Matrix4x4f& emitMatrix, size_t first, float t)
{
    const size_t count = store.array_size();
    const Vector3f origin = emitMatrix.GetPosition();
    Vector3f direction = emitMatrix.GetAxisZ();
    const float length = Magnitude(direction);
    // An emitter axis scaled to zero has no direction, so +Z stands in and the division by zero is
    // avoided.
    direction = length > 0.0f ? direction / length : Vector3f(0.0f, 0.0f, 1.0f);
    for (size_t group = first; group < count; group += 4)
    {
        const std::array<float, 4> lifetimeDraw = random.GetFloat();
        const std::array<float, 4> colorDraw = random.GetFloat();
        const std::array<float, 4> sizeDraw = random.GetFloat();
        const std::array<float, 4> rotationDraw = random.GetFloat();
        const std::array<uint32_t, 4> seeds = random.Get();
        for (size_t lane = 0; lane < 4 && group + lane < count; ++lane)
        {
            const size_t i = group + lane;
            // The floor keeps the division for invStartLifetime finite: at 0.0001 the inverse is
            // 10000. It comes after the inherited factor, which may itself be zero.
            const float lifetime =
                std::max(startLifetime.Get().Evaluate(t, lifetimeDraw[lane]) * inheritedLifetime, 0.0001f);
            store.position.x[i] = origin.x;
            store.position.y[i] = origin.y;
            store.position.z[i] = origin.z;
            store.velocity.x[i] = direction.x;
            store.velocity.y[i] = direction.y;
            store.velocity.z[i] = direction.z;
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            const ColorRGBA32 color = startColor.Evaluate(t, colorDraw[lane]);
            // Integer tint in 0..255, rounded down: 128 times 128 over 255 gives 64, and an
            // inherited 255 leaves the channel unchanged.
            store.color[i] =
                ColorRGBA32(uint8_t(color.r * inheritedColor.r / 255), uint8_t(color.g * inheritedColor.g / 255),
                            uint8_t(color.b * inheritedColor.b / 255), uint8_t(color.a * inheritedColor.a / 255));
            const float sizeX = startSize.Get().Evaluate(t, sizeDraw[lane]);
            store.size.x[i] = sizeX * inheritedSize.x;
            if (store.uses3DSize)
            {
                // The three axes share one draw, so a random size varies them together. Without
                // size3D, x is copied before each axis takes its own inherited factor.
                store.size.y[i] = (size3D ? startSizeY.Get().Evaluate(t, sizeDraw[lane]) : sizeX) * inheritedSize.y;
                store.size.z[i] = (size3D ? startSizeZ.Get().Evaluate(t, sizeDraw[lane]) : sizeX) * inheritedSize.z;
            }
            // The rotation sign: a share "randomizeRotationDirection" of the particles turns the other way.
            const float sign =
                GenerateRandom(seeds[lane] + 0xFF2BB1A4u) > randomizeRotationDirection.Get() ? 1.0f : -1.0f;
            // One sign serves all three axes and also flips the inherited rotation. For a share of
            // 0.25, a draw of 0.1 gives -1 and a draw of 0.6 gives +1.
            store.rotation.z[i] = sign * (startRotation.Get().Evaluate(t, rotationDraw[lane]) + inheritedRotation.z);
            if (store.uses3DRotation)
            {
                store.rotation.x[i] =
                    rotation3D ? sign * (startRotationX.Get().Evaluate(t, rotationDraw[lane]) + inheritedRotation.x)
                               : 0.0f;
                store.rotation.y[i] =
                    rotation3D ? sign * (startRotationY.Get().Evaluate(t, rotationDraw[lane]) + inheritedRotation.y)
                               : 0.0f;
            }
            if (store.usesRotationalSpeed)
            {
                store.rotationalSpeed.z[i] = 0.0f;
                if (store.uses3DRotation)
                    store.rotationalSpeed.x[i] = store.rotationalSpeed.y[i] = 0.0f;
            }
            if (store.usesAxisOfRotation)
            {
                // The test is on the squared length, so an axis shorter than about 0.003 counts as
                // unset and +Y is used.
                const bool inherited = SqrMagnitude(inheritedAxisOfRotation) >= 0.00001f;
                store.axisOfRotation.x[i] = inherited ? inheritedAxisOfRotation.x : 0.0f;
                store.axisOfRotation.y[i] = inherited ? inheritedAxisOfRotation.y : 1.0f;
                store.axisOfRotation.z[i] = inherited ? inheritedAxisOfRotation.z : 0.0f;
            }
            if (store.usesParentRandomSeed)
                store.parentRandomSeed[i] = inheritedRandomSeed;
            // Kept with the particle so that later steps can repeat their draws from the seed plus
            // an offset, as Update does for the gravity modifier, without storing each result.
            store.randomSeed[i] = seeds[lane];
            store.agePercent[i] = 0.0f;
            store.invStartLifetime[i] = 1.0f / lifetime;
        }
    }
}

// Computes each particle directly from the emission record instead of stepping it through time.
// Lifetimes are drawn first, since they decide whether a group is written at all; the other draws
// follow only for groups that are. An emission with no particles returns before any draw.
void InitialModule::GenerateProcedural(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& store,
                                       const Matrix4x4f& emitMatrix, const Vector3f& emitterVelocity,
                                       const ParticleSystemEmitReplay& emission, uint64_t& output)
{
    const int32_t total = emission.numParticles;
    if (total <= 0)
        return;
    // Curve time at the moment of emission: 2.5 seconds into a 5 second system gives 0.5. The
    // length must not be zero.
    const float t = emission.emissionTime / settings.lengthInSec;
    const Vector3f origin = emitMatrix.GetPosition();
    Vector3f direction = emitMatrix.GetAxisZ();
    const float squared = SqrMagnitude(direction);
    // With no usable axis the direction becomes zero, so the particle gets no velocity instead of
    // a NaN.
    direction = squared > 1e-30f ? direction / std::sqrt(squared) : Vector3f(0.0f, 0.0f, 0.0f);
    const float flip = randomizeRotationDirection.Get();
    // The per-axis draws below are taken only when the store has the columns and the option is on,
    // so either setting shifts the random sequence.
    const bool threeSizes = store.uses3DSize && size3D;
    const bool threeRotations = store.uses3DRotation && rotation3D;
    for (int32_t j = 0; j < total; j += 4)
    {
        const std::array<float, 4> lifetimeDraw = random.GetFloat();
        float lifetime[4], age[4];
        bool alive = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            const uint64_t k = uint64_t(j + lane);
            lifetime[lane] = std::max(1e-6f, startLifetime.Get().Evaluate(t, lifetimeDraw[lane]));
            // The first numContinuous particles are spaced by the emission gap; the rest share one
            // age. With aliveTime 1, offset 0.5 and gap 0.1, particle 2 has age 1 + 2.5 * 0.1 =
            // 1.25.
            age[lane] = k < emission.numContinuous
                            ? emission.aliveTime + (emission.emissionOffset + float(k)) * emission.emissionGap
                            : emission.aliveTime;
            // One living lane keeps the whole group, so expired particles can be written beside
            // living ones.
            alive = alive || lifetime[lane] - age[lane] > 0.0f;
        }
        if (!alive)
            continue;
        // The write position is taken before output moves on. For a total of 6, output grows by 4
        // and then by 2 if both groups are kept.
        const size_t o = size_t(output);
        output += uint64_t(std::min(4, total - j));
        const std::array<uint32_t, 4> seeds = random.Get();
        const std::array<float, 4> sizeDraw = random.GetFloat();
        std::array<float, 4> sizeYDraw{}, sizeZDraw{};
        if (threeSizes)
            sizeYDraw = random.GetFloat(), sizeZDraw = random.GetFloat();
        const std::array<float, 4> rotationDraw = random.GetFloat();
        std::array<float, 4> rotationXDraw{}, rotationYDraw{};
        if (threeRotations)
            rotationXDraw = random.GetFloat(), rotationYDraw = random.GetFloat();
        const std::array<float, 4> colorDraw = random.GetFloat();
        for (int lane = 0; lane < 4; ++lane)
        {
            const size_t i = o + size_t(lane);
            // Only the store's size stops the lanes. A short last group may therefore fill slots
            // past output, which a later call starting at output writes over.
            if (i >= store.array_size())
                break;
            store.randomSeed[i] = seeds[lane];
            // Same offset as in Start, so a given seed turns the same way on both paths.
            const float sign = GenerateRandom(seeds[lane] + 0xFF2BB1A4u) > flip ? 1.0f : -1.0f;
            store.position.x[i] = origin.x, store.position.y[i] = origin.y, store.position.z[i] = origin.z;
            store.velocity.x[i] = direction.x, store.velocity.y[i] = direction.y, store.velocity.z[i] = direction.z;
            store.animatedVelocity.x[i] = store.animatedVelocity.y[i] = store.animatedVelocity.z[i] = 0.0f;
            // Lifetime 2 and age 0.5 give (1 - 1.5 / 2) * 100 = 25. An expired lane of a kept
            // group ends above 100: age 2.5 gives 125.
            store.agePercent[i] = (1.0f - (lifetime[lane] - age[lane]) / lifetime[lane]) * 100.0f;
            store.invStartLifetime[i] = 1.0f / lifetime[lane];
            // A curve dipping below zero is cut to size 0, here and for the other axes.
            const float sizeX = std::max(0.0f, startSize.Get().Evaluate(t, sizeDraw[lane]));
            store.size.x[i] = sizeX;
            if (store.uses3DSize)
            {
                store.size.y[i] = threeSizes ? std::max(0.0f, startSizeY.Get().Evaluate(t, sizeYDraw[lane])) : sizeX;
                store.size.z[i] = threeSizes ? std::max(0.0f, startSizeZ.Get().Evaluate(t, sizeZDraw[lane])) : sizeX;
            }
            // Where this column exists it must start out equal to the start size, because
            // LightsModule::Update reads it in place of size.
            if (store.usesCurrentSize)
            {
                store.currentSize.x[i] = store.size.x[i];
                if (store.uses3DSize)
                    store.currentSize.y[i] = store.size.y[i], store.currentSize.z[i] = store.size.z[i];
            }
            store.rotation.z[i] = sign * startRotation.Get().Evaluate(t, rotationDraw[lane]);
            if (store.uses3DRotation)
            {
                store.rotation.x[i] =
                    threeRotations ? sign * startRotationX.Get().Evaluate(t, rotationXDraw[lane]) : 0.0f;
                store.rotation.y[i] =
                    threeRotations ? sign * startRotationY.Get().Evaluate(t, rotationYDraw[lane]) : 0.0f;
            }
            if (store.usesRotationalSpeed)
            {
                store.rotationalSpeed.z[i] = 0.0f;
                if (store.uses3DRotation)
                    store.rotationalSpeed.x[i] = store.rotationalSpeed.y[i] = 0.0f;
            }
            // Stored unscaled: InheritVelocityModule::Update applies the curve to it at the
            // particle's age.
            if (store.usesInitialVelocity)
                store.initialVelocity.x[i] = emitterVelocity.x, store.initialVelocity.y[i] = emitterVelocity.y,
                store.initialVelocity.z[i] = emitterVelocity.z;
            if (store.usesNoiseSum)
                store.noiseSum.x[i] = store.noiseSum.y[i] = store.noiseSum.z[i] = 0.0f;
            if (store.usesNoiseImpulse)
                store.noiseImpulse.x[i] = store.noiseImpulse.y[i] = store.noiseImpulse.z[i] = 0.0f;
            if (store.usesSpeedModifier)
                store.speedModifier[i] = 1.0f;
            store.color[i] = startColor.Evaluate(t, colorDraw[lane]);
            if (store.usesAxisOfRotation)
                store.axisOfRotation.x[i] = 0.0f, store.axisOfRotation.y[i] = 0.0f, store.axisOfRotation.z[i] = 1.0f;
            // Every accumulator of the slot starts empty, so a new particle carries over nothing
            // from whatever the slot held.
            for (int a = 0; a < store.numEmitAccumulators; ++a)
                store.emitAccumulator[a][i] = 0.0f;
            // No lights are chosen on this path; LightsModule::Start is what sets these bits by
            // ratio.
            if (store.usesLights)
                store.hasLight.set(i, false);
            for (int stream = 0; stream < 2; ++stream)
                if (store.usesCustomData[stream])
                    for (auto& component : store.customData[stream])
                        component[i] = 0.0f;
        }
    }
}

// Gravity goes into the lasting velocity and so builds up over steps, while animatedVelocity holds
// one step's share and is cleared. Modules that add to animatedVelocity must come after this call.
// The range is not cut to the store, so end must not exceed its size.
void InitialModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
                           ParticleSystemParticles& store, size_t first, size_t end, float dt,
                           bool resetRotationalSpeed) const
{
    const Vector3f gravity = GetGravity(settings, state);
    const MinMaxCurve& modifier = gravityModifier.Get();
    if (gravity.x != 0.0f || gravity.y != 0.0f || gravity.z != 0.0f)
        for (size_t i = first; i < end; ++i)
        {
            // The time step is folded into the factor: modifier 1, gravity -9.81 and dt 0.02
            // change velocity.y by -0.1962. The seeded draw gives a particle the same random
            // choice on each step.
            const float m =
                modifier.Evaluate(store.agePercent[i] * 0.01f, GenerateRandom(store.randomSeed[i] + 0x5D6A2C61u)) * dt;
            store.velocity.x[i] += gravity.x * m;
            store.velocity.y[i] += gravity.y * m;
            store.velocity.z[i] += gravity.z * m;
        }
    // Whole columns at a time: the loops below have no test inside.
    const auto clear = [first, end](ParticleChannel<float>& column)
    { std::fill(column.data() + first, column.data() + end, 0.0f); };
    clear(store.animatedVelocity.x);
    clear(store.animatedVelocity.y);
    clear(store.animatedVelocity.z);
    // The caller decides whether rotational speed starts afresh or carries over; x and y are
    // touched only when the store keeps 3D rotation.
    if (resetRotationalSpeed && store.usesRotationalSpeed)
    {
        clear(store.rotationalSpeed.z);
        if (store.uses3DRotation)
        {
            clear(store.rotationalSpeed.x);
            clear(store.rotationalSpeed.y);
        }
    }
}

// Reads and writes share this one order of fields, so moving a line changes the stored layout.
// Older data differs only in the fields handled near the end.
template <class TransferFunction> void InitialModule::Transfer(TransferFunction& transfer)
{
    // Set before the base transfer so that a write stores true, and again after it so that a
    // stored false cannot switch this module off.
    enabled = true;
    ParticleSystemModule::Transfer(transfer);
    enabled = true;
    transfer.SetVersion(3);
    startLifetime.Transfer(transfer, "startLifetime");
    startSpeed.Transfer(transfer, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    startSize.Transfer(transfer, "startSize");
    startSizeY.Transfer(transfer, "startSizeY");
    startSizeZ.Transfer(transfer, "startSizeZ");
    startRotationX.Transfer(transfer, "startRotationX");
    startRotationY.Transfer(transfer, "startRotationY");
    startRotation.Transfer(transfer, "startRotation");
    randomizeRotationDirection.Transfer(transfer, "randomizeRotationDirection");
    maxNumParticles.Transfer(transfer, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    transfer.Align();
    // Only this reader handles older versions here; for the other transfer kinds the branch is
    // compiled out.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(legacyInheritVelocity, "inheritVelocity");
        // Up to version 2 the modifier was a plain float. It becomes a constant curve, so a stored
        // 0.5 reads as scalar 0.5, then is brought into range.
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            float stored = 0.0f;
            transfer.Transfer(stored, "gravityModifier");
            gravityModifier.GetWritable().Reset(kMinMaxStateScalar, stored);
            gravityModifier.Clamp();
            // Leaves before the curve transfer below, which would read the same name again in the
            // newer form.
            return;
        }
    }
    gravityModifier.Transfer(transfer, "gravityModifier");
}

INSTANTIATE_TEMPLATE_TRANSFER(InitialModule)
