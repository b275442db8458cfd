/*
 * Converts between raw bytes, form text and URLs, and decodes response text to UTF-8. WWWFormBody
 * stores fields and has WWWTranscoder encode them when the body is asked for. A script's URL
 * enters MakeInitialUrl, which decides whether it is rooted, a bare host, absolute or relative,
 * and MakeUriString then picks the spelling; a redirect goes through RedirectTo instead.
 * CharsetOfContentType finds the name that DecodeText takes. Apart from the fields of a form,
 * nothing is kept between calls.
 */
#include "Scripts/Engine/WebRequest/WebRequestText.h"

#include "Platform/ManagedRuntime/ClassLibrary/Uri.h"

#include <cctype>
#include <cstring>
#include <algorithm>

namespace web_request_text_detail
{
const char kHexDigits[] = "0123456789ABCDEF";
const char kDataSpace[] = "+";
const uint8_t kUrlSpace = '+';
const uint8_t kUrlEscape = '%';
// Everything printable but letters, digits and "*-._" is escaped (HTML form encoding).
bool IsForbidden(uint8_t b)
{
    // DataEncode sends bytes under 32 and over 126 to the escape branch before asking here, so the
    // C library's locale has no say over a byte such as 0xE9.
    return !std::isalnum(b) && b != '*' && b != '-' && b != '.' && b != '_';
}

// The offsets make letters go on from 9: 'A' is 65 - 55 = 10 and 'f' is 102 - 87 = 15. Other
// printable characters return their own code, which is over 15 and so tells Hex2Byte of a bad
// digit.
int DigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - 48;
    if (c >= 'A' && c <= 'F')
        return c - 55;
    if (c >= 'a' && c <= 'f')
        return c - 87;
    return c;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool BeginsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && Lower(text.substr(0, n)) == Lower(prefix);
}

// Splits a code point into groups of six bits behind a lead byte that tells the length: 0xE9
// becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9. The four-byte form suffices because joined
// surrogates end at 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += char(c);
    else if (c < 0x800)
    {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    else
    {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Trim(const std::string& text, const char* set)
{
    const size_t first = text.find_first_not_of(set);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(set) - first + 1);
}

// The scheme whose opaque part keeps only its decoded path.
const char kPathOnlyScheme[] = "mailto";
} // namespace web_request_text_detail

namespace OrreryEngine
{
using namespace web_request_text_detail;

// ---- WWWTranscoder ----------------------------------------------------------------------------

Bytes WWWTranscoder::DataEncode(const Bytes& input)
{
    Bytes out;
    out.reserve(input.size() * 2);
    for (uint8_t b : input)
    {
        // The space is caught before the escape test, since IsForbidden holds for it too and would
        // make it %20.
        if (b == 32)
            out.insert(out.end(), kDataSpace, kDataSpace + std::strlen(kDataSpace));
        else if (b < 32 || b > 126 || IsForbidden(b))
        {
            uint8_t hex[2];
            Byte2Hex(b, kHexDigits, hex);
            out.push_back(kUrlEscape);
            out.push_back(hex[0]);
            out.push_back(hex[1]);
        }
        else
            out.push_back(b);
    }
    return out;
}

Bytes WWWTranscoder::URLDecode(const Bytes& input)
{
    Bytes out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size();)
    {
        if (input[i] == kUrlSpace)
        {
            out.push_back(32);
            ++i;
        }
        else if (input[i] == kUrlEscape && i + 2 < input.size())
        {
            // Both digits exist here: "%41" passes with 0 + 2 < 3, while "%4" fails the test and
            // is copied byte by byte. A bad pair such as "%zz" still uses up three bytes and
            // leaves one '?'.
            out.push_back(Hex2Byte(input, i + 1));
            i += 3;
        }
        else
            out.push_back(input[i++]);
    }
    return out;
}

std::string WWWTranscoder::URLDecode(const std::string& text)
{
    const Bytes decoded = URLDecode(Bytes(text.begin(), text.end()));
    return std::string(decoded.begin(), decoded.end());
}

// Reads two bytes without a bounds check, so offset + 1 must lie inside the array; URLDecode tests
// that first. "4F" gives 16 * 4 + 15 = 79.
uint8_t WWWTranscoder::Hex2Byte(const Bytes& bytes, size_t offset)
{
    const int high = DigitValue(bytes[offset]);
    const int low = DigitValue(bytes[offset + 1]);
    if (high > 15 || low > 15)
        return 63; // '?'
    return uint8_t(16 * high + low);
}

