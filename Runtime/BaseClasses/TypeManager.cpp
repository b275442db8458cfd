// The type registry: registration, depth-first numbering, callbacks, lookups
// and deserialization stubs.
#include "Runtime/BaseClasses/TypeManager.h"

#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

// Collects type records by persistent id and name, then numbers them so that derivation tests and
// index lookups work. InitializeGlobalInstance has to come first, because GlobalRegisterType
// reports and drops a registration made without an instance. RegisterAllClasses then copies
// descriptors into static records, and InitializeAllTypes builds the class forest, assigns the
// indices and refills the index array and attribute sets. A registration made after that
// overwrites its record, index included, so the numbering has to be run again. Stubs for unknown
// ids live in a separate map behind a lock and take no part in the numbering.
TypeManager* TypeManager::ms_Instance = nullptr;

TypeManager::TypeManager(RuntimeTypeArray& runtimeTypes, MemLabelId label)
    : m_RuntimeTypes(runtimeTypes), m_Label(label), m_TypesByName(label), m_TypesByPersistentID(label),
      m_StubsByPersistentID(label)
{
}

// Only the stubs were allocated by the manager; the registered records belong to whoever supplied
// their storage and are left alone.
TypeManager::~TypeManager()
{
    for (TypesByPersistentID::iterator it = m_StubsByPersistentID.begin(); it != m_StubsByPersistentID.end(); ++it)
        ORRERY_FREE(m_Label, it->second);
}

void TypeManager::InitializeGlobalInstance()
{
    // A repeated call keeps the existing instance and its registrations.
    if (ms_Instance != nullptr)
        return;
    ms_Instance = ORRERY_NEW(TypeManager, kMemBaseObject)(RTTIStorage::ms_runtimeTypes, kMemBaseObject);
}

void TypeManager::CleanupGlobalInstance()
{
    ORRERY_DELETE(ms_Instance, kMemBaseObject);
}

