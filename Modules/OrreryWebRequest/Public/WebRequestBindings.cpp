/*
 * Lets script code drive native web requests and their body handlers through plain functions. A
 * call arrives with a script wrapper, the native pointer is read from that wrapper's first field,
 * the matching method runs, and its result is turned into a script value. Strings are copied in
 * both directions, while error codes pass through as numbers that the script side has to inspect.
 * The handler Create functions hand out a pointer carrying one reference, which the Release
 * functions give back. Registration ties the functions to their script-visible names and has to
 * run before scripts make these calls.
 */
#include "Modules/OrreryWebRequest/Public/WebRequestBindings.h"

#include "Modules/OrreryWebRequest/Public/OrreryWebRequest.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"

#include <cstring>

namespace web_request_bindings
{
typedef ScriptingObjectPtr Obj;
// One byte wide in both directions: results are normalised to 0 or 1 by AsBool, and an incoming
// value counts as true when it is not zero.
typedef uint8_t Bool;
typedef int32_t I4;
typedef int64_t I8;
typedef void* Ptr;
typedef void Void;

// The native object in a wrapper's first field; null for none.
template <class T> T* NativeOf(Obj wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    T* native = nullptr;
    // Copying the bytes reads the pointer without treating the wrapper's storage as a T* object,
    // which keeps clear of the aliasing rules.
    std::memcpy(&native, scripting_object_unbox(wrapper), sizeof(native));
    return native;
}

// For wrappers that must have a native object. Callers dereference the result without a test, so
// this relies on the raise call not returning.
template <class T> T* Self(Obj self)
{
    T* native = NativeOf<T>(self);
    if (native == nullptr)
        Scripting::RaiseArgumentNullException("_orrery_self");
    return native;
}

// The copy is built from c_str(), so it ends at the first NUL character in the text.
core::string Text(Obj text)
{
    return core::string(scripting_cpp_string_for(reinterpret_cast<ScriptingStringPtr>(text)).c_str(), kMemWebRequest);
}

Obj NewText(const char* text)
{
    return reinterpret_cast<Obj>(scripting_string_new(text));
}

Bool AsBool(bool value)
{
    return value ? 1 : 0;
}

Ptr OrreryWebRequest_CUSTOM_Create()
{
    return OrreryWebRequest::Create();
}

Void OrreryWebRequest_CUSTOM_Release(Obj self)
{
    Self<OrreryWebRequest>(self)->Release();
}

// Sends the request and returns a wrapper for its async operation. Null comes back if that wrapper
// cannot be made or if Begin reports an abort; other failures raise. After the allocation, each
// path out must either pass on or release the local reference.
Obj OrreryWebRequest_CUSTOM_BeginWebRequest(Obj self)
{
    OrreryWebRequest* request = Self<OrreryWebRequest>(self);
    if (!request->IsModifiable())
        Scripting::RaiseInvalidOperationException(
            "OrreryWebRequest has already been sent; cannot begin sending the request again");
    OrreryWebRequestAsyncOperation* operation =
        ORRERY_NEW(OrreryWebRequestAsyncOperation, kMemWebRequest)(request); // the local reference
    // Attached before Begin, so the request already has its operation when sending starts.
    request->SetAsyncOperation(operation);                                   // the request's reference
    const WebError result = request->Begin();
    // Code 1, nothing to transfer, also counts as success and still yields an operation.
    if (IsWebErrorOK(result))
    {
        // The operation's class lives in the module's assembly, beside the request's.
        ScriptingClassPtr klass =
            scripting_class_from_name(scripting_class_get_image(scripting_object_get_class(self)),
                                      "OrreryEngine.Networking", "OrreryWebRequestAsyncOperation");
        Obj wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
        if (wrapper == nullptr)
        {
            // Begin has already succeeded, and this drops the local reference alone; the request
            // is not aborted here.
            operation->Release();
            return nullptr;
        }
        // The wrapper takes the local reference; its finalizer releases it.
        std::memcpy(scripting_object_unbox(wrapper), &operation, sizeof(operation));
        operation->SetCachedScriptingObject(wrapper);
        return wrapper;
    }
    operation->Release();
    // An abort is reported as a null operation, not as an exception.
    if (result == kWebErrorAborted)
        return nullptr;
    Scripting::RaiseInvalidOperationException("%s", GetWebErrorString(result));
}

Void OrreryWebRequest_CUSTOM_Abort(Obj self)
{
    Self<OrreryWebRequest>(self)->Abort();
}

I4 OrreryWebRequest_CUSTOM_SetMethod(Obj self, I4 method)
{
    return Self<OrreryWebRequest>(self)->SetMethod(method);
}

I4 OrreryWebRequest_CUSTOM_SetCustomMethod(Obj self, Obj method)
{
    const core::string text = Text(method);
    return Self<OrreryWebRequest>(self)->SetCustomMethod(text);
}

I4 OrreryWebRequest_CUSTOM_GetError(Obj self)
{
    return Self<OrreryWebRequest>(self)->GetError();
}

Obj OrreryWebRequest_CUSTOM_GetUrl(Obj self)
{
    return NewText(Self<OrreryWebRequest>(self)->GetUrl().c_str());
}

I4 OrreryWebRequest_CUSTOM_SetUrl(Obj self, Obj url)
{
    const core::string text = Text(url);
    return Self<OrreryWebRequest>(self)->SetUrl(text);
}

I8 OrreryWebRequest_Get_Custom_PropResponseCode(Obj self)
{
    return Self<OrreryWebRequest>(self)->GetResponseCode();
}

// This and the two error properties below each test for one exact state, so at most one of them is
// true for a given state.
Bool OrreryWebRequest_Get_Custom_PropIsModifiable(Obj self)
{
    return AsBool(Self<OrreryWebRequest>(self)->GetState() == kWebRequestStateModifiable);
}

Bool OrreryWebRequest_Get_Custom_PropIsDone(Obj self)
{
    return AsBool(Self<OrreryWebRequest>(self)->IsDone());
}

Bool OrreryWebRequest_Get_Custom_PropIsNetworkError(Obj self)
{
    return AsBool(Self<OrreryWebRequest>(self)->GetState() == kWebRequestStateNetworkError);
}

Bool OrreryWebRequest_Get_Custom_PropIsHttpError(Obj self)
{
    return AsBool(Self<OrreryWebRequest>(self)->GetState() == kWebRequestStateHttpError);
}

I4 OrreryWebRequest_CUSTOM_SetChunked(Obj self, Bool chunked)
{
    return Self<OrreryWebRequest>(self)->SetChunked(chunked != 0);
}

I4 OrreryWebRequest_CUSTOM_InternalSetRequestHeader(Obj self, Obj name, Obj value)
{
    const core::string n = Text(name), v = Text(value);
    return Self<OrreryWebRequest>(self)->SetRequestHeader(n, v, true);
}

I4 OrreryWebRequest_CUSTOM_SetUploadHandler(Obj self, Obj handler)
{
    OrreryWebRequest* request = Self<OrreryWebRequest>(self);
    // NativeOf, unlike Self, lets a null wrapper through, so a script can pass null here without
    // an exception being raised by the binding.
    return request->SetUploadHandler(NativeOf<UploadHandler>(handler));
}

I4 OrreryWebRequest_CUSTOM_SetDownloadHandler(Obj self, Obj handler)
{
    OrreryWebRequest* request = Self<OrreryWebRequest>(self);
    return request->SetDownloadHandler(NativeOf<DownloadHandler>(handler));
}

// Codes outside 2 to 38, including the two success codes 0 and 1, give a null string.
Obj OrreryWebRequest_CUSTOM_GetWebErrorString(I4 error)
{
    const char* message = GetWebErrorString(error);
    return message != nullptr ? NewText(message) : nullptr;
}

// Gives up one reference and leaves the pointer in the wrapper's field as it was, so the script
// side must not use it afterwards unless it holds another reference.
Void DownloadHandler_CUSTOM_Release(Obj self)
{
    Self<DownloadHandler>(self)->Release();
}

Obj DownloadHandler_CUSTOM_GetContentType(Obj self)
{
    return NewText(Self<DownloadHandler>(self)->GetContentType().c_str());
}

// Returns a fresh script array holding a copy of the body. It uses NativeOf so that a missing
// handler raises its own message instead of the one from Self.
Obj DownloadHandler_CUSTOM_InternalGetByteArray(Obj wrapper)
{
    DownloadHandler* handler = NativeOf<DownloadHandler>(wrapper);
    if (handler == nullptr)
        Scripting::RaiseNullException("DownloadHandler has already been destroyed");
    ScriptingClassPtr byteClass = scripting_class_from_name(scripting_get_corlib(), "System", "Byte");
    const uint64_t length = handler->GetLength();
    ScriptingArrayPtr array = scripting_array_new(byteClass, 1, uintptr_t(length));
    const uint8_t* bytes = handler->GetBytes();
    // An empty body skips the copy and gives an array of length 0, not null.
    if (length != 0 && bytes != nullptr)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, size_t(length));
    return reinterpret_cast<Obj>(array);
}

