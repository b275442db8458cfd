/*
 * Exercises the transform component against real game objects: serialization, setters,
 * reparenting, sibling order, storage growth, repair of loaded links, broadcasts and path lookup.
 * The fixture swaps the dispatches, message callbacks and scene roots for recording ones, and
 * builds named objects that it destroys again after the test. Messages and hierarchy dispatches
 * land in one shared string log, so a single comparison covers the order between the two. Building
 * a tree writes to that log too, so a test that checks events clears it after the setup. Moving or
 * growing a tree can change a transform's block and slot, so these are fetched again after such a
 * step.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccessMath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace TransformComponentTestsNS
{
// Shared by the message callbacks, which are plain functions without a fixture pointer, and by the
// hierarchy dispatch, which gets its address in SetUp. It is static and outlives a test, so SetUp
// has to empty it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Appends the message's own name and the receiver's name, so a kTransformParentChanged sent to C
// reads "OnTransformParentChanged:C".
void RecordMessage(Object* receiver, int messageID, MessageData&)
{
    const MessageIdentifier* message = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    Log().push_back(std::string(message->messageName) + ":" + receiver->GetName());
}

// Compares each axis by absolute difference. A tolerance of 0 accepts equal components only.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

using TransformTestSupport::ExpectTreeConsistent;

// Members are destroyed in reverse order after TearDown has run, so the objects made by a test
// still die with the recording dispatches installed.
class TransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Log().clear();
        // Must be read before the recording roots are installed, otherwise TearDown would put the
        // fixture's own member back.
        m_PreviousScenes = &GetTransformSceneRootsInterface();
        SetTransformSceneRootsInterface(&scenes);
        // Roots made by Make land in sceneA, which is how tests can look them up with HasRoot.
        scenes.sceneForNewRoot = sceneA.AsScene();
        for (const MessageIdentifier* message :
             {&kBeforeTransformParentChanged, &kTransformParentChanged, &kTransformChildrenChanged})
            handler->RegisterMessageCallback(TypeOf<Transform>(), *message, &RecordMessage, nullptr);
        // Registration has to be followed by a resolve. The broadcast test that registers its own
        // callback repeats both steps.
        handler->ResolveCallbacks();
        // Dispatches now append "hierarchy:<form>:<kinds>" between the messages, in the order they
        // happen.
        dispatches.hierarchy.eventLog = &Log();
    }
    void TearDown() override
    {
        // Walks ids, not pointers: destroying a parent takes its children with it and some tests
        // destroy objects themselves, so an id may no longer resolve and is then skipped.
        for (int id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // Comes after the destruction because a dying root is still unlinked through the recording
        // scene roots.
        SetTransformSceneRootsInterface(m_PreviousScenes);
    }

    // A game object with a Transform; under parent with its local values kept.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject(name);
        // Noted before the parenting below, so the object is cleaned up even if that step fails.
        m_Created.push_back(gameObject->GetInstanceID());
        Transform& t = *gameObject->QueryTransform();
        // Without a parent the new transform stays a root of its own. With one, SetParent sends
        // messages and dispatches, which is why tests clear the log after building.
        if (parent != nullptr)
        {
            EXPECT_TRUE(t.SetParent(parent, Transform::kKeepLocalPlacement));
        }
        return t;
    }

    // Declared first and so destroyed last: its destructor puts the previous dispatches back once
    // the other members are gone.
    TransformTestSupport::ScopedDispatches dispatches;
    gameobject_tests::ScopedMessageHandler handler;
    TransformTestSupport::FakeScene sceneA;
    TransformTestSupport::FakeScene sceneB;
    TransformTestSupport::RecordingSceneRoots scenes;
    // Instance ids of the game objects from Make. Transforms produced directly are not listed here
    // and must be destroyed by their test.
    std::vector<int> m_Created;
    // Not owned; held from SetUp to TearDown so that it can be reinstalled.
    ITransformSceneRoots* m_PreviousScenes = nullptr;
};

// The position is set on a live transform and the transfer runs afterwards. The serialized field
// must then hold (1, 2, 3), which shows that transferring copies the live values into the fields.
TEST_F(TransformTest, SerializedFieldsInOrderAndRefreshedFromTheLiveValues)
{
    Transform& t = Make("T");
    t.SetLocalPosition(Vector3f(1, 2, 3));
    {
        RecordingTransfer transfer;
        t.VirtualRedirectTransfer(transfer);
        const std::vector<std::string> names = {"m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children",
                                                "m_Father"};
        // Keeps just the five expected names, in transfer order, so that further entries do not
        // affect the comparison.
        std::vector<std::string> seen;
        for (const RecordingTransfer::Entry& e : transfer.GetEntries())
            if (std::find(names.begin(), names.end(), e.name.c_str()) != names.end())
                seen.push_back(e.name.c_str());
        EXPECT_EQ(names, seen) << transfer.Dump().c_str();
        EXPECT_STREQ("Quaternionf", transfer.Find("m_LocalRotation")->typeName.c_str());
        EXPECT_EQ(0x200000u, transfer.Find("m_LocalRotation")->metaFlags);
        EXPECT_STREQ("Vector3f", transfer.Find("m_LocalScale")->typeName.c_str());
        EXPECT_STREQ("vector", transfer.Find("m_Children")->typeName.c_str());
        // Of the two bits in 0x41, m_Children must carry both, while m_Father below must carry 0x1
        // without 0x40.
        EXPECT_EQ(0x41u, transfer.Find("m_Children")->metaFlags & 0x41u);
        EXPECT_STREQ("PPtr<Transform>", transfer.Find("m_Father")->typeName.c_str());
        EXPECT_EQ(0x1u, transfer.Find("m_Father")->metaFlags & 0x41u);
        EXPECT_EQ(Vector3f(1, 2, 3), t.GetSerializedLocalPosition());
    }
    {
        // With 0x40 given to the transfer, both hierarchy links are left out while the local
        // values are still written.
        RecordingTransfer transfer(0x40);
        t.VirtualRedirectTransfer(transfer);
        EXPECT_EQ(nullptr, transfer.Find("m_Children"));
        EXPECT_EQ(nullptr, transfer.Find("m_Father"));
        EXPECT_NE(nullptr, transfer.Find("m_LocalScale"));
    }
}

// A rotation of zero length or with a NaN becomes the identity, and one of length 2 is normalised.
// A length of 1.000001 is close enough to 1 to be kept as loaded, so a repair does not alter good
// data by rounding.
TEST_F(TransformTest, LoadedValuesAreRepaired)
{
    struct Case
    {
        Quaternionf loaded;
        Quaternionf expected;
    };
    const Case cases[] = {
        {Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1)},
        {Quaternionf(0, 0, 0, 1.000001f), Quaternionf(0, 0, 0, 1.000001f)},
        {Quaternionf(NAN, 0, 0, 1), Quaternionf(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        Quaternionf q = c.loaded;
        // Position is repaired per component: NaN and infinity become 0 while the valid 2 stays.
        Vector3f p(NAN, 2, INFINITY);
        TransformInternal::RepairLoadedRotationAndPosition(q, p);
        EXPECT_EQ(c.expected, q) << c.loaded.w;
        EXPECT_EQ(Vector3f(0, 2, 0), p);
    }
}

TEST_F(TransformTest, AwakeBuildsAOneSlotHierarchyThatReadsAsChangedAndJoinsTheScene)
{
    // Set before Make, because waking the transform is what copies this mask into the slot. The
    // recording queue ignores bits inside hasChangedMask: 0x8 & ~0x8 is 0.
    dispatches.change.hasChangedMask = 0x8;
    Transform& t = Make("T");
    const TransformAccess a = t.GetTransformAccess();
    ASSERT_NE(nullptr, a.hierarchy);
    EXPECT_EQ(0u, a.index);
    // One transform gets a block of exactly one slot, so the free list is empty and firstFree is
    // -1.
    EXPECT_EQ(1u, a.hierarchy->capacity);
    EXPECT_EQ(-1, a.hierarchy->firstFree);
    EXPECT_EQ(0x8u, a.hierarchy->systemChanged[0]);
    EXPECT_EQ(0x8u, a.hierarchy->systemInterested[0]);
    // Only the has-changed system: not queued.
    EXPECT_FALSE(dispatches.change.IsQueued(a.hierarchy));
    EXPECT_TRUE(sceneA.HasRoot(t));
    EXPECT_EQ(sceneA.AsScene(), t.GetScene());
}

TEST_F(TransformTest, SettersCompareBeforeMarkingAndQueueing)
{
    dispatches.change.positionMask = 0x1;
    dispatches.change.rotationMask = 0x2;
    dispatches.change.scaleMask = 0x4;
    Transform& t = Make("T");
    TransformHierarchy* h = t.GetTransformHierarchy();
    // Marks reach a slot only for interested systems, so interest is opened for the low eight
    // bits, including the extra 0x40 used below. The changed masks are cleared so that later bits
    // come from the setters alone.
    h->systemInterested[0] = 0xFF;
    h->systemChanged[0] = 0;
    h->combinedSystemChanged = 0;

    const int callsBefore = dispatches.change.queueCalls;
    // Equal to the stored value, so the setter must neither mark the slot nor call the queue.
    t.SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_EQ(0u, h->systemChanged[0]);
    EXPECT_EQ(callsBefore, dispatches.change.queueCalls);

    t.SetLocalPosition(Vector3f(0, 1, 0));
    EXPECT_EQ(0x1u, h->systemChanged[0]);
    EXPECT_TRUE(dispatches.change.IsQueued(h));

    // Takes the block out of the queue, so that the IsQueued check at the end can succeed only
    // through QueueChanges.
    dispatches.change.RemoveFromQueue(*h);
    const int calls = dispatches.change.queueCalls;
    // These variants mark the slot but leave the queue alone, so a caller can change several
    // values and then call QueueChanges once.
    t.SetLocalScaleWithoutNotification(Vector3f(2, 2, 2), 0x40);
    t.SetLocalRotationWithoutNotification(Quaternionf(0, 0, 0, 2));
    // Position from before, then scale (position, rotation, scale and the extra bit); the
    // rotation normalises to the stored identity and marks nothing.
    EXPECT_EQ(0x47u, h->systemChanged[0]);
    EXPECT_EQ(calls, dispatches.change.queueCalls);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), t.GetLocalRotation());
    // A uniform scale of 2 gives type 1; the identity rotation has no part in it.
    EXPECT_EQ(1, t.GetTransformType());
    t.QueueChanges();
    EXPECT_TRUE(dispatches.change.IsQueued(h));
}

// Expected types by scale: 0 for unit, 1 for uniform, 2 for non-uniform. Three negative axes give
// 6, which is 2 plus a 4 bit, while two negative axes give 2. Combining with the parent cancels
// paired 4 bits, so 6 under 6 reads as 2. Uniform 3 above (1, 2, 1) stays 2.
TEST_F(TransformTest, TransformTypesFromScaleThroughTheComponent)
{
    Transform& parent = Make("Parent");
    Transform& child = Make("Child", &parent);
    struct Case
    {
        Vector3f parentScale, childScale;
        int32_t childLevel, combined;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), Vector3f(2, 2, 2), 1, 1},   {Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0, 0},
        {Vector3f(1, 1, 1), Vector3f(1, 2, 1), 2, 2},   {Vector3f(1, 1, 1), Vector3f(-1, -1, -1), 6, 6},
        {Vector3f(1, 1, 1), Vector3f(-1, -1, 1), 2, 2}, {Vector3f(-1, -1, -1), Vector3f(-1, -1, -1), 6, 2},
        {Vector3f(3, 3, 3), Vector3f(1, 2, 1), 2, 2},
    };
    // The same pair is reused, so the types must also come down again: the second case returns the
    // child from 1 to 0.
    for (const Case& c : cases)
    {
        parent.SetLocalScale(c.parentScale);
        child.SetLocalScale(c.childScale);
        const TransformAccess a = child.GetTransformAccess();
        EXPECT_EQ(c.childLevel, a.hierarchy->transformType[a.index]);
        EXPECT_EQ(c.combined, child.GetTransformType());
    }
}

TEST_F(TransformTest, EulerAnglesInDegreesMatchTheMathLibrary)
{
    Transform& t = Make("T");
    for (int order = 0; order < math::kRotationOrderCount; ++order)
    {
        t.SetLocalEulerAngles(Vector3f(10, 200, -45), math::RotationOrder(order));
        const Quaternionf expected =
            EulerToQuaternion(Vector3f(Deg2Rad(10), Deg2Rad(200), Deg2Rad(-45)), math::RotationOrder(order));
        // A quaternion and its negation are the same rotation, so the absolute dot product is
        // compared with 1 instead of the components.
        EXPECT_NEAR(1.0f, std::fabs(Dot(expected, t.GetLocalRotation())), 1e-5f) << order;
    }
}

// The parent turns 90 degrees about y and stretches x by 2, so a setter that skipped the parent's
// rotation or scale, or applied them in the wrong order, would not read back the world value it
// was given.
TEST_F(TransformTest, WorldSettersRoundTripThroughTheParent)
{
    Transform& parent = Make("Parent");
    Transform& child = Make("Child", &parent);
    parent.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.7071068f, 0, 0.7071068f), Vector3f(2, 1, 1));
    child.SetPosition(Vector3f(5, 5, 5));
    ExpectNear(Vector3f(5, 5, 5), child.GetPosition());
    const Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
    child.SetRotation(q);
    EXPECT_NEAR(1.0f, std::fabs(Dot(q, child.GetRotation())), 1e-5f);
    ExpectNear(Vector3f(0.25f, -1, 7), child.InverseTransformPoint(child.TransformPoint(Vector3f(0.25f, -1, 7))));
    // Places the child so that its local point (1, 0, 0) falls on the world origin. The child's
    // own origin therefore ends up elsewhere.
    child.SetPositionWithLocalOffset(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    ExpectNear(Vector3f(0, 0, 0), child.TransformPoint(Vector3f(1, 0, 0)));
}

TEST_F(TransformTest, UnawokenTransformKeepsValuesInItsSerializedFields)
{
    // Produced without a game object and never woken, so there is no hierarchy yet and the setters
    // write straight to the serialized fields. The rotation is normalised on that path too: (0, 0,
    // 0, 3) is stored as the identity.
    Transform* t = Object::Produce<Transform>();
    EXPECT_FALSE(t->HasTransformHierarchy());
    t->SetLocalPosition(Vector3f(4, 5, 6));
    t->SetLocalRotation(Quaternionf(0, 0, 0, 3));
    EXPECT_EQ(Vector3f(4, 5, 6), t->GetSerializedLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), t->GetSerializedLocalRotation());
    // A world query builds the hierarchy from the fields.
    ExpectNear(Vector3f(4, 5, 6), t->GetPosition(), 0.0f);
    EXPECT_TRUE(t->HasTransformHierarchy());
    // Not made by Make, so TearDown does not know about it.
    DestroySingleObject(t);
}

TEST_F(TransformTest, SettingTheCurrentFatherSucceedsWithoutAnyMessage)
{
    Transform& parent = Make("Parent");
    Transform& child = Make("Child", &parent);
    Log().clear();
    dispatches.hierarchy.calls.clear();
    EXPECT_TRUE(child.SetParent(&parent));
    EXPECT_TRUE(child.SetParent(&parent, Transform::kKeepLocalPlacement));
    Transform& root = Make("Root");
    Log().clear();
    dispatches.hierarchy.calls.clear();
    // A root's father is already null, so this asks for no change: it succeeds and leaves both the
    // log and the dispatch list empty.
    EXPECT_TRUE(root.SetParent(nullptr));
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(dispatches.hierarchy.calls.empty());
}

// Covers a grandchild and the transform itself as the new father. The refusal has to come before
// the first message, since the log must stay empty and the links and storage must be as they were.
TEST_F(TransformTest, ParentingUnderOwnSubtreeIsRefusedAndChangesNothing)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Transform& c = Make("C", &b);
    Log().clear();
    EXPECT_FALSE(a.SetParent(&c));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_EQ(nullptr, a.GetParent());
    EXPECT_EQ(&b, c.GetParent());
    EXPECT_TRUE(Log().empty());
    ExpectTreeConsistent(a);
}

TEST_F(TransformTest, ReparentingWhileTheFatherDeactivatesIsRefusedWithAnError)
{
    Transform& father = Make("F");
    Transform& child = Make("C", &father);
    Transform& other = Make("O");
    gameobject_tests::FakeComponent* component = gameobject_tests::NewComponent(kRuntimeTypeDecl_MeshFilter);
    child.GetGameObject().AddComponentInternal(component);
    // Both objects are activated so that deactivating the father reaches the component on the
    // child, whose callback then tries to move the child mid-way.
    child.GetGameObject().Activate();
    father.GetGameObject().Activate();
    // Starts as true, so the test also fails if the callback is never run.
    bool result = true;
    component->onDeactivate = [&] { result = child.SetParent(&other); };

    LogCapture log;
    father.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.Contains("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(&father, child.GetParent());
}

// The child's world position is (1, 0, 0) + 2 * (1, 1, 0) = (3, 2, 0) and its world scale is 2.
// Under the unscaled parent at (0, 5, 0) this takes local position (3, -3, 0) and local scale 2.
TEST_F(TransformTest, KeepingWorldPlacementUnderAnUnscaledParentDoublesTheLocalScale)
{
    Transform& scaled = Make("Scaled");
    scaled.SetLocalPosition(Vector3f(1, 0, 0));
    scaled.SetLocalScale(Vector3f(2, 2, 2));
    Transform& plain = Make("Plain");
    plain.SetLocalPosition(Vector3f(0, 5, 0));
    Transform& child = Make("Child", &scaled);
    child.SetLocalPosition(Vector3f(1, 1, 0));
    ExpectNear(Vector3f(3, 2, 0), child.GetPosition());

    EXPECT_TRUE(child.SetParent(&plain, Transform::kKeepWorldPlacement));
    ExpectNear(Vector3f(3, 2, 0), child.GetPosition());
    ExpectNear(Vector3f(2, 2, 2), child.GetLocalScale());
    ExpectNear(Vector3f(3, -3, 0), child.GetLocalPosition());

    // Keeping the local placement leaves position and scale untouched, so this time the world
    // placement changes.
    EXPECT_TRUE(child.SetParent(&scaled, Transform::kKeepLocalPlacement));
    ExpectNear(Vector3f(3, -3, 0), child.GetLocalPosition());
    ExpectNear(Vector3f(2, 2, 2), child.GetLocalScale());
    ExpectTreeConsistent(scaled);
    ExpectTreeConsistent(plain);
}

TEST_F(TransformTest, RootJoiningAnotherTreeLeavesNoTraceAndGrowsTheTreeToTwiceTheNeed)
{
    Transform& target = Make("Target");
    Transform& moving = Make("Moving");
    Transform& movingChild = Make("MovingChild", &moving);
    TransformHierarchy* former = moving.GetTransformHierarchy();
    // The old block is put in the queue by hand, because a block that stops being used must not
    // stay behind as a queue entry.
    former->combinedSystemChanged = 0x1;
    dispatches.change.QueueTransformChangeIfHasChanged(*former);
    ASSERT_TRUE(dispatches.change.IsQueued(former));
    ASSERT_EQ(1u, target.GetTransformHierarchy()->capacity);

    EXPECT_TRUE(moving.SetParent(&target, Transform::kKeepLocalPlacement));
    TransformHierarchy* joined = target.GetTransformHierarchy();
    // One slot in use plus the two that arrive makes three, and growth doubles the need to 6.
    EXPECT_EQ(6u, joined->capacity);
    EXPECT_EQ(joined, moving.GetTransformHierarchy());
    EXPECT_EQ(joined, movingChild.GetTransformHierarchy());
    // The old block may no longer exist here. IsQueued compares addresses and does not read
    // through the pointer.
    EXPECT_FALSE(dispatches.change.IsQueued(former));
    EXPECT_FALSE(sceneA.HasRoot(moving));
    EXPECT_TRUE(sceneA.HasRoot(target));
    ExpectTreeConsistent(target);
}

TEST_F(TransformTest, DetachingAChildMakesARootWithAnExactBlockInTheFathersScene)
{
    Transform& father = Make("F");
    Transform& child = Make("C", &father);
    Make("G", &child);
    Log().clear();
    EXPECT_TRUE(child.SetParent(nullptr, Transform::kKeepLocalPlacement));
    // The new root gets a block for C and G with no spare slots, unlike a tree that grows, which
    // doubles its need.
    EXPECT_EQ(2u, child.GetTransformHierarchy()->capacity);
    EXPECT_EQ(0u, child.GetTransformAccess().index);
    EXPECT_TRUE(sceneA.HasRoot(child));
    EXPECT_EQ(1u, father.GetTransformHierarchy()->deepChildCount[0]);
    // The former father hears of the lost child exactly once.
    EXPECT_EQ(1, std::count(Log().begin(), Log().end(), std::string("OnTransformChildrenChanged:F")));
    ExpectTreeConsistent(child);
    ExpectTreeConsistent(father);
}

// D ends A's run, so the order thread reads P A B C D before and after both moves. Only parents
// and subtree sizes change: A goes from 4 to 3 as D moves up to P, then back to 4 as D goes under
// B, whose size rises from 2 to 3.
TEST_F(TransformTest, MovingTheLastTransformOfASubtreeUpToItsGrandparent)
{
    Transform& p = Make("P");
    Transform& a = Make("A", &p);
    Transform& b = Make("B", &a);
    Make("C", &b);
    Transform& d = Make("D", &a);
    EXPECT_TRUE(d.SetParent(&p, Transform::kKeepLocalPlacement));
    ASSERT_EQ(2, p.GetChildrenCount());
    EXPECT_EQ(&d, &p.GetChild(1));
    EXPECT_EQ(1, a.GetChildrenCount());
    ExpectTreeConsistent(p);
    // And back down, deep inside the other branch.
    EXPECT_TRUE(d.SetParent(&b, Transform::kKeepLocalPlacement));
    ExpectTreeConsistent(p);
}

TEST_F(TransformTest, ReparentingMarksTheSubtreeAndDispatchesHierarchyKinds)
{
    dispatches.change.parentMask = 0x10;
    Transform& f = Make("F");
    Transform& p = Make("P", &f);
    Transform& self = Make("S", &f);
    Transform& below = Make("Below", &self);
    Transform& other = Make("Other");
    TransformHierarchy* h = f.GetTransformHierarchy();
    // Without interest in a slot the parent bit would be filtered out and nothing marked. The move
    // below stays within the tree, so h remains usable afterwards.
    for (uint32_t i = 0; i < h->capacity; ++i)
        h->systemInterested[i] = 0x10;

    dispatches.hierarchy.calls.clear();
    EXPECT_TRUE(self.SetParent(&p, Transform::kKeepLocalPlacement));
    // Below keeps its own father but is marked along with the moved S, while the old father F is
    // not.
    EXPECT_EQ(0x10u, h->systemChanged[below.GetTransformAccess().index]);
    EXPECT_EQ(0u, h->systemChanged[f.GetTransformAccess().index]);
    EXPECT_TRUE(dispatches.change.IsQueued(h));
    // First the moved subtree of two slots, then the parent chain from the old father F, then the
    // one from the new father P, which covers P and F.
    ASSERT_EQ(3u, dispatches.hierarchy.calls.size());
    EXPECT_EQ("children", dispatches.hierarchy.calls[0].form);
    EXPECT_EQ(0x04u, dispatches.hierarchy.calls[0].kinds);
    EXPECT_EQ(2u, dispatches.hierarchy.calls[0].count);
    EXPECT_EQ("parents", dispatches.hierarchy.calls[1].form);
    EXPECT_EQ(f.GetTransformAccess(), dispatches.hierarchy.calls[1].access);
    EXPECT_EQ(p.GetTransformAccess(), dispatches.hierarchy.calls[2].access);
    EXPECT_EQ(2u, dispatches.hierarchy.calls[2].count);

    // A move into another tree reports 0x05, the 0x04 seen above plus the 0x01 that storage growth
    // reports by itself. The loop searches for it because the target's growth adds a call of its
    // own.
    dispatches.hierarchy.calls.clear();
    EXPECT_TRUE(self.SetParent(&other, Transform::kKeepLocalPlacement));
    bool sawMove = false;
    for (const auto& call : dispatches.hierarchy.calls)
        sawMove |= call.form == "children" && call.kinds == 0x05u && call.access == self.GetTransformAccess();
    EXPECT_TRUE(sawMove);
    ExpectTreeConsistent(f);
    ExpectTreeConsistent(other);
}

// The messages before the change reach the whole subtree while it is still in place. Storage work
// and dispatches follow, one parent chain for F and one for P, and the remaining messages come
// last: first the moved subtree in pre-order, then the old father, then the new one.
TEST_F(TransformTest, MessagesOfAMoveArriveInOrder)
{
    Transform& f = Make("F");
    Transform& c = Make("C", &f);
    Make("G", &c);
    Transform& p = Make("P");
    Log().clear();
    EXPECT_TRUE(c.SetParent(&p, Transform::kKeepLocalPlacement));
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged:C",
        "OnBeforeTransformParentChanged:G",
        "hierarchy:children:1", // the target tree grows first
        "hierarchy:children:5",
        "hierarchy:parents:2",
        "hierarchy:parents:2",
        "OnTransformParentChanged:C",
        "OnTransformParentChanged:G",
        "OnTransformChildrenChanged:F",
        "OnTransformChildrenChanged:P",
    };
    EXPECT_EQ(expected, Log());
}

TEST_F(TransformTest, SiblingIndexZeroMovesTheLastChildFirstInListAndOrder)
{
    Transform& f = Make("F");
    Transform& a = Make("A", &f);
    Make("A1", &a);
    Transform& b = Make("B", &f);
    Transform& c = Make("C", &f);
    Make("C1", &c);
    Log().clear();
    dispatches.hierarchy.calls.clear();
    // The whole run of C moves with it: the thread goes from F A A1 B C C1 to F C C1 A A1 B.
    // Passing true asks for the notifications checked below.
    c.SetSiblingIndexInternal(0, true);
    ASSERT_EQ(3, f.GetChildrenCount());
    EXPECT_EQ(&c, &f.GetChild(0));
    EXPECT_EQ(&a, &f.GetChild(1));
    EXPECT_EQ(&b, &f.GetChild(2));
    // The root's successor in the thread must be its first child, so the storage has followed the
    // child list.
    EXPECT_EQ(c.GetTransformAccess().index, uint32_t(f.GetTransformHierarchy()->nextIndices[0]));
    ExpectTreeConsistent(f);
    EXPECT_EQ((std::vector<std::string>{"hierarchy:parents:2", "OnTransformChildrenChanged:F"}), Log());

    Log().clear();
    c.SetSiblingIndexInternal(0, true); // already there
    // An index of -1 means the last place. With false the move happens silently, so the log stays
    // empty although the order changed.
    a.SetSiblingIndexInternal(-1, false);
    EXPECT_EQ(&a, &f.GetChild(2));
    EXPECT_TRUE(Log().empty());
    ExpectTreeConsistent(f);
}

TEST_F(TransformTest, RemovalTellsTheSubtreeFirstThenReturnsItsSlots)
{
    Transform& f = Make("F");
    Transform& c = Make("C", &f);
    Make("G", &c);
    Transform& after = Make("After", &f);
    TransformHierarchy* h = f.GetTransformHierarchy();
    const uint32_t freeBefore = TransformInternal::CountFreeSlots(*h);
    Log().clear();
    // The subtree hears kind 8 before F's chain and F's message. Slots for C and G return to the
    // free list and the remaining child closes the gap.
    c.RemoveFromParent(Transform::kRemoveFromParentForDestruction);
    EXPECT_EQ((std::vector<std::string>{"hierarchy:children:8", "hierarchy:parents:2", "OnTransformChildrenChanged:F"}),
              Log());
    ASSERT_EQ(1, f.GetChildrenCount());
    EXPECT_EQ(&after, &f.GetChild(0));
    EXPECT_EQ(freeBefore + 2, TransformInternal::CountFreeSlots(*h));
    ExpectTreeConsistent(f);
    // The removed subtree no longer belongs to F's block, so destroying it must leave that tree as
    // it is.
    DestroyGameObjectHierarchy(c.GetGameObject());
    ExpectTreeConsistent(f);
}

TEST_F(TransformTest, CapacityGrowsToTwiceTheNeedAndCompactsInPreOrder)
{
    Transform& root = Make("R");
    Transform& a = Make("A", &root);
    Make("B", &a);
    // Building step by step leaves spare slots. Dropping the hierarchy and creating it again from
    // the serialized fields gives a block of exactly three, a known starting point for the growth
    // below.
    root.ClearTransformHierarchyAndApplyToSerializedData();
    root.EnsureTransformHierarchyExists();
    TransformHierarchy* h = root.GetTransformHierarchy();
    ASSERT_EQ(3u, h->capacity);

    dispatches.hierarchy.calls.clear();
    // Three in use plus two more is five, doubled to 10. The transforms take slots 0 to 2 in
    // pre-order and the rest form an ascending free list.
    root.EnsureCapacityIncrease(2);
    // Growth may replace the block, so the earlier pointer must not be used any more.
    h = root.GetTransformHierarchy();
    EXPECT_EQ(10u, h->capacity);
    EXPECT_EQ((std::vector<int>{3, 4, 5, 6, 7, 8, 9}), TransformTestSupport::FreeList(*h));
    ExpectTreeConsistent(root);
    ASSERT_EQ(1u, dispatches.hierarchy.calls.size());
    EXPECT_EQ(0x01u, dispatches.hierarchy.calls[0].kinds);
    EXPECT_EQ(3u, dispatches.hierarchy.calls[0].count);
}

// Rebuilding from the child covers the whole tree: capacity 2 fits root and child. Interest and
// pending changes have to survive, or systems would miss changes made before the rebuild, so the
// access is fetched again and both masks are compared.
TEST_F(TransformTest, RebuildingKeepsValuesAndMasks)
{
    Transform& root = Make("R");
    Transform& a = Make("A", &root);
    a.SetLocalPosition(Vector3f(7, 8, 9));
    TransformAccess access = a.GetTransformAccess();
    access.hierarchy->systemInterested[access.index] = 0x30;
    access.hierarchy->systemChanged[access.index] = 0x20;
    a.RebuildTransformHierarchy();
    access = a.GetTransformAccess();
    EXPECT_EQ(Vector3f(7, 8, 9), a.GetLocalPosition());
    EXPECT_EQ(0x30u, access.hierarchy->systemInterested[access.index]);
    EXPECT_EQ(0x20u, access.hierarchy->systemChanged[access.index]);
    EXPECT_EQ(2u, access.hierarchy->capacity);
    ExpectTreeConsistent(root);
}

TEST_F(TransformTest, BrokenLoadedLinksAreRepairedWithErrors)
{
    Transform* root = Object::Produce<Transform>();
    Transform* good = Object::Produce<Transform>();
    Transform* stranger = Object::Produce<Transform>();
    Transform* elsewhere = Object::Produce<Transform>();
    good->SetParentInternal(root);
    stranger->SetParentInternal(elsewhere);
    // The list holds one valid child, a null, a child that names another father, and the valid
    // child a second time. Each of the last three costs one error and is dropped, leaving the
    // first entry.
    root->GetChildrenInternal().push_back(good);
    root->GetChildrenInternal().push_back(nullptr);
    root->GetChildrenInternal().push_back(stranger);
    root->GetChildrenInternal().push_back(good);

    LogCapture log;
    // Called on the child, yet it builds from the root, so the root's list is repaired as well.
    good->EnsureTransformHierarchyExists();
    EXPECT_EQ(3u, log.Count());
    ASSERT_EQ(1, root->GetChildrenCount());
    EXPECT_EQ(good, &root->GetChild(0));
    ExpectTreeConsistent(*root);

    // A father that does not list its child: the child becomes a root of its own.
    EXPECT_FALSE(stranger->HasTransformHierarchy());
    log.Clear();
    stranger->EnsureTransformHierarchyExists();
    EXPECT_EQ(1u, log.Count());
    EXPECT_EQ(nullptr, stranger->GetParent());
    ExpectTreeConsistent(*stranger);

    // None of these has a game object or an entry in m_Created, so they are destroyed one by one
    // here.
    for (Transform* t : {good, root, stranger, elsewhere})
        DestroySingleObject(t);
}

// Any message kind would do here; this one is used because the fixture already records it.
TEST_F(TransformTest, BroadcastVisitsTheSubtreeInPreOrder)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Make("C", &b);
    Make("D", &a);
    Log().clear();
    MessageData data;
    a.BroadcastMessageAny(kTransformParentChanged, data);
    EXPECT_EQ((std::vector<std::string>{"OnTransformParentChanged:A", "OnTransformParentChanged:B",
                                        "OnTransformParentChanged:C", "OnTransformParentChanged:D"}),
              Log());
}

// When "B" receives: destroys the victim's game object, then B's own.
int s_BroadcastVictimID = 0;
// Records first, because the receiver's name cannot be read after its destruction. The cast relies
// on this callback being registered for Transform receivers only.
void DestroyVictimOnB(Object* receiver, int messageID, MessageData& data)
{
    RecordMessage(receiver, messageID, data);
    if (std::string(receiver->GetName()) == "B")
    {
        if (Object* victim = Object::IDToPointer(s_BroadcastVictimID))
            DestroyObjectHighLevel(victim);
        DestroyObjectHighLevel(static_cast<Transform*>(receiver)->GetGameObjectPtr());
    }
}

TEST_F(TransformTest, BroadcastSurvivesReceiversDestroyingThemselvesAndSiblings)
{
    Transform& a = Make("A");
    Transform& b = Make("B", &a);
    Make("C", &b);
    Transform& d = Make("D", &a);
    Make("E", &a);
    // Kept as an id, so the callback can tell whether the victim still exists.
    s_BroadcastVictimID = d.GetGameObjectPtr()->GetInstanceID();
    // Takes the place of the recording callback for this message, and therefore calls
    // RecordMessage itself.
    handler->RegisterMessageCallback(TypeOf<Transform>(), kTransformParentChanged, &DestroyVictimOnB, nullptr);
    handler->ResolveCallbacks();
    Log().clear();

    MessageData data;
    a.BroadcastMessageAny(kTransformParentChanged, data);

    // B took its child C with it and destroyed its sibling D; A and E still hear it.
    std::vector<std::string> delivered;
    // Destroying objects during the broadcast can log other events, so just the broadcast's own
    // entries are compared.
    for (const std::string& entry : Log())
        if (entry.rfind("OnTransformParentChanged:", 0) == 0)
            delivered.push_back(entry);
    EXPECT_EQ((std::vector<std::string>{"OnTransformParentChanged:A", "OnTransformParentChanged:B",
                                        "OnTransformParentChanged:E"}),
              delivered);
    // B and D are gone from the child list and E is left.
    EXPECT_EQ(1, a.GetChildrenCount());
}

TEST_F(TransformTest, RelativePathLookup)
{
    Transform& root = Make("Root");
    Transform& firstA = Make("a", &root);
    Make("x", &firstA);
    Transform& secondA = Make("a", &root);
    Transform& b = Make("b", &secondA);
    Transform& x = Make("x", &root);

    // The first child named "a" has no "b", so the lookup must go back and try the second one.
    // Stopping at the first match would give null.
    EXPECT_EQ(&b, FindRelativeTransformWithPath(root, "a/b"));
    EXPECT_EQ(&firstA, FindRelativeTransformWithPath(root, "a"));
    // Resolved from the parent, so this finds the root's "x" and not the "x" below firstA itself.
    EXPECT_EQ(&x, FindRelativeTransformWithPath(firstA, "../x"));
    EXPECT_EQ(&root, FindRelativeTransformWithPath(firstA, ".."));
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(root, ".."));
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(root, "../a"));
    EXPECT_EQ(&root, FindRelativeTransformWithPath(root, ""));
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(root, "a/c"));
    // Inactive children are skipped only when asked.
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(root, "a", true));
    // The given root is left out of the path, giving a string that the relative lookup accepts.
    // With null, the path begins at the topmost name.
    EXPECT_EQ(std::string("a/b"), CalculateTransformPath(b, &root).c_str());
    EXPECT_EQ(std::string("Root/a/b"), CalculateTransformPath(b, nullptr).c_str());
    EXPECT_EQ(std::string(""), CalculateTransformPath(b, &b).c_str());
}

TEST_F(TransformTest, ActivePathLookup)
{
    Transform& cube = Make("Cube");
    Transform& holder = Make("Holder");
    Transform& nested = Make("Root", &holder);
    Transform& root = Make("Root");
    Transform& leaf = Make("Leaf", &root);
    // The nested "Root" becomes active first, so the root search must pass over it.
    for (Transform* t : {&cube, &holder, &nested, &root, &leaf})
        t->GetGameObject().Activate();

    // A leading slash accepts only transforms without a father as the first name.
    EXPECT_EQ(&root, FindActiveTransformWithPath("/Root"));
    EXPECT_EQ(&leaf, FindActiveTransformWithPath("/Root/Leaf"));
    // Without the slash any active "Root" may start the path. The nested one has no "Leaf", so the
    // search has to continue to the other.
    EXPECT_EQ(&leaf, FindActiveTransformWithPath("Root/Leaf"));
    // Names must match in full; a prefix is not enough.
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("Cub"));
    EXPECT_EQ(&cube, FindActiveTransformWithPath("Cube"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("/"));
    EXPECT_EQ(nullptr, FindActiveTransformWithPath("Cube/Nothing"));
}

TEST_F(TransformTest, DeepPathsGiveNullInsteadOfOverflowing)
{
    std::string path;
    for (int i = 0; i < 3000; ++i)
        path += "../";
    Transform& t = Make("T");
    // Every step above the root fails at once; a path of many matching names nests deeply.
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(t, path.c_str()));
    Transform* deepest = &t;
    // Builds a real chain of 2100 nested objects, so the long path below matches at each step and
    // its null result comes from the depth limit, not from a missing name.
    for (int i = 0; i < 2100; ++i)
        deepest = &Make("n", deepest);
    std::string down;
    for (int i = 0; i < 2100; ++i)
        down += i ? "/n" : "n";
    EXPECT_EQ(nullptr, FindRelativeTransformWithPath(t, down.c_str()));
    // The limit applies to the length of the path and not to how deep the starting transform lies.
    EXPECT_EQ(deepest->GetParent()->GetParent(), FindRelativeTransformWithPath(*deepest, "../.."));
}

// The scene list links a node that belongs to the transform, so a root that died without unlinking
// would leave the list pointing at freed memory.
TEST_F(TransformTest, CleanupUnlinksTheRootFromItsScene)
{
    Transform& t = Make("T");
    ASSERT_TRUE(sceneA.HasRoot(t));
    DestroyObjectHighLevel(&t.GetGameObject());
    EXPECT_TRUE(sceneA.roots.empty());
}
} // namespace TransformComponentTestsNS