void WWWTranscoder::Byte2Hex(uint8_t value, const char* hexTable, uint8_t out[2])
{
    out[0] = uint8_t(hexTable[value >> 4]);
    out[1] = uint8_t(hexTable[value & 15]);
}

bool WWWTranscoder::ByteArrayContains(const Bytes& bytes, uint8_t value)
{
    for (uint8_t b : bytes)
        if (b == value)
            return true;
    return false;
}

bool WWWTranscoder::ByteSubArrayEquals(const Bytes& bytes, size_t offset, const Bytes& pattern)
{
    // Testing offset first keeps the unsigned subtraction from wrapping. An empty pattern matches
    // at any offset up to the size itself.
    if (offset > bytes.size() || bytes.size() - offset < pattern.size())
        return false;
    return std::equal(pattern.begin(), pattern.end(), bytes.begin() + offset);
}

// ---- The form ---------------------------------------------------------------------------------------

WWWFormBody::WWWFormBody(Draw draw)
{
    for (uint8_t& b : m_Boundary)
    {
        // The 62 values 48 to 109 are folded onto digits and letters: 48-57 stay, 58-83 move up 7
        // to 'A'-'Z' and 84-109 move up 13 to 'a'-'z'. Constructing a form takes 40 draws, so
        // changing that number shifts what a shared generator gives afterwards. Without draw the
        // boundary is all '0'.
        const int32_t r = draw != nullptr ? draw(48, 110) : 48;
        b = uint8_t(r < 58 ? r : r + 7 < 91 ? r + 7 : r + 13);
    }
}

void WWWFormBody::AddField(const std::string& name, const Bytes& value)
{
    // Data pairs the two lists by index, so an add must extend both. A repeated name makes a
    // second field and replaces nothing.
    m_Names.push_back(name);
    m_Data.push_back(value);
}

Bytes WWWFormBody::Data() const
{
    Bytes body;
    body.reserve(1024);
    for (size_t i = 0; i < m_Names.size(); ++i)
    {
        if (i > 0)
            body.push_back('&');
        // Encoding turns '&' and '=' inside a name or value into %26 and %3D, so the bare ones in
        // the body are separators.
        const Bytes name = WWWTranscoder::DataEncode(Bytes(m_Names[i].begin(), m_Names[i].end()));
        body.insert(body.end(), name.begin(), name.end());
        body.push_back('=');
        const Bytes value = WWWTranscoder::DataEncode(m_Data[i]);
        body.insert(body.end(), value.begin(), value.end());
    }
    return body;
}

// ---- URL rules ------------------------------------------------------------------------------------------

const char WebRequestUtils::kDefaultBaseUrl[] = "http://localhost/";
const char WebRequestUtils::kFileUrlPrefix[] = "file://";

bool WebRequestUtils::MatchesDomain(const std::string& text)
{
    // A host name (labels of letters, digits and inner hyphens, the last one
    // letters only, or "localhost"), an optional port, then the end or a path,
    // query or fragment.
    const size_t hostEnd = std::min(text.find_first_of(":/?#"), text.size());
    const std::string host = text.substr(0, hostEnd);
    bool valid = Lower(host) == "localhost";
    if (!valid)
    {
        size_t labels = 0, start = 0;
        valid = !host.empty();
        // The test is <=, not <, so that a trailing dot leads to one more label, an empty one, and
        // "example.com." is refused.
        while (valid && start <= host.size())
        {
            const size_t dot = std::min(host.find('.', start), host.size());
            const std::string label = host.substr(start, dot - start);
            valid = !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-';
            for (char c : label)
                valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
            if (valid && dot == host.size())
            {
                valid = labels > 0 && label.size() >= 2;
                for (char c : label)
                    valid = valid && std::isalpha(static_cast<unsigned char>(c));
            }
            ++labels;
            start = dot + 1;
        }
    }
    size_t position = hostEnd;
    if (valid && position < text.size() && text[position] == ':')
    {
        size_t digits = 0;
        while (position + 1 + digits < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[position + 1 + digits])))
            ++digits;
        valid = digits >= 1 && digits <= 5;
        position += 1 + digits;
    }
    return valid && (position == text.size() || std::strchr("/?#", text[position]) != nullptr);
}

