#pragma once
// Position-independent pointers for blobs: the pointer stores the distance from
// its own address to its target, so a blob stays valid wherever it is copied.
//
//   struct alignas(16) ClipConstant
//   {
//       uint32_t m_Count;
//       OffsetPtr<float> m_Values;
//
//       template <class TransferFunction> void Transfer(TransferFunction& transfer)
//       {
//           transfer.Transfer(m_Count, "m_Count");
//           OffsetPtrArrayTransfer<float> values(m_Values, m_Count);
//           transfer.Transfer(values, "m_Values");
//       }
//   };
//   clip.m_Values.Reset(storage);          // storage may lie anywhere in memory
//   float first = clip.m_Values[0];
//
// A constant structure's byte layout in a blob is its C++ layout: blob alignment is
// alignof(T), so declare 16-byte structures alignas(16). Blob kinds (BlobWrite,
// BlobSize) are the only transfer kinds these types are used with.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace marionet
{
namespace memory
{
class Allocator;
}
} // namespace marionet

template <class T> class OffsetPtr
{
public:
    typedef T value_type;

    OffsetPtr() : m_Offset(0) {}
    explicit OffsetPtr(T* target) { Reset(target); }
    // A copy points where the original points, so its distance differs.
    OffsetPtr(const OffsetPtr& other) { Reset(other.Get()); }
    OffsetPtr& operator=(const OffsetPtr& other)
    {
        Reset(other.Get());
        return *this;
    }

    void Reset(T* target)
    {
        m_Offset = target != nullptr ? reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this) : 0;
    }

    // 0 is null: a pointer never points at itself.
    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset);
    }
    T& operator*() const { return *Get(); }
    T* operator->() const { return Get(); }
    T& operator[](size_t index) const { return Get()[index]; }

    // The stored distance, as it lies in a blob written for the running player.
    int64_t GetOffset() const { return m_Offset; }

private:
    int64_t m_Offset;
};

// An array field of a constant structure: its 32-bit count (transferred by the
// structure itself, before) and the pointer to its elements.
template <class T> class OffsetPtrArrayTransfer
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    OffsetPtrArrayTransfer(OffsetPtr<T>& data, uint32_t& count) : m_Data(data), m_Count(count), m_Allocator(nullptr) {}
    // For the reading transfers: resize allocates the elements from allocator
    // (the animation core defines resize in Runtime/marionet/BlobTransfer.h).
    OffsetPtrArrayTransfer(OffsetPtr<T>& data, uint32_t& count, marionet::memory::Allocator* allocator)
        : m_Data(data), m_Count(count), m_Allocator(allocator)
    {
    }

    OffsetPtr<T>& GetData() const { return m_Data; }
    uint32_t GetCount() const { return m_Count; }
    marionet::memory::Allocator* GetAllocator() const { return m_Allocator; }

    // The container face the transfer kinds' array functions use.
    size_t size() const { return m_Count; }
    T* data() const { return m_Data.Get(); }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Count != 0 ? m_Data.Get() + m_Count : m_Data.Get(); }
    T& operator[](size_t index) const { return m_Data.Get()[index]; }
    void clear()
    {
        m_Count = 0;
        m_Data.Reset(nullptr);
    }
    void resize(size_t count);

private:
    OffsetPtr<T>& m_Data;
    uint32_t& m_Count;
    marionet::memory::Allocator* m_Allocator;
};

// A fixed inline array of a constant structure (a member such as float[55]),
// transferred as one array field of N elements; readers clamp stored counts.
template <class T, size_t N> class StaticArrayTransfer
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    explicit StaticArrayTransfer(T (&elements)[N]) : m_Size(N), m_Data(elements) {}
    StaticArrayTransfer(T* elements, size_t) : m_Size(N), m_Data(elements) {}

    size_t size() const { return m_Size; }
    T* begin() const { return m_Data; }
    T* end() const { return m_Data + m_Size; }
    T& operator[](size_t index) const { return m_Data[index]; }
    // Stored counts beyond N are clamped: the array cannot grow.
    void resize(size_t count) { m_Size = count < N ? count : N; }
    void clear() { m_Size = 0; }

private:
    size_t m_Size;
    T* m_Data;
};

// 16-byte vector values (four 32-bit lanes, 16-byte aligned) are written as one
// value with each lane byte-swapped; vector types opt in by specialising this.
template <class T> struct IsBlobVector16 : std::false_type
{
};

namespace blob_detail
{
template <class T> struct IsOffsetPtr : std::false_type
{
};
template <class T> struct IsOffsetPtr<OffsetPtr<T>> : std::true_type
{
};

template <class T> constexpr bool kIsBlobBasic = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Where a value of T starts inside a blob.
template <class T> constexpr size_t BlobAlignmentOf()
{
    if constexpr (IsBlobVector16<T>::value)
        return 16;
    else if constexpr (IsOffsetPtr<T>::value)
        return 8;
    else
        return alignof(T);
}

inline size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace blob_detail
