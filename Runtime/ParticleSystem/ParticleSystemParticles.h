#pragma once
// The particle store: every live particle of one system as a structure of
// arrays, one 16-byte-aligned array per scalar channel, so kernels work on four
// particles per vector operation. Optional channels exist only after their
// SetUses... call; a channel that is off is neither read nor written.
//
//   ParticleSystemParticles store(kMemParticles);
//   store.array_reserve(32);                 // exact, no spare room
//   store.array_resize(5);                   // count 5 in every channel that is on
//   store.SetUses3DSize();                   // size y, z become copies of x
//   store.element_assign(0, 4);              // kill 0: the last moves in ...
//   store.array_resize(4);                   // ... and the count shrinks
//
// One thread at a time changes a store: the main thread before its system's job
// runs, or that job. refCount is the only shared member (atomic add).
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <cstdint>

template <class T> using ParticleChannel = dynamic_array<T, 16>;

// Three float channels x, y, z.
struct ParticleChannel3
{
    explicit ParticleChannel3(MemLabelId label) : x(label), y(label), z(label) {}
    ParticleChannel<float> x, y, z;
};

// One bit per particle.
class ParticleBitset
{
public:
    explicit ParticleBitset(MemLabelId label) : m_Words(label) {}
    size_t size() const { return m_Bits; }
    // Keeps existing bits; new ones take value.
    void resize(size_t bits, bool value = false);
    void free_storage();
    bool test(size_t index) const { return (m_Words[index >> 5] >> (index & 31)) & 1u; }
    void set(size_t index, bool value);

private:
    ParticleChannel<uint32_t> m_Words;
    size_t m_Bits = 0;
};

struct ParticleCollisionEvent
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t rigidbodyInstanceID;
};

struct TriggerEvents
{
    explicit TriggerEvents(MemLabelId label) : inside(label), outside(label), enter(label), exit(label) {}
    void Clear();
    ParticleChannel<uint32_t> inside, outside, enter, exit;
};

// Rings of trail points, one ring of maxPoints per particle slot.
struct ParticleTrails
{
    explicit ParticleTrails(MemLabelId label)
        : points(label), headIndex(label), startIndex(label), pointCount(label), m_Label(label)
    {
    }
    static constexpr uint64_t kKeepMaxPoints = ~uint64_t(0);

    // maxPoints kKeepMaxPoints keeps the ring length (at least 4).
    void Reallocate(uint64_t count, uint64_t maxPoints);
    void Assign(uint64_t dst, uint64_t src);
    void ResetAll();
    void ResetTrail(uint64_t index);
    // Point j (oldest first) of particle i.
    const Vector4f& GetPoint(uint64_t particle, uint64_t j) const
    {
        return points[particle * maxPoints + (startIndex[particle] + j) % maxPoints];
    }
    bool HasAnyPoints() const;

    ParticleChannel<Vector4f> points;
    ParticleChannel<uint64_t> headIndex;
    ParticleChannel<uint64_t> startIndex;
    ParticleChannel<uint64_t> pointCount;
    uint64_t particleCapacity = 0;
    uint64_t maxPoints = 0;
    uint64_t vertexCount = 0;

private:
    MemLabelId m_Label;
};

// The 30-value record of one particle (CopyToArrayAOS).
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f rotationalSpeed;
    Vector3f size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 30 * 4, "the particle record is 30 words");

class ParticleSystemParticles
{
public:
    explicit ParticleSystemParticles(MemLabelId label);
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    size_t array_size() const { return position.x.size(); }
    size_t array_capacity() const { return position.x.capacity(); }
    void array_reserve(size_t n);
    void array_resize(size_t n);
    void element_assign(size_t dst, size_t src);
    void CopyToArrayAOS(ParticleSystemParticle* out, int count, size_t first) const;

    void SetUsesAxisOfRotation();
    void SetUsesRotationalSpeed();
    void SetUses3DRotation();
    void SetUses3DSize();
    void SetUsesCurrentSize();
    void SetUsesInitialVelocity();
    void SetUsesNoiseSum();
    void SetUsesNoiseImpulse();
    void SetUsesSpeedModifier();
    void SetUsesParentRandomSeed();
    void SetUsesCustomData(int stream);
    void SetUsesEmitAccumulator(int count);
    void SetUsesCollisionEvents(bool on);
    void SetUsesTriggerEvents(bool on);
    // The component's forms (ParticleSystem::SetUsesLights / SetUsesTrails).
    void SetUsesLights();
    void SetUsesTrails();

    // Adds delta to refCount; returns the new count.
    int AddRef(int delta)
    {
        // acq_rel: the last holder's frees must see every other holder's reads finished.
        return refCount.fetch_add(delta, std::memory_order_acq_rel) + delta;
    }

    MemLabelId label;
    ParticleChannel3 position;
    ParticleChannel3 velocity;
    ParticleChannel3 animatedVelocity;
    ParticleChannel3 initialVelocity;
    ParticleChannel3 axisOfRotation;
    ParticleChannel3 rotation;
    ParticleChannel3 rotationalSpeed;
    ParticleChannel3 size;
    ParticleChannel3 currentSize;
    ParticleChannel<ColorRGBA32> color;
    ParticleChannel<uint32_t> randomSeed;
    ParticleChannel<uint32_t> parentRandomSeed;
    ParticleChannel<float> agePercent;
    ParticleChannel<float> invStartLifetime;
    ParticleChannel3 noiseSum;
    ParticleChannel3 noiseImpulse;
    ParticleChannel<float> speedModifier;
    ParticleChannel<float> emitAccumulator[2];
    ParticleBitset hasLight;
    ParticleChannel<ParticleCollisionEvent> collisionEvents;
    TriggerEvents triggerEvents;
    ParticleBitset insideTrigger;
    ParticleTrails trails;
    ParticleChannel<float> customData[2][4];

    bool usesAxisOfRotation = false;
    bool usesRotationalSpeed = false;
    bool usesCurrentSize = false;
    bool uses3DRotation = false;
    bool uses3DSize = false;
    bool usesInitialVelocity = false;
    bool usesNoiseSum = false;
    bool usesNoiseImpulse = false;
    bool usesSpeedModifier = false;
    bool usesLights = false;
    bool usesTrails = false;
    bool usesCustomData[2] = {false, false};
    bool usesCollisionEvents = false;
    bool usesTriggerEvents = false;
    bool usesParentRandomSeed = false;
    int32_t numEmitAccumulators = 0;
    std::atomic<int32_t> refCount{1};

private:
    // Calls f(array) for every scalar float channel that is on (not colour, seeds, bits, trails).
    template <class F> void ForEachFloatChannel(F&& f);
};

// n raised to the next multiple of m (a power of two).
inline size_t ParticleRoundUp(size_t n, size_t m)
{
    return (n + m - 1) & ~(m - 1);
}
