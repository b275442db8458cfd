/*
 * Parses JSON text into a tree, builds such a tree from values and prints it, and converts single
 * values in both directions. The JSONRead constructor parses the whole text; key lookups then find
 * child nodes, and the Convert overloads turn the current node into a native type, giving zero or
 * false for node types they do not handle. JSONWrite starts with an empty root object, fills it
 * through Emit and AppendToNode, and OutputToString prints the result. Meta flags choose between
 * forms of a value, such as number or boolean, and both sides must see the same flags for a value
 * to survive the round trip.
 */
#include "Modules/JSONSerialize/JSONSerialize.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The packaged pretty writer passes no write flags to its base, so the
// non-finite tokens are enabled as this unit's default instead.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS rapidjson::kWriteNanAndInfFlag
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace json_detail
{
// Forwards the parser's events to the document while counting the nesting, so
// that a deeper document fails to parse instead of building a tree whose
// destruction would recurse without bound.
struct DepthLimitedHandler
{
    JSONDocument& document;
    // Counts the objects and arrays now open; both kinds share the one limit.
    int depth = 0;

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    // Part of the handler interface. The parser calls it only when told to keep numbers as
    // strings, which the flags used here do not do.
    bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return document.RawNumber(s, length, copy); }
    bool String(const char* s, rapidjson::SizeType length, bool copy) { return document.String(s, length, copy); }
    // Counted before the test, so kMaxDepth levels are accepted and the next one is not. Returning
    // false makes the parser stop with an error, and the document never sees the refused start.
    bool StartObject() { return ++depth <= JSONRead::kMaxDepth && document.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType length, bool copy) { return document.Key(s, length, copy); }
    bool EndObject(rapidjson::SizeType count)
    {
        --depth;
        return document.EndObject(count);
    }
    bool StartArray() { return ++depth <= JSONRead::kMaxDepth && document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --depth;
        return document.EndArray(count);
    }
};

// Has the form that the document's Populate expects: a callable that sends parse events to the
// document and tells whether they form a complete value.
template <unsigned kFlags> struct Parser
{
    const char* text;
    char* inSituText;
    // Kept here because Populate returns the document and not the outcome of the parse.
    bool succeeded = false;
    bool operator()(JSONDocument& document)
    {
        succeeded = Parse(document);
        return succeeded;
    }
    bool Parse(JSONDocument& document)
    {
        DepthLimitedHandler handler{document};
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> reader;
        // In-situ parsing decodes the strings inside the given buffer and lets the tree point into
        // it; the other path reads the text without changing it.
        if (inSituText != nullptr)
        {
            rapidjson::InsituStringStream stream(inSituText);
            return !reader.Parse<kFlags | rapidjson::kParseInsituFlag>(stream, handler).IsError();
        }
        rapidjson::StringStream stream(text);
        return !reader.Parse<kFlags>(stream, handler).IsError();
    }
};

// U(x): truncated toward zero, clamped to 0..4294967295; NaN gives 0.
uint32_t UnsignedTruncation(const JSONValue& v)
{
    // The range is tested before the cast, since converting a double outside the range of uint32_t
    // is undefined in C++. 3.9 gives 3 and 5e9 gives 4294967295.
    const double d = v.GetDouble();
    if (std::isnan(d) || d <= 0.0)
        return 0;
    if (d >= 4294967295.0)
        return 4294967295u;
    return uint32_t(d);
}

bool HexForm(const JSONValue& v, uint64_t& out)
{
    // Only a string of at least 16 digits: the conversion always reads 16 characters.
    if (!v.IsString() || v.GetStringLength() < 16)
        return false;
    // Eight bytes from the first 16 digits; further characters are ignored.
    HexStringToBytes(v.GetString(), 8, &out);
    return true;
}
} // namespace json_detail

// ---- The allocator -------------------------------------------------------------------------------

void* JSONAllocator::Malloc(size_t size)
{
    return size == 0 ? nullptr : ORRERY_MALLOC_ALIGNED(kMemTempAlloc, size, 16);
}

// The old size is not needed. A new size of 0 frees the block and returns null, matching what
// Malloc gives for 0.
void* JSONAllocator::Realloc(void* original, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        Free(original);
        return nullptr;
    }
    return ORRERY_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, 16);
}

void JSONAllocator::Free(void* pointer)
{
    if (pointer != nullptr)
        ORRERY_FREE(kMemTempAlloc, pointer);
}

// ---- The reader ------------------------------------------------------------------------------------

