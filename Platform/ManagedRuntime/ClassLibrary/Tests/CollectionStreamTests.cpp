// The class library's untyped stack, weak references and the stream base, as
// script code uses them: order, emptiness errors, growth, collected targets,
// and a stream class overriding what it supports.
#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stream.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/Heap/Tests/HeapTestSupport.h"
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace corvid_toolkit_test
{
namespace
{
class CollectionStreamTests : public ToolkitFixture
{
};

// Distinct boxes make each value traceable, since a box keeps its own copy of the number pushed.
corvid::Object* Boxed(int32_t value)
{
    return corvid::Box(value);
}

// Unbox gives a pointer into the box, read here as an int32_t, so the box must be non-null and
// hold exactly that type. Callers that may meet a null check for it first.
int32_t Unboxed(corvid::Object* box)
{
    return *static_cast<int32_t*>(corvid::Unbox(box));
}

TEST_F(CollectionStreamTests, StackPopsInReverseOrderThroughGrowthAndRefusesWhenEmpty)
{
    corvid::Stack* stack = corvid::Stack::New();
    EXPECT_EQ(stack->get_Count(), 0);
    std::string message;
    // The stack has never held anything here, so this covers the empty case before the first push;
    // the later Pop covers a stack that was filled and drained again.
    EXPECT_EQ(RaisedClass([&] { stack->Pop(); }, &message), "InvalidOperationException");
    EXPECT_EQ(message, "Stack empty.");
    EXPECT_EQ(RaisedClass([&] { stack->Peek(); }), "InvalidOperationException");

    // Past the first capacity, with a null among the values.
    constexpr int32_t kCount = 37;
    // Each value equals its index, so the pop order can be checked against the loop counter. Index
    // 5 holds null to show that null is an ordinary element: it is counted and popped, and is not
    // mistaken for an empty stack.
    for (int32_t i = 0; i < kCount; ++i)
        stack->Push(i == 5 ? nullptr : Boxed(i));
    EXPECT_EQ(stack->get_Count(), kCount);
    // With 37 values pushed, the top is 36, the last one in.
    EXPECT_EQ(Unboxed(stack->Peek()), kCount - 1);
    EXPECT_EQ(stack->get_Count(), kCount); // Peek leaves the value
    for (int32_t i = kCount - 1; i >= 0; --i)
    {
        corvid::Object* value = stack->Pop();
        // The null has to be told apart before Unboxed, which would dereference it.
        if (i == 5)
            EXPECT_EQ(value, nullptr);
        else
            ASSERT_EQ(Unboxed(value), i);
    }
    EXPECT_EQ(stack->get_Count(), 0);
    EXPECT_EQ(RaisedClass([&] { stack->Pop(); }), "InvalidOperationException");

    stack->Push(Boxed(1));
    stack->Push(Boxed(2));
    stack->Clear();
    EXPECT_EQ(stack->get_Count(), 0);
    // Slot 0 held the box of 1. Resetting the count alone would leave that pointer in the array,
    // where it could keep the box reachable.
    EXPECT_EQ(stack->m_Array->Data()[0], nullptr); // cleared slots hold nothing alive
    stack->Push(Boxed(3));
    EXPECT_EQ(Unboxed(stack->Pop()), 3);

    // Made and used through the class, as a derived class or reflection does it.
    CorvidClass* klass = corvid_class_from_name(corvid_get_corlib(), "System.Collections", "Stack");
    ASSERT_NE(klass, nullptr);
    // Creation takes two steps here, allocation and then initialisation, and both come before the
    // first method call on the object.
    corvid::Object* made = corvid_object_new(klass);
    corvid_runtime_object_init(made);
    CorvidMethod* push = corvid_class_get_method_from_name(klass, "Push", 1);
    ASSERT_NE(push, nullptr);
    // A reference argument goes into the array as the object pointer itself, unlike the integers
    // of the stream test, which are passed by address.
    void* arguments[1] = {Boxed(9)};
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(push, made, arguments, &exception);
    // Invoke reports a raised exception through the out parameter, so this must be checked before
    // the count means anything.
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<corvid::Stack*>(made)->get_Count(), 1);
}

TEST_F(CollectionStreamTests, WeakReferenceReadsNullOnceItsTargetIsCollected)
{
    corvid::Object* kept = Boxed(4);
    corvid::WeakReference* toKept = corvid::WeakReference::New(kept);
    EXPECT_TRUE(toKept->get_IsAlive());
    EXPECT_EQ(toKept->get_Target(), kept);
    corvid::WeakReference* empty = corvid::WeakReference::New(nullptr);
    EXPECT_FALSE(empty->get_IsAlive());
    EXPECT_EQ(empty->get_Target(), nullptr);
    // Replacing the target cuts the link at once, with no collection needed, even though the old
    // target still exists.
    toKept->set_Target(nullptr);
    EXPECT_EQ(toKept->get_Target(), nullptr);

    // Only handle numbers leave the worker: its stack held the only pointer to the target.
    uint32_t weakHolder = 0, keptHolder = 0;
    corvid_heap_test::RunOnAttachedThread(
        [&]
        {
            // Both weak references get handles, so they outlive the worker's stack. The box of 7
            // gets a handle of its own as well, while the box of 8 is known only to its weak
            // reference, so the collection should take 8 and leave 7.
            corvid::Object* held = Boxed(7);
            keptHolder = corvid_gchandle_new(corvid::WeakReference::New(held), 0);
            weakHolder = corvid_gchandle_new(corvid::WeakReference::New(Boxed(8)), 0);
            corvid_gchandle_new(held, 0);
        });
    corvid_heap_test::CollectFromCleanStack();
    // The weak references are fetched again through their handles, because no direct pointer to
    // them left the worker.
    auto* toHeld = static_cast<corvid::WeakReference*>(corvid_gchandle_get_target(keptHolder));
    auto* toLost = static_cast<corvid::WeakReference*>(corvid_gchandle_get_target(weakHolder));
    ASSERT_NE(toHeld, nullptr);
    ASSERT_NE(toLost, nullptr);
    // Stops the test here if the target was lost, as Unboxed would read through null.
    ASSERT_NE(toHeld->get_Target(), nullptr);
    EXPECT_EQ(Unboxed(toHeld->get_Target()), 7);
    EXPECT_FALSE(toLost->get_IsAlive());
    EXPECT_EQ(toLost->get_Target(), nullptr);
    corvid_gchandle_free(keptHolder);
    corvid_gchandle_free(weakHolder);
}

// A read-only stream over fixed bytes: reads and seeks, as a script's stream class would.
class BytesStream : public corvid::Stream
{
public:
    // Index of the next byte to read. Read relies on it being from 0 to 6; Seek stores whatever it
    // computes, so callers must stay within that range.
    int64_t m_Position = 0;
    static constexpr uint8_t kBytes[6] = {10, 20, 30, 40, 50, 60};

    bool get_CanRead() override { return true; }
    bool get_CanSeek() override { return true; }
    int64_t get_Length() override { return int64_t(sizeof(kBytes)); }
    // Copies the smaller of count and the bytes left, then advances, so a read near the end is
    // short and one at the end returns 0. At position 5 with count 4, one byte is left and n is 1.
    // The caller makes sure that offset plus n fits in the buffer.
    int32_t Read(corvid::ArrayOf<uint8_t>* buffer, int32_t offset, int32_t count) override
    {
        const int64_t left = get_Length() - m_Position;
        const int32_t n = int32_t(count < left ? count : left);
        std::memcpy(buffer->Data() + offset, kBytes + m_Position, size_t(n));
        m_Position += n;
        return n;
    }
    int64_t Seek(int64_t offset, corvid::SeekOrigin origin) override
    {
        // The origin picks the base that offset is added to: the start, the current position or,
        // for any other value, the length. From the end, -1 gives 6 - 1 = 5.
        const int64_t base = origin == corvid::SeekOrigin::Begin     ? 0
                             : origin == corvid::SeekOrigin::Current ? m_Position
                                                                     : get_Length();
        m_Position = base + offset;
        return m_Position;
    }
};

TEST_F(CollectionStreamTests, StreamBaseRefusesWhatItsClassDoesNotOverride)
{
    CorvidClass* streamClass = corvid_class_from_name(corvid_get_corlib(), "System.IO", "Stream");
    ASSERT_NE(streamClass, nullptr);
    EXPECT_NE(corvid_class_from_name(corvid_get_corlib(), "System.IO", "SeekOrigin"), nullptr);
    // Player serves only to find the image that the test's class is registered in.
    CorvidImage* image = corvid_class_get_image(GameClass("Player"));
    // A registration outlasts the test body, so the class is registered only when no earlier run
    // in this process has done it.
    if (!corvid::ClassOf<BytesStream>::Get())
    {
        ASSERT_NE(CORVID_CLASS(image, BytesStream, "ToolkitTests", "BytesStream")
                      .Parent<corvid::Stream>()
                      .Field("m_Position", &BytesStream::m_Position, corvid::kFieldPrivate)
                      .Register(),
                  nullptr);
    }

    // The base, as a class that overrides nothing sees it.
    corvid::Stream* stream = static_cast<corvid::Stream*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<BytesStream>::Get())));
    // The qualified calls below bypass virtual dispatch, so the base's own bodies run although the
    // object is a BytesStream.
    corvid::Stream& base = *stream;
    EXPECT_FALSE(base.corvid::Stream::get_CanRead());
    EXPECT_FALSE(base.corvid::Stream::get_CanSeek());
    auto* buffer = corvid::NewArray<uint8_t>(4);
    EXPECT_EQ(RaisedClass([&] { base.corvid::Stream::Read(buffer, 0, 4); }), "NotSupportedException");
    EXPECT_EQ(RaisedClass([&] { base.corvid::Stream::Seek(0, corvid::SeekOrigin::Begin); }), "NotSupportedException");
    EXPECT_EQ(RaisedClass([&] { base.corvid::Stream::get_Length(); }), "NotSupportedException");

    // The base's methods dispatch to the override, also through reflection.
    CorvidMethod* read =
        corvid_object_get_virtual_method(stream, corvid_class_get_method_from_name(streamClass, "Read", 3));
    // The method was looked up on Stream and then resolved for this object. BytesStream registers
    // no Read of its own, yet the bytes checked below can only come from its C++ override.
    ASSERT_NE(read, nullptr);
    int32_t offset = 1, count = 3;
    // The array goes in as its object pointer, the two integers by address. Offset 1 and count 3
    // put 10, 20 and 30 into slots 1 to 3.
    void* arguments[3] = {buffer, &offset, &count};
    CorvidException* exception = nullptr;
    CorvidObject* got = corvid_runtime_invoke(read, stream, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // The integer result comes back boxed.
    EXPECT_EQ(Unboxed(got), 3);
    EXPECT_EQ(buffer->Data()[1], 10);
    EXPECT_EQ(buffer->Data()[3], 30);
    EXPECT_EQ(stream->Seek(-1, corvid::SeekOrigin::End), 5);
    // Position 5 leaves one byte, so asking for 4 yields 1, the value 60 in slot 0.
    EXPECT_EQ(stream->Read(buffer, 0, 4), 1);
    EXPECT_EQ(buffer->Data()[0], 60);
}
// A writer that keeps what it is given, one entry per call.
class KeepingWriter : public corvid::TextWriter
{
public:
    // Null text still adds an entry, an empty string, so the test can see that the call arrived.
    void Write(corvid::String* text) override { Kept().push_back(corvid::ToUTF8(text).c_str()); }
    // One list shared by all writers of this class, which is why the test clears it before use.
    static std::vector<std::string>& Kept()
    {
        static std::vector<std::string> s_Kept;
        return s_Kept;
    }
};

