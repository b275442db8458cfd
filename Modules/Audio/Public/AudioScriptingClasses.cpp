/*
 * Calls two methods of the scripts' AudioSettings class by name, each through its own
 * ScriptingInvocation.
 */
#include "Modules/Audio/Public/AudioScriptingClasses.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace AudioScriptingClasses
{
void InvokeOnAudioManagerUpdate()
{
    ScriptingInvocation invocation(kEngineAssemblyName, kEngineNameSpace, "AudioSettings",
                                   "InvokeOnAudioManagerUpdate");
    invocation.Invoke();
}

void InvokeOnAudioSourcePlay(Object& source)
{
    ScriptingInvocation invocation(kEngineAssemblyName, kEngineNameSpace, "AudioSettings", "InvokeOnAudioSourcePlay");
    // A runtime without the method turns the call into a no-op.
    if (invocation.m_Method == nullptr)
        return;
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(&source);
    if (wrapper == nullptr)
        return;
    invocation.AddObject(wrapper);
    // Ties an exception logged by this call to the source that was started, so it has to be set
    // before Invoke.
    invocation.m_LogContextInstanceID = source.GetInstanceID();
    invocation.Invoke();
}
} // namespace AudioScriptingClasses
