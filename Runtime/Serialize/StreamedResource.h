#pragma once
// A serialized reference to a byte range of a resource file.
//
//   StreamedResource data;                   // a field of a texture or a clip
//   transfer.Transfer(data, "m_StreamData");
//   command.fileName = data.m_Source; command.offset = data.m_Offset; command.size = data.m_Size;
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct StreamedResource
{
    DECLARE_SERIALIZE(StreamedResource)

public:
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    bool operator==(const StreamedResource& other) const
    {
        return m_Offset == other.m_Offset && m_Size == other.m_Size && m_Source == other.m_Source;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};

// Defined here so every transfer kind instantiates it where used. It holds no
// object references, so a reference-remapping kind visits nothing of it.
template <class TransferFunction> void StreamedResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Source, "m_Source");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Size, "m_Size");
}
