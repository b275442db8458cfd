#include "Modules/OrreryWebRequest/Implementations/TransportVFS.h"

#include "Modules/OrreryWebRequest/Public/WebRequestHandlers.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstring>

namespace transport_vfs_detail
{
// Both names are nine characters long, which UriToPath relies on when it skips 9.
bool IsLocalHost(const char* text)
{
    return StrNICmp(text, "localhost", 9) == 0 || StrNICmp(text, "127.0.0.1", 9) == 0;
}
} // namespace transport_vfs_detail

bool TransportVFS::CanHandleURI(const char* uri)
{
    if (uri == nullptr || StrNICmp(uri, "file://", 7) != 0)
        return false;
    const char* rest = uri + 7;
    if (rest[0] == '/')
        return rest[1] != '/';
    return transport_vfs_detail::IsLocalHost(rest);
}

core::string TransportVFS::UriToPath(const char* uri)
{
    if (StrNICmp(uri, "file://", 7) != 0)
        return core::string(uri);
    const char* rest = uri + 7;
    if (transport_vfs_detail::IsLocalHost(rest))
        rest += 9;
    return core::string(rest);
}

WebError TransportVFS::DoRequest(const TransportDoRequestArgs& args)
{
    if (m_Aborted.load(std::memory_order_relaxed))
        return kWebErrorAborted;
    if (args.method != 0)
        return kWebErrorInvalidMethod;
    const core::string path = UriToPath(args.url.c_str());
    FileAccessor file;
    if (!file.Open(path.c_str(), kFilePermissionRead))
    {
        m_Status = 404;
        return kWebErrorGenericHttpError;
    }
    m_Status = 200;
    uint64_t remaining = file.Size();
    DownloadHandler* handler = args.downloadHandler;
    if (handler != nullptr)
        handler->OnReceiveContentLength(remaining);
    dynamic_array<uint8_t> chunk(kMemWebRequest);
    chunk.resize_initialized(kChunkSize);
    while (remaining > 0)
    {
        uint64_t read = 0;
        // A failed or empty read leaves remaining above zero, which becomes kWebErrorReadError
        // below. An empty file skips the loop and succeeds.
        if (!file.Read(remaining < uint64_t(kChunkSize) ? remaining : uint64_t(kChunkSize), chunk.data(), &read) ||
            read == 0)
            break;
        // Checked after the read so that a chunk is not delivered once an abort is seen.
        if (m_Aborted.load(std::memory_order_relaxed))
        {
            file.Close();
            return kWebErrorAborted;
        }
        if (handler != nullptr && handler->OnReceiveData(chunk.data(), uint32_t(read)) < read)
            m_Aborted.store(true, std::memory_order_relaxed);
        remaining -= read;
    }
    file.Close();
    return remaining == 0 ? kWebErrorOK : kWebErrorReadError;
}
