/*
 * Tests how rect transforms turn anchors, pivot, anchored position and size into a local position
 * and a rectangle, and how they react to resizing, reparenting, cloning, component replacement and
 * animation. The fixture installs message handlers that append to a shared log, and its helpers
 * build small trees whose root objects are destroyed in TearDown. Building a tree can itself send
 * messages and reapply calls, so tests clear the log or the counter just before the step they
 * measure. Expected numbers mostly start from a parent of 200 by 100 with its pivot in the
 * lower-left corner.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace rect_transform_tests
{
// Shared by the handlers and the tests, which often compare its whole contents, so the order of
// entries is part of what they check.
std::vector<std::string>& RectTestLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Entries have the form message, colon, object name, as in "OnRectTransformDimensionsChange:Fill",
// so objects need distinct names where a test must tell them apart.
void RecordMessage(Object* receiver, int messageID, MessageData&)
{
    const MessageIdentifier* message = MessageHandler::Get().MessageIDToMessageIdentifier(messageID);
    RectTestLog().push_back(std::string(message->messageName) + ":" + receiver->GetName());
}

// What the class installs for this message, for the test's own handler tables.
void CatchUpBeforeReparenting(Object*, int, MessageData&)
{
    UI::RectTransform::UpdateIfTransformDispatchIsDirty();
}

// Counts calls of the reapply invoker once a test has installed CountReapply.
int g_ReapplyCalls = 0;
void CountReapply(ScriptingObjectPtr)
{
    ++g_ReapplyCalls;
}

// An absolute tolerance of 1e-4 absorbs the rounding of chained float arithmetic on values up to a
// few hundred.
void ExpectRectValues(const Rectf& expected, const Rectf& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.width, actual.width, 1e-4f);
    EXPECT_NEAR(expected.height, actual.height, 1e-4f);
}

void ExpectRectVector(const Vector2f& expected, const Vector2f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
}

class RectTransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log and the counter are globals that outlive a test, so leftovers of the previous
        // one are removed here.
        RectTestLog().clear();
        g_ReapplyCalls = 0;
        // Both messages are registered for Transform, the base class, and the tests expect them to
        // be recorded for rect transforms as well.
        for (const MessageIdentifier* message : {&kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
            handler->RegisterMessageCallback(TypeOf<Transform>(), *message, &RecordMessage, nullptr);
        handler->RegisterMessageCallback(TypeOf<UI::RectTransform>(), kBeforeTransformParentChanged,
                                         &CatchUpBeforeReparenting, nullptr);
        // Follows all registrations, so that the handlers added above are part of what is
        // resolved.
        handler->ResolveCallbacks();
        // An invalid handle would make later checks meaningless: the per-frame test shifts a bit
        // by this value.
        ASSERT_NE(kInvalidTransformChangeSystemHandle, gRectTransformGlobalTChangeSystem);
        ASSERT_NE(kInvalidTransformChangeSystemHandle, gRectTransformParentHierarchyChangeSystem);
    }
    void TearDown() override
    {
        // Roots are kept as instance IDs and not as pointers, so one that is already gone is
        // looked up as null and skipped.
        for (int id : m_Created)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectHighLevel(object);
        // Comes after the destruction, and keeps later tests from calling CountReapply unless they
        // install it themselves.
        SetRectTransformReapplyDrivenPropertiesInvoker(nullptr);
    }

    // With a parent, the rect is attached under it and not recorded, because it is destroyed along
    // with its root; without one, its game object goes on the cleanup list.
    UI::RectTransform& MakeRect(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = Object::Produce<GameObject>();
        gameObject->SetName(name);
        UI::RectTransform* rect = Object::Produce<UI::RectTransform>();
        rect->Reset();
        gameObject->AddFirstTransformComponentInternal(rect);
        if (parent != nullptr)
            EXPECT_TRUE(rect->SetParent(parent, Transform::kKeepLocalPlacement));
        else
            m_Created.push_back(gameObject->GetInstanceID());
        return *rect;
    }

    Transform& MakePlain(const char* name)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject(name);
        // The ID is that of the game object, so cleanup still works after a test has replaced the
        // transform component.
        m_Created.push_back(gameObject->GetInstanceID());
        Transform* transform = gameObject->QueryTransform();
        transform->EnsureTransformHierarchyExists();
        return *transform;
    }

    // A root whose rectangle is (0, 0, 200, 100) in its own space.
    UI::RectTransform& MakeParent()
    {
        UI::RectTransform& parent = MakeRect("Parent");
        // The rectangle starts at minus pivot times size, so a zero pivot puts its corner at the
        // origin. With the default pivot of 0.5 it would be (-100, -50, 200, 100).
        parent.SetPivot(Vector2f(0.0f, 0.0f));
        parent.SetSizeDelta(Vector2f(200.0f, 100.0f));
        ExpectRectValues(Rectf(0.0f, 0.0f, 200.0f, 100.0f), parent.GetRect());
        return parent;
    }

    // For tests that care how often a message came and not in which order; an entry counts if the
    // whole string is equal.
    size_t CountLog(const std::string& entry) const
    {
        size_t n = 0;
        for (const std::string& e : RectTestLog())
            n += e == entry ? 1 : 0;
        return n;
    }

    // A member, so it outlives TearDown, and the destruction there still runs with these handler
    // tables.
    gameobject_tests::ScopedMessageHandler handler;
    std::vector<int> m_Created;
};

// Restores the script manager's slot after the test has put an object there.
struct ScopedMonoManagerSlot
{
    // The old pointer is read before the slot is overwritten. Slots that overlap must end in
    // reverse order, which nested scopes ensure.
    explicit ScopedMonoManagerSlot(Object* manager) : previous(GetManagerPtrFromContext(ManagerContext::kMonoManager))
    {
        SetManagerPtrInContext(ManagerContext::kMonoManager, manager);
    }
    ~ScopedMonoManagerSlot() { SetManagerPtrInContext(ManagerContext::kMonoManager, previous); }
    Object* previous;
};
} // namespace rect_transform_tests

using rect_transform_tests::ExpectRectValues;
using rect_transform_tests::ExpectRectVector;
using rect_transform_tests::RectTestLog;
using rect_transform_tests::RectTransformTest;

TEST_F(RectTransformTest, NewObjectHasTheDefaultsAndADirtyEmptyRect)
{
    UI::RectTransform* rect = Object::Produce<UI::RectTransform>();
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(224, rect->GetType()->GetPersistentTypeID());
    EXPECT_STREQ("UI", rect->GetType()->GetNamespace());
    // Checked before anything asks for the rectangle; the object has not even been attached to a
    // game object yet.
    EXPECT_TRUE(rect->IsRectDirty());
    ExpectRectVector(Vector2f(0.5f, 0.5f), rect->GetAnchorMin());
    ExpectRectVector(Vector2f(0.5f, 0.5f), rect->GetAnchorMax());
    ExpectRectVector(Vector2f(100.0f, 100.0f), rect->GetSizeDelta());
    ExpectRectVector(Vector2f(0.5f, 0.5f), rect->GetPivot());
    EXPECT_EQ(nullptr, rect->GetDrivenByObject());
    DestroySingleObject(rect);
}

TEST_F(RectTransformTest, AnchorsPivotAndSizeGiveLocalPositionAndRect)
{
    // Size is the anchor span times the parent size plus sizeDelta, and the rectangle starts at
    // minus pivot times size. The local position is the point at the pivot's fraction between the
    // anchors plus the anchored position. Last row: the width is 1 * 200 - 20 = 180 and the height
    // 0 * 100 + 10 = 10; the corner is -0.25 * 180 = -45 and -0.75 * 10 = -7.5; the position is
    // 0.25 * 200 = 50 and 0.5 * 100 = 50.
    struct Case
    {
        Vector2f anchorMin, anchorMax, pivot, anchored, sizeDelta;
        Vector2f localPosition;
        Rectf rect;
    } cases[] = {
        // Defaults: centred on the parent's middle.
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 100}, {100, 50}, {-50, -50, 100, 100}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -5}, {100, 100}, {110, 45}, {-50, -50, 100, 100}},
        // Stretched over the parent.
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50}, {-100, -50, 200, 100}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {100, 50}, {-90, -45, 180, 90}},
        // Corners.
        {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {30, 40}, {10, 20}, {0, 0, 30, 40}},
        {{1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 60}, {195, 95}, {-50, -60, 50, 60}},
        // Stretched in x only, with an off-centre pivot.
        {{0, 0.5f}, {1, 0.5f}, {0.25f, 0.75f}, {0, 0}, {-20, 10}, {50, 50}, {-45, -7.5f, 180, 10}},
    };
    UI::RectTransform& parent = MakeParent();
    int index = 0;
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since all children share one parent and one name.
        SCOPED_TRACE(index++);
        UI::RectTransform& child = MakeRect("Child", &parent);
        child.SetAnchorMin(c.anchorMin);
        child.SetAnchorMax(c.anchorMax);
        child.SetPivot(c.pivot);
        child.SetSizeDelta(c.sizeDelta);
        child.SetAnchoredPosition(c.anchored);
        ExpectRectVector(c.localPosition, Vector2f(child.GetLocalPosition().x, child.GetLocalPosition().y));
        ExpectRectValues(c.rect, child.GetRect());

        // And back: a plain move is read as the anchored position at once.
        child.SetLocalPosition(child.GetLocalPosition() + Vector3f(3.0f, 4.0f, 7.0f));
        // Anchors and parent are unchanged, so the move carries over one to one: the second row
        // goes from (10, -5) to (13, -1). The 7 in z has no part in the anchored position.
        ExpectRectVector(c.anchored + Vector2f(3.0f, 4.0f), child.GetAnchoredPosition());
        EXPECT_FLOAT_EQ(7.0f, child.GetLocalPosition().z);
        // The rectangle is relative to the pivot, so moving the object leaves it alone.
        ExpectRectValues(c.rect, child.GetRect());
    }
}

// The parent counts as 0 by 0, so stretching adds nothing: the size is 1 * 0 + 100, and the local
// position equals the anchored position.
TEST_F(RectTransformTest, FatherThatIsAPlainTransformGivesAnEmptyParentRect)
{
    Transform& plain = MakePlain("Plain");
    UI::RectTransform& child = MakeRect("Child", &plain);
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetAnchoredPosition(Vector2f(5.0f, 6.0f));
    EXPECT_FLOAT_EQ(5.0f, child.GetLocalPosition().x);
    EXPECT_FLOAT_EQ(6.0f, child.GetLocalPosition().y);
    ExpectRectValues(Rectf(-50, -50, 100, 100), child.GetRect());
}

TEST_F(RectTransformTest, ParentResizeReachesChangedChildrenAndAnnouncesChildrenFirst)
{
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& stretched = MakeRect("Stretched", &parent);
    stretched.SetAnchorMin(Vector2f(0, 0));
    stretched.SetAnchorMax(Vector2f(1, 1));
    stretched.SetSizeDelta(Vector2f(0, 0));
    UI::RectTransform& grandchild = MakeRect("Grandchild", &stretched);
    grandchild.SetAnchorMin(Vector2f(0, 0));
    grandchild.SetAnchorMax(Vector2f(1, 1));
    grandchild.SetSizeDelta(Vector2f(-10, -10));
    // Pinned to the lower-left corner with a fixed size: its rectangle never changes.
    UI::RectTransform& pinned = MakeRect("Pinned", &parent);
    pinned.SetAnchorMin(Vector2f(0, 0));
    pinned.SetAnchorMax(Vector2f(0, 0));
    // The stretched rect is 200 by 100, and the size delta of -10 leaves 190 by 90 around a
    // central pivot.
    ExpectRectValues(Rectf(-95, -45, 190, 90), grandchild.GetRect());

    RectTestLog().clear();
    // One call has to pass through two levels: 300 by 150 for the stretched child, then 290 by 140
    // for the grandchild.
    parent.SetSizeDelta(Vector2f(300.0f, 150.0f));
    ExpectRectValues(Rectf(-150, -75, 300, 150), stretched.GetRect());
    ExpectRectValues(Rectf(-145, -70, 290, 140), grandchild.GetRect());
    EXPECT_FLOAT_EQ(150.0f, stretched.GetLocalPosition().x);
    // The comparison is exact, so it also proves that the pinned rect, whose size does not depend
    // on the parent, sends nothing.
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange:Grandchild",
                                        "OnRectTransformDimensionsChange:Stretched",
                                        "OnRectTransformDimensionsChange:Parent"}),
              RectTestLog());
}

TEST_F(RectTransformTest, SettersIgnoreChangesWithinTenUnitsInTheLastPlace)
{
    UI::RectTransform& rect = MakeRect("Rect");
    rect.SetSizeDelta(Vector2f(64.0f, 32.0f));
    RectTestLog().clear();
    rect.SetSizeDelta(Vector2f(64.0f, 32.0f));
    // At 64 one step is 2^-17, about 0.0000076, so ten steps add roughly 0.000076.
    float nearby = 64.0f;
    for (int i = 0; i < 10; ++i)
        nearby = std::nextafter(nearby, 100.0f);
    rect.SetSizeDelta(Vector2f(nearby, 32.0f));
    EXPECT_TRUE(RectTestLog().empty());
    // This macro accepts a difference of four units at most, so a stored value ten units away
    // would fail: the old size was kept.
    EXPECT_FLOAT_EQ(64.0f, rect.GetSizeDelta().x);

    // The eleventh step is measured from the stored 64 and not from the value refused before, so
    // small changes do add up to an accepted one.
    rect.SetSizeDelta(Vector2f(std::nextafter(nearby, 100.0f), 32.0f));
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformDimensionsChange:Rect"}), RectTestLog());
}

TEST_F(RectTransformTest, RobustComparisonCountsUnitsInTheLastPlaceWithinOneSign)
{
    // Walks away from zero on either side, so a negative start becomes more negative and the count
    // never crosses the sign.
    auto step = [](float from, int count)
    {
        for (int i = 0; i < count; ++i)
            from = std::nextafter(from, from >= 0.0f ? 1e30f : -1e30f);
        return from;
    };
    // Rounds to the smallest positive float. It is one unit from zero and so equal to it, while
    // its negative counts as different even though only two steps lie between them. The two zeros
    // are equal in spite of their signs.
    const float tiny = 1e-45f;
    struct Case
    {
        float a, b;
        bool equal;
    } cases[] = {
        {1.0f, step(1.0f, 10), true},
        {1.0f, step(1.0f, 11), false},
        {-3.0f, step(-3.0f, 10), true},
        {-3.0f, step(-3.0f, 11), false},
        {0.0f, -0.0f, true},
        {tiny, -tiny, false},
        {0.0f, tiny, true},
        {2.0f, 3.0f, false},
    };
    for (const Case& c : cases)
    {
        // The differing value is tried in x and then in y, with the other component the same, so
        // that neither can be ignored by the comparison.
        EXPECT_EQ(c.equal, UI::RectTransform::CompareVector2fRobust(Vector2f(c.a, 0), Vector2f(c.b, 0), 10))
            << c.a << " " << c.b;
        EXPECT_EQ(c.equal, UI::RectTransform::CompareVector2fRobust(Vector2f(5, c.a), Vector2f(5, c.b), 10))
            << c.a << " " << c.b;
    }
}

TEST_F(RectTransformTest, PerFrameStepConsumesPlainMovesOfEveryRectTransform)
{
    // The test calls this callback directly, so it must be installed.
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdate.UpdateRectTransform);
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& child = MakeRect("Child", &parent);
    child.SetLocalPosition(Vector3f(120.0f, 70.0f, 0.0f));
    const TransformAccess access = child.GetTransformAccess();
    // Each change system has its own bit in a transform's 64-bit word, and the handle gives its
    // position.
    const uint64_t bit = uint64_t(1) << gRectTransformGlobalTChangeSystem;
    // A plain move has to leave the rect system's bit set; otherwise the later check for zero
    // would prove nothing.
    EXPECT_NE(0u, access.hierarchy->systemChanged[access.index] & bit);

    gPlayerLoopCallbacks.PostLateUpdate.UpdateRectTransform();
    EXPECT_EQ(0u, access.hierarchy->systemChanged[access.index] & bit);
    // The anchors meet at (100, 50) of the parent, so a local position of (120, 70) reads as (20,
    // 20).
    ExpectRectVector(Vector2f(20.0f, 20.0f), child.GetAnchoredPosition());
    // Its own placement does not mark the rect system again.
    parent.SetSizeDelta(Vector2f(400.0f, 200.0f));
    EXPECT_EQ(0u, access.hierarchy->systemChanged[access.index] & bit);
    // Half of the new width of 400 plus the anchored 20.
    EXPECT_FLOAT_EQ(220.0f, child.GetLocalPosition().x);
}

TEST_F(RectTransformTest, ReparentingPlacesTheChildFromItsAnchors)
{
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& child = MakeRect("Child");
    child.SetAnchoredPosition(Vector2f(1.0f, 2.0f));
    // Without a parent there is no area to anchor to, so local and anchored positions agree.
    EXPECT_FLOAT_EQ(1.0f, child.GetLocalPosition().x);

    RectTestLog().clear();
    // What this option keeps for a rect transform is the anchored position, not the local one:
    // under the parent's middle at (100, 50), (1, 2) becomes (101, 52).
    ASSERT_TRUE(child.SetParent(&parent, Transform::kKeepLocalPlacement));
    EXPECT_FLOAT_EQ(101.0f, child.GetLocalPosition().x);
    EXPECT_FLOAT_EQ(52.0f, child.GetLocalPosition().y);
    ExpectRectVector(Vector2f(1.0f, 2.0f), child.GetAnchoredPosition());
}

// The fill is stretched over a parent of 200 by 100 and then moved to one of 400 by 200. Keeping
// the world placement preserves the old size, while keeping the local placement lets the anchors
// stretch it to the new parent.
TEST_F(RectTransformTest, ReparentingKeepsTheWorldRectangleOnlyWhenAskedTo)
{
    struct Case
    {
        Transform::SetParentOption option;
        Vector2f worldSize;
    } const cases[] = {
        {Transform::kKeepWorldPlacement, Vector2f(200.0f, 100.0f)},
        {Transform::kKeepLocalPlacement, Vector2f(400.0f, 200.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option == Transform::kKeepWorldPlacement ? "keep world" : "keep local");
        UI::RectTransform& small = MakeParent();
        UI::RectTransform& large = MakeParent();
        large.SetSizeDelta(Vector2f(400.0f, 200.0f));
        UI::RectTransform& fill = MakeRect("Fill", &small);
        fill.SetAnchorMin(Vector2f(0, 0));
        fill.SetAnchorMax(Vector2f(1, 1));
        fill.SetSizeDelta(Vector2f(0, 0));

        ASSERT_TRUE(fill.SetParent(&large, c.option));
        Vector3f position;
        Vector2f size;
        fill.GetWorldSpace(position, size);
        ExpectRectVector(c.worldSize, size);
    }
}

TEST_F(RectTransformTest, SetWorldSpaceRestoresSizeAndPositionAndChildrenFollowTheNewSize)
{
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& panel = MakeRect("Panel", &parent);
    UI::RectTransform& fill = MakeRect("Fill", &panel);
    fill.SetAnchorMin(Vector2f(0, 0));
    fill.SetAnchorMax(Vector2f(1, 1));
    fill.SetSizeDelta(Vector2f(0, 0));
    ExpectRectValues(Rectf(-50, -50, 100, 100), fill.GetRect());

    RectTestLog().clear();
    // The parent's origin is the world origin, so world and local values match here. The middle of
    // the parent is (100, 50), which makes the anchored position 30 - 100 = -70 and 40 - 50 = -10.
    panel.SetWorldSpace(Vector3f(30.0f, 40.0f, 0.0f), Vector2f(60.0f, 20.0f), true);
    ExpectRectValues(Rectf(-30, -10, 60, 20), panel.GetRect());
    ExpectRectVector(Vector2f(60.0f, 20.0f), panel.GetSizeDelta());
    EXPECT_NEAR(30.0f, panel.GetPosition().x, 1e-4f);
    EXPECT_NEAR(40.0f, panel.GetPosition().y, 1e-4f);
    ExpectRectVector(Vector2f(-70.0f, -10.0f), panel.GetAnchoredPosition());
    ExpectRectValues(Rectf(-30, -10, 60, 20), fill.GetRect());
    // Position and size change in one call, yet each rect may announce it just once.
    EXPECT_EQ(1u, CountLog("OnRectTransformDimensionsChange:Fill"));
    EXPECT_EQ(1u, CountLog("OnRectTransformDimensionsChange:Panel"));

    Vector3f position;
    Vector2f size;
    panel.GetWorldSpace(position, size);
    ExpectRectVector(Vector2f(60.0f, 20.0f), size);
    EXPECT_NEAR(30.0f, position.x, 1e-4f);
}

TEST_F(RectTransformTest, DeactivatingForDestructionAnnouncesRemovalToTheSubtree)
{
    UI::RectTransform& parent = MakeRect("Parent");
    MakeRect("Child", &parent);
    RectTestLog().clear();
    // An ordinary deactivation must stay silent; the same object is then deactivated for
    // destruction and does announce it.
    parent.Deactivate(kNormalDeactivate);
    EXPECT_TRUE(RectTestLog().empty());
    parent.Deactivate(kWillDestroySingleComponentDeactivate);
    // The parent comes before its child here, the reverse of the order for dimension changes.
    EXPECT_EQ((std::vector<std::string>{"OnRectTransformRemoved:Parent", "OnRectTransformRemoved:Child"}),
              RectTestLog());
}

TEST_F(RectTransformTest, DrivenPropertiesAreReappliedOnlyWhileTheScriptManagerExists)
{
    SetRectTransformReapplyDrivenPropertiesInvoker(&rect_transform_tests::CountReapply);
    UI::RectTransform& rect = MakeRect("Rect");
    rect.SetDrivenByObject(&rect);
    rect.SetDrivenProperties(0xFFu);
    EXPECT_EQ(nullptr, rect.GetDrivenByObject());
    {
        rect_transform_tests::ScopedMonoManagerSlot slot(nullptr);
        // Reset after the setup above, which may have called the invoker already.
        rect_transform_tests::g_ReapplyCalls = 0;
        rect.AwakeFromLoad(kDefaultAwakeFromLoad);
        rect.Deactivate(kNormalDeactivate);
        EXPECT_EQ(0, rect_transform_tests::g_ReapplyCalls);
    }

    // Any non-null object will do for the slot, so a plain game object plays the manager.
    GameObject* manager = gameobject_tests::NewGameObject("Scripts", false);
    m_Created.push_back(manager->GetInstanceID());
    // Ends with the test body, so the old manager is back before TearDown destroys this object.
    rect_transform_tests::ScopedMonoManagerSlot slot(manager);
    // The combined row shows which flag wins: activation alone reapplies once, but together with
    // the instantiate flag it does not.
    struct Case
    {
        AwakeFromLoadMode mode;
        int calls;
    } cases[] = {
        {kDefaultAwakeFromLoad, 1},
        {kActivateAwakeFromLoad, 1},
        {kInstantiateOrCreateFromCodeAwakeFromLoad, 0},
        {kDidLoadFromDisk, 0},
        {AwakeFromLoadMode(kActivateAwakeFromLoad | kInstantiateOrCreateFromCodeAwakeFromLoad), 0},
        {kDefaultAwakeFromLoadInvalid, 1},
    };
    for (const Case& c : cases)
    {
        rect_transform_tests::g_ReapplyCalls = 0;
        rect.AwakeFromLoad(c.mode);
        EXPECT_EQ(c.calls, rect_transform_tests::g_ReapplyCalls) << int(c.mode);
    }
    rect_transform_tests::g_ReapplyCalls = 0;
    rect.Deactivate(kNormalDeactivate);
    EXPECT_EQ(1, rect_transform_tests::g_ReapplyCalls);
}

TEST_F(RectTransformTest, ReplacingATransformKeepsTheTreeAndResetsTheRectValues)
{
    Transform& plain = MakePlain("Swapped");
    plain.SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    Transform& child = MakePlain("Kid");
    ASSERT_TRUE(child.SetParent(&plain, Transform::kKeepLocalPlacement));
    // Fetched before the swap, after which the game object has a different transform and plain
    // must no longer be used.
    GameObject& gameObject = plain.GetGameObject();

    core::string message;
    Orrery::Component* added = AddComponentUnchecked(gameObject, TypeOf<UI::RectTransform>(), nullptr,
                                                     static_cast<MonoScript*>(nullptr), &message);
    ASSERT_NE(nullptr, added);
    UI::RectTransform* rect = UI::AsRectTransform(added);
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(rect, gameObject.QueryTransform());
    // The child was attached to the old transform, so both directions of the link have to lead to
    // the new one.
    EXPECT_EQ(rect, child.GetParent());
    ASSERT_EQ(1, rect->GetChildrenCount());
    EXPECT_EQ(&child, &rect->GetChild(0));
    ExpectRectVector(Vector2f(0.5f, 0.5f), rect->GetAnchorMin());
    ExpectRectVector(Vector2f(100.0f, 100.0f), rect->GetSizeDelta());
    // The depth of the old position (7, 8, 9) survives, although the rect values start from their
    // defaults.
    EXPECT_FLOAT_EQ(9.0f, rect->GetLocalPosition().z);
    ExpectRectValues(Rectf(-50, -50, 100, 100), rect->GetRect());
}

TEST_F(RectTransformTest, InstantiatingAtAPositionDerivesTheAnchoredPosition)
{
    UI::RectTransform& source = MakeRect("Source");
    source.SetAnchoredPosition(Vector2f(5.0f, 5.0f));
    source.SetSizeDelta(Vector2f(40.0f, 30.0f));

    Object* clone = InstantiateObject(source.GetGameObject(), Vector3f(50.0f, 60.0f, 0.0f), Quaternionf::identity());
    ASSERT_NE(nullptr, clone);
    // This clone is a root made outside the helpers, so the test has to add it to the cleanup
    // list.
    m_Created.push_back(clone->GetInstanceID());
    UI::RectTransform* copy = UI::AsRectTransform(static_cast<GameObject*>(clone)->QueryTransform());
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(&source, copy);
    ExpectRectVector(Vector2f(40.0f, 30.0f), copy->GetSizeDelta());
    EXPECT_FLOAT_EQ(50.0f, copy->GetLocalPosition().x);
    EXPECT_FLOAT_EQ(60.0f, copy->GetLocalPosition().y);
    // A root's anchored position equals its local one, so the requested position has to replace
    // the (5, 5) copied from the source.
    ExpectRectVector(Vector2f(50.0f, 60.0f), copy->GetAnchoredPosition());
    ExpectRectVector(Vector2f(5.0f, 5.0f), source.GetAnchoredPosition());
}

TEST_F(RectTransformTest, CloningUnderAParentKeepsTheWorldRectangle)
{
    UI::RectTransform& source = MakeRect("Source");
    source.SetSizeDelta(Vector2f(40.0f, 30.0f));
    source.SetAnchoredPosition(Vector2f(10.0f, 0.0f));
    UI::RectTransform& parent = MakeParent();

    // The clone hangs under the parent and is destroyed with it, so it is not added to the cleanup
    // list.
    Object* clone = CloneObject(source.GetGameObject(), parent, true);
    ASSERT_NE(nullptr, clone);
    UI::RectTransform* copy = UI::AsRectTransform(static_cast<GameObject*>(clone)->QueryTransform());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(&parent, copy->GetParent());
    ExpectRectValues(Rectf(-20, -15, 40, 30), copy->GetRect());
    EXPECT_NEAR(10.0f, copy->GetPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, copy->GetPosition().y, 1e-4f);
    // The world position stays (10, 0), and measured from the parent's middle at (100, 50) that is
    // (-90, -50).
    ExpectRectVector(Vector2f(-90.0f, -50.0f), copy->GetAnchoredPosition());
}

TEST_F(RectTransformTest, PropertyBindingReadsAndWritesThroughTheSetters)
{
    // There is no animation module in this test, so no shared binding exists and the test
    // constructs its own below.
    EXPECT_EQ(nullptr, GetIAnimation());
    EXPECT_EQ(nullptr, GetRectTransformPropertyBinding());

    SetRectTransformReapplyDrivenPropertiesInvoker(&rect_transform_tests::CountReapply);
    GameObject* manager = gameobject_tests::NewGameObject("Scripts", false);
    m_Created.push_back(manager->GetInstanceID());
    rect_transform_tests::ScopedMonoManagerSlot slot(manager);

    RectTransformPropertyBinding binding;
    EXPECT_EQ(11, binding.GetGenericBinding().GetPropertyCount());
    UI::RectTransform& parent = MakeParent();
    UI::RectTransform& rect = MakeRect("Rect", &parent);

    // Runs both steps an animation needs, path to hash and hash to entry, and yields false if
    // either one refuses.
    auto bind = [&](const char* path, BoundCurve& bound)
    {
        GenericBinding generic;
        return binding.GenerateBinding(core::string(path), false, generic) && binding.BindValue(rect, generic, bound);
    };
    // The rows act on the same rect one after another, so their values add up to the final state
    // checked after the loop.
    struct Case
    {
        const char* path;
        float value;
        int reapplies;
    } cases[] = {
        {"m_AnchoredPosition.x", 12.0f, 1},
        {"m_AnchoredPosition.y", -3.0f, 1},
        {"m_AnchorMin.x", 0.25f, 1},
        {"m_AnchorMin.y", 0.0f, 1},
        {"m_AnchorMax.x", 0.75f, 1},
        {"m_AnchorMax.y", 1.0f, 1},
        {"m_SizeDelta.x", 120.0f, 1},
        {"m_SizeDelta.y", 8.0f, 1},
        {"m_Pivot.x", 0.0f, 1},
        {"m_Pivot.y", 1.0f, 1},
        // Not followed by a reapply of its own; the re-awake (mode 16) sends the one.
        {"m_LocalPosition.z", 4.0f, 1},
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        ASSERT_TRUE(bind(c.path, bound)) << c.path;
        // Reset after binding, so the count covers the write alone.
        rect_transform_tests::g_ReapplyCalls = 0;
        binding.SetFloatValue(bound, c.value);
        EXPECT_FLOAT_EQ(c.value, binding.GetFloatValue(bound)) << c.path;
        EXPECT_EQ(c.reapplies, rect_transform_tests::g_ReapplyCalls) << c.path;
    }
    // The setters ran, so the rectangle follows: anchors 0.25..0.75 of 200 plus 120.
    EXPECT_FLOAT_EQ(220.0f, rect.GetRect().width);
    EXPECT_FLOAT_EQ(4.0f, rect.GetLocalPosition().z);

    BoundCurve bound;
    GenericBinding generic;
    // Of the local position just z is registered; x and y are animated through the anchored
    // position.
    EXPECT_FALSE(binding.GenerateBinding(core::string("m_LocalPosition.x"), false, generic));
    EXPECT_FALSE(binding.GenerateBinding(core::string("m_SizeDelta.x"), true, generic));
    EXPECT_EQ(0, binding.GetPPtrValue(bound));
    // The curve was never bound and has no target, so the read falls back to 0.
    EXPECT_FLOAT_EQ(0.0f, binding.GetFloatValue(bound));
    EXPECT_TRUE(binding.SerializedPropertyPathToCurveAttribute(rect, "m_Pivot.x").empty());
}

TEST(GenericPropertyBindingTest, RefusesASeventeenthPropertyAndBindsByPathHash)
{
    struct Values
    {
        static float Get(Object&) { return 2.5f; }
        static void Set(Object&, float) {}
    };
    GenericPropertyBinding binding;
    // Fills the table to its limit with "p0" to "p15"; all entries may share the same two
    // functions.
    for (int i = 0; i < GenericPropertyBinding::kMaxProperties; ++i)
    {
        // The string dies at the end of each pass, which is fine because Register keeps the hash
        // and not the pointer.
        const std::string path = "p" + std::to_string(i);
        EXPECT_TRUE(binding.Register(path.c_str(), TypeOf<UI::RectTransform>(), &Values::Get, &Values::Set));
    }
    // Starts after the successful registrations, so the two messages counted below belong to the
    // full table and the null path.
    LogCapture log;
    EXPECT_FALSE(binding.Register("p16", TypeOf<UI::RectTransform>(), &Values::Get, &Values::Set));
    EXPECT_FALSE(binding.Register(nullptr, TypeOf<UI::RectTransform>(), &Values::Get, &Values::Set));
    EXPECT_EQ(2u, log.Count());
    EXPECT_EQ(16, binding.GetPropertyCount());

    GenericBinding generic;
    ASSERT_TRUE(binding.GenerateBinding(core::string("p3"), false, generic));
    EXPECT_EQ(GenericPropertyPathHash("p3"), generic.attribute);
    // The refused seventeenth path must leave no entry behind.
    EXPECT_FALSE(binding.GenerateBinding(core::string("p16"), false, generic));
    // "123456789" is the CRC-32 check value.
    EXPECT_EQ(0xCBF43926u, GenericPropertyPathHash("123456789"));
}
