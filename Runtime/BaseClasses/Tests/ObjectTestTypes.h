/*
 * Gives object tests a small class tree, a replacement persistent manager and a log recorder. Each
 * test class hands out the address of one static type record; SetUpTestTypes fills these records,
 * so it has to run before the classes are used. The persistent manager and the log recorder work
 * by scope: the constructor installs them globally, the destructor removes them, and in between
 * the test reads what they gathered. Type records, the TestAlpha counters and the captured message
 * list are process-wide, so their contents carry over from one test to the next.
 */
#pragma once
// Test-only object classes with hand-numbered type records (indices far above
// the engine's, so they never fall in an engine type's range), a recording
// persistent manager and a log capture:
//
//   TestAlpha* a = Object::Produce<object_tests::TestAlpha>();   // concrete
//   object_tests::FakePersistence persistence;                    // installed for its scope
//   object_tests::LogCapture log;                                 // counts and keeps messages
//
//   TestRoot (abstract)  1100, 4 types
//     TestAlpha          1101, 2 types
//       TestAlphaChild   1102
//     TestBeta           1103
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#include <map>
#include <string>
#include <vector>

namespace object_tests
{
// The descendants count includes the type itself, so a type covers the indices from index to index
// + descendants - 1. TestAlpha with 1101 and 2 covers 1101 to 1102, which takes in TestAlphaChild
// and leaves out TestBeta at 1103. A new test class needs a free index inside its base's range and
// a higher count in each test base above it.
inline Orrery::Type MakeTestType(const Orrery::Type* base, TypeFactoryFunction* factory, const char* name,
                                 int32_t persistentTypeID, uint32_t index, uint32_t descendants, bool isAbstract,
                                 int32_t size)
{
    // The initializer is positional and its order differs from the parameters: size comes before
    // index here. persistentTypeID and size share a type, as do index and descendants, so swapping
    // either pair would still compile.
    return Orrery::Type{base,        factory,    name,  "",    "Core", persistentTypeID, size, index,
                        descendants, isAbstract, false, false, false,  nullptr,          0};
}

// Declares the static record and the type accessors of a test class.
#define OBJECT_TEST_CLASS(ClassName, BaseName)                                                                         \
public:                                                                                                                \
    typedef BaseName Super;                                                                                            \
    static Orrery::Type& TypeRecord()                                                                                  \
    {                                                                                                                  \
        static Orrery::Type s_Type;                                                                                    \
        return s_Type;                                                                                                 \
    }                                                                                                                  \
    static const Orrery::Type* GetTypeStatic()                                                                         \
    {                                                                                                                  \
        return &TypeRecord();                                                                                          \
    }                                                                                                                  \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return #ClassName;                                                                                             \
    }                                                                                                                  \
    const Orrery::Type* GetTypeVirtualInternal() const override                                                        \
    {                                                                                                                  \
        return GetTypeStatic();                                                                                        \
    }

