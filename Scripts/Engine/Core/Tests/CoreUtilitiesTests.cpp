// The small core utilities: the touch record's getters, the GUI's untyped
// stack, and delegates made from method descriptors as the invokable event
// calls make them.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/ScriptingTestFixture.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/CoreUtilities.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Events/Events.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Heap.h"
#include "corvid/corvid.h"

#include <cstddef>
#include <thread>
#include <string>
#include <vector>

namespace core_utilities_tests
{
namespace oe = OrreryEngine;
using script_test_support::RaisedBy;

// What the callbacks did, in call order. Static callbacks have no object to write to, so they
// share this list, and SetUp empties it before each test.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> s_Heard;
    return s_Heard;
}

// The class whose methods serve as delegate targets. Its methods differ in what the tests need to
// tell apart: instance or static, returning or raising, with or without a parameter.
class Angler : public corvid::Object
{
public:
    int32_t m_Id = 0;
    // The id in the text shows which target the delegate was bound to.
    void Cast() { Heard().push_back("cast " + std::to_string(m_Id)); }
    static void Reel() { Heard().push_back("reel"); }
    // Raises without recording, so after a pass that ends here the list holds only what ran before
    // it.
    static void Snap() { corvid::RaiseException("System", "InvalidOperationException", "line snapped"); }
    // Adds a Reel entry while the pass runs.
    static void AddReel();
    // A send-or-post callback: records its state's text, raises for "snap".
    static void Note(corvid::Object* state)
    {
        const std::string text = corvid::ToUTF8(static_cast<corvid::String*>(state)).c_str();
        // Recorded before the raise, so a failing request still leaves "note snap" behind as proof
        // that it was reached.
        Heard().push_back("note " + text);
        if (text == "snap")
            corvid::RaiseException("System", "InvalidOperationException", "line snapped");
    }
};
class Boat : public corvid::Object
{
};

// Makes an action from one of Angler's methods without parameters; Note takes one, so Request has
// its own lookup. The target stays null for static methods and must be an Angler for Cast.
oe::Events::OrreryAction* Action(const char* name, corvid::Object* target = nullptr)
{
    const corvid::Method* method =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Angler>::Get()), name, 0);
    return corvid::Delegate::Create<oe::Events::OrreryAction>(target, method);
}

// Defined out here because it uses Action, which itself needs the complete Angler class.
void Angler::AddReel()
{
    Heard().push_back("add");
    // Appends to the very list that is being walked when this runs as a before-render callback.
    oe::BeforeRenderHelper::s_OrderBlocks->Add(oe::OrderBlock{9, Action("Reel")});
}

class CoreUtilitiesTest : public ScriptingFixture
{
protected:
    // The base set-up comes first because the registrations below need a running runtime. The
    // class lookup gives null until Angler is registered, so a repeated suite set-up returns early
    // and does not register the classes twice.
    static void SetUpTestSuite()
    {
        ScriptingFixture::SetUpTestSuite();
        if (corvid::ClassOf<Angler>::Get())
            return;
        // The test classes go into the image that already holds GenericStack, so no assembly of
        // their own is needed.
        corvid::Image* image =
            corvid_class_get_image(const_cast<corvid::Class*>(corvid::ClassOf<oe::GenericStack>::Get()));
        CORVID_CLASS(image, Angler, "CoreUtilitiesTests", "Angler")
            .Field("m_Id", &Angler::m_Id)
            .Method<&Angler::Cast>("Cast")
            .Method<&Angler::Reel>("Reel")
            .Method<&Angler::Snap>("Snap")
            .Method<&Angler::AddReel>("AddReel")
            .Method<&Angler::Note>("Note")
            .Register();
        CORVID_CLASS(image, Boat, "CoreUtilitiesTests", "Boat").Register();
    }
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        // The list is static and outlives each fixture object, so entries from the previous test
        // would otherwise show up in this one's comparisons.
        Heard().clear();
    }
    // Finds methods without parameters only, which covers Cast and Reel as used below.
    static oe::Events::MethodInfo* MethodOf(const char* name)
    {
        return oe::Events::MethodInfo::For(
            corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Angler>::Get()), name, 0));
    }
    static Angler* NewAngler(int32_t id)
    {
        // Only allocates: no constructor is run here, so the id is written by hand afterwards.
        auto* angler =
            static_cast<Angler*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Angler>::Get())));
        angler->m_Id = id;
        return angler;
    }
};

