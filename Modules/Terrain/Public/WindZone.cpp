/*
 * Works out the wind at a box by adding up what each listed zone contributes. Zones enter and
 * leave one shared manager through AddToManager and RemoveFromManager; it keeps bare pointers and
 * owns none of them, so a zone has to be removed before it dies. A force query takes one wind time
 * for all zones, and each zone turns it into a pulse, scales that by its fade and applies it along
 * its direction. The vector query uses direction and main strength alone, without pulse or time.
 */
#include "Modules/Terrain/Public/WindZone.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <cmath>

namespace wind_zone_detail
{
WindManager* s_WindManager = nullptr;

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace wind_zone_detail

using namespace wind_zone_detail;

WindZone::WindZone(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The class gives its fields no initial values, so they are first set here.
    Reset();
}

WindZone::~WindZone() {}

void WindZone::Reset()
{
    Super::Reset();
    m_Mode = kDirectional;
    m_Radius = 20.0f;
    m_WindMain = 1.0f;
    m_WindTurbulence = 1.0f;
    m_WindPulseMagnitude = 0.5f;
    m_WindPulseFrequency = 0.01f;
}

template <class TransferFunction> void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The mode is not range-checked: any value other than kDirectional takes the spherical paths
    // below, while the manager's vector query compares modes exactly.
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

void WindZone::AddToManager()
{
    WindManager::GetInstance().AddZone(*this);
}

void WindZone::RemoveFromManager()
{
    WindManager::GetInstance().RemoveZone(*this);
}

// Falls with the squared distance, so it stays strong until near the edge: with radius 20 and a
// box 10 away it is 1 - 100/400 = 0.75. A zero radius gives minus infinity or NaN, which is why
// callers test !(fade > 0) rather than fade <= 0.
float WindZone::Fade(const AABB& box) const
{
    Transform* transform = QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    return 1.0f - CalculateSqrDistance(position, box) / (m_Radius * m_Radius);
}

Vector3f WindZone::Direction(const AABB& box) const
{
    Transform* transform = QueryComponent<Transform>();
    if (m_Mode == kDirectional)
        return NormalizeOrZero(transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                                    : Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f& center = box.GetCenter();
    const Vector3f& extent = box.GetExtent();
    // The centre raised by a quarter of the box's full height.
    const Vector3f target(center.x, center.y + ((center.y + extent.y) - (center.y - extent.y)) * 0.25f, center.z);
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f();
    // With centre y 5 and extent y 4 the target is at y 7. A zone exactly at the target gets a
    // zero direction: no force, though its turbulence still counts.
    return NormalizeOrZero(target - position);
}

// The fade only decides whether the box is reached; it does not weaken the strength in w. On
// false, out is left untouched.
bool WindZone::ComputeWindVector(const AABB& box, Vector4f& out) const
{
    if (m_Mode != kDirectional && !(Fade(box) > 0.0f))
        return false;
    const Vector3f direction = Direction(box);
    out = Vector4f(direction, m_WindMain);
    return true;
}

Vector4f WindZone::ComputeWindForce(const AABB& box, float time) const
{
    const Vector3f& center = box.GetCenter();
    // Position shifts the phase, so boxes 10 units apart along x or z are one radian apart and do
    // not sway in step. At frequency 0.01 the first cosine repeats every 200 seconds.
    const float phase = center.z * 0.1f + (center.x * 0.1f + time * 3.1415927f * m_WindPulseFrequency);
    // 0.333, not one third.
    float pulse =
        m_WindPulseMagnitude * ((std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f) + 1.0f;
    if (m_Mode != kDirectional)
    {
        const float fade = Fade(box);
        if (!(fade > 0.0f))
            return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        // Scaling the pulse fades force and turbulence together, since both are multiplied by it
        // below.
        pulse *= fade;
    }
    return Vector4f(pulse * (Direction(box) * m_WindMain), pulse * m_WindTurbulence);
}

WindManager& WindManager::GetInstance()
{
    // Creates the manager on demand, so a zone may be added before the module's initializer has
    // run.
    if (s_WindManager == nullptr)
        InitializeWindManager(nullptr);
    return *s_WindManager;
}

void WindManager::AddZone(WindZone& zone)
{
    // A zone listed twice would be counted twice in the sums.
    if (std::find(m_Zones.begin(), m_Zones.end(), &zone) == m_Zones.end())
        m_Zones.push_back(&zone);
}

void WindManager::RemoveZone(WindZone& zone)
{
    auto found = std::find(m_Zones.begin(), m_Zones.end(), &zone);
    if (found != m_Zones.end())
        m_Zones.erase(found);
}

Vector4f WindManager::ComputeWindForce(const AABB& box) const
{
    TimeManager* time = GetTimeManagerPtr();
    // Stays in double until the offset is applied, and only the result is narrowed to float.
    // Without a time manager the time is 0 and the pulse depends on position alone.
    double windTime = 0.0;
    if (time != nullptr)
        windTime = time->GetFrameTime() + (double(time->GetTimeSinceLevelLoad()) - time->GetActiveTime());
    return ComputeWindForce(box, float(windTime));
}

// Opposing zones cancel in xyz, but their turbulence in w still adds up. With no zones the result
// is zero.
Vector4f WindManager::ComputeWindForce(const AABB& box, float time) const
{
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (const WindZone* zone : m_Zones)
    {
        const Vector4f force = zone->ComputeWindForce(box, time);
        sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
    }
    return sum;
}

Vector3f WindManager::ComputeWindVector(const AABB& box, int mode) const
{
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (const WindZone* zone : m_Zones)
    {
        Vector4f v;
        // Direction times main strength: direction (1, 0, 0) with strength 2 adds (2, 0, 0).
        if (zone->GetMode() == mode && zone->ComputeWindVector(box, v))
            sum += Vector3f(v.x * v.w, v.y * v.w, v.z * v.w);
    }
    return sum;
}

void InitializeWindManager(void*)
{
    // Both GetInstance and the registered initializer come here; a second manager would lose the
    // zones already listed.
    if (s_WindManager == nullptr)
        s_WindManager = new (kMemWind, 16, __FILE__, __LINE__) WindManager();
}

void CleanupWindManager(void*)
{
    if (s_WindManager != nullptr)
        ORRERY_DELETE(s_WindManager, kMemWind);
}

void RegisterModule_Wind()
{
    RegisterRuntimeInitializeAndCleanup::Register(InitializeWindManager, CleanupWindManager, 0, nullptr);
}
ORRERY_REGISTER_STATIC_MODULE(Wind)

IMPLEMENT_REGISTER_CLASS(WindZone)
IMPLEMENT_OBJECT_SERIALIZE(WindZone)
