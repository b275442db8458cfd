/*
 * Exercises the native CheckedArray, List and Dictionary both through their own methods and as the
 * runtime sees them. Raw reads at fixed offsets and lookups through the corvid_ functions check
 * that objects built here have the layout and class that managed code expects. The remaining tests
 * cover growth, order, refused operations, walks broken by a change, and which references keep
 * objects alive. Expected exceptions are compared by class name through RaisedClass.
 */
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"

#include <cstring>
#include <limits>

namespace corvid_toolkit_test
{
namespace
{
class ToolkitCollectionTests : public ToolkitFixture
{
};

// Reads raw bytes at an offset without using the declared fields, so a layout that moved is
// noticed. The memcpy avoids alignment and aliasing trouble.
template <class T> T At(const void* object, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof(T));
    return value;
}

// Goes through the list's iterator, so each use also tests a complete walk.
std::vector<int32_t> Contents(corvid::List<int32_t>* list)
{
    std::vector<int32_t> values;
    for (int32_t value : *list)
        values.push_back(value);
    return values;
}

TEST_F(ToolkitCollectionTests, CheckedArrayKeepsTheBridgeLayoutAndChecksIndexes)
{
    corvid::CheckedArray<int32_t> values = corvid::CheckedArray<int32_t>::New(3);
    values[0] = 10;
    values[2] = 30;
    corvid::ArrayOf<int32_t>* array = values.Get();
    EXPECT_EQ(At<uintptr_t>(array, 24), 3u); // length at 24
    EXPECT_EQ(At<int32_t>(array, 32), 10);   // data at 32
    EXPECT_EQ(At<int32_t>(array, 32 + 8), 30);
    EXPECT_EQ(values.Length(), 3);

    // The last index has only zeros in its low 32 bits: cut to 32 bits it would become 0 and
    // wrongly pass the check.
    for (int64_t index : {int64_t(-1), int64_t(3), int64_t(1) << 40})
        EXPECT_EQ(RaisedClass([&] { values[index] = 1; }), "IndexOutOfRangeException") << index;
    // Default-constructed, so there is no array behind it; even asking for the length must raise.
    corvid::CheckedArray<int32_t> none;
    EXPECT_EQ(RaisedClass([&] { (void)none[0]; }), "NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { (void)none.Length(); }), "NullReferenceException");
}

TEST_F(ToolkitCollectionTests, ListIsTheCorlibGenericWithItsArrayAt16AndSizeAt24)
{
    corvid::List<int32_t>* list = corvid::List<int32_t>::New();
    for (int32_t i = 1; i <= 5; ++i)
        list->Add(i * 10);
    EXPECT_EQ(At<corvid::ArrayOf<int32_t>*>(list, 16), list->m_Items);
    EXPECT_EQ(At<int32_t>(list, 24), 5);
    EXPECT_EQ(list->Capacity(), 8); // 4, then doubled
    // The fifth element: data begins at 32 and four ints of 4 bytes come before it.
    EXPECT_EQ(At<int32_t>(list->m_Items, 32 + 4 * 4), 50);

    CorvidClass* klass = corvid_object_get_class(list);
    EXPECT_STREQ(corvid_class_get_name(klass), "List`1");
    EXPECT_EQ(corvid_class_get_image(klass), corvid_get_corlib());
    EXPECT_TRUE(corvid_class_is_inflated(klass));
    CorvidField* items = corvid_class_get_field_from_name(klass, "_items");
    CorvidField* size = corvid_class_get_field_from_name(klass, "_size");
    ASSERT_TRUE(items && size);
    EXPECT_EQ(corvid_field_get_offset(items), 16u);
    EXPECT_EQ(corvid_field_get_offset(size), 24u);
    EXPECT_EQ(corvid_type_get_type(corvid_field_get_type(items)), int32_t(corvid::kTypeSzArray));
    EXPECT_EQ(corvid_type_get_class_or_element_class(corvid_field_get_type(items)),
              corvid_class_from_name(corvid_get_corlib(), "System", "Int32"));

    // The same instantiation is one class; a script field of that type resolves to it.
    EXPECT_EQ(corvid_object_get_class(corvid::List<int32_t>::New()), klass);
    // The class must be the very same pointer, or a list made here would not fit a script field of
    // that type.
    CorvidField* scores = corvid_class_get_field_from_name(GameClass("Player"), "scores");
    ASSERT_NE(scores, nullptr);
    EXPECT_EQ(corvid_class_from_type(corvid_field_get_type(scores)), klass);

    // An instantiation over another registers that one first.
    auto* nested = corvid::List<corvid::List<int32_t>*>::New();
    nested->Add(list);
    EXPECT_EQ(nested->Get(0), list);
    EXPECT_EQ(RaisedClass([] { corvid::List<int32_t>::New(-1); }), "ArgumentOutOfRangeException");
}

TEST_F(ToolkitCollectionTests, ListEditsKeepOrderAndCheckEveryIndex)
{
    corvid::List<int32_t>* list = corvid::List<int32_t>::New();
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i);
    list->Insert(0, 100);
    list->Insert(list->Count(), 200);
    // The list is 100, 0, 1, 2, 3, 4, 200 at this point, so index 3 takes out the value 2. Remove
    // then searches by value and drops the 4, leaving 100, 0, 1, 3, 200 for Set to change.
    list->RemoveAt(3);
    EXPECT_TRUE(list->Remove(4));
    EXPECT_FALSE(list->Remove(42));
    list->Set(1, 7);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{100, 7, 1, 3, 200}));
    EXPECT_EQ(list->IndexOf(3), 3);
    EXPECT_EQ(list->IndexOf(4), -1);
    EXPECT_TRUE(list->Contains(200));

    // Each case uses the first index that is out of range for its operation. Insert accepts
    // Count() itself, as the append above shows, so its first bad index is one higher.
    struct Case
    {
        const char* what;
        void (*edit)(corvid::List<int32_t>*);
    } cases[] = {
        {"get -1", [](corvid::List<int32_t>* l) { (void)l->Get(-1); }},
        {"get count", [](corvid::List<int32_t>* l) { (void)l->Get(l->Count()); }},
        {"set count", [](corvid::List<int32_t>* l) { l->Set(l->Count(), 1); }},
        {"insert past end", [](corvid::List<int32_t>* l) { l->Insert(l->Count() + 1, 1); }},
        {"remove at count", [](corvid::List<int32_t>* l) { l->RemoveAt(l->Count()); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaisedClass([&] { c.edit(list); }), "ArgumentOutOfRangeException") << c.what;
    EXPECT_EQ(list->Count(), 5); // nothing changed by the refused edits

    // A walk over a list that changes under it is refused, not continued.
    EXPECT_EQ(RaisedClass(
                  [&]
                  {
                      // The 7 sits at index 1 with more elements after it. The Add itself
                      // succeeds, and it is the walk's next step that raises.
                      for (int32_t value : *list)
                          if (value == 7)
                              list->Add(1);
                  }),
              "InvalidOperationException");

    // Cleared plain values are gone from every reading, and an Add starts over at slot 0.
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(RaisedClass([&] { (void)(*list)[0]; }), "ArgumentOutOfRangeException");
    EXPECT_TRUE(Contents(list).empty());
    EXPECT_FALSE(list->Contains(200));
    list->Add(9);
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{9}));
}

