/*
 * Runs the physics step of the engine and carries its results back to transforms and scripts.
 * File-level statics hold the kit's objects (foundation, physics, cooking, scene) and the
 * change-system handles, while the PhysicsManager object holds the settings, the body lists and
 * the trigger maps. InitializeClass has to run before a manager is built, because the constructor
 * hooks itself into the scene that already exists. A step goes through Simulate: transform changes
 * are pushed into the kit, the kit steps on the job system, and new poses are written to the
 * transforms. Kit callbacks record events as they arrive; the messages go out after the poses are
 * written. Between steps, Update blends or extrapolates the poses of interpolated bodies.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsQuery.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/MathSerializeTraits.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/LogRepeatingMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <type_traits>

using namespace physics_conversion;

// The type given to each identifier is the one its sender puts into MessageData further down:
// Collider for triggers, the built-in collision type for contacts, float for joint breaks and
// Vector3f for velocity changes. Change both ends together.
MessageIdentifier kEnterTrigger("OnTriggerEnter", 1, TypeOf<Collider>());
MessageIdentifier kExitTrigger("OnTriggerExit", 1, TypeOf<Collider>());
MessageIdentifier kStayTrigger("OnTriggerStay", 9, TypeOf<Collider>());
MessageIdentifier kEnterContact("OnCollisionEnter", 9, GetBuiltinType(kBuiltinType_Collision));
MessageIdentifier kExitContact("OnCollisionExit", 9, GetBuiltinType(kBuiltinType_Collision));
MessageIdentifier kStayContact("OnCollisionStay", 9, GetBuiltinType(kBuiltinType_Collision));
MessageIdentifier kJointBreak("OnJointBreak", 1, TypeOf<float>());
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", 12, TypeOf<Vector3f>());

namespace physics_manager_detail
{
constexpr uint32_t kKitVersion = 0x03030300u;
// A bit mask with every bit set except 0x02 and 0x80: the low byte 0x7D is 0xFF minus 0x82.
constexpr uint32_t kErrorLevel = 0xFFFFFF7Du;

// Created in InitializeClass and released in CleanupClass. A null s_Physics is how the rest of the
// code sees that physics is absent, and s_Scene can be null on its own when scene creation failed.
physkit::Foundation* s_Foundation = nullptr;
physkit::Physics* s_Physics = nullptr;
physkit::Cooking* s_Cooking = nullptr;
Orrery::FastCooker* s_FastCooker = nullptr;
physkit::Scene* s_Scene = nullptr;
physkit::Material* s_HoleMaterial = nullptr;
bool s_PhysicsManagerInitialized = false;

// A handle of -1 means that the system is not registered, and the interest functions then do
// nothing. Colliders use two systems so that SyncTransforms can tell a scale change (S) from a
// pose change (TR).
TransformChangeSystemHandle s_ColliderChangeHandleS = TransformChangeSystemHandle(-1);
TransformChangeSystemHandle s_ColliderChangeHandleTR = TransformChangeSystemHandle(-1);
TransformChangeSystemHandle s_BodyChangeHandle = TransformChangeSystemHandle(-1);
TransformChangeSystemHandle s_BodyPhysicsAnimationHandle = TransformChangeSystemHandle(-1);
TransformHierarchyChangeSystemHandle s_ColliderHierarchyChangeHandle = TransformHierarchyChangeSystemHandle(-1);
// Number of interested colliders for each game object instance id. Colliders on one game object
// share its transform, so only the first one in and the last one out may switch the dispatch. Null
// outside InitializeClass and CleanupClass.
core::hash_map<int, int>* s_ColliderGameObjectInterestCount = nullptr;

// The kit's allocations come from the engine's allocator under "Physics".
class NovodexAllocator : public physkit::AllocatorCallback
{
public:
    // Blocks are requested with 16-byte alignment. The label has to stay the same as in
    // Deallocate, which hands the block back under kMemPhysics.
    void* Allocate(size_t size, const char*, const char* file, int line) override
    {
        return malloc_internal(size, 16, kMemPhysics, 0, file, line);
    }
    void Deallocate(void* block) override { free_alloc_internal(block, kMemPhysics); }
};

// Routes the kit's messages to the engine log. Debug and performance warnings are dropped before
// any text is formatted.
class ErrorStream : public physkit::ErrorCallback
{
public:
    void ReportError(uint32_t code, const char* message, const char* file, int line) override
    {
        if (code == physkit::kErrorDebugWarning || code == physkit::kErrorPerfWarning)
            return;
        // The stack buffer caps the length: prefix and message together keep at most 10239
        // characters plus the terminator, and snprintf cuts the rest.
        char buffer[10240];
        std::snprintf(buffer, sizeof(buffer), "[Physics.PhysX] %s", message);
        buffer[sizeof(buffer) - 1] = 0;
        if (code == physkit::kErrorDebugInfo)
            DebugStringToFile(buffer, 0, file, line, kLogModeLog);
        DebugStringToFile(buffer, 0, file, line, kLogModeError);
    }
};

// Each kit task runs as one engine job ahead of queued jobs; no fence is kept.
class PhysxJobDispatcher : public physkit::CpuDispatcher
{
public:
    // Release has to come last: it gives up the task, which may be reused or gone afterwards, so
    // nothing can touch the pointer after that call.
    static void PhysxJobFunc(void* userData)
    {
        physkit::Task* task = static_cast<physkit::Task*>(userData);
        task->Run();
        task->Release();
    }
    void SubmitTask(physkit::Task& task) override
    {
        // The fence is dropped without waiting because completion is followed through the kit's
        // own task references and CompletionTask. The job gets the bare address of the task, which
        // therefore has to live until PhysxJobFunc has released it.
        JobFence fence;
        ScheduleJobInternal(fence, &PhysxJobFunc, &task, kHighJobPriority);
        ClearFenceWithoutSync(fence);
    }
    // The extra one stands for the main thread, which runs queued jobs itself in
    // ProcessAllPhysicsTasks. With 7 queue threads the kit is told 8.
    uint32_t GetWorkerCount() const override { return uint32_t(JobSystem::GetJobQueueThreadCount() + 1); }
};

// Runs after the kit's step; the main thread helps with queued jobs until then.
class CompletionTask : public physkit::LightTask
{
public:
    // Needed before each step, as the one static object is reused: a flag left set by the previous
    // step would end the wait at once. The count of 1 is the caller's own reference, and Simulate
    // drops it after the kit has been started.
    void Init()
    {
        SetReferenceCount(1);
        // release: the step's worker reads a cleared flag.
        m_Done.store(false, std::memory_order_release);
    }
    void Run() override
    {
        // release: the step's results are visible to the thread that sees done.
        m_Done.store(true, std::memory_order_release);
    }
    const char* GetName() const override { return "Completion Task"; }
    // Spins until Run has set the flag, executing queued jobs in the meantime, so the step moves
    // on even when no worker is free. The jobs it picks up need not belong to physics. The result
    // is true in every case.
    bool ProcessAllPhysicsTasks()
    {
        // acquire: pairs with the release in Run.
        while (!m_Done.load(std::memory_order_acquire))
        {
            // False means there was nothing to run at this moment. The step's remaining tasks may
            // still be running on workers, so the thread yields and looks at the flag again.
            if (!JobSystem::ExecuteOneJobQueueJob())
                std::this_thread::yield();
        }
        return true;
    }

private:
    std::atomic<bool> m_Done{false};
};

// The kit receives references or addresses of these four objects, so they have to live as long as
// the foundation and the scene. Static storage gives them that lifetime.
NovodexAllocator s_Allocator;
ErrorStream s_ErrorStream;
PhysxJobDispatcher s_CpuDispatcher;
CompletionTask s_SceneCompletionTask;

// Tells whether the kit's physics object exists, not whether there is a scene. Code that uses the
// scene tests s_Scene as well.
bool HasPhysics()
{
    return s_Physics != nullptr;
}

// While the world is not playing there is no step, but the transforms are still pushed into the
// kit so that its colliders and bodies follow edits.
void ForwardFixedUpdate()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    if (IsWorldPlaying())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void ForwardUpdate()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && IsWorldPlaying())
        manager->Update();
}

// Acts only in frames that contain a fixed step. Interpolated transforms go back to the simulated
// poses first, so fixed-step code reads those and not the blended ones from the last Update.
void ForwardResetInterpolatedTransformPosition()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    TimeManager* time = GetTimeManagerPtr();
    if (manager != nullptr && time != nullptr && time->HasFixedTimeStep() && IsWorldPlayingThisFrame())
        manager->ResetInterpolatedTransformPosition();
}

// The end of a world is the moment when the scene is likely to be empty, which RecreateScene
// requires before it replaces the scene.
void OnDidDestroyWorld()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->RecreateScene();
}

// Interest is held per game object and not per collider, so one changed transform notifies all
// colliders on its game object. Entries without a transform pointer or a game object are passed
// over.
void HandleColliderHierarchyChanges(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = accesses[i].hierarchy->mainThreadOnlyTransformPointers[accesses[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        GameObject& go = transform->GetGameObject();
        for (int c = 0; c < go.GetComponentCount(); ++c)
        {
            Component& component = go.GetComponentAtIndex(c);
            if (component.Is<Collider>())
                static_cast<Collider&>(component).ParentingChanged();
        }
    }
}

// Compares the current interest with the wanted one first, so repeated calls with the same value
// do not reach the dispatch twice. Without a dispatch, a registered handle, a game object or a
// transform the call has no effect.
void SetTransformInterest(Component& component, TransformChangeSystemHandle handle, bool on)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    if (dispatch == nullptr || handle == TransformChangeSystemHandle(-1) || component.GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = component.QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    if (dispatch->GetSystemInterested(transform->GetTransformAccess(), handle) != on)
        dispatch->SetSystemInterested(transform->GetTransformAccess(), handle, on);
}

// Unlike SetTransformInterest, this does not look at the current state. It relies on
// SetColliderTransformChangeInterest calling it only for the first and the last collider of a game
// object.
void SetHierarchyInterest(Component& component, bool on)
{
    if (gTransformHierarchyChangeDispatch == nullptr ||
        s_ColliderHierarchyChangeHandle == TransformHierarchyChangeSystemHandle(-1) ||
        component.GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = component.QueryComponent<Transform>();
    if (transform != nullptr)
        gTransformHierarchyChangeDispatch->SetSystemInterested(transform->GetTransformAccess(),
                                                               s_ColliderHierarchyChangeHandle, on);
}

// Turns a handle into its bit in the change masks: handle 3 gives 8. Handles of 64 and up give 0,
// because a shift by the full width of the type is undefined.
uint64_t SystemBit(TransformChangeSystemHandle handle)
{
    return handle < 64 ? (uint64_t(1) << handle) : 0;
}

Rigidbody* BodyOf(Collider* collider)
{
    return collider != nullptr ? collider->GetRigidbody() : nullptr;
}

// Picks who answers for a collider: its rigidbody when it has one, otherwise the collider itself.
// Null gives null, which Supports and SendTo both accept.
Component* TargetOf(Collider* collider)
{
    Rigidbody* body = BodyOf(collider);
    return body != nullptr ? static_cast<Component*>(body) : static_cast<Component*>(collider);
}

// The supported messages form a bit mask indexed by messageID, so id 5 is tested with bit 0x20.
// Ids outside 0 to 31 are refused up front, which keeps the shift defined.
bool Supports(Component* component, const MessageIdentifier& message)
{
    if (component == nullptr || component->GetGameObjectPtr() == nullptr || message.messageID < 0 ||
        message.messageID >= 32)
        return false;
    return (component->GetGameObject().GetSupportedMessages() >> message.messageID) & 1u;
}

// The message goes to the whole game object of the target, not to that one component. This is why
// SendTriggerEvent compares game objects before it sends again.
void SendTo(Component* target, const MessageIdentifier& message, Collider* parameter)
{
    if (target == nullptr || target->GetGameObjectPtr() == nullptr)
        return;
    MessageData data(parameter, TypeOf<Collider>());
    target->GetGameObject().SendMessageAny(message, data);
}
} // namespace physics_manager_detail

using namespace physics_manager_detail;

// ---------------------------------------------------------------- accessors

PhysicsManager& GetPhysicsManager()
{
    // Dereferences the context slot without a test, so a manager has to be registered. Callers
    // that may run without one use GetPhysicsManagerPtr.
    return *static_cast<PhysicsManager*>(GetManagerFromContext(ManagerContext::kPhysicsManager));
}

// Null both for an empty slot and for a slot that holds an object of another class.
PhysicsManager* GetPhysicsManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
    if (manager == nullptr || !manager->Is<PhysicsManager>())
        return nullptr;
    return static_cast<PhysicsManager*>(manager);
}

physkit::Physics* GetDynamicsSDK()
{
    return s_Physics;
}
physkit::Scene* GetDynamicsScene()
{
    return s_Scene;
}
physkit::Cooking* GetDynamicsCooking()
{
    return s_Cooking;
}
// Takes the material at index 0. That is the default one only because InitializeClass creates it
// before any other, s_HoleMaterial included. The result stays null when the kit has no material.
physkit::Material* GetDefaultPxMaterial()
{
    if (s_Physics == nullptr)
        return nullptr;
    physkit::Material* material = nullptr;
    s_Physics->GetMaterials(&material, 1, 0);
    return material;
}

// ---------------------------------------------------------------- filter

uint32_t SimulationFilterShader(uint32_t attributes0, const physkit::FilterData& data0, uint32_t attributes1,
                                const physkit::FilterData& data1, uint32_t& pairFlags)
{
    // The filter words carry each shape's data: the low byte of word0 is the layer, the upper 24
    // bits are pair flags, word1 and word3 together form the collider pointer, and word2 holds
    // option bits. Without a manager no layer pair is ignored, but the test between the two
    // colliders still runs.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    bool ignoreLayers =
        manager != nullptr && manager->GetIgnoreCollision(int(data0.word0 & 0xFF), int(data1.word0 & 0xFF));
    bool ignoreColliders = PhysicsManager::GetIgnoreCollision(data0, data1);
    // Bit 0x10 on either shape suppresses the pair, while bit 0x20 does so only when both shapes
    // carry it. A suppressed pair returns before its flags are set.
    if ((data0.word2 & 0x10) || (data1.word2 & 0x10) || ((data0.word2 & 0x20) && (data1.word2 & 0x20)) ||
        ignoreLayers || ignoreColliders)
        return physkit::kFilterSuppress;
    // The layer bytes are shifted out and the requested flags of both shapes are joined: 0x0105
    // and 0x0203 give 0x0307, so the flags become 0x03. The sweep test further down matches the
    // bits of one shape with bits two places higher in the other: word2 values 0x1 and 0x4 meet as
    // 0x1 & (0x4 >> 2) = 1 and turn on continuous detection.
    pairFlags = (data0.word0 | data1.word0) >> 8;
    // A pair with a trigger reports touches found and lost but does not get the solve flag here,
    // so other shapes pass through the trigger.
    if ((attributes0 & physkit::kAttributeTrigger) || (attributes1 & physkit::kAttributeTrigger))
        pairFlags |=
            physkit::kPairNotifyTouchFound | physkit::kPairNotifyTouchLost | physkit::kPairDetectDiscreteContact;
    else
        pairFlags |= physkit::kPairSolveContact | physkit::kPairDetectDiscreteContact;
    // Mode 1 sweeps against static shapes, mode 2 against static and dynamic ones.
    if (((data0.word2 & (data1.word2 >> 2)) | (data1.word2 & (data0.word2 >> 2))) & 0x3FF3)
        pairFlags |= physkit::kPairSolveContact | physkit::kPairDetectCcdContact;
    return physkit::kFilterDefault;
}

// A set bit means that the layers collide: row layerA, bit layerB. If row 8 has lost bit 9
// (0x200), the shift leaves 0 and the answer for (8, 9) is true. Only the row of layerA is read,
// so the matrix has to be kept symmetric. A layer out of range logs an error and counts as
// colliding.
bool PhysicsManager::GetIgnoreCollision(int layerA, int layerB) const
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorStringMsg("layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // A short matrix: missing words collide with everything.
    if (size_t(layerA) >= m_LayerCollisionMatrix.size())
        return false;
    return ((m_LayerCollisionMatrix[size_t(layerA)] >> layerB) & 1u) == 0;
}

// Clears or sets the bit in both rows, because GetIgnoreCollision reads only the row of its first
// layer.
void PhysicsManager::IgnoreCollision(int layerA, int layerB, bool ignore)
{
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorStringMsg("layer numbers must be between 0 and %d", kLayerCount - 1);
        return;
    }
    // A loaded matrix can be shorter than the number of layers. The missing rows are added as
    // all-colliding first, so that both rows can be indexed below.
    while (m_LayerCollisionMatrix.size() < kLayerCount)
        m_LayerCollisionMatrix.push_back(0xFFFFFFFFu);
    auto set = [&](int a, int b)
    {
        if (ignore)
            m_LayerCollisionMatrix[size_t(a)] &= ~(1u << b);
        else
            m_LayerCollisionMatrix[size_t(a)] |= 1u << b;
    };
    set(layerA, layerB);
    set(layerB, layerA);
}

// Rebuilds the collider pointers from the filter words and dereferences them, so the words have to
// belong to living colliders. A shape whose words give null is never ignored here.
bool PhysicsManager::GetIgnoreCollision(const physkit::FilterData& a, const physkit::FilterData& b)
{
    Collider* ca = Collider::WordsToPointer(a.word1, a.word3);
    Collider* cb = Collider::WordsToPointer(b.word1, b.word3);
    if (ca == nullptr || cb == nullptr)
        return false;
    return ca->ShouldIgnoreCollision(*cb);
}

// ---------------------------------------------------------------- construction and settings

PhysicsManager::PhysicsManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_BounceThreshold(2.0f), m_SleepThreshold(0.005f),
      m_DefaultContactOffset(0.01f), m_DefaultSolverIterations(6), m_DefaultSolverVelocityIterations(1),
      m_QueriesHitBackfaces(false), m_QueriesHitTriggers(true), m_EnableAdaptiveForce(false),
      m_ClothInterCollisionDistance(0.0f), m_ClothInterCollisionStiffness(0.0f), m_ContactsGeneration(1),
      m_LayerCollisionMatrix(kMemPhysics), m_AutoSimulation(true), m_AutoSyncTransforms(true),
      m_ClothInterCollisionSettingsToggle(false), m_ContactPairsMode(0), m_BroadphaseType(0),
      m_WorldBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(250.0f, 250.0f, 250.0f)), m_WorldSubdivisions(8),
      m_ReportErrors(true), m_RigidbodiesPresent(true), m_InSimulation(false), m_LastSimulationTime(0.0),
      m_LastSimulationStep(0.0f), m_PhysicsQuery(new Orrery::PhysicsQuery())
{
    // Each row starts with all 32 bits set, so at first all layers collide with each other.
    m_LayerCollisionMatrix.resize_initialized(kLayerCount);
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = 0xFFFFFFFFu;
    // InitializeClass has already made a scene when it succeeded, and this manager becomes the
    // receiver of its events, replacing an earlier receiver.
    if (HasPhysics())
    {
        if (s_Scene != nullptr)
            s_Scene->SetSimulationEventCallback(this);
    }
}

PhysicsManager::~PhysicsManager()
{
    // Unhooks only itself. If another manager has taken over the scene's events in the meantime,
    // that hook has to stay.
    if (s_Scene != nullptr && s_Scene->GetSimulationEventCallback() == this)
        s_Scene->SetSimulationEventCallback(nullptr);
}

// The order of the calls is the layout of the stored data, so fields cannot be moved around
// freely. Values that need a range check or a setter travel through locals: when writing, the
// local carries the current value, and when reading, the stored value is checked before it reaches
// the field.
template <class TransferFunction> void PhysicsManager::TransferSettings(TransferFunction& transfer)
{
    transfer.Transfer(m_Gravity, "m_Gravity", 0x200000);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    float sleep = m_SleepThreshold;
    transfer.Transfer(sleep, "m_SleepThreshold");
    float offset = m_DefaultContactOffset;
    transfer.Transfer(offset, "m_DefaultContactOffset");
    int iterations = m_DefaultSolverIterations;
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    int velocityIterations = m_DefaultSolverVelocityIterations;
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    bool hitTriggers = m_QueriesHitTriggers;
    transfer.Transfer(hitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    // Pads the run of three bools before it, so that the float that follows starts on an aligned
    // offset.
    transfer.Align();
    float clothDistance = m_ClothInterCollisionDistance, clothStiffness = m_ClothInterCollisionStiffness;
    transfer.Transfer(clothDistance, "m_ClothInterCollisionDistance");
    transfer.Transfer(clothStiffness, "m_ClothInterCollisionStiffness");
    int contacts = m_ContactsGeneration;
    transfer.Transfer(contacts, "m_ContactsGeneration");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 1);
    transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
    transfer.Transfer(m_ClothInterCollisionSettingsToggle, "m_ClothInterCollisionSettingsToggle", 0x800000);
    transfer.Align();
    transfer.Transfer(m_ContactPairsMode, "m_ContactPairsMode");
    transfer.Transfer(m_BroadphaseType, "m_BroadphaseType");
    transfer.Transfer(m_WorldBounds, "m_WorldBounds");
    transfer.Transfer(m_WorldSubdivisions, "m_WorldSubdivisions");

    // Only now do the locals reach the fields. A writing transfer skips this part and changes
    // nothing in the manager.
    if (transfer.IsReading())
    {
        // This reader can meet data laid out by an earlier version and looks fields up by name.
        // Other transfer kinds compile without the version checks.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Version 1 names the trigger rule differently; version 3 stores a PCM switch.
            if (transfer.IsVersionSmallerOrEqual(1))
                transfer.Transfer(hitTriggers, "m_RaycastsHitTriggers");
            if (transfer.IsVersionSmallerOrEqual(3))
            {
                bool pcm = false;
                transfer.Transfer(pcm, "m_EnablePCM");
                // The value 1 is what RecreateScene compares with to turn on persistent contact
                // manifolds, so the old switch maps to 1 for on and 0 for off.
                contacts = pcm ? 1 : 0;
            }
        }
        m_QueriesHitTriggers = hitTriggers;
        m_ContactsGeneration = contacts;
        // Solver counts are forced into 1 to 255: a stored 0 becomes 1 and 300 becomes 255. A
        // contact offset that is not positive is refused by the setter, and the previous one
        // stays.
        if (HasPhysics())
        {
            m_SleepThreshold = sleep;
            m_DefaultSolverIterations = std::clamp(iterations, 1, 255);
            m_DefaultSolverVelocityIterations = std::clamp(velocityIterations, 1, 255);
            SetDefaultContactOffset(offset);
            SetClothInterCollisionDistance(clothDistance);
            SetClothInterCollisionStiffness(clothStiffness);
        }
        else
        {
            // SetDefaultContactOffset returns at once without physics, so the same rule of a
            // positive offset is applied here by hand and without the error.
            if (offset > 0.0f)
                m_DefaultContactOffset = offset;
        }
    }
}

// The pass that remaps object references needs only the fields that hold one, and the default
// material is the only such setting. All other transfers go through the full list.
template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        return;
    }
    else
        TransferSettings(transfer);
}

// The values repeat those of the constructor, so a changed default has to be changed in both
// places. Apart from the default material nothing is sent to the kit here: the scene takes gravity
// and bounce threshold in AwakeFromLoad.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (!HasPhysics())
        return;
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    m_BounceThreshold = 2.0f;
    m_SleepThreshold = 0.005f;
    m_DefaultContactOffset = 0.01f;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_QueriesHitBackfaces = false;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_ClothInterCollisionDistance = 0.0f;
    m_ClothInterCollisionStiffness = 0.0f;
    m_ContactsGeneration = 1;
    m_AutoSimulation = true;
    m_AutoSyncTransforms = true;
    m_ClothInterCollisionSettingsToggle = false;
    m_ContactPairsMode = 0;
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount);
    for (uint32_t& word : m_LayerCollisionMatrix)
        word = 0xFFFFFFFFu;
    m_LastSimulationTime = 0.0;
    m_LastSimulationStep = 0.0f;
    m_DefaultMaterial = PPtr<Object>();
    SetupDefaultMaterial();
    ClearTriggerState();
}

// Pushes the loaded gravity and bounce threshold into the scene. RecreateScene calls it as well,
// because a new scene starts with fixed gravity and not with the one from the settings.
void PhysicsManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (!HasPhysics() || s_Scene == nullptr)
        return;
    s_Scene->SetGravity(ToKit(m_Gravity));
    s_Scene->SetBounceThresholdVelocity(m_BounceThreshold);
    // The default material is shared by the whole kit, so only the manager registered in the
    // context may set it. Another instance that is being loaded leaves it alone.
    if (GetManagerPtrFromContext(ManagerContext::kPhysicsManager) == this)
        SetupDefaultMaterial();
}

// The comparison is exact, and an unchanged value returns early so that it does not wake sleeping
// bodies. After a real change the bodies have to be woken, as a sleeping body would not start to
// move under the new gravity.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity.x == m_Gravity.x && gravity.y == m_Gravity.y && gravity.z == m_Gravity.z)
        return;
    m_Gravity = gravity;
    if (s_Scene != nullptr)
        s_Scene->SetGravity(ToKit(gravity));
    WakeUpScene();
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (!HasPhysics())
        return;
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(offset > 0.0f))
    {
        ErrorString("The default contact offset must be greater than zero");
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetClothInterCollisionDistance(float value)
{
    if (HasPhysics() && value != m_ClothInterCollisionDistance)
        m_ClothInterCollisionDistance = value;
}

void PhysicsManager::SetClothInterCollisionStiffness(float value)
{
    if (HasPhysics() && value != m_ClothInterCollisionStiffness)
        m_ClothInterCollisionStiffness = value;
}

// Only stores the values. They take effect the next time RecreateScene builds a scene.
void PhysicsManager::SetBroadphase(int type, const AABB& worldBounds, int subdivisions)
{
    m_BroadphaseType = type;
    m_WorldBounds = worldBounds;
    m_WorldSubdivisions = subdivisions;
}

// Writes the same values that InitializeClass created the material with, which undoes changes made
// to it since then.
void PhysicsManager::SetupDefaultMaterial()
{
    // No material asset class is registered here: the default material takes
    // the kit's default values.
    if (physkit::Material* material = GetDefaultPxMaterial())
    {
        material->SetDynamicFriction(0.6f);
        material->SetStaticFriction(0.6f);
        material->SetRestitution(0.0f);
    }
}

void PhysicsManager::MainThreadCleanup()
{
    // The lists are intrusive: their nodes are members of the rigidbodies and colliders, so
    // clearing unlinks the nodes and frees none of these objects.
    for (int i = 0; i < kBodyListCount; ++i)
        m_BodyLists[i].clear();
    m_InterpolationList.clear();
    m_DeferredWarnings.clear();
    if (s_Scene != nullptr && s_Scene->GetSimulationEventCallback() == this)
        s_Scene->SetSimulationEventCallback(nullptr);
    Super::MainThreadCleanup();
}

// ---------------------------------------------------------------- class life cycle

void PhysicsManager::InitializeClass()
{
    // Stored data may still carry the former field names on the left. They have to match that data
    // letter by letter, including the spelling "Treshold".
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterationCount",
                                "m_DefaultSolverVelocityIterations");
    RegisterAllowNameConversion("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    (void)kKitVersion;

    // Each object is built from the ones before it: foundation, physics, materials, cooking,
    // scene. If the foundation or the physics object cannot be made, s_Physics stays null,
    // HasPhysics answers false and the rest of the manager stays idle.
    s_Foundation = physkit::CreateFoundation(s_Allocator, s_ErrorStream);
    if (s_Foundation == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    s_Foundation->SetErrorLevel(kErrorLevel);
    physkit::ToleranceScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    s_Physics = physkit::CreatePhysics(*s_Foundation, scale);
    if (s_Physics == nullptr)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    // The first material is the kit's default.
    s_Physics->CreateMaterial(0.6f, 0.6f, 0.0f);
    physkit::CookingParams params;
    params.scale = scale;
    // A length grows with the scale and an area with its square. At length 1 the results are 0.025
    // and 0.06; at length 100 they would be 2.5 and 600.
    params.skinWidth = 0.025f * scale.length;
    params.areaTestEpsilon = 0.06f * scale.length * scale.length;
    params.targetPlatform = 3;
    params.meshSizePerformanceTradeoff = 0.55f;
    s_Cooking = physkit::CreateCooking(*s_Foundation, params);
    s_FastCooker = new Orrery::FastCooker(s_Foundation);

    // A first scene with fixed settings, made before any manager exists. With broadphase type 0
    // the empty bounds and the subdivision count are not used. RecreateScene later replaces it
    // with one built from the manager's settings.
    CreateDynamicsScene(false, true, 0, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 1);
    PhysXRaycast::InitializeClass();

    s_PhysicsManagerInitialized = true;
    s_ColliderGameObjectInterestCount = new core::hash_map<int, int>();
}

// Takes things down in the reverse order of their dependencies: the scene and the objects made
// from the kit go before the physics object, and the foundation goes last. After an initialisation
// that stopped early, only the foundation may be left to release.
void PhysicsManager::CleanupClass()
{
    s_PhysicsManagerInitialized = false;
    PhysXRaycast::CleanupClass();
    if (s_Physics != nullptr)
    {
        // Unhooked before the scene is released, so that the release cannot call into a manager.
        if (s_Scene != nullptr)
            s_Scene->SetSimulationEventCallback(nullptr);
        CleanupDynamicsScene();
        // The fast cooker was made from the foundation, so it has to go while the foundation still
        // exists.
        delete s_FastCooker;
        s_FastCooker = nullptr;
        if (s_Cooking != nullptr)
            s_Cooking->Release();
        s_Cooking = nullptr;
        if (s_HoleMaterial != nullptr)
            s_HoleMaterial->Release();
        s_HoleMaterial = nullptr;
        s_Physics->Release();
        s_Physics = nullptr;
    }
    if (s_Foundation != nullptr)
        s_Foundation->Release();
    s_Foundation = nullptr;
    delete s_ColliderGameObjectInterestCount;
    s_ColliderGameObjectInterestCount = nullptr;
}

void PhysicsManager::InstallPlayerLoopSteps()
{
    // The three steps serve one frame in this order: interpolated transforms return to their
    // simulated poses, the fixed steps run, and then Update writes the blended poses for display.
    gPlayerLoopCallbacks.EarlyUpdate.PhysicsResetInterpolatedTransformPosition =
        &ForwardResetInterpolatedTransformPosition;
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = &ForwardFixedUpdate;
    gPlayerLoopCallbacks.PreUpdate.PhysicsUpdate = &ForwardUpdate;
    // Registered once, whatever the number of installs.
    GlobalCallbacks::Get().didDestroyWorld.Unregister(&OnDidDestroyWorld);
    GlobalCallbacks::Get().didDestroyWorld.Register(&OnDidDestroyWorld);
}

void PhysicsManager::RemovePlayerLoopSteps()
{
    gPlayerLoopCallbacks.EarlyUpdate.PhysicsResetInterpolatedTransformPosition = nullptr;
    gPlayerLoopCallbacks.FixedUpdate.PhysicsFixedUpdate = nullptr;
    gPlayerLoopCallbacks.PreUpdate.PhysicsUpdate = nullptr;
    GlobalCallbacks::Get().didDestroyWorld.Unregister(&OnDidDestroyWorld);
}

// Replaces s_Scene without releasing the previous one, so CleanupDynamicsScene has to run first
// when a scene exists. Gravity is a fixed value here, and RecreateScene follows up with
// AwakeFromLoad to apply the settings.
void PhysicsManager::CreateDynamicsScene(bool enableAdaptiveForce, bool enablePCM, int broadphaseType,
                                         int contactPairsMode, const AABB& worldBounds, int subdivisions)
{
    if (s_Physics == nullptr)
        return;
    physkit::SceneDesc desc;
    desc.gravity = physkit::Vec3{0.0f, -9.81f, 0.0f};
    desc.dispatcher = &s_CpuDispatcher;
    desc.filterShader = &SimulationFilterShader;
    desc.flags = physkit::kSceneEnableCcd;
    if (enableAdaptiveForce)
        desc.flags |= physkit::kSceneAdaptiveForce;
    // The mode is a pair of bits: 1 adds pairs of two kinematic bodies, 2 adds kinematic against
    // static, 3 adds both and 0 neither.
    if (contactPairsMode & 1)
        desc.flags |= physkit::kSceneKinematicKinematicPairs;
    if (contactPairsMode & 2)
        desc.flags |= physkit::kSceneKinematicStaticPairs;
    if (enablePCM)
        desc.flags |= physkit::kScenePersistentContactManifolds;
    desc.broadPhase = broadphaseType == 1 ? physkit::BroadPhase::kMultiBoxPruning : physkit::BroadPhase::kSweepAndPrune;
    s_Scene = s_Physics->CreateScene(desc);
    if (s_Scene == nullptr)
        return;
    // Multi-box pruning works on regions, so the world box is cut up and each part is registered.
    // The box runs from centre minus extent to centre plus extent: the default extent of 250
    // around the origin covers -250 to 250 on each axis.
    if (broadphaseType == 1 && subdivisions > 0)
    {
        physkit::Bounds world;
        world.min = ToKit(worldBounds.m_Center - worldBounds.m_Extent);
        world.max = ToKit(worldBounds.m_Center + worldBounds.m_Extent);
        for (const physkit::Bounds& region : physkit::CreateRegionsFromWorldBounds(world, uint32_t(subdivisions)))
            s_Scene->AddBroadPhaseRegion(region);
    }
    s_Scene->SetGravity(physkit::Vec3{0.0f, -9.81f, 0.0f});
    // The material belongs to the physics object and not to the scene, so it outlives a scene
    // change. It is made once and afterwards only set back to its values.
    if (s_HoleMaterial == nullptr)
        s_HoleMaterial = s_Physics->CreateMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        s_HoleMaterial->SetStaticFriction(1.0f);
        s_HoleMaterial->SetDynamicFriction(1.0f);
        s_HoleMaterial->SetRestitution(0.01f);
    }
    // The body system's mask 7 is the union of the two collider masks, 4 and 3, so one system
    // reports both scale and pose changes for bodies. Colliders keep them apart because TRSChanged
    // is told which of the two happened.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
    {
        s_ColliderChangeHandleS = dispatch->RegisterSystem("gColliderChangeHandle_S", 4);
        s_ColliderChangeHandleTR = dispatch->RegisterSystem("gColliderChangeHandle_TR", 3);
        s_BodyChangeHandle = dispatch->RegisterSystem("gBodyChangeHandle", 7);
        s_BodyPhysicsAnimationHandle = dispatch->RegisterSystem("gBodyPhysicsAnimationHandle", 64);
    }
    if (gTransformHierarchyChangeDispatch != nullptr)
        s_ColliderHierarchyChangeHandle = gTransformHierarchyChangeDispatch->RegisterSystem(
            "gColliderHierarchyChangeHandle", 4, &HandleColliderHierarchyChanges);
}

// Ends the change systems and the scene but keeps the physics object and s_HoleMaterial, so that
// CreateDynamicsScene can follow directly.
void PhysicsManager::CleanupDynamicsScene()
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
    {
        for (TransformChangeSystemHandle* h :
             {&s_ColliderChangeHandleS, &s_ColliderChangeHandleTR, &s_BodyChangeHandle, &s_BodyPhysicsAnimationHandle})
            if (*h != TransformChangeSystemHandle(-1))
                dispatch->UnregisterSystem(*h);
    }
    if (gTransformHierarchyChangeDispatch != nullptr &&
        s_ColliderHierarchyChangeHandle != TransformHierarchyChangeSystemHandle(-1))
        gTransformHierarchyChangeDispatch->UnregisterSystem(s_ColliderHierarchyChangeHandle);
    if (s_Scene != nullptr)
        s_Scene->Release();
    s_Scene = nullptr;
}

// Gives the manager a new scene with its present settings, which matters for those that are fixed
// at creation, such as broadphase, contact pairs and adaptive force.
void PhysicsManager::RecreateScene()
{
    if (!HasPhysics() || s_Scene == nullptr)
        return;
    ClearTriggerState();
    s_Scene->FetchResults(true);
    physkit::SimulationStatistics stats;
    s_Scene->GetSimulationStatistics(stats);
    // Bodies that outlived the world would be left pointing at actors of a released scene, so the
    // old scene then stays in use together with its settings.
    if (stats.nbDynamicBodies != 0 || stats.nbStaticBodies != 0)
        return;
    s_Scene->SetSimulationEventCallback(nullptr);
    CleanupDynamicsScene();
    CreateDynamicsScene(m_EnableAdaptiveForce, m_ContactsGeneration == 1, m_BroadphaseType, m_ContactPairsMode,
                        m_WorldBounds, m_WorldSubdivisions);
    if (s_Scene != nullptr)
        s_Scene->SetSimulationEventCallback(this);
    // The new scene has only the fixed start values, so gravity, bounce threshold and the default
    // material are applied again.
    AwakeFromLoad(kDefaultAwakeFromLoad);
}

// ---------------------------------------------------------------- step

void PhysicsManager::FixedUpdate()
{
    // The switch stops only the automatic steps. A direct call of Simulate still works.
    if (!m_AutoSimulation)
        return;
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step falls back to 0.02 seconds, which is 50 steps per second.
    Simulate(time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
}

// Joins message, hierarchy path and detail with single spaces, and only between parts that are not
// empty: "Bad", an empty path and "x" give "Bad x". Unlinking each warning at the end is what lets
// the loop finish; the object itself is not freed.
void PhysicsManager::LogDeferredWarnings()
{
    while (!m_DeferredWarnings.empty())
    {
        DeferredWarning& warning = *m_DeferredWarnings.begin();
        core::string description = GetSceneHierarchyPathDescriptive(warning.object);
        core::string text(warning.message);
        if (!text.empty() && !description.empty())
            text += " ";
        text += description;
        if (!warning.detail.empty())
        {
            if (!text.empty())
                text += " ";
            text += warning.detail;
        }
        LogRepeatingStringWithFlags(text, warning.isWarning ? kLogModeWarning : kLogModeError,
                                    warning.object != nullptr ? warning.object->GetInstanceID() : 0);
        warning.RemoveFromList();
    }
}

// Unlinking first means that a warning is queued at most once. Queuing it again before the next
// step moves it to the end.
void PhysicsManager::QueueDeferredWarning(DeferredWarning& warning)
{
    warning.RemoveFromList();
    m_DeferredWarnings.push_back(warning);
}

// One full step. The order matters from start to end: push transforms, remember old poses, run the
// kit, write the new poses, clear the change flags, send the messages, and last erase the marked
// trigger pairs.
void PhysicsManager::Simulate(float step)
{
    // The negated comparison refuses zero and NaN as well as negative steps.
    if (!(step > 0.0f))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the "
                      "simulation was not run.");
        return;
    }
    // The flag stays set until the messages have been sent, so a handler such as OnTriggerEnter
    // that calls Simulate ends up here and does not start a step inside a step.
    if (m_InSimulation)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can "
                      "cause many side effects therefore the simulation was not run.");
        return;
    }
    // Placed before the test for physics, so that queued warnings reach the log even when there is
    // no scene to step.
    LogDeferredWarnings();
    if (!HasPhysics() || s_Scene == nullptr)
        return;
    SyncTransforms();
    physkit::SimulationStatistics stats;
    s_Scene->GetSimulationStatistics(stats);
    // With no bodies at all the step ends here, after the transforms were synchronised, and the
    // time of the last step does not advance.
    if (stats.nbStaticBodies == 0 && stats.nbDynamicBodies == 0)
        return;

    // Previous poses of interpolated bodies (a plain walk: the kit holds the poses).
    for (RigidbodyInterpolationInfo& info : m_InterpolationList)
    {
        // Bodies that were barred from blending since the last step take part again. For
        // interpolation mode 1 the pose before the step is saved, and Update blends from it
        // towards the new one.
        info.disabled = false;
        if (info.body != nullptr && info.body->GetInterpolation() == 1)
            info.body->ReadPose(info.position, info.rotation);
    }

    m_InSimulation = true;
    TimeManager* time = GetTimeManagerPtr();
    // Update measures frame time against this moment. Without a time manager the steps are added
    // up: 1.00 with a step of 0.02 becomes 1.02.
    m_LastSimulationTime = time != nullptr ? time->GetFixedTime() : m_LastSimulationTime + step;
    m_LastSimulationStep = step;

    s_SceneCompletionTask.Init();
    s_Scene->Simulate(step, &s_SceneCompletionTask);
    // Drops the reference taken in Init. Until then the completion task cannot run, so it cannot
    // finish before Simulate has returned; without this call the wait below would not end.
    s_SceneCompletionTask.RemoveReference();
    s_SceneCompletionTask.ProcessAllPhysicsTasks();
    s_Scene->FetchResults(true);

    // The lists are walked from shallow to deep. Setting a parent's transform also moves its
    // children, so a child has to be written after its parent to end up at its own simulated pose.
    for (int depth = 0; depth < kBodyListCount; ++depth)
    {
        for (ListNode<Rigidbody>& node : m_BodyLists[depth])
        {
            Rigidbody& body = *node;
            physkit::Actor* actor = body.GetActor();
            if (actor == nullptr)
                continue;
            // For these bodies the transform leads and the kit follows, so the pose goes in the
            // opposite direction and nothing is read back.
            if (body.GetIsKinematic() && body.GetKinematicFollowsTransform())
            {
                body.WritePose(true);
                continue;
            }
            // A sleeping body has not moved, so its transform is left alone and no velocity
            // message is sent.
            if (actor->IsSleeping())
                continue;
            // Runs before the pose is read, so whatever it changes on the actor still reaches the
            // transform in this step.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            Transform* transform = body.QueryComponent<Transform>();
            if (transform == nullptr)
                continue;
            physkit::Pose pose = actor->GetGlobalPose();
            transform->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
            // The velocity is fetched only when someone handles the message. The data points to a
            // local variable, so a receiver has to copy the vector and not keep the pointer.
            if (body.GetGameObject().WillHandleMessage(kDidVelocityChange))
            {
                Vector3f velocity = FromKit(actor->GetLinearVelocity());
                // One word of data: the receiver reads the vector through the pointer.
                MessageData data(&velocity, TypeOf<Vector3f>());
                body.GetGameObject().SendMessageAny(kDidVelocityChange, data);
            }
        }
    }
    // The writes above marked the transforms as changed. Without clearing, the next SyncTransforms
    // would push the kit's own poses back into it. This happens before the messages below, so that
    // transforms moved by trigger and contact handlers stay marked and do get synchronised.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
        dispatch->CheckAndClearChangedForMultipleSystems(
            SystemBit(s_ColliderChangeHandleS) | SystemBit(s_ColliderChangeHandleTR) | SystemBit(s_BodyChangeHandle));
    ProcessRecordedReports();
    // Comes after all trigger messages, because the maps are being walked while those are sent.
    ExecuteDeferredTriggerErase();
    m_InSimulation = false;
}

// Pushes changed transforms into the kit in two passes, bodies first and colliders second.
// Fetching also clears the marks, so each change is handled once.
void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch;
    if (dispatch == nullptr || !HasPhysics())
        return;
    dynamic_array<TransformAccessReadOnly> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    uint64_t bodySystems = SystemBit(s_BodyChangeHandle) | SystemBit(s_BodyPhysicsAnimationHandle);
    if (bodySystems != 0)
    {
        dispatch->GetAndClearChangedTransformsForMultipleSystems(bodySystems, changed, masks);
        for (size_t i = 0; i < changed.size(); ++i)
        {
            Transform* transform = changed[i].hierarchy->mainThreadOnlyTransformPointers[changed[i].index];
            if (transform == nullptr)
                continue;
            Rigidbody* body = transform->QueryComponent<Rigidbody>();
            if (body == nullptr)
                continue;
            // The entry in masks belongs to the transform at the same index and tells which
            // systems saw a change. Only a change seen by the animation system alone counts as
            // coming from animation.
            bool fromAnimation = (masks[i] & SystemBit(s_BodyPhysicsAnimationHandle)) != 0 &&
                                 (masks[i] & SystemBit(s_BodyChangeHandle)) == 0;
            // The argument is false in just one case: a kinematic body moved by animation alone.
            // Any other change, or a body that is not kinematic, passes true.
            body->WritePose(!(body->GetIsKinematic() && fromAnimation));
        }
    }
    changed.clear();
    masks.clear();
    uint64_t colliderSystems = SystemBit(s_ColliderChangeHandleS) | SystemBit(s_ColliderChangeHandleTR);
    if (colliderSystems == 0)
        return;
    dispatch->GetAndClearChangedTransformsForMultipleSystems(colliderSystems, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform* transform = changed[i].hierarchy->mainThreadOnlyTransformPointers[changed[i].index];
        if (transform == nullptr || transform->GetGameObjectPtr() == nullptr)
            continue;
        // Both can be true for one transform. The call then goes to all colliders of the game
        // object, because the interest is shared between them.
        bool pose = (masks[i] & SystemBit(s_ColliderChangeHandleTR)) != 0;
        bool scale = (masks[i] & SystemBit(s_ColliderChangeHandleS)) != 0;
        GameObject& go = transform->GetGameObject();
        for (int c = 0; c < go.GetComponentCount(); ++c)
        {
            Component& component = go.GetComponentAtIndex(c);
            if (component.Is<Collider>())
                static_cast<Collider&>(component).TRSChanged(pose, scale, false);
        }
    }
}

// With the setting off, transform changes wait for the next direct call of SyncTransforms, such as
// the one at the start of Simulate.
void PhysicsManager::AutoSyncTransforms()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

float PhysicsManager::GetInterpolationFactor(double frameTime) const
{
    // Before the first step there is no step length to divide by.
    if (!(m_LastSimulationStep > 0.0f))
        return 1.0f;
    // The share of a step that has passed since the last one: a step of 0.02 taken at 1.00 and a
    // frame at 1.005 give 0.25. Frames outside the step are clamped to 0 or 1.
    double t = (frameTime - m_LastSimulationTime) / double(m_LastSimulationStep);
    return float(std::clamp(t, 0.0, 1.0));
}

// Writes display poses for interpolated bodies between steps. The kit's bodies keep their
// simulated poses; only the transforms change.
void PhysicsManager::Update()
{
    if (!m_RigidbodiesPresent)
        return;
    // Has to come first: a transform moved by a script is pushed into the kit before the blended
    // pose overwrites it.
    SyncTransforms();
    if (m_InterpolationList.empty())
        return;
    TimeManager* time = GetTimeManagerPtr();
    double now = time != nullptr ? time->GetFrameTime() : m_LastSimulationTime;
    // Not clamped, unlike the factor t, because extrapolation needs the real seconds since the
    // last step.
    double diff = now - m_LastSimulationTime;
    float t = GetInterpolationFactor(now);
    struct Entry
    {
        RigidbodyInterpolationInfo* info;
        int depth;
    };
    std::vector<Entry> entries;
    for (RigidbodyInterpolationInfo& info : m_InterpolationList)
    {
        Transform* transform = info.body != nullptr ? info.body->QueryComponent<Transform>() : nullptr;
        entries.push_back(Entry{&info, transform != nullptr ? GetTransformDepth(*transform) : 0});
    }
    // Parents have to be written before their children, for the same reason as in Simulate. The
    // stable sort keeps the list order among bodies of equal depth.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (const Entry& entry : entries)
    {
        RigidbodyInterpolationInfo& info = *entry.info;
        Rigidbody* body = info.body;
        if (info.disabled || body == nullptr || body->GetActor() == nullptr || body->IsSleeping())
            continue;
        Transform* transform = body->QueryComponent<Transform>();
        if (transform == nullptr)
            continue;
        Vector3f position;
        Quaternionf rotation;
        body->ReadPose(position, rotation);
        if (body->GetInterpolation() == 1)
        {
            // Factor 0 gives the pose before the last step and 1 the newest one, so what is shown
            // trails the simulation by up to one step. From x = 1 to x = 2 with t = 0.25 the
            // result is 2 * 0.25 + 1 * 0.75 = 1.25.
            Vector3f p = position * t + info.position * (1.0f - t);
            transform->SetPositionAndRotation(p, Slerp(info.rotation, rotation, t));
        }
        else if (body->GetInterpolation() == 2)
        {
            // Mode 2 runs ahead of the last pose instead: a velocity of 10 and 0.005 seconds since
            // the step move the shown position by 0.05.
            float dt = float(diff);
            Vector3f p = position + body->GetVelocity() * dt;
            Vector3f w = body->GetAngularVelocity();
            float length = Magnitude(w);
            Quaternionf q = rotation;
            // Below this speed the division for the axis would be meaningless, so the rotation is
            // kept as it is.
            if (length > 1e-5f)
            {
                // A quaternion holds half the angle: an angular speed of 2 over 0.01 seconds turns
                // by 0.02 radians, so sine and cosine take 0.01. The delta is multiplied from the
                // left because the angular velocity is given along world axes.
                float half = length * dt * 0.5f;
                Vector3f axis = w / length * std::sin(half);
                Quaternionf delta(axis.x, axis.y, axis.z, std::cos(half));
                if (Magnitude(delta) >= 1e-5f)
                    q = Normalize(delta) * rotation;
            }
            transform->SetPositionAndRotation(p, q);
        }
    }
    // The blended poses are for display only. If their marks stayed, the next SyncTransforms would
    // move the bodies to them and disturb the simulation.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
        dispatch->CheckAndClearChangedForMultipleSystems(
            SystemBit(s_ColliderChangeHandleS) | SystemBit(s_ColliderChangeHandleTR) | SystemBit(s_BodyChangeHandle));
}

void PhysicsManager::ResetInterpolatedTransformPosition()
{
    if (m_InterpolationList.empty())
        return;
    // Moves made by scripts go into the kit first. Otherwise the pose read back below would
    // discard them.
    SyncTransforms();
    for (RigidbodyInterpolationInfo& info : m_InterpolationList)
    {
        Rigidbody* body = info.body;
        if (body == nullptr || body->GetActor() == nullptr || body->IsSleeping())
            continue;
        if (Transform* transform = body->QueryComponent<Transform>())
        {
            physkit::Pose pose = body->GetActor()->GetGlobalPose();
            transform->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
        }
    }
    // The poses just written came from the kit, so their marks are cleared and they are not sent
    // back.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::gTransformChangeDispatch)
        dispatch->CheckAndClearChangedForMultipleSystems(
            SystemBit(s_ColliderChangeHandleS) | SystemBit(s_ColliderChangeHandleTR) | SystemBit(s_BodyChangeHandle));
}

// Reaches the bodies linked in m_BodyLists. Those without an actor or with one that is not dynamic
// are passed over.
void PhysicsManager::WakeUpScene()
{
    for (int depth = 0; depth < kBodyListCount; ++depth)
        for (ListNode<Rigidbody>& node : m_BodyLists[depth])
            if (physkit::Actor* actor = node->GetActor(); actor != nullptr && actor->IsDynamic())
                actor->WakeUp();
}

// Links a body into the list of its hierarchy depth, which gives Simulate its order of parents
// before children. Depths past the end share the last list with an error, since their order among
// each other is no longer kept; negative depths go to list 0.
void PhysicsManager::AddBody(int depth, ListNode<Rigidbody>& node)
{
    if (depth >= kBodyListCount - 1)
    {
        if (depth >= kBodyListCount)
            ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kBodyListCount - 1;
    }
    if (depth < 0)
        depth = 0;
    List<ListNode<Rigidbody>>& list = m_BodyLists[depth];
    // A body that is already in the right list keeps its place. Otherwise the node leaves its
    // former list first, as it can be in only one.
    for (ListNode<Rigidbody>& existing : list)
        if (&existing == &node)
            return;
    node.RemoveFromList();
    list.push_front(node);
}

// ---------------------------------------------------------------- interest

void PhysicsManager::SetColliderTransformChangeInterest(Collider& collider, bool on)
{
    // Counts colliders per game object so that the dispatch is touched only at the edges. Two
    // colliders going on, on, off, off give the counts 1, 2, 1 and then no entry; only the first
    // and the last call get past the count.
    if (s_ColliderGameObjectInterestCount == nullptr)
        return;
    // The game object is the key, so the call that turns interest off has to come while the
    // collider is still on the same game object as before.
    int id = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObjectInstanceID() : 0;
    auto it = s_ColliderGameObjectInterestCount->find(id);
    if (on)
    {
        if (it != s_ColliderGameObjectInterestCount->end())
        {
            ++it->second;
            return;
        }
        (*s_ColliderGameObjectInterestCount)[id] = 1;
    }
    else
    {
        // An unpaired call leaves the counts alone.
        if (it == s_ColliderGameObjectInterestCount->end())
            return;
        if (it->second > 1)
        {
            --it->second;
            return;
        }
        // The entry is erased and not left at 0, so the number of entries equals the number of
        // game objects with interest.
        s_ColliderGameObjectInterestCount->erase(it);
    }
    SetTransformInterest(collider, s_ColliderChangeHandleS, on);
    SetTransformInterest(collider, s_ColliderChangeHandleTR, on);
    SetHierarchyInterest(collider, on);
}

// No count is kept as it is for colliders: the last call decides.
void PhysicsManager::SetBodyTransformChangeInterest(Rigidbody& body, bool on)
{
    SetTransformInterest(body, s_BodyChangeHandle, on);
    SetTransformInterest(body, s_BodyPhysicsAnimationHandle, on);
}

size_t PhysicsManager::GetColliderInterestEntryCount()
{
    return s_ColliderGameObjectInterestCount != nullptr ? s_ColliderGameObjectInterestCount->size() : 0;
}

int PhysicsManager::GetColliderInterestCount(int gameObjectInstanceID)
{
    if (s_ColliderGameObjectInterestCount == nullptr)
        return 0;
    auto it = s_ColliderGameObjectInterestCount->find(gameObjectInstanceID);
    return it != s_ColliderGameObjectInterestCount->end() ? it->second : 0;
}

// ---------------------------------------------------------------- events

void PhysicsManager::OnTrigger(physkit::TriggerPair* pairs, uint32_t count)
{
    // Only records the pairs. Messages are sent later from ProcessTriggerEnterExits, once the step
    // has finished.
    for (uint32_t i = 0; i < count; ++i)
    {
        const physkit::TriggerPair& pair = pairs[i];
        RecordedTrigger record{pair.status, nullptr, nullptr};
        // The user data of the shapes is read only while both still exist. For a removed shape the
        // pointer serves as a lookup key and is not dereferenced.
        if ((pair.flags & (physkit::kTriggerRemovedShapeTrigger | physkit::kTriggerRemovedShapeOther)) == 0)
        {
            record.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            record.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        else
        {
            // A removed shape: answer from the stored colliders, or drop the pair.
            ShapePair key{pair.triggerShape, pair.otherShape};
            bool found = false;
            auto stay = m_TriggerStayStates.find(key);
            if (stay != m_TriggerStayStates.end() && !stay->second.deferredErase)
            {
                record.trigger = stay->second.trigger;
                record.other = stay->second.other;
                // Marking the entry keeps the same loss from being reported twice and stops
                // further stay messages. The entry itself goes in ExecuteDeferredTriggerErase.
                stay->second.deferredErase = true;
                m_TriggerStayErase.push_back(key);
                found = true;
            }
            // Both maps are searched, since AddToTriggerStayStatesIfRequired can leave a pair in
            // the two at once.
            auto enter = m_TriggerEnterCache.find(key);
            if (enter != m_TriggerEnterCache.end() && !enter->second.deferredErase)
            {
                record.trigger = enter->second.trigger;
                record.other = enter->second.other;
                enter->second.deferredErase = true;
                m_TriggerEnterErase.push_back(key);
                found = true;
            }
            if (!found)
                continue;
        }
        m_RecordedTriggers.push_back(record);
    }
}

void PhysicsManager::OnContact(const physkit::ContactPairHeader& header, const physkit::ContactPair* pairs,
                               uint32_t count)
{
    // A removed actor can no longer be asked for its user data or velocity, so the whole report is
    // dropped.
    if (header.flags & (physkit::kHeaderRemovedActor0 | physkit::kHeaderRemovedActor1))
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const physkit::ContactPair& pair = pairs[i];
        if (pair.flags & (physkit::kContactRemovedShape0 | physkit::kContactRemovedShape1))
            continue;
        Collision collision;
        collision.events = pair.events;
        // Index 0 and index 1 mean the same side for actors, shapes, bodies and colliders
        // throughout. ProcessContacts relies on this when it picks the receiver.
        for (int side = 0; side < 2; ++side)
        {
            physkit::Actor* actor = header.actors[side];
            collision.body[side] = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
            collision.collider[side] = static_cast<Collider*>(pair.shapes[side]->userData);
        }
        if (pair.contactCount != 0)
        {
            // The buffer has room for the announced number of contacts, but only the n that were
            // really extracted are used.
            std::vector<physkit::ContactPointData> points(pair.contactCount);
            uint32_t n = pair.ExtractContacts(points.data(), pair.contactCount);
            for (uint32_t p = 0; p < n; ++p)
            {
                ContactPoint point;
                point.collider[0] = collision.collider[0];
                point.collider[1] = collision.collider[1];
                point.point = FromKit(points[p].position);
                point.normal = FromKit(points[p].normal);
                point.separation = points[p].separation;
                collision.contacts.push_back(point);
                // The impulses of all points add up to one value for the pair. Without the flag
                // the points carry none, so the sum is not touched.
                if (pair.flags & physkit::kContactHasImpulses)
                    collision.impulse += FromKit(points[p].impulse);
            }
        }
        // Actors that are missing or not dynamic count as standing still. Velocities of 5 and -3
        // along one axis give a relative velocity of 8, seen from side 0.
        Vector3f v0(0, 0, 0), v1(0, 0, 0);
        if (header.actors[0] != nullptr && header.actors[0]->IsDynamic())
            v0 = FromKit(header.actors[0]->GetLinearVelocity());
        if (header.actors[1] != nullptr && header.actors[1]->IsDynamic())
            v1 = FromKit(header.actors[1]->GetLinearVelocity());
        collision.relativeVelocity = v0 - v1;
        m_RecordedCollisions.push_back(std::move(collision));
    }
}

void PhysicsManager::OnConstraintBreak(physkit::ConstraintInfo* constraints, uint32_t count)
{
    // No joint component exists here; a report names the joint's instance id.
    for (uint32_t i = 0; i < count; ++i)
    {
        // The reference holds an instance id stored in a pointer-sized value, not an address, so
        // it must never be dereferenced.
        int id = int(reinterpret_cast<intptr_t>(constraints[i].externalReference));
        if (Object::IDToPointer(id) != nullptr)
            m_BrokenJoints.push_back(PPtr<Object>(id));
    }
}

void PhysicsManager::ProcessRecordedReports()
{
    {
        // Handlers run while records and maps still hold plain collider pointers. Immediate
        // destruction is barred for this block, so those objects stay alive until the last message
        // is out.
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        // Exits are handled before stays, so a pair lost in this step gets no further stay
        // message. A pair found in this step can get its enter and its first stay in the same
        // step.
        ProcessTriggerEnterExits();
        ProcessTriggerStays();
        ProcessContacts();
    }
    // Stands outside the block because joints are kept by instance id and looked up again before
    // each message.
    ProcessJointBreaks();
}

// The flag makes sure that a key enters the erase list only once. Nothing is erased here, as the
// map may be in the middle of a walk.
void PhysicsManager::MarkForErase(TriggerMap& map, std::vector<ShapePair>& eraseList, const ShapePair& key)
{
    auto it = map.find(key);
    if (it != map.end() && !it->second.deferredErase)
    {
        it->second.deferredErase = true;
        eraseList.push_back(key);
    }
}

// Tells both sides about each other: the trigger a, the body of b or else b itself, then b when it
// is a trigger below its body, and the body of a. Comparing game objects avoids a second message
// where body and collider sit on the same one. A trigger T under a body P touched by a crate C
// without a body sends three: T gets C, C gets T, P gets C.
void SendTriggerEvent(Collider* a, Collider* b, const MessageIdentifier& message)
{
    Component* targetA = TargetOf(a);
    Component* targetB = TargetOf(b);
    SendTo(a, message, b);
    SendTo(targetB, message, a);
    if (targetB != nullptr && b != nullptr && targetB->GetGameObjectPtr() != b->GetGameObjectPtr() && b->GetIsTrigger())
        SendTo(b, message, a);
    if (targetA != nullptr && a != nullptr && targetA->GetGameObjectPtr() != a->GetGameObjectPtr())
        SendTo(targetA, message, b);
}

void PhysicsManager::ProcessTriggerEnterExits()
{
    // The records are swapped out first, so anything recorded while handlers run lands in the
    // empty member list and does not disturb this loop.
    std::vector<RecordedTrigger> triggers;
    triggers.swap(m_RecordedTriggers);
    for (const RecordedTrigger& record : triggers)
    {
        if (record.trigger == nullptr || record.other == nullptr)
            continue;
        // The key is built from the shapes the colliders have now. If either has lost its shape
        // since the record was made, the event is dropped.
        ShapePair key{record.trigger->GetShape(), record.other->GetShape()};
        if (key.trigger == nullptr || key.other == nullptr)
            continue;
        const MessageIdentifier* message = nullptr;
        if (record.status == physkit::kPairNotifyTouchLost)
        {
            MarkForErase(m_TriggerStayStates, m_TriggerStayErase, key);
            MarkForErase(m_TriggerEnterCache, m_TriggerEnterErase, key);
            message = &kExitTrigger;
        }
        else if (record.status == physkit::kPairNotifyTouchFound)
        {
            // Asks the four possible receivers whether any handles stay messages at this moment.
            // Only then does the pair go into the map that is walked in each step; all others wait
            // in the enter cache, where they cost nothing per step.
            bool stays = Supports(record.trigger, kStayTrigger) || Supports(record.other, kStayTrigger) ||
                         Supports(TargetOf(record.other), kStayTrigger) ||
                         Supports(TargetOf(record.trigger), kStayTrigger);
            TriggerStayState state;
            state.trigger = record.trigger;
            state.other = record.other;
            (stays ? m_TriggerStayStates : m_TriggerEnterCache)[key] = state;
            message = &kEnterTrigger;
        }
        if (message != nullptr)
            SendTriggerEvent(record.trigger, record.other, *message);
    }
}

void PhysicsManager::ProcessTriggerStays()
{
    for (auto& [key, state] : m_TriggerStayStates)
    {
        if (state.deferredErase)
            continue;
        // The stored key has to match the present shapes. A collider whose shape was rebuilt or
        // removed makes the pair stale, and the entry is marked rather than erased because the
        // loop is walking this map.
        if (state.trigger != nullptr && state.other != nullptr && state.trigger->GetShape() == key.trigger &&
            state.other->GetShape() == key.other)
            SendTriggerEvent(state.trigger, state.other, kStayTrigger);
        else
        {
            state.deferredErase = true;
            m_TriggerStayErase.push_back(key);
        }
    }
}

namespace physics_manager_detail
{
// Null until a converter is installed; contact messages then go out without a scripting object.
CollisionConverter s_CollisionConverter = nullptr;
}

void SetCollisionConverter(CollisionConverter converter)
{
    physics_manager_detail::s_CollisionConverter = converter;
}

CollisionConverter GetCollisionConverter()
{
    return physics_manager_detail::s_CollisionConverter;
}

void PhysicsManager::ProcessContacts()
{
    // Swapped out for the same reason as the triggers: new records made by handlers wait for the
    // next round.
    std::vector<Collision> collisions;
    collisions.swap(m_RecordedCollisions);
    for (Collision& collision : collisions)
    {
        // Sends one message to each side: to the body if there is one, otherwise to the collider.
        auto deliver = [&collision](const MessageIdentifier& message)
        {
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Has to be set before the converter runs, because the same collision object
                // serves both sides and the converter builds the view of the receiving one.
                collision.receivingSide = side;
                Component* target = collision.body[side] != nullptr ? static_cast<Component*>(collision.body[side])
                                                                    : static_cast<Component*>(collision.collider[side]);
                if (target == nullptr || target->GetGameObjectPtr() == nullptr)
                    continue;
                // The data points into the local vector, so it is valid only while the message is
                // being handled.
                MessageData data(&collision, GetBuiltinType(kBuiltinType_Collision));
                // Scripts get the collision as seen from their side.
                if (CollisionConverter converter = GetCollisionConverter())
                    data.scriptingObjectData = static_cast<ScriptingObjectPtr>(converter(collision));
                target->GetGameObject().SendMessageAny(message, data);
            }
        };
        // The bits are tested one by one, so a pair that carries several events sends several
        // messages, in the order enter, exit, stay.
        if (collision.events & physkit::kPairNotifyTouchFound)
            deliver(kEnterContact);
        if (collision.events & physkit::kPairNotifyTouchLost)
            deliver(kExitContact);
        if (collision.events & physkit::kPairNotifyTouchPersists)
            deliver(kStayContact);
    }
}

void PhysicsManager::ProcessJointBreaks()
{
    std::vector<PPtr<Object>> joints;
    joints.swap(m_BrokenJoints);
    for (const PPtr<Object>& joint : joints)
    {
        // Looked up again for each joint, since the handler of an earlier message may have led to
        // its destruction.
        Object* object = Object::IDToPointer(joint.GetInstanceID());
        if (object == nullptr || !object->Is<Component>())
            continue;
        Component* component = static_cast<Component*>(object);
        if (!component->IsActive())
            continue;
        // The restriction covers a single message and ends with each pass of the loop.
        AutoExecutionRestriction restriction(kDisableImmediateDestruction);
        MessageData data(0.0f, TypeOf<float>());
        component->GetGameObject().SendMessageAny(kJointBreak, data);
    }
}

void PhysicsManager::ExecuteDeferredTriggerErase()
{
    for (const ShapePair& key : m_TriggerStayErase)
    {
        auto it = m_TriggerStayStates.find(key);
        // The flag is checked again, because a pair that was lost and found again in one step has
        // been overwritten with a fresh state and has to stay, although its key is still in the
        // list.
        if (it != m_TriggerStayStates.end() && it->second.deferredErase)
            m_TriggerStayStates.erase(it);
    }
    m_TriggerStayErase.clear();
    for (const ShapePair& key : m_TriggerEnterErase)
    {
        auto it = m_TriggerEnterCache.find(key);
        if (it != m_TriggerEnterCache.end() && it->second.deferredErase)
            m_TriggerEnterCache.erase(it);
    }
    m_TriggerEnterErase.clear();
}

// Maps and erase lists are emptied together, so no key is left behind without its entry. No exit
// messages are sent.
void PhysicsManager::ClearTriggerState()
{
    m_TriggerStayStates.clear();
    m_TriggerEnterCache.clear();
    m_TriggerStayErase.clear();
    m_TriggerEnterErase.clear();
}

// Copies the touching pairs of this collider from the enter cache into the stay map, so they start
// to get stay messages without a new touch. The key comes from the present shapes. The cache entry
// remains, which is why an exit marks both maps.
void PhysicsManager::AddToTriggerStayStatesIfRequired(Collider& collider)
{
    for (auto& [key, state] : m_TriggerEnterCache)
        if (!state.deferredErase && (state.trigger == &collider || state.other == &collider) &&
            state.trigger->GetShape() != nullptr && state.other->GetShape() != nullptr)
            m_TriggerStayStates[ShapePair{state.trigger->GetShape(), state.other->GetShape()}] =
                TriggerStayState{false, state.trigger, state.other};
}

// Does the same for all pairs in which either collider belongs to the body. The colliders are
// asked for their body now, so they have to be attached already.
void PhysicsManager::AddToTriggerStayStatesIfRequired(Rigidbody& body)
{
    for (auto& [key, state] : m_TriggerEnterCache)
        if (!state.deferredErase && (BodyOf(state.trigger) == &body || BodyOf(state.other) == &body) &&
            state.trigger->GetShape() != nullptr && state.other->GetShape() != nullptr)
            m_TriggerStayStates[ShapePair{state.trigger->GetShape(), state.other->GetShape()}] =
                TriggerStayState{false, state.trigger, state.other};
}

// Marks all pairs of the collider in both maps and sends no exit message. Until they are erased
// the entries are skipped by their flag, which is tested before the collider pointers are used.
void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Collider& collider)
{
    for (TriggerMap* map : {&m_TriggerEnterCache, &m_TriggerStayStates})
    {
        // Each map has its own erase list, and ExecuteDeferredTriggerErase looks up a key only in
        // the map that belongs to the list.
        std::vector<ShapePair>& erase = map == &m_TriggerEnterCache ? m_TriggerEnterErase : m_TriggerStayErase;
        for (auto& [key, state] : *map)
            if (!state.deferredErase && (state.trigger == &collider || state.other == &collider))
            {
                state.deferredErase = true;
                erase.push_back(key);
            }
    }
}

// The body is found through the colliders, so this has to be called before they lose their link to
// it; afterwards the pairs would no longer match.
void PhysicsManager::RemoveFromTriggerEnterCacheIfRequired(Rigidbody& body)
{
    for (TriggerMap* map : {&m_TriggerEnterCache, &m_TriggerStayStates})
    {
        std::vector<ShapePair>& erase = map == &m_TriggerEnterCache ? m_TriggerEnterErase : m_TriggerStayErase;
        for (auto& [key, state] : *map)
            if (!state.deferredErase && (BodyOf(state.trigger) == &body || BodyOf(state.other) == &body))
            {
                state.deferredErase = true;
                erase.push_back(key);
            }
    }
}

IMPLEMENT_REGISTER_CLASS(PhysicsManager)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)
