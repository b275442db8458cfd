#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Logging/LogAssert.h"

void GiveDebuggerChanceToAttachIfRequired()
{
    static bool s_AskedForDebugger = false;
    if (s_AskedForDebugger)
        return;
    BootConfig::ParameterData<bool> waitForDebugger("wait-for-native-debugger", false);
    // Read by the managed runtime's debugger agent when one is part of the program.
    BootConfig::ParameterData<bool> waitForManagedDebugger("wait-for-managed-debugger", false);
    (void)waitForManagedDebugger;
    if (!waitForDebugger)
        return;
    printf_console("DisplayAttachDialog:'%s' not implemented.\n", "You can attach a native debugger now if you want");
    s_AskedForDebugger = true;
}
