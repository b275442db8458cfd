/*
 * Stores particles as one array per attribute, with optional attributes switched on by flags.
 * ForEachFloatChannel lists the float channels in use, and array_reserve and array_resize run
 * through it to keep them at one length, handling colours, seeds, bitsets and trails separately.
 * The SetUses methods raise a flag and size the new channel for particles that already exist, so a
 * flag must not be set without its storage. An added channel also needs its place in
 * element_assign, and in CopyToArrayAOS if the single-particle form carries it.
 */
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>

namespace particle_store_detail
{
template <class T> void Reserve(ParticleChannel<T>& array, size_t n)
{
    array.reserve(n);
}
// Reserves exactly n first, so growth leaves no slack beyond the request. Elements added here get
// no value from this function; that is left to the callers.
template <class T> void Resize(ParticleChannel<T>& array, size_t n)
{
    if (array.capacity() < n)
        array.reserve(n);
    array.resize_buffer(n, kExactResize);
}
// Sized to the count (storage to the capacity), filled over the count raised to 4.
template <class T> void SizeAndFill(ParticleChannel<T>& array, size_t count, size_t capacity, const T& value)
{
    // For count 5 and capacity 6 this reserves and fills 8 elements, then sets the size back to 5.
    // Elements 5 to 7 keep the default, so code that works in groups of four finds defined values
    // after the last particle.
    array.reserve(std::max(capacity, ParticleRoundUp(count, 4)));
    array.resize_buffer(ParticleRoundUp(count, 4), kExactResize);
    std::fill(array.begin(), array.end(), value);
    array.resize_buffer(count, kExactResize);
}
void SizeAndFill3(ParticleChannel3& channel, size_t count, size_t capacity, float x, float y, float z)
{
    SizeAndFill(channel.x, count, capacity, x);
    SizeAndFill(channel.y, count, capacity, y);
    SizeAndFill(channel.z, count, capacity, z);
}
} // namespace particle_store_detail

using namespace particle_store_detail;

// Changes the number of bits and gives the added ones the passed value; existing bits are kept.
void ParticleBitset::resize(size_t bits, bool value)
{
    // Rounds up to whole 32-bit words: 33 bits need 2 words.
    const size_t words = (bits + 31) / 32;
    const size_t oldBits = m_Bits;
    m_Words.reserve(words);
    const size_t oldWords = m_Words.size();
    m_Words.resize_buffer(words, kExactResize);
    for (size_t i = oldWords; i < words; ++i)
        m_Words[i] = 0;
    m_Bits = bits;
    // Sets the new bits one by one, because some may lie in a word that was already in use and
    // still holds bits from before a shrink.
    for (size_t i = oldBits; i < bits; ++i)
        set(i, value);
}

// The bit count is reset together with the words, so a later resize treats each bit as new and
// gives it a value.
void ParticleBitset::free_storage()
{
    m_Words.clear();
    m_Bits = 0;
}

// Index 37 addresses bit 5 of word 1. There is no range check, so the index must be below the
// current bit count.
void ParticleBitset::set(size_t index, bool value)
{
    const uint32_t mask = 1u << (index & 31);
    if (value)
        m_Words[index >> 5] |= mask;
    else
        m_Words[index >> 5] &= ~mask;
}

void TriggerEvents::Clear()
{
    inside.resize_buffer(0);
    outside.resize_buffer(0);
    enter.resize_buffer(0);
    exit.resize_buffer(0);
}

// Empties one ring. The head rests on the last slot, which in ring order is just before slot 0.
// The points themselves stay in memory, but a count of 0 marks them as unused.
void ParticleTrails::ResetTrail(uint64_t index)
{
    headIndex[index] = maxPoints - 1;
    startIndex[index] = 0;
    pointCount[index] = 0;
}

void ParticleTrails::ResetAll()
{
    for (uint64_t i = 0; i < headIndex.size(); ++i)
        ResetTrail(i);
}

