#pragma once
// The component that places a game object: local position, rotation and scale, and its
// place in the parent-child tree. The live values sit in the tree's TransformHierarchy
// (one per root); the object keeps its links, the serialized copies of its local values
// and its TransformAccess.
//
//   Transform& t = gameObject.GetComponent<Transform>();
//   t.SetLocalPosition(Vector3f(0, 1, 0));          // compares, marks the change systems, queues
//   t.SetParent(&door, Transform::kKeepWorldPlacement);
//   Vector3f p = t.GetPosition();                   // composed along the parent chain
//   Transform* hinge = FindRelativeTransformWithPath(door, "Frame/Hinge");
//
//   // Writers of many transforms mark without queueing, then queue each hierarchy once:
//   for (Transform* bone : bones)
//       bone->SetLocalRotationWithoutNotification(rotations[i], animationWriteMask);
//   bones[0]->QueueChanges();
//
// Structural changes and setters run on the main thread; jobs read the hierarchy through
// TransformAccessReadOnly (TransformAccessMath.h).
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/IntrusiveList.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cstdint>

class OrreryScene;
class MessageIdentifier;
struct MessageData;

class Transform : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Transform, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<ImmediatePtr<Transform>> TransformComList;
    typedef TransformComList::iterator iterator;

    enum SetParentOption : uint32_t
    {
        // Same world position and rotation afterwards, and the nearest local scale to the
        // former world scale.
        kKeepWorldPlacement = 1,
        // Local values unchanged: the world placement follows the new parent.
        kKeepLocalPlacement = 2
    };

    enum RemoveFromParentMode : int32_t
    {
        // Detach for destruction: storage released, hierarchy systems and father told.
        kRemoveFromParentForDestruction = 1
    };

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Called on the transform that replaces another one; nothing to do here.
    virtual void ResetReplacement() {}

    // Storage.
    TransformAccess GetTransformAccess() const { return TransformAccess{m_Hierarchy, m_HierarchyIndex}; }
    TransformHierarchy* GetTransformHierarchy() const { return m_Hierarchy; }
    bool HasTransformHierarchy() const { return m_Hierarchy != nullptr; }
    void SetHierarchyCapacity(uint32_t capacity);
    // Grows the tree's block when count more transforms would not fit.
    void EnsureCapacityIncrease(uint32_t count);
    void RebuildTransformHierarchy();
    void EnsureTransformHierarchyExists();
    // On a root: writes the live values back to every transform's serialized fields and drops
    // the block; a later EnsureTransformHierarchyExists rebuilds.
    void ClearTransformHierarchyAndApplyToSerializedData();
    // Copies the slot's live values into the serialized fields.
    void ApplyRuntimeToSerializedData();
    // Points the transforms of the subtree at slot (in pre-order) at their slots and sets
    // their parent indices from their fathers.
    static void UpdateTransformAccessors(TransformHierarchy* hierarchy, uint32_t slot);

    // Object-graph queries.
    uint32_t CountNodesDeep() const;
    // The slot of the last transform of the subtree in pre-order (own slot without children).
    int32_t FindLastChildIndex() const;
    Transform& GetRoot();
    const Transform& GetRoot() const;

    // Local values.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SetLocalEulerAngles(const Vector3f& degrees, math::RotationOrder order = math::kOrderZXY);
    // Mark but do not queue; queue later with QueueChanges. Inline: writers call them in loops.
    void SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask = 0);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask = 0);
    void SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask = 0);
    void SetLocalPositionIgnoringSpecificSystems(const Vector3f& position, uint64_t excludedMask);
    // Queues the tree's hierarchy in the change dispatch if it has changes.
    void QueueChanges();

    // Scale classification of this level and of the whole chain up to the root.
    int32_t GetTransformType() const;

    // World values, composed on every call.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    void GetLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetWorldScaleLossy() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // point - TransformPoint(offset) + GetPosition().
    Vector3f TransformPointWithLocalOffset(const Vector3f& point, const Vector3f& offset) const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // Moves the transform so that its local point offset lands on the world point.
    void SetPositionWithLocalOffset(const Vector3f& point, const Vector3f& offset);
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    // Turns about a world axis through the transform's origin; angle in radians.
    void RotateAround(const Vector3f& worldAxis, float angle);

    // Tree.
    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return int(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    iterator begin() { return m_Children.begin(); }
    iterator end() { return m_Children.end(); }
    // The position of the child in the children list; end() when it is not there.
    iterator Find(const Transform* child);
    // The scene of a root linked into a scene, else the scene of the root.
    OrreryScene* GetScene() const;
    // To this transform's game object, then to each child's subtree in sibling order.
    void BroadcastMessageAny(const MessageIdentifier& message, MessageData& data);

    // Moves the transform with its subtree under parent (null: becomes a root). True when it
    // is under the parent afterwards, false when the move was refused.
    bool SetParent(Transform* parent, SetParentOption option = kKeepWorldPlacement);
    void SetSiblingIndexInternal(int index, bool notify);
    // Detaches the subtree that is about to be destroyed.
    void RemoveFromParent(RemoveFromParentMode mode);

    // Permanent change interests follow the game object's components.
    void OnAddComponent(Orrery::Component* component);
    void OnRemoveComponent(Orrery::Component* component);
    void RegisterChangeSystemInterests();

    // Cloning: gives the freshly copied run starting at firstSlot its links, from the source
    // transforms (indexed by slot of the source hierarchy) and the source-to-new slot map.
    static void InstantiateTransformSubhierarchyInternal(TransformHierarchy* hierarchy,
                                                         Transform* const* sourceTransformsBySlot,
                                                         const int32_t* newSlotBySourceSlot, int32_t firstSlot);

    // For the scene manager and the game object's transform replacement.
    ListNode<Transform>& GetSceneRootNode() { return m_SceneRootNode; }
    OrreryScene* GetSceneInternal() const { return m_Scene; }
    void SetSceneInternal(OrreryScene* scene) { m_Scene = scene; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    void SetTransformAccessInternal(TransformHierarchy* hierarchy, uint32_t index)
    {
        m_Hierarchy = hierarchy;
        m_HierarchyIndex = index;
    }

    // The serialized copies (stale while the tree has a hierarchy, see ApplyRuntimeToSerializedData).
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }

private:
    static void InitializeTransformHierarchyRecursive(Transform& transform, TransformHierarchy& hierarchy,
                                                      int32_t& counter, int32_t parentSlot);
    void ReplaceHierarchy(TransformHierarchy* hierarchy);
    void RepairLoadedValues();
    void QueueHierarchy();
    void RemoveFromSceneRoots();
    void AddToSceneRoots(OrreryScene* scene);

    TransformHierarchy* m_Hierarchy;
    uint32_t m_HierarchyIndex;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    ImmediatePtr<Transform> m_Father;
    ListNode<Transform> m_SceneRootNode;
    OrreryScene* m_Scene;
};

