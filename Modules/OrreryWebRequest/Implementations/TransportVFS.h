#pragma once
// The transport of "file://" URLs: reads the named file through the engine's
// file system inside the attempt (synchronous), feeding the download handler in
// chunks of 32 KiB. Only GET; the upload handler is not used.
//
//   if (TransportVFS::CanHandleURI(url)) ...          // empty host, localhost or 127.0.0.1
//   core::string path = TransportVFS::UriToPath(url); // "file://localhost/var/x" -> "/var/x"
//
// Threads: a background worker under the request's task mutex; Abort from any thread.
#include "Modules/OrreryWebRequest/Public/WebRequestTransport.h"

#include <atomic>

class TransportVFS : public TransportProto
{
public:
    enum
    {
        kChunkSize = 32768
    };

    static bool CanHandleURI(const char* uri);
    static core::string UriToPath(const char* uri);

    // Relaxed: a flag of its own; the file loop polls it between chunks.
    void Abort() override { m_Aborted.store(true, std::memory_order_relaxed); }
    void Cleanup() override {}
    void Finalize() override {}
    WebError Prepare() override { return m_Aborted.load(std::memory_order_relaxed) ? kWebErrorAborted : kWebErrorOK; }
    WebError DoRequest(const TransportDoRequestArgs& args) override;
    WebError PostRequest() override { return kWebErrorOK; }
    int64_t GetStatus() override { return m_Status; }

private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_Status = 0;
};
