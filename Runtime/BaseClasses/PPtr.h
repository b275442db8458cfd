#pragma once
// Object references. A PPtr is the target's instance id, resolved through the
// id-to-object map on use (and loaded from its file when the target is
// persistent and not in memory); an ImmediatePtr is a direct pointer for links
// followed every frame, set once when the data is read.
//
//   PPtr<Material> material(someMaterial);        // holds its instance id
//   Material* m = material;                       // lookup; null when gone or not a Material
//   if (material.IsNull()) ...                    // id 0, no lookup
//
//   ImmediatePtr<GameObject> m_GameObject;        // owner clears it before the target dies
//   m_GameObject.AssignObjectFromInstanceID(id, false);   // null unless the target is a GameObject
//
// Both serialize as "m_FileID" (int) and "m_PathID" (SInt64): the file index and
// local id inside serialized files, the instance id and 0 in memory images.
// Resolution reads the map without a lock: main thread only.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"

#include <cstdio>

namespace pptr_detail
{
// Transfers an instance id as a reference; true when the kind read a new id.
template <class TransferFunction>
bool TransferInstanceID(TransferFunction& transfer, int& instanceID, TransferMetaFlags fieldFlags)
{
    LocalSerializedObjectIdentifier local;
    const bool fromFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
    if (transfer.IsReading())
    {
        transfer.Transfer(local.localSerializedFileIndex, "m_FileID", fieldFlags);
        transfer.Transfer(local.localIdentifierInFile, "m_PathID", fieldFlags);
        instanceID = fromFile ? LocalSerializedObjectIdentifierToInstanceID(local) : local.localSerializedFileIndex;
        return true;
    }
    if (fromFile)
        InstanceIDToLocalSerializedObjectIdentifier(instanceID, local);
    else
        local.localSerializedFileIndex = instanceID;
    transfer.Transfer(local.localSerializedFileIndex, "m_FileID", fieldFlags);
    transfer.Transfer(local.localIdentifierInFile, "m_PathID", fieldFlags);
    return false;
}

// "PPtr<" + the target class's unqualified name + ">", made once per target class.
template <class T> const char* ReferenceTypeString()
{
    static char s_Name[128] = {};
    if (s_Name[0] == 0)
        std::snprintf(s_Name, sizeof(s_Name), "PPtr<%s>", T::GetTypeString());
    return s_Name;
}

// The object for an id, loaded from its file when persistent and not in memory.
inline Object* ResolveInstanceID(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr)
        return object;
    return ReadObjectFromPersistentManager(instanceID);
}
} // namespace pptr_detail

template <class T> class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    template <class U> PPtr(const PPtr<U>& other) : m_InstanceID(other.GetInstanceID())
    {
        static_assert(std::is_base_of_v<T, U>, "only a reference to a derived class converts implicitly");
    }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Null for id 0, for an object that is gone, and for a target that is not a T
    // (a reference of the wrong class must not become a pointer of the wrong class).
    operator T*() const
    {
        if (m_InstanceID == 0)
            return nullptr;
        return Resolve();
    }
    T* operator->() const { return Resolve(); }
    T& operator*() const { return *Resolve(); }

    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

    static const char* GetTypeString() { return pptr_detail::ReferenceTypeString<T>(); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        pptr_detail::TransferInstanceID(transfer, m_InstanceID, kPPtrFieldFlags);
    }

private:
    T* Resolve() const
    {
        Object* object = pptr_detail::ResolveInstanceID(m_InstanceID);
        if (object == nullptr || !object->IsDerivedFrom(TypeOf<T>()))
            return nullptr;
        return static_cast<T*>(object);
    }

    int m_InstanceID;
};

template <class T> class ImmediatePtr
{
public:
    ImmediatePtr() : m_Target(nullptr) {}
    ImmediatePtr(T* target) : m_Target(target) {}

    ImmediatePtr& operator=(T* target)
    {
        m_Target = target;
        return *this;
    }

    operator T*() const { return m_Target; }
    T* operator->() const { return m_Target; }
    T& operator*() const { return *m_Target; }
    T* GetTarget() const { return m_Target; }
    int GetInstanceID() const { return m_Target != nullptr ? m_Target->GetInstanceID() : 0; }
    bool IsNull() const { return m_Target == nullptr; }

    // On the loading thread (threaded) the persistent manager creates the target
    // without reading it; otherwise the id is resolved like a PPtr. A target of
    // another class leaves the pointer null.
    void AssignObjectFromInstanceID(int instanceID, bool threaded)
    {
        Object* object = PreallocateObjectFromPersistentManager(instanceID, threaded);
        m_Target = object != nullptr && object->IsDerivedFrom(TypeOf<T>()) ? static_cast<T*>(object) : nullptr;
    }

    static const char* GetTypeString() { return pptr_detail::ReferenceTypeString<T>(); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        int instanceID = GetInstanceID();
        if (pptr_detail::TransferInstanceID(transfer, instanceID, kTransferReferenceOrStringArray))
        {
            const bool fromFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
            const bool threaded = fromFile && (transfer.GetFlags() & kThreadedSerialization) != 0;
            AssignObjectFromInstanceID(instanceID, threaded);
        }
    }

private:
    T* m_Target;
};