JSONRead::JSONRead(const char* text, uint32_t instructionFlags, bool inSitu) : m_Flags(instructionFlags)
{
    m_Stack.reserve(64);
    // Bottom entries for the root level, so that code taking the back of either stack finds one
    // before the first nested transfer.
    m_Stack.push_back(MetaFlagAndVersion{-1, 0});
    m_ArrayCursor.push_back(0);
    // The iterative parser keeps its state on its own stack and not in recursive calls. NaN and
    // Inf are accepted because the writer can print them.
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
    // With inSitu the text is written to despite its const type, so the buffer must be writable
    // and must outlive this reader.
    json_detail::Parser<kFlags> parser{text, inSitu ? const_cast<char*>(text) : nullptr};
    if (text != nullptr)
    {
        m_Document.Populate(parser);
        m_Parsed = parser.succeeded;
    }
    // A failed parse leaves a null root, in which lookups find nothing.
    if (!m_Parsed)
        m_Document.SetNull();
    m_CurrentNode = &m_Document;
}

void JSONRead::ReportUnexpectedNode()
{
    DebugStringToFile("Unexpected node type.", 0, "", 0, kLogModeError, 0, 0, nullptr);
}

const JSONValue* JSONRead::GetValueForKey(const JSONValue* node, const char* key)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        // Comparing lengths first keeps "key" from matching "key0". The members are searched in
        // order, so the first of two equal names wins.
        const size_t length = key != nullptr ? std::strlen(key) : 0;
        for (auto member = node->MemberBegin(); member != node->MemberEnd(); ++member)
            if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), key, length) == 0)
                return &member->value;
        return nullptr;
    }
    if (node->IsArray())
    {
        // In an array the key is ignored and elements are handed out in order: reading x, y and z
        // from [1,2,3] gives 1, 2 and 3, and a fourth lookup gives null.
        uint32_t& cursor = m_ArrayCursor.back();
        if (cursor >= node->Size())
            return nullptr;
        return &(*node)[cursor++];
    }
    return nullptr;
}

const JSONValue* JSONRead::GetValueForKeyWithNameConversion(const JSONValue* node, const char* key)
{
    // The present name goes first; the former names are tried, in their listed order, only when it
    // is missing.
    if (const JSONValue* found = GetValueForKey(node, key))
        return found;
    if (m_TypeName == nullptr || key == nullptr)
        return nullptr;
    const AllowNameConversions::OldNames* former =
        GetAllowNameConversions(GetGlobalAllowNameConversions(), m_TypeName, key);
    if (former == nullptr)
        return nullptr;
    for (const char* name : *former)
        if (const JSONValue* found = GetValueForKey(node, name))
            return found;
    return nullptr;
}

int JSONRead::GetDataVersion()
{
    // The result is kept in the top entry, with -1 meaning not yet looked up, so the member is
    // searched for once per level.
    MetaFlagAndVersion& top = m_Stack.back();
    if (top.version != -1)
        return top.version;
    const JSONValue* node = m_CurrentNode;
    const JSONValue* found = nullptr;
    if (node != nullptr && node->IsObject())
    {
        auto member = node->FindMember("serializedVersion");
        if (member != node->MemberEnd())
            found = &member->value;
    }
    if (found != nullptr)
    {
        if (found->IsInt())
            top.version = found->GetInt();
        else if (found->IsNumber())
        {
            const double d = found->GetDouble();
            // A fraction is cut off, so 2.7 gives 2. The -1 for a huge number falls into the
            // default below.
            top.version = std::isnan(d) || d <= 0.0 ? 0 : d >= 4294967295.0 ? -1 : int32_t(uint32_t(d));
        }
        else if (found->IsString())
            top.version = StringToInt(found->GetString());
        else
            top.version = 0;
    }
    // No version in the text counts as version 1, as does anything that came out as -1.
    if (top.version == -1)
        top.version = 1;
    return top.version;
}

void JSONRead::Convert(int32_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    // Exact integers go first, so negative ones keep their sign; other numbers are truncated.
    if (n.IsInt())
        v = n.GetInt();
    else if (n.IsNumber())
        v = int32_t(json_detail::UnsignedTruncation(n));
    else if (n.IsString())
        v = StringToInt(n.GetString());
    else
        v = 0;
}

void JSONRead::Convert(int16_t& v)
{
    int32_t wide;
    Convert(wide);
    // Keeps the low 16 bits: 70000 gives 4464.
    v = int16_t(wide);
}

void JSONRead::Convert(uint16_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    if (n.IsUint())
        v = uint16_t(n.GetUint());
    else if (n.IsNumber())
        v = uint16_t(json_detail::UnsignedTruncation(n));
    else if (n.IsString())
        v = uint16_t(StringToInt(n.GetString()));
    else
        v = 0;
}

void JSONRead::Convert(uint8_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    // A JSON boolean counts only for fields flagged as boolean; without the flag it ends in the
    // last branch and gives 0.
    if (n.IsBool() && (uint32_t(GetMetaFlags()) & kJSONMetaBoolean) != 0)
        v = n.GetBool() ? 1 : 0;
    else if (n.IsUint())
        v = uint8_t(n.GetUint());
    else if (n.IsNumber())
        v = uint8_t(json_detail::UnsignedTruncation(n));
    else if (n.IsString())
        v = uint8_t(StringToInt(n.GetString()));
    else
        v = 0;
}

