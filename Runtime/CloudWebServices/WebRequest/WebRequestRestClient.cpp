#include "Runtime/CloudWebServices/WebRequest/WebRequestRestClient.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstring>

namespace OrreryEngine
{
namespace CloudWebService
{
// Forwards a response body to the client's downloader until the client detaches it.
class WebRequestDownloadHandler : public DownloadHandler
{
public:
    explicit WebRequestDownloadHandler(RestDownloader* downloader) : m_Downloader(downloader) {}

    // Acquire: a detach seen here means the downloader may be gone.
    bool Detached() const { return m_Detached.load(std::memory_order_acquire); }
    void Detach() { m_Detached.store(true, std::memory_order_release); }

    uint32_t OnReceiveData(const void* bytes, uint32_t length) override
    {
        if (Detached())
            return 0;
        m_ReceivedBytes.fetch_add(length, std::memory_order_relaxed);
        m_Downloader->OnReceiveData(bytes, length);
        return length;
    }
    void OnReceiveContentLength(uint64_t length) override
    {
        if (Detached())
            return;
        m_ContentLength.store(length, std::memory_order_relaxed);
        m_Downloader->OnReceiveContentLength(length);
    }
    void OnCompleteContent() override
    {
        if (Detached())
            return;
        m_Done.store(true, std::memory_order_release);
        m_Downloader->OnCompleteContent();
    }
    void OnAbort() override
    {
        if (!Detached())
            m_Downloader->OnAbort();
    }
    const uint8_t* GetBytes() override { return nullptr; }
    uint64_t GetMemorySize() override { return GetReceivedBytes(); }
    uint64_t GetLength() override { return GetReceivedBytes(); }
    float GetProgress() override
    {
        if (IsDone())
            return 1.0f;
        const uint64_t announced = m_ContentLength.load(std::memory_order_relaxed);
        return announced != 0 ? float(double(GetReceivedBytes()) / double(announced)) : 0.5f;
    }

private:
    RestDownloader* m_Downloader;
    // Relaxed: a progress value of its own.
    std::atomic<uint64_t> m_ContentLength{0};
    // Release/acquire: see Detached().
    std::atomic<bool> m_Detached{false};
};

// Sends its own copy of the client's body.
class WebRequestUploadHandler : public UploadHandler
{
public:
    WebRequestUploadHandler(const void* bytes, size_t length) : m_Length(length)
    {
        m_Block = static_cast<uint8_t*>(ORRERY_MALLOC_ALIGNED(kMemDefault, length, 16));
        if (m_Block != nullptr)
            std::memcpy(m_Block, bytes, length);
    }
    ~WebRequestUploadHandler() override { ORRERY_FREE(kMemDefault, m_Block); }

    void Reset() override { m_Sent.store(0, std::memory_order_relaxed); }
    uint64_t TransmitBytes(void* destination, size_t elementSize, size_t count) override
    {
        if (m_Block == nullptr || m_Length == 0)
            return SIGNAL_ABORT;
        const uint64_t sent = GetBytesSent();
        if (sent >= m_Length)
            return 0;
        const uint64_t n = std::min<uint64_t>(uint64_t(elementSize) * count, m_Length - sent);
        std::memcpy(destination, m_Block + sent, size_t(n));
        m_Sent.fetch_add(n, std::memory_order_relaxed);
        return n;
    }
    const void* GetUploadData(size_t* length) override
    {
        const uint64_t sent = GetBytesSent();
        if (m_Block == nullptr || sent >= m_Length)
        {
            *length = 0;
            return nullptr;
        }
        *length = size_t(m_Length - sent);
        return m_Block + sent;
    }
    void ConsumeUploadData(size_t length) override { m_Sent.fetch_add(length, std::memory_order_relaxed); }
    uint64_t GetNumBytesLeft() override
    {
        const uint64_t sent = GetBytesSent();
        return sent >= m_Length ? 0 : m_Length - sent;
    }
    const uint8_t* GetBytes() override { return m_Block; }
    uint64_t GetBytesSent() override { return m_Sent.load(std::memory_order_relaxed); }
    float GetProgress() override { return m_Length == 0 ? 1.0f : float(double(GetBytesSent()) / double(m_Length)); }

private:
    uint8_t* m_Block = nullptr;
    uint64_t m_Length;
    // Relaxed: one writer (the transport's thread); pollers read a progress value.
    std::atomic<uint64_t> m_Sent{0};
};

// ---- Downloaders --------------------------------------------------------------------------

void RestDownloader::Finish(bool aborted)
{
    m_Aborted.store(aborted, std::memory_order_release);
    // release: the body written before is seen by whoever sees done.
    m_Done.store(true, std::memory_order_release);
    if (m_Listener != nullptr)
        m_Listener->OnRestDownloaderDone(*this);
}

void RestDownloader::OnCompleteContent()
{
    Finish(false);
}

void RestDownloader::OnAbort()
{
    Finish(true);
}

void RestDownloader::ClearDone()
{
    m_Done.store(false, std::memory_order_release);
    m_Aborted.store(false, std::memory_order_release);
}

RestFileDownloader::~RestFileDownloader()
{
    CloseFile();
}

void RestFileDownloader::CloseFile()
{
    if (m_Opened)
        m_File.Close();
    m_Opened = false;
}

bool RestFileDownloader::Initialize(const core::string& path)
{
    CloseFile();
    m_BytesWritten = 0;
    m_OpenFailed = false;
    m_FileCreated = false;
    m_Path = path;
    const core::string folder = DeleteLastPathNameComponentWithAnySlash(path);
    if (!folder.empty() && !CreateDirectoryRecursive(folder))
        return false;
    if (!CreateAsFileIfNotExists(path))
        return false;
    m_FileCreated = true;
    return true;
}

uint32_t RestFileDownloader::OnReceiveData(const void* bytes, uint32_t length)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Opened)
    {
        // Flag 8 keeps the file out of the device's backups.
        SetFileFlags(m_Path, 10, 10);
        // Written from the start and cut to what this response holds, so a shorter
        // body than an earlier file's leaves no old bytes behind.
        if (!m_File.Open(m_Path.c_str(), kFilePermissionWrite))
        {
            m_OpenFailed = true;
            return 0;
        }
        m_Opened = true;
    }
    uint64_t written = 0;
    m_File.Write(length, bytes, &written);
    m_BytesWritten += written;
    return uint32_t(written);
}

