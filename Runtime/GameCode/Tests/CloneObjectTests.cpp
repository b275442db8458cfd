/*
 * Checks copying of game objects, components and assets: which references are redirected into the
 * copy, where it lands in the transform tree, when it is awoken and what remains when a factory
 * fails. Two small serializable classes serve as component and asset; they borrow engine types
 * whose factories the fixture swaps and puts back. Awake calls, hierarchy events and messages go
 * to one shared log, so their relative order can be compared. Root objects are tracked by instance
 * ID and destroyed in TearDown, while children go with their parents.
 */
#include "Runtime/GameCode/CloneObject.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace clone_object_tests
{
// A function-local static, so that AwakeFromLoad and the plain message callback, which have no
// fixture at hand, can reach the same log.
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// A component with a value and two references; it reports an engine component type that
// has no class yet, whose factory the fixture points at this class.
class RefComponent : public Orrery::Component
{
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef Orrery::Component Super;
    static constexpr RuntimeTypeDeclaration kDecl = kRuntimeTypeDecl_Tree;

    RefComponent(MemLabelId label, ObjectCreationMode mode) : Orrery::Component(label, mode) {}
    // Reporting the borrowed type makes lookup by type find this component and sends production
    // through that type's patched factory.
    const Orrery::Type* GetTypeVirtualInternal() const override { return GetRuntimeTypeStorage(kDecl); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        Orrery::Component::AwakeFromLoad(mode);
        const Transform* t = QueryComponent<Transform>();
        const float x = t != nullptr ? t->GetPosition().x : NAN;
        // Writes a line such as "awake Source(Clone) 4 x=5". The name shows whether the suffix was
        // already set, the number is the awake mode, and x is the rounded world position at this
        // moment, which tells whether the copy was placed before it was awoken.
        Log().push_back("awake " + std::string(GetName()) + " " + std::to_string(int(mode)) +
                        " x=" + std::to_string(int(std::lround(x))));
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;
};

// An asset that refers to itself.
class RefAsset : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef NamedObject Super;
    static constexpr RuntimeTypeDeclaration kDecl = kRuntimeTypeDecl_Material;

    RefAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const Orrery::Type* GetTypeVirtualInternal() const override { return GetRuntimeTypeStorage(kDecl); }

    int32_t m_Value = 0;
    // A test points this at the asset itself, to see whether the copy refers to itself or still to
    // its source.
    PPtr<Object> m_Self;
};

// Has the factory signature, so it can be stored in a type. When the allocation gives null nothing
// is constructed and null is returned, the result a caller must take as a failed production.
template <class T> Object* ProduceTestObject(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = malloc_internal(sizeof(T), 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(label, mode) : nullptr;
}

// A factory that fails, and one that produces game objects until its budget runs out.
Object* ProduceNothing(MemLabelId, ObjectCreationMode)
{
    return nullptr;
}
// A factory is a plain function pointer and carries no state, so the real factory and the budget
// are globals that the test sets before cloning.
TypeFactoryFunction* g_RealGameObjectFactory = nullptr;
int g_GameObjectsLeft = 0;
Object* ProduceGameObjectsWhileBudgetLasts(MemLabelId label, ObjectCreationMode mode)
{
    // The budget is compared first and lowered afterwards. With 1 left the first call produces (1
    // > 0, leaving 0) and the second returns null (0 > 0 is false, leaving -1).
    return g_GameObjectsLeft-- > 0 ? g_RealGameObjectFactory(label, mode) : nullptr;
}

// Puts a type's factory back at the end of a scope.
class ScopedFactory
{
public:
    // The old factory is saved in the initialiser list, before the body overwrites it. Members are
    // initialised in declaration order, so m_Type must stay declared ahead of m_Saved, which reads
    // through it.
    ScopedFactory(RuntimeTypeDeclaration decl, TypeFactoryFunction* factory)
        : m_Type(GetRuntimeTypeStorage(decl)), m_Saved(m_Type->factory)
    {
        m_Type->factory = factory;
    }
    ~ScopedFactory() { m_Type->factory = m_Saved; }
    // A copied guard would put the factory back at its own end, perhaps while the first guard's
    // scope still relies on the patch.
    ScopedFactory(const ScopedFactory&) = delete;
    ScopedFactory& operator=(const ScopedFactory&) = delete;
    TypeFactoryFunction* Saved() const { return m_Saved; }

private:
    Orrery::Type* m_Type;
    TypeFactoryFunction* m_Saved;
};

// Logs the message name and the receiver, for example "OnTransformChildrenChanged:Holder" when
// Holder's transform gains a child.
void RecordMessage(Object* receiver, int messageID, MessageData&)
{
    const MessageIdentifier* message = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    Log().push_back(std::string(message->messageName) + ":" + receiver->GetName());
}

Quaternionf AxisAngle(const Vector3f& unitAxis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(radians * 0.5f));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// The same rotation, whatever the quaternion's sign.
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual)
{
    // For unit quaternions the dot product is 1 for q with itself and -1 for q with -q, so the
    // absolute value is near 1 in both cases.
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    EXPECT_NEAR(1.0f, std::fabs(dot), 1e-4f);
}

using TransformTestSupport::ExpectTreeConsistent;

class CloneObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log is static and outlives a fixture, so lines written while the previous test was
        // torn down are dropped first.
        Log().clear();
        PatchFactory(RefComponent::kDecl, &ProduceTestObject<RefComponent>, m_SavedComponentFactory);
        PatchFactory(RefAsset::kDecl, &ProduceTestObject<RefAsset>, m_SavedAssetFactory);
        // Registered and then resolved, so that a children-changed message sent to a Transform
        // ends up in RecordMessage.
        handler->RegisterMessageCallback(TypeOf<Transform>(), kTransformChildrenChanged, &RecordMessage, nullptr);
        handler->ResolveCallbacks();
        // Hierarchy events share the log with awake lines and messages, which lets a test check
        // the order between the three.
        dispatches.hierarchy.eventLog = &Log();
    }
    void TearDown() override
    {
        // IDs are kept instead of pointers: an object that is already gone resolves to null and is
        // skipped, where a stored pointer would dangle.
        for (int id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // Type storage is global, so a patched factory left in place would also serve later tests.
        GetRuntimeTypeStorage(RefComponent::kDecl)->factory = m_SavedComponentFactory;
        GetRuntimeTypeStorage(RefAsset::kDecl)->factory = m_SavedAssetFactory;
    }

    static void PatchFactory(RuntimeTypeDeclaration decl, TypeFactoryFunction* factory, TypeFactoryFunction*& saved)
    {
        Orrery::Type* type = GetRuntimeTypeStorage(decl);
        // The old factory must be read before the next line replaces it, since TearDown restores
        // from this copy.
        saved = type->factory;
        type->factory = factory;
    }

    // Null is accepted, so a test can track a clone before it asserts that there is one.
    void Track(Object* object)
    {
        if (object != nullptr)
            m_Created.push_back(object->GetInstanceID());
    }

    GameObject& MakeGameObject(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject(name);
        // Only a root is tracked; a child is destroyed together with the hierarchy it hangs in.
        if (parent == nullptr)
            Track(gameObject);
        else
            EXPECT_TRUE(gameObject->QueryTransform()->SetParent(parent, Transform::kKeepLocalPlacement));
        return *gameObject;
    }

    RefComponent& AddRef(GameObject& gameObject, int value)
    {
        Object* produced =
            Object::Produce(GetRuntimeTypeStorage(RefComponent::kDecl), GetRuntimeTypeStorage(RefComponent::kDecl), 0,
                            kMemBaseObject, kCreateObjectDefault);
        // The cast holds because the fixture has pointed this type's factory at
        // ProduceTestObject<RefComponent>.
        RefComponent& component = *static_cast<RefComponent*>(produced);
        component.m_Value = value;
        gameObject.AddComponentInternal(&component);
        return component;
    }

    RefAsset& MakeAsset(const char* name)
    {
        RefAsset& asset = *static_cast<RefAsset*>(Object::Produce(GetRuntimeTypeStorage(RefAsset::kDecl),
                                                                  GetRuntimeTypeStorage(RefAsset::kDecl), 0,
                                                                  kMemBaseObject, kCreateObjectDefault));
        asset.SetName(name);
        Track(&asset);
        return asset;
    }

    static RefComponent* RefOf(GameObject& gameObject)
    {
        return static_cast<RefComponent*>(gameObject.QueryComponentByType(GetRuntimeTypeStorage(RefComponent::kDecl)));
    }

    // Both members are built before SetUp and destroyed after TearDown, so hierarchy events and
    // messages still have somewhere to go while TearDown destroys the objects.
    TransformTestSupport::ScopedDispatches dispatches;
    gameobject_tests::ScopedMessageHandler handler;
    std::vector<int> m_Created;
    TypeFactoryFunction* m_SavedComponentFactory = nullptr;
    TypeFactoryFunction* m_SavedAssetFactory = nullptr;
};
} // namespace clone_object_tests