TEST_F(CollectionStreamTests, ConsoleWritesThroughTheWriterItWasGiven)
{
    // Kept so that the process-wide writer can be put back at the end; otherwise later tests would
    // write into this one's list.
    corvid::TextWriter* before = corvid::Console::get_Out();
    ASSERT_NE(before, nullptr);
    corvid::Console::WriteLine(corvid::NewString("into the void")); // the default writer discards
    EXPECT_EQ(RaisedClass([] { corvid::Console::SetOut(nullptr); }), "ArgumentNullException");
    // A refused null must leave the installed writer in place.
    EXPECT_EQ(corvid::Console::get_Out(), before);

    CorvidImage* image = corvid_class_get_image(GameClass("Player"));
    if (!corvid::ClassOf<KeepingWriter>::Get())
    {
        ASSERT_NE(CORVID_CLASS(image, KeepingWriter, "ToolkitTests", "KeepingWriter")
                      .Parent<corvid::TextWriter>()
                      .Method<&KeepingWriter::Write>("Write", corvid::kMethodVirtual)
                      .Register(),
                  nullptr);
    }
    auto* writer = static_cast<KeepingWriter*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<KeepingWriter>::Get())));
    KeepingWriter::Kept().clear();
    corvid::Console::SetOut(writer);
    corvid::Console::Write(corvid::NewString("rod"));
    corvid::Console::WriteLine(corvid::NewString("reel"));
    corvid::Console::Write(nullptr);
    corvid::Console::SetOut(before);
    // WriteLine makes two Write calls, so "reel" and the line break are separate entries. The
    // last, empty entry is the null text, which Console hands on unfiltered.
    EXPECT_EQ(KeepingWriter::Kept(), (std::vector<std::string>{"rod", "reel", "\n", ""}));
}
} // namespace
} // namespace corvid_toolkit_test
