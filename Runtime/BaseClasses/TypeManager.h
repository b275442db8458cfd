#pragma once
// The registry of runtime types. Start-up, in this order on the main thread:
//
//   TypeManager::InitializeGlobalInstance();   // the start-up registry does this
//   RegisterAllClasses();                      // every line of RuntimeTypes.def
//   TypeManager::Get().InitializeAllTypes();   // depth-first numbering
//   TypeManager::Get().CallInitializeTypes();  // classes' InitializeClass, ascending persistent id
//   ...
//   TypeManager::Get().CallPostInitializeTypes();
//   ...
//   TypeManager::Get().CleanupAllTypes();      // descending persistent id
//
// After start-up the tables are only read (no locks), except the stub table,
// which the loading thread may extend under its read-write lock.
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/VectorMap.h"
#include "Runtime/Threads/ReadWriteLock.h"

#include <cstring>

namespace type_manager_detail
{
// FNV-1a over the name; strcmp equality.
struct TypeNameHash
{
    size_t operator()(const char* name) const
    {
        uint32_t hash = 2166136261u;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            hash = (hash ^ *p) * 16777619u;
        return hash;
    }
};
struct TypeNameEqual
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};
struct TypeIdHash
{
    size_t operator()(int32_t id) const { return core::HashInteger32(uint32_t(id)); }
};
struct TypeIdEqual
{
    bool operator()(int32_t a, int32_t b) const { return a == b; }
};
} // namespace type_manager_detail

class TypeManager
{
public:
    struct TypeCallbacks
    {
        TypeCallback* initialize;
        TypeCallback* postInitialize;
        TypeCallback* cleanup;
    };
    typedef core::hash_map<const char*, Orrery::Type*, type_manager_detail::TypeNameHash,
                           type_manager_detail::TypeNameEqual>
        TypesByName;
    typedef core::hash_map<int32_t, Orrery::Type*, type_manager_detail::TypeIdHash, type_manager_detail::TypeIdEqual>
        TypesByPersistentID;

    // The array entries are filled by the numbering of this manager.
    explicit TypeManager(RuntimeTypeArray& runtimeTypes, MemLabelId label);
    ~TypeManager();
    TypeManager(const TypeManager&) = delete;
    TypeManager& operator=(const TypeManager&) = delete;

    static void InitializeGlobalInstance();
    static void CleanupGlobalInstance();
    static TypeManager& Get() { return *ms_Instance; }
    static TypeManager* ms_Instance;

    // A persistent id registered twice is logged; the later type wins it.
    void RegisterType(const TypeRegistrationDesc& desc);
    void RegisterNonObjectType(int32_t persistentTypeID, Orrery::Type* storage, const char* name,
                               const char* nameSpace);

    // Numbers every registered type depth first (siblings by name) and fills the
    // runtime type array and the attribute sets.
    void InitializeAllTypes();

    void CallInitializeTypes();
    void CallPostInitializeTypes();
    void CleanupAllTypes();

    const Orrery::Type* FindTypeByName(const char* name, Orrery::CaseSensitivityOptions options) const;
    const Orrery::Type* FindTypeByPersistentTypeID(int32_t persistentTypeID) const;
    const Orrery::Type* GetDeserializationStubForPersistentTypeID(int32_t persistentTypeID);

    const RuntimeTypeArray& GetRuntimeTypes() const { return m_RuntimeTypes; }

private:
    class Builder;

    RuntimeTypeArray& m_RuntimeTypes;
    MemLabelId m_Label;
    vector_map<int32_t, TypeCallbacks, std::less<int32_t>,
               stl_allocator<std::pair<int32_t, TypeCallbacks>, kMemBaseObject>>
        m_CallbacksByPersistentID;
    TypesByName m_TypesByName;
    TypesByPersistentID m_TypesByPersistentID;
    ReadWriteLock m_StubLock;
    TypesByPersistentID m_StubsByPersistentID;
};

// Hands a class's descriptor to the global registry.
void GlobalRegisterType(const TypeRegistrationDesc& desc);
// The non-object types (message parameter types).
void RegisterBuiltinTypes();
// RegisterBuiltinTypes, then every line of RuntimeTypes.def except Object, which
// Object::StaticInitialize registers.
void RegisterAllClasses();
