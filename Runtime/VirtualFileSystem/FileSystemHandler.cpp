/*
 * Turns path and open-file requests into calls on pluggable handlers and supplies the helpers
 * those handlers share. A FileEntryData carries a path, a handler for path matters, a handler for
 * the open file and the open handle; copying, assigning and destroying an entry call back into its
 * path handler. FileSystemHandler's defaults let a handler implement a subset of the interface.
 * IFileAdapter puts an existing IFile behind an entry, whose calls then pass through entry_ifile
 * to the object in m_Handle, so Open has to come first. HandlerChain stacks several handlers and
 * offers each request to the latest one first.
 */
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <cstring>

FileErrorCode FileErrorFromErrno(int error)
{
    switch (error)
    {
    case 0:
        return kFileErrorNone;
    case ENOENT:
        return kFileErrorNotFound;
    case EPERM:
    case EACCES:
        return kFileErrorAccessDenied;
    case EXDEV:
        return kFileErrorCrossDevice;
    default:
        return kFileErrorFailed;
    }
}

bool IsSkippedByEnumerationFlags(const char* path, bool isFolder, bool isHidden, FileEnumerationFlag flags)
{
    // A path without a slash is its own last component. One that ends in a slash yields an empty
    // name, which is why the checks below must cope with length 0.
    const char* slash = strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t length = strlen(name);
    if (isFolder)
    {
        if ((flags & kEnumSkipHiddenFolders) && isHidden)
            return true;
        // The plain and hidden flags cover separate sets: with kEnumSkipFolders alone a hidden
        // folder is still listed, so leaving out every folder takes both flags. Files follow the
        // same split.
        if ((flags & kEnumSkipFolders) && !isHidden)
            return true;
    }
    else
    {
        if ((flags & kEnumSkipHiddenFiles) && isHidden)
            return true;
        if ((flags & kEnumSkipFiles) && !isHidden)
            return true;
        if ((flags & kEnumSkipTempFiles) && EndsWithCaseInsensitive(name, length, ".tmp", 4))
            return true;
    }
    if (flags & kEnumSkipIgnoredNames)
    {
        // Applies to files and folders alike. Requiring length 3 makes "cvs" match as a whole
        // name, so "cvsroot" stays listed, and the length > 0 test keeps name[length - 1] from
        // reading before an empty name.
        if (name[0] == '.' || (length == 3 && StrNICmp(name, "cvs", 3) == 0) || (length > 0 && name[length - 1] == '~'))
            return true;
    }
    return false;
}

// An offset from kFileOriginEnd counts backwards: length 100 with offset 10 gives 90, and offset
// -10 gives 110. From kFileOriginCurrent, position 5 with offset -6 would be -1 and returns false.
// Origins other than these two count from the start. The builtins store the wrapped value even on
// overflow, so target is meaningful only after a true return.
bool ResolveSeekTarget(uint64_t position, uint64_t length, int64_t offset, FileOrigin origin, uint64_t& target)
{
    // The checked builtins compute exactly, so a target below zero or past 64 bits overflows.
    if (origin == kFileOriginEnd)
        return !__builtin_sub_overflow(length, offset, &target);
    if (origin == kFileOriginCurrent)
        return !__builtin_add_overflow(position, offset, &target);
    return !__builtin_add_overflow(uint64_t(0), offset, &target);
}

void AppendFileEntryInfo(FileEntryInfoList& list, const core::string& path, bool isFolder, DateTime lastModified,
                         FileEnumerationFlag flags, const char* handlerName)
{
    // Passing false for isHidden means the two hidden-skipping flags have no effect here.
    // Filtering comes before the length check, so an entry the caller did not want raises no
    // warning.
    if (IsSkippedByEnumerationFlags(path.c_str(), isFolder, false, flags))
        return;
    if (path.size() > kFileEntryMaxPathLength)
    {
        WarningStringMsg("%s file system: \"%.64s...\" is too long to list", handlerName, path.c_str());
        return;
    }
    // The element is added only once the path is known to fit, so the list never gains a
    // half-filled entry.
    FileEntryInfo& info = list.emplace_back();
    // The extra byte is the terminator: the longest accepted path, 1039 characters, fills the
    // 1040-byte buffer exactly.
    memcpy(info.path, path.c_str(), path.size() + 1);
    info.lastModified = lastModified;
    info.isDirectory = isFolder;
    info.isSymLink = false;
    info.isHidden = false;
}

