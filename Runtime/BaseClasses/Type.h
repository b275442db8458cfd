#pragma once
// Runtime type descriptors. Every engine class has one `Orrery::Type` record,
// registered at start-up and numbered depth first, so a derivation test is one
// subtraction and one unsigned comparison:
//
//   const Orrery::Type* type = TypeOf<GameObject>();
//   if (object->GetType()->IsDerivedFrom(TypeOf<Orrery::Component>())) ...
//   const Orrery::Type* byName = Orrery::Type::FindTypeByName("Transform");
//   const Orrery::Type* byId = Orrery::Type::FindTypeByPersistentTypeID(4);
//   dynamic_array<const Orrery::Type*> managers(kMemTempAlloc);
//   TypeOf<GameManager>()->FindAllDerivedClasses(managers, Orrery::kOnlyNonAbstract);
//
// Records are static data: they are written during registration and numbering
// on the main thread at start-up and only read afterwards, from any thread.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

class Object;

// How an object is being created; passed to constructors, factories and Object::Produce.
enum ObjectCreationMode : int32_t
{
    // Main thread: the object-creation lock is taken for id assignment and map insertion.
    kCreateObjectDefault = 0,
    // Loading thread: a given instance id is stored but the object stays out of the
    // id map until the main thread integrates it.
    kCreateObjectFromNonMainThread = 1,
    // The caller already holds the object-creation lock.
    kCreateObjectDefaultNoLock = 2
};

typedef Object* TypeFactoryFunction(MemLabelId label, ObjectCreationMode mode);
typedef void TypeCallback();

namespace Orrery
{
class Type;

enum CaseSensitivityOptions
{
    kCaseSensitive = 0,
    kCaseInsensitive = 1
};

enum TypeFilterOptions
{
    kAllTypes = 0,
    kOnlyNonAbstract = 1
};
} // namespace Orrery

// One class attribute: the attribute's type and a pointer to its value.
struct ConstVariantRef
{
    const Orrery::Type* type;
    const void* value;
};

namespace Orrery
{
// The runtime type record (80 bytes). Its fields are public because registration
// fills them as one block; read them through the accessors.
class Type
{
public:
    enum : uint32_t
    {
        kUndefinedRuntimeTypeIndex = 0x80000000u,
        kMaxRuntimeTypeCount = 1024
    };

    const Type* GetBaseClass() const { return base; }
    TypeFactoryFunction* GetFactory() const { return factory; }
    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    const char* GetModuleName() const { return moduleName; }
    int32_t GetPersistentTypeID() const { return persistentTypeID; }
    int32_t GetSize() const { return size; }
    uint32_t GetRuntimeTypeIndex() const { return runtimeTypeIndex; }
    uint32_t GetDescendantCount() const { return descendantCount; }
    bool IsAbstract() const { return isAbstract; }
    bool IsSealed() const { return isSealed; }
    bool IsEditorOnly() const { return isEditorOnly; }
    bool IsStripped() const { return isStripped; }
    const ConstVariantRef* GetAttributes(size_t& count) const
    {
        count = attributeCount;
        return attributes;
    }

