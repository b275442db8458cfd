// The preference arrays: the stored forms of the examples, round trips, and
// damaged or mistyped stored values read as empty with a logged error.
#include "Platform/ManagedRuntime/ClassLibrary/Convert.h"
#include "Scripts/Game/Data/PlayerPrefsX.h"
#include "Scripts/Game/Data/PrefsArrayBytes.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using game_data_tests::LoggedContaining;
using game_data_tests::Prefs;

namespace
{
corvid::String* K(const char* key)
{
    return corvid::NewString(key);
}
// Throws when the key is absent or holds a number, so a wrong store ends the test here instead of
// being compared as an empty text.
std::string Stored(const char* key)
{
    return std::get<std::string>(Prefs().at(key));
}
std::string Base64(std::vector<uint8_t> bytes)
{
    return corvid::EncodeBase64(bytes.data(), bytes.size());
}
// Copies element by element because a std::vector<bool> is packed and has no plain bool storage
// that could be copied as a block.
template <class T> corvid::ArrayOf<T>* Array(std::vector<T> values)
{
    corvid::ArrayOf<T>* array = corvid::NewArray<T>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        array->Data()[i] = values[i];
    return array;
}
// Returns a std::vector so that EXPECT_EQ compares contents; two managed arrays would be compared
// by address.
template <class T> std::vector<T> Values(corvid::ArrayOf<T>* array)
{
    std::vector<T> values;
    for (uintptr_t i = 0; i < array->Length(); ++i)
        values.push_back(array->Data()[i]);
    return values;
}
} // namespace

class PlayerPrefsXTest : public GameDataFixture
{
};

TEST_F(PlayerPrefsXTest, StoredFormsOfTheExamples)
{
    ASSERT_TRUE(PlayerPrefsX::SetIntArray(K("ints"), Array<int32_t>({1, 256})));
    // Type byte 1, then four bytes for each element, lowest first: 1 is 1 0 0 0 and 256 is 0 1 0
    // 0.
    EXPECT_EQ(Stored("ints"), Base64({1, 1, 0, 0, 0, 0, 1, 0, 0}));
    ASSERT_TRUE(PlayerPrefsX::SetFloatArray(K("floats"), Array<float>({1.0f})));
    // Type byte 0, then the IEEE 754 bits of 1.0f, 0x3f800000, lowest byte first.
    EXPECT_EQ(Stored("floats"), Base64({0, 0, 0, 0x80, 0x3f}));
    ASSERT_TRUE(PlayerPrefsX::SetIntArray(K("none"), Array<int32_t>({})));
    // An empty array still stores its type byte. That sets it apart from an empty text, which a
    // later test expects to be reported as corrupt.
    EXPECT_EQ(Stored("none"), Base64({1}));
    EXPECT_TRUE(Values(PlayerPrefsX::GetIntArray(K("none"))).empty());
    ASSERT_TRUE(PlayerPrefsX::SetBoolArray(K("bools"), Array<bool>({true, false, true})));
    // Type byte 2, the count 3 in four bytes, then the flags packed from the lowest bit up: true,
    // false, true is 1 + 4 = 5.
    EXPECT_EQ(Stored("bools"), Base64({2, 3, 0, 0, 0, 5}));
    ASSERT_TRUE(PlayerPrefsX::SetStringArray(K("strings"), Array<corvid::String*>({K("ab"), K("c")})));
    // Type byte 3 and one length byte for each string are Base64. The strings themselves follow
    // the separator, joined without gaps, so the lengths 2 and 1 are what splits abc again.
    EXPECT_EQ(Stored("strings"), Base64({3, 2, 1}) + "|abc");
    EXPECT_TRUE(game_data_tests::Logged().empty());
}