// ---------------------------------------------------------------------------
// FileEntryData

FileEntryData::FileEntryData()
    : m_Handler(nullptr), m_FileHandler(nullptr), m_Handle(nullptr), m_LastError(kFileErrorNone)
{
    memset(m_Path, 0, sizeof(m_Path));
}

FileEntryData::FileEntryData(const FileEntryData& other)
{
    CopyFrom(other);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Without this check a self-assignment would have the handler destroy the entry's state and
    // then copy from that same entry.
    if (this == &other)
        return *this;
    // The old handler must be called before CopyFrom overwrites m_Handler, since afterwards
    // nothing here could reach it.
    if (m_Handler)
        m_Handler->DestroyFileEntry(*this);
    CopyFrom(other);
    return *this;
}

FileEntryData::~FileEntryData()
{
    // Only the path handler is told. An entry made by IFileAdapter has none, so destroying it does
    // not free the adapter; Close does that.
    if (m_Handler)
        m_Handler->DestroyFileEntry(*this);
}

void FileEntryData::CopyFrom(const FileEntryData& other)
{
    memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_FileHandler = other.m_FileHandler;
    m_Handle = nullptr;
    m_LastError = kFileErrorNone;
    // Runs last so that the handler sees the copied path and a closed entry, and can replace the
    // copied m_FileHandler. HandlerChain does so, pointing it back at itself.
    if (m_Handler)
        m_Handler->InitializeFileEntry(*this);
}

// Changes the path alone; handlers and any open handle stay as they were. The argument must not
// point into m_Path, because memcpy does not allow overlapping ranges.
bool FileEntryData::SetPath(const char* path)
{
    if (path == nullptr)
        path = "";
    const size_t length = strlen(path);
    // 1039 characters are accepted and 1040 refused, which leaves room for the terminator.
    if (length > kFileEntryMaxPathLength)
    {
        ErrorStringMsg("Path refused: %zu characters is longer than the %d a file entry holds (\"%.64s...\")", length,
                       int(kFileEntryMaxPathLength), path);
        m_Path[0] = '\0';
        return false;
    }
    memcpy(m_Path, path, length + 1);
    return true;
}

// ---------------------------------------------------------------------------
// FileSystemHandler defaults

bool FileSystemHandler::Parent(const FileEntryData&, core::string&)
{
    return false;
}
// Null stands for "no answer"; HandlerChain::Filename moves on when it gets one.
const char* FileSystemHandler::Filename(const FileEntryData&)
{
    return nullptr;
}
// False together with kFileErrorNotSupported separates "cannot tell" from a real "no", so a caller
// that cares has to look at m_LastError as well.
bool FileSystemHandler::IsHidden(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::IsSymLink(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::IsReadOnly(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
DateTime FileSystemHandler::LastModified(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return DateTime();
}
bool FileSystemHandler::IsLocked(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
// Returns without touching hash or m_LastError, so callers must not use hash after false.
bool FileSystemHandler::HasFastHash(FileEntryData&, Hash128&)
{
    return false;
}
bool FileSystemHandler::SetFlags(FileEntryData&, uint32_t, uint32_t)
{
    return false;
}
bool FileSystemHandler::CreateAsFile(FileEntryData&)
{
    return false;
}
bool FileSystemHandler::MoveToTrash(FileEntryData& entry)
{
    Delete(entry, true);
    return true;
}
bool FileSystemHandler::Target(FileEntryData& entry, FileSystemEntry&)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
// The error goes on the source entry; the destination's m_LastError is left alone. AtomicMove does
// the same.
bool FileSystemHandler::Copy(FileEntryData& from, FileEntryData&)
{
    from.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::AtomicMove(FileEntryData& from, FileEntryData&)
{
    from.m_LastError = kFileErrorNotSupported;
    return false;
}
OrreryGUID FileSystemHandler::GetAssetGUID(FileEntryData&)
{
    return OrreryGUID();
}
bool FileSystemHandler::MakeLocal(FileEntryData& entry, bool)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::Touch(FileEntryData& entry)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::CreateFileWithContentAtomically(FileEntryData& entry, const void*, uint64_t)
{
    entry.m_LastError = kFileErrorNotSupported;
    return false;
}
bool FileSystemHandler::CanConvertToAbsolutePath(const char*) const
{
    return false;
}

// ---------------------------------------------------------------------------
// entry_ifile

namespace entry_ifile
{
// On a closed entry the null test short-circuits and *read is not written, so callers must check
// the return value before using the count. The other reads and writes here behave alike.
bool Read(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Read(position, size, buffer, read);
}

bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* read)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Read(size, buffer, read);
}

bool Write(FileEntryData& entry, uint64_t position, uint64_t size, const void* source, uint64_t* written)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Write(position, size, source, written);
}

bool Write(FileEntryData& entry, uint64_t size, const void* source, uint64_t* written)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Write(size, source, written);
}

bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->Seek(offset, origin);
}

// A result of 0 can mean the start of the file or a closed entry.
uint64_t Position(FileEntryData& entry)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr ? file->Position() : 0;
}

