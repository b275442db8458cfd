#pragma once
// One resource file loaded whole into memory; a serialized file owns its images
// through its ResourceImageGroup and deletes them with itself.
//
//   ResourceImage* image = ORRERY_NEW(ResourceImage, kMemResource)(core::string("Data/level0.resS"));
//   const uint8_t* bytes = image->GetImageData(offset);   // null past the end
//
// A field whose bytes live in such a file serializes only where they are:
//
//   StreamingInfo info;
//   transfer.TransferResourceImage(kStreamingResourceImage, "m_StreamData", info, data, size, 1, type);
#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/String.h"

// Index into a ResourceImageGroup, by the resource file's extension.
enum ResourceImageKind : int32_t
{
    kGPUResourceImage = 0,      // "resG"
    kResourceImage = 1,         // "res"
    kStreamingResourceImage = 2 // "resS"
};

// Where a block of bytes lies in a resource file.
struct StreamingInfo
{
    DECLARE_SERIALIZE(StreamingInfo)

public:
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;
};

// Inline so that every transfer kind instantiates it where used.
template <class TransferFunction> void StreamingInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(offset, "offset");
    transfer.Transfer(size, "size");
    transfer.Transfer(path, "path");
}

class ResourceImage
{
public:
    explicit ResourceImage(const core::string& path);
    ~ResourceImage();
    ResourceImage(const ResourceImage&) = delete;
    ResourceImage& operator=(const ResourceImage&) = delete;

    // Null when offset lies past the image.
    uint8_t* GetImageData(size_t offset) const { return offset < m_Size ? m_Data + offset : nullptr; }
    size_t GetImageSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};
