#pragma once
// Wind zones and the wind manager: the wind at a box is the sum of the zones.
// A directional zone blows along its Transform's forward axis everywhere; a
// spherical zone blows outward from its position and fades to nothing at its
// radius. Enabled zones on active game objects are listed with the manager.
//
//   WindZone* zone = AddComponent(*go, TypeOf<WindZone>());
//   zone->SetMode(WindZone::kSpherical); zone->SetRadius(10.0f);
//   Vector4f force = WindManager::GetInstance().ComputeWindForce(box);    // xyz force, w turbulence
//   Vector3f wind = WindManager::GetInstance().ComputeWindVector(box, WindZone::kDirectional);
//
// Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class WindZone : public Behaviour
{
    DECLARE_RUNTIME_CLASS(WindZone, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum WindZoneMode
    {
        kDirectional = 0,
        kSpherical = 1
    };

    WindZone(MemLabelId label, ObjectCreationMode mode);
    ~WindZone() override;

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    bool DoGUI(int, int, int) override { return false; }

    // The zone's direction and strength at the box; false when a spherical zone does not reach it.
    bool ComputeWindVector(const AABB& box, Vector4f& out) const;
    // The pulsing force (xyz) and turbulence (w) at the box at wind time t.
    Vector4f ComputeWindForce(const AABB& box, float time) const;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    void SetRadius(float radius) { m_Radius = radius; }
    void SetStrengths(float main, float turbulence)
    {
        m_WindMain = main;
        m_WindTurbulence = turbulence;
    }
    void SetPulse(float magnitude, float frequency)
    {
        m_WindPulseMagnitude = magnitude;
        m_WindPulseFrequency = frequency;
    }

private:
    // The fade of a spherical zone at the box; 0 or less (or NaN) does not reach it.
    float Fade(const AABB& box) const;
    Vector3f Direction(const AABB& box) const;

    int m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;
};

class WindManager
{
public:
    static WindManager& GetInstance();

    void AddZone(WindZone& zone);
    void RemoveZone(WindZone& zone);
    const dynamic_array<WindZone*>& GetZones() const { return m_Zones; }

    // At the time manager's frame time plus its scene-load offset.
    Vector4f ComputeWindForce(const AABB& box) const;
    Vector4f ComputeWindForce(const AABB& box, float time) const;
    Vector3f ComputeWindVector(const AABB& box, int mode) const;

private:
    WindManager() : m_Zones(kMemWind) {}
    friend void InitializeWindManager(void*);
    dynamic_array<WindZone*> m_Zones;
};

void InitializeWindManager(void*);
void CleanupWindManager(void*);
