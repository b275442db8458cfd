#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

#include <cstring>
#include <string>

namespace corvid_meta_test
{
namespace
{
class CorvidStringArrayTests : public RuntimeFixture
{
};

std::string ToUTF8(CorvidString* text)
{
    char* bytes = corvid_string_to_utf8(text);
    std::string result = bytes ? bytes : "(null)";
    corvid_free(bytes);
    return result;
}

TEST_F(CorvidStringArrayTests, StringsKeepUTF16UnitsAndConvertBothWays)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
    };
    const Case cases[] = {
        {"", u""},
        {"Reel", u"Reel"},
        {"caf\xC3\xA9", u"caf\u00E9"}, // two-byte sequence
        {"\xE2\x82\xAC"
         "5",
         u"\u20AC"
         "5"},                                                 // three bytes
        {"\xF0\x9F\x8E\xA3", std::u16string(u"\xD83C\xDFA3")}, // four bytes: a surrogate pair
    };
    for (const Case& c : cases)
    {
        CorvidString* text = corvid_string_new_wrapper(c.utf8);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(corvid_string_length(text), int32_t(c.units.size())) << c.utf8;
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(corvid_string_chars(text)),
                                 size_t(corvid_string_length(text))),
                  c.units)
            << c.utf8;
        EXPECT_EQ(corvid_string_chars(text)[c.units.size()], 0u); // terminated
        EXPECT_EQ(ToUTF8(text), c.utf8);
        // Units at byte 20, the length at 16.
        EXPECT_EQ(reinterpret_cast<char*>(corvid_string_chars(text)) - reinterpret_cast<char*>(text), 20);
        EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(text) + 16), int32_t(c.units.size()));
    }
    EXPECT_EQ(ToUTF8(nullptr), "");
    EXPECT_EQ(corvid_string_length(corvid_string_new_wrapper(nullptr)), 0);
}

TEST_F(CorvidStringArrayTests, ByteCountedAndIllFormedText)
{
    // An embedded zero byte is kept when the length says so.
    CorvidString* withZero = corvid_string_new_len("a\0b", 3);
    ASSERT_EQ(corvid_string_length(withZero), 3);
    EXPECT_EQ(corvid_string_chars(withZero)[1], 0u);
    // Ill-formed and cut-off sequences become U+FFFD; decoding goes on.
    const char* const illFormed[] = {"\xFFx", "\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"};
    for (const char* text : illFormed)
    {
        CorvidString* decoded = corvid_string_new_wrapper(text);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(corvid_string_chars(decoded)[0], 0xFFFDu) << text;
    }
    EXPECT_EQ(corvid_string_length(corvid_string_new_wrapper("\xFFx")), 2);
    // A lone surrogate from UTF-16 becomes U+FFFD in UTF-8.
    const uint16_t lone[] = {0xD800, 'a'};
    EXPECT_EQ(ToUTF8(corvid_string_new_utf16(lone, 2)), "\xEF\xBF\xBD"
                                                        "a");
    EXPECT_EQ(corvid_string_new_utf16(lone, -1), nullptr);
}

TEST_F(CorvidStringArrayTests, ArraysKeepTheirDataAt32)
{
    CorvidClass* single = corvid_class_from_name(corvid_get_corlib(), "System", "Single");
    CorvidClass* vector = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Vector3");
    CorvidClass* thing = Class("Game", "Thing");
    struct Case
    {
        CorvidClass* element;
        int32_t elementSize;
        bool referenceElements;
    };
    const Case cases[] = {{single, 4, false}, {vector, int32_t(sizeof(TestVector3)), false}, {thing, 8, true}};
    for (const Case& c : cases)
    {
        CorvidArray* array = corvid_array_new(c.element, 7);
        ASSERT_NE(array, nullptr);
        CorvidClass* arrayClass = corvid_object_get_class(array);
        EXPECT_EQ(arrayClass, corvid_array_class_get(c.element, 1));
        EXPECT_EQ(corvid_array_length(array), 7u);
        EXPECT_EQ(*reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(array) + 24), 7u);
        EXPECT_EQ(corvid_array_element_size(arrayClass), c.elementSize);
        EXPECT_EQ(corvid_class_array_element_size(c.element), c.elementSize);
        EXPECT_EQ(static_cast<char*>(array->RawData()) - reinterpret_cast<char*>(array), 32);
        EXPECT_EQ(corvid_type_get_class_or_element_class(corvid_class_get_type(arrayClass)), c.element);
        EXPECT_EQ(corvid_class_is_subclass_of(arrayClass,
                                              corvid_class_from_name(corvid_get_corlib(), "System", "Array"), false),
                  1);
        EXPECT_EQ(arrayClass->IsPointerFree(), !c.referenceElements);
        // Zeroed storage.
        const char* data = static_cast<const char*>(array->RawData());
        bool zero = true;
        for (int32_t i = 0; i < 7 * c.elementSize; ++i)
            zero &= data[i] == 0;
        EXPECT_TRUE(zero);
    }

    corvid::ArrayOf<float>* floats = corvid::NewArray<float>(3);
    ASSERT_NE(floats, nullptr);
    (*floats)[2] = 2.5f;
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(floats) + 32 + 2 * 4), 2.5f);
    EXPECT_EQ(corvid_array_length(nullptr), 0u);
    EXPECT_EQ(corvid_array_new(single, uintptr_t(1) << 40), nullptr); // refused, not attempted
    EXPECT_EQ(corvid_array_class_get(single, 2), nullptr);
}

TEST_F(CorvidStringArrayTests, ArraysOfReferencesKeepTheirElementsAlive)
{
    CorvidArray* strings = corvid_array_new(corvid_class_from_name(corvid_get_corlib(), "System", "String"), 64);
    uint32_t handle = corvid_gchandle_new(strings, 1);
    auto* slots = static_cast<CorvidString**>(strings->RawData());
    for (int i = 0; i < 64; ++i)
        slots[i] = corvid_string_new_wrapper(std::to_string(i * 7).c_str());
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 200; ++i)
            corvid_string_new_wrapper("garbage to collect");
        corvid_gc_collect(0);
    }
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(ToUTF8(slots[i]), std::to_string(i * 7));
    corvid_gchandle_free(handle);
}

TEST_F(CorvidStringArrayTests, BoxesHoldTheirValueAt16)
{
    CorvidClass* vector = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Vector3");
    TestVector3 value{4, 5, 6};
    CorvidObject* box = corvid_value_box(vector, &value);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(static_cast<char*>(corvid_object_unbox(box)) - reinterpret_cast<char*>(box), 16);
    EXPECT_EQ(std::memcmp(corvid_object_unbox(box), &value, sizeof(value)), 0);
    EXPECT_EQ(corvid_object_get_class(box), vector);

    CorvidObject* number = corvid::Box(int32_t(-5));
    EXPECT_EQ(*static_cast<int32_t*>(corvid_object_unbox(number)), -5);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(number)), "Int32");
    // Reference classes are not boxed.
    EXPECT_EQ(corvid_value_box(Class("Game", "Thing"), &value), nullptr);
}
} // namespace
} // namespace corvid_meta_test
