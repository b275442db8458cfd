/*
 * Calls managed methods through corvid_runtime_invoke and its relatives and checks what crosses
 * the boundary in each direction. Arguments travel as an array of pointers: the address of a
 * value, the object itself for a reference, or the address of the caller's slot for a by-reference
 * parameter. Results come back as an object, with values boxed and void as null. The later tests
 * cover virtual and interface dispatch, exceptions delivered through the out slot, calls with bad
 * arguments, constructors, and the C++ exception type that carries a managed exception.
 */
#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

#include "Runtime/Utilities/Tests/LogCapture.h"
#include "corvid/ManagedException.h"

#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace corvid_meta_test
{
namespace
{
class CorvidInvokeTests : public RuntimeFixture
{
protected:
    // Runs a method of Game.Thing. A failed lookup is recorded without stopping the test, since
    // invoking a null method does nothing and returns null.
    CorvidObject* Invoke(const char* name, int32_t count, void* target, void** args,
                         CorvidException** exception = nullptr)
    {
        CorvidMethod* method = Method(Class("Game", "Thing"), name, count);
        EXPECT_NE(method, nullptr) << name;
        return corvid_runtime_invoke(method, target, args, exception);
    }
    // Copies sizeof(T) bytes out of the box without comparing T with the boxed class, so the
    // caller must name a type of the right size. A null box records a failure and yields a zero
    // value.
    template <class T> T Unboxed(CorvidObject* box)
    {
        EXPECT_NE(box, nullptr);
        T value{};
        if (box)
            std::memcpy(&value, corvid_object_unbox(box), sizeof(T));
        return value;
    }
};

TEST_F(CorvidInvokeTests, StaticMethodsTakeEachArgumentKindAndBoxTheirResult)
{
    int32_t a = 40, b = 2;
    void* addArgs[] = {&a, &b};
    CorvidObject* sum = Invoke("Add", 2, nullptr, addArgs);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(corvid_object_get_class(sum), corvid_class_from_name(corvid_get_corlib(), "System", "Int32"));
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(sum) + 16), 42); // the value at byte 16

    // The parameters differ in size, a float and then a double, so reading either with the other's
    // type would spoil 3.0 * 0.5 = 1.5.
    float value = 3.0f;
    double by = 0.5;
    void* scaleArgs[] = {&value, &by};
    EXPECT_FLOAT_EQ(Unboxed<float>(Invoke("Scale", 2, nullptr, scaleArgs)), 1.5f);

    // Booleans cross as one byte; any non-zero byte is true.
    uint8_t two = 2, zero = 0;
    void* notTwo[] = {&two};
    void* notZero[] = {&zero};
    EXPECT_EQ(Unboxed<uint8_t>(Invoke("Not", 1, nullptr, notTwo)), 0);
    EXPECT_EQ(Unboxed<uint8_t>(Invoke("Not", 1, nullptr, notZero)), 1);

    // 3 * 2^40 has nothing but zeros in its low 32 bits, so a result cut to 32 bits would come
    // back as 0.
    int64_t wide = int64_t(1) << 40;
    void* wideArgs[] = {&wide};
    EXPECT_EQ(Unboxed<int64_t>(Invoke("Wide", 1, nullptr, wideArgs)), wide * 3);

    // References arrive as the object itself and come back as it.
    CorvidString* text = corvid_string_new_wrapper("echo");
    // The array entry is the string pointer itself. Passing &text, as is done for values, would
    // hand over the address of the local variable as if it were an object.
    void* echoArgs[] = {text};
    EXPECT_EQ(Invoke("Echo", 1, nullptr, echoArgs), text);

    CorvidArray* values = corvid_array_new(corvid_class_from_name(corvid_get_corlib(), "System", "Int32"), 5);
    void* countArgs[] = {values};
    EXPECT_EQ(Unboxed<int32_t>(Invoke("Count", 1, nullptr, countArgs)), 5);
    // For a reference parameter a null entry is a valid null argument, which Count answers with
    // -1. A null entry for a value parameter raises instead, as a later test shows.
    void* nullArgs[] = {nullptr};
    EXPECT_EQ(Unboxed<int32_t>(Invoke("Count", 1, nullptr, nullArgs)), -1);

    // By-reference parameters take the address of the caller's slot.
    int32_t counter = 9;
    void* incrementArgs[] = {&counter};
    EXPECT_EQ(Invoke("Increment", 1, nullptr, incrementArgs), nullptr); // void
    EXPECT_EQ(counter, 10);
    // The parameter is a reference to an object slot, so the callee replaces the pointer held
    // here. The new string "out" has length 3.
    CorvidObject* slot = nullptr;
    void* outArgs[] = {&slot};
    Invoke("MakeOut", 1, nullptr, outArgs);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(corvid_string_length(static_cast<CorvidString*>(slot)), 3);

    // Structures by value in and a boxed structure out.
    TestVector3 position{1, 2, 3};
    float offset = 1;
    void* offsetArgs[] = {&position, &offset};
    CorvidObject* moved = Invoke("Offset", 2, nullptr, offsetArgs);
    ASSERT_NE(moved, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(moved)), "Vector3");
    EXPECT_FLOAT_EQ(Unboxed<TestVector3>(moved).z, 4.0f);

    int marker = 0;
    corvid::IntPtr pointer{&marker};
    void* pointerArgs[] = {&pointer};
    EXPECT_EQ(Unboxed<corvid::IntPtr>(Invoke("Same", 1, nullptr, pointerArgs)).value, &marker);

    // (2 + 1) % 3 = 0, so Blue wraps round to Red. The box must be of the enum's class and not of
    // its underlying Int32.
    TestColour colour = TestColour::Blue;
    void* colourArgs[] = {&colour};
    CorvidObject* next = Invoke("Next", 1, nullptr, colourArgs);
    EXPECT_TRUE(corvid_class_is_enum(corvid_object_get_class(next)));
    EXPECT_EQ(Unboxed<TestColour>(next), TestColour::Red);
}

