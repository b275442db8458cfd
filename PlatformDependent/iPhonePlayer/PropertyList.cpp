/*
 * Turns XML property list text into a tree of Value nodes in one recursive-descent pass, and looks
 * up dictionary entries in that tree by key. ParseXmlPropertyList bounds the input and hands it to
 * XmlPropertyListParser, whose ParseDocument reads the prolog, the plist element and what follows
 * it. ParseValue builds the tree, calling itself for nested containers and writing straight into
 * the caller's Value. The methods share one cursor, the m_SelfClosed flag left by the latest open
 * tag, and the error text. Tag readers put the cursor back on a mismatch, so the next tag can be
 * tried at the same place.
 */
#include "PlatformDependent/iPhonePlayer/PropertyList.h"

#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace plist
{
const Value* Value::ObjectForKey(const char* key) const
{
    if (m_Kind != kDictionary || key == nullptr)
        return nullptr;
    // Runs backwards so that the last of several equal keys wins: with keys a, b, a the lookup of
    // a gives item 2. The condition compares before it decrements, so the unsigned index reaches 0
    // without wrapping inside the loop, and an empty dictionary skips it. The result points into
    // m_Items and lives no longer than this Value.
    for (size_t i = m_Keys.size(); i-- > 0;)
        if (m_Keys[i] == key)
            return &m_Items[i];
    return nullptr;
}

// A recursive-descent reader over [m_Cursor, m_End); every step checks the
// bytes that remain before it reads, and a fault stops the whole parse.
class XmlPropertyListParser
{
public:
    XmlPropertyListParser(const char* text, size_t length) : m_Begin(text), m_Cursor(text), m_End(text + length) {}

    // The steps follow the grammar of the document, so their order matters: each one expects the
    // cursor where the previous one left it. A step that fails has already recorded its reason, or
    // records it here through Fail.
    bool ParseDocument(Value& outRoot)
    {
        if (!SkipMisc(true))
            return false;
        if (!ReadOpenTag("plist", true))
            return Fail("no <plist> element");
        // The flag belongs to the open tag just read and must be tested before ParseValue reads
        // another one.
        if (m_SelfClosed)
            return Fail("empty <plist> element");
        if (!SkipMisc(false))
            return false;
        // The root value counts as level 1, so 64 nested values are accepted and the 65th is
        // refused.
        if (!ParseValue(outRoot, 1))
            return false;
        if (!SkipMisc(false))
            return false;
        if (!ReadCloseTag("plist"))
            return Fail("expected </plist>");
        if (!SkipMisc(false))
            return false;
        // SkipMisc also succeeds when it stops at something it does not know, so a second element
        // or stray text after the close tag is caught here.
        if (m_Cursor != m_End)
            return Fail("text after </plist>");
        return true;
    }

    const core::string& GetError() const { return m_Error; }

private:
    // Returns false so that callers can write "return Fail(...)". The first reason is kept, and
    // the offset is where the cursor stands at that moment. The offset fits an int because the
    // text is capped at kMaxTextSize.
    bool Fail(const char* reason)
    {
        if (m_Error.empty())
            m_Error = Format("%s at byte %d", reason, int(m_Cursor - m_Begin));
        return false;
    }

    // Relies on the cursor staying at or before m_End; past it the cast would give a huge count
    // and the length checks built on it would pass.
    size_t Remaining() const { return size_t(m_End - m_Cursor); }
    // The length is compared before the bytes, so the text needs no terminating zero.
    bool StartsWith(const char* text) const
    {
        const size_t length = std::strlen(text);
        return Remaining() >= length && std::memcmp(m_Cursor, text, length) == 0;
    }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipSpace()
    {
        while (m_Cursor < m_End && IsSpace(*m_Cursor))
            ++m_Cursor;
    }
    // Moves past the next `terminator`; false when the text ends first.
    bool SkipPast(const char* terminator)
    {
        const size_t length = std::strlen(terminator);
        while (Remaining() >= length)
        {
            if (std::memcmp(m_Cursor, terminator, length) == 0)
            {
                m_Cursor += length;
                return true;
            }
            ++m_Cursor;
        }
        // Too few bytes are left to hold the terminator. Moving to the end makes the reported
        // offset that of the end of the text.
        m_Cursor = m_End;
        return false;
    }

    // Space and comments; before the root also the declaration and the
    // document type (without an internal subset: entities are never declared).
    bool SkipMisc(bool prolog)
    {
        // Loops because space, comments and declarations may follow one another in mixed order.
        // True means that nothing more could be skipped, not that what follows is valid.
        for (;;)
        {
            SkipSpace();
            if (StartsWith("<!--"))
            {
                if (!SkipPast("-->"))
                    return Fail("unterminated comment");
            }
            else if (prolog && StartsWith("<?"))
            {
                if (!SkipPast("?>"))
                    return Fail("unterminated declaration");
            }
            else if (prolog && StartsWith("<!DOCTYPE"))
            {
                while (m_Cursor < m_End && *m_Cursor != '>')
                {
                    if (*m_Cursor == '[')
                        return Fail("document type with declarations");
                    ++m_Cursor;
                }
                if (m_Cursor == m_End)
                    return Fail("unterminated document type");
                ++m_Cursor;
            }
            else
                return true;
        }
    }

    // "<name" then attributes (only allowed when `attributes`) then ">" or "/>".
    bool ReadOpenTag(const char* name, bool attributes)
    {
        const char* start = m_Cursor;
        const size_t length = std::strlen(name);
        // The 2 stands for the opening bracket and at least one byte after the name: the shortest
        // open tag of "key" takes 3 + 2 = 5 bytes. This also makes the fixed-size compare stay
        // inside the text.
        if (Remaining() < length + 2 || m_Cursor[0] != '<' || std::memcmp(m_Cursor + 1, name, length) != 0)
            return false;
        m_Cursor += 1 + length;
        if (m_Cursor < m_End && !IsSpace(*m_Cursor) && *m_Cursor != '>' && *m_Cursor != '/')
        {
            m_Cursor = start; // a longer name
            return false;
        }
        SkipSpace();
        if (attributes)
        {
            // Holds the quote character that is open, or 0 outside quotes. Inside quotes a slash
            // or a closing bracket is part of the attribute value and does not end the tag.
            char quote = 0;
            while (m_Cursor < m_End && (quote != 0 || (*m_Cursor != '>' && *m_Cursor != '/')))
            {
                if (quote == 0 && (*m_Cursor == '"' || *m_Cursor == '\''))
                    quote = *m_Cursor;
                else if (*m_Cursor == quote)
                    quote = 0;
                ++m_Cursor;
            }
        }
        // Valid for the caller only right after a true result, since a name that does not match
        // leaves the value of an earlier tag in place.
        m_SelfClosed = StartsWith("/>");
        if (m_SelfClosed)
        {
            m_Cursor += 2;
            return true;
        }
        if (StartsWith(">"))
        {
            ++m_Cursor;
            return true;
        }
        // Reached when something other than the tag's end follows the name, such as an attribute
        // where none is allowed. The caller sees it as a tag that does not match.
        m_Cursor = start;
        return false;
    }

    // Accepts space after the name, and leaves the cursor untouched when it returns false, so
    // ParseContainerEnd can use it as a plain test.
    bool ReadCloseTag(const char* name)
    {
        const size_t length = std::strlen(name);
        if (Remaining() < length + 3 || m_Cursor[0] != '<' || m_Cursor[1] != '/' ||
            std::memcmp(m_Cursor + 2, name, length) != 0)
            return false;
        const char* start = m_Cursor;
        m_Cursor += 2 + length;
        SkipSpace();
        if (!StartsWith(">"))
        {
            m_Cursor = start;
            return false;
        }
        ++m_Cursor;
        return true;
    }

    // Expects a code already checked by ReadReference: at most 0x10FFFF and no surrogate. The top
    // bits go into the lead byte and six bits into each following byte, so 0x20AC becomes E2 82
    // AC.
    static void AppendUtf8(core::string& out, uint32_t code)
    {
        if (code < 0x80)
            out.push_back(char(code));
        else if (code < 0x800)
        {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
        else
        {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // One "&...;" reference at the cursor.
    bool ReadReference(core::string& out)
    {
        struct Named
        {
            const char* name;
            char value;
        };
        static const Named kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const Named& named : kNamed)
            if (StartsWith(named.name))
            {
                out.push_back(named.value);
                m_Cursor += std::strlen(named.name);
                return true;
            }
        if (!StartsWith("&#"))
            return Fail("unknown entity");
        m_Cursor += 2;
        const bool hex = m_Cursor < m_End && *m_Cursor == 'x';
        if (hex)
            ++m_Cursor;
        uint32_t code = 0;
        int digits = 0;
        while (m_Cursor < m_End && *m_Cursor != ';')
        {
            const char c = *m_Cursor;
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return Fail("bad character reference");
            code = code * (hex ? 16 : 10) + digit;
            // Checked after each digit, so the next multiplication by at most 16 cannot overflow
            // 32 bits. Leading zeros count as digits too, which makes an eighth digit an error
            // even for a small code.
            if (++digits > 7 || code > 0x10FFFF)
                return Fail("character reference out of range");
            ++m_Cursor;
        }
        // Refuses a reference without its semicolon, one without digits, code zero, and the
        // surrogate range, which has no UTF-8 form.
        if (m_Cursor == m_End || digits == 0 || code == 0 || (code >= 0xD800 && code <= 0xDFFF))
            return Fail("bad character reference");
        ++m_Cursor;
        AppendUtf8(out, code);
        return true;
    }

    // Character data up to the next '<', references decoded.
    bool ReadText(core::string& out)
    {
        // A bracket decoded from a reference goes to the output and is not seen by this test, so
        // it does not end the text.
        while (m_Cursor < m_End && *m_Cursor != '<')
        {
            if (*m_Cursor == '&')
            {
                if (!ReadReference(out))
                    return false;
            }
            else
                out.push_back(*m_Cursor++);
        }
        return true;
    }

    // The text of an element whose open tag was read, and its close tag.
    bool ReadTextElement(const char* name, core::string& out)
    {
        // A self-closed element has no text and no close tag. The output is left as it came, so
        // callers pass an empty string.
        if (m_SelfClosed)
            return true;
        if (!ReadText(out))
            return false;
        // ReadText stopped at a bracket or at the end, so a comment or a nested element inside the
        // text fails here.
        if (!ReadCloseTag(name))
            return Fail("expected a close tag");
        return true;
    }

    // Collects 6 bits per character and writes three bytes after every fourth one: "TWFu" gives
    // 19, 22, 5, 46, together 0x4D616E, the bytes of "Man". Space between characters is ignored.
    static bool DecodeBase64(const core::string& text, core::string& out)
    {
        uint32_t bits = 0;
        int count = 0;
        int padding = 0;
        for (char c : text)
        {
            int value;
            if (c >= 'A' && c <= 'Z')
                value = c - 'A';
            else if (c >= 'a' && c <= 'z')
                value = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                value = c - '0' + 52;
            else if (c == '+')
                value = 62;
            else if (c == '/')
                value = 63;
            else if (IsSpace(c))
                continue;
            else if (c == '=')
            {
                ++padding;
                continue;
            }
            else
                return false;
            if (padding != 0)
                return false; // data after padding
            bits = (bits << 6) | uint32_t(value);
            if (++count == 4)
            {
                out.push_back(char(bits >> 16));
                out.push_back(char(bits >> 8));
                out.push_back(char(bits));
                bits = 0;
                count = 0;
            }
        }
        // One leftover character carries 6 bits, too few for a byte.
        if (count == 1 || padding > 2)
            return false;
        // Two leftover characters hold 12 bits, of which the upper 8 are data; three hold 18 bits,
        // of which the upper 16 are. "TQ==" collects 0x4D0, and the shift by 4 gives 0x4D, the
        // letter M.
        if (count == 2)
            out.push_back(char(bits >> 4));
        else if (count == 3)
        {
            out.push_back(char(bits >> 10));
            out.push_back(char(bits >> 2));
        }
        return true;
    }

    // The whole text must be one decimal number with an optional sign; space is allowed around it
    // but not between sign and digits.
    static bool ParseInteger(const core::string& text, int64_t& out)
    {
        size_t i = 0;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        const size_t firstDigit = i;
        uint64_t magnitude = 0;
        // The negative range reaches one further than the positive one.
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        {
            const uint64_t digit = uint64_t(text[i] - '0');
            // Tests for overflow before it can happen. For 9223372036854775808 the last step
            // compares 922337203685477580 with 922337203685477579 and refuses; with a minus sign
            // the limit is one higher, both sides are equal, and the number passes.
            if (magnitude > (limit - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
            ++i;
        }
        // Covers empty text, a lone sign and a self-closed integer element.
        if (i == firstDigit)
            return false;
        while (i < text.size() && IsSpace(text[i]))
            ++i;
        if (i != text.size())
            return false;
        // Negating the unsigned magnitude avoids the signed overflow that negating the smallest
        // int64_t would cause.
        out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
        return true;
    }

    // Called before each entry of a container. The return value tells whether parsing may go on,
    // outDone whether the close tag was consumed.
    bool ParseContainerEnd(const char* name, bool& outDone)
    {
        if (!SkipMisc(false))
            return false;
        outDone = ReadCloseTag(name);
        if (!outDone && m_Cursor == m_End)
            return Fail("unterminated container");
        return true;
    }

    // Tries the known tags one after another at the same cursor position and fills `out`, which
    // must be a fresh Value because containers append to it. On failure `out` may be partly
    // filled.
    bool ParseValue(Value& out, int depth)
    {
        // Bounds the recursion, and with it the stack that deeply nested text can use.
        if (depth > kMaxDepth)
            return Fail("nested too deeply");
        if (ReadOpenTag("dict", false))
        {
            out.m_Kind = Value::kDictionary;
            if (m_SelfClosed)
                return true;
            for (;;)
            {
                bool done = false;
                if (!ParseContainerEnd("dict", done))
                    return false;
                if (done)
                    return true;
                if (!ReadOpenTag("key", false))
                    return Fail("expected <key>");
                core::string key;
                if (!ReadTextElement("key", key))
                    return false;
                if (!SkipMisc(false))
                    return false;
                // Key and item are appended together so that the same index finds both. The
                // reference to the new item stays valid during the nested call, because that call
                // grows the item's own vectors and not this one.
                out.m_Keys.push_back(key);
                out.m_Items.emplace_back();
                if (!ParseValue(out.m_Items.back(), depth + 1))
                    return false;
            }
        }
        if (ReadOpenTag("array", false))
        {
            out.m_Kind = Value::kArray;
            if (m_SelfClosed)
                return true;
            for (;;)
            {
                bool done = false;
                if (!ParseContainerEnd("array", done))
                    return false;
                if (done)
                    return true;
                out.m_Items.emplace_back();
                if (!ParseValue(out.m_Items.back(), depth + 1))
                    return false;
            }
        }
        const bool isTrue = ReadOpenTag("true", false);
        // "false" is tried only when "true" did not match, so m_SelfClosed belongs to the tag that
        // did.
        if (isTrue || ReadOpenTag("false", false))
        {
            out.m_Kind = Value::kBoolean;
            out.m_Boolean = isTrue;
            if (!m_SelfClosed && !ReadCloseTag(isTrue ? "true" : "false"))
                return Fail("expected a close tag");
            return true;
        }
        struct TextKind
        {
            const char* name;
            Value::Kind kind;
        };
        static const TextKind kTextKinds[] = {
            {"string", Value::kString}, {"integer", Value::kInteger}, {"data", Value::kData}, {"date", Value::kDate}};
        for (const TextKind& textKind : kTextKinds)
        {
            if (!ReadOpenTag(textKind.name, false))
                continue;
            out.m_Kind = textKind.kind;
            core::string text;
            if (!ReadTextElement(textKind.name, text))
                return false;
            if (textKind.kind == Value::kInteger)
            {
                if (!ParseInteger(text, out.m_Integer))
                    return Fail("bad integer");
            }
            else if (textKind.kind == Value::kData)
            {
                if (!DecodeBase64(text, out.m_Text))
                    return Fail("bad data");
            }
            else
                out.m_Text = text;
            return true;
        }
        // No tag matched and the cursor has not moved. A key directly followed by the dictionary's
        // close tag ends here as a missing value.
        return Fail(m_Cursor == m_End ? "unexpected end" : "unknown or missing value");
    }

    const char* m_Begin;
    const char* m_Cursor;
    const char* m_End;
    // Written by ReadOpenTag and read by its callers before they read another tag.
    bool m_SelfClosed = false;
    core::string m_Error;
};

bool ParseXmlPropertyList(const char* text, size_t length, Value& outRoot, core::string& outError)
{
    // The parser appends to the root, so entries from an earlier use of the same Value must go
    // first.
    outRoot = Value();
    if (text == nullptr)
    {
        outError = "no text";
        return false;
    }
    // Checked before parsing, which also keeps the byte offsets in error messages within an int.
    if (length > kMaxTextSize)
    {
        outError = Format("larger than %d bytes", int(kMaxTextSize));
        return false;
    }
    XmlPropertyListParser parser(text, length);
    if (!parser.ParseDocument(outRoot))
    {
        outError = parser.GetError();
        return false;
    }
    return true;
}
} // namespace plist
