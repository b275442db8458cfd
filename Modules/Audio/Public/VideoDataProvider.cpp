/*
 * Presents a byte window of a file as if it were a file of its own, with offsets counted from the
 * window's start. Init opens the file and fixes the window; the reads then clamp to its size and
 * return 0 at or past its end.
 */
#include "Modules/Audio/Public/VideoDataProvider.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/File.h"
#include "Runtime/File/FileUtilities.h"

#include <algorithm>

VideoDataFileProvider::~VideoDataFileProvider()
{
    ReleaseFile();
}

void VideoDataFileProvider::ReleaseFile()
{
    if (m_File == nullptr)
        return;
    m_File->Close();
    ORRERY_DELETE(m_File, kMemVideo);
}

bool VideoDataFileProvider::Init(const char* path, uint64_t offset, uint64_t size)
{
    ReleaseFile();
    // Cleared first, so that after a failed open both reads see an empty window.
    m_Size = 0;
    m_File = ORRERY_NEW_ALIGNED(File, kMemVideo, 16)();
    const core::string absolute = PathToAbsolutePath(core::string(path != nullptr ? path : ""));
    if (!m_File->Open(absolute, File::kReadPermission, File::kAutoBehavior))
        return false;
    // Size 0 means up to the end of the file: offset 200 in 1000 bytes gives 800.
    if (size == 0)
    {
        const uint64_t length = m_File->GetFileLength();
        // An offset beyond the end leaves an empty window rather than a wrapped size.
        size = length > offset ? length - offset : 0;
    }
    m_Size = size;
    m_Offset = offset;
    m_Path = absolute;
    // Needs m_Offset already set. Without it GetPosition would subtract a nonzero offset from a
    // position before the window and wrap to a huge value.
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t position = GetPosition();
    if (position >= m_Size)
        return 0;
    return m_File->Read(buffer, size_t(std::min(m_Size - position, size)));
}

uint64_t VideoDataFileProvider::Read(uint64_t offset, uint64_t size, void* buffer)
{
    if (m_File == nullptr || offset >= m_Size)
        return 0;
    return m_File->Read(m_Offset + offset, buffer, size_t(std::min(m_Size - offset, size)));
}

bool VideoDataFileProvider::Seek(uint64_t offset)
{
    if (m_File == nullptr)
        return false;
    char unused = 0; // a read of zero bytes only moves the position
    m_File->Read(m_Offset + offset, &unused, 0);
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    return m_File != nullptr ? m_File->GetPosition() - m_Offset : 0;
}