TEST_F(PlayerPrefsXTest, RoundTrips)
{
    const std::vector<int32_t> ints{0, -1, INT32_MIN, INT32_MAX, 7};
    PlayerPrefsX::SetIntArray(K("i"), Array(ints));
    EXPECT_EQ(Values(PlayerPrefsX::GetIntArray(K("i"))), ints);
    const std::vector<float> floats{0.5f, -2.25f, 1e-30f};
    PlayerPrefsX::SetFloatArray(K("f"), Array(floats));
    EXPECT_EQ(Values(PlayerPrefsX::GetFloatArray(K("f"))), floats);
    // Seventeen flags need three flag bytes, and elements 0, 8 and 16 are the lowest bit of each,
    // so a slip at a byte boundary would show.
    std::vector<bool> bools(17, false);
    bools[0] = bools[8] = bools[16] = true;
    PlayerPrefsX::SetBoolArray(K("b"), Array(bools));
    EXPECT_EQ(Values(PlayerPrefsX::GetBoolArray(K("b"))), bools);
    // Base64 has no | character, so the first one in the stored text ends the lengths and the one
    // inside Perch|Carp is plain text. The empty string is kept through its length byte of 0.
    PlayerPrefsX::SetStringArray(K("s"), Array<corvid::String*>({K(""), K("Perch|Carp"), K("x")}));
    std::vector<std::string> strings;
    for (corvid::String* s : Values(PlayerPrefsX::GetStringArray(K("s"))))
        strings.push_back(game_data_tests::U(s));
    EXPECT_EQ(strings, (std::vector<std::string>{"", "Perch|Carp", "x"})) << "only the first separator counts";

    // Neither -5000000000 nor 1 << 40 fits in 32 bits, so a long cut down to an int anywhere on
    // the way would fail here.
    PlayerPrefsX::SetLong(K("l"), -5000000000LL);
    EXPECT_EQ(PlayerPrefsX::GetLong(K("l")), -5000000000LL);
    EXPECT_EQ(PlayerPrefsX::GetLongOr(K("absent"), 1LL << 40), 1LL << 40);
    PlayerPrefsX::SetBool(K("flag"), true);
    EXPECT_TRUE(PlayerPrefsX::GetBool(K("flag")));
    EXPECT_FALSE(PlayerPrefsX::GetBool(K("absent")));
    EXPECT_TRUE(PlayerPrefsX::GetBoolOr(K("absent"), true));

    // The last two arguments are the default element and the size: four elements of 3.
    EXPECT_EQ(Values(PlayerPrefsX::GetIntArrayOr(K("absent"), 3, 4)), (std::vector<int32_t>{3, 3, 3, 3}));
    EXPECT_EQ(Values(PlayerPrefsX::GetIntArrayOr(K("i"), 3, 4)), ints) << "a stored array wins over the default";
    EXPECT_TRUE(Values(PlayerPrefsX::GetIntArray(K("absent"))).empty());
}

TEST_F(PlayerPrefsXTest, DamagedStoredValuesReadEmptyWithOneLoggedError)
{
    struct Case
    {
        const char* what;
        game_data_tests::Pref stored;
        const char* logged;
    };
    // The first record is a sound float array, refused for its type byte 0 alone. The second has
    // the right type byte but two bytes after it, which is no multiple of four. The last two hold
    // no type byte at all.
    const Case cases[] = {
        {"wrong type byte", Base64({0, 0, 0, 0x80, 0x3f}), "is not a int32 array"},
        {"length not whole elements", Base64({1, 1, 0}), "Corrupt preference file for"},
        {"stored as an integer", int32_t(12), "Corrupt preference file for"},
        {"empty text", std::string(""), "Corrupt preference file for"},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so that the count of one and the message search cover just the
        // read below.
        game_data_tests::Logged().clear();
        Prefs()["key"] = c.stored;
        EXPECT_TRUE(Values(PlayerPrefsX::GetIntArray(K("key"))).empty()) << c.what;
        EXPECT_EQ(game_data_tests::Logged().size(), 1u) << c.what;
        EXPECT_TRUE(LoggedContaining(c.logged)) << c.what;
        // Comparing the variants compares the held type as well as the value, so an integer
        // rewritten as text would be caught too.
        EXPECT_EQ(Prefs()["key"], c.stored) << c.what << ": nothing is repaired";
    }
    // Three bytes can't hold the five-byte header of type and count. The second case is a sound
    // bool record but for its type byte 1. The last two counts are 0x7fffffff, which is 2147483647
    // flags against one stored byte, and -1. A count somewhat past the stored flags is accepted,
    // as the tests with 10 and 76507 flags show, so a stricter check in the reader would break
    // those.
    const Case boolCases[] = {
        {"short", Base64({2, 1, 0}), "Corrupt preference file for"},
        {"wrong type", Base64({1, 3, 0, 0, 0, 5}), "is not a bool array"},
        {"count far past the flags", Base64({2, 0xff, 0xff, 0xff, 0x7f, 1}), "Corrupt preference file for"},
        {"negative count", Base64({2, 0xff, 0xff, 0xff, 0xff, 1}), "Corrupt preference file for"},
    };
    for (const Case& c : boolCases)
    {
        game_data_tests::Logged().clear();
        Prefs()["key"] = c.stored;
        EXPECT_TRUE(Values(PlayerPrefsX::GetBoolArray(K("key"))).empty()) << c.what;
        EXPECT_TRUE(LoggedContaining(c.logged)) << c.what;
    }
    // In the last case the length bytes 2 and 5 ask for seven characters where three are stored.
    // The wrong type differs from the stored example just in its first byte, 1 in place of 3.
    const Case stringCases[] = {
        {"no separator", std::string("AwIB"), "Corrupt preference file for"},
        {"separator too early", std::string("Aw|x"), "Corrupt preference file for"},
        {"wrong type", Base64({1, 2, 1}) + "|abc", "is not a string array"},
        {"text too short", Base64({3, 2, 5}) + "|abc", "Corrupt preference file for"},
    };
    for (const Case& c : stringCases)
    {
        game_data_tests::Logged().clear();
        Prefs()["key"] = c.stored;
        EXPECT_TRUE(Values(PlayerPrefsX::GetStringArray(K("key"))).empty()) << c.what;
        EXPECT_TRUE(LoggedContaining(c.logged)) << c.what;
    }
}

