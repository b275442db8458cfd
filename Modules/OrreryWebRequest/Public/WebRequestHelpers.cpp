/*
 * Checks and stores headers, turns error codes into messages, and decides how redirects are
 * counted and resolved. A header given to Set passes the name check, the value check and the
 * system-header check, in that order, before it reaches the list; SetUnvalidated skips them.
 * Redirect targets go through a resolver kept in one process-wide atomic pointer, with the native
 * resolver standing in while it is null. The header lists and redirect counters live in their own
 * objects, which do no locking themselves.
 */
#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Scripts/Engine/WebRequest/WebRequestText.h"

#include <atomic>
#include <cstring>
#include <string>

namespace web_request_helpers_detail
{
// Messages are found by code minus 2, so the included list must stay in ascending code order
// without gaps. The assertion below checks the number of entries, not their order.
const char* const kMessages[] = {
#define ORRERY_WEB_ERROR(code, name, message) message,
#include "Modules/OrreryWebRequest/Public/WebError.def"
#undef ORRERY_WEB_ERROR
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 37, "the codes 2 to 38");

const char* const kInvalidHeaderNames[] = {"Accept-Charset",
                                           "Access-Control-Request-Headers",
                                           "Access-Control-Request-Method",
                                           "Connection",
                                           "Content-Length",
                                           "Date",
                                           "DNT",
                                           "Expect",
                                           "Host",
                                           "Keep-Alive",
                                           "Origin",
                                           "Referer",
                                           "TE",
                                           "Trailer",
                                           "Transfer-Encoding",
                                           "Upgrade",
                                           "Via",
                                           "X-Orrery-Version"};

// For these headers a parenthesis outside quotes makes the value invalid; other headers may carry
// balanced comments.
const char* const kHeadersWithoutComments[] = {"Accept-Encoding", "Accept-Language", "From"};

const char kSeparators[] = "()<>@,;:\\\"/[]?={}";

// Acquire/release: a resolver installed on the main thread is seen whole by workers.
std::atomic<RedirectResolver*> s_Resolver{nullptr};

// Names are matched whole and prefixes by their first 4 or 6 characters, ignoring case, so
// "Sec-Foo" and "HOST" are both refused to callers.
bool IsSystemHeader(const char* name)
{
    if (StrNICmp(name, "sec-", 4) == 0 || StrNICmp(name, "proxy-", 6) == 0)
        return true;
    for (const char* invalid : kInvalidHeaderNames)
        if (StrICmp(name, invalid) == 0)
            return true;
    return false;
}
} // namespace web_request_helpers_detail

const char* GetWebErrorString(int32_t error)
{
    // The range test guards the table index: code 2 reads entry 0 and code 38 reads entry 36.
    if (error < 2 || error > 38)
        return nullptr;
    return web_request_helpers_detail::kMessages[error - 2];
}

// ---- Header rules ---------------------------------------------------------------------

bool HttpHelper::IsHeaderNameValid(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p)
    {
        // As a signed char, a byte from 0x80 up is negative and fails the first comparison, so
        // names are limited to ASCII. An empty name passes this loop; Set tests for that
        // separately.
        const signed char c = static_cast<signed char>(*p);
        if (c <= 0x20 || c == 0x7F || std::strchr(web_request_helpers_detail::kSeparators, c) != nullptr)
            return false;
    }
    return true;
}

