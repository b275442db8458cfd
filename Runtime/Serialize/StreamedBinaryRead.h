#pragma once
// Reads a record of exactly the running class's layout from a CachedReader:
//
//   StreamedBinaryRead transfer;
//   transfer.GetCachedReader().InitRead(cacher, objectOffset, objectSize);
//   transfer.SetFlags(kReadWriteFromSerializedFile | kSwapEndianess);   // big-endian file
//   object->VirtualRedirectTransfer(transfer);
//   size_t end = transfer.GetCachedReader().End();   // the caller compares it with the size
//
// Element counts are checked against the bytes left in the record before a
// container is resized, so a damaged count never allocates its size.
//
// A structure whose file layout is its memory layout may say so, and is then read
// whole (alone, or a whole array of it in one copy) from sources of the running
// byte order; the flag is checked once per type against its Transfer:
//
//   struct Vertex { static constexpr bool kIsPlainWords = true; Vector3f position; Vector2f uv; ... };
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferSwap.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

namespace streamed_binary_read_detail
{
template <class T, size_t A> void ResizeContainer(dynamic_array<T, A>& data, size_t count)
{
    data.resize_initialized(count);
}
template <class T, class Storage> void ResizeContainer(core::basic_string<T, Storage>& data, size_t count)
{
    // A string of the same length with characters of its own is overwritten as it is.
    if (data.size() != count || data.is_external())
        data.resize(count);
}
template <class Container> void ResizeContainer(Container& data, size_t count)
{
    data.resize(count);
}
// The first element for writing; a resized string owns its characters already.
template <class T, class Storage> T* WritableData(core::basic_string<T, Storage>& data)
{
    return data.is_external() ? &data[0] : const_cast<T*>(data.data());
}
template <class Container> typename Container::value_type* WritableData(Container& data)
{
    return &data[0];
}

// Walks a flagged type's Transfer over one object and accepts it only when every
// field is a 4-byte basic value (bool and narrower or wider values are converted or
// sized differently in the file) stored at the next offset, nothing else is
// transferred (no alignment, containers, conversions through locals), and the
// words fill the type: then its bytes in the file are its bytes in memory.
class PlainWordsProbe
{
public:
    explicit PlainWordsProbe(const void* object) : m_Object(static_cast<const uint8_t*>(object)) {}

    uint32_t GetFlags() const { return kNoTransferInstructionFlags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int) {}
    void Align() { m_Plain = false; }

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }
    template <class T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T> void TransferBasicData(T& data)
    {
        if (std::is_same_v<T, bool> || sizeof(T) != 4 || reinterpret_cast<const uint8_t*>(&data) != m_Object + m_Size)
            m_Plain = false;
        m_Size += sizeof(T);
    }
    template <class Container> void TransferSTLStyleArray(Container&, uint32_t = kNoTransferFlags) { m_Plain = false; }
    template <class Map> void TransferSTLStyleMap(Map&, uint32_t = kNoTransferFlags) { m_Plain = false; }
    void TransferTypeless(uint32_t*, const char*, uint32_t = kNoTransferFlags) { m_Plain = false; }
    void TransferTypelessData(uint32_t, void*, int = 1) { m_Plain = false; }

    bool IsPlain(size_t size) const { return m_Plain && m_Size == size; }

private:
    const uint8_t* m_Object;
    size_t m_Size = 0;
    bool m_Plain = true;
};

template <class T> constexpr bool IsFlaggedPlainWords()
{
    if constexpr (requires { SerializeTraits<T>::kIsPlainFloats; })
        return SerializeTraits<T>::kIsPlainFloats;
    else if constexpr (requires { T::kIsPlainWords; })
        return T::kIsPlainWords;
    else
        return false;
}

// True when T's bytes may be copied whole from a file of the running byte order.
template <class T> bool IsBulkReadable()
{
    if constexpr (!IsFlaggedPlainWords<T>())
        return false;
    else
    {
        static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                      "a type read whole must be trivially copyable");
        // A wrongly flagged type is read field by field, as an unflagged one.
        static const bool s_IsPlain = []
        {
            T object{};
            PlainWordsProbe probe(&object);
            SerializeTraits<T>::Transfer(object, probe);
            return probe.IsPlain(sizeof(T));
        }();
        return s_IsPlain;
    }
}
} // namespace streamed_binary_read_detail

