/*
 * Moves upright capsules through a scene by sweeping them instead of simulating them. Move hands
 * the displacement to Attempt, which splits it into an upward, a sideways and a downward Pass,
 * each built on SweepOnce. Walking lifts the capsule by the step offset first, and if it then
 * lands too high the whole attempt is repeated without the lift. Hits collect in m_PendingHits and
 * are reported only for the attempt that counts. m_Position is the controller's true place, and
 * the kinematic actor is set to follow it. The manager lists the controllers and finds them by
 * their actor.
 */
#include "Platform/PhysicsKit/CharacterKit.h"

#include <algorithm>
#include <cmath>

namespace physkit
{
namespace
{
Vec3 Add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Mul(const Vec3& a, float s)
{
    return Vec3{a.x * s, a.y * s, a.z * s};
}
float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
float Length(const Vec3& a)
{
    return std::sqrt(Dot(a, a));
}

// Lengths below this count as zero, which keeps the divisions that normalise vectors away from
// zero.
constexpr float kTiny = 1e-6f;
// Limits how many surfaces one sliding pass can deal with; motion still left after that is
// dropped.
constexpr int kSlideIterations = 4;
// Slack for rounding when the landing height is compared with the step offset.
constexpr float kStepTolerance = 1e-3f;
// Internal: an attempt that must be redone without the step lift.
constexpr uint32_t kStepRejected = 0x80000000u;

// The kit's capsules lie along X; controllers stand along Y.
Pose UprightPose(const Vec3& centre)
{
    Pose pose;
    // A quarter turn about Z, which takes the X axis to Y: both values are the sine and cosine of
    // half of 90 degrees.
    pose.q = Quat{0.0f, 0.0f, 0.70710678f, 0.70710678f};
    pose.p = centre;
    return pose;
}

Vec3 ToFloat(const ExtendedVec3& v)
{
    return Vec3{float(v.x), float(v.y), float(v.z)};
}

// What a controller's sweep may hit: never itself nor triggers; controllers
// through the pair filter; everything else through the caller's pre-filter.
class SweepFilter : public QueryFilterCallback
{
public:
    SweepFilter(const Controller& self, const ControllerFilters& filters) : m_Self(self), m_Filters(filters) {}
    QueryHitType PreFilter(const FilterData& data, const Shape& shape, const Actor& actor) override
    {
        if (&actor == m_Self.GetActor() || (shape.GetFlags() & kShapeTrigger) != 0)
            return QueryHitType::kNone;
        // Controllers have actors made by CreateRigidDynamic, so a move meets other controllers
        // only if dynamic bodies are asked for.
        uint32_t kind = actor.IsDynamic() ? kControllerQueryDynamic : kControllerQueryStatic;
        if ((m_Filters.flags & kind) == 0)
            return QueryHitType::kNone;
        // Another controller that passes the pair filter still goes on to the caller's pre-filter
        // below.
        if (Controller* other = m_Self.GetManager().FromActor(&actor))
            if (m_Filters.cctFilterCallback != nullptr && !m_Filters.cctFilterCallback->Filter(m_Self, *other))
                return QueryHitType::kNone;
        if ((m_Filters.flags & kControllerQueryPreFilter) != 0 && m_Filters.filterCallback != nullptr &&
            m_Filters.filterCallback->PreFilter(data, shape, actor) == QueryHitType::kNone)
            return QueryHitType::kNone;
        // Any answer of the caller's pre-filter other than kNone ends up as a blocking hit.
        return QueryHitType::kBlock;
    }

private:
    const Controller& m_Self;
    const ControllerFilters& m_Filters;
};
} // namespace

bool CapsuleControllerDesc::IsValid() const
{
    // Height is the straight part between the two round ends, so the capsule is 2 * radius +
    // height tall and a step may not exceed that. With radius 0.5 and height 1 the limit is 2. A
    // NaN in a compared field fails its comparison and is refused too.
    return scaleCoeff >= 0.0f && volumeGrowth >= 1.0f && density >= 0.0f && slopeLimit >= 0.0f &&
           stepOffset >= 0.0f && contactOffset > 0.0f && material != nullptr && radius > 0.0f && height > 0.0f &&
           stepOffset <= 2.0f * radius + height;
}

Controller::Controller(ControllerManager& manager, const CapsuleControllerDesc& desc)
    : userData(desc.userData), m_Manager(&manager), m_Desc(desc), m_Position(desc.position), m_Radius(desc.radius),
      m_Height(desc.height)
{
}

Controller::~Controller() = default;

// Leaves the manager's list before the actor goes, so FromActor can no longer return this
// controller. The object deletes itself, so the caller's pointer is invalid afterwards.
void Controller::Release()
{
    std::vector<Controller*>& list = m_Manager->m_Controllers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_Actor != nullptr)
        m_Actor->Release();
    delete this;
}

