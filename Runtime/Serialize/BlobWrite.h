#pragma once
// Builds a position-independent blob from a constant structure graph: every
// structure gets its own block, appended in the order its pointer is met, and
// every OffsetPtr is written as the distance to its target's block.
//
//   dynamic_array<uint8_t, 16> blob(kMemDynamicArray);
//   BlobWrite writer(blob, kNoTransferInstructionFlags, kBuildNoTargetPlatform);
//   writer.Transfer(rootConstant, "Base");
//   const ClipConstant* copy = reinterpret_cast<const ClipConstant*>(blob.data());
//
//   size_t size;
//   ClipConstant* owned = CopyBlob(rootConstant, kMemAnimation, size);   // ORRERY_FREE it
//
// One writer builds one blob, on one thread. With reduce-copy on, a pointed-to
// block whose bytes (with everything after it) already occur earlier in the blob
// is dropped and the pointer aimed at the earlier bytes.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialize/BlobOffsetPtr.h"
#include "Runtime/Serialize/BlobSize.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Build targets that decide the width of a blob's offset pointers.
enum BuildTargetPlatform : int32_t
{
    kBuildNoTargetPlatform = -2, // the running player
    kBuildTargetIOS = 9,
    kBuildTargetStandaloneWindows64 = 19,
    kBuildTargetStandaloneLinux64 = 24,
    kBuildTargetStandaloneLinuxUniversal = 25
};

class BlobWrite
{
public:
    typedef dynamic_array<uint8_t, 16> container_type;

    // Where one pointer was written and what its target block appended.
    struct ReduceCopyData
    {
        enum : size_t
        {
            kNone = 0xFFFFF
        };
        size_t ptrPosition = kNone;    // the pointer's offset in the blob
        size_t blockStart = kNone;     // where the target block starts
        size_t blobSizeBefore = kNone; // blob size before the target was appended
        // Sharing state when the pointer was written: see ReduceCopyImpl.
        size_t reductionsBefore = 0;
        size_t maxAlignmentBefore = 0;
    };

    BlobWrite(container_type& blob, uint32_t flags, BuildTargetPlatform targetPlatform);

    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }
    bool Uses64BitOffsetPtr() const { return m_Use64BitOffsetPtr; }
    bool NeedsSwap() const { return m_SwapEndianess; }
    uint32_t GetFlags() const { return m_Flags; }
    BuildTargetPlatform GetTargetPlatform() const { return m_TargetPlatform; }
    uintptr_t GetUserData() const { return m_UserData; }
    uintptr_t GetMemLabelWord() const { return m_MemLabelWord; }
    // Open blocks; 0 again once the root transfer returns.
    size_t GetContextDepth() const { return m_Context.size(); }

    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    void SetVersion(int) {}
    void Align() {}
    bool HasOffsetPtrWithDebugPtr() const { return false; }
    void ValidateSerializedLayout(void*, const char*) {}

    // Basic values, 16-byte vectors and structures.
    template <class T> void Transfer(T& data, const char*, uint32_t = 0)
    {
        const size_t alignment = blob_detail::BlobAlignmentOf<T>();
        const bool pushed = m_PushPending;
        if constexpr (blob_detail::kIsBlobBasic<T> || IsBlobVector16<T>::value)
        {
            if (pushed)
                Push(sizeof(T), &data, alignment);
            AlignPosition(alignment);
            if constexpr (IsBlobVector16<T>::value)
                WriteVector16(&data);
            else
                WriteBasic(&data, sizeof(T));
        }
        else
        {
            if (pushed)
                Push(BlobSize::CalculateSize(data, m_Use64BitOffsetPtr), &data, alignment);
            AlignPosition(alignment);
            SerializeTraits<T>::Transfer(data, *this); // member or traits transfer
            AlignPosition(alignment);
        }
        if (pushed)
            Pop();
    }

    template <class T> void Transfer(OffsetPtr<T>& ptr, const char*, uint32_t = 0)
    {
        const size_t alignment = blob_detail::BlobAlignmentOf<T>();
        const bool pushed = m_PushPending;
        if (pushed)
            Push(8, &ptr, 8);
        AlignPosition(8);
        ReduceCopyData reduce;
        TransferPtrImpl(!ptr.IsNull(), &reduce, alignment);
        if (!ptr.IsNull())
            Transfer(*ptr, "data");
        ReduceCopyImpl(reduce, alignment);
        if (pushed)
            Pop();
    }

    template <class T> void Transfer(OffsetPtrArrayTransfer<T>& array, const char*, uint32_t = 0)
    {
        const size_t alignment = blob_detail::BlobAlignmentOf<T>();
        const bool pushed = m_PushPending;
        if (pushed)
            Push(8, &array, 8);
        AlignPosition(8);
        // An empty array is a null pointer, whatever its source pointed at.
        T* elements = array.GetCount() != 0 ? array.GetData().Get() : nullptr;
        ReduceCopyData reduce;
        TransferPtrImpl(elements != nullptr, &reduce, alignment);
        if (elements != nullptr)
        {
            const size_t elementSize = ElementBlobSize(*elements);
            Push(elementSize * array.GetCount(), elements, alignment);
            for (uint32_t i = 0; i < array.GetCount(); ++i)
                Transfer(elements[i], "data");
            Pop();
        }
        ReduceCopyImpl(reduce, alignment);
        if (pushed)
            Pop();
    }

    // A fixed inline array: its elements in place.
    template <class T, size_t N> void Transfer(StaticArrayTransfer<T, N>& array, const char*, uint32_t = 0)
    {
        for (size_t i = 0; i < N; ++i)
            Transfer(array[i], "data");
    }

    // Opens a block of size bytes at the blob's end, raised to alignment.
    void Push(size_t size, const void* source, size_t alignment);
    void Pop();
    // Writes an offset-pointer value (8 or 4 bytes) at a blob offset.
    void WritePtrValueAtLocation(size_t location, int64_t value);
    void TransferPtrImpl(bool isNonNull, ReduceCopyData* reduce, size_t alignment);
    void ReduceCopyImpl(const ReduceCopyData& reduce, size_t alignment);