class TestRoot : public EditorExtension
{
    OBJECT_TEST_CLASS(TestRoot, EditorExtension)
    TestRoot(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

// The class whose life-cycle calls can be counted. The counters are shared by all instances, and
// TestAlphaChild adds to them too because it inherits these overrides and runs this destructor.
// They keep growing across tests, so compare against a value taken beforehand or zero them first.
class TestAlpha : public TestRoot
{
    OBJECT_TEST_CLASS(TestAlpha, TestRoot)
    TestAlpha(MemLabelId label, ObjectCreationMode mode) : TestRoot(label, mode) {}
    ~TestAlpha() override { ++s_Destroyed; }

    void MainThreadCleanup() override { ++s_MainThreadCleanups; }
    void Reset() override { ++s_Resets; }

    static int s_Destroyed;
    static int s_MainThreadCleanups;
    static int s_Resets;
};
// Defined inline so that several test files can include this header and still share one counter.
inline int TestAlpha::s_Destroyed = 0;
inline int TestAlpha::s_MainThreadCleanups = 0;
inline int TestAlpha::s_Resets = 0;

class TestAlphaChild : public TestAlpha
{
    OBJECT_TEST_CLASS(TestAlphaChild, TestAlpha)
    TestAlphaChild(MemLabelId label, ObjectCreationMode mode) : TestAlpha(label, mode) {}
};

class TestBeta : public TestRoot
{
    OBJECT_TEST_CLASS(TestBeta, TestRoot)
    TestBeta(MemLabelId label, ObjectCreationMode mode) : TestRoot(label, mode) {}
};

// Fills the records in place, so addresses already obtained from GetTypeStatic stay valid.
// MakeTestType stores just the base's address and does not read the base record.
inline void SetUpTestTypes()
{
    // One flag for the whole program, since the function is inline; later calls return at once. It
    // is a plain bool without a lock around the filling, so call this from one thread.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // Abstractness is given twice, as the ProduceHelper argument and as the record's flag, and the
    // two must agree. The count of 4 is TestRoot itself plus TestAlpha, TestAlphaChild and
    // TestBeta.
    TestRoot::TypeRecord() = MakeTestType(TypeOf<EditorExtension>(), &ProduceHelper<TestRoot, true>::Produce,
                                          "TestRoot", 900000, 1100, 4, true, int32_t(sizeof(TestRoot)));
    TestAlpha::TypeRecord() = MakeTestType(&TestRoot::TypeRecord(), &ProduceHelper<TestAlpha, false>::Produce,
                                           "TestAlpha", 900001, 1101, 2, false, int32_t(sizeof(TestAlpha)));
    TestAlphaChild::TypeRecord() =
        MakeTestType(&TestAlpha::TypeRecord(), &ProduceHelper<TestAlphaChild, false>::Produce, "TestAlphaChild", 900002,
                     1102, 1, false, int32_t(sizeof(TestAlphaChild)));
    TestBeta::TypeRecord() = MakeTestType(&TestRoot::TypeRecord(), &ProduceHelper<TestBeta, false>::Produce, "TestBeta",
                                          900003, 1103, 1, false, int32_t(sizeof(TestBeta)));
}

// A persistent manager that records what it is asked and answers from a table.
class FakePersistence : public IObjectPersistence
{
public:
    FakePersistence() { SetObjectPersistence(this); }
    // Installs null rather than the manager that was there before, so keep one instance alive at a
    // time.
    ~FakePersistence() override { SetObjectPersistence(nullptr); }

    bool IsObjectAvailable(int instanceID) override
    {
        // The query is logged before the lookup, so ids without an entry show up too. Having a key
        // in the table is what makes an id available; the mapped bool is not consulted.
        availableQueries.push_back(instanceID);
        return available.count(instanceID) != 0;
    }
    Object* ReadObject(int instanceID, int awakeMode) override
    {
        // Unknown ids are logged as well and answered with null, which lets a test see both that a
        // load was requested and that it failed.
        reads.push_back(instanceID);
        lastAwakeMode = awakeMode;
        auto it = readable.find(instanceID);
        return it != readable.end() ? it->second : nullptr;
    }
    void MakeObjectUnpersistent(int instanceID, int mode) override
    {
        // Records the request and leaves the tables alone, so the id can still be read afterwards.
        unpersisted.push_back(instanceID);
        lastUnpersistMode = mode;
    }
    Object* PreallocateObjectThreaded(int instanceID) override
    {
        // Answers from the same table as ReadObject but keeps its own log, so a test can tell
        // which route a lookup took.
        preallocations.push_back(instanceID);
        auto it = readable.find(instanceID);
        return it != readable.end() ? it->second : nullptr;
    }
    Object* GetPartiallyLoadedObject(int instanceID) override
    {
        partialQueries.push_back(instanceID);
        auto it = readable.find(instanceID);
        return it != readable.end() ? it->second : nullptr;
    }
    void InstanceIDToLocalSerializedObjectIdentifier(int instanceID,
                                                     LocalSerializedObjectIdentifier& identifier) override
    {
        // Splits the decimal id: 3042 becomes file index 3 and local id 42.
        identifier.localSerializedFileIndex = instanceID / 1000;
        identifier.localIdentifierInFile = instanceID % 1000;
    }
    int LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier) override
    {
        // The inverse of the split: (2, 7) gives 2007. Keep local ids below 1000, because (2,
        // 1007) would give 3007, the same as (3, 7).
        return int(identifier.localSerializedFileIndex * 1000 + identifier.localIdentifierInFile);
    }

    // Raw pointers that are not owned: the test creates the objects and must destroy them itself.
    std::map<int, Object*> readable;
    std::map<int, bool> available;
    std::vector<int> availableQueries;
    std::vector<int> reads;
    std::vector<int> unpersisted;
    std::vector<int> preallocations;
    std::vector<int> partialQueries;
    // Holds the mode of the latest call alone; 0 is also the value before the first call.
    int lastAwakeMode = 0;
    int lastUnpersistMode = 0;
};

// Keeps every message logged during its scope and keeps them off the console.
class LogCapture
{
public:
    struct Message
    {
        std::string text;
        int mode;
    };

    LogCapture()
    {
        // Emptied before registering, so messages left by an earlier capture are not counted in
        // this one.
        Messages().clear();
        GlobalCallbacks::Get().logMessage.Register(&Record);
        SetLogEntryHandler(&Silence);
    }
    ~LogCapture()
    {
        // Resets the handler to null, not to an earlier one, so captures must not be nested. The
        // gathered messages stay until the next capture starts.
        SetLogEntryHandler(nullptr);
        GlobalCallbacks::Get().logMessage.Unregister(&Record);
    }
    // A copy's destructor would unregister the callback while the first capture is still in scope.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Counts messages, not occurrences: a message that holds the text twice adds 1.
    int CountContaining(const char* text) const
    {
        int count = 0;
        for (const Message& message : Messages())
            count += message.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    const std::vector<Message>& GetMessages() const { return Messages(); }

private:
    // Static because Record is a plain callback with no instance to reach; all captures therefore
    // share this list.
    static std::vector<Message>& Messages()
    {
        static std::vector<Message> s_Messages;
        return s_Messages;
    }
    static void Record(const DebugStringToFileData& data, LogType, bool)
    {
        // A null message is kept as an empty string, since building a std::string from null is
        // undefined.
        Messages().push_back({data.message != nullptr ? data.message : "", data.mode});
    }
    static bool Silence(LogType, const char*, va_list) { return false; }
};
} // namespace object_tests