bool ParticleTrails::HasAnyPoints() const
{
    for (uint64_t i = 0; i < pointCount.size(); ++i)
        if (pointCount[i] != 0)
            return true;
    return false;
}

// Changes the number of rings, the points per ring, or both. The rings lie back to back in one
// block, ring i starting at i * maxPoints, so a new ring length moves the points and calls for a
// new block.
void ParticleTrails::Reallocate(uint64_t count, uint64_t newMaxPoints)
{
    // Keeping the length still means at least 4 points per ring, so first use with a length of 0
    // gives usable rings.
    if (newMaxPoints == kKeepMaxPoints)
        newMaxPoints = std::max<uint64_t>(maxPoints, 4);
    // The index arrays grow before the early return is tested. New entries start as empty rings of
    // the new length.
    if (particleCapacity < count)
    {
        const uint64_t old = headIndex.size();
        Resize(headIndex, count);
        Resize(startIndex, count);
        Resize(pointCount, count);
        for (uint64_t i = old; i < count; ++i)
        {
            headIndex[i] = newMaxPoints - 1;
            startIndex[i] = 0;
            pointCount[i] = 0;
        }
    }
    // Enough rings of the right length exist already, so the block stays as it is.
    if (particleCapacity >= count && maxPoints == newMaxPoints)
        return;
    ParticleChannel<Vector4f> fresh(m_Label);
    fresh.reserve(count * newMaxPoints);
    fresh.resize_buffer(count * newMaxPoints, kExactResize);
    const uint64_t copied = std::min<uint64_t>(count, headIndex.size());
    for (uint64_t i = 0; i < copied; ++i)
    {
        const uint64_t n = std::min(pointCount[i], newMaxPoints);
        // Unrolls each ring so that it starts at slot 0. With length 4, start 3 and 2 points, old
        // slots 3 and 0 become new slots 0 and 1. A shorter new ring takes the first newMaxPoints
        // points counted from the start.
        for (uint64_t j = 0; j < n && maxPoints != 0 && i < particleCapacity; ++j)
            fresh[i * newMaxPoints + j] = points[i * maxPoints + (startIndex[i] + j) % maxPoints];
        // Rings past the old capacity had no points in the old block, so they must not keep a
        // count.
        if (i >= particleCapacity)
            pointCount[i] = 0;
        pointCount[i] = std::min(pointCount[i], newMaxPoints);
        startIndex[i] = 0;
        // After unrolling, the head is the last point in use: slot 2 for 3 points. An empty ring
        // gets the same head as in ResetTrail.
        headIndex[i] = pointCount[i] == 0 ? newMaxPoints - 1 : (pointCount[i] - 1) % newMaxPoints;
    }
    // The old block moves into `fresh` and is released when that goes out of scope. The two sizes
    // change after the copy, because the loop above still needs the old ones.
    points.swap(fresh);
    particleCapacity = count;
    maxPoints = newMaxPoints;
}

// Copies the whole ring including unused slots, so the head and start positions remain valid
// without unrolling.
void ParticleTrails::Assign(uint64_t dst, uint64_t src)
{
    headIndex[dst] = headIndex[src];
    startIndex[dst] = startIndex[src];
    pointCount[dst] = pointCount[src];
    for (uint64_t j = 0; j < maxPoints; ++j)
        points[dst * maxPoints + j] = points[src * maxPoints + j];
}

