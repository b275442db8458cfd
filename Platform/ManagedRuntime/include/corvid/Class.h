#pragma once
// Metadata of the managed runtime: classes, their fields, methods and types.
// Everything here is built once by class registration (corvid/ClassBuilder.h)
// and read without locks afterwards; it lives until corvid_shutdown.
//
//   const corvid::Class* klass = object->klass;
//   if (klass->IsValueType()) ...
//   for (uint32_t i = 0; i < klass->fieldCount; ++i)
//       printf("%s at %u\n", klass->fields[i].name, klass->fields[i].offset);
//   corvid::ForEachReferenceSlot(object, [](corvid::Object** slot) { Mark(*slot); });
#include "corvid/CorvidTypes.h"
#include "corvid/Object.h"

#include <cstddef>
#include <cstdint>

namespace corvid
{
// ECMA-335 element type codes, as corvid_type_get_type reports them.
enum TypeCode : int32_t
{
    kTypeEnd = 0x00,
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU1 = 0x05,
    kTypeI2 = 0x06,
    kTypeU2 = 0x07,
    kTypeI4 = 0x08,
    kTypeU4 = 0x09,
    kTypeI8 = 0x0a,
    kTypeU8 = 0x0b,
    kTypeR4 = 0x0c,
    kTypeR8 = 0x0d,
    kTypeString = 0x0e,
    kTypePtr = 0x0f,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeGenericInst = 0x15,
    kTypeI = 0x18,
    kTypeU = 0x19,
    kTypeObject = 0x1c,
    kTypeSzArray = 0x1d
};

// What kind of class this is; a runtime-side summary of the type attributes.
enum ClassKind : uint32_t
{
    kClassValueType = 1u << 0,
    kClassEnum = 1u << 1,
    kClassInterface = 1u << 2,
    kClassAbstract = 1u << 3,
    kClassSealed = 1u << 4,
    // Instances hold no managed references: allocate them with AllocateAtomic.
    kClassPointerFree = 1u << 5,
    kClassArray = 1u << 6,
    kClassString = 1u << 7,
    // An open generic definition ("List`1"); kClassInflated marks an instantiation.
    kClassGenericDefinition = 1u << 8,
    kClassInflated = 1u << 9,
    // The element of an array class is a reference (8-byte slots).
    kClassElementIsReference = 1u << 10
};

// ECMA-335 TypeAttributes bits reported by corvid_class_get_flags.
enum ClassFlags : uint32_t
{
    kTypeAttrPublic = 0x1,
    kTypeAttrNestedPublic = 0x2,
    kTypeAttrInterface = 0x20,
    kTypeAttrAbstract = 0x80,
    kTypeAttrSealed = 0x100,
    kTypeAttrSerializable = 0x2000
};

// ECMA-335 FieldAttributes bits reported by corvid_field_get_flags.
enum FieldFlags : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80
};

enum MethodKind : uint32_t
{
    kMethodStatic = 1u << 0,
    kMethodVirtual = 1u << 1,
    kMethodAbstract = 1u << 2,
    kMethodConstructor = 1u << 3,
    kMethodGenericDefinition = 1u << 4,
    kMethodInflated = 1u << 5,
    // The return type is exactly System.Collections.IEnumerator.
    kMethodCoroutine = 1u << 6
};

// A type as it appears in a signature: a class by value or by reference.
struct Type
{
    TypeCode code = kTypeEnd;
    bool byRef = false;
    const Class* klass = nullptr; // for kTypeSzArray the array class
};

// An attribute attached to a class, field or method, with its constructor data.
struct CustomAttribute
{
    const Class* klass = nullptr;
    int64_t intValue = 0;
    const Class* typeValue = nullptr; // typeof(X) argument
    const char* textValue = nullptr;  // string argument
    // Further arguments of attributes that take several (RequireComponent's
    // three types, RangeAttribute's two bounds).
    const Class* typeValue2 = nullptr;
    const Class* typeValue3 = nullptr;
    float floatValue = 0.0f;
    float floatValue2 = 0.0f;
};

// Unpacks void** arguments into the native signature, calls it and returns the
// result as an object (value types boxed, null for void). May throw
// corvid::ManagedException; corvid_runtime_invoke catches it.
typedef Object* (*Invoker)(const Method* method, void* target, void** args);
// Signature types are resolved when asked for, so a method may name a class
// that is registered after it.
typedef const Type* (*TypeResolver)();

struct Parameter
{
    const char* name = nullptr;
    TypeResolver type = nullptr;
};

struct Method
{
    const char* name = nullptr;
    const Class* klass = nullptr;
    uint32_t kind = 0; // MethodKind bits
    int32_t parameterCount = 0;
    const Parameter* parameters = nullptr;
    TypeResolver returnType = nullptr;
    Invoker invoker = nullptr;
    const CustomAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;

    bool IsStatic() const { return (kind & kMethodStatic) != 0; }
    bool IsInstance() const { return (kind & kMethodStatic) == 0; }
};