TEST_F(ToolkitCollectionTests, ExtendingAListGrowsItOnceAndEndsAnyWalkAsAnAddWould)
{
    corvid::List<int32_t>* list = corvid::List<int32_t>::New();
    EXPECT_EQ(list->Extend(0), nullptr); // nothing asked, no storage made
    list->Add(1);
    // One element plus six needs 7 slots, which the doubled capacity of 8 covers. The pointer
    // returned is to the first new slot, right behind the existing element.
    int32_t* slots = list->Extend(6);
    ASSERT_NE(slots, nullptr);
    EXPECT_EQ(slots, list->m_Items->Data() + 1);
    EXPECT_EQ(list->Capacity(), 8); // doubled once, not grown slot by slot
    for (int32_t i = 0; i < 6; ++i)
        slots[i] = 10 + i;
    EXPECT_EQ(Contents(list), (std::vector<int32_t>{1, 10, 11, 12, 13, 14, 15}));
    // Past the doubled size the capacity is what was asked for; the old values move along.
    list->Extend(20)[19] = 99;
    // 7 + 20 = 27 is more than twice the capacity of 8, so the capacity becomes exactly 27. The
    // new slots are 7 to 26, and slots[19] is the last of them.
    EXPECT_EQ(list->Count(), 27);
    EXPECT_EQ(list->Capacity(), 27);
    EXPECT_EQ(list->Get(6), 15);
    EXPECT_EQ(list->Get(26), 99);

    // Added to a count of 27, INT32_MAX does not fit in an int32_t, so the request has to be
    // refused before a sum that overflowed could be used as a size.
    for (int32_t refused : {-1, INT32_MAX})
        EXPECT_EQ(RaisedClass([&] { list->Extend(refused); }), "ArgumentOutOfRangeException") << refused;
    EXPECT_EQ(list->Count(), 27); // nothing changed by the refused requests
    EXPECT_EQ(RaisedClass(
                  [&]
                  {
                      // The 99 is the last element, so even a walk with nothing left to visit must
                      // notice the change when it takes its next step.
                      for (int32_t value : *list)
                          if (value == 99)
                              list->Extend(1)[0] = 0;
                  }),
              "InvalidOperationException");
}