TEST_F(CorvidInvokeTests, InstanceMethodsRunOnTheirReceiverAndDispatchVirtually)
{
    CorvidObject* leaf = corvid_object_new(Class("Game", "Leaf"));
    ASSERT_NE(leaf, nullptr);
    int32_t value = 17;
    void* args[] = {&value};
    EXPECT_EQ(corvid_runtime_invoke(Method(Class("Game", "Base"), "SetBase", 1), leaf, args, nullptr), nullptr);
    EXPECT_EQ(static_cast<TestLeaf*>(leaf)->baseValue, 17);

    // The base's virtual method on a derived object runs the override, and the
    // virtual lookup names it.
    CorvidMethod* describe = Method(Class("Game", "Base"), "Describe", 0);
    // Leaf overrides nothing, so the nearest override is the one in Thing, which returns 2. The
    // lookup below therefore reports Thing as the declaring class, not Leaf.
    EXPECT_EQ(Unboxed<int32_t>(corvid_runtime_invoke(describe, leaf, nullptr, nullptr)), 2);
    CorvidMethod* resolved = corvid_object_get_virtual_method(leaf, describe);
    EXPECT_EQ(corvid_method_get_class(resolved), Class("Game", "Thing"));
    CorvidObject* base = corvid_object_new(Class("Game", "Base"));
    // With no override between the object's class and the method, the lookup returns the method it
    // was given.
    EXPECT_EQ(corvid_object_get_virtual_method(base, describe), describe);
    EXPECT_EQ(Unboxed<int32_t>(corvid_runtime_invoke(describe, base, nullptr, nullptr)), 1);
}

TEST_F(CorvidInvokeTests, ValueTypeMethodsTakeTheBoxAsTheirReceiver)
{
    CorvidClass* vector = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Vector3");
    TestVector3 value{1, 2, 3};
    CorvidObject* box = corvid_value_box(vector, &value);
    float by = 2;
    void* args[] = {&by};
    // Scale has to work on the value inside the box and not on a temporary copy. The box then
    // holds 2, 4 and 6, and the later call to Sum gives 12.
    corvid_runtime_invoke(Method(vector, "Scale", 1), box, args, nullptr);
    EXPECT_FLOAT_EQ(Unboxed<float>(corvid_runtime_invoke(Method(vector, "Sum", 0), box, nullptr, nullptr)), 12.0f);
    EXPECT_FLOAT_EQ(value.x, 1.0f); // the box holds a copy
}

