#include "Runtime/Core/Callbacks/CallbackArray.h"

#include "Runtime/Logging/LogAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace callback_array_tests
{
// Every call appends "<who>:<argument>"; user-data entries name themselves by
// the text their user data points at.
std::vector<std::string> g_Calls;

void PlainA(int value)
{
    g_Calls.push_back("A:" + std::to_string(value));
}

void PlainB(int value)
{
    g_Calls.push_back("B:" + std::to_string(value));
}

void WithUserData(const void* userData, int value)
{
    g_Calls.push_back(std::string(static_cast<const char*>(userData)) + ":" + std::to_string(value));
}

const char kFirst[] = "u1";
const char kSecond[] = "u2";

std::string g_LogText;
bool CaptureLog(LogType, const char* format, va_list args)
{
    char buffer[1024];
    vsnprintf(buffer, sizeof(buffer), format, args);
    g_LogText += buffer;
    return false;
}

class CallbackArrayTest : public ::testing::Test
{
protected:
    void SetUp() override { g_Calls.clear(); }
};

TEST_F(CallbackArrayTest, Invoke_CallsEntriesInRegistrationOrderWithTheirUserData)
{
    CallbackArray1<int> list;
    list.Register(PlainA);
    list.Register(nullptr, WithUserData, kFirst);
    list.Register(PlainA);
    list.Register(nullptr, WithUserData, kSecond);

    list.Invoke(7);

    EXPECT_EQ((std::vector<std::string>{"A:7", "u1:7", "A:7", "u2:7"}), g_Calls);
    EXPECT_EQ(4u, list.GetNumRegistered());
}

struct UnregisterCase
{
    const char* description;
    // Which entry to remove: a plain function, or (when null) WithUserData with userData.
    void (*plain)(int);
    const void* userData;
    std::vector<std::string> expectedCalls;
};

TEST_F(CallbackArrayTest, Unregister_RemovesOnlyTheFirstMatchAndKeepsTheOrder)
{
    const UnregisterCase cases[] = {
        {"first of two equal plain entries", PlainA, nullptr, {"u1:1", "B:1", "A:1", "u2:1"}},
        {"the middle entry", PlainB, nullptr, {"A:1", "u1:1", "A:1", "u2:1"}},
        {"a user-data entry by its user data", nullptr, kSecond, {"A:1", "u1:1", "B:1", "A:1"}},
        {"a user data that is not registered", nullptr, "other", {"A:1", "u1:1", "B:1", "A:1", "u2:1"}},
    };
    for (const UnregisterCase& c : cases)
    {
        SCOPED_TRACE(c.description);
        CallbackArray1<int> list;
        list.Register(PlainA);
        list.Register(nullptr, WithUserData, kFirst);
        list.Register(PlainB);
        list.Register(PlainA);
        list.Register(nullptr, WithUserData, kSecond);

        if (c.plain != nullptr)
            list.Unregister(c.plain);
        else
            list.Unregister(nullptr, WithUserData, c.userData);

        g_Calls.clear();
        list.Invoke(1);
        EXPECT_EQ(c.expectedCalls, g_Calls);
        EXPECT_EQ(c.expectedCalls.size(), list.GetNumRegistered());
    }
}

TEST_F(CallbackArrayTest, Register_RefusesTheSixtySixthEntryWithTheCapacityMessage)
{
    CallbackArray1<int> list;
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(list.Register(PlainA));

    g_LogText.clear();
    SetLogEntryHandler(CaptureLog);
    bool registered = list.Register(PlainB);
    SetLogEntryHandler(nullptr);

    EXPECT_FALSE(registered);
    EXPECT_NE(std::string::npos, g_LogText.find("Callback registration failed. Increase kMaxCallback."));
    list.Invoke(3);
    EXPECT_EQ(65u, g_Calls.size());
    EXPECT_EQ(0, std::count(g_Calls.begin(), g_Calls.end(), "B:3"));
}

TEST_F(CallbackArrayTest, Register_RefusesAnEntryWithoutFunction)
{
    CallbackArray1<int> list;
    SetLogEntryHandler(CaptureLog);
    bool registered = list.Register(nullptr, nullptr, kFirst);
    SetLogEntryHandler(nullptr);

    EXPECT_FALSE(registered);
    EXPECT_FALSE(list.AnyRegistered());
    list.Invoke(1); // would call through null if the entry had been stored
}

CallbackArray1<int>* g_ListUnderInvoke = nullptr;

void RegistersPlainB(int value)
{
    g_Calls.push_back("R:" + std::to_string(value));
    g_ListUnderInvoke->Unregister(RegistersPlainB);
    g_ListUnderInvoke->Register(PlainB);
}

TEST_F(CallbackArrayTest, Invoke_CallsEntriesRegisteredDuringTheWalk)
{
    CallbackArray1<int> list;
    g_ListUnderInvoke = &list;
    list.Register(RegistersPlainB);
    list.Register(PlainA);

    list.Invoke(2);

    // Removing the running entry shifts PlainA into its place, which the walk
    // has passed; the entry added at the end is still reached.
    EXPECT_EQ((std::vector<std::string>{"R:2", "B:2"}), g_Calls);
    g_Calls.clear();
    list.Invoke(4);
    EXPECT_EQ((std::vector<std::string>{"A:4", "B:4"}), g_Calls);
    g_ListUnderInvoke = nullptr;
}

TEST_F(CallbackArrayTest, ArgumentlessAndFiveArgumentForms)
{
    static int s_Calls;
    s_Calls = 0;
    CallbackArray none;
    none.Register([] { ++s_Calls; });
    none.Register(
        nullptr, [](const void* userData) { s_Calls += *static_cast<const int*>(userData); }, &s_Calls);
    none.Invoke();
    EXPECT_EQ(2, s_Calls); // 1, then += 1

    CallbackArray5<int, int&, const char*, double, bool> five;
    five.Register([](int a, int& out, const char* text, double d, bool flag)
                  { out = a + static_cast<int>(d) + (flag ? 1 : 0) + static_cast<int>(std::string(text).size()); });
    int out = 0;
    five.Invoke(1, out, "abc", 2.0, true);
    EXPECT_EQ(7, out);
}

} // namespace callback_array_tests