using clone_object_tests::CloneObjectTest;
using clone_object_tests::RefAsset;
using clone_object_tests::RefComponent;

// Only fields named here take part in serialization; a member left out would be missing from
// whatever is written or read. Both references are listed, so that a copy can have them
// redirected.
template <class TransferFunction> void RefComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Target);
    TRANSFER(m_Other);
}
IMPLEMENT_OBJECT_SERIALIZE(clone_object_tests::RefComponent)

template <class TransferFunction> void RefAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Self);
}
IMPLEMENT_OBJECT_SERIALIZE(clone_object_tests::RefAsset)

TEST_F(CloneObjectTest, HierarchyCopyRedirectsInnerReferencesOnly)
{
    RefAsset& asset = MakeAsset("Shared");
    GameObject& outsider = MakeGameObject("Outsider");
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    child.QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    RefComponent& rootRef = AddRef(root, 7);
    RefComponent& childRef = AddRef(child, 8);
    // The four references cover both sides. The child component and the child's transform lie
    // inside the copied hierarchy, while the asset and the outsider lie outside it.
    rootRef.m_Target = &childRef;
    rootRef.m_Other = &asset;
    childRef.m_Target = &outsider;
    childRef.m_Other = child.QueryTransform();

    Object* clone = CloneObject(root);
    // Tracked before the assertions, so TearDown destroys the copy even when one of them ends the
    // test early.
    Track(clone);
    ASSERT_NE(nullptr, clone);
    ASSERT_TRUE(clone->Is<GameObject>());
    GameObject& copy = static_cast<GameObject&>(*clone);
    EXPECT_NE(root.GetInstanceID(), copy.GetInstanceID());
    EXPECT_STREQ("Root(Clone)", copy.GetName());

    Transform& copyTransform = *copy.QueryTransform();
    EXPECT_EQ(nullptr, copyTransform.GetParent());
    ASSERT_EQ(1, copyTransform.GetChildrenCount());
    Transform& copyChildTransform = copyTransform.GetChild(0);
    EXPECT_NE(child.QueryTransform(), &copyChildTransform);
    GameObject& copyChild = copyChildTransform.GetGameObject();
    EXPECT_STREQ("Child", copyChild.GetName());
    clone_object_tests::ExpectNear(Vector3f(1, 2, 3), copyChildTransform.GetLocalPosition());
    clone_object_tests::ExpectTreeConsistent(copyTransform);
    // A copy without a parent is a tree of its own and must not share the source's hierarchy
    // storage.
    EXPECT_NE(root.QueryTransform()->GetTransformHierarchy(), copyTransform.GetTransformHierarchy());

    RefComponent* copyRootRef = RefOf(copy);
    RefComponent* copyChildRef = RefOf(copyChild);
    ASSERT_NE(nullptr, copyRootRef);
    ASSERT_NE(nullptr, copyChildRef);
    EXPECT_EQ(&copy, copyRootRef->GetGameObjectPtr());
    EXPECT_EQ(7, copyRootRef->m_Value);
    // Inner references must now hold the IDs of the copies, while those to the asset and the
    // outsider keep the IDs they had.
    EXPECT_EQ(copyChildRef->GetInstanceID(), copyRootRef->m_Target.GetInstanceID());
    EXPECT_EQ(asset.GetInstanceID(), copyRootRef->m_Other.GetInstanceID());
    EXPECT_EQ(outsider.GetInstanceID(), copyChildRef->m_Target.GetInstanceID());
    EXPECT_EQ(copyChildTransform.GetInstanceID(), copyChildRef->m_Other.GetInstanceID());

    // The source is left as it was.
    EXPECT_EQ(childRef.GetInstanceID(), rootRef.m_Target.GetInstanceID());
    EXPECT_EQ(1, root.QueryTransform()->GetChildrenCount());
    clone_object_tests::ExpectTreeConsistent(*root.QueryTransform());
}