void JSONRead::Convert(int8_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    if (n.IsInt())
        v = int8_t(n.GetInt());
    else if (n.IsUint())
        v = int8_t(n.GetUint());
    else if (n.IsNumber())
        v = int8_t(json_detail::UnsignedTruncation(n));
    else if (n.IsString())
        v = int8_t(StringToInt(n.GetString()));
    else
        v = 0;
}

void JSONRead::Convert(char& v)
{
    int8_t narrow;
    Convert(narrow);
    v = char(narrow);
}

void JSONRead::Convert(uint32_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    // Negative integers are clamped to 0 and do not wrap round.
    if (n.IsInt())
        v = n.GetInt() < 0 ? 0u : uint32_t(n.GetInt());
    else if (n.IsUint())
        v = n.GetUint();
    else if (n.IsNumber())
        v = json_detail::UnsignedTruncation(n);
    else if (n.IsString())
        v = uint32_t(StringToInt(n.GetString()));
    else
        v = 0;
}

void JSONRead::Convert(uint64_t& v)
{
    const JSONValue& n = *m_CurrentNode;
    // With the hex flag only the string form is accepted; a plain number then gives 0.
    if ((uint32_t(GetMetaFlags()) & kJSONMetaHex64) != 0)
    {
        uint64_t value = 0;
        v = json_detail::HexForm(n, value) ? value : 0;
    }
    else if (n.IsUint64())
        v = n.GetUint64();
    else if (n.IsInt64())
        v = uint64_t(n.GetInt64());
    else
        v = 0;
}

void JSONRead::Convert(int64_t& v)
{
    uint64_t pattern;
    Convert(pattern);
    v = int64_t(pattern);
}

void JSONRead::Convert(float& v)
{
    const JSONValue& n = *m_CurrentNode;
    if (n.IsNumber())
        v = float(n.GetDouble());
    else if (n.IsString())
        v = SimpleStringToFloat(n.GetString());
    else
        v = 0.0f;
}

void JSONRead::Convert(double& v)
{
    const JSONValue& n = *m_CurrentNode;
    if (n.IsNumber())
        v = n.GetDouble();
    else if (n.IsString())
        v = double(SimpleStringToFloat(n.GetString()));
    else
        v = 0.0;
}

void JSONRead::Convert(bool& v)
{
    const JSONValue& n = *m_CurrentNode;
    if (n.IsBool())
        v = n.GetBool();
    else if (n.IsString())
        v = StrICmp(n.GetString(), "true") == 0;
    else if (n.IsNumber())
        v = n.GetDouble() != 0.0;
    else
        v = false;
}

