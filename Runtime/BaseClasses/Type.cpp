// Type records: their static storage, lookups and attribute sets.
#include "Runtime/BaseClasses/Type.h"

#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"

namespace type_detail
{
// Named and numbered as "unassigned" before registration, so a record read
// early has a name and fails every derivation test.
constinit Orrery::Type g_RuntimeTypeStorage[kRuntimeTypeDeclarationCount] = {
#define ORRERY_RUNTIME_TYPE(Name, Namespace, Base, Module, PersistentTypeID, Flags, Kind)                              \
    {nullptr, nullptr, #Name, Namespace, Module, PersistentTypeID, 0, Orrery::Type::kUndefinedRuntimeTypeIndex,        \
     0,       false,   false, false,     false,  nullptr,          0},
#include "Runtime/BaseClasses/RuntimeTypes.def"
#undef ORRERY_RUNTIME_TYPE
};

// Indexed by RuntimeTypeDeclaration; a null slot means no hook was set. Constant initialisation
// puts the nulls in place before dynamic initialisers run, so a hook object constructed during
// start-up cannot have its entry wiped afterwards.
constinit RuntimeClassRegistrationFunction* g_RuntimeClassHooks[kRuntimeTypeDeclarationCount] = {};

constinit Orrery::Type g_BuiltinTypeStorage[kBuiltinTypeCount] = {
#define ORRERY_BUILTIN_TYPE_STORAGE(Identifier, Name, PersistentTypeID)                                                \
    {nullptr, nullptr, Name,  "",    "Core", PersistentTypeID, 0, Orrery::Type::kUndefinedRuntimeTypeIndex,            \
     0,       false,   false, false, false,  nullptr,          0},
    ORRERY_BUILTIN_TYPES(ORRERY_BUILTIN_TYPE_STORAGE)
#undef ORRERY_BUILTIN_TYPE_STORAGE
};
} // namespace type_detail

// The count stays 0 until TypeManager::InitializeAllTypes fills the array, so index lookups before
// that return null.
constinit RuntimeTypeArray RTTIStorage::ms_runtimeTypes = {};
// Must be constant initialised: entries link themselves in from their constructors, and a later
// dynamic initialiser would drop those already linked.
constinit detail::AttributeMapEntry* detail::AttributeMapEntry::s_head = nullptr;

// The address of each function's static record is the attribute's identity; InitializeAllTypes
// matches attributes by comparing these pointers.
ORRERY_IMPLEMENT_ATTRIBUTE_TYPE(HasNoReferencesAttribute)
ORRERY_IMPLEMENT_ATTRIBUTE_TYPE(TypeImplementsIScriptedObjectAttribute)
ORRERY_IMPLEMENT_ATTRIBUTE_TYPE(TypeHandlesCachedScriptedObjInstantiationAttribute)

// The program's one attribute set, read by the unused-asset collector.
template struct detail::AttributeMapContainer<HasNoReferencesAttribute>;

const Orrery::Type* GetBuiltinType(BuiltinType type)
{
    return &type_detail::g_BuiltinTypeStorage[type];
}

void RegisterBuiltinTypes()
{
    for (int i = 0; i < kBuiltinTypeCount; ++i)
    {
        Orrery::Type& type = type_detail::g_BuiltinTypeStorage[i];
        TypeManager::Get().RegisterNonObjectType(type.persistentTypeID, &type, type.className, "");
    }
}

RuntimeClassRegistrationHook::RuntimeClassRegistrationHook(RuntimeTypeDeclaration decl,
                                                           RuntimeClassRegistrationFunction* function)
{
    type_detail::g_RuntimeClassHooks[decl] = function;
}

RuntimeClassRegistrationFunction* GetRuntimeClassRegistrationHook(RuntimeTypeDeclaration decl)
{
    return type_detail::g_RuntimeClassHooks[decl];
}

// Pushes the entry at the front of the list. m_Next takes the old head before the body replaces
// it. Nothing unlinks an entry, so it must live as long as the list is walked.
detail::AttributeMapEntry::AttributeMapEntry(const Orrery::Type* attributeType)
    : m_AttributeType(attributeType), m_Next(s_head), m_Bits()
{
    s_head = this;
}

void detail::AttributeMapEntry::ClearAll()
{
    for (uint64_t& word : m_Bits)
        word = 0;
}

// A subtree fills consecutive indices and descendantCount includes the type itself: index 5 with
// count 3 visits 5, 6 and 7. An unnumbered type starts at 0x80000000, beyond the array, and
// appends nothing.
void Orrery::Type::FindAllDerivedClasses(dynamic_array<const Type*>& result, TypeFilterOptions options) const
{
    const RuntimeTypeArray& types = RTTIStorage::ms_runtimeTypes;
    uint64_t end = uint64_t(runtimeTypeIndex) + descendantCount;
    for (uint64_t i = runtimeTypeIndex; i < end && i < types.count; ++i)
    {
        // A slot is null where a stripped type was numbered inside the subtree of an unstripped
        // base.
        const Type* type = types.types[i];
        if (type == nullptr || (options == kOnlyNonAbstract && type->isAbstract))
            continue;
        result.push_back(type);
    }
}

const Orrery::Type* Orrery::Type::FindTypeByName(const char* name, CaseSensitivityOptions options)
{
    // The manager's own lookup does not check the name, so null is stopped here.
    if (name == nullptr || TypeManager::ms_Instance == nullptr)
        return nullptr;
    return TypeManager::Get().FindTypeByName(name, options);
}

const Orrery::Type* Orrery::Type::FindTypeByPersistentTypeID(int32_t persistentTypeID)
{
    if (TypeManager::ms_Instance == nullptr)
        return nullptr;
    return TypeManager::Get().FindTypeByPersistentTypeID(persistentTypeID);
}

const Orrery::Type* Orrery::Type::GetDeserializationStubForPersistentTypeID(int32_t persistentTypeID)
{
    if (TypeManager::ms_Instance == nullptr)
        return nullptr;
    // The manager owns the stub and frees it in its destructor, so the pointer must not be used
    // after CleanupGlobalInstance.
    return TypeManager::Get().GetDeserializationStubForPersistentTypeID(persistentTypeID);
}

const Orrery::Type* Orrery::Type::GetTypeByRuntimeTypeIndex(uint32_t index)
{
    const RuntimeTypeArray& types = RTTIStorage::ms_runtimeTypes;
    // The count is at most 1024, so the undefined index 0x80000000 also yields null.
    return index < types.count ? types.types[index] : nullptr;
}

uint32_t Orrery::Type::GetRuntimeTypeCount()
{
    return RTTIStorage::ms_runtimeTypes.count;
}