// Gives neighbouring fields different values, so a getter that reads the wrong place is caught:
// the raw position is (1, 2) against (120.5, 64), and the tap count of 9 matches no expected
// answer.
TEST_F(CoreUtilitiesTest, TouchGettersReadTheRecordsFieldsAtTheirPlaces)
{
    // The id fills bytes 0 to 3, which puts the position at offset 4. A field inserted ahead of
    // either one stops the build here.
    static_assert(offsetof(oe::Touch, m_FingerId) == 0, "the finger id is the first field");
    static_assert(offsetof(oe::Touch, m_Position) == 4, "the position is the second field");
    oe::Touch touch;
    touch.m_FingerId = 3;
    touch.m_Position = oe::Vector2{120.5f, 64.0f};
    touch.m_RawPosition = oe::Vector2{1.0f, 2.0f};
    touch.m_Phase = 1;
    touch.m_Type = 2;
    touch.m_TapCount = 9;
    EXPECT_EQ(3, touch.get_fingerId());
    EXPECT_EQ(120.5f, touch.get_position().x);
    EXPECT_EQ(64.0f, touch.get_position().y);
    EXPECT_EQ(1, touch.get_phase());
    EXPECT_EQ(2, touch.get_type());

    // Scripts read them through the registered value class, from a boxed copy.
    const corvid::Class* klass = corvid::ClassOf<oe::Touch>::Get();
    ASSERT_NE(klass, nullptr);
    // Looking the class up by name in its own image must lead back to the same class object, or
    // scripts and native code would see two different Touch types.
    EXPECT_EQ(klass, corvid_class_from_name(const_cast<corvid::Image*>(klass->image), "OrreryEngine", "Touch"));
    corvid::Object* boxed = corvid::Box(touch);
    for (const auto& [getter, expected] :
         std::vector<std::pair<const char*, int32_t>>{{"get_fingerId", 3}, {"get_phase", 1}, {"get_type", 2}})
    {
        CorvidMethod* method = corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), getter, 0);
        ASSERT_NE(method, nullptr) << getter;
        CorvidException* exception = nullptr;
        // The getters take no arguments, hence the null array. A managed exception comes back
        // through the last parameter and is checked before the answer is used.
        CorvidObject* answer = corvid_runtime_invoke(method, boxed, nullptr, &exception);
        ASSERT_EQ(exception, nullptr) << getter;
        // The invoke returns the integer as a boxed object, so it has to be unboxed before
        // comparing.
        EXPECT_EQ(expected, *static_cast<int32_t*>(corvid::Unbox(answer))) << getter;
    }
}

TEST_F(CoreUtilitiesTest, GenericStackIsTheClassLibrarysStackMadeByItsOwnClass)
{
    oe::GenericStack* stack = oe::GenericStack::New();
    // Compares the exact class, which a plain System.Collections.Stack would fail; the subclass
    // check after it covers the inheritance.
    EXPECT_EQ(stack->klass, corvid::ClassOf<oe::GenericStack>::Get());
    EXPECT_TRUE(corvid_class_is_subclass_of(const_cast<corvid::Class*>(stack->klass),
                                            corvid_class_from_name(corvid_get_corlib(), "System.Collections", "Stack"),
                                            false));
    stack->Push(corvid::NewString("layout"));
    // Null is an ordinary element: it counts towards the 2 and, pushed last, is popped first.
    stack->Push(nullptr);
    EXPECT_EQ(2, stack->get_Count());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ("layout", std::string(corvid::ToUTF8(static_cast<corvid::String*>(stack->Pop())).c_str()));
    // Both elements have been popped by now, so Peek meets an empty stack and has to raise.
    EXPECT_EQ("InvalidOperationException: Stack empty.", RaisedBy([&] { stack->Peek(); }));

    // Made through its class as the GUI's class initialiser does: the constructor runs the stack's.
    corvid::Object* made = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<oe::GenericStack>::Get()));
    // corvid_object_new leaves the object unconstructed; this call runs the constructor, and the
    // non-null array below shows that the base stack's constructor ran as well.
    corvid_runtime_object_init(made);
    auto* reflected = static_cast<oe::GenericStack*>(made);
    ASSERT_NE(reflected->m_Array, nullptr);
    // Any object serves as an element, so the stack simply holds itself.
    reflected->Push(made);
    EXPECT_EQ(made, reflected->Peek());
}