TEST_F(CloneObjectTest, CloningAComponentCopiesItsGameObjectHierarchy)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    MakeGameObject("Grandchild", child.QueryTransform());
    RefComponent& childRef = AddRef(child, 3);

    // Cloning starts in the middle of the tree: Child and what hangs below it are copied, Root is
    // not, so the copied Child has no parent.
    Object* clone = CloneObject(childRef);
    ASSERT_NE(nullptr, clone);
    // The result is the copied component, so its game object is tracked instead; destroying that
    // takes the whole copied hierarchy with it.
    Track(static_cast<Orrery::Component*>(clone)->GetGameObjectPtr());
    ASSERT_EQ(childRef.GetType(), clone->GetType());
    RefComponent& copy = static_cast<RefComponent&>(*clone);
    EXPECT_NE(&childRef, &copy);
    EXPECT_EQ(3, copy.m_Value);
    // The component's name is its game object's: the copied game object carries the suffix.
    EXPECT_STREQ("Child(Clone)", copy.GetGameObject().GetName());
    Transform& copyTransform = *copy.GetGameObject().QueryTransform();
    EXPECT_EQ(nullptr, copyTransform.GetParent());
    ASSERT_EQ(1, copyTransform.GetChildrenCount());
    EXPECT_STREQ("Grandchild", copyTransform.GetChild(0).GetName());
    EXPECT_STREQ("Child", child.GetName());
}

