/*
 * Runs a callable and turns the managed exception it raises into text, and removes script assets
 * that a test suite left behind. Both public text helpers share Raised; DestroyAdded relies on the
 * set stored by Take.
 */
#include "Scripts/Engine/Core/Tests/ScriptTestSupport.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "corvid/Class.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

namespace script_test_support
{
namespace
{
std::string Raised(const std::function<void()>& call, bool qualified)
{
    // Only managed exceptions are caught; a C++ exception of another kind passes through to the
    // test.
    try
    {
        call();
    }
    catch (const corvid::ManagedException& e)
    {
        const corvid::Exception* exception = e.Get();
        const std::string prefix = qualified ? std::string(exception->klass->nameSpace) + "." : std::string();
        return prefix + exception->klass->name + ": " + corvid::ToUTF8(exception->message).c_str();
    }
    return std::string();
}
} // namespace

std::string RaisedBy(const std::function<void()>& call)
{
    return Raised(call, false);
}

std::string RaisedByQualified(const std::function<void()>& call)
{
    return Raised(call, true);
}

void RuntimeScriptsSnapshot::Take()
{
    m_Before = GetScriptingManagerPtr()->GetScriptManager().GetRuntimeScripts();
}

void RuntimeScriptsSnapshot::DestroyAdded()
{
    MonoScriptManager::Scripts& scripts = GetScriptingManagerPtr()->GetScriptManager().GetRuntimeScripts();
    for (auto it = scripts.begin(); it != scripts.end();)
    {
        if (m_Before.count(*it) != 0)
        {
            ++it;
            continue;
        }
        // The object may be gone already, so it is looked up by id first. The entry is erased
        // either way.
        if (Object* script = Object::IDToPointer(it->GetInstanceID()))
            DestroySingleObject(script);
        // Erasing yields the next entry, so the loop itself doesn't advance.
        it = scripts.erase(it);
    }
}
} // namespace script_test_support