// Takes both ways of making a delegate through a full round: create it, look at its target, invoke
// it, and for the first also read the method back. The refusals follow as a table.
TEST_F(CoreUtilitiesTest, DelegatesAreMadeFromMethodDescriptorsAndGiveThemBack)
{
    using oe::NetFxCoreExtensions;
    using oe::ScriptingUtils;
    corvid::ReflectionType* actionType = oe::TypeOf<oe::Events::OrreryAction>();
    Angler* angler = NewAngler(4);

    corvid::Delegate* cast = NetFxCoreExtensions::CreateDelegate(MethodOf("Cast"), actionType, angler);
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->klass, corvid::ClassOf<oe::Events::OrreryAction>::Get());
    EXPECT_EQ(cast->m_Target, angler);
    // Null stands for an empty argument list, since Cast takes no parameters.
    static_cast<corvid::MulticastDelegate*>(cast)->Invoke(nullptr);
    oe::Events::MethodInfo* back = NetFxCoreExtensions::GetMethodInfo(cast);
    ASSERT_NE(back, nullptr);
    // Compares the methods inside the descriptors, not the descriptor objects, as MethodOf asks
    // for a descriptor anew on each call.
    EXPECT_EQ(back->m_Method, MethodOf("Cast")->m_Method);

    // This form takes the delegate type first and has no target parameter, so it suits static
    // methods; the table below shows it refusing Cast.
    corvid::Delegate* reel = ScriptingUtils::CreateDelegate(actionType, MethodOf("Reel"));
    ASSERT_NE(reel, nullptr);
    EXPECT_EQ(reel->m_Target, nullptr);
    static_cast<corvid::MulticastDelegate*>(reel)->Invoke(nullptr);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cast 4", "reel"}));

    // The class library's refusals.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* raised; // class name the message starts with
    };
    // Boat is unrelated to Angler, which makes it a target that Cast cannot accept.
    Boat* boat = static_cast<Boat*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Boat>::Get())));
    const Case cases[] = {
        {"no method", [&] { NetFxCoreExtensions::CreateDelegate(nullptr, actionType, angler); },
         "ArgumentNullException: "},
        {"no type", [&] { NetFxCoreExtensions::CreateDelegate(MethodOf("Cast"), nullptr, angler); },
         "ArgumentNullException: "},
        {"not a delegate type",
         [&] { NetFxCoreExtensions::CreateDelegate(MethodOf("Cast"), oe::TypeOf<Boat>(), angler); },
         "ArgumentException: "},
        {"target of another class", [&] { NetFxCoreExtensions::CreateDelegate(MethodOf("Cast"), actionType, boat); },
         "ArgumentException: "},
        {"instance method without a target", [&] { ScriptingUtils::CreateDelegate(actionType, MethodOf("Cast")); },
         "ArgumentException: "},
        {"null delegate", [&] { NetFxCoreExtensions::GetMethodInfo(nullptr); }, "NullReferenceException: "},
    };
    // rfind with position 0 can match only at the start, so 0 means the message begins with the
    // class name. The call in the failure text runs only when the expectation fails.
    for (const Case& c : cases)
        EXPECT_EQ(0u, RaisedBy(c.call).rfind(c.raised, 0)) << c.what << ": " << RaisedBy(c.call);
}
// The list is static and shared with other tests, so this one expects it empty at the start and
// clears it again at the end.
TEST_F(CoreUtilitiesTest, BeforeRenderCallbacksRunInListOrderUnderTheListsMonitor)
{
    corvid::List<oe::OrderBlock>* blocks = oe::BeforeRenderHelper::s_OrderBlocks;
    ASSERT_NE(blocks, nullptr);
    ASSERT_EQ(0, blocks->Count()); // nothing of the API adds to it
    oe::Application::InvokeOnBeforeRender();
    EXPECT_TRUE(Heard().empty());

    Angler* angler = NewAngler(2);
    // The order numbers 5, 1 and 0 are deliberately not ascending: "cast 2" is still expected
    // first, so a pass follows list positions and does not sort.
    blocks->Add(oe::OrderBlock{5, Action("Cast", angler)});
    blocks->Add(oe::OrderBlock{1, nullptr}); // skipped
    // Sits at index 2 of 3. Running it makes the count 4, so the pass goes on to index 3 and runs
    // the new "reel" entry.
    blocks->Add(oe::OrderBlock{0, Action("AddReel")});
    oe::Application::InvokeOnBeforeRender();
    // Entries added by a callback run in the same pass: the count is read at every step.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cast 2", "add", "reel"}));

    // A throwing callback ends the pass at it; its exception reaches the caller and
    // the monitor is released (exiting it again is refused).
    blocks->Clear();
    Heard().clear();
    blocks->Add(oe::OrderBlock{0, Action("Reel")});
    blocks->Add(oe::OrderBlock{0, Action("Snap")});
    blocks->Add(oe::OrderBlock{0, Action("Reel")});
    // The first entry records "reel", the second raises, and the third is not reached, so a single
    // "reel" is expected.
    EXPECT_EQ("InvalidOperationException: line snapped", RaisedBy([] { oe::BeforeRenderHelper::Invoke(); }));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"reel"}));
    EXPECT_EQ(0u, RaisedBy([&] { corvid_monitor_exit(blocks); }).rfind("SynchronizationLockException", 0));
    blocks->Clear();
}
// Builds a queue entry that calls Note with the given text as its state. The lookup asks for one
// parameter, and the event may be left null when nobody waits for the request.
oe::WorkRequest Request(const char* state, corvid::ManualResetEvent* done = nullptr)
{
    const corvid::Method* note =
        corvid_class_get_method_from_name(const_cast<corvid::Class*>(corvid::ClassOf<Angler>::Get()), "Note", 1);
    return oe::WorkRequest{corvid::Delegate::Create<corvid::SendOrPostCallback>(nullptr, note),
                           corvid::NewString(state), done};
}