class StreamedBinaryRead
{
public:
    explicit StreamedBinaryRead(uint32_t flags = kNoTransferInstructionFlags) : m_Flags(flags) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    // Exact-layout records always match the running class's versions.
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int) {}

    CachedReader& GetCachedReader() { return m_Reader; }
    // A pointer the caller's Transfer functions read (an owner's blob allocator).
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    void Align() { m_Reader.Align4Read(); }

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }

    template <class T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        if constexpr (requires { SerializeTraits<T>::kIsPlainFloats; })
        {
            // Floats in memory order: one bounds check for all of them when they lie in
            // the block, else the fields one by one as usual.
            static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0);
            // Read into a local and stored typed, so the store cannot alias the reader.
            T read;
            if (m_Reader.TryRead(&read, sizeof(T)))
            {
                if (m_Flags & kSwapEndianess)
                {
                    float* values = reinterpret_cast<float*>(&read);
                    for (size_t i = 0; i < sizeof(T) / sizeof(float); i++)
                        transfer_swap::SwapBytes(values[i]);
                }
                data = read;
                return;
            }
        }
        else if constexpr (streamed_binary_read_detail::IsFlaggedPlainWords<T>())
        {
            T read;
            if ((m_Flags & kSwapEndianess) == 0 && streamed_binary_read_detail::IsBulkReadable<T>() &&
                m_Reader.TryRead(&read, sizeof(T)))
            {
                data = read;
                return;
            }
        }
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // One byte 0 or 1; any other byte would be an invalid bool.
            uint8_t byte = 0;
            m_Reader.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Reader.Read(data);
            if (m_Flags & kSwapEndianess)
                transfer_swap::SwapBytes(data);
        }
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        uint32_t count = 0;
        if (!ReadCount(count, SerializeTraits<Element>::kIsBasicType ? sizeof(Element) : 1))
        {
            data.clear();
            return;
        }
        if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            streamed_binary_read_detail::ResizeContainer(data, count);
            if (data.size() != count)
            {
                // The allocation failed and was logged; leave the container empty.
                data.clear();
                return;
            }
        }
        if constexpr (SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>)
        {
            // Fixed-size basic elements: one block copy, then swap in place.
            if (count != 0)
                m_Reader.Read(streamed_binary_read_detail::WritableData(data), count * sizeof(Element));
            if constexpr (sizeof(Element) > 1)
            {
                if (m_Flags & kSwapEndianess)
                    for (auto& element : data)
                        transfer_swap::SwapBytes(element);
            }
        }
        else if constexpr (SerializeTraits<Element>::kIsBasicType)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        else
        {
            if constexpr (streamed_binary_read_detail::IsFlaggedPlainWords<Element>() &&
                          std::contiguous_iterator<typename Container::iterator>)
            {
                // Structures laid out as in the file: the whole array in one copy. A
                // record cut short is read element by element, reporting where it ends.
                if ((m_Flags & kSwapEndianess) == 0 && streamed_binary_read_detail::IsBulkReadable<Element>() &&
                    m_Reader.CanReadAhead(size_t(count) * sizeof(Element)))
                {
                    if (!ResizeTo(data, count))
                        return;
                    if (count != 0)
                        m_Reader.Read(streamed_binary_read_detail::WritableData(data), count * sizeof(Element));
                    return;
                }
            }
            ReadElements(data, count);
        }
    }

    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t = kNoTransferFlags)
    {
        uint32_t count = 0;
        data.clear();
        // A pair takes at least one byte, which bounds a damaged count.
        if (!ReadCount(count, 1))
            return;
        for (uint32_t i = 0; i < count && !m_Reader.IsOutOfBounds(); i++)
        {
            typename Map::key_type key{};
            typename Map::mapped_type value{};
            Transfer(key, "first");
            Transfer(value, "second");
            // insert, not operator[]: multimaps keep repeated keys, maps the first of them.
            data.insert(std::make_pair(std::move(key), std::move(value)));
        }
    }

    // Reads the 32-bit byte count; TransferTypelessData then reads the bytes.
    void TransferTypeless(uint32_t* size, const char*, uint32_t = kNoTransferFlags)
    {
        uint32_t count = 0;
        *size = ReadCount(count, 1) ? count : 0;
    }
    // Reads the bytes into data, or skips them when data is null, then aligns.
    void TransferTypelessData(uint32_t size, void* data, int elementSize = 1);

    // Only the StreamingInfo is transferred; the bytes stay in the resource file.
    void TransferResourceImage(ResourceImageKind, const char* name, StreamingInfo& info, void*, uint32_t, int,
                               const Orrery::Type*)
    {
        Transfer(info, name);
    }

    void ReadDirect(void* data, size_t size) { m_Reader.Read(data, size); }

private:
    template <class Container> bool ResizeTo(Container& data, size_t count)
    {
        streamed_binary_read_detail::ResizeContainer(data, count);
        if (data.size() == count)
            return true;
        // The allocation failed and was logged; leave the container empty.
        data.clear();
        return false;
    }

    // Non-basic elements take more memory than their bytes in the record, so a damaged
    // count could make a small record allocate count times the element's size. An
    // array whose memory fits in the bytes left is sized at once; a larger one grows
    // as its elements are read and stops where the record ends, so a record never
    // costs more than a small multiple of its own size.
    template <class Container> void ReadElements(Container& data, uint32_t count)
    {
        typedef typename Container::value_type Element;
        size_t size = m_Reader.CanReadAhead(size_t(count) * sizeof(Element)) ? count : 0;
        size_t read = 0;
        do
        {
            size = std::min<size_t>(count, std::max<size_t>(size, std::max<size_t>(read * 2, 16)));
            if (!ResizeTo(data, size))
                return;
            auto element = data.begin();
            std::advance(element, read);
            for (; read < size; ++read, ++element)
            {
                Transfer(*element, "data");
                if (m_Reader.IsOutOfBounds())
                {
                    // Logged by the reader; the elements after the end are not kept.
                    data.clear();
                    return;
                }
            }
        } while (read < count);
    }

    // Reads a count and checks that count * minimumElementSize bytes remain.
    bool ReadCount(uint32_t& count, size_t minimumElementSize)
    {
        m_Reader.Read(count);
        if (m_Flags & kSwapEndianess)
            transfer_swap::SwapBytes(count);
        if (m_Reader.IsOutOfBounds())
        {
            count = 0;
            return false;
        }
        if (count != 0 && m_Reader.OutOfBoundsError(m_Reader.GetPosition(), size_t(count) * minimumElementSize))
            return RefuseCount(count);
        return true;
    }
    // Logs a count that does not fit the record; always false.
    static bool RefuseCount(uint32_t& count);

    uint32_t m_Flags;
    CachedReader m_Reader;
    void* m_UserData = nullptr;
};
