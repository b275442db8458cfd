#pragma once
// Visits every object reference of an object, handing each instance id to a
// functor and, when writing back, storing the id it returns:
//
//   class Collect : public GenerateIDFunctor
//   {
//       int GenerateInstanceID(int id, uint32_t metaFlags) override { ...; return id; }
//   };
//   Collect collect;
//   RemapPPtrTransfer transfer(kNoTransferInstructionFlags, false);
//   transfer.SetGenerateIDFunctor(&collect);
//   object->VirtualRedirectTransfer(transfer);
//
// The meta flags passed along accumulate over the enclosing fields, so a
// reference inside a strong field is reported as strong.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/ResourceImage.h"

#include <cstdint>

class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    virtual int GenerateInstanceID(int instanceID, uint32_t metaFlags) = 0;
};

class RemapPPtrTransfer
{
public:
    RemapPPtrTransfer(uint32_t flags, bool readPPtrs)
        : m_Flags(flags), m_ReadPPtrs(readPPtrs), m_MetaFlags(kMemTempAlloc), m_CurrentMetaFlags(0), m_Functor(nullptr)
    {
        m_MetaFlags.push_back(0);
    }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    uint32_t GetFlags() const { return m_Flags; }
    // Reading when the new ids are written back into the fields.
    bool IsReading() const { return m_ReadPPtrs; }
    bool IsWriting() const { return !m_ReadPPtrs; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int) {}
    void Align() {}

    void PushMetaFlag(uint32_t flags)
    {
        m_CurrentMetaFlags |= flags;
        m_MetaFlags.push_back(m_CurrentMetaFlags);
    }
    void PopMetaFlag()
    {
        if (m_MetaFlags.size() > 1)
            m_MetaFlags.pop_back();
        m_CurrentMetaFlags = m_MetaFlags.back();
    }

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }

    template <class T> void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::kIsBasicType)
            return; // no references inside basic values
        else
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }

    template <class T> void Transfer(PPtr<T>& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        const int id = Remap(data.GetInstanceID(), metaFlags);
        if (m_ReadPPtrs)
            data.SetInstanceID(id);
    }

    template <class T> void Transfer(ImmediatePtr<T>& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        const int id = Remap(data.GetInstanceID(), metaFlags);
        if (m_ReadPPtrs && id != data.GetInstanceID())
            data.AssignObjectFromInstanceID(id, false);
    }

    template <class T> void TransferBasicData(T&) {}

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        if constexpr (!SerializeTraits<typename Container::value_type>::kIsBasicType)
            for (auto& element : data)
                Transfer(element, "data");
    }

    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = kNoTransferFlags)
    {
        for (auto& pair : data)
        {
            auto key = pair.first; // keys of sorted maps are const, and a key's id is not rewritten
            Transfer(key, "first");
            Transfer(pair.second, "second");
        }
    }

    void TransferTypeless(uint32_t*, const char*, uint32_t = kNoTransferFlags) {}
    void TransferTypelessData(uint32_t, const void*, int = 1) {}
    // A StreamingInfo holds no references.
    void TransferResourceImage(ResourceImageKind, const char*, StreamingInfo&, void*, uint32_t, int,
                               const Orrery::Type*)
    {
    }

private:
    int Remap(int instanceID, uint32_t metaFlags)
    {
        if (m_Functor == nullptr)
            return instanceID;
        return m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags | metaFlags);
    }

    uint32_t m_Flags;
    bool m_ReadPPtrs;
    dynamic_array<uint32_t> m_MetaFlags; // starts with one 0 entry
    uint32_t m_CurrentMetaFlags;
    GenerateIDFunctor* m_Functor;
};