bool SetLength(FileEntryData& entry, uint64_t length)
{
    IFile* file = OpenFileOf(entry);
    return file != nullptr && file->SetLength(length);
}
} // namespace entry_ifile

// ---------------------------------------------------------------------------
// IFileAdapter

FileEntryData IFileAdapter::CreateFileSystemEntry(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    entry.m_FileHandler = ORRERY_NEW(IFileAdapter, label)(label, file, ownsFile);
    return entry;
}

bool IFileAdapter::Open(FileEntryData& entry, FilePermission, FileAutoBehavior)
{
    // Nothing is opened here: the IFile becomes reachable by the entry_ifile calls, and the
    // requested permission is not applied to it.
    entry.m_Handle = m_File;
    return true;
}

uint64_t IFileAdapter::Size(FileEntryData& entry)
{
    IFile* file = entry_ifile::OpenFileOf(entry);
    return file != nullptr ? file->Size() : 0;
}

bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    // A borrowed file is neither closed nor deleted, stays with its owner, and Close then reports
    // true. For an owned file the result is saved before the object is deleted.
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        ORRERY_DELETE(m_File, m_Label);
    }
    entry.m_Handle = nullptr;
    // Cleared because the adapter is about to be deleted; the entry therefore cannot be opened
    // again through it.
    entry.m_FileHandler = nullptr;
    IFileAdapter* self = this;
    // The label is copied out first because m_Label belongs to the object being deleted. No member
    // may be touched after the delete, so the return value is a local too.
    const MemLabelId label = m_Label;
    ORRERY_DELETE(self, label);
    return result;
}

// ---------------------------------------------------------------------------
// HandlerChain

void HandlerChain::PushHandler(FileSystemHandler* handler)
{
    // Refused here because the walks over m_Handlers call through each pointer without a null
    // test. Handlers must outlive their use by the chain, which does not delete them.
    if (handler == nullptr)
    {
        ErrorString("HandlerChain: a null handler cannot be added");
        return;
    }
    m_Handlers.push_back(handler);
}

// Walks from the last pushed handler; the first true answer wins.
#define ORRERY_CHAIN_FIRST_TRUE(call)                                                                                  \
    for (size_t i = m_Handlers.size(); i-- > 0;)                                                                       \
    {                                                                                                                  \
        if (m_Handlers[i]->call)                                                                                       \
            return true;                                                                                               \
    }                                                                                                                  \
    return false

