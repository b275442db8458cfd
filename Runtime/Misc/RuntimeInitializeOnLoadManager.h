#pragma once
// The static script methods marked to run once when the game starts: the build
// stores them, by class and method name, in this global manager (context slot
// 18, "globalgamemanagers"); the manager only reads its tables and runs the
// methods at the two moments the scene loader signals.
//
//   // The scene loader, integrating the first scene (loading mode 2 or 4):
//   //   sceneLoadedBeforeAwake -> ExecuteInitializeOnLoad(kBeforeSceneLoad)
//   //   end of integration     -> ExecuteInitializeOnLoad(kAfterSceneLoad)
//   GetRuntimeInitializeOnLoadManager()->ExecuteInitializeOnLoad(kAfterSceneLoad);
//
//   class ScriptInitializeOnLoad : public IRuntimeInitializeOnLoadScripting { ... };
//   SetRuntimeInitializeOnLoadScripting(&s_Scripting);   // the scripting layer, at start-up
//
// Engine-class methods of a moment run before the project's. A class or method
// that the managed code does not hold is skipped; an index outside its table
// (damaged data) skips its entry with a logged error. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class AwakeFromLoadQueue;

// 1: before the scene's objects wake; anything else: after the scene is loaded.
enum RuntimeInitializeLoadType : int32_t
{
    kAfterSceneLoad = 0,
    kBeforeSceneLoad = 1
};

// How the manager reaches managed code: it lives below the scripting layer.
// Installed once at start-up; null restores the default, which finds no class.
class IRuntimeInitializeOnLoadScripting
{
public:
    virtual ~IRuntimeInitializeOnLoadScripting() {}
    // Runs the class's static method of that name (any parameter count) with no
    // arguments; false, running nothing, when there is no such class or method.
    // An escaping exception is logged by the invocation.
    virtual bool InvokeStaticMethod(const char* assembly, const char* nameSpace, const char* className,
                                    const char* methodName) = 0;
};

IRuntimeInitializeOnLoadScripting& GetRuntimeInitializeOnLoadScripting();
void SetRuntimeInitializeOnLoadScripting(IRuntimeInitializeOnLoadScripting* scripting);

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct ClassInfo
    {
        DECLARE_SERIALIZE(ClassInfo)
    public:
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsOrreryClass = false;
    };
    struct ClassMethodInfo
    {
        DECLARE_SERIALIZE(ClassMethodInfo)
    public:
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    // Registers the before-wake step in the scene-loaded-before-awake list, and removes it.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode) override {}
    virtual void Update() {}

    // Runs the engine-class list of the moment, then the project's.
    void ExecuteInitializeOnLoad(RuntimeInitializeLoadType loadType);

    // The tables, as the build (and the content tools) fill them.
    std::vector<core::string> m_AssemblyNames;
    std::vector<core::string> m_NamespaceNames;
    std::vector<ClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeOrreryMethodExecutionOrders;
    std::vector<int32_t> m_AfterOrreryMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;

private:
    void ExecuteMethods(const std::vector<int32_t>& order);
};

// The manager in context slot 18, null when none is loaded.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
// The scene loader's before-wake signal: runs the before-wake methods for the
// first scene (loading mode 2) and mode 4; other modes run nothing.
void RuntimeInitializeOnSceneLoadedBeforeAwake(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode);
