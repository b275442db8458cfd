// The script classes native code calls into: the stream bridge of native
// loaders, the layout engine's measure callbacks by node, the release of the
// platform's notification wrappers, and their places in the core class table.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Platform/UIKit/NotificationWrappers.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Scripts/Engine/Services/NativeEntryPoints.h"
#include "Scripts/Engine/Services/PlayerConnection.h"
#include "Scripts/Engine/Services/Services.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace oe = OrreryEngine;
using oe::ManagedStreamHelpers;
using oe::CSSLayout::CSSMeasureFunc;
using oe::CSSLayout::CSSMeasureMode;
using oe::CSSLayout::CSSSize;
using oe::CSSLayout::Native;

// "Class: message" and the parameter name of what the call raised; "" when it returned.
std::string Raised(const std::function<void()>& call, std::string* parameter = nullptr)
{
    // Turning the exception into text lets a test compare class and message in one step. A test
    // that looks for a prefix uses rfind with position 0, which can match only at the start, so a
    // result of 0 means "begins with".
    try
    {
        call();
    }
    catch (const corvid::ManagedException& e)
    {
        // The parameter name exists only on ArgumentException and its subclasses, so the class is
        // tested before the cast. For other exceptions the caller's string is left as it was.
        const corvid::Exception* exception = e.Get();
        if (parameter && corvid_class_is_subclass_of(
                             const_cast<corvid::Class*>(exception->klass),
                             const_cast<corvid::Class*>(corvid::ClassOf<corvid::ArgumentException>::Get()), false))
            *parameter = corvid::ToUTF8(static_cast<const corvid::ArgumentException*>(exception)->paramName).c_str();
        return std::string(exception->klass->name) + ": " + corvid::ToUTF8(exception->message).c_str();
    }
    return "";
}

// A stream whose abilities a test chooses; it counts every touch.
class TestStream : public corvid::Stream
{
public:
    bool m_CanRead = true;
    bool m_CanSeek = true;
    // The two ability getters leave this count alone. It can therefore show that a refused call
    // asked about the stream's abilities but did no work on it.
    int32_t m_Touched = 0;