// A handler that refuses may already have written to the entry, m_LastError included, before the
// next is asked. The chain's own Read, Write and Seek return false, so I/O works only if the
// handler that opens the entry sets an m_FileHandler that can serve it.
bool HandlerChain::Open(FileEntryData& entry, FilePermission permission, FileAutoBehavior behavior)
{
    ORRERY_CHAIN_FIRST_TRUE(Open(entry, permission, behavior));
}
bool HandlerChain::CanHandle(const char* path) const
{
    ORRERY_CHAIN_FIRST_TRUE(CanHandle(path));
}
bool HandlerChain::IsAbsoluteFilePath(const char* path) const
{
    ORRERY_CHAIN_FIRST_TRUE(IsAbsoluteFilePath(path));
}
bool HandlerChain::Parent(const FileEntryData& entry, core::string& parent)
{
    ORRERY_CHAIN_FIRST_TRUE(Parent(entry, parent));
}
bool HandlerChain::SetFlags(FileEntryData& entry, uint32_t mask, uint32_t flags)
{
    ORRERY_CHAIN_FIRST_TRUE(SetFlags(entry, mask, flags));
}
bool HandlerChain::CreateAsFile(FileEntryData& entry)
{
    ORRERY_CHAIN_FIRST_TRUE(CreateAsFile(entry));
}
bool HandlerChain::CreateAsDir(FileEntryData& entry)
{
    ORRERY_CHAIN_FIRST_TRUE(CreateAsDir(entry));
}
// Stops at the first handler that reports success, so an item with the same path in an
// earlier-pushed handler remains and can become visible afterwards.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive)
{
    ORRERY_CHAIN_FIRST_TRUE(Delete(entry, recursive));
}
bool HandlerChain::Exists(FileEntryData& entry)
{
    ORRERY_CHAIN_FIRST_TRUE(Exists(entry));
}
bool HandlerChain::Target(FileEntryData& entry, FileSystemEntry& target)
{
    ORRERY_CHAIN_FIRST_TRUE(Target(entry, target));
}
// One handler answering true is enough, whether or not it is the one FirstExisting would pick.
bool HandlerChain::IsLocked(FileEntryData& entry)
{
    ORRERY_CHAIN_FIRST_TRUE(IsLocked(entry));
}
bool HandlerChain::Lock(FileEntryData& entry, FileLockMode mode)
{
    ORRERY_CHAIN_FIRST_TRUE(Lock(entry, mode));
}
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to)
{
    ORRERY_CHAIN_FIRST_TRUE(Copy(from, to));
}
bool HandlerChain::AtomicMove(FileEntryData& from, FileEntryData& to)
{
    ORRERY_CHAIN_FIRST_TRUE(AtomicMove(from, to));
}
bool HandlerChain::HasFastHash(FileEntryData& entry, Hash128& hash)
{
    ORRERY_CHAIN_FIRST_TRUE(HasFastHash(entry, hash));
}
bool HandlerChain::MakeLocal(FileEntryData& entry, bool flag)
{
    ORRERY_CHAIN_FIRST_TRUE(MakeLocal(entry, flag));
}
#undef ORRERY_CHAIN_FIRST_TRUE

core::string HandlerChain::ToAbsolute(const char* path) const
{
    const core::string input(path ? path : "");
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string result = m_Handlers[i]->ToAbsolute(path);
        // An unchanged path is read as "not mine". A handler that recognises a path but returns it
        // as given is passed over, and an earlier-pushed one may still rewrite it.
        if (result != input)
            return result;
    }
    return input;
}

void HandlerChain::InitializeFileEntry(FileEntryData& entry)
{
    // Both roles go to the chain, so later path calls walk the handlers. Since CopyFrom calls this
    // as well, a copy starts from the chain even if Open had given the original another file
    // handler.
    entry.m_Handler = this;
    entry.m_FileHandler = this;
}

const char* HandlerChain::Filename(const FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (const char* name = m_Handlers[i]->Filename(entry))
            return name;
    }
    return nullptr;
}

OrreryGUID HandlerChain::GetAssetGUID(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        const OrreryGUID guid = m_Handlers[i]->GetAssetGUID(entry);
        if (guid.IsValid())
            return guid;
    }
    return OrreryGUID();
}

bool HandlerChain::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, void** context,
                             FileEnumerationFlag flags)
{
    bool any = false;
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(path, list, recursive, context, flags);
    return any;
}

// Picks the handler whose view of the path counts, so attributes come from the item that hides the
// others. Say the last pushed handler has a file "a" and an earlier one a folder "a": IsDir must
// be false, whereas a first-true walk would return the folder's true.
FileSystemHandler* HandlerChain::FirstExisting(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    }
    return nullptr;
}

bool HandlerChain::IsDir(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsDir(entry);
}
bool HandlerChain::IsHidden(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsHidden(entry);
}
bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr && handler->IsSymLink(entry);
}
DateTime HandlerChain::LastModified(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr ? handler->LastModified(entry) : DateTime();
}
// Returns 0 for a missing entry as well as an empty file; Exists tells them apart.
uint64_t HandlerChain::Size(FileEntryData& entry)
{
    FileSystemHandler* handler = FirstExisting(entry);
    return handler != nullptr ? handler->Size(entry) : 0;
}