namespace
{
// Decides how the parsed target is written. File URLs come first, as they may hold percent signs
// too and are rebuilt from the decoded path. Any other text with a percent sign returns
// target.source, opaque URLs are put together by hand, and the rest are normalized.
std::string MakeUriString(const corvid::Uri& target, const std::string& text, bool prependProtocol)
{
    if (BeginsWithIgnoringCase(text, WebRequestUtils::kFileUrlPrefix))
    {
        if (!target.host.empty() && !target.IsLoopback())
            return target.source;
        std::string path = target.path;
        if (path.find('%') != std::string::npos)
            path = WWWTranscoder::URLDecode(path);
        if (!path.empty() && path[0] != '/')
            path = "/" + path;
        return WebRequestUtils::kFileUrlPrefix + path;
    }
    if (text.find('%') != std::string::npos)
        return target.source;
    if (!prependProtocol && text.size() >= target.scheme.size() + 2 && text[target.scheme.size() + 1] != '/')
    {
        std::string out = target.scheme + ":";
        if (Lower(target.scheme) == kPathOnlyScheme)
            out += target.path.find('%') != std::string::npos ? WWWTranscoder::URLDecode(target.path) : target.path;
        else
        {
            out += target.PathAndQuery();
            if (target.hasFragment)
                out += "#" + target.fragment;
        }
        return out;
    }
    return target.ToNormalizedString();
}
} // namespace

// Tries four readings in order: rooted path on the base, bare host, absolute URL, relative to the
// base. The bare host must precede the absolute URL, because a URI scheme may contain dots and
// "example.com:80" could pass for one. A base that does not parse is no failure by itself; it only
// rules out the readings that need it.
bool WebRequestUtils::MakeInitialUrl(const std::string& targetText, const std::string& base, std::string& url,
                                     std::string& error)
{
    if (targetText.empty())
    {
        error = "Index was outside the bounds of the array.";
        return false;
    }
    corvid::Uri baseUri, target;
    std::string baseError;
    const bool haveBase = corvid::Uri::ParseAbsolute(base, baseUri, baseError);
    std::string text = targetText;
    bool prependProtocol = false, found = false;
    if (text[0] == '/' && haveBase)
    {
        corvid::Uri reference;
        if (corvid::Uri::ParseRelative(text, reference, error))
        {
            target = corvid::Uri::Resolve(baseUri, reference);
            found = true;
            prependProtocol = true;
        }
    }
    if (!found && haveBase && MatchesDomain(text))
    {
        // text itself is rewritten because MakeUriString looks at it again; the absolute parse
        // below then fills target.
        text = baseUri.scheme + "://" + text;
        prependProtocol = true;
    }
    std::string absoluteError;
    bool triedAbsolute = false;
    if (!found && text[0] != '.')
    {
        triedAbsolute = true;
        found = corvid::Uri::ParseAbsolute(text, target, absoluteError);
    }
    if (!found)
    {
        corvid::Uri reference;
        std::string relativeError;
        if (!haveBase || !corvid::Uri::Parse(text, reference, relativeError))
        {
            // The absolute parse's error wins whenever that parse ran, even if the relative one
            // failed after it. The base's own error shows only for a text with a leading dot and
            // no usable base.
            error = triedAbsolute ? absoluteError : (haveBase ? relativeError : baseError);
            return false;
        }
        target = corvid::Uri::Resolve(baseUri, reference);
        prependProtocol = true;
    }
    url = MakeUriString(target, text, prependProtocol);
    return true;
}

// A leading slash selects the relative parser, for "//host/a" as well as "/a". An absolute
// location returns before baseUrl is parsed, so a bad baseUrl fails only relative ones. url is
// written on success alone.
bool WebRequestUtils::RedirectTo(const std::string& baseUrl, const std::string& location, std::string& url,
                                 std::string& error)
{
    corvid::Uri reference;
    const bool parsed = !location.empty() && location[0] == '/' ? corvid::Uri::ParseRelative(location, reference, error)
                                                                : corvid::Uri::Parse(location, reference, error);
    if (!parsed)
        return false;
    if (reference.IsAbsolute())
    {
        url = reference.ToNormalizedString();
        return true;
    }
    corvid::Uri base;
    if (!corvid::Uri::ParseAbsolute(baseUrl, base, error))
        return false;
    url = corvid::Uri::Resolve(base, reference).ToNormalizedString();
    return true;
}

