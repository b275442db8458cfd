/*
 * Provides the defaults, consistency rules and serialization of a particle system's main settings,
 * the start values and playback clock of its running state, and the serialization of its modules.
 * The settings' Transfer converts older records while it reads them, so the names and order of its
 * calls belong to the stored format. Tick reads the settings and changes only the running state.
 */
#include "Runtime/ParticleSystem/ParticleSystemState.h"

#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <type_traits>

// Each call uses up one word, so the order of draws decides which value a caller gets.
float ParticleRandomWords::NextFloat()
{
    return Rand::GetFloatFromInt(Next());
}

// The plain fields have no initializers of their own, so Reset has to set each of them; a new
// field needs a line there.
ParticleSystemReadOnlyState::ParticleSystemReadOnlyState(MemLabelId label) : startDelay(label)
{
    Reset();
}

void ParticleSystemReadOnlyState::Reset()
{
    startDelay.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    lengthInSec = 5.0f;
    simulationSpeed = 1.0f;
    randomSeed = 0;
    autoRandomSeed = true;
    looping = true;
    prewarm = false;
    playOnAwake = true;
    useUnscaledTime = false;
    useRigidbodyForVelocity = true;
    stopAction = 0;
    moveWithTransform = 0;
    scalingMode = 1;
    moveWithCustomTransform = PPtr<Transform>();
}

void ParticleSystemReadOnlyState::CheckConsistency()
{
    // Prewarm needs looping, and a prewarmed system has no start delay. Looping is tested first,
    // so a non-looping system loses its prewarm but keeps its delay.
    if (!looping)
        prewarm = false;
    else if (prewarm)
        startDelay.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
}

template <class TransferFunction> void ParticleSystemReadOnlyState::Transfer(TransferFunction& transfer)
{
    lengthInSec.Transfer(transfer, "lengthInSec");
    simulationSpeed.Transfer(transfer, "simulationSpeed");
    stopAction.Transfer(transfer, "stopAction");
    transfer.Transfer(looping, "looping");
    transfer.Transfer(prewarm, "prewarm");
    transfer.Transfer(playOnAwake, "playOnAwake");
    transfer.Transfer(useUnscaledTime, "useUnscaledTime");
    transfer.Transfer(autoRandomSeed, "autoRandomSeed");
    transfer.Transfer(useRigidbodyForVelocity, "useRigidbodyForVelocity");
    transfer.Align();
    bool converted = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Records up to version 1 hold the delay as a plain float: it becomes a constant curve,
        // and Clamp then applies the property's range to the stored number.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            float delay = 0.0f;
            transfer.Transfer(delay, "startDelay");
            startDelay.GetWritable().Reset(kMinMaxStateScalar, delay);
            startDelay.Clamp();
            converted = true;
        }
    }
    if (!converted)
        startDelay.Transfer(transfer, "startDelay");
    transfer.Align();
    converted = false;
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Up to version 4 the field is a bool: true becomes 0 (local) and false becomes 1 (world).
        // Such records can't express custom space.
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            bool local = true;
            transfer.Transfer(local, "moveWithTransform");
            moveWithTransform = local ? 0 : 1;
            converted = true;
        }
    }
    if (!converted)
        moveWithTransform.Transfer(transfer, "moveWithTransform");
    transfer.Align();
    transfer.Transfer(moveWithCustomTransform, "moveWithCustomTransform");
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Set before the transfer, so that a scalingMode held by the record still replaces it.
        if (transfer.IsVersionSmallerOrEqual(1))
            scalingMode = 2;
    }
    scalingMode.Transfer(transfer, "scalingMode");
    // The uint32 seed is stored as an int.
    int32_t seed = int32_t(randomSeed);
    transfer.Transfer(seed, "randomSeed");
    // The casts keep the bits: seed 4294967295 is stored as -1 and comes back unchanged.
    randomSeed = uint32_t(seed);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Has to follow the seed's transfer directly, since DidReadLastTransfer asks about the
        // latest one. The result replaces the autoRandomSeed transferred further up.
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            // Older records drew a new seed on every play exactly when none was stored.
            autoRandomSeed = !transfer.DidReadLastTransfer() || randomSeed == 0;
        }
    }
}

// The body of Transfer is in this source file and not in the header, so its instantiations have to
// be made here.
INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemReadOnlyState)

ParticleSystemState::ParticleSystemState(MemLabelId label) : emitReplay(label), colliderForces(label)
{
    localToWorld.SetIdentity();
    emitterRotation = Quaternionf::identity();
    emitterMatrix.SetIdentity();
    latestLocalToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    localRotation.SetIdentity();
    previousPosition = emitterVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Scales start at one, which leaves a matrix unchanged, unlike the zero vectors around them.
    emitterScale = particleScale = Vector3f(1.0f, 1.0f, 1.0f);
    rigidbodyPreviousPosition = rigidbodyPosition = rigidbodyVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    // Seed 0 gives the same four words as the member defaults of ParticleRandomWords.
    emissionState.Clear(0);
}

void ParticleSystemState::Tick(const ParticleSystemReadOnlyState& settings, float dt)
{
    playbackTime += dt;
    if (settings.looping)
    {
        // The test is strict, so a time equal to the length stays. With length 5, time 4.9 and dt
        // 0.2, 5.1 becomes 0.1 and numLoops goes up by one. A dt of 12 from time 0 leaves 7, which
        // the next tick lowers again.
        if (playbackTime > settings.lengthInSec)
        {
            playbackTime -= settings.lengthInSec;
            numLoops += 1;
        }
    }
    else
        playbackTime = std::min(playbackTime, settings.lengthInSec.Get());
}

ParticleSystemModules::ParticleSystemModules(MemLabelId label)
    : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label),
      velocity(label), inheritVelocity(label), force(label), externalForces(label), clampVelocity(label), noise(label),
      sizeBySpeed(label), rotationBySpeed(label), colorBySpeed(label), collision(label), trail(label), trigger(label),
      sub(label), lights(label), customData(label)
{
}

// The strings are the keys of the stored modules, and the calls set the order of writing: the
// trail comes after the lights here, although the constructor lists it earlier.
template <class TransferFunction> void ParticleSystemModules::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(initial, "InitialModule");
    transfer.Transfer(shape, "ShapeModule");
    transfer.Transfer(emission, "EmissionModule");
    transfer.Transfer(size, "SizeModule");
    transfer.Transfer(rotation, "RotationModule");
    transfer.Transfer(color, "ColorModule");
    transfer.Transfer(uv, "UVModule");
    transfer.Transfer(velocity, "VelocityModule");
    transfer.Transfer(inheritVelocity, "InheritVelocityModule");
    transfer.Transfer(force, "ForceModule");
    transfer.Transfer(externalForces, "ExternalForcesModule");
    transfer.Transfer(clampVelocity, "ClampVelocityModule");
    transfer.Transfer(noise, "NoiseModule");
    transfer.Transfer(sizeBySpeed, "SizeBySpeedModule");
    transfer.Transfer(rotationBySpeed, "RotationBySpeedModule");
    transfer.Transfer(colorBySpeed, "ColorBySpeedModule");
    transfer.Transfer(collision, "CollisionModule");
    transfer.Transfer(trigger, "TriggerModule");
    transfer.Transfer(sub, "SubModule");
    transfer.Transfer(lights, "LightsModule");
    transfer.Transfer(trail, "TrailModule");
    transfer.Transfer(customData, "CustomDataModule");
}

INSTANTIATE_TEMPLATE_TRANSFER(ParticleSystemModules)