    bool get_CanRead() override { return m_CanRead; }
    bool get_CanSeek() override { return m_CanSeek; }
    int64_t get_Length() override
    {
        ++m_Touched;
        // Needs more than 32 bits, so a length cut to four bytes would not compare equal.
        return 0x123456789ll;
    }
    int32_t Read(corvid::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override
    {
        ++m_Touched;
        // Each byte differs, starting at A0 hex, so a wrong offset or count shows in the buffer.
        for (int32_t i = 0; i < count; ++i)
            buffer->Data()[offset + i] = uint8_t(0xA0 + i);
        return count;
    }
    int64_t Seek(int64_t offset, corvid::SeekOrigin origin) override
    {
        ++m_Touched;
        // Mixes both arguments into one number: offset -7 with origin 2 gives -70 + 2 = -68.
        // Swapped arguments or a lost sign would give another result.
        return offset * 10 + int64_t(origin);
    }
};

// Measure callbacks: one answer per node, recording the arguments.
std::vector<std::string>& Measured()
{
    // Measure is static and has no object to record into, so the log is shared by the process.
    // SetUp empties it before each test.
    static std::vector<std::string> s_Measured;
    return s_Measured;
}
class Measurer : public corvid::Object
{
public:
    static CSSSize Measure(corvid::IntPtr node, float width, CSSMeasureMode widthMode, float height,
                           CSSMeasureMode heightMode)
    {
        // One line per call in the form "node width/mode height/mode", such as "11 100/1 50/7".
        // Floats are cut to whole numbers, so tests pass whole sizes.
        Measured().push_back(std::to_string(reinterpret_cast<intptr_t>(node.value)) + " " + std::to_string(int(width)) +
                             "/" + std::to_string(int(widthMode)) + " " + std::to_string(int(height)) + "/" +
                             std::to_string(int(heightMode)));
        // Width and height are answered by different formulas, so results stored in the wrong
        // order are noticed.
        return CSSSize{width / 2, height + 1};
    }
};
// A valid delegate class that is not CSSMeasureFunc. It lets a test put a real delegate of the
// wrong type into the map.
class OtherCallback : public corvid::MulticastDelegate
{
};

class NativeEntryPointTests : public ScriptingFixture
{
protected:
    // The runtime has to be up before calls are registered or classes built. The service bindings
    // are needed because the notification finalisers end in their native release calls.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        RegisterServiceBindings();
        // A class that is already present means the suite was set up earlier in this process, and
        // registering the test classes a second time is avoided.
        if (corvid::ClassOf<TestStream>::Get())
            return;
        // The test classes join the image that holds the engine's own script classes, so no
        // separate assembly is needed.
        corvid::Image* image =
            corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<ManagedStreamHelpers>::Get()));
        CORVID_CLASS(image, TestStream, "EntryPointTests", "TestStream")
            .Parent<corvid::Stream>()
            .Field("m_CanRead", &TestStream::m_CanRead)
            .Field("m_CanSeek", &TestStream::m_CanSeek)
            .Field("m_Touched", &TestStream::m_Touched)
            .Register();
        CORVID_CLASS(image, Measurer, "EntryPointTests", "Measurer").Method<&Measurer::Measure>("Measure").Register();
        CORVID_CLASS(image, OtherCallback, "EntryPointTests", "OtherCallback")
            .Parent<corvid::MulticastDelegate>()
            .Sealed()
            .Register();
    }
    // The measure map is static script state and would carry nodes over from one test to the next,
    // so it is cleared together with the log.
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        Measured().clear();
        Native::s_MeasureFunctions->Clear();
    }
    // Both abilities are written after allocation, so a test gets what it asked for whatever the
    // allocator left in the fields.
    static TestStream* NewStream(bool canRead, bool canSeek)
    {
        auto* stream =
            static_cast<TestStream*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TestStream>::Get())));
        stream->m_CanRead = canRead;
        stream->m_CanSeek = canSeek;
        return stream;
    }
    // The 5 is Measure's parameter count, which is part of the lookup. The target is null because
    // the method is static. The delegate class is a parameter so that one method can back both a
    // right and a wrong callback type.
    static corvid::MulticastDelegate* MeasureCallback(const corvid::Class* delegateClass)
    {
        const corvid::Method* measure = corvid_class_get_method_from_name(
            const_cast<corvid::Class*>(corvid::ClassOf<Measurer>::Get()), "Measure", 5);
        return corvid::Delegate::Create(delegateClass, nullptr, measure);
    }
    // The handle is a plain number dressed as a pointer and is not dereferenced here. The same
    // number is the key in the measure map, so Node(11) finds the entry set under 11.
    static corvid::IntPtr Node(intptr_t handle)
    {
        corvid::IntPtr node;
        node.value = reinterpret_cast<void*>(handle);
        return node;
    }
};

corvid::IntPtr AddressOf(void* value)
{
    corvid::IntPtr address;
    address.value = value;
    return address;
}

