#pragma once
// The small values a web request is made of: its error codes, the header list
// with the rules for names and values a caller may set, the redirect counter
// with the redirect-target resolution, and the status of one response.
//
//   HeaderHelper headers;
//   WebError e = headers.Set("Accept", "text/plain", true);    // 0, or 32 to 34 (unchanged)
//   headers.SetUnvalidated("X-Orrery-Version", version, true); // the system's own headers
//   const core::string* type = headers.Get("content-type");    // case-insensitive
//
//   RedirectHelper redirects;                                  // limit 32
//   if (redirects.OnRedirect(302) == kWebErrorTooManyRedirects) ...
//   core::string next = RedirectHelper::RedirectTo(url, location);
//
// Threads: a value belongs to its request; the request's task mutex orders the
// writes of background workers and the shell's report threads. The redirect
// resolver holds no state and runs on any thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <atomic>
#include <cstdint>
#include <utility>

enum WebError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1, // no error and nothing to transfer
#define ORRERY_WEB_ERROR(code, name, message) kWebError##name = code,
#include "Modules/OrreryWebRequest/Public/WebError.def"
#undef ORRERY_WEB_ERROR
};

// The message of a code from 2 to 38; null for any other.
const char* GetWebErrorString(int32_t error);
inline bool IsWebErrorOK(int32_t error)
{
    return error == kWebErrorOK || error == kWebErrorOKCached;
}

namespace HttpHelper
{
bool IsHeaderNameValid(const char* name);
bool IsHeaderValueValid(const char* value, bool commentsAllowed);
bool HeaderAllowsComments(const char* name);
// A method text of RFC 7230 token characters only (not empty).
bool IsMethodValid(const char* method);
} // namespace HttpHelper

// Name/value pairs in insertion order; at most one pair per name compared
// ASCII case-insensitively; pairs are never removed.
class HeaderHelper
{
public:
    typedef std::pair<core::string, core::string> Pair;

    HeaderHelper();

    const core::string* Get(const char* name) const;
    core::string* Get(const char* name);
    // Without replace an existing value gets "," and the new value appended.
    void SetUnvalidated(const core::string& name, const core::string& value, bool replace);
    // 0, or 32 (name), 33 (value), 34 (a system header); a refusal changes nothing.
    WebError Set(const core::string& name, const core::string& value, bool replace);

    size_t Size() const { return m_Headers.size(); }
    const Pair& operator[](size_t i) const { return m_Headers[i]; }
    const Pair* begin() const { return m_Headers.begin(); }
    const Pair* end() const { return m_Headers.end(); }
    void Clear() { m_Headers.clear(); }

private:
    dynamic_array<Pair> m_Headers;
};
typedef HeaderHelper HeaderMap;

// The resolver a redirect target goes through: the scripts' one once they are
// loaded, the native RFC 3986 resolution before. Returns false (the target then
// is empty) when the location cannot be resolved; `error` says why.
typedef bool RedirectResolver(const core::string& base, const core::string& location, core::string& result,
                              core::string& error);
// Null puts back the native resolver. Main thread, before requests run.
void SetRedirectResolver(RedirectResolver* resolver);
bool NativeRedirectResolver(const core::string& base, const core::string& location, core::string& result,
                            core::string& error);

class RedirectHelper
{
public:
    enum
    {
        kDefaultLimit = 32,
        kMaxLimit = 128
    };

    // 29 when above 128, or not negative and below the redirects already followed.
    WebError SetRedirectLimit(int32_t limit);
    int32_t GetRedirectLimit() const { return m_Limit; }
    uint32_t GetRedirectCount() const { return m_Count; }
    // Counts a redirect status; 18 once the count exceeds the limit (never with -1).
    WebError OnRedirect(int64_t status);
    static bool RevertToGet(int64_t status) { return status == 302 || status == 303; }
    // The absolute target; empty (with the logged reason) when it cannot be resolved.
    static core::string RedirectTo(const core::string& base, const core::string& location);

private:
    int32_t m_Limit = kDefaultLimit;
    uint32_t m_Count = 0;
};

class StatusHelper
{
public:
    virtual ~StatusHelper() {}
    // Relaxed: the status is a value of its own, polled by scripts while the report thread writes it.
    virtual int64_t GetStatusCode() const { return m_Status.load(std::memory_order_relaxed); }
    virtual WebError SetStatusCode(int64_t status)
    {
        m_Status.store(status, std::memory_order_relaxed);
        return kWebErrorOK;
    }
    virtual bool IsError() const { return GetStatusCode() > 399; }
    virtual bool IsComplete() const
    {
        const int64_t status = GetStatusCode();
        return !IsRedirectStatus(status) && status != 100 && status != 101;
    }
    virtual bool IsRedirect() const { return IsRedirectStatus(GetStatusCode()); }

    static bool IsRedirectStatus(int64_t status)
    {
        return status >= 300 && status <= 308 && status != 304 && status != 306;
    }

private:
    std::atomic<int64_t> m_Status{0};
};

// One answer of one attempt.
class ResponseHelper
{
public:
    StatusHelper& GetStatus() { return m_Status; }
    const StatusHelper& GetStatus() const { return m_Status; }
    HeaderHelper& GetHeaders() { return m_Headers; }
    const HeaderHelper& GetHeaders() const { return m_Headers; }
    // 300 counts only with a "Location" header.
    bool IsRedirect() const;

private:
    StatusHelper m_Status;
    HeaderHelper m_Headers;
};