// Places the controller without a sweep, so nothing stops it from ending up inside other shapes.
void Controller::SetPosition(const ExtendedVec3& position)
{
    m_Position = position;
    SyncActor();
}

void Controller::SetRadius(float radius)
{
    // A value that is not positive is ignored and the old radius stays. The centre does not move,
    // so a larger capsule grows towards the ground as well.
    if (radius > 0.0f)
        m_Radius = radius;
    UpdateGeometry();
}

void Controller::SetHeight(float height)
{
    if (height > 0.0f)
        m_Height = height;
    UpdateGeometry();
}

void Controller::UpdateGeometry()
{
    // The capsule geometry takes half the straight length, as in CreateController and SweepOnce.
    if (m_Shape != nullptr)
        m_Shape->SetGeometry(Geometry::Capsule(m_Radius, m_Height * 0.5f));
}

void Controller::SyncActor()
{
    if (m_Actor != nullptr)
        m_Actor->SetGlobalPose(UprightPose(ToFloat(m_Position)), false);
}

bool Controller::SweepOnce(const Vec3& from, const Vec3& dir, float distance, const ControllerFilters& filters,
                           QueryHit& hit) const
{
    SweepFilter filter(*this, filters);
    FilterData none;
    QueryResult result;
    // Uses the current radius and height, not those of the description, so changes made by the
    // setters count from the next sweep.
    m_Manager->m_Scene->Sweep(Geometry::Capsule(m_Radius, m_Height * 0.5f), UprightPose(from), dir, distance,
                              filters.data != nullptr ? *filters.data : none, &filter, result);
    if (!result.hasBlock)
        return false;
    hit = result.block;
    // The normal faces the capsule.
    if (Dot(hit.normal, dir) > 0.0f)
        hit.normal = Mul(hit.normal, -1.0f);
    return true;
}

void Controller::Report(const QueryHit& hit)
{
    UserControllerHitReport* report = m_Desc.reportCallback;
    if (report == nullptr)
        return;
    ControllerHit base;
    base.controller = this;
    base.worldPos = ExtendedVec3{hit.position.x, hit.position.y, hit.position.z};
    base.worldNormal = hit.normal;
    // Direction and length describe the whole requested move, not the up, side or down part that
    // met the obstacle.
    base.dir = m_MoveDirection;
    base.length = m_MoveLength;
    if (Controller* other = m_Manager->FromActor(hit.actor))
    {
        ControllersHit h;
        static_cast<ControllerHit&>(h) = base;
        h.other = other;
        report->OnControllerHit(h);
        return;
    }
    ControllerShapeHit h;
    static_cast<ControllerHit&>(h) = base;
    h.shape = hit.shape;
    h.actor = hit.actor;
    report->OnShapeHit(h);
}

