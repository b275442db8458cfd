/*
 * Reads a whole file into one 16-byte-aligned buffer that the object owns until destruction. A
 * missing or empty file leaves null data and size 0, while a failed read keeps the full size.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

ResourceImage::ResourceImage(const core::string& path) : m_Data(nullptr), m_Size(0)
{
    FileSystemEntry entry(path.c_str());
    m_Size = entry.Exists() ? static_cast<size_t>(entry.Size()) : 0;
    if (m_Size == 0)
        return;
    m_Data = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemResource, m_Size, 16));
    FileAccessor file;
    uint64_t read = 0;
    const bool ok = file.Open(path.c_str(), kFilePermissionRead) && file.Read(0, m_Size, m_Data, &read);
    if (!ok || read != m_Size)
    {
        ErrorString("Resource image couldn't be loaded completely");
        // The part that was read stays; the rest is zeros rather than uninitialised memory.
        const size_t valid = read < m_Size ? static_cast<size_t>(read) : 0;
        // If 60 of 100 bytes arrived, bytes 60 to 99 are cleared; a failed open leaves read at 0
        // and clears everything.
        memset(m_Data + valid, 0, m_Size - valid);
    }
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        ORRERY_FREE(kMemResource, m_Data);
}
