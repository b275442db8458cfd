#pragma once
// Culling groups: script-owned sets of bounding spheres culled with a camera.
// Each sphere keeps a state byte (bit 7 visible, bits 0-6 its distance band
// from a reference point); after the target camera's cull the spheres whose
// state changed go to the group's script object as events, those that became
// visible first, then the rest.
//
//   CullingGroup* group = new CullingGroup(scriptObject);
//   group->SetBoundingSpheres(spheres, count);
//   group->SetTargetCamera(camera.GetInstanceID());
//   group->SetEnabled(true);
//   // every Camera::Cull: CullingGroupManager::Get()->CullAndSendEvents(scp, cameraID, output, fence)
//
// Culling runs as jobs completed inside the cull; events go out on the main thread.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <vector>

class Transform;
struct CullingOutput;
struct SceneCullingParameters;

struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t pad0, pad1;
};
static_assert(sizeof(CullingGroupEvent) == 8, "events are 8-byte records for the script side");

class CullingGroup
{
public:
    enum
    {
        kVisibleBit = 0x80,
        kBandMask = 0x7F
    };
    // The script side's SendEvents (the group's script object, events, count).
    typedef void SendEventsCallback(void* scriptObject, const CullingGroupEvent* events, int count);
    static void SetSendEventsCallback(SendEventsCallback* callback);

    explicit CullingGroup(void* scriptObject = nullptr);
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Enabled groups are in the manager's list; disabling moves the last one into the gap.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_ManagerIndex >= 0; }
    int GetManagerIndex() const { return m_ManagerIndex; }

    void SetTargetCamera(int cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int GetTargetCamera() const { return m_TargetCamera; }
    // Centre and radius per sphere; states of new spheres start at 0.
    void SetBoundingSpheres(const Vector4f* spheres, int count);
    int GetSphereCount() const { return int(m_Spheres.size()); }
    const Vector4f* GetSpheres() const { return m_Spheres.data(); }
    uint8_t GetState(int index) const { return m_CurrentStates[size_t(index)]; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }

    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(PPtr<Transform> transform) { m_ReferenceTransform = transform; }
    // The transform's world position when it resolves, else the point.
    Vector3f GetEffectiveDistanceReferencePoint() const;
    // Squared distances (minus the squared radius) past which a sphere is in the next band.
    void SetDistanceBands(const float* thresholds, int count);
    const std::vector<float>& GetDistanceBands() const { return m_Thresholds; }
    // False: spheres past the last threshold are reported invisible.
    void SetKeepLastBand(bool keep) { m_KeepLastBand = keep; }
    bool GetKeepLastBand() const { return m_KeepLastBand; }

    void NotifyVisible();
    void NotifyInvisible();
    void SendEvents(const CullingGroupEvent* events, int count);

private:
    void* m_ScriptObject;
    int m_ManagerIndex = -1;
    int m_TargetCamera = 0;
    std::vector<Vector4f> m_Spheres;
    std::vector<uint8_t> m_CurrentStates;
    std::vector<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    std::vector<float> m_Thresholds;
    bool m_KeepLastBand = false;
    std::vector<CullingGroupEvent> m_Events;

    friend class CullingGroupManager;
};

class CullingGroupManager
{
public:
    static void InitializeClass();
    static void CleanupClass();
    // Null outside the runtime's lifetime.
    static CullingGroupManager* Get();

    // Culls every group (bands for all, visibility for the camera's own), then
    // sends the camera's groups their events.
    void CullAndSendEvents(const SceneCullingParameters& scp, int cameraInstanceID, CullingOutput& output,
                           const JobFence& dependency);
    const std::vector<CullingGroup*>& GetGroups() const { return m_Groups; }

private:
    friend class CullingGroup;
    std::vector<CullingGroup*> m_Groups;
};

// Schedules the culling of all groups into fence (nothing for no spheres).
void ScheduleCullingAllGroups(JobFence& fence, const SceneCullingParameters& scp, int cameraInstanceID,
                              CullingOutput& output, const std::vector<CullingGroup*>& groups,
                              const JobFence& dependency);
