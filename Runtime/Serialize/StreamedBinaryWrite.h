#pragma once
// Writes a record in the exact layout StreamedBinaryRead reads, through a CachedWriter:
//
//   BlockMemoryCacheWriter sink(kMemTempAlloc);
//   StreamedBinaryWrite transfer;
//   transfer.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
//   object->VirtualRedirectTransfer(transfer);
//   transfer.GetCachedWriter().CompleteWriting();
//
// With kSwapEndianess every value is written big-endian.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferSwap.h"

#include <cstdint>
#include <type_traits>

// Platform and sub-target a write is made for; passed through for classes that vary by target.
struct StreamedBinaryWriteTarget
{
    int platform;
    int subTarget;
};
constexpr StreamedBinaryWriteTarget kBuildNoTarget = {-2, 0};

class StreamedBinaryWrite
{
public:
    StreamedBinaryWrite() : m_Flags(kNoTransferInstructionFlags), m_Target(kBuildNoTarget) {}

    CachedWriter& Init(uint32_t flags, StreamedBinaryWriteTarget target)
    {
        m_Flags = flags;
        m_Target = target;
        return m_Writer;
    }

    uint32_t GetFlags() const { return m_Flags; }
    StreamedBinaryWriteTarget GetBuildTarget() const { return m_Target; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int) {}

    CachedWriter& GetCachedWriter() { return m_Writer; }
    // A pointer the caller's Transfer functions read (an owner's blob allocator).
    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* userData) { m_UserData = userData; }

    void Align() { m_Writer.Align4Write(); }

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }

    template <class T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            const uint8_t byte = data ? 1 : 0;
            m_Writer.Write(byte);
        }
        else
        {
            T value = data;
            if (m_Flags & kSwapEndianess)
                transfer_swap::SwapBytes(value);
            m_Writer.Write(value);
        }
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        uint32_t count = uint32_t(data.size());
        TransferBasicData(count);
        if constexpr (SerializeTraits<Element>::kIsBasicType && !std::is_same_v<Element, bool>)
        {
            // Fixed-size basic elements in file order go out as one block.
            if (sizeof(Element) == 1 || (m_Flags & kSwapEndianess) == 0)
            {
                if (count != 0)
                    m_Writer.Write(&data[0], size_t(count) * sizeof(Element));
            }
            else
            {
                for (auto& element : data)
                    TransferBasicData(element);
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
        uint32_t count = uint32_t(data.size());
        TransferBasicData(count);
        for (auto& pair : data)
        {
            typename Map::key_type key = pair.first; // keys of sorted maps are const
            Transfer(key, "first");
            Transfer(pair.second, "second");
        }
    }

    void TransferTypeless(uint32_t* size, const char*, uint32_t = kNoTransferFlags) { TransferBasicData(*size); }
    void TransferTypelessData(uint32_t size, const void* data, int elementSize = 1)
    {
        const size_t bytes = size_t(size) * size_t(elementSize > 0 ? elementSize : 1);
        if (bytes != 0 && data != nullptr)
            m_Writer.Write(data, bytes);
        m_Writer.Align4Write();
    }

    // Only the StreamingInfo is transferred; the bytes stay in the resource file.
    void TransferResourceImage(ResourceImageKind, const char* name, StreamingInfo& info, void*, uint32_t, int,
                               const Orrery::Type*)
    {
        Transfer(info, name);
    }

private:
    uint32_t m_Flags;
    StreamedBinaryWriteTarget m_Target;
    CachedWriter m_Writer;
    void* m_UserData = nullptr;
};
