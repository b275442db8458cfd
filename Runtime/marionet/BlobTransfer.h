#pragma once
// Reading and writing blob constants with the engine's transfer kinds: the
// owner's allocator rides in the transfer's user data, and every object and
// array of the constant is allocated from it while the fields are read.
//
//   template <class TransferFunction> void Owner::Transfer(TransferFunction& transfer)
//   {
//       transfer.SetUserData(&m_Allocator);                 // a marionet::memory::Allocator*
//       TransferBlobSerialize(m_Constant, "m_Constant", m_ConstantSize, "m_ConstantSize", transfer);
//   }
//
//   // inside a constant's Transfer:
//   TransferOffsetPtr(m_Values, "m_Values", m_Count, transfer);          // blob array of values
//   TransferOffsetPtr(m_Nodes, "m_Nodes", m_NodeCount, transfer);       // OffsetPtr<OffsetPtr<Node>>: objects
//   transfer.Transfer(m_Child, "m_Child");                               // one OffsetPtr member
//   StaticArrayTransfer<float, 55> muscles(m_Muscles);
//   transfer.Transfer(muscles, "m_Muscles");                             // "staticvector"
//
// A blob is built by one transfer on one thread; the built constant is read-only.
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/marionet/memory/Allocator.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// The allocator the owner stored in the transfer's user data, or null for the
// kinds that carry none.
template <class TransferFunction> marionet::memory::Allocator* GetBlobAllocator(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetUserData(); })
    {
        if constexpr (std::is_same_v<decltype(transfer.GetUserData()), void*>)
            return static_cast<marionet::memory::Allocator*>(transfer.GetUserData());
        else
            return nullptr;
    }
    else
        return nullptr;
}

namespace blob_transfer_detail
{
template <class TransferFunction> constexpr bool kIsTypeTree = std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>;
template <class TransferFunction>
constexpr bool kIsNotVisited =
    std::is_same_v<TransferFunction, RemapPPtrTransfer> || std::is_same_v<TransferFunction, RecordingTransfer>;

// The starting value of a freshly allocated element or object; constants whose
// records start otherwise specialise BlobDefaults.
template <class T> void ConstructDefault(T* object) { new (object) T(); }

template <class T> T* AllocateObject(marionet::memory::Allocator* allocator)
{
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->AllocateInBlock(sizeof(T), alignof(T));
    if (memory == nullptr)
        return nullptr;
    T* object = static_cast<T*>(memory);
    ConstructDefault(object);
    return object;
}

// A stored constant size is reserved only when the record's bytes could expand
// to it: a damaged size must not reserve its value. Blocks chain otherwise.
constexpr size_t kBlobExpansionFactor = 16;
constexpr size_t kBlobExpansionSlack = 4096;
template <class TransferFunction> size_t BoundedReservation(TransferFunction& transfer, uint32_t storedSize)
{
    if constexpr (requires { transfer.GetCachedReader().GetRangeEnd(); })
    {
        CachedReader& reader = transfer.GetCachedReader();
        const size_t end = reader.GetRangeEnd();
        const size_t position = reader.GetPosition();
        const size_t left = end > position ? end - position : 0;
        if (size_t(storedSize) > left * kBlobExpansionFactor + kBlobExpansionSlack)
            return 0;
    }
    return storedSize;
}
} // namespace blob_transfer_detail

template <class T> void OffsetPtrArrayTransfer<T>::resize(size_t count)
{
    m_Count = uint32_t(count);
    if (count == 0)
    {
        m_Data.Reset(nullptr);
        return;
    }
    T* elements = nullptr;
    if (m_Allocator != nullptr)
        elements = static_cast<T*>(m_Allocator->AllocateInBlock(sizeof(T) * count, blob_detail::BlobAlignmentOf<T>()));
    if (elements == nullptr)
    {
        // No allocator or no memory: an empty array (the caller sees the size differ).
        m_Count = 0;
        m_Data.Reset(nullptr);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        blob_transfer_detail::ConstructDefault(elements + i);
    m_Data.Reset(elements);
}

template <class T> struct SerializeTraits<OffsetPtr<T>> : SerializeTraitsBase<OffsetPtr<T>>
{
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> static void Transfer(OffsetPtr<T>& pointer, TransferFunction& transfer)
    {
        if constexpr (blob_transfer_detail::kIsTypeTree<TransferFunction>)
        {
            // Described from a local default; nothing is allocated.
            T local{};
            transfer.Transfer(local, "data");
        }
        else if constexpr (blob_transfer_detail::kIsNotVisited<TransferFunction>)
        {
            if (!pointer.IsNull())
                transfer.Transfer(*pointer, "data");
        }
        else
        {
            // Readers fill a new default target; writers store the default they
            // write for a null pointer (a stream has no null marker).
            if (pointer.IsNull())
                pointer.Reset(blob_transfer_detail::AllocateObject<T>(GetBlobAllocator(transfer)));
            if (!pointer.IsNull())
                transfer.Transfer(*pointer, "data");
            else
            {
                // No memory: the fields still pass through, so the stream stays in step.
                T local{};
                transfer.Transfer(local, "data");
            }
        }
    }
};

template <class T> struct SerializeTraits<OffsetPtrArrayTransfer<T>> : SerializeTraitsBase<OffsetPtrArrayTransfer<T>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction> static void Transfer(OffsetPtrArrayTransfer<T>& data, TransferFunction& transfer)
    {
        if constexpr (!blob_transfer_detail::kIsNotVisited<TransferFunction>)
            transfer.TransferSTLStyleArray(data);
    }
};