private:
    struct TypeContext
    {
        size_t blockOffset;
        size_t position;
        const void* source;
        size_t size;
    };

    template <class T> size_t ElementBlobSize(T& element)
    {
        if constexpr (blob_detail::kIsBlobBasic<T> || IsBlobVector16<T>::value || blob_detail::IsOffsetPtr<T>::value)
            return blob_detail::AlignUp(sizeof(T), blob_detail::BlobAlignmentOf<T>());
        else
            return blob_detail::AlignUp(BlobSize::CalculateSize(element, m_Use64BitOffsetPtr),
                                        blob_detail::BlobAlignmentOf<T>());
    }

    void AlignPosition(size_t alignment);
    // Copies size bytes to the current position, swapped when asked; refuses a
    // write past the current block (a layout that disagrees with its size).
    void WriteBasic(const void* value, size_t size);
    void WriteVector16(const void* value);

    uint32_t m_Flags;
    uintptr_t m_UserData;
    uintptr_t m_MemLabelWord;
    container_type& m_Blob;
    BuildTargetPlatform m_TargetPlatform;
    bool m_PushPending;
    bool m_ReduceCopy;
    bool m_Use64BitOffsetPtr;
    bool m_SwapEndianess;
    dynamic_array<TypeContext> m_Context;
    // How many pointers were redirected so far, and the largest block alignment
    // opened since the innermost pending pointer: both guard ReduceCopyImpl.
    size_t m_Reductions;
    size_t m_MaxAlignment;
};

// Deep-copies a constant structure graph into one block of exactly its blob size
// (16-byte aligned, under label). Free it with ORRERY_FREE(label, copy).
template <class T> T* CopyBlob(T& root, MemLabelId label, size_t& outSize)
{
    BlobWrite::container_type blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, kBuildNoTargetPlatform);
    writer.Transfer(root, kTransferNameIdentifierBase);
    outSize = blob.size();
    void* copy = ORRERY_MALLOC_ALIGNED(label, blob.size() != 0 ? blob.size() : 16, 16);
    if (copy == nullptr)
    {
        outSize = 0;
        return nullptr;
    }
    if (blob.size() != 0)
        std::memcpy(copy, blob.data(), blob.size());
    return static_cast<T*>(copy);
}
