/*
 * Exercises command-line lookup against an argument vector that SetupArgv installs for the whole
 * process. The fixture saves that vector, the batch mode flag and the stack trace type of each log
 * type before a test and restores them afterwards, so a test may replace them freely. Tests
 * install their own vector through UseArguments and then query it by switch name without the dash.
 * GetValueFromCommandLine is checked apart from this, as it takes the vector through its
 * parameters.
 */
#include "Runtime/Utilities/Argv.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace argvtests
{
class Argv : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedArgc = GetArgc();
        m_SavedArgv = GetArgv();
        m_SavedBatchmode = IsBatchmode();
        for (int i = 0; i < kLogTypeCount; ++i)
            m_SavedTypes[i] = GetStackTraceLogType(static_cast<LogType>(i));
    }
    void TearDown() override
    {
        // The vector goes back first because SetupArgv also recomputes the batch mode flag and may
        // set stack trace types from the arguments. Restoring those two earlier would let it
        // overwrite them.
        SetupArgv(m_SavedArgc, m_SavedArgv);
        SetIsBatchmode(m_SavedBatchmode);
        for (int i = 0; i < kLogTypeCount; ++i)
            SetStackTraceLogType(static_cast<LogType>(i), m_SavedTypes[i]);
    }

    void UseArguments(std::vector<const char*> args)
    {
        // The pointer array is held in the fixture, so it stays valid for the queries that follow
        // in the test.
        m_Args = std::move(args);
        SetupArgv(static_cast<int>(m_Args.size()), m_Args.data());
    }

    std::vector<const char*> m_Args;
    int m_SavedArgc = 0;
    const char* const* m_SavedArgv = nullptr;
    bool m_SavedBatchmode = false;
    StackTraceLogType m_SavedTypes[kLogTypeCount];
};

TEST_F(Argv, ValuesRunUntilFirstNonValue)
{
    // "-5" counts as a value despite its dash, while "-x" begins a new switch and ends the list,
    // so -LogFile gets two values.
    UseArguments({"player", "-LogFile", "out.txt", "-5", "-x", "more"});
    dynamic_array<core::string> values = GetValuesForARGV("logfile");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "out.txt");
    EXPECT_EQ(values[1], "-5");
    EXPECT_EQ(GetFirstValueForARGV("LOGFILE"), "out.txt");
    dynamic_array<core::string> afterX = GetValuesForARGV("x");
    ASSERT_EQ(afterX.size(), 1u);
    EXPECT_EQ(afterX[0], "more");
}

TEST_F(Argv, OnlyFirstOccurrenceCountsAndEmptyArgumentEndsValues)
{
    // A lone dash is a value, but the empty string stops the scan before "late". The second
    // -define adds nothing, which leaves one value.
    UseArguments({"player", "-define", "-", "", "late", "-define", "second"});
    dynamic_array<core::string> values = GetValuesForARGV("define");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], "-");
}

TEST_F(Argv, SwitchWithoutValuesOrMissingGivesEmpty)
{
    // No value, no such switch and a null name all give the same empty string, so only HasARGV can
    // tell a bare switch from an absent one.
    UseArguments({"player", "-batchmode", "-nographics"});
    EXPECT_TRUE(GetValuesForARGV("batchmode").empty());
    EXPECT_EQ(GetFirstValueForARGV("batchmode"), "");
    EXPECT_EQ(GetFirstValueForARGV("absent"), "");
    EXPECT_EQ(GetFirstValueForARGV(nullptr), "");
    EXPECT_FALSE(HasARGV(nullptr));
}

TEST_F(Argv, HasARGVNeedsExactlyOneDashAndIgnoresCase)
{
    // Only the last entry matches "batchmode", since the second has no dash. "--quit" has one dash
    // too many, and "batch" is merely a prefix.
    UseArguments({"-automated", "batchmode", "--quit", "-BatchMode"});
    EXPECT_TRUE(HasARGV("batchmode"));
    EXPECT_TRUE(HasARGV("BATCHMODE"));
    EXPECT_TRUE(HasARGV("automated")); // the program path position counts too
    EXPECT_FALSE(HasARGV("quit"));
    EXPECT_FALSE(HasARGV("batch"));
}