void TypeManager::RegisterType(const TypeRegistrationDesc& desc)
{
    // The name is needed later as a map key and for the strcmp ordering of siblings, so a record
    // without one cannot be accepted.
    if (desc.type == nullptr || desc.init.className == nullptr)
    {
        ErrorString("A type registration without type storage or class name is ignored");
        return;
    }
    const int32_t persistentTypeID = desc.init.persistentTypeID;
    TypesByPersistentID::iterator existing = m_TypesByPersistentID.find(persistentTypeID);
    if (existing != m_TypesByPersistentID.end())
    {
        // The conflict is only reported. Registration carries on, and the newer record takes over
        // the id in the map.
        DebugStringToFile(
            Format("ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                   persistentTypeID, desc.init.className, existing->second->className)
                .c_str(),
            0, __FILE__, __LINE__, kLogModeErrorReport);
    }

    *desc.type = desc.init;
    m_TypesByPersistentID[persistentTypeID] = desc.type;

    if (desc.initCallback != nullptr || desc.postInitCallback != nullptr || desc.cleanupCallback != nullptr)
    {
        TypeCallbacks callbacks = {desc.initCallback, desc.postInitCallback, desc.cleanupCallback};
        auto inserted = m_CallbacksByPersistentID.insert_one(std::make_pair(persistentTypeID, callbacks));
        // The id already had callbacks, and insert_one leaves an existing entry as it is, so the
        // new set is assigned over it.
        if (!inserted.second)
            inserted.first->second = callbacks;
    }
    // A stripped type can still be found by its persistent id, but not by name.
    if (!desc.init.isStripped)
        m_TypesByName[desc.type->className] = desc.type;
}

// Wraps a record without a base, factory, callbacks or attributes in a descriptor and sends it
// through RegisterType. With no base, the type becomes a root of its own in the forest.
void TypeManager::RegisterNonObjectType(int32_t persistentTypeID, Orrery::Type* storage, const char* name,
                                        const char* nameSpace)
{
    TypeRegistrationDesc desc = {};
    desc.init.className = name;
    desc.init.classNamespace = nameSpace != nullptr ? nameSpace : "";
    desc.init.moduleName = "Core";
    desc.init.persistentTypeID = persistentTypeID;
    desc.init.size = 0;
    desc.init.runtimeTypeIndex = Orrery::Type::kUndefinedRuntimeTypeIndex;
    desc.type = storage;
    RegisterType(desc);
}

// Builds the class forest and numbers it: depth first, children in strcmp order
// of their names, each type's descendant count covering its subtree.
class TypeManager::Builder
{
public:
    explicit Builder(MemLabelId label) : m_Nodes(label) {}

    // The index field doubles as the "already added" mark in Add and the "already numbered" mark
    // in Number, which is why it is reset before each of the two phases.
    bool IsUnassigned(const Orrery::Type* type) const
    {
        return type->runtimeTypeIndex == Orrery::Type::kUndefinedRuntimeTypeIndex;
    }

    // Adds missing bases first, so a base's node always precedes those of its derived types. Bases
    // are followed by pointer, so one that is stripped or absent from the id map still gets a
    // node.
    void Add(Orrery::Type* type)
    {
        if (!IsUnassigned(type))
            return;
        Orrery::Type* base = const_cast<Orrery::Type*>(type->base);
        if (base != nullptr && IsUnassigned(base))
            Add(base);

        int32_t index = int32_t(m_Nodes.size());
        Node node = {type, -1, -1};
        // The append has to come before a link pointer is taken below, since growing the array may
        // move the nodes.
        m_Nodes.push_back(node);
        type->runtimeTypeIndex = uint32_t(index);
        // Roots have no sibling list; Number finds them by walking the node array.
        if (base == nullptr)
            return;

        // The base's node index is in its runtime index field while building.
        int32_t* link = &m_Nodes[base->runtimeTypeIndex].firstChild;
        // Keeps siblings sorted whatever order they were registered in. With Camera and Light
        // present, Collider passes Camera and stops at Light, so link is Camera's nextSibling;
        // Collider then points to Light and Camera to Collider.
        while (*link != -1 && std::strcmp(m_Nodes[*link].type->className, type->className) < 0)
            link = &m_Nodes[*link].nextSibling;
        m_Nodes[index].nextSibling = *link;
        *link = index;
    }

    // Numbers every root in node order; returns the number of types numbered.
    uint32_t Number()
    {
        // The fields still hold node indices from Add. Left there, every node would look numbered
        // already and the total would be 0.
        for (size_t i = 0; i < m_Nodes.size(); ++i)
            m_Nodes[i].type->runtimeTypeIndex = Orrery::Type::kUndefinedRuntimeTypeIndex;
        uint32_t total = 0;
        for (size_t i = 0; i < m_Nodes.size(); ++i)
        {
            const Orrery::Type* type = m_Nodes[i].type;
            // Nodes reached through their base already have a number and are skipped. A stripped
            // root is passed over, so its unstripped children, whose nodes come later, start
            // separate ranges of their own.
            if (!type->isStripped && IsUnassigned(type))
                total = NumberSubtree(int32_t(i), total);
        }
        return total;
    }

    size_t GetNodeCount() const { return m_Nodes.size(); }
    Orrery::Type* GetNodeType(size_t i) const { return m_Nodes[i].type; }

private:
    // Links are indices into m_Nodes rather than pointers, so they survive growth of the array; -1
    // ends a list.
    struct Node
    {
        Orrery::Type* type;
        int32_t firstChild;
        int32_t nextSibling;
    };

    // Gives the node the first number, its children the following ones, and returns the next free
    // number. Take A with children B and C, and D below B: A=0, B=1, D=2, C=3, with counts 4, 2, 1
    // and 1. IsDerivedFrom(B) then holds for D (2-1 < 2), fails for C (3-1 is not below 2), and
    // fails for A because 0-1 wraps to a huge unsigned value.
    uint32_t NumberSubtree(int32_t nodeIndex, uint32_t number)
    {
        // The reference stays valid through the recursion because numbering never adds nodes.
        Node& node = m_Nodes[nodeIndex];
        uint32_t next = number + 1;
        for (int32_t child = node.firstChild; child != -1; child = m_Nodes[child].nextSibling)
            next = NumberSubtree(child, next);
        node.type->runtimeTypeIndex = number;
        node.type->descendantCount = next - number;
        return next;
    }

    dynamic_array<Node> m_Nodes;
};

// Runs in a fixed order: reset indices, build the forest, number it, fill the index array, then
// rebuild the attribute sets, which depend on the final indices.
void TypeManager::InitializeAllTypes()
{
    // Start from scratch, so that numbering again after more registrations works.
    for (TypesByPersistentID::iterator it = m_TypesByPersistentID.begin(); it != m_TypesByPersistentID.end(); ++it)
    {
        // Walks the whole base chain because Add can also reach bases that are not in the id map;
        // a stale index there would make Add treat them as already present.
        for (Orrery::Type* type = it->second; type != nullptr; type = const_cast<Orrery::Type*>(type->base))
            type->runtimeTypeIndex = Orrery::Type::kUndefinedRuntimeTypeIndex;
    }

    Builder builder(kMemTempAlloc);
    Orrery::Type* objectType = GetRuntimeTypeStorage(kRuntimeTypeDecl_Object);
    TypesByPersistentID::iterator object = m_TypesByPersistentID.find(objectType->persistentTypeID);
    // Adding Object first makes it node 0, so unless it is stripped it gets index 0 with its
    // subtree directly behind it. The pointer comparison skips this when another record holds
    // Object's id.
    if (object != m_TypesByPersistentID.end() && object->second == objectType)
        builder.Add(objectType);
    for (TypesByPersistentID::iterator it = m_TypesByPersistentID.begin(); it != m_TypesByPersistentID.end(); ++it)
    {
        // Stripped types are not added for their own sake, but Add still brings them in as bases
        // of unstripped ones.
        if (!it->second->isStripped)
            builder.Add(it->second);
    }

    uint32_t total = builder.Number();
    if (total > Orrery::Type::kMaxRuntimeTypeCount)
        ErrorStringMsg("%u runtime types exceed the limit of %u; the types beyond it cannot be found by index", total,
                       uint32_t(Orrery::Type::kMaxRuntimeTypeCount));

    // With 1030 types the count becomes 1024. The records numbered 1024 to 1029 keep their
    // indices, but get no array slot and no attribute bits.
    m_RuntimeTypes.count = total < Orrery::Type::kMaxRuntimeTypeCount ? total : Orrery::Type::kMaxRuntimeTypeCount;
    // Clears the full array, not just the used part, so no pointer from an earlier, larger
    // numbering remains.
    for (uint32_t i = 0; i < Orrery::Type::kMaxRuntimeTypeCount; ++i)
        m_RuntimeTypes.types[i] = nullptr;
    for (size_t i = 0; i < builder.GetNodeCount(); ++i)
    {
        const Orrery::Type* type = builder.GetNodeType(i);
        // The slot of a stripped type stays null, which FindAllDerivedClasses and
        // GetTypeByRuntimeTypeIndex have to allow for.
        if (!type->isStripped && type->runtimeTypeIndex < m_RuntimeTypes.count)
            m_RuntimeTypes.types[type->runtimeTypeIndex] = type;
    }

    // Bits from an earlier numbering would now refer to other types.
    for (detail::AttributeMapEntry* entry = detail::AttributeMapEntry::s_head; entry != nullptr;
         entry = entry->GetNext())
        entry->ClearAll();
    for (size_t i = 0; i < builder.GetNodeCount(); ++i)
    {
        const Orrery::Type* type = builder.GetNodeType(i);
        // Set does no range check: index 1024 would select word 16 of a 16-word array.
        if (type->isStripped || type->runtimeTypeIndex >= Orrery::Type::kMaxRuntimeTypeCount)
            continue;
        for (size_t a = 0; a < type->attributeCount; ++a)
        {
            for (detail::AttributeMapEntry* entry = detail::AttributeMapEntry::s_head; entry != nullptr;
                 entry = entry->GetNext())
            {
                // Attribute types are matched by address, and one without a container matches no
                // entry. Only the record's own list is read; its base is not consulted.
                if (entry->GetAttributeType() == type->attributes[a].type)
                    entry->Set(type->runtimeTypeIndex);
            }
        }
    }
}

// Runs in the order of the map, which is keyed by persistent id and not by hierarchy, so a
// callback cannot rely on its base class's callback having run.
void TypeManager::CallInitializeTypes()
{
    for (auto it = m_CallbacksByPersistentID.begin(); it != m_CallbacksByPersistentID.end(); ++it)
    {
        if (it->second.initialize != nullptr)
            it->second.initialize();
    }
}

void TypeManager::CallPostInitializeTypes()
{
    for (auto it = m_CallbacksByPersistentID.begin(); it != m_CallbacksByPersistentID.end(); ++it)
    {
        if (it->second.postInitialize != nullptr)
            it->second.postInitialize();
    }
}

void TypeManager::CleanupAllTypes()
{
    // Walks the map backwards, so clean-up reverses the order of initialisation. The iterator
    // starts past the last element and is therefore stepped back before it is used; an empty map
    // never enters the loop.
    for (auto it = m_CallbacksByPersistentID.end(); it != m_CallbacksByPersistentID.begin();)
    {
        --it;
        if (it->second.cleanup != nullptr)
            it->second.cleanup();
    }
}

const Orrery::Type* TypeManager::FindTypeByName(const char* name, Orrery::CaseSensitivityOptions options) const
{
    // The map is searched by exact name, so ignoring case needs a scan of all entries; among names
    // differing only in case, the first one met is returned.
    if (options == Orrery::kCaseInsensitive)
    {
        for (TypesByName::const_iterator it = m_TypesByName.begin(); it != m_TypesByName.end(); ++it)
        {
            if (StrICmp(it->first, name) == 0)
                return it->second;
        }
        return nullptr;
    }
    TypesByName::const_iterator it = m_TypesByName.find(name);
    return it != m_TypesByName.end() ? it->second : nullptr;
}

const Orrery::Type* TypeManager::FindTypeByPersistentTypeID(int32_t persistentTypeID) const
{
    TypesByPersistentID::const_iterator it = m_TypesByPersistentID.find(persistentTypeID);
    return it != m_TypesByPersistentID.end() ? it->second : nullptr;
}

const Orrery::Type* TypeManager::GetDeserializationStubForPersistentTypeID(int32_t persistentTypeID)
{
    {
        // Repeated requests need only this shared lock. The inner block releases it before the
        // write lock is requested, as holding both could block the thread on itself.
        AutoReadLock lock(m_StubLock);
        TypesByPersistentID::const_iterator it = m_StubsByPersistentID.find(persistentTypeID);
        if (it != m_StubsByPersistentID.end())
            return it->second;
    }
    AutoWriteLock lock(m_StubLock);
    // Another thread may have made it between the two locks.
    TypesByPersistentID::const_iterator it = m_StubsByPersistentID.find(persistentTypeID);
    if (it != m_StubsByPersistentID.end())
        return it->second;
    Orrery::Type* stub = static_cast<Orrery::Type*>(ORRERY_MALLOC(m_Label, sizeof(Orrery::Type)));
    *stub = Orrery::Type{nullptr,
                         nullptr,
                         "[UNREGISTERED]",
                         "",
                         "Core",
                         persistentTypeID,
                         -1,
                         Orrery::Type::kUndefinedRuntimeTypeIndex,
                         0,
                         false,
                         false,
                         false,
                         false,
                         nullptr,
                         0};
    // Stubs stay out of m_TypesByPersistentID, so FindTypeByPersistentTypeID still returns null
    // for the id and InitializeAllTypes never numbers the stub.
    m_StubsByPersistentID.insert(persistentTypeID, stub);
    return stub;
}

void GlobalRegisterType(const TypeRegistrationDesc& desc)
{
    if (TypeManager::ms_Instance == nullptr)
    {
        ErrorStringMsg("Type %s registered before the type registry exists",
                       desc.init.className != nullptr ? desc.init.className : "(null)");
        return;
    }
    TypeManager::Get().RegisterType(desc);
}

namespace type_manager_detail
{
// A line without a class: its record carries the declared names, ids and
// flags, but no factory and no size.
void RegisterStubOrHookedClass(RuntimeTypeDeclaration decl)
{
    // A hook replaces the stub registration entirely, so it has to register the class itself.
    if (RuntimeClassRegistrationFunction* hook = GetRuntimeClassRegistrationHook(decl))
    {
        hook();
        return;
    }
    const RuntimeTypeDeclarationInfo& info = kRuntimeTypeDeclarations[decl];
    TypeRegistrationDesc desc = {};
    desc.type = GetRuntimeTypeStorage(decl);
    // Points at static storage that exists before the base is registered, so the order of the
    // declaration lines does not matter.
    desc.init.base = info.base == kRuntimeTypeDecl_None ? nullptr : GetRuntimeTypeStorage(info.base);
    desc.init.factory = nullptr;
    desc.init.className = info.name;
    desc.init.classNamespace = info.nameSpace;
    desc.init.moduleName = info.module;
    desc.init.persistentTypeID = info.persistentTypeID;
    desc.init.size = 0;
    // Set explicitly because the zero left by the empty initialiser is a valid index.
    desc.init.runtimeTypeIndex = Orrery::Type::kUndefinedRuntimeTypeIndex;
    desc.init.isAbstract = (info.flags & kTypeFlagAbstract) != 0;
    desc.init.isSealed = (info.flags & kTypeFlagSealed) != 0;
    GlobalRegisterType(desc);
}
} // namespace type_manager_detail

// Class lines are called directly, so a missing class fails to link.
#define ORRERY_RUNTIME_TYPE_DECLARE_Class(Name) template <> void RegisterRuntimeClass<kRuntimeTypeDecl_##Name>();
// Expands to nothing: such classes are reached through a hook at run time, so the program links
// without the module.
#define ORRERY_RUNTIME_TYPE_DECLARE_ModuleClass(Name)
#define ORRERY_RUNTIME_TYPE_DECLARE_Stub(Name)
#define ORRERY_RUNTIME_TYPE(Name, Namespace, Base, Module, PersistentTypeID, Flags, Kind)                              \
    ORRERY_RUNTIME_TYPE_DECLARE_##Kind(Name)
#include "Runtime/BaseClasses/RuntimeTypes.def"
#undef ORRERY_RUNTIME_TYPE
#undef ORRERY_RUNTIME_TYPE_DECLARE_Class
#undef ORRERY_RUNTIME_TYPE_DECLARE_ModuleClass
#undef ORRERY_RUNTIME_TYPE_DECLARE_Stub

void RegisterAllClasses()
{
    RegisterBuiltinTypes();
// Object is left out of this pass; InitializeAllTypes puts it first only if its record has been
// registered by then.
#define ORRERY_RUNTIME_TYPE_REGISTER_Class(Name)                                                                       \
    if (kRuntimeTypeDecl_##Name != kRuntimeTypeDecl_Object)                                                            \
        RegisterRuntimeClass<kRuntimeTypeDecl_##Name>();
#define ORRERY_RUNTIME_TYPE_REGISTER_ModuleClass(Name)                                                                 \
    type_manager_detail::RegisterStubOrHookedClass(kRuntimeTypeDecl_##Name);
#define ORRERY_RUNTIME_TYPE_REGISTER_Stub(Name) type_manager_detail::RegisterStubOrHookedClass(kRuntimeTypeDecl_##Name);
// Pastes the line's Kind onto the macro name to choose the registration path, so a Kind without a
// matching macro does not compile.
#define ORRERY_RUNTIME_TYPE(Name, Namespace, Base, Module, PersistentTypeID, Flags, Kind)                              \
    ORRERY_RUNTIME_TYPE_REGISTER_##Kind(Name)
#include "Runtime/BaseClasses/RuntimeTypes.def"
#undef ORRERY_RUNTIME_TYPE
#undef ORRERY_RUNTIME_TYPE_REGISTER_Class
#undef ORRERY_RUNTIME_TYPE_REGISTER_ModuleClass
#undef ORRERY_RUNTIME_TYPE_REGISTER_Stub
}