    // True when this type is base or derives from it (the unsigned range test).
    bool IsDerivedFrom(const Type* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    // The same test on a cached runtime type index.
    static bool IsDerivedFromIndex(uint32_t index, const Type* other)
    {
        return index - other->runtimeTypeIndex < other->descendantCount;
    }

    // Appends this type and every type below it, in runtime index order.
    void FindAllDerivedClasses(dynamic_array<const Type*>& result, TypeFilterOptions options = kAllTypes) const;

    static const Type* FindTypeByName(const char* name, CaseSensitivityOptions options = kCaseSensitive);
    static const Type* FindTypeByPersistentTypeID(int32_t persistentTypeID);
    // A record describing a persistent id that no class has (name "[UNREGISTERED]",
    // size -1); created once per id, safe from any thread.
    static const Type* GetDeserializationStubForPersistentTypeID(int32_t persistentTypeID);
    // Null for an index outside the numbered types.
    static const Type* GetTypeByRuntimeTypeIndex(uint32_t index);
    static uint32_t GetRuntimeTypeCount();

    // Fields in record order.
    const Type* base;
    TypeFactoryFunction* factory;
    const char* className;
    const char* classNamespace;
    const char* moduleName;
    int32_t persistentTypeID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isSealed;
    bool isEditorOnly;
    bool isStripped;
    const ConstVariantRef* attributes;
    size_t attributeCount;
};
} // namespace Orrery

// The name the storage of type records goes by.
typedef Orrery::Type RTTI;

// Entry i is the type whose runtime type index is i.
struct RuntimeTypeArray
{
    uint32_t count;
    const Orrery::Type* types[Orrery::Type::kMaxRuntimeTypeCount];
};
namespace RTTIStorage
{
extern RuntimeTypeArray ms_runtimeTypes;
}

// What a class hands to registration: the record, where it lives, and the
// optional initialise, post-initialise and clean-up callbacks.
struct TypeRegistrationDesc
{
    Orrery::Type init;
    Orrery::Type* type;
    TypeCallback* initCallback;
    TypeCallback* postInitCallback;
    TypeCallback* cleanupCallback;
};

// Attribute types. A class lists its attributes with a static member
//
//   static const ConstVariantRef* GetTypeAttributes(size_t& count)
//   {
//       return TypeAttributeList<HasNoReferencesAttribute>(count);
//   }
//
// and queries read Orrery::TypeHasAttribute<HasNoReferencesAttribute>(type).
#define ORRERY_DECLARE_ATTRIBUTE_TYPE(Name)                                                                            \
    struct Name                                                                                                        \
    {                                                                                                                  \
        static const Orrery::Type* GetAttributeType();                                                                 \
    };
#define ORRERY_IMPLEMENT_ATTRIBUTE_TYPE(Name)                                                                          \
    const Orrery::Type* Name::GetAttributeType()                                                                       \
    {                                                                                                                  \
        static const Orrery::Type s_Type = {                                                                           \
            nullptr, nullptr, #Name, "",    "Core", -1,      0, Orrery::Type::kUndefinedRuntimeTypeIndex,              \
            0,       false,   false, false, false,  nullptr, 0};                                                       \
        return &s_Type;                                                                                                \
    }

// The unused-asset collector skips objects whose type holds no references.
ORRERY_DECLARE_ATTRIBUTE_TYPE(HasNoReferencesAttribute)
// Script classes: the type implements the scripted-object interface.
ORRERY_DECLARE_ATTRIBUTE_TYPE(TypeImplementsIScriptedObjectAttribute)
// Script classes: the type creates its own scripting instance when cloned.
ORRERY_DECLARE_ATTRIBUTE_TYPE(TypeHandlesCachedScriptedObjInstantiationAttribute)

template <class... Attributes> const ConstVariantRef* TypeAttributeList(size_t& count)
{
    static const ConstVariantRef s_List[] = {{Attributes::GetAttributeType(), nullptr}...};
    count = sizeof...(Attributes);
    return s_List;
}

namespace detail
{
// One per queried attribute type: the set of runtime type indices whose type
// declares the attribute, filled by TypeManager::InitializeAllTypes.
class AttributeMapEntry
{
public:
    explicit AttributeMapEntry(const Orrery::Type* attributeType);
    AttributeMapEntry(const AttributeMapEntry&) = delete;
    AttributeMapEntry& operator=(const AttributeMapEntry&) = delete;

    bool Has(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < Orrery::Type::kMaxRuntimeTypeCount &&
               (m_Bits[runtimeTypeIndex >> 6] >> (runtimeTypeIndex & 63)) & 1;
    }
    void Set(uint32_t runtimeTypeIndex) { m_Bits[runtimeTypeIndex >> 6] |= uint64_t(1) << (runtimeTypeIndex & 63); }
    void ClearAll();
    const Orrery::Type* GetAttributeType() const { return m_AttributeType; }
    AttributeMapEntry* GetNext() const { return m_Next; }

    // Head of the list of all containers; linked at static construction.
    static AttributeMapEntry* s_head;

private:
    const Orrery::Type* m_AttributeType;
    AttributeMapEntry* m_Next;
    uint64_t m_Bits[Orrery::Type::kMaxRuntimeTypeCount / 64];
};

template <class Attribute> struct AttributeMapContainer
{
    static AttributeMapEntry s_Entry;
};
template <class Attribute> AttributeMapEntry AttributeMapContainer<Attribute>::s_Entry(Attribute::GetAttributeType());
} // namespace detail

namespace Orrery
{
template <class Attribute> bool TypeHasAttribute(const Type* type)
{
    return detail::AttributeMapContainer<Attribute>::s_Entry.Has(type->GetRuntimeTypeIndex());
}
} // namespace Orrery

// The type record of a registered class (T::GetTypeStatic, see BaseObject.h) or
// of a non-object type registered by RegisterBuiltinTypes.
template <class T> inline const Orrery::Type* TypeOf()
{
    return T::GetTypeStatic();
}
