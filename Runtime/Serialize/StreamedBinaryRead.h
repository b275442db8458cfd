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
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferSwap.h"

#include <cstdint>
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
        streamed_binary_read_detail::ResizeContainer(data, count);
        if (data.size() != count)
        {
            // The allocation failed and was logged; leave the container empty.
            data.clear();
            return;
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
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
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
};