TEST_F(CloneObjectTest, CopyOfACopyCarriesTheSuffixTwice)
{
    GameObject& root = MakeGameObject("Root");
    MakeGameObject("Child", root.QueryTransform());
    Object* first = CloneObject(root);
    Track(first);
    ASSERT_NE(nullptr, first);
    Object* second = CloneObject(*first);
    Track(second);
    ASSERT_NE(nullptr, second);
    // The suffix is appended to whatever name the source has, here "Root(Clone)", and only at the
    // top: the child keeps its plain name through both copies.
    EXPECT_STREQ("Root(Clone)(Clone)", second->GetName());
    EXPECT_STREQ("Child", static_cast<GameObject*>(second)->QueryTransform()->GetChild(0).GetName());
}

TEST_F(CloneObjectTest, AssetIsCopiedAloneWithItsSelfReferenceRedirected)
{
    RefAsset& asset = MakeAsset("Stone");
    asset.m_Value = 42;
    asset.m_Self = &asset;
    Object* clone = CloneObject(asset);
    Track(clone);
    ASSERT_NE(nullptr, clone);
    RefAsset& copy = static_cast<RefAsset&>(*clone);
    EXPECT_STREQ("Stone(Clone)", copy.GetName());
    EXPECT_EQ(42, copy.m_Value);
    // For an asset the copied set is that one object, so a reference to itself counts as an inner
    // one and is redirected.
    EXPECT_EQ(copy.GetInstanceID(), copy.m_Self.GetInstanceID());
    EXPECT_EQ(asset.GetInstanceID(), asset.m_Self.GetInstanceID());
}