// Moves the position along the motion until blocked, sliding if asked, and returns whether
// anything was hit. The progress in covered is measured along the original direction, so sideways
// sliding does not count towards it.
bool Controller::Pass(Vec3& position, const Vec3& motion, bool slide, bool horizontalNormals,
                      const ControllerFilters& filters, float& covered, QueryHit* lastHit)
{
    covered = 0.0f;
    float total = Length(motion);
    if (total < kTiny)
        return false;
    Vec3 along = Mul(motion, 1.0f / total);
    const float gap = m_Desc.contactOffset;
    bool hitSomething = false;
    Vec3 remaining = motion;
    for (int i = 0; i < (slide ? kSlideIterations : 1); ++i)
    {
        float length = Length(remaining);
        if (length < kTiny)
            break;
        Vec3 dir = Mul(remaining, 1.0f / length);
        QueryHit hit;
        // Sweeps further than the motion by the contact gap, so a surface just beyond the end
        // point is noticed and the gap to it is kept.
        if (!SweepOnce(position, dir, length + gap, filters, hit))
        {
            position = Add(position, remaining);
            covered += length * Dot(dir, along);
            break;
        }
        hitSomething = true;
        if (lastHit != nullptr)
            *lastHit = hit;
        float advance = 0.0f;
        // A negative distance is the depth of an overlap. The capsule is pushed out by that depth
        // and does not advance in this round; a sliding pass tries the motion again in the next
        // one.
        if (hit.distance < 0.0f)
            position = Add(position, Mul(hit.normal, -hit.distance)); // started inside: push out first
        else
        {
            // Keep the gap along the normal, not along the (possibly grazing) direction.
            float facing = std::max(-Dot(dir, hit.normal), 0.1f);
            // With a gap of 0.1, a head-on hit stops 0.1 early, and one with facing 0.5 stops 0.2
            // early. The floor of 0.1 on facing limits this to ten gaps. The result is never
            // negative, so the capsule does not back away, and never longer than the motion left.
            advance = std::min(std::max(hit.distance - gap / facing, 0.0f), length);
        }
        position = Add(position, Mul(dir, advance));
        covered += advance * Dot(dir, along);
        m_PendingHits.push_back(hit);
        if (!slide)
            break;
        remaining = Sub(remaining, Mul(dir, advance));
        Vec3 n = hit.normal;
        if (horizontalNormals)
        {
            // Walls and too-steep slopes slide sideways only: the capsule never climbs by sliding.
            n.y = 0.0f;
            float l = Length(n);
            // A flat floor or ceiling has no sideways part in its normal, so there is no direction
            // to slide in and the pass ends.
            if (l < kTiny)
                break;
            n = Mul(n, 1.0f / l);
        }
        float into = Dot(remaining, n);
        // Takes out only the part that runs into the surface: (1, 0, -1) against the normal (0, 0,
        // 1) becomes (1, 0, 0). Motion that already leads away is kept.
        if (into < 0.0f)
            remaining = Sub(remaining, Mul(n, into));
    }
    return hitSomething;
}

uint32_t Controller::Move(const Vec3& displacement, float minDistance, float /*elapsedTime*/,
                          const ControllerFilters& filters)
{
    float length = Length(displacement);
    // A move that is too short does nothing at all: no sweep, no reports and no collision flags.
    if (length < minDistance || length < kTiny)
        return 0;
    m_MoveDirection = Mul(displacement, 1.0f / length);
    m_MoveLength = length;
    const Vec3 start = ToFloat(m_Position);
    // Both attempts begin at the same start. A rejected one returns before it writes m_Position,
    // and the second clears the hits of the first, so nothing of the rejected try remains.
    uint32_t flags = Attempt(start, displacement, true, filters);
    if (flags & kStepRejected)
        flags = Attempt(start, displacement, false, filters);
    // Reports are sent once the final position is known, so a lifted try that was given up never
    // reaches the callback.
    for (const QueryHit& hit : m_PendingHits)
        Report(hit);
    m_PendingHits.clear();
    SyncActor();
    return flags;
}