ParticleSystemParticles::ParticleSystemParticles(MemLabelId inLabel)
    : label(inLabel), position(inLabel), velocity(inLabel), animatedVelocity(inLabel), initialVelocity(inLabel),
      axisOfRotation(inLabel), rotation(inLabel), rotationalSpeed(inLabel), size(inLabel), currentSize(inLabel),
      color(inLabel), randomSeed(inLabel), parentRandomSeed(inLabel), agePercent(inLabel), invStartLifetime(inLabel),
      noiseSum(inLabel), noiseImpulse(inLabel),
      speedModifier(inLabel), emitAccumulator{ParticleChannel<float>(inLabel), ParticleChannel<float>(inLabel)},
      hasLight(inLabel), collisionEvents(inLabel), triggerEvents(inLabel), insideTrigger(inLabel),
      trails(inLabel), customData{{ParticleChannel<float>(inLabel), ParticleChannel<float>(inLabel),
                                   ParticleChannel<float>(inLabel), ParticleChannel<float>(inLabel)},
                                  {ParticleChannel<float>(inLabel), ParticleChannel<float>(inLabel),
                                   ParticleChannel<float>(inLabel), ParticleChannel<float>(inLabel)}}
{
}

// Calls f on each float channel that the current flags put in use. A float channel left out here
// would not follow the others when the store grows or shrinks.
template <class F> void ParticleSystemParticles::ForEachFloatChannel(F&& f)
{
    auto three = [&](ParticleChannel3& c)
    {
        f(c.x);
        f(c.y);
        f(c.z);
    };
    three(position);
    three(velocity);
    three(animatedVelocity);
    // Rotation about z is present in any store; x and y join it with 3D rotation. Sizes below work
    // the same way, with x as the one that is present in any case.
    f(rotation.z);
    if (uses3DRotation)
    {
        f(rotation.x);
        f(rotation.y);
    }
    if (usesRotationalSpeed)
    {
        f(rotationalSpeed.z);
        if (uses3DRotation)
        {
            f(rotationalSpeed.x);
            f(rotationalSpeed.y);
        }
    }
    if (usesInitialVelocity)
        three(initialVelocity);
    if (usesNoiseSum)
        three(noiseSum);
    if (usesNoiseImpulse)
        three(noiseImpulse);
    if (usesSpeedModifier)
        f(speedModifier);
    f(size.x);
    if (uses3DSize)
    {
        f(size.y);
        f(size.z);
    }
    if (usesCurrentSize)
    {
        f(currentSize.x);
        if (uses3DSize)
        {
            f(currentSize.y);
            f(currentSize.z);
        }
    }
    f(agePercent);
    f(invStartLifetime);
    if (usesAxisOfRotation)
        three(axisOfRotation);
    for (int i = 0; i < numEmitAccumulators; ++i)
        f(emitAccumulator[i]);
    for (int s = 0; s < 2; ++s)
        if (usesCustomData[s])
            for (int k = 0; k < 4; ++k)
                f(customData[s][k]);
}

// Makes room for n particles without changing their number; a smaller request does nothing.
void ParticleSystemParticles::array_reserve(size_t n)
{
    if (array_capacity() >= n)
        return;
    ForEachFloatChannel([n](ParticleChannel<float>& c) { Reserve(c, n); });
    Reserve(color, n);
    Reserve(randomSeed, n);
    if (usesParentRandomSeed)
        Reserve(parentRandomSeed, n);
    // A bitset has no capacity apart from its size, so it is grown to the reserved count and may
    // hold more bits than there are particles. The trail arrays below follow the capacity in the
    // same way.
    if (usesLights && hasLight.size() < n)
        hasLight.resize(n, false);
    if (usesTriggerEvents && insideTrigger.size() < n)
        insideTrigger.resize(n, false);
    if (usesTrails)
        trails.Reallocate(n, ParticleTrails::kKeepMaxPoints);
}