// Covers the main thread's queue first, including a failure in the middle, and then the rules for
// a second thread's context.
TEST_F(CoreUtilitiesTest, MainThreadContextRunsItsQueueInOrderAndKeepsWhatFollowsAFailure)
{
    using oe::OrrerySynchronizationContext;
    // The scripting manager made the main thread's context at start-up; a second call keeps it.
    corvid::SynchronizationContext* current = corvid::SynchronizationContext::get_Current();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current->klass, corvid::ClassOf<OrrerySynchronizationContext>::Get());
    OrrerySynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(corvid::SynchronizationContext::get_Current(), current);
    auto* context = static_cast<OrrerySynchronizationContext*>(current);
    ASSERT_NE(context->m_AsyncWorkQueue, nullptr);
    // Checked before anything is queued, because a growing list may change its capacity.
    EXPECT_EQ(context->m_AsyncWorkQueue->Capacity(), OrrerySynchronizationContext::kInitialQueueCapacity);
    OrrerySynchronizationContext::ExecuteTasks(); // nothing queued: nothing runs
    EXPECT_TRUE(Heard().empty());

    corvid::List<oe::WorkRequest>* queue = context->m_AsyncWorkQueue;
    corvid::ManualResetEvent* done = corvid::ManualResetEvent::New(false);
    // Three requests with the failing one in the middle: the first step should run "one" and
    // "snap", and the second should run "three".
    queue->Add(Request("one", done));
    queue->Add(Request("snap"));
    queue->Add(Request("three"));
    EXPECT_EQ("InvalidOperationException: line snapped",
              RaisedBy([] { OrrerySynchronizationContext::ExecuteTasks(); }));
    EXPECT_EQ(Heard(), (std::vector<std::string>{"note one", "note snap"}));
    EXPECT_EQ(done->m_Signalled, 1); // set after its callback ran
    // A count of 1 also means that the failed request was taken off the queue, so it is not run
    // again.
    ASSERT_EQ(queue->Count(), 1);    // what followed the failure waits for the next step
    // The exit must be refused because this thread no longer holds the queue's monitor; a monitor
    // left held by the failed step would let it succeed.
    EXPECT_EQ(0u, RaisedBy([&] { corvid_monitor_exit(queue); }).rfind("SynchronizationLockException", 0));
    OrrerySynchronizationContext::ExecuteTasks();
    // Only the last entry is compared, as the two from the first step are still in the list.
    EXPECT_EQ(Heard().back(), "note three");
    EXPECT_EQ(queue->Count(), 0);

    // Another thread: a context of its own, made only where none is current;
    // ExecuteTasks leaves a context of another class alone.
    std::string other;
    std::thread worker(
        [&]
        {
            // The thread is attached before it touches managed objects and detached as its last
            // step.
            CorvidThread* thread = corvid::heap::AttachCurrentThread();
            // A new thread should start with no current context; if it had one, this word would
            // spoil the comparison below.
            if (corvid::SynchronizationContext::get_Current())
                other += "inherited ";
            OrrerySynchronizationContext::InitializeSynchronizationContext();
            corvid::SynchronizationContext* made = corvid::SynchronizationContext::get_Current();
            // The new context must be of the engine's class yet a different object from the main
            // thread's.
            if (made && made != current && made->klass == corvid::ClassOf<OrrerySynchronizationContext>::Get())
                other += "made ";
            // An object of the base class, to show that neither of the next two calls replaces it
            // or takes it for the engine's own context.
            auto* plain = static_cast<corvid::SynchronizationContext*>(
                corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<corvid::SynchronizationContext>::Get())));
            corvid::SynchronizationContext::SetSynchronizationContext(plain);
            OrrerySynchronizationContext::InitializeSynchronizationContext();
            if (corvid::SynchronizationContext::get_Current() == plain)
                other += "kept";
            OrrerySynchronizationContext::ExecuteTasks();
            // Takes the plain context off this thread before it detaches.
            corvid::SynchronizationContext::SetSynchronizationContext(nullptr);
            corvid::heap::DetachThread(thread);
        });
    worker.join();
    // Both words and no "inherited " in front: nothing was current at first, a context was made,
    // and the plain one stayed in place.
    EXPECT_EQ(other, "made kept");
    EXPECT_EQ(corvid::SynchronizationContext::get_Current(), current); // the main thread's is its own
}
} // namespace core_utilities_tests