TEST_F(ToolkitCollectionTests, ListOfStringsComparesByContentAndKeepsItsElementsAlive)
{
    // Handles carry the objects out of the thread below. The weak one observes the string without
    // keeping it alive, and the strong one keeps only the list, so the string survives only if the
    // collector follows the list to its array and on to the element.
    uint32_t weak = 0;
    uint32_t strongList = 0;
    corvid_heap_test::RunOnAttachedThread(
        [&]
        {
            auto* names = corvid::List<corvid::String*>::New();
            corvid::String* kept = corvid::NewString("kept");
            names->Add(kept);
            EXPECT_TRUE(names->Contains(corvid::NewString("kept"))); // another object, same text
            EXPECT_FALSE(names->Contains(corvid::NewString("other")));
            weak = corvid_gchandle_new_weakref(kept, 0);
            strongList = corvid_gchandle_new(names, 0);
        });
    corvid_heap_test::CollectFromCleanStack();
    auto* names = static_cast<corvid::List<corvid::String*>*>(corvid_gchandle_get_target(strongList));
    ASSERT_NE(names, nullptr);
    ASSERT_NE(corvid_gchandle_get_target(weak), nullptr); // held only by the backing array
    EXPECT_EQ(corvid::ToUTF8(names->Get(0)), "kept");

    // Clear empties the reference slots, so the collector frees what they held.
    names->Clear();
    EXPECT_EQ(names->Count(), 0);
    // Reads the first slot of the backing array directly, since Count() is 0 and Get would refuse
    // the index.
    EXPECT_EQ(At<corvid::String*>(names->m_Items, 32), nullptr);
    corvid_gchandle_free(weak);
    corvid_gchandle_free(strongList);
}