// Read, seek and length go through one table because they share the same argument checks. All
// three insist on a stream that can both read and seek, even where the call itself needs only one
// ability or neither.
TEST_F(NativeEntryPointTests, StreamEntryPointsCheckTheirArgumentsThenStoreTheStreamsAnswer)
{
    auto* buffer = corvid::NewArray<uint8_t>(8);
    using Entry = std::function<void(corvid::Stream*, corvid::IntPtr)>;
    struct Point
    {
        const char* name;
        Entry call;
        size_t width; // bytes stored at the result
        int64_t answer;
    };
    // Read asks for 3 bytes at offset 2 and stores a four-byte count. Seek and length store eight
    // bytes, and their answers follow from the formulas in TestStream.
    const Point points[] = {
        {"read",
         [&](corvid::Stream* s, corvid::IntPtr r) { ManagedStreamHelpers::ManagedStreamRead(buffer, 2, 3, s, r); }, 4,
         3},
        {"seek", [](corvid::Stream* s, corvid::IntPtr r) { ManagedStreamHelpers::ManagedStreamSeek(-7, 2, s, r); }, 8,
         -68},
        {"length", [](corvid::Stream* s, corvid::IntPtr r) { ManagedStreamHelpers::ManagedStreamLength(s, r); }, 8,
         0x123456789ll},
    };
    for (const Point& point : points)
    {
        // A zero result address is refused before the stream is looked at.
        TestStream* untouched = NewStream(false, false);
        EXPECT_EQ(0u, Raised([&] { point.call(untouched, corvid::IntPtr()); }).rfind("ArgumentException: ", 0))
            << point.name;
        EXPECT_EQ(untouched->m_Touched, 0) << point.name;

        struct Bad
        {
            TestStream* stream;
            const char* raised;
        };
        // Each unfit stream lacks exactly one ability, so the message tells which check refused
        // it.
        const Bad bad[] = {{nullptr, "ArgumentNullException: "},
                           {NewStream(false, true), "ArgumentException: The stream cannot be read."},
                           {NewStream(true, false), "ArgumentException: The stream cannot seek."}};
        for (const Bad& b : bad)
        {
            // The -1 is a marker: if it is still there after the call, a refused call stored
            // nothing.
            int64_t result = -1;
            std::string parameter;
            EXPECT_EQ(0u, Raised([&] { point.call(b.stream, AddressOf(&result)); }, &parameter).rfind(b.raised, 0))
                << point.name << " " << b.raised;
            EXPECT_EQ(parameter, "stream") << point.name;
            EXPECT_EQ(result, -1) << point.name;
            if (b.stream)
            {
                EXPECT_EQ(b.stream->m_Touched, 0) << point.name;
            }
        }

        // A readable, seekable stream: its answer at the address, in its width only.
        uint8_t result[16];
        // The filler byte makes a store that is too wide visible. The buffer is twice the widest
        // answer, so the byte after the answer can be read.
        std::memset(result, 0xEE, sizeof(result));
        TestStream* good = NewStream(true, true);
        EXPECT_EQ(Raised([&] { point.call(good, AddressOf(result)); }), "") << point.name;
        int64_t stored = 0;
        std::memcpy(&stored, result, point.width);
        // A four-byte answer fills only the low half of the zeroed variable on a little-endian
        // machine. The cast extends its sign, so it compares correctly with the 64-bit
        // expectation.
        if (point.width == 4)
            stored = int32_t(stored);
        EXPECT_EQ(stored, point.answer) << point.name;
        // The first byte past the answer is index 4 for read and index 8 for the other two.
        EXPECT_EQ(result[point.width], 0xEE) << point.name << ": nothing past the answer";
        // Exactly one touch shows that the entry point made the one call it stands for and did
        // not, for instance, ask for the length before reading.
        EXPECT_EQ(good->m_Touched, 1) << point.name;
    }
    // Offset 2 and count 3 cover bytes 2 to 4, so the first and last bytes of the pattern land at
    // these two places.
    EXPECT_EQ(buffer->Data()[2], 0xA0);
    EXPECT_EQ(buffer->Data()[4], 0xA2);
}

