/*
 * Gives callers a file handle that remembers its position, built on a heap-allocated entry and
 * accessor. Opening by path first makes the path absolute, then hands an entry to the shared open
 * routine, which drops whatever the handle held before. Entry and accessor are created and freed
 * as a pair, and reads and writes refuse to run unless both exist. The current directory helpers
 * do not touch that state; one of them is registered to reset the directory when the runtime
 * cleans up.
 */
#include "Runtime/File/File.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemHandler.h"

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0) {}

File::~File()
{
    if (m_Accessor != nullptr)
        Close();
}

bool File::Open(const core::string& path, Permission permission, uint32_t behavior)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
    {
        ErrorStringMsg("Opening file '%s' failed: the file system is not running", path.c_str());
        Release();
        return false;
    }
    const core::string absolute = fileSystem->ToAbsolute(path.c_str());
    return OpenFileSystemEntry(FileSystemEntry(absolute.c_str()), permission, behavior);
}

bool File::OpenFileSystemEntry(const FileSystemEntry& entry, Permission permission, uint32_t behavior)
{
    if (m_Accessor != nullptr)
        m_Accessor->Close();
    Release();

    // The entry is copied because the one passed in may be short-lived: Open hands over a
    // temporary.
    m_Entry = ORRERY_NEW(FileSystemEntry, kMemResource)(entry);
    m_Accessor = ORRERY_NEW(FileAccessor, kMemResource)();

    const FileAutoBehavior passed = FileAutoBehavior(behavior & kAutoBehavior);
    // Five attempts mean at most four pauses, so 0.8 seconds of sleep on the calling thread before
    // the open is given up.
    const int attempts = (behavior & kRetryOnOpenFail) ? kOpenAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        if (m_Accessor->Open(*m_Entry, permission, passed))
            return true;
    }
    // Closing here frees both objects again, so IsValid is false after a failed open.
    Close();
    return false;
}

bool File::Close()
{
    bool closed = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        message += m_Entry != nullptr ? m_Entry->Path() : "";
        ErrorString(message.c_str());
        closed = false;
    }
    Release();
    return closed;
}

void File::Release()
{
    // The accessor is closed (or was never opened) here; its destructor's Close is harmless.
    if (m_Accessor != nullptr)
        ORRERY_DELETE(m_Accessor, kMemResource);
    if (m_Entry != nullptr)
        ORRERY_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    m_Position = 0;
}

size_t File::Read(uint64_t position, void* buffer, size_t count)
{
    if (!IsValid() || buffer == nullptr)
        return 0;
    uint64_t read = 0;
    if (!m_Accessor->Read(position, count, buffer, &read))
        read = 0;
    // A handler must never claim more than was asked for; clamp so callers never overrun.
    if (read > count)
        read = count;
    // The position follows the offset passed in, not the old position: a read at 100 that yields 5
    // bytes leaves 105, and a failed one leaves 100.
    m_Position = position + read;
    return size_t(read);
}

size_t File::Read(void* buffer, size_t count)
{
    return Read(m_Position, buffer, count);
}

bool File::Write(const void* buffer, size_t count)
{
    if (!IsValid() || (buffer == nullptr && count != 0))
        return false;
    uint64_t written = 0;
    const bool ok = m_Accessor->Write(m_Position, count, buffer, &written);
    if (!ok)
        written = 0;
    // A successful but short write still moves the position by what was written, though the result
    // is false.
    m_Position += written;
    return ok && written == count;
}

uint64_t File::GetFileLength()
{
    return m_Entry != nullptr ? m_Entry->Size() : 0;
}

core::string File::GetCurrentDirectory()
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem != nullptr ? fileSystem->CurrentDirectory() : LocalFileSystemHandler::CurrentDirectory();
}

void File::SetCurrentDirectory(const core::string& path)
{
    LocalFileSystemHandler::SetCurrentDirectory(path.c_str());
}

void File::CleanupClass()
{
    LocalFileSystemHandler::SetCurrentDirectory("");
}

namespace file_registration
{
void CleanupFileClass(void*)
{
    File::CleanupClass();
}
static RegisterRuntimeInitializeAndCleanup s_FileClassRegistration(nullptr, CleanupFileClass,
                                                                   kRuntimeInitializeOrderDefault);
} // namespace file_registration
