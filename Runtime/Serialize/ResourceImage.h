#pragma once
// One resource file loaded whole into memory; a serialized file owns its images
// through its ResourceImageGroup and deletes them with itself.
//
//   ResourceImage* image = ORRERY_NEW(ResourceImage, kMemResource)(core::string("Data/level0.resS"));
//   const uint8_t* bytes = image->GetImageData(offset);   // null past the end
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/String.h"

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
