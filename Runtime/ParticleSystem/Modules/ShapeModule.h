#pragma once
// The shape module: where a new particle starts and which way it first moves
// (spheres, hemispheres, cones, boxes, circles, edges, donuts, or the vertices,
// edges and triangles of a mesh source), the spin of the radius and arc that the
// looping modes follow, and the box a procedural system can fill from its shape.
//
//   modules.shape.type = ShapeModule::kSphere;
//   modules.shape.radius.value = 2.0f;                            // clamped: at least 0.01
//   modules.shape.Start(settings, state, store, emission, emitMatrix, first, true, n);
//   modules.shape.Update(settings, state, dt);                    // once per full step
//
// Settings, seeding and clean-up on the main thread; Start and Update in the
// system's update job (the main thread changes settings only after completing it).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Mesh;
class MeshRenderer;
class Object;
class SharedMeshData;
struct SkinMeshInfo;
class SkinnedMeshRenderer;
class ParticleSystem;
class ParticleSystemParticles;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
struct ParticleSystemEmissionState;

// One primitive of a mesh source: a triangle, or a line stored as (first, second, second).
struct MeshTriangleData
{
    float weight; // area or length
    uint32_t indices[3];
    uint32_t materialColorIndex; // the ordinal of its sub-mesh among the selected ones
};

// An entry of the short lookup table over the sorted primitives.
struct MeshAreaLUT
{
    float cumulativeWeight; // of the records before recordIndex
    uint32_t recordIndex;
};

class ShapeModule : public ParticleSystemModule
{
public:
    enum ShapeType
    {
        kSphere = 0,
        kSphereSurface = 1,
        kHemisphere = 2,
        kHemisphereSurface = 3,
        kCone = 4,
        kBox = 5,
        kMesh = 6,
        kConeRim = 7,
        kConeVolume = 8,
        kConeVolumeSurface = 9,
        kCircle = 10,
        kCircleRim = 11,
        kSingleSidedEdge = 12,
        kMeshRenderer = 13,
        kSkinnedMeshRenderer = 14,
        kBoxShell = 15,
        kBoxEdge = 16,
        kDonut = 17
    };
    enum MultiModeValue
    {
        kRandom = 0,
        kLoop = 1,
        kPingPong = 2,
        kBurstSpread = 3
    };

    // A range parameter (radius, arc): its value, how a position along it is
    // picked, the quantisation step and the spin speed.
    template <class ValuePolicy> struct MultiModeParameter
    {
        static const char* GetTypeString() { return "MultiModeParameter"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        explicit MultiModeParameter(MemLabelId label) : speed(label) {}
        void Reset(float v);

        IParticleSystemProperties::Property<float, ValuePolicy> value;
        IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 3>> mode;
        IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> spread;
        MinMaxCurve speed;
    };

    static const char* GetTypeString() { return "ShapeModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ShapeModule(MemLabelId label);
    void Reset();
    void CheckConsistency();
    void AwakeFromLoad(ParticleSystem* system, const ParticleSystemReadOnlyState& settings);
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    void MainThreadCleanup();

    // Places particles from .. store size; count is how many this call starts.
    void Start(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state,
               ParticleSystemParticles& store, const ParticleSystemEmissionState& emission,
               const Matrix4x4f& emitMatrix, size_t from, bool wantAxis, size_t count);
    // Advances the spin positions by one full step of dt.
    void Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, float dt);
    // Replaces bounds by the box the shape can fill travelling distances (near, far).
    void CalculateProceduralBounds(MinMaxAABB& bounds, const Vector3f& emitterScale, const Vector2f& distances) const;

    // S: the shape's own transform times the emitter shape scale.
    Matrix4x4f GetShapeMatrix(const Vector3f& emitterScale) const;

    void ClampVectors();

    // Mesh sources, main thread: resolve the mesh of the source and (re)build its
    // sampling table, weighted by area or length and sorted largest first.
    bool IsMeshType() const;
    void UpdateCachedMesh();
    void DidModifyMeshData();
    void DidDeleteMesh() { m_CachedMesh = nullptr; }
    void UpdateMaterialColors();
    // Before each update (main thread): a hold on the mesh data the job reads and, for a skinned
    // renderer, a skinning record whose corners come out in the space of worldToLocal (the
    // system's); both released at the job's end.
    void AcquireMeshData(const Object& system, const Matrix4x4f& worldToLocal = Matrix4x4f::identity);
    void ReleaseMeshData();

    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 17>> type;
    MultiModeParameter<IParticleSystemProperties::ClampRadius> radius;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 90>> angle;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> length;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> radiusThickness;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::ClampRadius> donutRadius;
    Vector3f boxThickness;
    MultiModeParameter<IParticleSystemProperties::Clamp<0, 360>> arc;
    Vector3f position;
    Vector3f rotation; // Euler angles in degrees
    Vector3f scale;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 2>> placementMode;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Min<0>> meshMaterialIndex;
    float meshNormalOffset;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    PPtr<Mesh> mesh;
    PPtr<MeshRenderer> meshRenderer;
    PPtr<SkinnedMeshRenderer> skinnedMeshRenderer;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> randomDirectionAmount;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> sphericalDirectionAmount;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<0>> randomPositionAmount;
    bool alignToDirection;

    RandN m_Random;
    float m_RadiusSpinPosition, m_RadiusSpinPositionPrev;
    float m_ArcSpinPosition, m_ArcSpinPositionPrev;

    float m_MeshTotalArea = 0.0f;
    int m_MeshVertsPerPrimitive = 3;
    Mesh* m_CachedMesh = nullptr;
    AABB m_CachedMeshLocalAABB = AABB::zero;
    bool m_CachedUseMeshMaterialIndex = false;
    int m_CachedMeshMaterialIndex = 0;
    bool m_CachedUseMeshColors = true;
    SharedMeshData* m_SharedMeshData = nullptr;
    SkinMeshInfo* m_SkinMeshInfo = nullptr;
    dynamic_array<MeshTriangleData> m_MeshTriangleData;
    dynamic_array<MeshAreaLUT> m_MeshAreaLUT;
    dynamic_array<ColorRGBA32> m_MeshMaterialColors;
    // Links the owning system into the mesh's users, so that its changes reach the system.
    ListNode<Object> m_MeshUserNode;
};

// The animatable properties past index 0 ("ShapeModule.radius.value" and on).
namespace ShapeModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const ShapeModule& module, int index);
void SetFloatValue(ShapeModule& module, int index, float value);
} // namespace ShapeModulePropertyBindings