TEST_F(CloneObjectTest, UnderAParentTheCopyIsTheLastChildAndThePlacementFollowsTheFlag)
{
    GameObject& holder = MakeGameObject("Holder");
    Transform& parent = *holder.QueryTransform();
    // Offset, rotation and scale on the parent make world and local placement differ, so the copy
    // cannot satisfy both branches below by accident.
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    parent.SetLocalRotation(clone_object_tests::AxisAngle(Vector3f(0, 1, 0), 1.2f));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    MakeGameObject("Existing", &parent);

    GameObject& source = MakeGameObject("Source");
    Transform& sourceTransform = *source.QueryTransform();
    sourceTransform.SetLocalPosition(Vector3f(1, 2, 3));
    sourceTransform.SetLocalRotation(clone_object_tests::AxisAngle(Vector3f(1, 0, 0), 0.5f));
    AddRef(source, 1);

    // Both rounds add to the same parent. With "Existing" already there, the first copy becomes
    // the second child and the next one the third, which gives the final count of 3.
    for (bool keepWorld : {true, false})
    {
        SCOPED_TRACE(keepWorld);
        clone_object_tests::Log().clear();
        // Not tracked, because the copy is a child of holder and is destroyed with it.
        Object* clone = CloneObject(source, parent, keepWorld);
        ASSERT_NE(nullptr, clone);
        Transform& copy = *static_cast<GameObject*>(clone)->QueryTransform();
        EXPECT_EQ(&parent, copy.GetParent());
        EXPECT_EQ(&copy, &parent.GetChild(parent.GetChildrenCount() - 1));
        clone_object_tests::ExpectTreeConsistent(parent);
        if (keepWorld)
        {
            clone_object_tests::ExpectNear(sourceTransform.GetPosition(), copy.GetPosition());
            clone_object_tests::ExpectSameRotation(sourceTransform.GetRotation(), copy.GetRotation());
            // The parent is scaled by 2, so a world scale of 1 means that the copy's local scale
            // became 0.5.
            clone_object_tests::ExpectNear(Vector3f(1, 1, 1), copy.GetWorldScaleLossy());
        }
        else
        {
            // Without the flag the local values are taken over unchanged, and the copy's world
            // placement follows from the new parent.
            clone_object_tests::ExpectNear(Vector3f(1, 2, 3), copy.GetLocalPosition());
            clone_object_tests::ExpectSameRotation(sourceTransform.GetLocalRotation(), copy.GetLocalRotation());
            clone_object_tests::ExpectNear(Vector3f(1, 1, 1), copy.GetLocalScale());
        }
        // Awake first, then the hierarchy systems and one message to the parent.
        ASSERT_EQ(3u, clone_object_tests::Log().size());
        // The x at the end of the line depends on the flag, so only the beginning is compared:
        // find returns 0 when the line starts with this text.
        EXPECT_EQ(0u, clone_object_tests::Log()[0].find("awake Source(Clone) 4"));
        EXPECT_EQ("hierarchy:parents:2", clone_object_tests::Log()[1]);
        EXPECT_EQ("OnTransformChildrenChanged:Holder", clone_object_tests::Log()[2]);
    }
    EXPECT_EQ(3, parent.GetChildrenCount());
}

TEST_F(CloneObjectTest, CloningUnderADescendantOfTheSourceKeepsTheTreeConsistent)
{
    // The copy lands in the source's own tree, whose storage grows while it is copied.
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    GameObject& grandchild = MakeGameObject("Grandchild", child.QueryTransform());
    RefComponent& rootRef = AddRef(root, 1);
    rootRef.m_Target = &grandchild;

    // The new parent belongs to the hierarchy being copied, so it is source and destination at
    // once. The clone needs no tracking, as it goes with root.
    Object* clone = CloneObject(root, *grandchild.QueryTransform(), false);
    ASSERT_NE(nullptr, clone);
    GameObject& copy = static_cast<GameObject&>(*clone);
    EXPECT_EQ(grandchild.QueryTransform(), copy.QueryTransform()->GetParent());
    clone_object_tests::ExpectTreeConsistent(*root.QueryTransform());
    // Three originals and three copies make 6. A copy that also took in its own new nodes would
    // give more.
    EXPECT_EQ(6u, root.QueryTransform()->CountNodesDeep());
    // The copied grandchild is the copy's, not the new parent.
    Transform& copiedGrandchild = copy.QueryTransform()->GetChild(0).GetChild(0);
    EXPECT_EQ(copiedGrandchild.GetGameObject().GetInstanceID(), RefOf(copy)->m_Target.GetInstanceID());
    EXPECT_EQ(grandchild.GetInstanceID(), rootRef.m_Target.GetInstanceID());
}

