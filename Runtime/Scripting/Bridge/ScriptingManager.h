#pragma once
// The global manager that ties native types to managed classes and holds the
// script assemblies (MonoManager, manager-context slot 5):
//
//   MonoManager& mono = GetMonoManager();                      // loaded with the global managers
//   ScriptingClassPtr klass = mono.GetScriptingClass("OrreryEngine.dll", "OrreryEngine", "Camera");
//   ScriptingClassPtr wrapper = Scripting::TypeToScriptingType(TypeOf<Transform>());
//   MonoScript* script = mono.GetScriptManager().FindRuntimeScript("Game.Spinner");
//
// AwakeFromLoad opens the assemblies named in its record, fills the class tables
// and the native-type table and installs the managed stack-trace extractor into
// the log. Main thread; the tables are read from any thread once built. The
// script-cache registry is locked: caches register from the loading thread.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Threads/Mutex.h"

#include <map>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

class MonoScript;
class MonoScriptCache;

// The object as a T when it is one (type-index range test), else null.
template <class TPtr> TPtr dynamic_pptr_cast(Object* object)
{
    typedef std::remove_pointer_t<TPtr> T;
    return object != nullptr && object->Is<T>() ? static_cast<TPtr>(object) : nullptr;
}

// The script assets of the build and those made at run time, by instance id.
class MonoScriptManager
{
public:
    typedef std::set<PPtr<MonoScript>> Scripts;

    void RegisterRuntimeScript(MonoScript& script);
    // The first live script whose class is klass; null when none.
    MonoScript* FindRuntimeScript(ScriptingClassPtr klass) const;
    // "Namespace.Class" matches both; a name without "." matches the class in any namespace.
    MonoScript* FindRuntimeScript(const core::string& name) const;
    Scripts& GetRuntimeScripts() { return m_RuntimeScripts; }

private:
    Scripts m_RuntimeScripts;
};

class ScriptingManager : public GlobalGameManager
{
public:
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    void RebuildNativeTypeToScriptingClass();
    void AddOutOfHierarchyNativeTypeToScriptingClass(const Orrery::Type* type, ScriptingClassPtr klass);
    // Exact: the engine type a managed class stands for, or null.
    const Orrery::Type* NativeTypeForScriptingClass(ScriptingClassPtr klass) const;
    ScriptingClassPtr ClassForNativeType(const Orrery::Type* type) const;
    ScriptingObjectPtr CreateInstance(ScriptingClassPtr klass);

    MonoScriptCache* GetMonoScriptCache(int64_t key);
    // Keeps the first cache stored for a key.
    void RegisterScriptCache(MonoScriptCache* cache);
    void NotifyScriptCacheRelease(int64_t key);
    void InitializeSynchronizationContext();
    virtual bool IsTrustedToken(const core::string&) { return false; }

    MonoScriptManager& GetScriptManager() { return m_ScriptManager; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    const std::vector<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    ScriptingImagePtr GetAssemblyImage(int index) const;
    // For the content tools and tests: the assemblies to open.
    void SetAssemblyNames(const std::vector<core::string>& names);

protected:
    MonoScriptManager m_ScriptManager;
    CommonScriptingClasses m_CommonClasses;
    std::vector<ScriptingClassPtr> m_NativeTypeToScriptingClass;
    std::vector<std::pair<ScriptingClassPtr, const Orrery::Type*>> m_ScriptingClassToNativeType;
    std::map<int64_t, MonoScriptCache*> m_ScriptCaches;
    Mutex m_ScriptCachesLock;
    std::vector<core::string> m_AssemblyNames;
    std::vector<int32_t> m_AssemblyTypes;
    std::vector<ScriptingImagePtr> m_AssemblyImages;
};

class MonoManager : public ScriptingManager
{
    DECLARE_RUNTIME_CLASS(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoManager(MemLabelId label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void LoadAssemblies();
    void RebuildCommonScriptingClasses();
    ScriptingClassPtr GetScriptingClass(const char* assembly, const char* nameSpace, const char* className) const;
    int GetAssemblyIndexFromImage(ScriptingImagePtr image) const;

private:
    void ThreadedCleanup() {}

    std::unordered_map<std::string, int> m_AssemblyIndexByName;
};

MonoManager& GetMonoManager();
ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();

namespace Scripting
{
// The managed class that wraps objects of the native type (its own or its
// nearest base's); null when none.
ScriptingClassPtr TypeToScriptingType(const Orrery::Type* type);
} // namespace Scripting