struct Field
{
    const char* name = nullptr;
    const Class* parent = nullptr;
    uint32_t offset = 0; // from the object start, header included; for statics 0
    uint32_t size = 0;
    uint32_t flags = 0; // FieldFlags bits
    TypeResolver type = nullptr;
    void* staticAddress = nullptr; // storage of a static field (a registered static when it holds references)
    const CustomAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;
};

typedef void (*ConstructFunction)(void* memory); // runs the nothrow C++ default constructor in place
typedef void (*FinalizeFunction)(Object* object);

struct Class
{
    const char* name = nullptr; // "List`1" for generic definitions
    const char* nameSpace = "";
    const Image* image = nullptr;
    const Class* parent = nullptr;
    const Class* declaringType = nullptr;
    const Class* elementClass = nullptr;  // arrays
    const Class* enumBaseClass = nullptr; // enums: the underlying integer class
    const Class* genericDefinition = nullptr;
    uint32_t flags = 0; // ClassFlags
    uint32_t kind = 0;  // ClassKind
    // Bytes of an instance, header included (a value type's box size); 0 for
    // strings and arrays, whose size depends on their length.
    uint32_t instanceSize = 0;
    uint32_t elementSize = 0; // arrays: bytes per element
    int32_t rank = 0;
    Type byValType;
    Type byRefType;

    const Field* fields = nullptr; // declared by this class, in declaration order
    uint32_t fieldCount = 0;
    const Method* methods = nullptr; // declared by this class, in declaration order
    uint32_t methodCount = 0;
    const Class* const* interfaces = nullptr; // declared by this class
    uint32_t interfaceCount = 0;
    const Class* const* nestedTypes = nullptr;
    uint32_t nestedTypeCount = 0;
    const CustomAttribute* attributes = nullptr;
    uint32_t attributeCount = 0;
    const Class* const* genericArguments = nullptr;
    uint32_t genericArgumentCount = 0;

    // Every slot of an instance that holds a managed reference, parents'
    // included, as offsets from the object start. For a value type they are
    // offsets inside its box (subtract 16 for the value in place).
    const uint32_t* referenceOffsets = nullptr;
    uint32_t referenceOffsetCount = 0;

    ConstructFunction construct = nullptr;
    FinalizeFunction finalizer = nullptr; // inherited from the parent when not set
    // Offset of a pointer to a block of collector memory the instance owns whose
    // words may hold managed references (a suspended coroutine's frame); 0: none.
    // The liveness walk scans such a block conservatively.
    uint32_t scannedBlockOffset = 0;
    const Method* constructor = nullptr;  // the parameterless managed .ctor, when the class has one

    bool IsValueType() const { return (kind & kClassValueType) != 0; }
    bool IsEnum() const { return (kind & kClassEnum) != 0; }
    bool IsInterface() const { return (kind & kClassInterface) != 0; }
    bool IsArray() const { return (kind & kClassArray) != 0; }
    bool IsString() const { return (kind & kClassString) != 0; }
    bool IsPointerFree() const { return (kind & kClassPointerFree) != 0; }
};

// Layout facts native code relies on.
constexpr size_t kObjectHeaderSize = 16;
constexpr size_t kArrayBoundsOffset = 16;
constexpr size_t kArrayLengthOffset = 24;
constexpr size_t kArrayDataOffset = 32;
constexpr size_t kStringLengthOffset = 16;
constexpr size_t kStringCharsOffset = 20;

inline uintptr_t ArrayLengthOf(const Object* array)
{
    return *reinterpret_cast<const uintptr_t*>(reinterpret_cast<const char*>(array) + kArrayLengthOffset);
}

// Calls visit(Object** slot) for every reference slot of the object: its
// reference fields, or an array's reference elements (and the reference fields
// of value-type elements).
template <class Visit> void ForEachReferenceSlot(Object* object, Visit&& visit)
{
    const Class* klass = object->klass;
    char* base = reinterpret_cast<char*>(object);
    if (klass->IsArray())
    {
        const uintptr_t length = ArrayLengthOf(object);
        char* data = base + kArrayDataOffset;
        if (klass->kind & kClassElementIsReference)
        {
            for (uintptr_t i = 0; i < length; ++i)
                visit(reinterpret_cast<Object**>(data + i * sizeof(Object*)));
        }
        else if (!klass->IsPointerFree())
        {
            const Class* element = klass->elementClass;
            for (uintptr_t i = 0; i < length; ++i)
                for (uint32_t r = 0; r < element->referenceOffsetCount; ++r)
                    visit(reinterpret_cast<Object**>(data + i * klass->elementSize + element->referenceOffsets[r] -
                                                     kObjectHeaderSize));
        }
        return;
    }
    for (uint32_t r = 0; r < klass->referenceOffsetCount; ++r)
        visit(reinterpret_cast<Object**>(base + klass->referenceOffsets[r]));
}
} // namespace corvid