TEST_F(CloneObjectTest, InstantiatePlacesTheCopyBeforeItIsAwoken)
{
    GameObject& source = MakeGameObject("Source");
    // The source stands at x = -3 and the copy is asked for at x = 5, so the logged x tells which
    // position was in place when the component woke.
    source.QueryTransform()->SetLocalPosition(Vector3f(-3, 0, 0));
    AddRef(source, 1);
    clone_object_tests::Log().clear();
    const Quaternionf rotation = clone_object_tests::AxisAngle(Vector3f(0, 0, 1), 0.25f);
    Object* clone = InstantiateObject(source, Vector3f(5, 6, 7), rotation);
    Track(clone);
    ASSERT_NE(nullptr, clone);
    Transform& copy = *static_cast<GameObject*>(clone)->QueryTransform();
    clone_object_tests::ExpectNear(Vector3f(5, 6, 7), copy.GetPosition());
    clone_object_tests::ExpectSameRotation(rotation, copy.GetRotation());
    // One line only: the copy has no parent, so no children-changed message joins the awake line.
    ASSERT_EQ(1u, clone_object_tests::Log().size());
    EXPECT_EQ("awake Source(Clone) 4 x=5", clone_object_tests::Log()[0]);
}

TEST_F(CloneObjectTest, InstantiateWithoutAwakeLeavesTheCopiesAsleepUntilAsked)
{
    GameObject& source = MakeGameObject("Source");
    AddRef(source, 1);
    clone_object_tests::Log().clear();
    // The caller keeps this table between the two steps, because the awake step needs it to find
    // the copies that are still asleep.
    TempRemapTable remap;
    Object* clone = InstantiateObject(*RefOf(source), nullptr, Vector3f(2, 0, 0), Quaternionf::identity(), remap);
    ASSERT_NE(nullptr, clone);
    Track(static_cast<Orrery::Component*>(clone)->GetGameObjectPtr());
    EXPECT_TRUE(clone_object_tests::Log().empty());
    // Game object, transform and component: each source maps to its copy.
    EXPECT_EQ(3u, remap.size());
    EXPECT_EQ(clone->GetInstanceID(), remap.find(RefOf(source)->GetInstanceID())->second);

    // This second step wakes the component where the first one placed it, so the line shows x=2
    // and not the source's position.
    AwakeAndActivateClonedObjects(&clone, remap);
    ASSERT_EQ(1u, clone_object_tests::Log().size());
    EXPECT_EQ("awake Source(Clone) 4 x=2", clone_object_tests::Log()[0]);
}

TEST_F(CloneObjectTest, AwakeStepHandsBackTheTransformOfATransformResult)
{
    GameObject& source = MakeGameObject("Source");
    TempRemapTable remap;
    Object* clone =
        InstantiateObject(*source.QueryTransform(), nullptr, Vector3f(0, 0, 0), Quaternionf::identity(), remap);
    ASSERT_NE(nullptr, clone);
    // Read before the awake step, so the check below does not rest on the pointer that the step
    // may rewrite.
    GameObject* copy = static_cast<Transform*>(clone)->GetGameObjectPtr();
    Track(copy);
    // Takes the address of clone and may change what it points to; for a transform it has to come
    // back as the copied game object's own transform.
    AwakeAndActivateClonedObjects(&clone, remap);
    EXPECT_EQ(copy->QueryTransform(), clone);
}