// A blob array (count, then pointer) of plain values or of offset pointers to
// objects, as the named "vector".
template <class T, class TransferFunction>
void TransferOffsetPtr(OffsetPtr<T>& data, const char* name, uint32_t& count, TransferFunction& transfer)
{
    // The blob kinds lay the count out in the structure; streams carry it with the array.
    if constexpr (std::is_same_v<TransferFunction, BlobWrite> || std::is_same_v<TransferFunction, BlobSize>)
        transfer.Transfer(count, "size");
    OffsetPtrArrayTransfer<T> array(data, count, GetBlobAllocator(transfer));
    transfer.Transfer(array, name);
}

template <class T, size_t N> struct SerializeTraits<StaticArrayTransfer<T, N>> : SerializeTraitsBase<StaticArrayTransfer<T, N>>
{
    static constexpr bool kIsContainer = true;
    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction> static void Transfer(StaticArrayTransfer<T, N>& data, TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, StreamedBinaryRead>)
        {
            // The stored count; its elements are all consumed, those beyond N dropped.
            uint32_t stored = 0;
            transfer.TransferBasicData(stored);
            CachedReader& reader = transfer.GetCachedReader();
            const size_t minimumBytes = SerializeTraits<T>::kIsBasicType ? sizeof(T) : 1;
            if (reader.IsOutOfBounds() ||
                (stored != 0 && reader.OutOfBoundsError(reader.GetPosition(), size_t(stored) * minimumBytes)))
                return;
            data.resize(stored);
            for (size_t i = 0; i < data.size(); ++i)
                transfer.Transfer(data[i], "data");
            for (size_t i = data.size(); i < stored && !reader.IsOutOfBounds(); ++i)
            {
                T dropped{};
                transfer.Transfer(dropped, "data");
            }
        }
        else if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            int32_t stored = 0;
            if (!transfer.BeginArrayTransfer("Array", "Array", stored))
                return;
            data.resize(stored > 0 ? size_t(stored) : 0);
            for (size_t i = 0; i < data.size(); ++i)
                transfer.Transfer(data[i], "data");
            transfer.EndArrayTransfer();
        }
        else
            transfer.TransferSTLStyleArray(data);
    }
};

// A whole blob constant behind its 32-bit size field. Reading kinds reserve the
// stored size (bounded by the record) before the root is allocated; a root that
// exists already is read into. The allocator comes from the user data.
template <class T, class TransferFunction>
void TransferBlobSerialize(T*& root, const char* name, uint32_t& size, const char* sizeName, TransferFunction& transfer)
{
    if constexpr (blob_transfer_detail::kIsNotVisited<TransferFunction>)
        return;
    else if constexpr (blob_transfer_detail::kIsTypeTree<TransferFunction>)
    {
        transfer.Transfer(size, sizeName);
        T local{};
        transfer.Transfer(local, name);
    }
    else
    {
        transfer.Transfer(size, sizeName);
        if (root == nullptr)
        {
            marionet::memory::Allocator* allocator = GetBlobAllocator(transfer);
            if (allocator == nullptr)
            {
                ErrorString("A blob constant was transferred without its owner's allocator");
                return;
            }
            if (transfer.IsReading())
                allocator->Reserve(blob_transfer_detail::BoundedReservation(transfer, size));
            else
                allocator->Reserve(size);
            root = blob_transfer_detail::AllocateObject<T>(allocator);
            if (root == nullptr)
                return;
        }
        transfer.Transfer(*root, name);
    }
}