uint32_t Controller::Attempt(const Vec3& start, const Vec3& displacement, bool climb, const ControllerFilters& filters)
{
    m_PendingHits.clear();
    uint32_t flags = 0;
    const Vec3 up{0.0f, 1.0f, 0.0f}, down{0.0f, -1.0f, 0.0f};
    float vertical = displacement.y;
    Vec3 side{displacement.x, 0.0f, displacement.z};
    bool hasSide = Length(side) > kTiny;
    Vec3 position = start;

    // Up: the upward motion plus, when walking, the step offset to climb by.
    float rise = std::max(vertical, 0.0f);
    // Only a move with a sideways part is lifted, so jumping or falling straight does not climb.
    float lift = hasSide && climb ? m_Desc.stepOffset : 0.0f;
    float lifted = 0.0f;
    if (rise + lift > 0.0f)
    {
        float covered = 0.0f;
        // The flag is set only if the requested rise itself was cut short. With rise 0 and lift
        // 0.3, a ceiling reached after 0.2 just leaves a lift of 0.2.
        if (Pass(position, Mul(up, rise + lift), false, false, filters, covered, nullptr) && rise > 0.0f &&
            covered < rise)
            flags |= kControllerCollisionUp;
        lifted = std::max(covered - rise, 0.0f);
    }
    if (hasSide)
    {
        float covered = 0.0f;
        if (Pass(position, side, true, true, filters, covered, nullptr))
            flags |= kControllerCollisionSides;
    }
    // Down: the downward motion plus what the step lift added.
    float fall = std::max(-vertical, 0.0f) + lifted;
    if (fall > 0.0f)
    {
        float covered = 0.0f;
        QueryHit ground;
        if (Pass(position, Mul(down, fall), false, false, filters, covered, &ground))
        {
            flags |= kControllerCollisionDown;
            // Landing on something higher above the ground left than the step
            // offset (the edge of a tall step) is no step: walk without lifting.
            float groundLeft = start.y - m_Height * 0.5f - m_Radius - m_Desc.contactOffset;
            if (lifted > 0.0f && ground.position.y - groundLeft > m_Desc.stepOffset + kStepTolerance)
                return flags | kStepRejected;
        }
    }
    m_Position = ExtendedVec3{position.x, position.y, position.z};
    return flags;
}

ControllerManager::~ControllerManager() = default;

Controller* ControllerManager::CreateController(const CapsuleControllerDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    Shape* shape = m_Physics->CreateShape(Geometry::Capsule(desc.radius, desc.height * 0.5f), *desc.material,
                                          kShapeSimulation | kShapeSceneQuery);
    if (shape == nullptr)
        return nullptr;
    Controller* controller = new Controller(*this, desc);
    Actor* actor = m_Physics->CreateRigidDynamic(UprightPose(ToFloat(desc.position)));
    // Kinematic, so the simulation does not push the body about; it goes where SyncActor puts it.
    actor->SetKinematic(true);
    actor->AttachShape(*shape);
    m_Scene->AddActor(*actor);
    controller->m_Actor = actor;
    controller->m_Shape = shape;
    m_Controllers.push_back(controller);
    return controller;
}

// Returns null for null and for actors that belong to no controller, which is how callers tell
// controllers from other bodies. It searches the whole list each time.
Controller* ControllerManager::FromActor(const Actor* actor) const
{
    if (actor == nullptr)
        return nullptr;
    for (Controller* controller : m_Controllers)
        if (controller->m_Actor == actor)
            return controller;
    return nullptr;
}

void ControllerManager::Release()
{
    // Each Release removes its controller from this list, so the loop takes the last one until
    // none is left instead of iterating over a list that changes.
    while (!m_Controllers.empty())
        m_Controllers.back()->Release();
    delete this;
}

// The caller ends the manager with Release, which also releases the controllers still in it.
ControllerManager* CreateControllerManager(Physics& physics, Scene& scene)
{
    return new ControllerManager(physics, scene);
}
} // namespace physkit
