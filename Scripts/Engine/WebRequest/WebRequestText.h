#pragma once
// The byte and text rules of the scripts' web classes: form and URL encoding
// (WWWTranscoder), the form body (WWWForm), the URL rules a script's URL goes
// through and the redirect target (WebRequestUtils), the charset of a response
// (DownloadHandler's text), text encodings by name and the RFC 2616 reason
// phrases (WWW).
//
//   std::string url;
//   std::string error;
//   WebRequestUtils::MakeInitialUrl("example.com/fish", "http://localhost/", url, error); // "http://example.com/fish"
//   WWWTranscoder::URLDecode("a+b%41");                                                // "a bA"
//   WWWFormBody form; form.AddField("name", "a b"); form.Data();                       // "name=a+b"
//
// Plain functions and values without shared state: any thread, so redirect
// targets resolve on attached workers too.
#include <cstdint>
#include <string>
#include <vector>

namespace OrreryEngine
{
typedef std::vector<uint8_t> Bytes;

namespace WWWTranscoder
{
// application/x-www-form-urlencoded: space as "+", the reserved and non-printable bytes as %XX.
Bytes DataEncode(const Bytes& input);
// "+" as a space, %XX as its byte ('?' for a bad digit); a cut-off escape is copied.
Bytes URLDecode(const Bytes& input);
std::string URLDecode(const std::string& text);
uint8_t Hex2Byte(const Bytes& bytes, size_t offset);
void Byte2Hex(uint8_t value, const char* hexTable, uint8_t out[2]);
bool ByteArrayContains(const Bytes& bytes, uint8_t value);
bool ByteSubArrayEquals(const Bytes& bytes, size_t offset, const Bytes& pattern);
} // namespace WWWTranscoder

// The fields of a form in the order added and the body they make.
class WWWFormBody
{
public:
    // Draws in [min, max): the engine's shared script random generator.
    typedef int32_t (*Draw)(int32_t min, int32_t max);
    explicit WWWFormBody(Draw draw = nullptr);

    void AddField(const std::string& name, const Bytes& value);
    void AddField(const std::string& name, const std::string& value)
    {
        AddField(name, Bytes(value.begin(), value.end()));
    }
    // name=value&name=value, each part data-encoded; empty without fields.
    Bytes Data() const;
    static const char* ContentType() { return "application/x-www-form-urlencoded"; }
    const uint8_t* Boundary() const { return m_Boundary; }
    size_t FieldCount() const { return m_Names.size(); }

private:
    std::vector<Bytes> m_Data;
    std::vector<std::string> m_Names;
    uint8_t m_Boundary[40] = {};
};

namespace WebRequestUtils
{
// The base whose scheme is lent to host names given without one.
extern const char kDefaultBaseUrl[];
extern const char kFileUrlPrefix[];
// False (the format error in `error`) when the text is neither absolute nor resolvable.
bool MakeInitialUrl(const std::string& target, const std::string& base, std::string& url, std::string& error);
// The absolute redirect target; false with the error when it cannot be resolved.
bool RedirectTo(const std::string& baseUrl, const std::string& location, std::string& url, std::string& error);
// A host name at the start of a text that names no scheme.
bool MatchesDomain(const std::string& text);
} // namespace WebRequestUtils

// The charset parameter of a content type; empty for none (UTF-8 then).
std::string CharsetOfContentType(const std::string& contentType);
// Decodes the bytes into UTF-8 in the named encoding; false for a name no encoding has.
bool DecodeText(const std::string& encodingName, const Bytes& bytes, std::string& text);
// The RFC 2616 reason phrase of 200-206, 300-307, 400-417, 500-505; empty otherwise.
const char* GetStatusCodeName(int64_t code);
} // namespace OrreryEngine
