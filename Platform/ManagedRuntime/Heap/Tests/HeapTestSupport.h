#pragma once
// Small managed classes described by hand, and a helper that runs code on an
// attached worker thread, for the heap's tests.
//
//   HeapTestNode* node = corvid_heap_test::NewNode(corvid_heap_test::NodeClass(), 7);
//   corvid_heap_test::RunOnAttachedThread([&] { ... });
#include "corvid/Class.h"
#include "corvid/Heap.h"
#include "corvid/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>

namespace corvid_heap_test
{
// Two references and a value: enough for chains, cycles and content checks.
class HeapTestNode : public corvid::Object
{
public:
    corvid::Object* first = nullptr;
    corvid::Object* second = nullptr;
    int64_t value = 0;
};

// Pointer-free payload.
class HeapTestBlob : public corvid::Object
{
public:
    int64_t pattern[4] = {};
};

inline const uint32_t* NodeReferenceOffsets()
{
    static const uint32_t offsets[] = {16, 24};
    return offsets;
}

inline corvid::Class MakeNodeClass(const char* name, const corvid::Class* parent)
{
    corvid::Class klass;
    klass.name = name;
    klass.nameSpace = "HeapTests";
    klass.parent = parent;
    klass.instanceSize = sizeof(HeapTestNode);
    klass.referenceOffsets = NodeReferenceOffsets();
    klass.referenceOffsetCount = 2;
    return klass;
}

inline const corvid::Class* NodeClass()
{
    static const corvid::Class klass = MakeNodeClass("Node", nullptr);
    return &klass;
}

// Derives from Node: matches a Node filter.
inline const corvid::Class* DerivedNodeClass()
{
    static const corvid::Class klass = MakeNodeClass("DerivedNode", NodeClass());
    return &klass;
}

// Same layout as Node, unrelated to it.
inline const corvid::Class* OtherNodeClass()
{
    static const corvid::Class klass = MakeNodeClass("OtherNode", nullptr);
    return &klass;
}

inline const corvid::Class* BlobClass()
{
    static const corvid::Class klass = []
    {
        corvid::Class k;
        k.name = "Blob";
        k.nameSpace = "HeapTests";
        k.instanceSize = sizeof(HeapTestBlob);
        k.kind = corvid::kClassPointerFree;
        return k;
    }();
    return &klass;
}

// Node[]: reference elements from byte 32.
inline const corvid::Class* NodeArrayClass()
{
    static const corvid::Class klass = []
    {
        corvid::Class k;
        k.name = "Node[]";
        k.nameSpace = "HeapTests";
        k.elementClass = NodeClass();
        k.elementSize = sizeof(corvid::Object*);
        k.rank = 1;
        k.kind = corvid::kClassArray | corvid::kClassElementIsReference;
        return k;
    }();
    return &klass;
}

inline HeapTestNode* NewNode(const corvid::Class* klass, int64_t value)
{
    void* memory = corvid::heap::AllocateObject(klass, klass->instanceSize);
    if (memory == nullptr)
        return nullptr;
    HeapTestNode* node = new (memory) HeapTestNode();
    node->klass = klass;
    node->value = value;
    return node;
}

inline HeapTestBlob* NewBlob(int64_t seed)
{
    void* memory = corvid::heap::AllocateObject(BlobClass(), sizeof(HeapTestBlob));
    if (memory == nullptr)
        return nullptr;
    HeapTestBlob* blob = new (memory) HeapTestBlob();
    blob->klass = BlobClass();
    for (int i = 0; i < 4; ++i)
        blob->pattern[i] = seed * 31 + i;
    return blob;
}

inline bool BlobIntact(const corvid::Object* object, int64_t seed)
{
    const HeapTestBlob* blob = static_cast<const HeapTestBlob*>(object);
    if (blob == nullptr || blob->klass != BlobClass())
        return false;
    for (int i = 0; i < 4; ++i)
    {
        if (blob->pattern[i] != seed * 31 + i)
            return false;
    }
    return true;
}

inline corvid::Object* NewNodeArray(uintptr_t length)
{
    const size_t size = corvid::kArrayDataOffset + length * sizeof(corvid::Object*);
    void* memory = corvid::heap::AllocateObject(NodeArrayClass(), size);
    if (memory == nullptr)
        return nullptr;
    corvid::Object* array = new (memory) corvid::Object();
    array->klass = NodeArrayClass();
    *reinterpret_cast<uintptr_t*>(static_cast<char*>(memory) + corvid::kArrayLengthOffset) = length;
    return array;
}

inline corvid::Object*& ArrayElement(corvid::Object* array, uintptr_t index)
{
    return reinterpret_cast<corvid::Object**>(reinterpret_cast<char*>(array) + corvid::kArrayDataOffset)[index];
}

// The collector scans stacks conservatively: a dead frame's old object
// pointer, picked up again by a later frame's unused slot (or by a new thread
// reusing a cached stack), would keep that object alive. Tests that expect an
// object to die wipe the stack below them first.
[[gnu::noinline]] inline void ScrubStack()
{
    volatile uintptr_t wipe[8 * 1024];
    for (size_t i = 0; i < sizeof(wipe) / sizeof(wipe[0]); ++i)
        wipe[i] = 0;
    // Keeps the compiler from dropping the stores.
    asm volatile("" : : "r"(wipe) : "memory");
}

inline void CollectFromCleanStack()
{
    ScrubStack();
    corvid::heap::Collect();
}

// Runs `body` on a new thread attached to the runtime. When the body ends the
// thread's stack is gone, so objects it made are reachable only through what
// it left behind (handles, statics): the tests rely on that for unreachability.
template <class Body> void RunOnAttachedThread(Body&& body, bool detachAtEnd = true)
{
    std::thread worker(
        [&]
        {
            CorvidThread* thread = corvid::heap::AttachCurrentThread();
            ASSERT_NE(thread, nullptr);
            body();
            ScrubStack();
            if (detachAtEnd)
            {
                EXPECT_TRUE(corvid::heap::DetachThread(thread));
            }
        });
    worker.join();
}

class HeapTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(corvid::heap::Initialize()); }
};
} // namespace corvid_heap_test