// A record that decodes but has a bad header is logged and read as empty; text that can't be
// decoded reaches the caller as a managed exception instead. Callers of the getters have to expect
// both.
TEST_F(PlayerPrefsXTest, TextThatIsNotBase64RaisesTheFormatErrorAndStaysStored)
{
    struct Case
    {
        const char* what;
        std::string stored;
        int which; // 0 int array, 1 bool array, 2 string array, 3 a vector
    };
    // Base64 comes in groups of four characters, so one or two alone can't be decoded, and % and *
    // are outside its alphabet. The string case has four characters before the separator, so its
    // length is right and the * is what fails.
    const Case cases[] = {
        {"one character", "A", 0},   {"not Base64 characters", "%%%not base64", 0},
        {"bools", "AB", 1},          {"strings before the separator", "A*B*|abc", 2},
        {"a single vector", "A", 3},
    };
    for (const Case& c : cases)
    {
        Prefs()["key"] = c.stored;
        bool raised = false;
        try
        {
            if (c.which == 0)
                PlayerPrefsX::GetIntArray(K("key"));
            else if (c.which == 1)
                PlayerPrefsX::GetBoolArray(K("key"));
            else if (c.which == 2)
                PlayerPrefsX::GetStringArray(K("key"));
            else
                PlayerPrefsX::GetVector3(K("key"));
        }
        catch (const corvid::ManagedException& exception)
        {
            // Compared by class name, so a managed exception of another kind leaves raised false
            // and fails the case.
            raised = std::string(exception.Get()->klass->name) == "FormatException";
        }
        EXPECT_TRUE(raised) << c.what;
        EXPECT_EQ(std::get<std::string>(Prefs()["key"]), c.stored) << c.what << ": nothing is repaired";
    }
}

TEST_F(PlayerPrefsXTest, BoolFlagsPastTheStoredBytesReadAsFalse)
{
    // Ten elements, one stored flag byte: elements 8 and 9 have no stored bits.
    Prefs()["bools"] = Base64({2, 10, 0, 0, 0, 0xff});
    const std::vector<bool> values = Values(PlayerPrefsX::GetBoolArray(K("bools")));
    ASSERT_EQ(values.size(), 10u);
    // The stored byte 0xff makes the first eight flags true, so the false at 8 and 9 can come just
    // from the missing second byte.
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(values[i], i < 8) << i;
    EXPECT_TRUE(game_data_tests::Logged().empty());
}

