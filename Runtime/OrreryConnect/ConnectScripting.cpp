/*
 * Passes native session changes and remote-settings updates on to script code. No method pointer
 * is kept here between calls: both are looked up afresh for each notification, and either one
 * missing drops both kinds.
 */
#include "Runtime/OrreryConnect/ConnectScripting.h"

#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"

bool GetOrreryConnectScriptingClasses(OrreryConnectScriptingClasses& classes)
{
    classes.callSessionStateChanged = Scripting::GetMethod("OrreryEngine.dll", "OrreryEngine.Analytics",
                                                           "AnalyticsSessionInfo", "CallSessionStateChanged");
    classes.callOnUpdate = Scripting::GetMethod("OrreryEngine.dll", "OrreryEngine", "RemoteSettings", "CallOnUpdate");
    return classes.callSessionStateChanged != nullptr && classes.callOnUpdate != nullptr;
}

void NotifyScriptsOfSessionState(uint32_t state, uint64_t sessionId, uint64_t elapsedMilliseconds, bool changed)
{
    OrreryConnectScriptingClasses classes;
    if (!GetOrreryConnectScriptingClasses(classes))
        return;
    ScriptingInvocation invocation(classes.callSessionStateChanged);
    // AddStruct is given addresses, so the values sit in named locals that outlive Invoke. The
    // four Add calls must follow the parameter order of the script method.
    int64_t id = int64_t(sessionId);
    int64_t elapsed = int64_t(elapsedMilliseconds);
    invocation.AddEnum(int32_t(state));
    invocation.AddStruct(&id);
    invocation.AddStruct(&elapsed);
    invocation.AddBoolean(changed);
    invocation.Invoke();
}

void NotifyScriptsOfRemoteSettings()
{
    OrreryConnectScriptingClasses classes;
    if (!GetOrreryConnectScriptingClasses(classes))
        return;
    ScriptingInvocation invocation(classes.callOnUpdate);
    invocation.Invoke();
}