void JSONRead::Convert(Gradient& gradient)
{
    static const char* const kKeys[kMaxGradientKeys] = {"key0", "key1", "key2", "key3",
                                                        "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[kMaxGradientKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                              "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimes[kMaxGradientKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                              "atime4", "atime5", "atime6", "atime7"};
    // Version 1 data holds the colours in 8-bit form, later versions as floats. A gradient without
    // a version is therefore read in the 8-bit form.
    if (GetDataVersion() > 1)
        for (int i = 0; i < kMaxGradientKeys; ++i)
            Transfer(gradient.GetKey(i), kKeys[i], 1);
    else
        for (int i = 0; i < kMaxGradientKeys; ++i)
        {
            // A key the text does not name keeps its colour.
            ColorRGBA32 packed;
            packed.Set(gradient.GetKey(i));
            Transfer(packed, kKeys[i], 1);
            // Only a colour that was read is converted back, 51 becoming 0.2. Doing it for a
            // missing key would round the present colour to steps of 1/255.
            if (DidReadLastProperty())
                gradient.GetKey(i) = ColorRGBAf(packed.r / 255.0f, packed.g / 255.0f, packed.b / 255.0f, packed.a / 255.0f);
        }
    for (int i = 0; i < kMaxGradientKeys; ++i)
        Transfer(gradient.GetColorTime(i), kColorTimes[i], 1);
    for (int i = 0; i < kMaxGradientKeys; ++i)
        Transfer(gradient.GetAlphaTime(i), kAlphaTimes[i], 1);
    // Mode and counts start from the gradient's present values, which a missing key leaves in
    // place.
    int32_t mode = int32_t(gradient.GetMode());
    Transfer(mode, "m_Mode", 1);
    gradient.SetMode(GradientMode(mode));
    uint8_t colorKeys = uint8_t(gradient.GetNumColorKeys());
    uint8_t alphaKeys = uint8_t(gradient.GetNumAlphaKeys());
    Transfer(colorKeys, "m_NumColorKeys", 1);
    Transfer(alphaKeys, "m_NumAlphaKeys", 1);
    // Counts up to 255 come from the text; the record has eight slots.
    gradient.SetNumColorKeys(colorKeys);
    gradient.SetNumAlphaKeys(alphaKeys);
    // Comes last, when colours, times and counts are all set.
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
}

void JSONRead::TransferStringData(core::string& text)
{
    const JSONValue& n = *m_CurrentNode;
    // Room for the longest integer, 20 characters for the lowest int64_t, and its terminator.
    char number[32];
    if (n.IsString())
        text = n.GetString(); // up to the first NUL
    else if (n.IsBool())
        text = n.GetBool() ? "true" : "false";
    else if (n.IsInt())
    {
        std::snprintf(number, sizeof(number), "%i", n.GetInt());
        text = number;
    }
    else if (n.IsUint())
    {
        std::snprintf(number, sizeof(number), "%u", n.GetUint());
        text = number;
    }
    else if (n.IsInt64())
    {
        std::snprintf(number, sizeof(number), "%lli", static_cast<long long>(n.GetInt64()));
        text = number;
    }
    else if (n.IsUint64())
    {
        std::snprintf(number, sizeof(number), "%llu", static_cast<unsigned long long>(n.GetUint64()));
        text = number;
    }
    else if (n.IsDouble())
        text = DoubleToString(n.GetDouble());
    else
        text.clear();
}

// ---- The writer --------------------------------------------------------------------------------------

JSONWrite::JSONWrite(uint32_t instructionFlags)
    : m_Flags(instructionFlags), m_Document(&m_Allocator, 1024, &m_BlockAllocator)
{
    m_MetaFlags.reserve(64);
    // A bottom entry, so that Emit can read the top flags at the root level too.
    m_MetaFlags.push_back(0);
    m_Document.SetObject();
    m_CurrentNode = &m_Document;
}

void JSONWrite::Emit(uint8_t v)
{
    if ((uint32_t(m_MetaFlags.back()) & kJSONMetaBoolean) != 0)
        m_CurrentNode->SetBool(v != 0);
    else
        m_CurrentNode->SetUint(v);
}

void JSONWrite::Emit(uint64_t v)
{
    if ((uint32_t(m_MetaFlags.back()) & kJSONMetaHex64) != 0)
    {
        // 16 digits and the terminator that the string transfer needs to find the end. HexForm
        // reads this form back.
        char hex[17];
        BytesToHexString(&v, 8, hex);
        hex[16] = '\0';
        TransferStringToCurrentNode(hex);
    }
    else
        m_CurrentNode->SetUint64(v);
}

void JSONWrite::Emit(int64_t v)
{
    if ((uint32_t(m_MetaFlags.back()) & kJSONMetaHex64) != 0)
        Emit(uint64_t(v));
    else
        m_CurrentNode->SetInt64(v);
}

void JSONWrite::TransferStringToCurrentNode(const char* text)
{
    // The allocator argument makes the node copy the characters, so a caller's local buffer may go
    // away afterwards.
    m_CurrentNode->SetString(text, rapidjson::SizeType(std::strlen(text)), m_Allocator);
}

void JSONWrite::AppendToNode(JSONValue& parent, const char* key, JSONValue& value)
{
    if (parent.IsArray())
        parent.PushBack(value, m_Allocator);
    else if (parent.IsObject())
    {
        // The name is copied into the document, so key need not outlive the call. Adding moves the
        // value into the parent and leaves the caller's value null.
        JSONValue name(key, rapidjson::SizeType(std::strlen(key)), m_Allocator);
        parent.AddMember(name, value, m_Allocator);
    }
    else
    {
        DebugStringToFile("Unexpected node type.", 0, "", 0, kLogModeError, 0, 0, nullptr);
        // The value ends as null, just as it does after being added.
        value.SetNull();
    }
}

void JSONWrite::SetVersion(int version)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", version);
    // Written as a string, which GetDataVersion turns back into a number.
    JSONValue value(text, rapidjson::SizeType(std::strlen(text)), m_Allocator);
    AppendToNode(*m_CurrentNode, "serializedVersion", value);
}

void JSONWrite::OutputToString(core::string& output, bool pretty) const
{
    typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<>, JSONAllocator> Buffer;
    // Used for the buffer only; the text is copied into output before both go away.
    JSONAllocator allocator;
    Buffer buffer(&allocator);
    if (pretty)
    {
        rapidjson::PrettyWriter<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        writer.SetIndent(' ', 4);
        m_Document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<Buffer, rapidjson::UTF8<>, rapidjson::UTF8<>, JSONAllocator> writer(buffer);
        m_Document.Accept(writer);
    }
    output.assign(buffer.GetString(), buffer.GetSize());
}