// Scans the value once, tracking whether it is inside quotes and how deeply comments nest. Both
// must be closed at the end, so "a (b" is refused, and so is a value with an odd number of
// unescaped quotes.
bool HttpHelper::IsHeaderValueValid(const char* value, bool commentsAllowed)
{
    const size_t length = std::strlen(value);
    bool inQuotes = false;
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = value[i];
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\\')
        {
            if (!inQuotes)
                return false;
            // A backslash as the last character ends the loop with the quotes still open, so the
            // final test refuses the value.
            ++i; // the escaped byte
            continue;
        }
        if (c == '\r')
        {
            // A carriage return is accepted just as part of a folded line, followed by a line feed
            // and then a space or tab. A bare line feed falls through to the control-character
            // test and is refused.
            if (i + 2 >= length || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        if (!inQuotes && c == '(')
        {
            if (!commentsAllowed)
                return false;
            ++depth;
            continue;
        }
        if (!inQuotes && c == ')')
        {
            // A closing parenthesis without an opening one fails at once, so ")(" cannot balance
            // out to zero.
            if (--depth < 0)
                return false;
            continue;
        }
        const signed char s = static_cast<signed char>(c);
        // The signed comparison refuses control characters, including a tab outside a fold, and
        // bytes from 0x80 up.
        if (s < 0x20 || s == 0x7F)
            return false;
    }
    return depth == 0 && !inQuotes;
}

bool HttpHelper::HeaderAllowsComments(const char* name)
{
    for (const char* header : web_request_helpers_detail::kHeadersWithoutComments)
        if (StrICmp(name, header) == 0)
            return false;
    return true;
}

bool HttpHelper::IsMethodValid(const char* method)
{
    if (method == nullptr || *method == '\0')
        return false;
    for (const char* p = method; *p != '\0'; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // strchr would also match the terminating NUL, but the loop stops before that character
        // reaches it.
        const bool token = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        if (!token)
            return false;
    }
    return true;
}

// ---- Header list ------------------------------------------------------------------------

HeaderHelper::HeaderHelper() : m_Headers(kMemWebRequest) {}

// A linear scan that ignores ASCII case. The returned pointer refers into the list, so adding a
// header may invalidate it.
const core::string* HeaderHelper::Get(const char* name) const
{
    for (const Pair& pair : m_Headers)
        if (StrICmp(pair.first.c_str(), name) == 0)
            return &pair.second;
    return nullptr;
}

core::string* HeaderHelper::Get(const char* name)
{
    // Casting const away is valid because this overload runs on a non-const object.
    return const_cast<core::string*>(static_cast<const HeaderHelper*>(this)->Get(name));
}

// Looking the name up first is what keeps one pair per name. An existing pair keeps its original
// spelling of the name; without replace, "a" followed by "b" becomes "a,b".
void HeaderHelper::SetUnvalidated(const core::string& name, const core::string& value, bool replace)
{
    if (core::string* existing = Get(name.c_str()))
    {
        if (replace)
            *existing = value;
        else
        {
            *existing += ',';
            existing->append(value.c_str(), value.size());
        }
        return;
    }
    m_Headers.emplace_back(core::string(name.c_str(), name.size(), kMemWebRequest),
                           core::string(value.c_str(), value.size(), kMemWebRequest));
}

// The order of the checks decides which error is reported: "Host" with an invalid value gives the
// value error, not the system-header one. The list is touched after the last check has passed.
WebError HeaderHelper::Set(const core::string& name, const core::string& value, bool replace)
{
    if (name.empty() || !HttpHelper::IsHeaderNameValid(name.c_str()))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!HttpHelper::IsHeaderValueValid(value.c_str(), HttpHelper::HeaderAllowsComments(name.c_str())))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (web_request_helpers_detail::IsSystemHeader(name.c_str()))
        return kWebErrorCannotOverrideSystemHeaders;
    SetUnvalidated(name, value, replace);
    return kWebErrorOK;
}

// ---- Redirects ----------------------------------------------------------------------------

WebError RedirectHelper::SetRedirectLimit(int32_t limit)
{
    // With 3 redirects already counted, a limit of 2 is refused and 3 is accepted, though the next
    // redirect then exceeds it. Negative limits skip the second test and are stored as -1, meaning
    // no limit.
    if (limit > kMaxLimit || (limit >= 0 && uint32_t(limit) < m_Count))
        return kWebErrorRedirectLimitInvalid;
    m_Limit = limit < 0 ? -1 : limit;
    return kWebErrorOK;
}

// Statuses that are not redirects leave the count alone and return OK.
WebError RedirectHelper::OnRedirect(int64_t status)
{
    if (status < 300 || status > 308 || status == 304 || status == 306)
        return kWebErrorOK;
    ++m_Count;
    // The count is raised before the comparison, so with a limit of 32 the 32nd redirect passes
    // and the 33rd fails. A limit of 0 refuses the first one.
    if (m_Limit >= 0 && m_Count > uint32_t(m_Limit))
        return kWebErrorTooManyRedirects;
    return kWebErrorOK;
}

void SetRedirectResolver(RedirectResolver* resolver)
{
    // release: pairs with the acquire in RedirectTo on the workers.
    web_request_helpers_detail::s_Resolver.store(resolver, std::memory_order_release);
}

bool NativeRedirectResolver(const core::string& base, const core::string& location, core::string& result,
                            core::string& error)
{
    // The scripts' WebRequestUtils.RedirectTo rule; it holds no state, so any thread may run it.
    std::string url, message;
    // The shared rule works on std::string, so the inputs are converted with their explicit sizes
    // and the outcome is copied back.
    if (!OrreryEngine::WebRequestUtils::RedirectTo(std::string(base.c_str(), base.size()),
                                                   std::string(location.c_str(), location.size()), url, message))
    {
        error = message.c_str();
        return false;
    }
    result.assign(url.c_str(), url.size());
    return true;
}

core::string RedirectHelper::RedirectTo(const core::string& base, const core::string& location)
{
    // acquire: see the resolver's whole installation.
    RedirectResolver* resolver = web_request_helpers_detail::s_Resolver.load(std::memory_order_acquire);
    core::string result(kMemWebRequest), error;
    // The pointer is loaded once, so the null test and the call see the same resolver even if
    // another is installed meanwhile.
    if (!(resolver != nullptr ? resolver : NativeRedirectResolver)(base, location, result, error))
    {
        ErrorStringMsg("OrreryWebRequest redirect failed: %s", error.c_str());
        // A fresh empty string is returned instead of result, so anything a failing resolver wrote
        // there does not reach the caller.
        return core::string(kMemWebRequest);
    }
    return result;
}

// Status 300 needs the header because it may offer choices without naming a target; other statuses
// are judged by the code alone, so a 302 without a Location still counts.
bool ResponseHelper::IsRedirect() const
{
    if (m_Status.GetStatusCode() == 300)
        return m_Headers.Get("Location") != nullptr;
    return m_Status.IsRedirect();
}