// ---- Text -----------------------------------------------------------------------------------------------

std::string CharsetOfContentType(const std::string& contentType)
{
    if (contentType.empty())
        return std::string();
    // The position is found in a lower-case copy but used on the original, which works because
    // Lower keeps the length.
    const size_t name = Lower(contentType).find("charset");
    if (name == std::string::npos)
        return std::string();
    const size_t equals = contentType.find('=', name);
    if (equals == std::string::npos)
        return std::string();
    // Spaces go first so that the quotes stand at the edges, and again after the quotes for those
    // inside them. The cut at a semicolon drops a further parameter: "utf-8; q=1" gives "utf-8".
    std::string value = Trim(contentType.substr(equals + 1), " \t\r\n");
    value = Trim(value, "\"'");
    value = Trim(value, " \t\r\n");
    return value.substr(0, value.find(';'));
}

bool DecodeText(const std::string& encodingName, const Bytes& bytes, std::string& text)
{
    const std::string name = Lower(encodingName);
    // Cleared before the name is matched, so false leaves it empty. A content type without a
    // charset yields an empty name, which matches none here; the caller has to choose UTF-8
    // itself.
    text.clear();
    if (name == "utf-8" || name == "utf8")
        text.assign(bytes.begin(), bytes.end());
    else if (name == "us-ascii" || name == "ascii")
        for (uint8_t b : bytes)
            text += b < 0x80 ? char(b) : '?';
    else if (name == "iso-8859-1" || name == "latin1" || name == "latin-1")
        for (uint8_t b : bytes)
            AppendUtf8(text, b);
    else if (name == "utf-16" || name == "utf-16le" || name == "unicode" || name == "utf-16be")
    {
        const bool big = name == "utf-16be";
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        {
            uint32_t unit = big ? uint32_t(bytes[i]) << 8 | bytes[i + 1] : uint32_t(bytes[i + 1]) << 8 | bytes[i];
            // A high surrogate joins only a low one right after it: D83D DE00 gives 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600. The extra i += 2 then steps over the second half.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size())
            {
                const uint32_t low =
                    big ? uint32_t(bytes[i + 2]) << 8 | bytes[i + 3] : uint32_t(bytes[i + 3]) << 8 | bytes[i + 2];
                if (low >= 0xDC00 && low < 0xE000)
                {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            AppendUtf8(text, unit);
        }
    }
    else
        return false;
    return true;
}

const char* GetStatusCodeName(int64_t code)
{
    // The tables are indexed by code minus the first code of their range, so a table's length and
    // its range test below must change together. The strings are static: the result is never null
    // and is not freed.
    static const char* const k2xx[7] = {
        "OK", "Created", "Accepted", "Non-Authoritative Information", "No Content", "Reset Content", "Partial Content"};
    static const char* const k3xx[8] = {"Multiple Choices", "Moved Permanently", "Found",    "See Other",
                                        "Not Modified",     "Use Proxy",         "(Unused)", "Temporary Redirect"};
    static const char* const k4xx[18] = {"Bad Request",
                                         "Unauthorized",
                                         "Payment Required",
                                         "Forbidden",
                                         "Not Found",
                                         "Method Not Allowed",
                                         "Not Acceptable",
                                         "Proxy Authentication Required",
                                         "Request Timeout",
                                         "Conflict",
                                         "Gone",
                                         "Length Required",
                                         "Precondition Failed",
                                         "Request Entity Too Large",
                                         "Request-URI Too Long",
                                         "Unsupported Media Type",
                                         "Requested Range Not Satisfiable",
                                         "Expectation Failed"};
    static const char* const k5xx[6] = {"Internal Server Error", "Not Implemented", "Bad Gateway",
                                        "Service Unavailable",   "Gateway Timeout", "HTTP Version Not Supported"};
    if (code >= 200 && code <= 206)
        return k2xx[code - 200];
    if (code >= 300 && code <= 307)
        return k3xx[code - 300];
    if (code >= 400 && code <= 417)
        return k4xx[code - 400];
    if (code >= 500 && code <= 505)
        return k5xx[code - 500];
    return "";
}
} // namespace OrreryEngine