// The returned pointer carries the creation reference, and the handler keeps just a weak handle to
// the wrapper. The caller must store the pointer and later release it.
Ptr DownloadHandlerBuffer_CUSTOM_Create(Obj wrapper)
{
    return DownloadHandlerBuffer::Create(wrapper);
}

Void UploadHandler_CUSTOM_Release(Obj self)
{
    Self<UploadHandler>(self)->Release();
}

Ptr UploadHandlerRaw_CUSTOM_Create(Obj wrapper, Obj bytes)
{
    // A null array and an empty one both end up as null data with length 0, which creates a
    // handler with an empty body.
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(bytes);
    const uintptr_t length = array != nullptr ? scripting_array_length(array) : 0;
    // Read in place, copied once by the handler.
    const void* data = length != 0 ? scripting_array_element_ptr(array, 0, 1) : nullptr;
    return UploadHandlerRaw::Create(wrapper, data, length);
}
} // namespace web_request_bindings

void RegisterWebRequestBindings()
{
// Each list line becomes one registration. The cast to const void* drops the function's type, and
// Return and Parameters are unused in this expansion, so a signature that disagrees with the list
// is not caught here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine.Networking." #Class "::" #Member,                                        \
                                reinterpret_cast<const void*>(&web_request_bindings::NativeName));
#include "Scripts/Engine/WebRequest/WebRequestInternalCalls.def"
#undef ORRERY_ICALL
}
