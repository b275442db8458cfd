/*
 * Implements the script-facing HTTP classes as thin wrappers that check arguments, call the native
 * side and turn its error codes into script exceptions. A request is configured first and sent
 * afterwards: the setters ask the native object whether it can still be modified and raise if it
 * cannot. WWW builds on this by posting a form as soon as it is constructed and then polling the
 * request. In requests and handlers a null m_Ptr means there is nothing native left to release,
 * which lets Dispose and the finalizers both run. The last part registers the classes under the
 * names scripts use.
 */
#include "Scripts/Engine/WebRequest/WebRequestClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/WebRequest/WebRequestText.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

#include <cstring>
#include <string>

// The managed half of every web-request internal call.
namespace web_request_icalls
{
// The macro below pastes a .def entry's return type and parameter list into a function pointer
// type, so these short names must be declared before the include.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef int64_t I8;
typedef void* Ptr;
typedef void Void;
// Turns an entry into one InternalCall object named after the native function. Class and Member
// are not used in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/WebRequest/WebRequestInternalCalls.def"
#undef ORRERY_ICALL
} // namespace web_request_icalls

// Yields the function pointer itself, so a use has two argument lists: WEB_ICALL(Name)(arguments).
#define WEB_ICALL(NativeName) web_request_icalls::NativeName.Get()

namespace web_request_classes_detail
{
// Only allocates the object; the New functions must call Construct before handing it out.
template <class T> T* NewOf()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

std::string Text(const corvid::String* text)
{
    // A null string becomes an empty one, so callers that must tell the two apart check before
    // converting. Going through c_str ends the copy at the first NUL.
    return text != nullptr ? std::string(corvid::ToUTF8(text).c_str()) : std::string();
}

corvid::String* String(const std::string& text)
{
    // The length is the UTF-8 byte count, not the number of characters.
    return corvid::NewString(text.c_str(), int32_t(text.size()));
}

OrreryEngine::Bytes BytesOf(corvid::ArrayOf<uint8_t>* array)
{
    // Null and zero-length arrays both give empty Bytes; a caller to whom the difference matters
    // has to test the array itself.
    if (array == nullptr)
        return OrreryEngine::Bytes();
    return OrreryEngine::Bytes(array->Data(), array->Data() + array->Length());
}

corvid::ArrayOf<uint8_t>* ArrayOf(const OrreryEngine::Bytes& bytes)
{
    corvid::ArrayOf<uint8_t>* array = corvid::NewArray<uint8_t>(bytes.size());
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty())
        std::memcpy(array->Data(), bytes.data(), bytes.size());
    return array;
}

// A code other than 0 becomes the script error of its message.
void RaiseForCode(int32_t code)
{
    if (code == 0)
        return;
    const corvid::String* message = OrreryEngine::Networking::OrreryWebRequest::GetWebErrorString(code);
    // The message goes in as an argument of "%s", so a percent sign inside it is not read as a
    // format.
    corvid::RaiseException("System", "InvalidOperationException", "%s", Text(message).c_str());
}

// The engine's shared script random generator draws the form boundary.
int32_t DrawShared(int32_t min, int32_t max)
{
    return OrreryEngine::Random::RangeInt(min, max);
}
} // namespace web_request_classes_detail

using namespace web_request_classes_detail;