// Sets the particle count. New particles get zeroed custom data and empty trails here; their other
// float channels, colour and seed have to be written by the caller.
void ParticleSystemParticles::array_resize(size_t n)
{
    const size_t count = array_size();
    if (n == count)
        return;
    ForEachFloatChannel([n](ParticleChannel<float>& c) { Resize(c, n); });
    // When shrinking, i starts at or above n, so the loops write nothing.
    for (int s = 0; s < 2; ++s)
        if (usesCustomData[s])
            for (int k = 0; k < 4; ++k)
                for (size_t i = count; i < n; ++i)
                    customData[s][k][i] = 0.0f;
    Resize(color, n);
    Resize(randomSeed, n);
    if (usesParentRandomSeed)
        Resize(parentRandomSeed, n);
    if (usesLights && hasLight.size() < n)
        hasLight.resize(n, false);
    if (usesTriggerEvents && insideTrigger.size() < n)
        insideTrigger.resize(n, false);
    // The ring of a new particle may still hold the path of an earlier particle in that slot, so
    // it is emptied. Shrinking leaves the rings alone, since growing again resets them.
    if (usesTrails && n > count)
    {
        if (trails.particleCapacity < n)
            trails.Reallocate(n, ParticleTrails::kKeepMaxPoints);
        for (size_t i = count; i < n; ++i)
            trails.ResetTrail(i);
    }
}

// Overwrites particle dst with particle src and leaves src as it was. Both indices must be in
// range. Optional channels are copied under their flags, since one that is not in use may have no
// elements to index.
void ParticleSystemParticles::element_assign(size_t dst, size_t src)
{
    auto copy3 = [dst, src](ParticleChannel3& c)
    {
        c.x[dst] = c.x[src];
        c.y[dst] = c.y[src];
        c.z[dst] = c.z[src];
    };
    copy3(position);
    copy3(velocity);
    copy3(animatedVelocity);
    if (usesAxisOfRotation)
        copy3(axisOfRotation);
    if (usesInitialVelocity)
        copy3(initialVelocity);
    if (usesNoiseSum)
        copy3(noiseSum);
    if (usesNoiseImpulse)
        copy3(noiseImpulse);
    rotation.z[dst] = rotation.z[src];
    if (uses3DRotation)
    {
        rotation.x[dst] = rotation.x[src];
        rotation.y[dst] = rotation.y[src];
    }
    if (usesRotationalSpeed)
    {
        rotationalSpeed.z[dst] = rotationalSpeed.z[src];
        if (uses3DRotation)
        {
            rotationalSpeed.x[dst] = rotationalSpeed.x[src];
            rotationalSpeed.y[dst] = rotationalSpeed.y[src];
        }
    }
    size.x[dst] = size.x[src];
    if (uses3DSize)
    {
        size.y[dst] = size.y[src];
        size.z[dst] = size.z[src];
    }
    if (usesCurrentSize)
    {
        currentSize.x[dst] = currentSize.x[src];
        if (uses3DSize)
        {
            currentSize.y[dst] = currentSize.y[src];
            currentSize.z[dst] = currentSize.z[src];
        }
    }
    if (usesSpeedModifier)
        speedModifier[dst] = speedModifier[src];
    color[dst] = color[src];
    randomSeed[dst] = randomSeed[src];
    agePercent[dst] = agePercent[src];
    invStartLifetime[dst] = invStartLifetime[src];
    for (int i = 0; i < numEmitAccumulators; ++i)
        emitAccumulator[i][dst] = emitAccumulator[i][src];
    if (usesLights)
        hasLight.set(dst, hasLight.test(src));
    // Copies maxPoints points, whatever number is in use, so with long trails this is the costly
    // part of a move.
    if (usesTrails)
        trails.Assign(dst, src);
    if (usesParentRandomSeed)
        parentRandomSeed[dst] = parentRandomSeed[src];
    for (int s = 0; s < 2; ++s)
        if (usesCustomData[s])
            for (int k = 0; k < 4; ++k)
                customData[s][k][dst] = customData[s][k][src];
}

