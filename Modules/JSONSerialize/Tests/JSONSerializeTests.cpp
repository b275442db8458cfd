/*
 * Checks the exact text that JSONWrite produces and the values that JSONRead makes of regular, odd
 * and broken input. Single-value cases go through WriteOne and ReadOne, which move one value under
 * the key "v"; the others drive a writer or reader directly, and composite values hand control to
 * their own Transfer. Many expectations pin down conversions that differ by target type and by
 * whether the number was quoted, so a change to one parsing path can fail only a few lines here.
 * Error logging is observed through LogCounter, whose results are static and shared between tests.
 */
#include "Modules/JSONSerialize/JSONSerialize.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/SerializeValueTypes.h"
#include "Runtime/Transform/MathSerializeTraits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>

namespace
{
// Counts the error entries logged while it lives.
struct LogCounter
{
    // Static because Handler is a static function and has no object to store into.
    static int s_Errors;
    static std::string s_Last;
    static bool Handler(LogType type, const char* format, va_list args)
    {
        if (type == kLogTypeError)
        {
            ++s_Errors;
            char text[256];
            // Longer messages are cut to 255 characters plus the terminator, so s_Last is reliable
            // for checking how a message starts.
            std::vsnprintf(text, sizeof(text), format, args);
            s_Last = text;
        }
        return false;
    }
    // Resets the count but leaves s_Last alone, so s_Last belongs to this counter only once
    // s_Errors is above zero. Counters must not be nested: the destructor passes nullptr instead
    // of putting an earlier handler back.
    LogCounter()
    {
        s_Errors = 0;
        SetLogEntryHandler(Handler);
    }
    ~LogCounter() { SetLogEntryHandler(nullptr); }
};
int LogCounter::s_Errors;
std::string LogCounter::s_Last;

// Takes the value by copy so that a test can pass a literal while Transfer still gets a named
// variable. The result is a std::string, so EXPECT_EQ compares it with a literal by content.
template <class T> std::string WriteOne(T value, uint32_t metaFlags = 0)
{
    JSONWrite writer(0);
    writer.Transfer(value, "v", metaFlags);
    core::string text;
    writer.OutputToString(text);
    return text.c_str();
}

// The initial value shows whether the reader wrote anything: with 9 as the start, {"w":1} gives 9
// because "v" is missing, while {"v":null} gives 0 because null is read and converted.
template <class T> T ReadOne(const char* json, T initial = T(), uint32_t metaFlags = 0)
{
    JSONRead reader(json, 0);
    T value = initial;
    reader.Transfer(value, "v", metaFlags);
    return value;
}

struct EmptyComposite
{
    static const char* GetTypeString() { return "EmptyComposite"; }
    template <class F> void Transfer(F&) {}
};

struct VersionProbe
{
    // No case expects -5, so a Transfer that was never called makes the test fail.
    int version = -5;
    static const char* GetTypeString() { return "VersionProbe"; }
    void Transfer(JSONRead& transfer) { version = transfer.GetDataVersion(); }
};

TEST(JSONWrite, CompactAndPrettyText)
{
    JSONWrite writer(0);
    int a = 1;
    dynamic_array<int> b(kMemTempAlloc);
    b.push_back(1);
    b.push_back(2);
    BitField empty; // stands for a composite
    writer.Transfer(a, "a");
    writer.Transfer(b, "b");
    core::string text;
    writer.OutputToString(text);
    EXPECT_STREQ("{\"a\":1,\"b\":[1,2]}", text.c_str());
    // The same writer and string are used again: output leaves the document intact, and the new
    // text replaces the old instead of being appended.
    writer.OutputToString(text, true);
    EXPECT_STREQ("{\n    \"a\": 1,\n    \"b\": [\n        1,\n        2\n    ]\n}", text.c_str());

    JSONWrite nothing(0);
    nothing.OutputToString(text);
    EXPECT_STREQ("{}", text.c_str());
    // An empty object stays on one line even in pretty mode.
    nothing.OutputToString(text, true);
    EXPECT_STREQ("{}", text.c_str());

    EmptyComposite c;
    JSONWrite nested(0);
    nested.Transfer(a, "a");
    nested.Transfer(b, "b");
    nested.Transfer(c, "c");
    nested.Transfer(a, "a"); // twice: two members
    nested.OutputToString(text);
    EXPECT_STREQ("{\"a\":1,\"b\":[1,2],\"c\":{},\"a\":1}", text.c_str());
    (void)empty;
}

TEST(JSONWrite, NumbersAndStrings)
{
    EXPECT_EQ("{\"v\":0.1}", WriteOne(0.1));
    // The float is widened to double before printing, so the digits are those of the double
    // nearest to 0.1f, not "0.1".
    EXPECT_EQ("{\"v\":0.10000000149011612}", WriteOne(0.1f));
    // Plain notation holds up to 1e20 and the exponent starts at 1e21; on the small side 1e-6 is
    // still plain and 1e-7 is not.
    EXPECT_EQ("{\"v\":100000000000000000000.0}", WriteOne(1e20));
    EXPECT_EQ("{\"v\":1e21}", WriteOne(1e21));
    EXPECT_EQ("{\"v\":0.000001}", WriteOne(1e-6));
    EXPECT_EQ("{\"v\":1e-7}", WriteOne(1e-7));
    // The sign of negative zero is dropped, so it does not survive a write and read.
    EXPECT_EQ("{\"v\":0.0}", WriteOne(-0.0));
    EXPECT_EQ("{\"v\":1.0}", WriteOne(1.0));
    // NaN and Infinity are bare words outside standard JSON; ScalarRules checks that the reader
    // accepts them.
    EXPECT_EQ("{\"v\":NaN}", WriteOne(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ("{\"v\":-Infinity}", WriteOne(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ("{\"v\":-9223372036854775808}", WriteOne(std::numeric_limits<int64_t>::min()));
    EXPECT_EQ("{\"v\":18446744073709551615}", WriteOne(std::numeric_limits<uint64_t>::max()));
    // The hex form puts the lowest byte first, so 1 becomes "01" followed by seven zero bytes.
    EXPECT_EQ("{\"v\":\"0100000000000000\"}", WriteOne(uint64_t(1), kJSONMetaHex64));
    EXPECT_EQ("{\"v\":true}", WriteOne(uint8_t(3), kJSONMetaBoolean));
    EXPECT_EQ("{\"v\":3}", WriteOne(uint8_t(3)));
    EXPECT_EQ("{\"v\":false}", WriteOne(false));
    // Quotes and control characters are escaped, while the two UTF-8 bytes and the slash pass
    // through unchanged.
    EXPECT_EQ("{\"v\":\"\\\"\\t\\u0001\xc3\xa9/\"}", WriteOne(core::string("\"\t\x01\xc3\xa9/")));
    BitField mask;
    mask.m_Bits = 32;
    EXPECT_EQ("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}", WriteOne(mask));
}

TEST(JSONRead, UnparsableTextReadsAsNothing)
{
    // Covers empty and blank text, trailing characters, a trailing comma, a cut-off object and a
    // partial keyword. None may log an error or touch the target value.
    for (const char* text : {"", "   \n\t", "{} x", "[1,2,]", "{\"v\":", "nul"})
    {
        LogCounter log;
        JSONRead reader(text, 0);
        int value = 7;
        reader.Transfer(value, "v");
        EXPECT_EQ(7, value) << text;
        EXPECT_FALSE(reader.DidReadLastProperty()) << text;
        EXPECT_FALSE(reader.IsParsed()) << text;
        EXPECT_EQ(0, LogCounter::s_Errors) << text;
    }
    // A deeply nested document is refused whole, and nothing recurses over it.
    std::string deep(1000000, '[');
    deep += std::string(1000000, ']');
    JSONRead reader(deep.c_str(), 0);
    EXPECT_FALSE(reader.IsParsed());
    EXPECT_TRUE(reader.GetCurrentNode()->IsNull());
    // One hundred nested arrays inside an object must still parse, so the depth limit cannot be
    // lowered beneath that.
    std::string fine = "{\"v\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(JSONRead(fine.c_str(), 0).IsParsed());
}

TEST(JSONRead, KeysArrayCursorAndDuplicates)
{
    JSONRead array("[10,20]", 0);
    // On an array the key is ignored and each call returns the next element, so "x" and "y" give
    // 10 and 20. After the last element the result is null.
    const JSONValue* first = array.GetValueNodeForKey("x");
    const JSONValue* second = array.GetValueNodeForKey("y");
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(10, first->GetInt());
    EXPECT_EQ(20, second->GetInt());
    EXPECT_EQ(nullptr, array.GetValueNodeForKey("z"));
    // The first of two equal keys wins, although the writer will emit both.
    EXPECT_EQ(1, ReadOne<int>("{\"v\":1,\"v\":2}"));
    EXPECT_EQ(5, ReadOne<int>("{\"V\":9,\"v\":5}")); // case-sensitive
}

struct Renamed
{
    int32_t m_New = 0;
    // Must equal the type name given to RegisterAllowNameConversion, since former names are looked
    // up per enclosing type.
    static const char* GetTypeString() { return "RenamedJSONType"; }
    template <class F> void Transfer(F& transfer) { transfer.Transfer(m_New, "m_New"); }
};

TEST(JSONRead, FormerFieldNamesInsideTheirType)
{
    RegisterAllowNameConversion("RenamedJSONType", "m_Old", "m_New");
    Renamed value = ReadOne<Renamed>("{\"v\":{\"m_Old\":5}}");
    EXPECT_EQ(5, value.m_New);
    EXPECT_EQ(0, ReadOne<int>("{\"m_Old\":5}")); // top level: no type, no conversion
    JSONRead top("{\"m_Old\":5}", 0);
    int32_t field = 0;
    top.Transfer(field, "m_New");
    EXPECT_EQ(0, field);
}

TEST(JSONRead, SerializedVersion)
{
    // The version may be a string or a number. Fractions are cut off (3.9 gives 3), -2.5 and true
    // give 0, and a missing version counts as 1.
    const struct
    {
        const char* text;
        int version;
    } cases[] = {{"{\"v\":{\"serializedVersion\":\"3\"}}", 3}, {"{\"v\":{\"serializedVersion\":3}}", 3},
                 {"{\"v\":{\"serializedVersion\":3.9}}", 3},   {"{\"v\":{\"serializedVersion\":-2.5}}", 0},
                 {"{\"v\":{\"serializedVersion\":true}}", 0},  {"{\"v\":{}}", 1}};
    for (const auto& c : cases)
    {
        VersionProbe probe;
        JSONRead reader(c.text, 0);
        reader.Transfer(probe, "v");
        EXPECT_EQ(c.version, probe.version) << c.text;
    }
    // Without a version the mask is read as version 1, where 32 (0x20) gains the upper sixteen
    // bits and becomes 0xFFFF0020. With version 2 the bits are taken as they are.
    EXPECT_EQ(0xFFFF0020u, ReadOne<BitField>("{\"v\":{\"m_Bits\":32}}").m_Bits);
    EXPECT_EQ(32u, ReadOne<BitField>("{\"v\":{\"serializedVersion\":\"2\",\"m_Bits\":32}}").m_Bits);
    EXPECT_EQ(16u, ReadOne<BitField>("{\"v\":{\"m_Bits\":16}}").m_Bits);
}

TEST(JSONRead, ScalarRules)
{
    // 3000000000 fits in 32 unsigned bits and is reinterpreted: 3000000000 - 4294967296 =
    // -1294967296. Larger values are first clamped to 4294967295, which reads as -1 rather than
    // wrapping to 0.
    EXPECT_EQ(-1294967296, ReadOne<int32_t>("{\"v\":3000000000}"));
    EXPECT_EQ(-1, ReadOne<int32_t>("{\"v\":4294967296}"));
    EXPECT_EQ(-1, ReadOne<int32_t>("{\"v\":1e10}"));
    // A negative fraction becomes 0, whereas the integer -2 keeps its sign.
    EXPECT_EQ(0, ReadOne<int32_t>("{\"v\":-2.5}"));
    EXPECT_EQ(-2, ReadOne<int32_t>("{\"v\":-2}"));
    EXPECT_EQ(2, ReadOne<int32_t>("{\"v\":2.9}"));
    // Quoted integers skip leading space and stop at the first character that is not a decimal
    // digit, so "0x1F" yields just its leading 0.
    EXPECT_EQ(-7, ReadOne<int32_t>("{\"v\":\" -7x\"}"));
    EXPECT_EQ(0, ReadOne<int32_t>("{\"v\":\"0x1F\"}"));
    EXPECT_EQ(0, ReadOne<int32_t>("{\"v\":true}", 9));
    EXPECT_EQ(0, ReadOne<int32_t>("{\"v\":null}", 9));
    EXPECT_EQ(9, ReadOne<int32_t>("{\"w\":1}", 9));
    // Narrow types keep the low bits: 40000 - 65536 = -25536, and -40000 + 65536 = 25536.
    EXPECT_EQ(-25536, ReadOne<int16_t>("{\"v\":40000}"));
    EXPECT_EQ(25536, ReadOne<int16_t>("{\"v\":-40000}"));
    // Unsigned targets turn a negative number into 0 first; too large a value then wraps, as in
    // 70000 - 65536 = 4464.
    EXPECT_EQ(0, ReadOne<uint16_t>("{\"v\":-1}"));
    EXPECT_EQ(4464, ReadOne<uint16_t>("{\"v\":70000}"));
    EXPECT_EQ(65535, ReadOne<uint16_t>("{\"v\":65535.9}"));
    EXPECT_EQ(44, ReadOne<uint8_t>("{\"v\":300}"));
    // A JSON true counts as 0 for an integer unless the boolean flag is passed.
    EXPECT_EQ(0, ReadOne<uint8_t>("{\"v\":true}"));
    EXPECT_EQ(1, ReadOne<uint8_t>("{\"v\":true}", 0, kJSONMetaBoolean));
    EXPECT_EQ(0, ReadOne<uint8_t>("{\"v\":\"true\"}", 0, kJSONMetaBoolean));
    EXPECT_EQ(-5, ReadOne<int64_t>("{\"v\":-5}"));
    EXPECT_EQ(-1, ReadOne<int64_t>("{\"v\":18446744073709551615}"));
    EXPECT_EQ(1u, ReadOne<uint64_t>("{\"v\":\"0100000000000000\"}", 0, kJSONMetaHex64));
    EXPECT_EQ(0u, ReadOne<uint64_t>("{\"v\":\"01\"}", 7, kJSONMetaHex64)); // too short: 0, nothing read past it
    EXPECT_EQ(0u, ReadOne<uint64_t>("{\"v\":1}", 7, kJSONMetaHex64));
    EXPECT_EQ(0.1f, ReadOne<float>("{\"v\":0.1}"));
    EXPECT_TRUE(std::isinf(ReadOne<float>("{\"v\":1e39}")));
    // Quoted floats know no exponent: parsing stops at the "e" and leaves 1. The unquoted 1e39
    // above is parsed in full and overflows float to infinity.
    EXPECT_EQ(1.0f, ReadOne<float>("{\"v\":\"1e5\"}"));
    EXPECT_EQ(-0.5f, ReadOne<float>("{\"v\":\"-.5\"}"));
    EXPECT_TRUE(std::isnan(ReadOne<float>("{\"v\":NaN}")));
    EXPECT_EQ(-std::numeric_limits<double>::infinity(), ReadOne<double>("{\"v\":-Infinity}"));
    // A quoted number goes through float precision even when the target is a double.
    EXPECT_EQ(double(0.1f), ReadOne<double>("{\"v\":\"0.1\"}"));
    EXPECT_EQ(0u, ReadOne<uint32_t>("{\"v\":-1}"));
    // Quoted and unquoted -1 differ here: the string wraps to 4294967295, the number becomes 0.
    EXPECT_EQ(4294967295u, ReadOne<uint32_t>("{\"v\":\"-1\"}"));
    EXPECT_EQ(4294967295u, ReadOne<uint32_t>("{\"v\":5e9}"));
    EXPECT_EQ(-56, ReadOne<int8_t>("{\"v\":200}"));
    EXPECT_EQ(0, ReadOne<int8_t>("{\"v\":-5.5}"));
    EXPECT_TRUE(ReadOne<bool>("{\"v\":\"TRUE\"}"));
    EXPECT_FALSE(ReadOne<bool>("{\"v\":\"yes\"}"));
    EXPECT_TRUE(ReadOne<bool>("{\"v\":2}"));
    const struct
    {
        const char* json;
        const char* text;
    } strings[] = {{"12", "12"},     {"-12", "-12"}, {"3000000000", "3000000000"}, {"1.5", "1.500000"},
                   {"true", "true"}, {"null", ""},   {"\"a\\u0000b\"", "a"},       {"[1]", ""}};
    for (const auto& c : strings)
    {
        const std::string json = std::string("{\"v\":") + c.json + "}";
        EXPECT_STREQ(c.text, ReadOne<core::string>(json.c_str(), core::string("old")).c_str()) << c.json;
    }
}

TEST(JSONRead, Arrays)
{
    // Elements follow the scalar rules one by one, and one that cannot be converted still takes
    // its slot as 0, so the size stays 5.
    dynamic_array<int32_t> ints = ReadOne<dynamic_array<int32_t>>("{\"v\":[1,\"2\",true,null,2.7]}");
    ASSERT_EQ(5u, ints.size());
    EXPECT_EQ(1, ints[0]);
    EXPECT_EQ(2, ints[1]);
    EXPECT_EQ(0, ints[2]);
    EXPECT_EQ(0, ints[3]);
    EXPECT_EQ(2, ints[4]);
    dynamic_array<uint8_t> flags =
        ReadOne<dynamic_array<uint8_t>>("{\"v\":[true,false,1,\"0\"]}", dynamic_array<uint8_t>(), kJSONMetaBoolean);
    ASSERT_EQ(4u, flags.size());
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_EQ(1, flags[2]);
    EXPECT_EQ(0, flags[3]);
    std::vector<core::string> texts = ReadOne<std::vector<core::string>>("{\"v\":[\"a\",1,null]}");
    ASSERT_EQ(3u, texts.size());
    EXPECT_STREQ("1", texts[1].c_str());
    EXPECT_STREQ("", texts[2].c_str());

    dynamic_array<int32_t> kept(kMemTempAlloc);
    kept.push_back(4);
    // Null empties the array, while an object in its place leaves the old element and logs one
    // error.
    EXPECT_EQ(0u, ReadOne<dynamic_array<int32_t>>("{\"v\":null}", kept).size());
    {
        LogCounter log;
        EXPECT_EQ(1u, ReadOne<dynamic_array<int32_t>>("{\"v\":{}}", kept).size());
        EXPECT_EQ(1, LogCounter::s_Errors);
        EXPECT_EQ(0u, LogCounter::s_Last.find("Unexpected node type."));
    }
}

TEST(JSONReadWrite, ValueShapesRoundTrip)
{
    Vector3f partial(7, 8, 9);
    JSONRead onlyX("{\"v\":{\"x\":1}}", 0);
    onlyX.Transfer(partial, "v");
    EXPECT_EQ(Vector3f(1, 8, 9), partial);
    JSONRead notAnObject("{\"v\":5}", 0);
    // A number where an object is expected counts as read, yet no member changes.
    notAnObject.Transfer(partial, "v");
    EXPECT_TRUE(notAnObject.DidReadLastProperty());
    EXPECT_EQ(Vector3f(1, 8, 9), partial);

    AABB box(Vector3f(0.1f, -2, 3e-8f), Vector3f(4, 5.5f, 6));
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i) * 0.3f;
    RectT<float> rect(1.5f, 2, 3, 4);
    ColorRGBA32 color(1, 2, 250, 255);
    ColorRGBAf colorf(0.25f, 0.5f, 0.75f, 1);
    Quaternionf rotation(0.1f, 0.2f, 0.3f, 0.9f);
    Vector4f v4(1, 2, 3, 4);
    JSONWrite writer(0);
    writer.Transfer(box, "box");
    writer.Transfer(matrix, "matrix");
    writer.Transfer(rect, "rect");
    writer.Transfer(color, "color");
    writer.Transfer(colorf, "colorf");
    writer.Transfer(rotation, "rotation");
    writer.Transfer(v4, "v4");
    core::string text;
    writer.OutputToString(text);
    EXPECT_NE(nullptr, std::strstr(text.c_str(), "\"rect\":{\"serializedVersion\":\"2\",\"x\":1.5"));
    EXPECT_NE(nullptr, std::strstr(text.c_str(), "\"box\":{\"m_Center\":{\"x\":"));
    // e03 is element 12, since 12 * 0.3f prints as 3.6000001430511476; the first digit is the row,
    // the second the column, and storage is column by column.
    EXPECT_NE(nullptr, std::strstr(text.c_str(), "\"e03\":3.6000001430511476"));

    JSONRead reader(text.c_str(), 0);
    AABB box2;
    Matrix4x4f matrix2;
    RectT<float> rect2;
    ColorRGBA32 color2;
    ColorRGBAf colorf2;
    Quaternionf rotation2;
    Vector4f v42;
    reader.Transfer(box2, "box");
    reader.Transfer(matrix2, "matrix");
    reader.Transfer(rect2, "rect");
    reader.Transfer(color2, "color");
    reader.Transfer(colorf2, "colorf");
    reader.Transfer(rotation2, "rotation");
    reader.Transfer(v42, "v4");
    // Comparing bytes demands that each float returns bit for bit. The inputs must avoid -0.0,
    // whose sign the writer drops.
    EXPECT_EQ(0, std::memcmp(&box, &box2, sizeof(box)));
    EXPECT_EQ(0, std::memcmp(&matrix, &matrix2, sizeof(matrix)));
    EXPECT_EQ(0, std::memcmp(&rect, &rect2, sizeof(rect)));
    EXPECT_EQ(0, std::memcmp(&color, &color2, sizeof(color)));
    EXPECT_EQ(0, std::memcmp(&colorf, &colorf2, sizeof(colorf)));
    EXPECT_EQ(0, std::memcmp(&rotation, &rotation2, sizeof(rotation)));
    EXPECT_EQ(0, std::memcmp(&v4, &v42, sizeof(v4)));
}
} // namespace
