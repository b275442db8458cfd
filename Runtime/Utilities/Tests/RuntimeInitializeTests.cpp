/*
 * Checks a table that runs initialisers from the lowest order to the highest and cleanups the
 * other way round. Recording functions append each entry's name to a shared call list, which tests
 * compare with the expected sequence. The fixture gives each test its own table for ordering,
 * repeated runs, removal by token, and entries that change the table while it is being walked. The
 * limit is tested on a static table in a child process, and the final test uses the program's own
 * table.
 */
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace runtime_initialize_tests
{
// Each test entry's user data is its name; calls are recorded as "+name" for an
// initialiser and "-name" for a cleanup.
std::vector<std::string> g_Calls;

void RecordInitialize(void* userData)
{
    g_Calls.push_back(std::string("+") + static_cast<const char*>(userData));
}

void RecordCleanup(void* userData)
{
    g_Calls.push_back(std::string("-") + static_cast<const char*>(userData));
}

// The table passes user data as void*, so the const is cast away here; the recorders only read the
// text.
void* Name(const char* name)
{
    return const_cast<char*>(name);
}

class RuntimeInitializeTest : public ::testing::Test
{
protected:
    // Each test gets a new fixture and with it an empty table, but the call list is global and
    // would carry over.
    void SetUp() override { g_Calls.clear(); }

    // A table of its own: the program's table holds every module's entries.
    std::unique_ptr<RuntimeInitializeAndCleanupTable> m_Table = std::make_unique<RuntimeInitializeAndCleanupTable>();
};

TEST_F(RuntimeInitializeTest, InitialisersRunInAscendingOrderAndCleanupsInDescendingOrder)
{
    m_Table->Register(RecordInitialize, RecordCleanup, 0, Name("zero"));
    // This entry has no initialiser, so nothing is recorded for it in the first pass. Its order
    // lies below -1, which makes its cleanup the last, after those of the entries that may depend
    // on it.
    m_Table->Register(nullptr, RecordCleanup, kRuntimeInitializeOrderThreadSpecificValueKeys, Name("key"));
    m_Table->Register(RecordInitialize, RecordCleanup, -1, Name("minus"));
    m_Table->Register(RecordInitialize, RecordCleanup, 1, Name("plus"));

    m_Table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"+minus", "+zero", "+plus"}), g_Calls);
    // An entry counts as initialised only if it had a function to run, so "key" stays unmarked.
    for (int i = 0; i < m_Table->GetCount(); ++i)
        EXPECT_EQ(m_Table->GetEntry(i).initialize != nullptr, m_Table->GetEntry(i).initialized);

    g_Calls.clear();
    m_Table->ExecuteCleanup();
    EXPECT_EQ((std::vector<std::string>{"-plus", "-zero", "-minus", "-key"}), g_Calls);
    for (int i = 0; i < m_Table->GetCount(); ++i)
        EXPECT_FALSE(m_Table->GetEntry(i).initialized);
}

// Entry functions receive only their user data, so they reach the table through this pointer. A
// test sets it before the walk and resets it before the fixture destroys the table.
RuntimeInitializeAndCleanupTable* g_TableUnderTest = nullptr;

void RegistersAnotherEntry(void* userData)
{
    RecordInitialize(userData);
    // Order -5 sorts before everything, but the walk has begun: it runs last.
    g_TableUnderTest->Register(RecordInitialize, nullptr, -5, Name("late"));
}

TEST_F(RuntimeInitializeTest, EntriesRegisteredByAnInitialiserRunInTheSamePassAfterTheSortedOnes)
{
    g_TableUnderTest = m_Table.get();
    m_Table->Register(RegistersAnotherEntry, nullptr, -1, Name("first"));
    m_Table->Register(RecordInitialize, nullptr, 0, Name("second"));

    m_Table->ExecuteInitializations();

    EXPECT_EQ((std::vector<std::string>{"+first", "+second", "+late"}), g_Calls);
    g_TableUnderTest = nullptr;
}

TEST_F(RuntimeInitializeTest, ASecondExecutionRunsOnlyNewEntriesAndCleanupRestartsThem)
{
    m_Table->Register(RecordInitialize, nullptr, 0, Name("a"));
    m_Table->ExecuteInitializations();
    m_Table->Register(RecordInitialize, nullptr, 5, Name("b"));
    m_Table->Register(RecordInitialize, nullptr, -5, Name("c"));
    // The new entries are sorted in as c, a, b. The entry a is already marked as initialised and
    // is passed over, so c and b follow in that order.
    m_Table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"+a", "+c", "+b"}), g_Calls);

    // After a shut-down the runtime may start again.
    g_Calls.clear();
    // No entry here has a cleanup function, yet the marks are still taken back. All three then run
    // again, now with c ahead of a.
    m_Table->ExecuteCleanup();
    m_Table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"+c", "+a", "+b"}), g_Calls);
}

TEST_F(RuntimeInitializeTest, CleanupRunsWhetherOrNotTheInitialiserRan)
{
    m_Table->Register(nullptr, RecordCleanup, 0, Name("cleanupOnly"));
    m_Table->Register(RecordInitialize, RecordCleanup, 1, Name("neverInitialised"));

    // No initialiser has run at this point, so a cleanup function must cope with state that was
    // never set up.
    m_Table->ExecuteCleanup();

    EXPECT_EQ((std::vector<std::string>{"-neverInitialised", "-cleanupOnly"}), g_Calls);
}