// Follows one node from no callback, through a working one, to a refused result address, and then
// tries the map entries that must count as no callback.
TEST_F(NativeEntryPointTests, MeasureInvokeCallsTheNodesLiveCallbackAndStoresTwoFloats)
{
    // Two floats are the real result. The third is a guard that must keep its -1.
    float result[3] = {-1.0f, -1.0f, -1.0f};
    // Nothing in the map: no callback, nothing stored.
    EXPECT_EQ(Native::CSSNodeGetMeasureFunc(Node(11)), nullptr);
    Native::CSSNodeMeasureInvoke(Node(11), 100, CSSMeasureMode::Exactly, 50, CSSMeasureMode::AtMost, AddressOf(result));
    EXPECT_EQ(result[0], -1.0f);
    EXPECT_TRUE(Measured().empty());

    corvid::MulticastDelegate* callback = MeasureCallback(corvid::ClassOf<CSSMeasureFunc>::Get());
    // The map holds weak references, so an entry does not by itself keep its callback alive. A
    // lookup therefore has to cope with a target that has gone.
    Native::s_MeasureFunctions->Set(11, corvid::WeakReference::New(callback));
    EXPECT_EQ(static_cast<corvid::Object*>(Native::CSSNodeGetMeasureFunc(Node(11))), callback);
    // The modes pass through unchanged, values the enumeration does not name included.
    Native::CSSNodeMeasureInvoke(Node(11), 100, CSSMeasureMode::Exactly, 50, CSSMeasureMode(7), AddressOf(result));
    // The 1 after the width is Exactly and the 7 is the unnamed mode, each still next to its own
    // size.
    EXPECT_EQ(Measured(), (std::vector<std::string>{"11 100/1 50/7"}));
    // A width of 100 is halved to 50, and a height of 50 grows by one to 51, so the two results
    // cannot be confused.
    EXPECT_EQ(result[0], 50.0f);
    EXPECT_EQ(result[1], 51.0f);
    EXPECT_EQ(result[2], -1.0f); // two floats only
    // A zero result address with a callback is refused, and the callback not called.
    EXPECT_EQ(0u, Raised(
                      [&]
                      {
                          Native::CSSNodeMeasureInvoke(Node(11), 1, CSSMeasureMode::Undefined, 1,
                                                       CSSMeasureMode::Undefined, corvid::IntPtr());
                      })
                      .rfind("ArgumentException: ", 0));
    // The log still holds just the earlier call, so the address was checked before the callback
    // could run.
    EXPECT_EQ(Measured().size(), 1u);

    // A callback of another delegate type, or a reference that lost its target, is no callback.
    Native::s_MeasureFunctions->Set(12,
                                    corvid::WeakReference::New(MeasureCallback(corvid::ClassOf<OtherCallback>::Get())));
    EXPECT_EQ(Native::CSSNodeGetMeasureFunc(Node(12)), nullptr);
    // Clearing the target by hand gives the state a collected callback would leave, without
    // depending on when the collector runs.
    corvid::WeakReference* lost = corvid::WeakReference::New(callback);
    lost->set_Target(nullptr);
    Native::s_MeasureFunctions->Set(13, lost);
    EXPECT_EQ(Native::CSSNodeGetMeasureFunc(Node(13)), nullptr);
    // Here the map has the key but no weak reference at all, which is a different case from a
    // reference without a target.
    Native::s_MeasureFunctions->Set(14, nullptr);
    EXPECT_EQ(Native::CSSNodeGetMeasureFunc(Node(14)), nullptr);
}

// Uses LiveCount to watch native wrappers that are owned through a raw pointer in a managed
// object. Counts are compared with those taken at the start, so wrappers left alive elsewhere do
// not disturb the test.
TEST_F(NativeEntryPointTests, NotificationFinalisersReleaseTheirPlatformWrappersOnce)
{
    using oe::iOS::LocalNotification;
    using oe::iOS::RemoteNotification;
    // Ticks are units of 100 nanoseconds counted from the start of year 1. The 2000 years up to
    // 2001 have 730485 days, and 730485 * 86400 seconds * 10000000 gives this number.
    EXPECT_EQ(LocalNotification::m_NSReferenceDateTicks, 631139040000000000ll); // 2001-01-01 00:00:00
    const int localBefore = iPhoneLocalNotification::LiveCount();
    const int remoteBefore = iPhoneRemoteNotification::LiveCount();

    UILocalNotification record;
    record.alertBody = "The fish are biting";
    auto* local = static_cast<LocalNotification*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<LocalNotification>::Get())));
    // The managed object now owns the wrapper through this bare pointer. The test does not delete
    // it, since that is the finaliser's job.
    local->notificationWrapper.value = new iPhoneLocalNotification(record);
    auto* remote = static_cast<RemoteNotification*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<RemoteNotification>::Get())));
    remote->notificationWrapper.value =
        new iPhoneRemoteNotification(std::map<std::string, std::string>{{"aps", "catch"}});
    EXPECT_EQ(iPhoneLocalNotification::LiveCount(), localBefore + 1);
    EXPECT_EQ(iPhoneRemoteNotification::LiveCount(), remoteBefore + 1);

    // The classes' finalisers, as the collector runs them: released, and never twice.
    for (int pass = 0; pass < 2; ++pass)
    {
        // The finalisers are called directly, so the result does not depend on a collection. The
        // second pass would lower the counts again, or delete freed memory, if a finaliser kept
        // its pointer after the release.
        local->klass->finalizer(local);
        remote->klass->finalizer(remote);
        EXPECT_EQ(iPhoneLocalNotification::LiveCount(), localBefore) << pass;
        EXPECT_EQ(iPhoneRemoteNotification::LiveCount(), remoteBefore) << pass;
    }
    // A zero pointer releases nothing.
    oe::iOS::NotificationHelper::DestroyLocal(corvid::IntPtr());
    oe::iOS::NotificationHelper::DestroyRemote(corvid::IntPtr());
    EXPECT_EQ(iPhoneLocalNotification::LiveCount(), localBefore);
}