TEST_F(Argv, CachedRunFlags)
{
    struct Case
    {
        std::vector<const char*> args;
        bool batchmode;
        bool human;
    };
    // The test-run and automated switches rule out a human without turning on batch mode. Each row
    // needs at least one argument, because args.back() labels a failure.
    const Case cases[] = {
        {{"player"}, false, true},
        {{"player", "-batchmode"}, true, false},
        {{"player", "-runTests"}, false, false},
        {{"player", "-RUNEDITORTESTS"}, false, false},
        {{"player", "-automated"}, false, false},
    };
    for (const Case& c : cases)
    {
        UseArguments(c.args);
        EXPECT_EQ(IsBatchmode(), c.batchmode) << c.args.back();
        EXPECT_EQ(IsHumanControllingUs(), c.human) << c.args.back();
    }
    UseArguments({"player"});
    // Setting the flag by hand must also change the human-control answer, although no switch is
    // present.
    SetIsBatchmode(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsHumanControllingUs());
}

TEST_F(Argv, StackTraceLogTypeOption)
{
    struct Case
    {
        const char* value;
        StackTraceLogType expected;
    };
    const Case cases[] = {
        {"None", kStackTraceLogNone}, {"ScriptOnly", kStackTraceLogScriptOnly}, {"Full", kStackTraceLogFull}};
    for (const Case& c : cases)
    {
        // Starts from a type other than the expected one, so the check fails if the option has no
        // effect.
        SetStackTraceLogType(kStackTraceLogFull == c.expected ? kStackTraceLogNone : kStackTraceLogFull);
        UseArguments({"player", "-stackTraceLogType", c.value});
        for (int i = 0; i < kLogTypeCount; ++i)
            EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(i)), c.expected) << c.value << " " << i;
    }

    // Anything else leaves the table alone.
    const std::vector<const char*> ignored[] = {{"player", "-stackTraceLogType", "full"},
                                                {"player", "-stackTraceLogType"},
                                                {"player", "-stackTraceLogType", "-x"}};
    for (const std::vector<const char*>& args : ignored)
    {
        SetStackTraceLogType(kStackTraceLogFull);
        // Two different types in the table reveal a write that sets all entries alike.
        SetStackTraceLogType(kLogTypeLog, kStackTraceLogNone);
        UseArguments(args);
        EXPECT_EQ(GetStackTraceLogType(kLogTypeError), kStackTraceLogFull);
        EXPECT_EQ(GetStackTraceLogType(kLogTypeLog), kStackTraceLogNone);
    }
}

TEST_F(Argv, GetValueFromCommandLineChecksRange)
{
    // These comparisons are on pointers, so a hit must be the array's own entry. "-7" is accepted
    // as a value; switches and the empty string give null.
    const char* args[] = {"player", "-x", "value", "-7", "-y", ""};
    EXPECT_EQ(GetValueFromCommandLine(0, 6, args), args[0]);
    EXPECT_EQ(GetValueFromCommandLine(1, 6, args), nullptr);
    EXPECT_EQ(GetValueFromCommandLine(2, 6, args), args[2]);
    EXPECT_EQ(GetValueFromCommandLine(3, 6, args), args[3]);
    EXPECT_EQ(GetValueFromCommandLine(4, 6, args), nullptr);
    EXPECT_EQ(GetValueFromCommandLine(5, 6, args), nullptr);
    EXPECT_EQ(GetValueFromCommandLine(6, 6, args), nullptr);
    EXPECT_EQ(GetValueFromCommandLine(-1, 6, args), nullptr);
    EXPECT_EQ(GetValueFromCommandLine(0, 1, nullptr), nullptr);
}

TEST_F(Argv, BadVectorIsTreatedAsEmpty)
{
    // A null vector forces the count to 0 even though 3 was passed. A negative count likewise
    // hides the switch that the array does hold.
    SetupArgv(3, nullptr);
    EXPECT_EQ(GetArgc(), 0);
    EXPECT_FALSE(HasARGV("batchmode"));
    const char* args[] = {"-batchmode"};
    SetupArgv(-2, args);
    EXPECT_FALSE(HasARGV("batchmode"));
    EXPECT_TRUE(GetValuesForARGV("batchmode").empty());
}
} // namespace argvtests