inline void Transform::SetLocalPositionWithoutNotification(const Vector3f& position, uint64_t extraMask)
{
    if (m_Hierarchy == nullptr)
        m_LocalPosition = position;
    else
        TransformInternal::SetLocalPositionInline(GetTransformAccess(), position, extraMask);
}

inline void Transform::SetLocalRotationWithoutNotification(const Quaternionf& rotation, uint64_t extraMask)
{
    if (m_Hierarchy == nullptr)
        m_LocalRotation = TransformInternal::NormalizeRotationSafe(rotation);
    else
        TransformInternal::SetLocalRotationInline(GetTransformAccess(), rotation, extraMask);
}

inline void Transform::SetLocalScaleWithoutNotification(const Vector3f& scale, uint64_t extraMask)
{
    if (m_Hierarchy == nullptr)
        m_LocalScale = scale;
    else
        TransformInternal::SetLocalScaleInline(GetTransformAccess(), scale, extraMask);
}

// Number of fathers above the transform (0 for a root).
int GetTransformDepth(const Transform& transform);
// True when parent is the transform or one of its ancestors.
bool IsChildOrSameTransform(const Transform& transform, const Transform& parent);

// "a/b/c" below transform; ".." steps to the father; a leading "/" searches the scene roots.
// Null when nothing matches or the path nests too deep.
Transform* FindRelativeTransformWithPath(Transform& transform, const char* path, bool activeOnly = false);
// The first component names an active game object ("/" first: a root).
Transform* FindActiveTransformWithPath(const char* path);
// The names from below stopAt (or the root) down to the transform, joined by "/".
core::string CalculateTransformPath(const Transform& transform, const Transform* stopAt);