void RestFileDownloader::OnCompleteContent()
{
    if (m_FileCreated)
        CloseFile();
    Finish(false);
}

void RestFileDownloader::OnAbort()
{
    if (m_FileCreated)
        CloseFile();
    Finish(true);
}

// ---- The client -----------------------------------------------------------------------------

void WebRequestRestClient::SetRequestHeader(const core::string& name, const core::string& value)
{
    RestClient::SetRequestHeader(name, value);
    if (std::strcmp(name.c_str(), "Content-Type") == 0)
        m_ContentType = value;
}

void WebRequestRestClient::Cleanup()
{
    if (m_Request != nullptr)
        m_Request->Release();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
    {
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
    }
    m_Request = nullptr;
    m_UploadHandler = nullptr;
    m_DownloadHandler = nullptr;
}

bool WebRequestRestClient::Prepare()
{
    Cleanup();
    m_Status = 0;
    m_ResponseHeaders.Clear();
    m_Request = OrreryWebRequest::Create();
    if (m_Request == nullptr)
        return false;
    m_Request->SetUrl(core::string(m_Url.c_str(), m_Url.size(), kMemWebRequest));
    if (m_Data != nullptr && m_DataLength != 0)
    {
        m_UploadHandler = ORRERY_NEW(WebRequestUploadHandler, kMemWebRequest)(m_Data, m_DataLength);
        m_UploadHandler->SetContentType(m_ContentType);
    }
    if (m_Downloader != nullptr)
        m_DownloadHandler = ORRERY_NEW(WebRequestDownloadHandler, kMemWebRequest)(m_Downloader);
    m_Request->SetUploadHandler(m_UploadHandler);
    m_Request->SetDownloadHandler(m_DownloadHandler);
    return true;
}

bool WebRequestRestClient::Perform(int32_t method)
{
    if (!Prepare())
        return true;
    if (m_Request->IsModifiable())
        m_Request->SetMethod(method); // clears a custom method
    return Begin();
}

bool WebRequestRestClient::Begin()
{
    for (const HeaderHelper::Pair& pair : m_Headers)
        if (m_Request->IsModifiable())
            m_Request->SetRequestHeader(pair.first, pair.second, true); // refused headers are dropped
    return m_Request->Begin() != kWebErrorOK;
}

void WebRequestRestClient::Abort()
{
    if (m_Request != nullptr && m_Request->GetState() == kWebRequestStateInFlight)
        m_Request->Abort();
    Cleanup();
}

int WebRequestRestClient::GetResponseStatus()
{
    if (m_Status == 0 && m_Request != nullptr)
        m_Status = int(m_Request->GetResponseCode());
    return m_Status;
}

const WebRequestRestHeaderMap& WebRequestRestClient::GetResponseHeaders()
{
    if (m_Request != nullptr && m_Request->IsDone() && m_ResponseHeaders.Size() == 0)
        m_Request->CopyResponseHeaders(0, m_ResponseHeaders);
    return m_ResponseHeaders;
}
} // namespace CloudWebService
} // namespace OrreryEngine
