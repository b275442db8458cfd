/*
 * Checks the three creation schemes of RuntimeStatic: at construction, at the registry's
 * initialization pass, and at the first EnsureInitialized call. Constructor and destructor calls
 * are tallied in two globals, so a test can tell creation from reuse and destruction from a call
 * that does nothing. The last test covers how stored names are shortened.
 */
#include "Runtime/Utilities/RuntimeStatic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace runtime_static_tests
{
int g_Constructed = 0;
int g_Destroyed = 0;

struct Counted
{
    Counted() : label(-1) { ++g_Constructed; }
    explicit Counted(MemLabelId l) : label(l) { ++g_Constructed; }
    ~Counted() { ++g_Destroyed; }
    MemLabelId label;
};

struct alignas(64) OverAligned
{
    char bytes[64];
};

class RuntimeStaticTest : public ::testing::Test
{
protected:
    // The counters are globals shared by the tests, so without this reset the expected counts of 1
    // would include objects from earlier tests.
    void SetUp() override { g_Constructed = g_Destroyed = 0; }
};

TEST_F(RuntimeStaticTest, ImmediateSchemeCreatesInSetupAndDestroyFreesIt)
{
    RuntimeStatic<Counted> value(kMemManager, "Area", "Object", kInitializeImmediately);
    ASSERT_FALSE(value.IsNull());
    EXPECT_EQ(1, g_Constructed);
    EXPECT_EQ(-1, value->label); // T's own constructor
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(value.GetPointer()) % 16);

    RuntimeStatic<Counted>::StaticDestroy(&value);
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(1, g_Destroyed);
    RuntimeStatic<Counted>::StaticDestroy(&value); // nothing left to destroy
    EXPECT_EQ(1, g_Destroyed);
}

TEST_F(RuntimeStaticTest, StartupSchemeIsCreatedByTheRegistryWithTheLabelWhenAsked)
{
    RuntimeStatic<Counted, true> value(kMemString, nullptr, nullptr, kInitializeOnRuntimeInitialize);
    EXPECT_TRUE(value.IsNull());

    // Every module entry ran at start-up, so this runs only the new one.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    ASSERT_FALSE(value.IsNull());
    EXPECT_EQ(kMemString, value->label);

    Counted* first = value.GetPointer();
    // Initializing again must keep the existing object: the pointer is unchanged and the
    // construction count stays at 1.
    RuntimeStatic<Counted, true>::StaticInitialize(&value);
    EXPECT_EQ(first, value.GetPointer());
    EXPECT_EQ(1, g_Constructed);

    RuntimeStatic<Counted, true>::StaticDestroy(&value);
    EXPECT_EQ(1, g_Destroyed);
}

TEST_F(RuntimeStaticTest, FirstUseSchemeStaysNullUntilTheAccessorCreatesIt)
{
    RuntimeStatic<OverAligned> value(kMemManager, "", "", kInitializeOnFirstUse);
    // The registry pass must leave a first-use value alone, so the pointer is still null
    // afterwards.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    EXPECT_TRUE(value.IsNull());

    value.EnsureInitialized();
    ASSERT_FALSE(value.IsNull());
    // The storage must follow the type's own alignment of 64, more than the 16 checked for
    // Counted.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(value.GetPointer()) % 64);

    RuntimeStatic<OverAligned>::StaticDestroy(&value);
    EXPECT_TRUE(value.IsNull());
}

TEST_F(RuntimeStaticTest, NamesAreCutTo31CharactersAndNullIsEmpty)
{
    struct NameCase
    {
        const char* given;
        std::string expected;
    };
    // Forty characters are nine over the limit, so the expected name is the first 31.
    const std::string longName(40, 'x');
    const NameCase cases[] = {
        {"LogMessages", "LogMessages"},
        {nullptr, ""},
        {"", ""},
        {longName.c_str(), std::string(31, 'x')},
        {"0123456789012345678901234567890", "0123456789012345678901234567890"}, // exactly 31
    };
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.given != nullptr ? c.given : "(null)");
        RuntimeStatic<Counted> value(kMemManager, c.given, c.given, kInitializeOnFirstUse);
        EXPECT_EQ(c.expected, value.GetAreaName());
        EXPECT_EQ(c.expected, value.GetObjectName());
    }
}
} // namespace runtime_static_tests