TEST_F(CorvidInvokeTests, InterfaceMethodsRunTheImplementation)
{
    CorvidObject* counter = corvid_object_new(Class("Game", "Counter"));
    // Set directly on the C++ object, since Counter describes no constructor. Two remaining steps
    // make MoveNext return true twice and false on the third call.
    static_cast<TestCounter*>(counter)->remaining = 2;
    CorvidClass* enumerator = corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator");
    CorvidMethod* moveNext = Method(enumerator, "MoveNext", 0);
    CorvidMethod* current = Method(enumerator, "get_Current", 0);
    ASSERT_NE(moveNext, nullptr);
    EXPECT_EQ(corvid_method_get_class(corvid_object_get_virtual_method(counter, moveNext)), Class("Game", "Counter"));
    int steps = 0;
    // A null box ends the loop too, because Unboxed then returns 0, so a failing call cannot make
    // it run forever.
    while (Unboxed<uint8_t>(corvid_runtime_invoke(moveNext, counter, nullptr, nullptr)))
    {
        ++steps;
        EXPECT_EQ(Unboxed<int32_t>(corvid_runtime_invoke(current, counter, nullptr, nullptr)), steps);
    }
    EXPECT_EQ(steps, 2);

    // An object that does not implement the interface gets an exception, not a crash.
    CorvidException* exception = nullptr;
    // Base does not implement IEnumerator, so there is no method to run for this receiver.
    EXPECT_EQ(corvid_runtime_invoke(moveNext, corvid_object_new(Class("Game", "Base")), nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), "InvalidCastException");
}

TEST_F(CorvidInvokeTests, AnExceptionRaisedInTheCalleeArrivesInTheOutSlotWithItsMessage)
{
    CorvidObject* thing = corvid_object_new(Class("Game", "Thing"));
    void* args[] = {corvid_string_new_wrapper("the rod snapped")};
    CorvidException* exception = reinterpret_cast<CorvidException*>(thing); // cleared by the call
    EXPECT_EQ(Invoke("Throw", 1, thing, args, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), "InvalidOperationException");
    EXPECT_EQ(corvid::ToUTF8(exception->message), "the rod snapped");
    // The class raised by name must still lead up to System.Exception through its parents.
    EXPECT_TRUE(corvid_class_has_parent(corvid_object_get_class(exception),
                                        corvid_class_from_name(corvid_get_corlib(), "System", "Exception")));

    // No out slot: logged, and the caller still gets null back.
    EXPECT_EQ(Invoke("Throw", 1, thing, args), nullptr);

    // The exception object lives on after the C++ exception that carried it.
    corvid_gc_collect(0);
    // Read again after a collection, so both the exception and the message string it refers to
    // must have survived.
    EXPECT_EQ(corvid::ToUTF8(exception->message), "the rod snapped");
}

TEST_F(CorvidInvokeTests, BadCallsRaiseInsteadOfCrashing)
{
    struct Case
    {
        const char* method;
        int32_t count;
        bool withTarget;
        bool withArgs;
        const char* exception;
    };
    const Case cases[] = {
        {"Throw", 1, false, true, "NullReferenceException"},       // instance method, no receiver
        {"Add", 2, false, false, "TargetParameterCountException"}, // arguments missing altogether
        {"Increment", 1, false, true, "ArgumentNullException"},    // a null value-argument pointer
    };
    for (const Case& c : cases)
    {
        CorvidException* exception = nullptr;
        // Two null entries are enough for the largest parameter count in the table. Each case
        // breaks one rule, and the exception class tells which check stopped the call.
        void* args[] = {nullptr, nullptr};
        CorvidObject* thing = corvid_object_new(Class("Game", "Thing"));
        EXPECT_EQ(Invoke(c.method, c.count, c.withTarget ? thing : nullptr, c.withArgs ? args : nullptr, &exception),
                  nullptr);
        ASSERT_NE(exception, nullptr) << c.method;
        EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), c.exception) << c.method;
    }
    // A receiver of an unrelated class.
    CorvidException* exception = nullptr;
    // Counter derives from Object and not from Base, so running Base's method on it would read the
    // object with the wrong layout.
    CorvidObject* counter = corvid_object_new(Class("Game", "Counter"));
    corvid_runtime_invoke(Method(Class("Game", "Base"), "Describe", 0), counter, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), "InvalidCastException");
    // A null method is a no-op.
    exception = nullptr;
    EXPECT_EQ(corvid_runtime_invoke(nullptr, nullptr, nullptr, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
}

TEST_F(CorvidInvokeTests, ConvertedArgumentsAreUnboxedAndChecked)
{
    CorvidClass* int32 = corvid_class_from_name(corvid_get_corlib(), "System", "Int32");
    int32_t a = 6, b = 7;
    // Here the array holds boxed objects instead of pointers to raw values, and its length is
    // passed along, which lets the call check both the count and the class of each argument.
    CorvidObject* args[] = {corvid_value_box(int32, &a), corvid_value_box(int32, &b)};
    CorvidMethod* add = Method(Class("Game", "Thing"), "Add", 2);
    CorvidException* exception = nullptr;
    EXPECT_EQ(Unboxed<int32_t>(corvid_runtime_invoke_convert_args(add, nullptr, args, 2, &exception)), 13);
    EXPECT_EQ(exception, nullptr);

    // One argument for a method with two parameters: the count is compared before anything runs.
    corvid_runtime_invoke_convert_args(add, nullptr, args, 1, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), "TargetParameterCountException");

    exception = nullptr;
    // The string "6" is not parsed into a number. An argument whose class does not fit the Int32
    // parameter is refused.
    CorvidObject* wrong[] = {corvid_string_new_wrapper("6"), args[1]};
    corvid_runtime_invoke_convert_args(add, nullptr, wrong, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(exception)), "ArgumentException");
}