// A plain TEST without the fixture: these functions work on byte vectors and bools and need no
// managed runtime.
TEST(PrefsArrayBytes, AShortBoolRecordEncodesBackAtFullLengthKeepingItsHeaderAndFlags)
{
    using namespace prefs_arrays;
    const std::vector<uint8_t> stored = {2, 0xdb, 0x2a, 0x01, 0x00, 0x14}; // 76507 flags, 8 of them stored
    std::vector<bool> flags;
    ASSERT_EQ(Decoded::Ok, DecodeBools(stored, flags));
    ASSERT_EQ(76507u, flags.size());
    // EncodeBools reads bools through a pointer, which a packed std::vector<bool> can't give, so
    // the flags are copied to a plain array first.
    std::unique_ptr<bool[]> values(new bool[flags.size()]);
    for (size_t i = 0; i < flags.size(); ++i)
        values[i] = flags[i];
    const std::vector<uint8_t> again = EncodeBools(values.get(), flags.size());
    // Five header bytes and one byte for each started group of eight flags: (76507 + 7) / 8 =
    // 9564, so 9569 bytes.
    EXPECT_EQ(5u + (76507u + 7u) / 8u, again.size());
    // The six stored bytes have to come back as the start of the longer record. The bytes added
    // after them stand for flags that were read as false, which is why the second decode gives
    // equal flags.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), again.begin()));
    std::vector<bool> back;
    ASSERT_EQ(Decoded::Ok, DecodeBools(again, back));
    EXPECT_EQ(flags, back);
}

TEST_F(PlayerPrefsXTest, StringArraysRefuseNullAndLongStringsStoringNothing)
{
    // One null refuses the whole array, the valid first string included.
    EXPECT_FALSE(PlayerPrefsX::SetStringArray(K("s"), Array<corvid::String*>({K("a"), nullptr})));
    EXPECT_TRUE(LoggedContaining("Null string in the array for s"));
    // Each length is stored in a single byte, so 255 is the longest string the record can describe
    // and 256 the first one refused.
    EXPECT_FALSE(PlayerPrefsX::SetStringArray(K("s"), Array<corvid::String*>({K(std::string(256, 'x').c_str())})));
    EXPECT_TRUE(LoggedContaining("longer than 255 characters"));
    // Has to stand before the last call, which does store the key.
    EXPECT_EQ(Prefs().count("s"), 0u);
    EXPECT_TRUE(PlayerPrefsX::SetStringArray(K("s"), Array<corvid::String*>({K(std::string(255, 'x').c_str())})));
}

TEST_F(PlayerPrefsXTest, VectorsAndQuaternionsAsFloatComponents)
{
    OrreryEngine::Vector3 a;
    a.x = 1.0f;
    a.y = -2.0f;
    a.z = 0.5f;
    ASSERT_TRUE(PlayerPrefsX::SetVector3Array(K("v"), Array<OrreryEngine::Vector3>({a, a})));
    corvid::ArrayOf<OrreryEngine::Vector3>* back = PlayerPrefsX::GetVector3Array(K("v"));
    ASSERT_EQ(back->Length(), 2u);
    // Reads the second element to check the spacing of the components: its y is the fifth of the
    // six stored floats.
    EXPECT_EQ(back->Data()[1].y, -2.0f);
    EXPECT_TRUE(Values(PlayerPrefsX::GetIntArray(K("v"))).empty()) << "a vector array is no int array";
    EXPECT_TRUE(LoggedContaining("is not a int32 array"));

    // A float array of two elements is no 3-vector, and no quaternion.
    PlayerPrefsX::SetFloatArray(K("two"), Array<float>({3.0f, 4.0f}));
    // Too few floats give the default as a whole and not a partly filled value: x is 0 and not the
    // stored 3. For a quaternion the default is the identity, so w is 1.
    const OrreryEngine::Vector3 zero = PlayerPrefsX::GetVector3(K("two"));
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(PlayerPrefsX::GetQuaternion(K("two")).w, 1.0f);
    PlayerPrefsX::SetVector3(K("one"), a);
    EXPECT_EQ(PlayerPrefsX::GetVector3(K("one")).z, 0.5f);
    // A single vector is stored as a plain float array: type byte 0, then 1.0f, -2.0f (0xc0000000)
    // and 0.5f (0x3f000000), lowest byte first. Nothing in it tells a vector from three floats,
    // which is why other tests can read float arrays through the vector getters.
    EXPECT_EQ(Stored("one"), Base64({0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f}));
}