// Native callers reach these scripts through pointers in the table. A renamed class or method
// would leave a null there, so this test catches such a mismatch early.
TEST_F(NativeEntryPointTests, EngineEntryPointsAreInTheCoreClassTable)
{
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    // Stops the test here, since the checks below all read through the pointer.
    ASSERT_NE(core, nullptr);
    EXPECT_NE(core->managedStreamHelpers_ManagedStreamRead, nullptr);
    EXPECT_NE(core->managedStreamHelpers_ManagedStreamSeek, nullptr);
    EXPECT_NE(core->managedStreamHelpers_ManagedStreamLength, nullptr);
    EXPECT_NE(core->cssLayoutNative_CSSNodeMeasureInvoke, nullptr);
    EXPECT_NE(core->localNotification, nullptr);
    EXPECT_NE(core->remoteNotification, nullptr);
    EXPECT_NE(core->playerConnection_MessageCallbackInternal, nullptr);
    EXPECT_NE(core->playerConnection_ConnectedCallbackInternal, nullptr);
    EXPECT_NE(core->playerConnection_DisconnectedCallback, nullptr);
}

// Compares the event types by class identity. An action counts as the engine's generic one only if
// its definition is the very class found by name and its arguments are the expected classes in
// order.
TEST_F(NativeEntryPointTests, SceneAndConnectionEventsAreTheEnginesGenericEvents)
{
    using namespace oe::SceneManagement;
    auto* image = const_cast<corvid::Image*>(corvid::ClassOf<SceneManager>::Get()->image);
    // The number after the backquote is the count of type parameters, so these are two separate
    // classes and not overloads of one.
    const corvid::Class* action1 = corvid_class_from_name(image, "OrreryEngine.Events", "OrreryAction`1");
    const corvid::Class* action2 = corvid_class_from_name(image, "OrreryEngine.Events", "OrreryAction`2");
    const corvid::Class* scene = corvid::ClassOf<Scene>::Get();
    struct Case
    {
        const corvid::Class* klass;
        const corvid::Class* definition;
        std::vector<const corvid::Class*> arguments;
    };
    const Case cases[] = {
        {corvid::ClassOf<SceneLoadedAction>::Get(), action2, {scene, corvid::ClassOf<LoadSceneMode>::Get()}},
        {corvid::ClassOf<SceneUnloadedAction>::Get(), action1, {scene}},
        {corvid::ClassOf<ActiveSceneChangedAction>::Get(), action2, {scene, scene}},
        {corvid::ClassOf<oe::MessageAction>::Get(), action1, {corvid::ClassOf<corvid::Object>::Get()}},
        {corvid::ClassOf<oe::ConnectionAction>::Get(), action1, {corvid::ClassOf<int32_t>::Get()}},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.klass, nullptr);
        EXPECT_EQ(c.klass->genericDefinition, c.definition) << c.klass->name;
        // The count must match before the loop indexes the class's argument array, so a mismatch
        // ends the test.
        ASSERT_EQ(c.klass->genericArgumentCount, c.arguments.size()) << c.klass->name;
        for (size_t i = 0; i < c.arguments.size(); ++i)
            EXPECT_EQ(c.klass->genericArguments[i], c.arguments[i]) << c.klass->name << " " << i;
    }
    // The connection's events are generic events, serializable with their owner.
    const corvid::Class* messageEvent = corvid::ClassOf<oe::MessageEvent>::Get();
    // The event class derives from an instance of the generic event, unlike the actions above,
    // which are instances themselves. Here the parent is compared.
    EXPECT_EQ(messageEvent->parent, corvid::ClassOf<oe::Events::OrreryEvent1<corvid::Object*>>::Get());
    EXPECT_EQ(corvid::ClassOf<oe::ConnectionChangeEvent>::Get()->parent,
              corvid::ClassOf<oe::Events::OrreryEvent1<int32_t>>::Get());
    oe::MessageEvent* made =
        static_cast<oe::MessageEvent*>(corvid_object_new(const_cast<corvid::Class*>(messageEvent)));
    // Allocation and construction are separate steps. The constructor has to run before the call
    // list can be expected to exist.
    corvid_runtime_object_init(made);
    EXPECT_NE(made->m_Calls, nullptr); // constructed as an event
}
} // namespace