TEST_F(RuntimeInitializeTest, UnregisterRemovesOnlyItsEntryAndIgnoresUnknownTokens)
{
    m_Table->Register(RecordInitialize, nullptr, 0, Name("a"));
    uint64_t b = m_Table->Register(RecordInitialize, nullptr, 1, Name("b"));
    m_Table->Register(RecordInitialize, nullptr, 2, Name("c"));
    EXPECT_NE(0u, b);

    m_Table->Unregister(b);
    // The second call passes a token that is already used up, and the next two pass values that
    // belong to no entry. The count may therefore fall only once, from 3 to 2.
    m_Table->Unregister(b);
    m_Table->Unregister(0);
    m_Table->Unregister(~0ull);
    EXPECT_EQ(2, m_Table->GetCount());

    m_Table->ExecuteInitializations();
    EXPECT_EQ((std::vector<std::string>{"+a", "+c"}), g_Calls);
}

// An entry's function that withdraws an entry: the walk must still run every
// other entry exactly once.
uint64_t g_TokenToWithdraw = 0;

void WithdrawsAnEntry(void* userData)
{
    // The star sets this call apart from the plain recorders, as the function serves both as
    // initialiser and as cleanup.
    g_Calls.push_back(std::string("*") + static_cast<const char*>(userData));
    g_TableUnderTest->Unregister(g_TokenToWithdraw);
}

TEST_F(RuntimeInitializeTest, AnInitialiserThatUnregistersDoesNotMakeTheWalkSkipAnEntry)
{
    g_TableUnderTest = m_Table.get();
    g_TokenToWithdraw = m_Table->Register(RecordInitialize, nullptr, 0, Name("withdrawn"));
    m_Table->Register(WithdrawsAnEntry, nullptr, 1, Name("withdrawer"));
    // Last after sorting: the withdrawal moves it into the passed slot 0.
    m_Table->Register(RecordInitialize, nullptr, 2, Name("moved"));

    // The withdrawer runs in slot 1 and removes slot 0, leaving two entries. A walk that merely
    // went on to slot 2 would end there and never call "moved".
    m_Table->ExecuteInitializations();

    EXPECT_EQ((std::vector<std::string>{"+withdrawn", "*withdrawer", "+moved"}), g_Calls);
    g_TableUnderTest = nullptr;
}

TEST_F(RuntimeInitializeTest, ACleanupThatUnregistersDoesNotMakeTheWalkRunAnEntryTwice)
{
    g_TableUnderTest = m_Table.get();
    m_Table->Register(nullptr, RecordCleanup, 0, Name("first"));
    g_TokenToWithdraw = m_Table->Register(nullptr, RecordCleanup, 1, Name("withdrawn"));
    m_Table->Register(nullptr, WithdrawsAnEntry, 2, Name("withdrawer"));
    m_Table->Register(nullptr, RecordCleanup, 3, Name("last"));

    // The walk goes down from slot 3. After the withdrawer in slot 2 has run, slot 1 holds "last"
    // again, so going by position alone would clean it up twice. The withdrawn entry is gone
    // before its turn and is not called.
    m_Table->ExecuteCleanup();

    // Withdrawing moves "last" (already cleaned) into the withdrawn slot.
    EXPECT_EQ((std::vector<std::string>{"-last", "*withdrawer", "-first"}), g_Calls);
    g_TableUnderTest = nullptr;
}

// The death test compares its pattern with the child's stderr, so the log text has to be sent
// there.
bool WriteLogToStderr(LogType, const char* format, va_list args)
{
    vfprintf(stderr, format, args);
    return false;
}

void Nothing(void*) {}

// Static, so that the leak check at exit sees it as reachable.
RuntimeInitializeAndCleanupTable g_OverflowTable;

TEST(RuntimeInitializeDeathTest, TheSevenHundredAndFirstRegistrationLogsTheLimitAndExits)
{
    auto fillAndOverflow = []
    {
        SetLogEntryHandler(WriteLogToStderr);
        // Fills the table to exactly its limit. The count printed next shows that all 700 were
        // accepted, and the one registration after it must end the process before the last
        // message.
        for (int i = 0; i < RuntimeInitializeAndCleanupTable::kMaxEntries; ++i)
            g_OverflowTable.Register(Nothing, nullptr, 0, nullptr);
        fprintf(stderr, "full at %d\n", g_OverflowTable.GetCount());
        g_OverflowTable.Register(Nothing, nullptr, 0, nullptr);
        fprintf(stderr, "still running\n");
    };
    // The statement runs in a child process, so neither the full table nor the replaced log
    // handler affects the tests that follow.
    EXPECT_EXIT(fillAndOverflow(), ::testing::ExitedWithCode(255),
                "full at 700\n.*RegisterRuntimeInitializeAndCleanup::Register has reached the limit 700 MaxLimit 700");
}

int g_GlobalInitializeCount = 0;

void CountGlobalInitialize(void*)
{
    ++g_GlobalInitializeCount;
}

TEST(RuntimeInitializeRegistrar, RegistersInTheProgramTableAndRunsOnce)
{
    // Reset by hand because the counter is global and would keep its value if the test were
    // repeated in one process.
    g_GlobalInitializeCount = 0;
    RegisterRuntimeInitializeAndCleanup registrar(CountGlobalInitialize, nullptr, 0, nullptr);
    EXPECT_NE(0u, registrar.GetToken());
    // Every module entry ran at start-up, so only this one runs now.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    // The second pass finds the entry already marked as initialised, so the count stays at 1.
    EXPECT_EQ(1, g_GlobalInitializeCount);
}
} // namespace runtime_initialize_tests
