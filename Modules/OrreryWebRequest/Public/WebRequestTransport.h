#pragma once
// What carries out one attempt of a web request: the transport interface, the
// record an attempt is given, and the seam through which the platform layer
// supplies the network transport (the module itself knows only local files).
//
//   class MyTransport : public TransportProto { ... };
//   static TransportProto* MakeMine(const core::string& url) { return ORRERY_NEW(MyTransport, kMemWebRequest); }
//   SetWebRequestTransportFactory(MakeMine);     // platform start-up; null puts back "none"
//
// Threads: Prepare, DoRequest, PostRequest, Finalize and Cleanup run on a
// background worker under the request's task mutex; Abort may come from the
// thread that aborts the request while an asynchronous transport reports.
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"

#include <cstdint>

class DownloadHandler;
class UploadHandler;
class OrreryWebRequest;

struct TransportDoRequestArgs
{
    core::string url;
    uint64_t timeoutMs = 0;
    int32_t method = 0;
    core::string customMethod;
    bool chunked = false;
    const HeaderHelper* headers = nullptr;
    UploadHandler* uploadHandler = nullptr; // null on an attempt that must not resend the body
    DownloadHandler* downloadHandler = nullptr;
    ResponseHelper* response = nullptr;
    OrreryWebRequest* request = nullptr;
};

class TransportProto
{
public:
    virtual ~TransportProto() {}
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Finalize() = 0;
    virtual WebError Prepare() = 0;
    virtual WebError DoRequest(const TransportDoRequestArgs& args) = 0;
    virtual WebError PostRequest() = 0;
    virtual int64_t GetStatus() = 0;
    virtual bool IsSynchronous() { return true; }
};

// Makes the transport for a URL that is not a local file; null when none.
typedef TransportProto* WebRequestTransportFactory(const core::string& url);
void SetWebRequestTransportFactory(WebRequestTransportFactory* factory);
WebRequestTransportFactory* GetWebRequestTransportFactory();