// Gathers `count` particles from index `first` on into single structures. Attributes that are not
// stored mostly get defaults, such as an upward axis or zero initial velocity, so readers need not
// check the flags for them.
void ParticleSystemParticles::CopyToArrayAOS(ParticleSystemParticle* out, int count, size_t first) const
{
    for (int n = 0; n < count; ++n)
    {
        const size_t i = first + size_t(n);
        ParticleSystemParticle& p = out[n];
        p.position = Vector3f(position.x[i], position.y[i], position.z[i]);
        p.velocity = Vector3f(velocity.x[i], velocity.y[i], velocity.z[i]);
        p.animatedVelocity = Vector3f(animatedVelocity.x[i], animatedVelocity.y[i], animatedVelocity.z[i]);
        p.initialVelocity = usesInitialVelocity
                                ? Vector3f(initialVelocity.x[i], initialVelocity.y[i], initialVelocity.z[i])
                                : Vector3f(0.0f, 0.0f, 0.0f);
        p.axisOfRotation = usesAxisOfRotation ? Vector3f(axisOfRotation.x[i], axisOfRotation.y[i], axisOfRotation.z[i])
                                              : Vector3f(0.0f, 1.0f, 0.0f);
        p.rotation = uses3DRotation ? Vector3f(rotation.x[i], rotation.y[i], rotation.z[i])
                                    : Vector3f(0.0f, 0.0f, rotation.z[i]);
        if (usesRotationalSpeed)
            p.rotationalSpeed = uses3DRotation
                                    ? Vector3f(rotationalSpeed.x[i], rotationalSpeed.y[i], rotationalSpeed.z[i])
                                    : Vector3f(0.0f, 0.0f, rotationalSpeed.z[i]);
        // Uniform sizes are stored in x alone and spread over the three components.
        p.size = uses3DSize ? Vector3f(size.x[i], size.y[i], size.z[i]) : Vector3f(size.x[i], size.x[i], size.x[i]);
        p.color = color[i];
        p.randomSeed = randomSeed[i];
        // Age is stored in percent and lifetime as its inverse. At 25% with an inverse of 0.5, the
        // remaining time is (1 - 0.25) / 0.5 = 1.5 s of 2 s. Past 100% the result turns negative.
        p.remainingLifetime = (1.0f + agePercent[i] * -0.01f) / invStartLifetime[i];
        p.startLifetime = 1.0f / invStartLifetime[i];
        for (int k = 0; k < 2; ++k)
            p.emitAccumulator[k] = k < numEmitAccumulators ? emitAccumulator[k][i] : 0.0f;
    }
}

// Refills the whole channel, so calling it again replaces existing axes with (0, 1, 0). The other
// unguarded setters below also overwrite what they fill.
void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    usesAxisOfRotation = true;
    SizeAndFill3(axisOfRotation, array_size(), array_capacity(), 0.0f, 1.0f, 0.0f);
}

void ParticleSystemParticles::SetUsesRotationalSpeed()
{
    usesRotationalSpeed = true;
    const size_t count = array_size(), capacity = array_capacity();
    SizeAndFill(rotationalSpeed.z, count, capacity, 0.0f);
    if (uses3DRotation)
    {
        SizeAndFill(rotationalSpeed.x, count, capacity, 0.0f);
        SizeAndFill(rotationalSpeed.y, count, capacity, 0.0f);
    }
}

// Existing particles keep their z rotation and get 0 for x and y.
void ParticleSystemParticles::SetUses3DRotation()
{
    uses3DRotation = true;
    const size_t count = array_size(), capacity = array_capacity();
    SizeAndFill(rotation.x, count, capacity, 0.0f);
    SizeAndFill(rotation.y, count, capacity, 0.0f);
    // With the flag raised, the x and y speeds count as in use too and need storage before the
    // next resize or copy reaches them.
    if (usesRotationalSpeed)
        SetUsesRotationalSpeed();
}

void ParticleSystemParticles::SetUses3DSize()
{
    uses3DSize = true;
    const size_t count = array_size(), capacity = array_capacity();
    // Copies x into y and z, so particles that were uniform keep their shape when the store
    // changes to three sizes.
    auto copyX = [&](ParticleChannel3& c)
    {
        SizeAndFill(c.y, count, capacity, 0.0f);
        SizeAndFill(c.z, count, capacity, 0.0f);
        for (size_t i = 0; i < count; ++i)
            c.y[i] = c.z[i] = c.x[i];
    };
    copyX(size);
    if (usesCurrentSize)
        copyX(currentSize);
}

