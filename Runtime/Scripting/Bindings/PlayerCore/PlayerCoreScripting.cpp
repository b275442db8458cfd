/*
 * Lets the player core call script methods through two small interfaces, one for the completion of
 * an asynchronous operation and one for static methods run at load. Both look up and invoke the
 * method at the time of the call and keep no state. InstallPlayerCoreScripting hands the two
 * objects over or withdraws them.
 */
#include "Runtime/Scripting/Bindings/PlayerCore/PlayerCoreScripting.h"

#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"

namespace player_core_scripting_detail
{
class ScriptAsyncOperationEvents : public IAsyncOperationScripting
{
public:
    void InvokeCompletionEvent(ScriptingObjectPtr wrapper) override
    {
        ScriptingInvocation invocation(wrapper, "InvokeCompletionEvent");
        ScriptingExceptionPtr exception = nullptr;
        // The exception lands in a local and is dropped, so a failing handler does not disturb the
        // operation that is completing.
        invocation.Invoke(&exception);
    }
};

class ScriptInitializeOnLoad : public IRuntimeInitializeOnLoadScripting
{
public:
    bool InvokeStaticMethod(const char* assembly, const char* nameSpace, const char* className,
                            const char* methodName) override
    {
        ScriptingClassPtr klass = scripting_class_from_fullname(assembly, nameSpace, className);
        if (klass == nullptr)
            return false;
        ScriptingMethodPtr method = scripting_class_get_method_from_name(klass, methodName, -1);
        if (method == nullptr)
            return false;
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        // True says that the method was found and invoked, even if it threw; only a missing class
        // or method gives false.
        return true;
    }
};

// Static objects, so the pointers handed over stay valid between install and removal.
ScriptAsyncOperationEvents s_AsyncOperationEvents;
ScriptInitializeOnLoad s_InitializeOnLoad;
} // namespace player_core_scripting_detail

void InstallPlayerCoreScripting(bool install)
{
    using namespace player_core_scripting_detail;
    SetAsyncOperationScripting(install ? &s_AsyncOperationEvents : nullptr);
    SetRuntimeInitializeOnLoadScripting(install ? &s_InitializeOnLoad : nullptr);
}