TEST_F(ToolkitCollectionTests, DictionaryFindsStringKeysByContentAndRaisesOnMisses)
{
    auto* scores = corvid::Dictionary<corvid::String*, int32_t>::New();
    scores->Set(corvid::NewString("level1"), 100);
    scores->Set(corvid::NewString("level1"), 300); // replaces: the same key by content
    scores->Add(corvid::NewString("level2"), 50);
    EXPECT_EQ(scores->Count(), 2);
    EXPECT_EQ(scores->Get(corvid::NewString("level1")), 300);
    // Starts at -1 so the check below can tell that a miss overwrites the value with 0 instead of
    // leaving it alone.
    int32_t value = -1;
    EXPECT_FALSE(scores->TryGetValue(corvid::NewString("level3"), value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(scores->ContainsKey(corvid::NewString("level2")));

    CorvidClass* klass = corvid_object_get_class(scores);
    EXPECT_STREQ(corvid_class_get_name(klass), "Dictionary`2");
    EXPECT_EQ(corvid_class_get_image(klass), corvid_get_corlib());

    std::string message;
    EXPECT_EQ(RaisedClass([&] { scores->Get(corvid::NewString("level3")); }, &message), "KeyNotFoundException");
    EXPECT_EQ(message, "The given key was not present in the dictionary.");
    EXPECT_EQ(RaisedClass([&] { scores->Add(corvid::NewString("level2"), 1); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { scores->Set(nullptr, 1); }), "ArgumentNullException");
    EXPECT_EQ(RaisedClass([&] { scores->ContainsKey(nullptr); }), "ArgumentNullException");
    // The refused Add and the null keys must not have left an entry behind.
    EXPECT_EQ(scores->Count(), 2);
}

TEST_F(ToolkitCollectionTests, DictionaryWalksInInsertionOrderThroughRemovalsAndRebuilds)
{
    auto* table = corvid::Dictionary<int32_t, int32_t>::New();
    // Returns the keys in walk order and checks that each value is ten times its key. It can
    // therefore be used only while the table holds no other kind of entry, which is why the k * 64
    // entries are gone before it is called again.
    auto keys = [&]
    {
        std::vector<int32_t> order;
        for (auto entry : *table)
        {
            EXPECT_EQ(entry.value, entry.key * 10);
            order.push_back(entry.key);
        }
        return order;
    };
    for (int32_t k = 1; k <= 8; ++k)
        table->Add(k, k * 10);
    for (int32_t k : {2, 3, 5, 7, 8})
        EXPECT_TRUE(table->Remove(k));
    EXPECT_FALSE(table->Remove(2));
    EXPECT_EQ(keys(), (std::vector<int32_t>{1, 4, 6}));
    // The table is full of holes: the next additions squeeze them out, in order.
    for (int32_t k : {9, 2, 11, 12, 13, 14, 15})
        table->Add(k, k * 10);
    // Key 2 was removed and added again, so it comes after 9 and does not return to its old place.
    EXPECT_EQ(keys(), (std::vector<int32_t>{1, 4, 6, 9, 2, 11, 12, 13, 14, 15}));
    EXPECT_EQ(table->Count(), 10);

    EXPECT_EQ(RaisedClass(
                  [&]
                  {
                      // Removing an entry that the walk has not reached yet must also end it. This
                      // takes 9 out for good, leaving nine entries.
                      for (auto entry : *table)
                          if (entry.key == 6)
                              table->Remove(9);
                  }),
              "InvalidOperationException");

    // Many keys that share buckets are all found, and all can go.
    for (int32_t k = 100; k < 1100; ++k)
        table->Set(k * 64, k);
    // Multiples of 64 agree in their low six bits, which makes them crowd together in a table that
    // picks buckets by low bits.
    for (int32_t k = 100; k < 1100; ++k)
        ASSERT_EQ(table->Get(k * 64), k);
    for (int32_t k = 100; k < 1100; ++k)
        ASSERT_TRUE(table->Remove(k * 64));
    // The nine small keys from before are untouched by the thousand removals.
    EXPECT_EQ(table->Count(), 9);
    table->Clear();
    EXPECT_EQ(table->Count(), 0);
    EXPECT_EQ(keys(), std::vector<int32_t>{});
    EXPECT_FALSE(table->ContainsKey(1));
}

// Plain float comparison would find NaN unequal to itself, so a key could never be found again,
// and comparing bits would split 0.0 from -0.0. Four Set calls must end in two entries, each
// holding the later value.
TEST_F(ToolkitCollectionTests, FloatKeysTreatSignedZerosAndNaNsAsOneKeyEach)
{
    auto* table = corvid::Dictionary<float, int32_t>::New();
    table->Set(0.0f, 1);
    table->Set(-0.0f, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    table->Set(nan, 3);
    table->Set(-nan, 4);
    EXPECT_EQ(table->Count(), 2);
    EXPECT_EQ(table->Get(0.0f), 2);
    EXPECT_EQ(table->Get(nan), 4);
}
} // namespace
} // namespace corvid_toolkit_test
