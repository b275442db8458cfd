#pragma once
// The scripts' HTTP classes: OrreryWebRequest and its handlers (namespace
// OrreryEngine.Networking), the operation SendWebRequest returns, WWW and
// WWWForm (namespace OrreryEngine) and WebRequestUtils (OrreryEngineInternal),
// registered as "OrreryEngine.OrreryWebRequestModule.dll". Each wrapper keeps
// its native object's address in its first field and reaches it only through
// the internal calls of WebRequestInternalCalls.def.
//
//   auto* request = OrreryWebRequest::New(url, corvid::NewString("GET"));
//   request->set_downloadHandler(DownloadHandlerBuffer::New());
//   co_yield request->SendWebRequest();                 // resumes the frame after completion
//   corvid::String* text = request->get_downloadHandler()->get_text();
//   request->Dispose();
//
// Main thread; finalizers release the native objects from the collector's
// finalizer point (the native counts are atomic).
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/ClassLibrary.h"

#include <cstdint>

namespace OrreryEngine
{
class WWWForm;

namespace Networking
{
class DownloadHandler : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    void Dispose();
    virtual corvid::ArrayOf<uint8_t>* GetData() { return nullptr; }
    virtual corvid::String* GetText();
    corvid::ArrayOf<uint8_t>* get_data() { return GetData(); }
    corvid::String* get_text() { return GetText(); }
};

class DownloadHandlerBuffer : public DownloadHandler
{
public:
    static DownloadHandlerBuffer* New();
    void Construct();
    corvid::ArrayOf<uint8_t>* GetData() override;
};

class UploadHandler : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    void Dispose();
};

class UploadHandlerRaw : public UploadHandler
{
public:
    static UploadHandlerRaw* New(corvid::ArrayOf<uint8_t>* data);
    void Construct(corvid::ArrayOf<uint8_t>* data);
};

class OrreryWebRequest;

class OrreryWebRequestAsyncOperation : public AsyncOperation
{
public:
    OrreryWebRequest* m_webRequest = nullptr;
    OrreryWebRequest* get_webRequest() { return m_webRequest; }
};

class OrreryWebRequest : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    bool m_DisposeDownloadHandlerOnDispose = false;
    bool m_DisposeUploadHandlerOnDispose = false;

    static OrreryWebRequest* New(corvid::String* url, corvid::String* method);
    void Construct(corvid::String* url, corvid::String* method);
    corvid::String* get_url();
    void set_url(corvid::String* url);
    void set_method(corvid::String* method);
    DownloadHandler* get_downloadHandler() { return m_DownloadHandler; }
    void set_downloadHandler(DownloadHandler* handler);
    UploadHandler* get_uploadHandler() { return m_UploadHandler; }
    void set_uploadHandler(UploadHandler* handler);
    bool get_disposeDownloadHandlerOnDispose() { return m_DisposeDownloadHandlerOnDispose; }
    void set_disposeDownloadHandlerOnDispose(bool value) { m_DisposeDownloadHandlerOnDispose = value; }
    bool get_disposeUploadHandlerOnDispose() { return m_DisposeUploadHandlerOnDispose; }
    void set_disposeUploadHandlerOnDispose(bool value) { m_DisposeUploadHandlerOnDispose = value; }
    void set_chunkedTransfer(bool chunked);
    void SetRequestHeader(corvid::String* name, corvid::String* value);
    OrreryWebRequestAsyncOperation* SendWebRequest();
    void Abort();
    int64_t get_responseCode();
    bool get_isDone();
    bool get_isNetworkError();
    bool get_isHttpError();
    corvid::String* get_error();
    static corvid::String* GetWebErrorString(int32_t error);
    void Dispose();
    static OrreryWebRequest* Post(corvid::String* uri, WWWForm* form);

private:
    bool get_isModifiable();
    void Guard(const char* whenSent);
};
} // namespace Networking

// Named text fields for a POST, encoded as application/x-www-form-urlencoded.
class WWWForm : public corvid::Object
{
public:
    corvid::ArrayOf<corvid::String*>* m_FieldNames = nullptr;
    corvid::ArrayOf<corvid::ArrayOf<uint8_t>*>* m_FormData = nullptr;
    corvid::ArrayOf<uint8_t>* m_Boundary = nullptr;
    int32_t m_Count = 0;

    static WWWForm* New();
    void Construct();
    void AddField(corvid::String* name, corvid::String* value);
    corvid::ArrayOf<uint8_t>* get_data();
};

// A yield instruction that posts a form and offers the answer's text and error.
class WWW : public CustomYieldInstruction
{
public:
    Networking::OrreryWebRequest* m_Request = nullptr;

    static WWW* New(corvid::String* url, WWWForm* form);
    void Construct(corvid::String* url, WWWForm* form);
    corvid::String* get_url() { return m_Request->get_url(); }
    bool get_keepWaiting() { return !m_Request->get_isDone(); }
    corvid::String* get_text();
    corvid::String* get_error();
    void Dispose() { m_Request->Dispose(); }
    static corvid::String* GetStatusCodeName(int32_t code);

private:
    bool WaitUntilDoneIsCalled();
};
} // namespace OrreryEngine

namespace OrreryEngineInternal
{
class WebRequestUtils : public corvid::Object
{
public:
    static corvid::String* RedirectTo(corvid::String* baseUrl, corvid::String* location);
    static corvid::String* MakeInitialUrl(corvid::String* target, corvid::String* baseUrl);
    static corvid::String* URLDecode(corvid::String* text);
};
} // namespace OrreryEngineInternal

// Names "OrreryEngine.OrreryWebRequestModule.dll" to the runtime (before it starts).
bool RegisterWebRequestScriptAssembly();
