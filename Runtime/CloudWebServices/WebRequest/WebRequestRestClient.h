#pragma once
// The REST client of the engine's own services: one web request per call, its
// body copied at preparation, the response body passed to a RestDownloader
// (discarded, or written to a file by RestFileDownloader).
//
//   WebRequestRestClient client;
//   RestFileDownloader file;
//   file.Initialize("Cache/config");                 // creates the folder and the file
//   client.SetUrl("https://example.com/config");
//   client.SetRequestHeader("Content-Type", "application/json");
//   client.SetData(body, length);                    // not owned: copied when a request is made
//   client.SetDownloader(&file);
//   if (client.PerformPost()) ...                    // true: could not start
//   while (!client.IsDone()) ...                     // or wait for the downloader's listener
//   int status = client.GetResponseStatus();
//   client.Cleanup();
//
// Threads: a client and its downloader belong to one thread at a time (the
// services' worker or the main thread). The handlers forward on the transport's
// report threads and background workers, so a downloader's completion and its
// listener run there; a client that lets go of its handler detaches it first.
#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <atomic>
#include <cstdint>

namespace OrreryEngine
{
namespace CloudWebService
{
class RestDownloader;

class IRestDownloaderListener
{
public:
    virtual ~IRestDownloaderListener() {}
    virtual void OnRestDownloaderDone(RestDownloader& downloader) = 0;
};

// Receives a response body; the default consumes and discards it.
class RestDownloader
{
public:
    virtual ~RestDownloader() {}
    virtual uint32_t OnReceiveData(const void*, uint32_t length) { return length; }
    virtual void OnReceiveContentLength(uint64_t) {}
    virtual void OnCompleteContent();
    virtual void OnAbort();
    virtual bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    virtual bool IsAborted() const { return m_Aborted.load(std::memory_order_acquire); }
    virtual void ClearDone();

    void SetListener(IRestDownloaderListener* listener) { m_Listener = listener; }

protected:
    void Finish(bool aborted);

    // Release/acquire: the body written before done is seen by whoever reads done.
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Aborted{false};
    IRestDownloaderListener* m_Listener = nullptr;
};

// Writes the body to a file, created with its folders by Initialize.
class RestFileDownloader : public RestDownloader
{
public:
    ~RestFileDownloader() override;
    virtual bool Initialize(const core::string& path);

    uint32_t OnReceiveData(const void* bytes, uint32_t length) override;
    void OnReceiveContentLength(uint64_t length) override { m_ContentLength = length; }
    void OnCompleteContent() override;
    void OnAbort() override;
    uint64_t GetBytesWritten() const { return m_BytesWritten; }
    bool OpenFailed() const { return m_OpenFailed; }

private:
    void CloseFile();

    bool m_FileCreated = false, m_Opened = false, m_OpenFailed = false;
    core::string m_Path;
    FileAccessor m_File;
    uint64_t m_ContentLength = 0;
    uint64_t m_BytesWritten = 0;
};

class IRestClient
{
public:
    virtual ~IRestClient() {}
    virtual void SetUrl(const core::string& url) = 0;
    virtual void SetData(const void* bytes, size_t length) = 0;
    virtual void Cleanup() = 0;
    virtual bool PerformGet() = 0;
    virtual bool PerformPost() = 0;
    virtual bool IsDone() = 0;
    virtual void Abort() = 0;
    virtual bool NeedsPolling() = 0;
    virtual void PlayerLoopHandler() = 0;
    virtual int GetResponseStatus() = 0;
    virtual void SetDownloader(RestDownloader* downloader) = 0;
    virtual void SetRequestHeader(const core::string& name, const core::string& value) = 0;
    virtual const core::string* GetRequestHeader(const char* name) = 0;
    virtual const core::string* GetResponseHeader(const char* name) = 0;
};

typedef HeaderHelper WebRequestRestHeaderMap;

class RestClient : public IRestClient
{
public:
    void SetUrl(const core::string& url) override { m_Url = url; }
    void SetData(const void* bytes, size_t length) override
    {
        m_Data = bytes;
        m_DataLength = length;
    }
    bool NeedsPolling() override { return false; }
    void PlayerLoopHandler() override {}
    void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
    void SetRequestHeader(const core::string& name, const core::string& value) override
    {
        GetEditableHeaders().SetUnvalidated(name, value, true);
    }
    const core::string* GetRequestHeader(const char* name) override { return GetEditableHeaders().Get(name); }
    const core::string* GetResponseHeader(const char* name) override { return GetResponseHeaders().Get(name); }

    virtual WebRequestRestHeaderMap& GetEditableHeaders() = 0;
    virtual const WebRequestRestHeaderMap& GetResponseHeaders() = 0;

protected:
    core::string m_Url{kMemString};
    const void* m_Data = nullptr;
    size_t m_DataLength = 0;
    RestDownloader* m_Downloader = nullptr;
};

class WebRequestDownloadHandler;
class WebRequestUploadHandler;

class WebRequestRestClient : public RestClient
{
public:
    ~WebRequestRestClient() override { Cleanup(); }

    void SetRequestHeader(const core::string& name, const core::string& value) override;
    void Cleanup() override;
    bool PerformGet() override { return Perform(kWebRequestMethodGet); }
    bool PerformPost() override { return Perform(kWebRequestMethodPost); }
    bool IsDone() override { return m_Request != nullptr && m_Request->IsDone(); }
    void Abort() override;
    int GetResponseStatus() override;
    WebRequestRestHeaderMap& GetEditableHeaders() override { return m_Headers; }
    const WebRequestRestHeaderMap& GetResponseHeaders() override;
    virtual bool Begin();

    OrreryWebRequest* GetRequest() const { return m_Request; }

private:
    bool Prepare();
    bool Perform(int32_t method);

    OrreryWebRequest* m_Request = nullptr;
    WebRequestUploadHandler* m_UploadHandler = nullptr;
    WebRequestDownloadHandler* m_DownloadHandler = nullptr;
    int m_Status = 0;
    WebRequestRestHeaderMap m_Headers;
    WebRequestRestHeaderMap m_ResponseHeaders;
    core::string m_ContentType{kMemString};
};
} // namespace CloudWebService
} // namespace OrreryEngine