TEST_F(PlayerPrefsXTest, SingleValuesAndTheDefaultForms)
{
    OrreryEngine::Vector2 v2;
    v2.x = 1.5f;
    v2.y = -1.0f;
    ASSERT_TRUE(PlayerPrefsX::SetVector2(K("v2"), v2));
    EXPECT_EQ(Stored("v2"), Base64({0, 0, 0, 0xc0, 0x3f, 0, 0, 0x80, 0xbf}));
    EXPECT_EQ(PlayerPrefsX::GetVector2(K("v2")).x, 1.5f);
    const OrreryEngine::Color tint{0.25f, 0.5f, 1.0f, 0.75f};
    ASSERT_TRUE(PlayerPrefsX::SetColor(K("tint"), tint));
    EXPECT_EQ(PlayerPrefsX::GetColor(K("tint")).a, 0.75f);
    // Fewer stored floats than components: the zero value; the colour (0, 0, 0, 0).
    PlayerPrefsX::SetFloatArray(K("three"), Array<float>({1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(PlayerPrefsX::GetColor(K("three")).r, 0.0f);
    EXPECT_EQ(PlayerPrefsX::GetColor(K("three")).a, 0.0f);
    EXPECT_EQ(PlayerPrefsX::GetVector2(K("three")).y, 2.0f) << "two of three floats make a 2-vector";

    // The default forms: the default only for an absent key.
    OrreryEngine::Vector3 fallback3;
    fallback3.x = 9.0f;
    OrreryEngine::Quaternion fallbackQ;
    fallbackQ.x = 0.5f;
    EXPECT_EQ(PlayerPrefsX::GetVector2Or(K("none"), v2).x, 1.5f);
    // The key exists, so its first two floats win over the default and the third is ignored.
    EXPECT_EQ(PlayerPrefsX::GetVector2Or(K("three"), OrreryEngine::Vector2()).x, 1.0f);
    EXPECT_EQ(PlayerPrefsX::GetVector3Or(K("none"), fallback3).x, 9.0f);
    EXPECT_EQ(PlayerPrefsX::GetVector3Or(K("three"), fallback3).z, 3.0f);
    EXPECT_EQ(PlayerPrefsX::GetQuaternionOr(K("none"), fallbackQ).x, 0.5f);
    EXPECT_EQ(PlayerPrefsX::GetQuaternionOr(K("three"), fallbackQ).w, 1.0f) << "present but short: identity";
    EXPECT_EQ(PlayerPrefsX::GetColorOr(K("none"), tint).b, 1.0f);
    EXPECT_EQ(PlayerPrefsX::GetColorOr(K("tint"), OrreryEngine::Color{}).g, 0.5f);

    struct Case
    {
        const char* key;
        int32_t size;
        size_t length;
    };
    // An absent key gives size copies of the default, and a negative size counts as 0. The key v2
    // is present but holds a float array, which none of these array readers accepts, so the result
    // is empty and not five defaults.
    for (const Case& c : {Case{"none", 3, 3}, Case{"none", -2, 0}, Case{"v2", 5, 0}})
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(PlayerPrefsX::GetVector2ArrayOr(K(c.key), v2, c.size)->Length(), c.length);
        EXPECT_EQ(PlayerPrefsX::GetVector3ArrayOr(K(c.key), fallback3, c.size)->Length(), c.length);
        EXPECT_EQ(PlayerPrefsX::GetQuaternionArrayOr(K(c.key), fallbackQ, c.size)->Length(), c.length);
        EXPECT_EQ(PlayerPrefsX::GetColorArrayOr(K(c.key), tint, c.size)->Length(), c.length);
        EXPECT_EQ(PlayerPrefsX::GetStringArrayOr(K(c.key), K("x"), c.size)->Length(), c.length);
    }
    EXPECT_EQ(PlayerPrefsX::GetVector3ArrayOr(K("none"), fallback3, 2)->Data()[1].x, 9.0f);
    EXPECT_EQ(game_data_tests::U(PlayerPrefsX::GetStringArrayOr(K("none"), K("x"), 2)->Data()[1]), "x");
    PlayerPrefsX::SetStringArray(K("names"), Array<corvid::String*>({K("ab"), K("c")}));
    // The stored two strings win; the size 7 matters just for an absent key.
    EXPECT_EQ(PlayerPrefsX::GetStringArrayOr(K("names"), K("x"), 7)->Length(), 2u);
}