TEST_F(CloneObjectTest, ATypeThatCannotBeProducedFailsWithoutPartialCopies)
{
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    // A component whose type has no factory.
    child.AddComponentInternal(gameobject_tests::NewComponent(kRuntimeTypeDecl_MeshFilter));

    dynamic_array<int> before(kMemTempAlloc), after(kMemTempAlloc);
    // Live objects are counted before and after the calls, so a partial copy left behind would
    // show up as a larger count.
    Object::FindInstanceIDsOfType(TypeOf<Object>(), before);
    LogCapture log;
    EXPECT_EQ(nullptr, CloneObject(root));
    // Here the copy would have gone under the source's own root, so the failure must also leave
    // that tree with its single child.
    EXPECT_EQ(nullptr, CloneObject(root, *root.QueryTransform(), true));
    Object::FindInstanceIDsOfType(TypeOf<Object>(), after);
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(log.Contains("cannot be produced"));
    EXPECT_EQ(1, root.QueryTransform()->GetChildrenCount());
    clone_object_tests::ExpectTreeConsistent(*root.QueryTransform());
}

TEST_F(CloneObjectTest, AComponentWhoseCopyFailsIsLeftOutWithAnError)
{
    GameObject& source = MakeGameObject("Source");
    AddRef(source, 1);
    // Patched after AddRef has made the source component, so only the copy's production fails. At
    // the end of the scope the guard puts back the fixture's factory; TearDown then restores the
    // engine's.
    clone_object_tests::ScopedFactory failing(RefComponent::kDecl, &clone_object_tests::ProduceNothing);
    LogCapture log;
    Object* clone = CloneObject(source);
    Track(clone);
    ASSERT_NE(nullptr, clone);
    GameObject& copy = static_cast<GameObject&>(*clone);
    // A lost component does not fail the whole clone: the game object is still returned, with its
    // transform as the only component.
    ASSERT_EQ(1, copy.GetComponentCount());
    EXPECT_EQ(copy.QueryTransform(), &copy.GetComponentAtIndex(0));
    EXPECT_TRUE(log.Contains("Could not produce the copy of a component"));
}

TEST_F(CloneObjectTest, AGameObjectWhoseCopyFailsUndoesTheWholeProduction)
{
    GameObject& holder = MakeGameObject("Holder");
    GameObject& root = MakeGameObject("Root");
    GameObject& child = MakeGameObject("Child", root.QueryTransform());
    AddRef(root, 1);
    AddRef(child, 2);

    dynamic_array<int> before(kMemTempAlloc), after(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<Object>(), before);
    {
        // The root's copy and its components are made, the child's game object is not.
        clone_object_tests::ScopedFactory budget(kRuntimeTypeDecl_GameObject,
                                                 &clone_object_tests::ProduceGameObjectsWhileBudgetLasts);
        // Saved() is the factory that was in place before the patch. The budget function must call
        // this one, since going through the type's factory would lead back to itself.
        clone_object_tests::g_RealGameObjectFactory = budget.Saved();
        // The first round clones without a parent and the second under holder, so undoing is
        // checked for a copy on its own and for one meant for an existing tree.
        for (Transform* parent : {static_cast<Transform*>(nullptr), holder.QueryTransform()})
        {
            // Set anew in each round, because the failed round before has used the budget up and
            // even the root's copy would then fail.
            clone_object_tests::g_GameObjectsLeft = 1;
            LogCapture log;
            EXPECT_EQ(nullptr, parent != nullptr ? CloneObject(root, *parent, false) : CloneObject(root));
            EXPECT_TRUE(log.Contains("Could not produce the copy of a game object"));
        }
    }
    Object::FindInstanceIDsOfType(TypeOf<Object>(), after);
    // Equal counts over both rounds mean that the root's copy and the components made before the
    // failure were destroyed again.
    EXPECT_EQ(before.size(), after.size());
    // The failed round under holder must not leave a half-made child linked to it.
    EXPECT_EQ(0, holder.QueryTransform()->GetChildrenCount());
    clone_object_tests::ExpectTreeConsistent(*holder.QueryTransform());
    clone_object_tests::ExpectTreeConsistent(*root.QueryTransform());
}
