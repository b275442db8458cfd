/*
 * Exercises object creation, id lookup, type queries, events and destruction through the calls of
 * Object, using small test types that count their resets, cleanups and destructions in static
 * counters. The fixture sets up those types and zeroes the counters before a test body runs, which
 * is what lets the tests expect exact counts. Objects enter an id map shared by the whole process,
 * so the tests destroy what they produce; a leftover would show up in the exact result lists of
 * the search test. Tests that involve persisted objects create a FakePersistence local, which
 * takes the persistent manager's part and records the queries it receives.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace base_object_tests
{
using object_tests::FakePersistence;
using object_tests::TestAlpha;
using object_tests::TestAlphaChild;
using object_tests::TestBeta;
using object_tests::TestRoot;

class BaseObject : public testing::Test
{
protected:
    void SetUp() override
    {
        // Runs again for every test of the fixture, so it has to tolerate repeated calls within
        // one process.
        object_tests::SetUpTestTypes();
        // The counters are static and keep their values from one test to the next, while the tests
        // compare them with fixed numbers such as 1 or 2.
        TestAlpha::s_Destroyed = 0;
        TestAlpha::s_MainThreadCleanups = 0;
        TestAlpha::s_Resets = 0;
    }
};

TEST_F(BaseObject, InstanceIDCounter_StartsAtMinus12AndStepsByMinus2)
{
    // A local counter starts from its own initial value, so the exact ids can be checked whatever
    // the process has already handed out.
    LowestInstanceIDCounter counter;
    EXPECT_EQ(-12, counter.Next());
    EXPECT_EQ(-14, counter.Next());
    EXPECT_EQ(-16, counter.Next());
}

TEST_F(BaseObject, AllocateNextLowestInstanceID_IsNegativeEvenAndDecreasing)
{
    // How far the shared counter has moved depends on the tests that ran before, so only the sign,
    // the parity and the step are checked here.
    int first = AllocateNextLowestInstanceID();
    int second = AllocateNextLowestInstanceID();
    EXPECT_LT(first, 0);
    // In C++ the remainder of a negative odd number is -1 and of a negative even number 0, so the
    // comparison with 0 also works below zero.
    EXPECT_EQ(0, first % 2);
    EXPECT_EQ(first - 2, second);
}

TEST_F(BaseObject, Constructor_PacksLabelAndLeavesTypeIndexUncomputed)
{
    // Built by hand instead of through Produce, to see the object before it has an id. The label
    // given to the allocation and to the constructor must be the same, because destruction frees
    // the memory under the label the object stored.
    TestAlpha* object =
        new (ORRERY_MALLOC(kMemTexture, sizeof(TestAlpha))) TestAlpha(kMemTexture, kCreateObjectDefault);
    EXPECT_EQ(0, object->GetInstanceID());
    EXPECT_EQ(kMemTexture, object->GetMemoryLabel());
    // 2047 is what the field reads as long as the type index has not been computed. Assigning the
    // id below fills it in as well, after which it reads 1101.
    EXPECT_EQ(2047u, object->GetCachedTypeIndex());
    EXPECT_EQ(Object::kHideFlagsNone, object->GetHideFlags());
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_FALSE(object->GetTemporaryFlags());

    object->AllocateAndAssignInstanceID();
    EXPECT_LT(object->GetInstanceID(), 0);
    EXPECT_EQ(1101u, object->GetCachedTypeIndex());
    // Assigning the id also enters the object in the map; no separate registration call is needed
    // on this path.
    EXPECT_EQ(object, Object::IDToPointer(object->GetInstanceID()));

    DestroySingleObject(object); // frees under the label kept in the flag word
    EXPECT_EQ(1, TestAlpha::s_Destroyed);
}

TEST_F(BaseObject, FlagWordFields_AreIndependent)
{
    TestAlpha* object = Object::Produce<TestAlpha>();
    ASSERT_NE(nullptr, object);
    // Kept for comparison after the neighbouring fields have been written.
    const uint32_t typeIndex = object->GetCachedTypeIndex();

    // 0xFF has eight bits set and 0x7F is what remains after masking to seven. Without the mask
    // the eighth bit would spill into another field of the same word.
    object->SetHideFlags(Object::HideFlags(0xFF)); // only 7 bits are kept
    EXPECT_EQ(0x7Fu, uint32_t(object->GetHideFlags()));
    object->SetIsPersistent(true);
    object->SetTemporaryFlags(true);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_TRUE(object->GetTemporaryFlags());
    EXPECT_EQ(kMemBaseObject, object->GetMemoryLabel());
    EXPECT_EQ(typeIndex, object->GetCachedTypeIndex());

    // The second round clears the two booleans after the hide flags have changed, so a setter that
    // wiped more than its own bit would be noticed.
    object->SetHideFlags(Object::kHideAndDontSave);
    object->SetTemporaryFlags(false);
    object->SetIsPersistent(false);
    EXPECT_EQ(Object::kHideAndDontSave, object->GetHideFlags());
    EXPECT_FALSE(object->IsPersistent());
    EXPECT_FALSE(object->GetTemporaryFlags());
    EXPECT_EQ(typeIndex, object->GetCachedTypeIndex());
    DestroySingleObject(object);
}

TEST_F(BaseObject, Produce_ConcreteTypeGetsRunTimeIDAndIsFindable)
{
    TestAlphaChild* object = Object::Produce<TestAlphaChild>();
    ASSERT_NE(nullptr, object);
    // Saved now because the object cannot be asked for its id once it has been destroyed, and the
    // last check needs it.
    const int id = object->GetInstanceID();
    EXPECT_LT(id, 0);
    EXPECT_EQ(0, id % 2);
    EXPECT_EQ(object, Object::IDToPointer(id));
    // Is accepts the object's own type and its bases: a TestAlphaChild counts as TestAlpha and as
    // TestRoot, but not as the unrelated TestBeta.
    EXPECT_TRUE(object->Is<TestAlpha>());
    EXPECT_TRUE(object->Is<TestRoot>());
    EXPECT_TRUE(object->Is<EditorExtension>() == false); // test types live outside the engine's ranges
    EXPECT_FALSE(object->Is<TestBeta>());
    DestroySingleObject(object);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
}

TEST_F(BaseObject, Produce_FailsWithoutInstance)
{
    // The type record is copied before its factory is changed, so the registered type stays intact
    // for the other tests.
    Orrery::Type noFactory = TestAlpha::TypeRecord();
    noFactory.factory = nullptr;
    Orrery::Type failingFactory = TestAlpha::TypeRecord();
    failingFactory.factory = [](MemLabelId, ObjectCreationMode) -> Object* { return nullptr; };

    // The cases are no type at all, two types as they are registered, a type with a null factory
    // pointer and a type whose factory returns null. Each has to end in a null result instead of a
    // call or an access through a null pointer.
    const Orrery::Type* cases[] = {nullptr, TypeOf<TestRoot>(), TypeOf<EditorExtension>(), &noFactory, &failingFactory};
    for (const Orrery::Type* produceType : cases)
        EXPECT_EQ(nullptr, Object::Produce(TypeOf<TestRoot>(), produceType, 0, kMemBaseObject, kCreateObjectDefault));
}

namespace
{
// The destroyed callback is a plain function pointer and cannot carry state, so the ids it reports
// are gathered here. A test that uses the vector clears it first.
std::vector<int> g_DestroyedIDs;
void RecordDestroyedID(int instanceID)
{
    g_DestroyedIDs.push_back(instanceID);
}
} // namespace

TEST_F(BaseObject, Produce_OfOtherThanTargetTypeIsResetDestroyedAndUnmapped)
{
    g_DestroyedIDs.clear();
    gDestroyedCallbackFunc = &RecordDestroyedID;
    // The target is TestBeta but the type to produce is TestAlpha. The object is really built,
    // fails the type check, and is reset and destroyed before null is returned. The caller gets no
    // pointer to it, so the callback is the way to learn which id it had.
    Object* object = Object::Produce(TypeOf<TestBeta>(), TypeOf<TestAlpha>(), 0, kMemBaseObject, kCreateObjectDefault);
    // Uninstalled at once, so that objects destroyed by later tests are not recorded as well.
    gDestroyedCallbackFunc = nullptr;

    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, TestAlpha::s_Resets);
    EXPECT_EQ(1, TestAlpha::s_Destroyed);
    ASSERT_EQ(1u, g_DestroyedIDs.size());
    EXPECT_EQ(nullptr, Object::IDToPointer(g_DestroyedIDs[0]));
}

TEST_F(BaseObject, Produce_WithGivenIDPerCreationMode)
{
    FakePersistence persistence;

    Object* normal =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 2000, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, normal);
    // An id passed in by the caller is used as it stands, here a positive one, instead of a newly
    // allocated negative one.
    EXPECT_EQ(2000, normal->GetInstanceID());
    EXPECT_EQ(normal, Object::IDToPointer(2000));

    // The NoLock mode leaves locking to the caller, so the creation lock is held around the call
    // and released before the object is looked up.
    LockObjectCreation();
    Object* locked =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 2002, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectCreation();
    ASSERT_NE(nullptr, locked);
    EXPECT_EQ(locked, Object::IDToPointer(2002));

    // Loading thread: the id is set, the type cached, but the map is left alone.
    Object* threaded =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 2004, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, threaded);
    EXPECT_EQ(2004, threaded->GetInstanceID());
    EXPECT_EQ(1101u, threaded->GetCachedTypeIndex());
    EXPECT_EQ(nullptr, Object::IDToPointer(2004));
    // The map has no entry for 2004, so the question goes on to the persistent manager, which
    // records it.
    EXPECT_FALSE(IsObjectAvailable(2004));
    EXPECT_EQ(std::vector<int>{2004}, persistence.availableQueries);

    Object::RegisterInstanceID(threaded); // integration
    EXPECT_EQ(threaded, Object::IDToPointer(2004));
    // Now the map itself answers. The recorded queries stay at the one from before the
    // registration, which shows that the manager was not asked a second time.
    EXPECT_TRUE(IsObjectAvailable(2004));
    EXPECT_EQ(1u, persistence.availableQueries.size());

    DestroySingleObject(normal);
    DestroySingleObject(locked);
    DestroySingleObject(threaded);
}

// The map places ids by their own value, so ids a multiple of its bucket count
// apart (and ids differing only in the sign bit) all want the same bucket.
TEST_F(BaseObject, IDsThatShareABucketResolveThroughInsertsAndDeletions)
{
    // The stride is 1,048,576, or 2 to the power of 20, so the low 20 bits of all these ids are
    // zero.
    const int kStride = 2 * 65536 * 8; // a multiple of any bucket count up to 524,288
    std::vector<int> ids;
    // The ids run from 1,048,576 to 41,943,040, well within the range of int.
    for (int i = 1; i <= 40; ++i)
        ids.push_back(i * kStride);
    // The sum is made in unsigned arithmetic because 0x80000000 does not fit in an int. For i = 1
    // it is 0x80100000, which as an int is -2,146,435,072.
    for (int i = 1; i <= 40; ++i)
        ids.push_back(int(0x80000000u + uint32_t(i * kStride))); // negative, same low bits
    std::vector<Object*> objects;
    for (int id : ids)
    {
        objects.push_back(
            Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), id, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, objects.back());
    }
    // Lookups start only after all 80 objects are in, so they run against the full set of
    // colliding entries.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(objects[i], Object::IDToPointer(ids[i])) << ids[i];

    // Every other one goes; the rest are still found past the deleted slots,
    // and a new object with a freed id takes its place.
    for (size_t i = 0; i < ids.size(); i += 2)
        DestroySingleObject(objects[i]);
    // The even entries of objects point to freed memory from here on; just the odd ones may still
    // be used.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(i % 2 == 0 ? nullptr : objects[i], Object::IDToPointer(ids[i])) << ids[i];
    // This id was never inserted but wants the same bucket as the others. The search has to end in
    // null and not return one of the entries it passes.
    EXPECT_EQ(nullptr, Object::IDToPointer(41 * kStride));
    Object* again =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), ids[0], kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(again, Object::IDToPointer(ids[0]));
    EXPECT_EQ(objects[1], Object::IDToPointer(ids[1]));

    // The search by type must also reach the survivors among the freed slots. It is checked by
    // membership, not by an exact list.
    dynamic_array<int> found(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<TestAlpha>(), found, true);
    for (size_t i = 1; i < ids.size(); i += 2)
        EXPECT_NE(found.end(), std::find(found.begin(), found.end(), ids[i])) << ids[i];

    // This object took over ids[0], whose first owner is already gone. With it and the odd entries
    // destroyed, all 80 ids must map to nothing.
    DestroySingleObject(again);
    for (size_t i = 1; i < ids.size(); i += 2)
        DestroySingleObject(objects[i]);
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
}

TEST_F(BaseObject, Destroy_ThenIDIsUnavailableAndPersistentManagerIsAsked)
{
    FakePersistence persistence;
    TestAlpha* object = Object::Produce<TestAlpha>();
    const int id = object->GetInstanceID();
    DestroySingleObject(object);

    EXPECT_EQ(1, TestAlpha::s_MainThreadCleanups);
    EXPECT_EQ(1, TestAlpha::s_Destroyed);
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_FALSE(IsObjectAvailable(id));
    // One query is recorded: the availability check asks the manager about an id that is not in
    // the map even when it is negative, whereas IDToPointer just above asks nothing.
    EXPECT_EQ(std::vector<int>{id}, persistence.availableQueries);
    EXPECT_TRUE(persistence.unpersisted.empty()); // not persistent
    DestroySingleObject(nullptr);                 // ignored
    UnloadObject(nullptr);
}

TEST_F(BaseObject, DestroyPersistentObject_DropsFileMappingButUnloadKeepsIt)
{
    FakePersistence persistence;
    Object* destroyed =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 3000, kMemBaseObject, kCreateObjectDefault);
    Object* unloaded =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 3002, kMemBaseObject, kCreateObjectDefault);
    // The flag is what makes destruction tell the manager; the test above destroys an object
    // without it and finds the list empty.
    destroyed->SetIsPersistent(true);
    unloaded->SetIsPersistent(true);

    DestroySingleObject(destroyed);
    UnloadObject(unloaded);

    // Both objects have left memory and the id map, but only 3000 was reported to the manager.
    // UnloadObject frees 3002 without touching its file mapping.
    EXPECT_EQ(std::vector<int>{3000}, persistence.unpersisted);
    EXPECT_EQ(1, persistence.lastUnpersistMode);
    EXPECT_EQ(nullptr, Object::IDToPointer(3000));
    EXPECT_EQ(nullptr, Object::IDToPointer(3002));
    EXPECT_EQ(2, TestAlpha::s_Destroyed);
}

// An object whose Object part does not start its allocation.
class PolymorphicMixin
{
public:
    virtual ~PolymorphicMixin() {}
    int mixinValue = 7;
};

// The mixin is the first base and has a vtable pointer and a member of its own, so on the usual
// ABIs the Object part lies further into the allocation. An Object pointer then differs from the
// address that must be freed.
class MixedInObject : public PolymorphicMixin, public TestAlpha
{
public:
    MixedInObject(MemLabelId label, ObjectCreationMode mode) : TestAlpha(label, mode) {}
};

TEST_F(BaseObject, Destroy_FreesTheAllocationOfTheMostDerivedObject)
{
    // The class declares no type of its own, so it is built by naming it to the helper directly,
    // and the id is assigned by a separate call below.
    Object* object = ProduceHelper<MixedInObject, false>::Produce(kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    // Casting to void* with dynamic_cast yields the start of the most derived object. If both
    // addresses were equal, the test would prove nothing, so it stops here.
    ASSERT_NE(static_cast<void*>(object), dynamic_cast<void*>(object));
    object->AllocateAndAssignInstanceID();
    DestroySingleObject(object); // the sanitizer reports a free of the wrong address
    EXPECT_EQ(1, TestAlpha::s_Destroyed);
}

TEST_F(BaseObject, FindObjectsOfType_SortedPutsRecentRunTimeObjectsFirst)
{
    Object* persistent =
        Object::Produce(TypeOf<TestAlpha>(), TypeOf<TestAlpha>(), 4000, kMemBaseObject, kCreateObjectDefault);
    TestAlpha* older = Object::Produce<TestAlpha>();
    TestAlphaChild* newer = Object::Produce<TestAlphaChild>();
    TestBeta* other = Object::Produce<TestBeta>();

    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.push_back(nullptr); // results are appended
    // Run-time ids count down, so ascending id order puts the newest object first and positive ids
    // last, for instance -24, -22, 4000. Derived types are included, which brings in the
    // TestAlphaChild, while the TestBeta is left out.
    Object::FindObjectsOfType(TypeOf<TestAlpha>(), objects, true);
    ASSERT_EQ(4u, objects.size());
    EXPECT_EQ(nullptr, objects[0]);
    EXPECT_EQ(newer, objects[1]);
    EXPECT_EQ(older, objects[2]);
    EXPECT_EQ(persistent, objects[3]);

    dynamic_array<int> ids(kMemTempAlloc);
    // The common base finds all four objects. The TestBeta was produced last, has the lowest id
    // and therefore comes first.
    Object::FindInstanceIDsOfType(TypeOf<TestRoot>(), ids, true);
    ASSERT_EQ(4u, ids.size());
    EXPECT_EQ(other->GetInstanceID(), ids[0]);
    EXPECT_EQ(4000, ids[3]);

    ids.clear();
    // A null type yields no ids; it does not mean all types.
    Object::FindInstanceIDsOfType(nullptr, ids, true);
    EXPECT_TRUE(ids.empty());

    // The array is changed in place: ids of loaded objects become 0, and ids with no loaded
    // object, here 4002 and -999998, keep their values.
    int query[] = {older->GetInstanceID(), 4002, 0, newer->GetInstanceID(), -999998};
    Object::CheckInstanceIDsLoaded(query, 5);
    EXPECT_EQ(0, query[0]);
    EXPECT_EQ(4002, query[1]);
    EXPECT_EQ(0, query[3]);
    EXPECT_EQ(-999998, query[4]);

    DestroySingleObject(persistent);
    DestroySingleObject(older);
    DestroySingleObject(newer);
    DestroySingleObject(other);
}

namespace
{
// Shared between a test and the callbacks below: the test sets the subscription to be removed, and
// the callbacks append to calls.
struct EventLog
{
    std::vector<std::pair<int, int>> calls; // (subscriber, code)
    Object* object = nullptr;
    EventEntry::Callback* toRemove = nullptr;
    void* toRemoveUserData = nullptr;
};
// Has to point to a live log whenever an event can fire. Destroying an object fires one too, so
// the tests clear this pointer only after the destruction.
EventLog* g_EventLog = nullptr;

void FirstSubscriber(void* userData, void* sender, int code)
{
    g_EventLog->calls.push_back({1, code});
    EXPECT_EQ(g_EventLog->object, sender);
    // Removes another subscription while the event is still being sent. Function and user data
    // together identify it; with toRemove null the callback just records the call.
    if (g_EventLog->toRemove != nullptr)
        static_cast<Object*>(sender)->RemoveEvent(g_EventLog->toRemove, g_EventLog->toRemoveUserData);
    (void)userData;
}
void SecondSubscriber(void*, void*, int code)
{
    g_EventLog->calls.push_back({2, code});
}
void RemoveSelf(void* userData, void* sender, int code)
{
    g_EventLog->calls.push_back({3, code});
    // Removes the very subscription being called, so the walk over the list must be able to go on
    // after losing its current entry.
    static_cast<Object*>(sender)->RemoveEvent(&RemoveSelf, userData);
}
} // namespace

TEST_F(BaseObject, Events_AddHasRemoveAndInvokeNewestFirst)
{
    EventLog log;
    g_EventLog = &log;
    TestAlpha* object = Object::Produce<TestAlpha>();
    log.object = object;
    // Only the addresses matter, as user data that tells subscriptions apart; the values are never
    // read.
    int a = 0, b = 0;

    object->AddEvent(&FirstSubscriber, &a);
    object->AddEvent(&SecondSubscriber, &b);
    EXPECT_TRUE(object->HasEvent(&FirstSubscriber, &a));
    EXPECT_FALSE(object->HasEvent(&FirstSubscriber, &b));

    object->InvokeEvent(kBecameVisibleEvent);
    // SecondSubscriber was added last and is called first. The second number of each pair is the
    // event code, 0 here and 1 for the invisible event below.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}), log.calls);

    object->RemoveEvent(&SecondSubscriber, &a); // no such pair: ignored
    object->RemoveEvent(&SecondSubscriber, &b);
    EXPECT_FALSE(object->HasEvent(&SecondSubscriber, &b));
    log.calls.clear();
    object->InvokeEvent(kBecameInvisibleEvent);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}}), log.calls);

    DestroySingleObject(object);
    g_EventLog = nullptr;
}

TEST_F(BaseObject, Events_SubscriptionRemovedDuringInvocationIsSkipped)
{
    EventLog log;
    g_EventLog = &log;
    TestAlpha* object = Object::Produce<TestAlpha>();
    log.object = object;
    int a = 0, b = 0, c = 0;

    // Invocation order is newest first: RemoveSelf, FirstSubscriber, SecondSubscriber.
    object->AddEvent(&SecondSubscriber, &b);
    object->AddEvent(&FirstSubscriber, &a);
    object->AddEvent(&RemoveSelf, &c);
    log.toRemove = &SecondSubscriber;
    log.toRemoveUserData = &b;

    object->InvokeEvent(kAnimatorClearedEvent);
    // RemoveSelf records its call and leaves the list, then FirstSubscriber records its own and
    // removes SecondSubscriber, which was next in line and so is not called.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 3}, {1, 3}}), log.calls);
    EXPECT_FALSE(object->HasEvent(&RemoveSelf, &c));
    EXPECT_FALSE(object->HasEvent(&SecondSubscriber, &b));

    // Blocks of removed subscriptions went back to the pool and are handed out again.
    log.toRemove = nullptr;
    // As the newest subscription it now runs ahead of FirstSubscriber, the one that remains of the
    // original three.
    object->AddEvent(&SecondSubscriber, &b);
    log.calls.clear();
    object->InvokeEvent(kBecameVisibleEvent);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 0}, {1, 0}}), log.calls);

    DestroySingleObject(object);
    g_EventLog = nullptr;
}

TEST_F(BaseObject, Destroy_SendsWillDestroyAndSkipsSubscriptionRemovedByAnEarlierOne)
{
    EventLog log;
    g_EventLog = &log;
    TestAlpha* object = Object::Produce<TestAlpha>();
    log.object = object;
    int a = 0, b = 0;
    object->AddEvent(&SecondSubscriber, &b);
    object->AddEvent(&FirstSubscriber, &a);
    log.toRemove = &SecondSubscriber;
    log.toRemoveUserData = &b;

    // Destruction sends the event while the object can still be used: FirstSubscriber calls
    // RemoveEvent on the sender, and SecondSubscriber is then passed over.
    DestroySingleObject(object);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, kWillDestroyEvent}}), log.calls);
    g_EventLog = nullptr;
}

TEST_F(BaseObject, ExecutionRestrictions_SetReturnsPreviousAndScopeRestores)
{
    // The restrictions outlast the test, so the value found here is put back at the end.
    ExecutionRestrictions original = GetExecutionRestrictions();
    EXPECT_EQ(original, SetExecutionRestrictions(kDisableImmediateDestruction));
    {
        AutoExecutionRestriction scope(kWarnAboutMessageSending);
        // The scope adds its flag to those already in force instead of replacing them; leaving it
        // takes away just that addition.
        EXPECT_EQ(uint32_t(kDisableImmediateDestruction | kWarnAboutMessageSending),
                  uint32_t(GetExecutionRestrictions()));
    }
    EXPECT_EQ(kDisableImmediateDestruction, GetExecutionRestrictions());
    SetExecutionRestrictions(original);
}

TEST_F(BaseObject, Lookups_FallBackOnPersistentManagerOnlyForPositiveIDs)
{
    FakePersistence persistence;
    TestAlpha* loaded = Object::Produce<TestAlpha>();
    const int runTimeID = loaded->GetInstanceID();
    // The manager returns this object for 5000 although its own id is negative. The map has no
    // entry for 5000, so a hit under that id must have come from the manager.
    persistence.readable[5000] = loaded;

    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(0));
    EXPECT_EQ(nullptr, ReadObjectFromPersistentManager(-20));
    // Zero and negative ids are turned away before the manager is asked to read.
    EXPECT_TRUE(persistence.reads.empty());
    EXPECT_EQ(loaded, ReadObjectFromPersistentManager(5000));
    EXPECT_EQ(kAwakeFromLoadModeIgnored, persistence.lastAwakeMode);

    EXPECT_EQ(loaded, PreallocateObjectFromPersistentManager(5000, true));
    EXPECT_EQ(std::vector<int>{5000}, persistence.preallocations);
    // The manager has no readable entry for this id, so the object must have been found among the
    // loaded ones.
    EXPECT_EQ(loaded, PreallocateObjectFromPersistentManager(runTimeID, false));

    EXPECT_EQ(loaded, InstanceIDToObjectPartiallyLoadedThreadSafe(runTimeID, true));
    // The id map comes first: the manager is asked about partially loaded objects only when the
    // map has no answer, as for 5000 below.
    EXPECT_TRUE(persistence.partialQueries.empty());
    EXPECT_EQ(loaded, InstanceIDToObjectPartiallyLoadedThreadSafe(5000, true));
    EXPECT_EQ(std::vector<int>{5000}, persistence.partialQueries);

    DestroySingleObject(loaded);
}

TEST_F(BaseObject, InstanceIDOffset_PointsAtTheID)
{
    TestAlpha* object = Object::Produce<TestAlpha>();
    int id = 0;
    // The offset counts from the Object part, hence the cast to Object before going to bytes.
    // Copying with memcpy reads the int without breaking the aliasing rules.
    std::memcpy(&id,
                reinterpret_cast<const char*>(static_cast<Object*>(object)) + Object::GetOffsetOfInstanceIdMember(),
                sizeof(id));
    EXPECT_EQ(object->GetInstanceID(), id);
    DestroySingleObject(object);
}
} // namespace base_object_tests