// The channel starts at 0, and readers such as the trail width prefer it over `size` once the flag
// is set, so it has to be computed before the particles are drawn.
void ParticleSystemParticles::SetUsesCurrentSize()
{
    usesCurrentSize = true;
    const size_t count = array_size(), capacity = array_capacity();
    SizeAndFill(currentSize.x, count, capacity, 0.0f);
    if (uses3DSize)
    {
        SizeAndFill(currentSize.y, count, capacity, 0.0f);
        SizeAndFill(currentSize.z, count, capacity, 0.0f);
    }
}

void ParticleSystemParticles::SetUsesInitialVelocity()
{
    usesInitialVelocity = true;
    SizeAndFill3(initialVelocity, array_size(), array_capacity(), 0.0f, 0.0f, 0.0f);
}

void ParticleSystemParticles::SetUsesNoiseSum()
{
    usesNoiseSum = true;
    SizeAndFill3(noiseSum, array_size(), array_capacity(), 0.0f, 0.0f, 0.0f);
}

void ParticleSystemParticles::SetUsesNoiseImpulse()
{
    usesNoiseImpulse = true;
    SizeAndFill3(noiseImpulse, array_size(), array_capacity(), 0.0f, 0.0f, 0.0f);
}

// Starts at 1, unlike the zero-filled velocity and noise channels above.
void ParticleSystemParticles::SetUsesSpeedModifier()
{
    usesSpeedModifier = true;
    SizeAndFill(speedModifier, array_size(), array_capacity(), 1.0f);
}

void ParticleSystemParticles::SetUsesParentRandomSeed()
{
    usesParentRandomSeed = true;
    SizeAndFill(parentRandomSeed, array_size(), array_capacity(), 0u);
}

// `stream` must be 0 or 1, and each stream has four float channels.
void ParticleSystemParticles::SetUsesCustomData(int stream)
{
    usesCustomData[stream] = true;
    for (int k = 0; k < 4; ++k)
        SizeAndFill(customData[stream][k], array_size(), array_capacity(), 0.0f);
}

// Fills just the accumulators that are being added, so those in use keep their values; going from
// 1 to 2 touches index 1 alone. The array has two places, which limits `count`. The stored number
// changes last because the loop starts from its old value.
void ParticleSystemParticles::SetUsesEmitAccumulator(int count)
{
    for (int i = numEmitAccumulators; i < count; ++i)
        SizeAndFill(emitAccumulator[i], array_size(), array_capacity(), 0.0f);
    numEmitAccumulators = count;
}

// Repeating the current state changes nothing, so recorded events survive. Switching off empties
// the list.
void ParticleSystemParticles::SetUsesCollisionEvents(bool on)
{
    if (on == usesCollisionEvents)
        return;
    usesCollisionEvents = on;
    if (!on)
        collisionEvents.resize_buffer(0);
}

// Switching on starts with each particle marked as outside, since switching off resets the bit
// count to 0 and makes the bits new again.
void ParticleSystemParticles::SetUsesTriggerEvents(bool on)
{
    if (on == usesTriggerEvents)
        return;
    usesTriggerEvents = on;
    if (on)
        insideTrigger.resize(array_size(), false);
    else
        insideTrigger.free_storage();
}

// The early return keeps existing marks when called again. The bits cover the capacity, in line
// with array_reserve, so particles added within it already have one.
void ParticleSystemParticles::SetUsesLights()
{
    if (usesLights)
        return;
    usesLights = true;
    hasLight.resize(array_capacity(), false);
}

// Allocates rings for the full capacity at once, because array_reserve returns early while the
// capacity suffices and would not create them later.
void ParticleSystemParticles::SetUsesTrails()
{
    if (usesTrails)
        return;
    usesTrails = true;
    trails.Reallocate(array_capacity(), ParticleTrails::kKeepMaxPoints);
}
