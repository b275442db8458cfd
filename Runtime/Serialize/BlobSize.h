#pragma once
// The blob-size transfer: the byte size a constant structure takes in a blob.
//
//   size_t size = BlobSize::CalculateSize(clip, /*use64BitOffsetPtr*/ true);
//
// Offset pointers take 8 bytes aligned to 8 on every target (a 32-bit target
// leaves 4 of them as padding); a nested structure is aligned to its own
// alignment before and after, so for a layout-compatible structure the result is
// sizeof(T). Only the layout is walked: no pointer is followed.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/BlobOffsetPtr.h"

#include <cstddef>
#include <cstdint>

class BlobSize
{
public:
    explicit BlobSize(bool use64BitOffsetPtr) : m_Size(0), m_Use64BitOffsetPtr(use64BitOffsetPtr) {}

    template <class T> static size_t CalculateSize(T& data, bool use64BitOffsetPtr)
    {
        BlobSize sizer(use64BitOffsetPtr);
        sizer.Transfer(data, kTransferNameIdentifierBase);
        return sizer.GetSize();
    }

    size_t GetSize() const { return m_Size; }
    bool Uses64BitOffsetPtr() const { return m_Use64BitOffsetPtr; }

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    void SetVersion(int) {}
    void Align() {}

    template <class T> void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (blob_detail::kIsBlobBasic<T> || IsBlobVector16<T>::value)
        {
            m_Size = blob_detail::AlignUp(m_Size, blob_detail::BlobAlignmentOf<T>()) + sizeof(T);
        }
        else
        {
            const size_t alignment = blob_detail::BlobAlignmentOf<T>();
            m_Size = blob_detail::AlignUp(m_Size, alignment);
            SerializeTraits<T>::Transfer(data, *this); // member or traits transfer
            m_Size = blob_detail::AlignUp(m_Size, alignment);
        }
    }

    template <class T> void Transfer(OffsetPtr<T>&, const char*, uint32_t = 0) { AddOffsetPtr(); }
    template <class T> void Transfer(OffsetPtrArrayTransfer<T>&, const char*, uint32_t = 0) { AddOffsetPtr(); }
    // A fixed inline array: its elements in place.
    template <class T, size_t N> void Transfer(StaticArrayTransfer<T, N>& array, const char*, uint32_t = 0)
    {
        for (size_t i = 0; i < N; ++i)
            Transfer(array[i], "data");
    }

private:
    void AddOffsetPtr() { m_Size = blob_detail::AlignUp(m_Size, 8) + 8; }

    size_t m_Size;
    bool m_Use64BitOffsetPtr;
};