namespace OrreryEngine
{
namespace Networking
{
// ---- Handlers --------------------------------------------------------------------------------------------

void DownloadHandler::Dispose()
{
    // Makes a second call harmless. The script, the owning request's Dispose and the finalizer can
    // all reach this method for the same handler.
    if (m_Ptr.value == nullptr)
        return;
    WEB_ICALL(DownloadHandler_CUSTOM_Release)(this);
    // Cleared only after the release, because the native call finds its object through this field.
    m_Ptr.value = nullptr;
}

corvid::String* DownloadHandler::GetText()
{
    // GetData is virtual, so a derived handler supplies the bytes while the decoding here stays
    // shared.
    corvid::ArrayOf<uint8_t>* data = GetData();
    if (data == nullptr || data->Length() == 0)
        return corvid::NewString("");
    const std::string charset = CharsetOfContentType(
        Text(static_cast<corvid::String*>(static_cast<void*>(WEB_ICALL(DownloadHandler_CUSTOM_GetContentType)(this)))));
    std::string text;
    // The charset comes from the response's content type. With "text/plain; charset=klingon" the
    // name is "klingon", DecodeText returns false, a warning is logged and the bytes are read as
    // UTF-8 below.
    if (!charset.empty() && !DecodeText(charset, BytesOf(data), text))
    {
        Debug::LogWarning(String("Unsupported charset '" + charset + "' (encoding name not supported), using UTF-8"));
        // The fallback below tests for empty text, so anything left by the failed attempt has to
        // go or it would be returned.
        text.clear();
    }
    // Covers both a missing charset and a failed decode. The data is known to be non-empty here,
    // so a named charset that produced no text is also retried as UTF-8.
    if (charset.empty() || text.empty())
        DecodeText("utf-8", BytesOf(data), text);
    return String(text);
}

DownloadHandlerBuffer* DownloadHandlerBuffer::New()
{
    DownloadHandlerBuffer* handler = NewOf<DownloadHandlerBuffer>();
    // Construct is also the registered script constructor, so objects made from C++ and from
    // scripts are set up the same way.
    handler->Construct();
    return handler;
}

void DownloadHandlerBuffer::Construct()
{
    m_Ptr.value = WEB_ICALL(DownloadHandlerBuffer_CUSTOM_Create)(this);
}

corvid::ArrayOf<uint8_t>* DownloadHandlerBuffer::GetData()
{
    return reinterpret_cast<corvid::ArrayOf<uint8_t>*>(WEB_ICALL(DownloadHandler_CUSTOM_InternalGetByteArray)(this));
}

void UploadHandler::Dispose()
{
    if (m_Ptr.value == nullptr)
        return;
    WEB_ICALL(UploadHandler_CUSTOM_Release)(this);
    m_Ptr.value = nullptr;
}

UploadHandlerRaw* UploadHandlerRaw::New(corvid::ArrayOf<uint8_t>* data)
{
    UploadHandlerRaw* handler = NewOf<UploadHandlerRaw>();
    handler->Construct(data);
    return handler;
}

void UploadHandlerRaw::Construct(corvid::ArrayOf<uint8_t>* data)
{
    // Null is allowed and means no payload, but a zero-length array is refused. Post relies on
    // this difference and turns an empty body into null first.
    if (data != nullptr && data->Length() == 0)
        corvid::RaiseException("System", "ArgumentException", "Cannot create a data handler without payload data");
    m_Ptr.value = WEB_ICALL(UploadHandlerRaw_CUSTOM_Create)(this, reinterpret_cast<corvid::Object*>(data));
}

// ---- The request ----------------------------------------------------------------------------------------------

OrreryWebRequest* OrreryWebRequest::New(corvid::String* url, corvid::String* method)
{
    OrreryWebRequest* request = NewOf<OrreryWebRequest>();
    request->Construct(url, method);
    return request;
}

void OrreryWebRequest::Construct(corvid::String* url, corvid::String* method)
{
    // The native object must exist before the setters below, which reach it through m_Ptr. If one
    // of them raises, the pointer is already stored, so FinalizeRequest can still release the
    // object.
    m_Ptr.value = WEB_ICALL(OrreryWebRequest_CUSTOM_Create)();
    // By default the request disposes its handlers along with itself; clear a flag to keep that
    // handler usable afterwards.
    m_DisposeDownloadHandlerOnDispose = true;
    m_DisposeUploadHandlerOnDispose = true;
    set_url(url);
    set_method(method);
}

bool OrreryWebRequest::get_isModifiable()
{
    return WEB_ICALL(OrreryWebRequest_Get_Custom_PropIsModifiable)(this) != 0;
}

void OrreryWebRequest::Guard(const char* whenSent)
{
    // whenSent is the exception text, which lets each setter name the property that was refused.
    // The setters call this before their native call.
    if (!get_isModifiable())
        corvid::RaiseException("System", "InvalidOperationException", "%s", whenSent);
}

corvid::String* OrreryWebRequest::get_url()
{
    return static_cast<corvid::String*>(static_cast<void*>(WEB_ICALL(OrreryWebRequest_CUSTOM_GetUrl)(this)));
}

void OrreryWebRequest::set_url(corvid::String* url)
{
    if (url == nullptr)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    // Tested separately because MakeInitialUrl would also refuse an empty URL, but with a
    // UriFormatException instead of this exception type.
    if (url->length == 0)
        corvid::RaiseException("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    std::string made, error;
    if (!OrreryEngine::WebRequestUtils::MakeInitialUrl(Text(url), OrreryEngine::WebRequestUtils::kDefaultBaseUrl, made,
                                                       error))
        corvid::RaiseException("System", "UriFormatException", "%s", error.c_str());
    // Comes after the argument checks, so a malformed URL raises its format error even when the
    // request has already been sent.
    Guard("URL cannot be set after the request has been sent.");
    RaiseForCode(WEB_ICALL(OrreryWebRequest_CUSTOM_SetUrl)(this, String(made)));
}

void OrreryWebRequest::set_method(corvid::String* method)
{
    if (method == nullptr || method->length == 0)
        corvid::RaiseException("System", "ArgumentException", "Cannot set a null or empty method for the request");
    std::string upper = Text(method);
    // The cast to unsigned char is required: toupper is undefined for negative values, which
    // non-ASCII bytes can be where char is signed.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The position in this table is the code passed to SetMethod, so the order is part of the
    // native contract. "put" is upper-cased to "PUT", found at index 2, and sent as 2; "delete"
    // matches nothing and goes out as the custom method "DELETE". The loop bound must follow the
    // table's size.
    static const char* const kFixed[] = {"GET", "POST", "PUT", "HEAD"};
    for (int32_t i = 0; i < 4; ++i)
        if (upper == kFixed[i])
        {
            Guard("Method cannot be set after the request has been sent.");
            RaiseForCode(WEB_ICALL(OrreryWebRequest_CUSTOM_SetMethod)(this, i));
            return;
        }
    Guard("Method cannot be set after the request has been sent.");
    RaiseForCode(WEB_ICALL(OrreryWebRequest_CUSTOM_SetCustomMethod)(this, String(upper)));
}

void OrreryWebRequest::set_downloadHandler(DownloadHandler* handler)
{
    Guard("Cannot change the download handler after the request has been sent.");
    const int32_t code = WEB_ICALL(OrreryWebRequest_CUSTOM_SetDownloadHandler)(this, handler);
    RaiseForCode(code);
    // Stored only once the native side has accepted the handler, since RaiseForCode leaves the
    // method on any other code. A handler that was set earlier is not disposed here.
    m_DownloadHandler = handler;
}

void OrreryWebRequest::set_uploadHandler(UploadHandler* handler)
{
    Guard("Cannot change the upload handler after the request has been sent.");
    const int32_t code = WEB_ICALL(OrreryWebRequest_CUSTOM_SetUploadHandler)(this, handler);
    RaiseForCode(code);
    // Same order as for the download handler: the field changes only after native acceptance, so
    // Dispose works on the handler actually in use.
    m_UploadHandler = handler;
}

void OrreryWebRequest::set_chunkedTransfer(bool chunked)
{
    Guard("Chunked transfer cannot be set after the request has been sent.");
    RaiseForCode(WEB_ICALL(OrreryWebRequest_CUSTOM_SetChunked)(this, chunked ? 1 : 0));
}

void OrreryWebRequest::SetRequestHeader(corvid::String* name, corvid::String* value)
{
    if (name == nullptr || name->length == 0)
        corvid::RaiseException("System", "ArgumentException", "Cannot set a Request Header with a null or empty name");
    // Only a null value is refused; an empty one is passed on. The name, in contrast, must not be
    // empty either.
    if (value == nullptr)
        corvid::RaiseException("System", "ArgumentException", "Cannot set a Request header with a null");
    Guard("Request headers cannot be set after the request has been sent.");
    RaiseForCode(WEB_ICALL(OrreryWebRequest_CUSTOM_InternalSetRequestHeader)(this, name, value));
}

OrreryWebRequestAsyncOperation* OrreryWebRequest::SendWebRequest()
{
    auto* operation =
        static_cast<OrreryWebRequestAsyncOperation*>(WEB_ICALL(OrreryWebRequest_CUSTOM_BeginWebRequest)(this));
    // The native call may return no operation. Otherwise the operation gets a link to its request,
    // which get_webRequest hands to the script that waited on it.
    if (operation != nullptr)
        operation->m_webRequest = this;
    return operation;
}

void OrreryWebRequest::Abort()
{
    // Has no Guard, unlike the setters, because aborting is meant for a request that may already
    // be under way.
    WEB_ICALL(OrreryWebRequest_CUSTOM_Abort)(this);
}

int64_t OrreryWebRequest::get_responseCode()
{
    return WEB_ICALL(OrreryWebRequest_Get_Custom_PropResponseCode)(this);
}

bool OrreryWebRequest::get_isDone()
{
    return WEB_ICALL(OrreryWebRequest_Get_Custom_PropIsDone)(this) != 0;
}

bool OrreryWebRequest::get_isNetworkError()
{
    return WEB_ICALL(OrreryWebRequest_Get_Custom_PropIsNetworkError)(this) != 0;
}

bool OrreryWebRequest::get_isHttpError()
{
    return WEB_ICALL(OrreryWebRequest_Get_Custom_PropIsHttpError)(this) != 0;
}

corvid::String* OrreryWebRequest::get_error()
{
    // Null means no error, so scripts can test the result directly. The code is translated to text
    // only when one of the two error flags is set.
    if (!get_isNetworkError() && !get_isHttpError())
        return nullptr;
    return GetWebErrorString(WEB_ICALL(OrreryWebRequest_CUSTOM_GetError)(this));
}

corvid::String* OrreryWebRequest::GetWebErrorString(int32_t error)
{
    return static_cast<corvid::String*>(
        static_cast<void*>(WEB_ICALL(OrreryWebRequest_CUSTOM_GetWebErrorString)(error)));
}

void OrreryWebRequest::Dispose()
{
    // Handlers are disposed first and only if their flag is set; otherwise the handler is left to
    // the script or to its own finalizer.
    if (m_DisposeDownloadHandlerOnDispose && m_DownloadHandler != nullptr)
        m_DownloadHandler->Dispose();
    if (m_DisposeUploadHandlerOnDispose && m_UploadHandler != nullptr)
        m_UploadHandler->Dispose();
    if (m_Ptr.value != nullptr)
    {
        // Abort and Release both need m_Ptr, so it is cleared last. A later Dispose then skips
        // this block.
        Abort();
        WEB_ICALL(OrreryWebRequest_CUSTOM_Release)(this);
        m_Ptr.value = nullptr;
    }
}

OrreryWebRequest* OrreryWebRequest::Post(corvid::String* uri, WWWForm* form)
{
    OrreryWebRequest* request = New(uri, corvid::NewString("POST"));
    corvid::ArrayOf<uint8_t>* body = form != nullptr ? form->get_data() : nullptr;
    // A form without fields yields a zero-length array, which UploadHandlerRaw would refuse, so it
    // is sent as no payload, like a null form.
    if (body != nullptr && body->Length() == 0)
        body = nullptr;
    // The handlers and the header have to be set before the request is sent, since their setters
    // raise afterwards. Post leaves the sending to its caller.
    request->set_uploadHandler(UploadHandlerRaw::New(body));
    request->set_downloadHandler(DownloadHandlerBuffer::New());
    // Depends on the form and not on the body, so a form without fields still declares its content
    // type.
    if (form != nullptr)
        request->SetRequestHeader(corvid::NewString("Content-Type"), corvid::NewString(WWWFormBody::ContentType()));
    return request;
}
} // namespace Networking

// ---- Forms and WWW ------------------------------------------------------------------------------------------------

WWWForm* WWWForm::New()
{
    WWWForm* form = NewOf<WWWForm>();
    form->Construct();
    return form;
}

void WWWForm::Construct()
{
    // Both arrays start with the same capacity and grow together; index i pairs a name with its
    // value, and only the first m_Count slots are in use.
    m_FieldNames = corvid::NewArray<corvid::String*>(4);
    m_FormData = corvid::NewArray<corvid::ArrayOf<uint8_t>*>(4);
    // This object exists only to draw the 40 boundary characters. Drawing them advances the
    // scripts' shared random generator, so creating a form changes the random numbers that scripts
    // get next.
    WWWFormBody boundary(DrawShared);
    m_Boundary = ArrayOf(Bytes(boundary.Boundary(), boundary.Boundary() + 40));
}

void WWWForm::AddField(corvid::String* name, corvid::String* value)
{
    // Checked before anything is stored, so a refused value leaves the form unchanged. A null name
    // is not refused here but raises later in get_data.
    if (value == nullptr)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: s");
    // Full arrays are replaced by ones of twice the size: the fifth field finds m_Count 4 equal to
    // length 4 and moves to 8 slots. Both copies are filled before either field is switched over.
    if (uintptr_t(m_Count) == m_FieldNames->Length())
    {
        auto* names = corvid::NewArray<corvid::String*>(m_FieldNames->Length() * 2);
        auto* data = corvid::NewArray<corvid::ArrayOf<uint8_t>*>(m_FieldNames->Length() * 2);
        for (int32_t i = 0; i < m_Count; ++i)
        {
            (*names)[i] = (*m_FieldNames)[i];
            (*data)[i] = (*m_FormData)[i];
        }
        m_FieldNames = names;
        m_FormData = data;
    }
    (*m_FieldNames)[m_Count] = name;
    // The value is fixed as UTF-8 bytes now, while the name stays a string until get_data converts
    // it.
    const std::string text = Text(value);
    (*m_FormData)[m_Count] = ArrayOf(Bytes(text.begin(), text.end()));
    // Raised last, so a slot counts only after both its name and its value are in place.
    ++m_Count;
}

corvid::ArrayOf<uint8_t>* WWWForm::get_data()
{
    // The body is built afresh on each call, so fields added later appear in the next result.
    // Fields "n" = "1" and "m" = "2" give "n=1&m=2".
    WWWFormBody body;
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if ((*m_FieldNames)[i] == nullptr)
            corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: s");
        body.AddField(Text((*m_FieldNames)[i]), BytesOf((*m_FormData)[i]));
    }
    return ArrayOf(body.Data());
}

WWW* WWW::New(corvid::String* url, WWWForm* form)
{
    WWW* www = NewOf<WWW>();
    www->Construct(url, form);
    return www;
}

void WWW::Construct(corvid::String* url, WWWForm* form)
{
    m_Request = Networking::OrreryWebRequest::Post(url, form);
    // Must come before SendWebRequest, after which the setter would raise.
    m_Request->set_chunkedTransfer(false);
    // The returned operation is not kept; progress is followed through get_isDone, which
    // get_keepWaiting negates.
    m_Request->SendWebRequest();
}

bool WWW::WaitUntilDoneIsCalled()
{
    if (m_Request->get_isDone())
        return true;
    const std::string url = Text(m_Request->get_url());
    if (url.size() >= 7 && std::equal(url.begin(), url.begin() + 7, "file://",
                                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
    {
        // For file URLs the caller is blocked until the native side reports completion. Other URLs
        // do not wait: they log an error and return false.
        while (!m_Request->get_isDone())
        {
        }
        return true;
    }
    Debug::LogError(corvid::NewString("You are trying to load data from a www stream which has not completed the "
                                      "download yet.\nYou need to yield the download or wait until isDone returns "
                                      "true."));
    return false;
}

corvid::String* WWW::get_text()
{
    // The wait comes first because the error flag is read only for a finished request. HTTP errors
    // are not excluded, so the body of a 404 answer can still be read.
    if (!WaitUntilDoneIsCalled() || m_Request->get_isNetworkError() || m_Request->get_downloadHandler() == nullptr)
        return corvid::NewString("");
    return m_Request->get_downloadHandler()->get_text();
}

corvid::String* WWW::get_error()
{
    if (!m_Request->get_isDone())
        return nullptr;
    if (m_Request->get_isNetworkError())
        return m_Request->get_error();
    // Here the request finished without a network error, so only the status decides: codes below
    // 400 give null, and 404 gives "404 Not Found". A code without a known name, such as 418,
    // leaves just the number and a trailing space.
    const int64_t code = m_Request->get_responseCode();
    if (code < 400)
        return nullptr;
    return String(std::to_string(code) + " " + OrreryEngine::GetStatusCodeName(code));
}

corvid::String* WWW::GetStatusCodeName(int32_t code)
{
    return corvid::NewString(OrreryEngine::GetStatusCodeName(code));
}
} // namespace OrreryEngine

namespace OrreryEngineInternal
{
corvid::String* WebRequestUtils::RedirectTo(corvid::String* baseUrl, corvid::String* location)
{
    // Only the location is checked for null; a null base URL is converted to an empty string by
    // Text.
    if (location == nullptr)
        corvid::RaiseException("System", "NullReferenceException",
                               "Object reference not set to an instance of an object");
    std::string url, error;
    if (!OrreryEngine::WebRequestUtils::RedirectTo(Text(baseUrl), Text(location), url, error))
        corvid::RaiseException("System", "UriFormatException", "%s", error.c_str());
    return String(url);
}

corvid::String* WebRequestUtils::MakeInitialUrl(corvid::String* target, corvid::String* baseUrl)
{
    // A null target or base reads as an empty string, so a null target is reported as a format
    // error and not as a null reference.
    std::string url, error;
    if (!OrreryEngine::WebRequestUtils::MakeInitialUrl(Text(target), Text(baseUrl), url, error))
        corvid::RaiseException("System", "UriFormatException", "%s", error.c_str());
    return String(url);
}

corvid::String* WebRequestUtils::URLDecode(corvid::String* text)
{
    return String(OrreryEngine::WWWTranscoder::URLDecode(Text(text)));
}
} // namespace OrreryEngineInternal

// ---- Registration
// -----------------------------------------------------------------------------------------------------

namespace web_request_classes_detail
{
void FinalizeRequest(corvid::Object* object)
{
    auto* request = static_cast<OrreryEngine::Networking::OrreryWebRequest*>(object);
    try
    {
        // Does the native part of Dispose but leaves the handlers alone. They have finalizers of
        // their own, and the collector gives no promise about the order in which objects are
        // finalized.
        if (request->m_Ptr.value != nullptr)
        {
            WEB_ICALL(OrreryWebRequest_CUSTOM_Abort)(request);
            WEB_ICALL(OrreryWebRequest_CUSTOM_Release)(request);
            request->m_Ptr.value = nullptr;
        }
    }
    catch (const corvid::ManagedException&)
    {
    }
}

template <class Handler> void FinalizeHandler(corvid::Object* object)
{
    // Shared by both handler base classes. Dispose does nothing for a handler the script has
    // already released, so running it again here is harmless.
    try
    {
        static_cast<Handler*>(object)->Dispose();
    }
    catch (const corvid::ManagedException&)
    {
    }
}

void PopulateWebRequestModule(corvid::Image* image)
{
    using namespace corvid;
    using namespace OrreryEngine;
    using namespace OrreryEngine::Networking;
    // Parents from this module are registered ahead of the classes that name them. The strings are
    // the names the runtime sees, so renaming a C++ member does not change them, while changing a
    // string does affect scripts.
    const char* ns = "OrreryEngine.Networking";
    CORVID_CLASS(image, DownloadHandler, ns, "DownloadHandler")
        .Field("m_Ptr", &DownloadHandler::m_Ptr, kFieldPrivate)
        .Method<&DownloadHandler::Dispose>("Dispose")
        .Method<&DownloadHandler::GetData>("GetData", kMethodVirtual)
        .Method<&DownloadHandler::GetText>("GetText", kMethodVirtual)
        .Method<&DownloadHandler::get_data>("get_data")
        .Method<&DownloadHandler::get_text>("get_text")
        .Finalizer(&FinalizeHandler<DownloadHandler>)
        .Register();
    CORVID_CLASS(image, DownloadHandlerBuffer, ns, "DownloadHandlerBuffer")
        .Parent<DownloadHandler>()
        .Sealed()
        .Constructor<&DownloadHandlerBuffer::Construct>()
        .Method<&DownloadHandlerBuffer::GetData>("GetData", kMethodVirtual)
        .Register();
    CORVID_CLASS(image, UploadHandler, ns, "UploadHandler")
        .Field("m_Ptr", &UploadHandler::m_Ptr, kFieldPrivate)
        .Method<&UploadHandler::Dispose>("Dispose")
        .Finalizer(&FinalizeHandler<UploadHandler>)
        .Register();
    CORVID_CLASS(image, UploadHandlerRaw, ns, "UploadHandlerRaw")
        .Parent<UploadHandler>()
        .Sealed()
        .Constructor<&UploadHandlerRaw::Construct>()
        .Register();
    // The field name follows the C# compiler's pattern for an automatic property's backing field,
    // so it must be kept letter for letter.
    CORVID_CLASS(image, OrreryWebRequestAsyncOperation, ns, "OrreryWebRequestAsyncOperation")
        .Parent<AsyncOperation>()
        .Field("<webRequest>k__BackingField", &OrreryWebRequestAsyncOperation::m_webRequest, kFieldPrivate)
        .Method<&OrreryWebRequestAsyncOperation::get_webRequest>("get_webRequest")
        .Register();
    CORVID_CLASS(image, OrreryWebRequest, ns, "OrreryWebRequest")
        .Field("m_Ptr", &OrreryWebRequest::m_Ptr, kFieldPrivate)
        .Field("m_DownloadHandler", &OrreryWebRequest::m_DownloadHandler, kFieldPrivate)
        .Field("m_UploadHandler", &OrreryWebRequest::m_UploadHandler, kFieldPrivate)
        .Field("<disposeDownloadHandlerOnDispose>k__BackingField", &OrreryWebRequest::m_DisposeDownloadHandlerOnDispose,
               kFieldPrivate)
        .Field("<disposeUploadHandlerOnDispose>k__BackingField", &OrreryWebRequest::m_DisposeUploadHandlerOnDispose,
               kFieldPrivate)
        .Constructor<&OrreryWebRequest::Construct>()
        .Method<&OrreryWebRequest::get_url>("get_url")
        .Method<&OrreryWebRequest::set_url>("set_url")
        .Method<&OrreryWebRequest::set_method>("set_method")
        .Method<&OrreryWebRequest::get_downloadHandler>("get_downloadHandler")
        .Method<&OrreryWebRequest::set_downloadHandler>("set_downloadHandler")
        .Method<&OrreryWebRequest::get_uploadHandler>("get_uploadHandler")
        .Method<&OrreryWebRequest::set_uploadHandler>("set_uploadHandler")
        .Method<&OrreryWebRequest::set_chunkedTransfer>("set_chunkedTransfer")
        .Method<&OrreryWebRequest::SetRequestHeader>("SetRequestHeader")
        .Method<&OrreryWebRequest::SendWebRequest>("SendWebRequest")
        .Method<&OrreryWebRequest::Abort>("Abort")
        .Method<&OrreryWebRequest::get_responseCode>("get_responseCode")
        .Method<&OrreryWebRequest::get_isDone>("get_isDone")
        .Method<&OrreryWebRequest::get_isNetworkError>("get_isNetworkError")
        .Method<&OrreryWebRequest::get_isHttpError>("get_isHttpError")
        .Method<&OrreryWebRequest::get_error>("get_error")
        .Method<&OrreryWebRequest::GetWebErrorString>("GetWebErrorString")
        .Method<&OrreryWebRequest::Dispose>("Dispose")
        .Method<&OrreryWebRequest::Post>("Post")
        .Finalizer(&FinalizeRequest)
        .Register();
    // Three fields are registered under names that differ from their C++ members, for example
    // "fieldNames" for m_FieldNames.
    CORVID_CLASS(image, WWWForm, "OrreryEngine", "WWWForm")
        .Field("fieldNames", &WWWForm::m_FieldNames, kFieldPrivate)
        .Field("formData", &WWWForm::m_FormData, kFieldPrivate)
        .Field("boundary", &WWWForm::m_Boundary, kFieldPrivate)
        .Field("m_Count", &WWWForm::m_Count, kFieldPrivate)
        .Sealed()
        .Constructor<&WWWForm::Construct>()
        .Method<&WWWForm::AddField>("AddField")
        .Method<&WWWForm::get_data>("get_data")
        .Register();
    // get_keepWaiting is registered as virtual; it answers true until the request is done, which
    // is what a script yielding on a WWW waits for.
    CORVID_CLASS(image, WWW, "OrreryEngine", "WWW")
        .Parent<CustomYieldInstruction>()
        .Sealed()
        .Field("_uwr", &WWW::m_Request, kFieldPrivate)
        .Constructor<&WWW::Construct>()
        .Method<&WWW::get_url>("get_url")
        .Method<&WWW::get_keepWaiting>("get_keepWaiting", kMethodVirtual)
        .Method<&WWW::get_text>("get_text")
        .Method<&WWW::get_error>("get_error")
        .Method<&WWW::Dispose>("Dispose")
        .Method<&WWW::GetStatusCodeName>("GetStatusCodeName")
        .Register();
    CORVID_CLASS(image, OrreryEngineInternal::WebRequestUtils, "OrreryEngineInternal", "WebRequestUtils")
        .Sealed()
        .Method<&OrreryEngineInternal::WebRequestUtils::RedirectTo>("RedirectTo")
        .Method<&OrreryEngineInternal::WebRequestUtils::MakeInitialUrl>("MakeInitialUrl")
        .Method<&OrreryEngineInternal::WebRequestUtils::URLDecode>("URLDecode")
        .Register();
}
} // namespace web_request_classes_detail

bool RegisterWebRequestScriptAssembly()
{
    // Remembers success only: repeated calls after it add nothing, while a failed attempt is tried
    // again on the next call.
    static bool s_Registered = false;
    if (!s_Registered)
        s_Registered = corvid::AddAssembly("OrreryEngine.OrreryWebRequestModule.dll",
                                           &web_request_classes_detail::PopulateWebRequestModule);
    return s_Registered;
}
