/*
 * Answers questions about the command line from the pointer and count that SetupArgv stores. Each
 * switch lookup scans that vector again from its start, while the batch-mode, test-run and
 * automated flags are worked out once in SetupArgv and then read as plain booleans. Until
 * SetupArgv runs the count is 0, so every switch is reported absent.
 */
#include "Runtime/Utilities/Argv.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
// Written once by SetupArgv at start-up, then only read.
int s_ArgvCount = 0;
const char* const* s_ArgvVector = nullptr;
bool s_IsBatchmode = false;
bool s_IsTestRun = false;
bool s_IsAutomated = false;

// True when argument is "-" followed by name, ignoring ASCII case.
bool ArgvMatchesSwitch(const char* argument, const char* name)
{
    // Just one dash is skipped, so "--batchmode" is compared as "-batchmode" and does not match
    // "batchmode".
    return argument != nullptr && argument[0] == '-' && StrICmp(argument + 1, name) == 0;
}

int FindSwitchIndex(const char* name)
{
    for (int i = 0; i < s_ArgvCount; ++i)
    {
        if (ArgvMatchesSwitch(s_ArgvVector[i], name))
            return i;
    }
    return -1;
}
} // namespace

void SetupArgv(int argc, const char* const* argv)
{
    // A null vector or a negative count would make every query read garbage.
    s_ArgvCount = (argv != nullptr && argc > 0) ? argc : 0;
    s_ArgvVector = s_ArgvCount > 0 ? argv : nullptr;

    // HasARGV reads the stored vector, so the flags must come after the two assignments above.
    s_IsBatchmode = HasARGV("batchmode");
    s_IsTestRun = HasARGV("runTests") || HasARGV("runEditorTests");
    s_IsAutomated = HasARGV("automated");

    if (HasARGV("stackTraceLogType"))
    {
        core::string value = GetFirstValueForARGV("stackTraceLogType");
        // Compared with exact case, unlike the switch itself; an unknown or missing value leaves
        // the log type as it was.
        if (value == "None")
            SetStackTraceLogType(kStackTraceLogNone);
        else if (value == "ScriptOnly")
            SetStackTraceLogType(kStackTraceLogScriptOnly);
        else if (value == "Full")
            SetStackTraceLogType(kStackTraceLogFull);
    }
}

int GetArgc()
{
    return s_ArgvCount;
}

const char* const* GetArgv()
{
    return s_ArgvVector;
}

bool HasARGV(const char* name)
{
    return name != nullptr && FindSwitchIndex(name) >= 0;
}

bool IsArgvValue(const char* argument)
{
    if (argument == nullptr || argument[0] == 0)
        return false;
    if (argument[0] != '-')
        return true;
    return argument[1] == 0 || (argument[1] >= '0' && argument[1] <= '9');
}

const char* GetValueFromCommandLine(int index, int argc, const char* const* argv)
{
    if (argv == nullptr || index < 0 || index >= argc)
        return nullptr;
    return IsArgvValue(argv[index]) ? argv[index] : nullptr;
}

dynamic_array<core::string> GetValuesForARGV(const char* name)
{
    dynamic_array<core::string> values;
    if (name == nullptr)
        return values;
    int index = FindSwitchIndex(name);
    if (index < 0)
        return values;
    // Takes the run of values after the first match: "-define A B -x C" gives A and B, while
    // "-define A -define B" gives only A.
    for (int i = index + 1; i < s_ArgvCount; ++i)
    {
        const char* value = GetValueFromCommandLine(i, s_ArgvCount, s_ArgvVector);
        if (value == nullptr)
            break;
        values.emplace_back(value, kMemString);
    }
    return values;
}

core::string GetFirstValueForARGV(const char* name)
{
    if (name == nullptr)
        return core::string();
    int index = FindSwitchIndex(name);
    if (index < 0)
        return core::string();
    // For a switch in last place index + 1 equals the count, which the range check turns into null
    // and so into an empty string.
    const char* value = GetValueFromCommandLine(index + 1, s_ArgvCount, s_ArgvVector);
    return value != nullptr ? core::string(value) : core::string();
}

bool IsBatchmode()
{
    return s_IsBatchmode;
}

void SetIsBatchmode(bool value)
{
    s_IsBatchmode = value;
}

bool IsHumanControllingUs()
{
    return !(s_IsBatchmode || s_IsTestRun || s_IsAutomated);
}