TEST_F(CorvidInvokeTests, ObjectInitRunsTheManagedConstructorOnly)
{
    CorvidObject* thing = corvid_object_new(Class("Game", "Thing"));
    // Allocation runs the C++ default constructor, which leaves weight at 0. The managed
    // constructor is the described Construct method, and it sets 1.5 when object_init calls it.
    EXPECT_EQ(static_cast<TestThing*>(thing)->weight, 0.0); // C++ initialisers only
    CorvidException* exception = nullptr;
    corvid_runtime_object_init_exception(thing, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<TestThing*>(thing)->weight, 1.5);
    // A class without a constructor of its own runs its parent's.
    CorvidObject* leaf = corvid_object_new(Class("Game", "Leaf"));
    corvid_runtime_object_init(leaf);
    EXPECT_EQ(static_cast<TestThing*>(leaf)->weight, 1.5);
    // An interface cannot be instantiated, so the allocation returns null.
    EXPECT_EQ(corvid_object_new(corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator")),
              nullptr);
}

TEST_F(CorvidInvokeTests, ExceptionsByNameAndTheArgumentNullException)
{
    CorvidException* exception =
        corvid_exception_from_name_msg(corvid_get_corlib(), "System", "IndexOutOfRangeException", "index 9");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(corvid::ToUTF8(exception->message), "index 9");
    // String exists in corlib but is not an exception class, and the next name does not exist at
    // all. Both give null instead of an object of the wrong kind.
    EXPECT_EQ(corvid_exception_from_name_msg(corvid_get_corlib(), "System", "String", "not an exception"), nullptr);
    EXPECT_EQ(corvid_exception_from_name_msg(corvid_get_corlib(), "System", "NoSuchException", "x"), nullptr);

    CorvidException* argumentNull = corvid_get_exception_argument_null("target");
    ASSERT_NE(argumentNull, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(argumentNull)), "ArgumentNullException");
    EXPECT_NE(corvid::ToUTF8(argumentNull->message).find("target"), std::string::npos);

    // Raised from native code, caught as the one C++ exception type.
    bool caught = false;
    try
    {
        corvid_raise_exception(exception);
    }
    catch (const corvid::ManagedException& raised)
    {
        // Compares addresses: the C++ exception must carry the very object that was raised, not a
        // new one with the same text.
        caught = raised.Get() == exception;
    }
    EXPECT_TRUE(caught);
}

// A thread that is not attached cannot make GC handles: the exception is then
// carried unrooted, and a copy (as std::exception_ptr makes) still holds it.
TEST_F(CorvidInvokeTests, AManagedExceptionWithoutAHandleStillCarriesItsException)
{
    CorvidException* exception =
        corvid_exception_from_name_msg(corvid_get_corlib(), "System", "InvalidOperationException", "unrooted");
    ASSERT_NE(exception, nullptr);
    corvid::Exception* carried = nullptr;
    corvid::Exception* copied = nullptr;
    // Starts as a non-null value, so the final null check proves that Get() was called and
    // returned null.
    corvid::Exception* empty = reinterpret_cast<corvid::Exception*>(1);
    std::thread unattached(
        [&]
        {
            LogCapture log;
            corvid::ManagedException raised(exception);
            corvid::ManagedException copy(raised);
            carried = raised.Get();
            copied = copy.Get();
            // Built over stale bytes, so an unset member would show.
            alignas(corvid::ManagedException) unsigned char storage[sizeof(corvid::ManagedException)];
            std::memset(storage, 0xA5, sizeof(storage));
            auto* none = ::new (storage) corvid::ManagedException(nullptr);
            empty = none->Get();
            // Placement new built the object in a local buffer, so its destructor has to be called
            // by hand.
            none->~ManagedException();
        });
    // The lambda writes to locals of this function, so the thread must finish before they are
    // read.
    unattached.join();
    EXPECT_EQ(carried, exception);
    EXPECT_EQ(copied, exception);
    EXPECT_EQ(empty, nullptr);
}
} // namespace
} // namespace corvid_meta_test
