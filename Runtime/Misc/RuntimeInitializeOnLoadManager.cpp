/*
 * Turns stored index tables into calls of static script methods. An order list names entries of
 * the method table, each method names its class, and each class names its assembly and namespace;
 * the four resulting strings go to whichever scripting interface is installed. The before-scene
 * lists are started by a global callback that looks the manager up at each signal, while the
 * after-scene lists wait for a direct call. Indices are checked at each step of the chain, so one
 * bad entry costs only itself.
 */
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <type_traits>

namespace runtime_initialize_on_load_detail
{
// Lets callers invoke without a null test before a scripting layer is installed: each call reports
// that nothing ran.
class NullRuntimeInitializeOnLoadScripting : public IRuntimeInitializeOnLoadScripting
{
public:
    bool InvokeStaticMethod(const char*, const char*, const char*, const char*) override { return false; }
};

NullRuntimeInitializeOnLoadScripting s_NullScripting;
// Kept non-null by the setter, which is what allows the getter to dereference it unchecked.
IRuntimeInitializeOnLoadScripting* s_Scripting = &s_NullScripting;

// The loading modes of the first scene and of mode 4.
const int kLoadingModeFirstScene = 2;
const int kLoadingMode4 = 4;

template <class T> bool InRange(int32_t index, const std::vector<T>& table)
{
    // For a table of 3 the indices 0 to 2 pass while -1 and 3 fail; an empty table refuses every
    // index. The sign test comes first, so the cast to size_t only sees non-negative values.
    return index >= 0 && size_t(index) < table.size();
}
} // namespace runtime_initialize_on_load_detail

using namespace runtime_initialize_on_load_detail;

IRuntimeInitializeOnLoadScripting& GetRuntimeInitializeOnLoadScripting()
{
    return *s_Scripting;
}

void SetRuntimeInitializeOnLoadScripting(IRuntimeInitializeOnLoadScripting* scripting)
{
    // Only the pointer is kept and nothing here deletes it, so the installed object must stay
    // alive until another one, or null, is set.
    s_Scripting = scripting != nullptr ? scripting : &s_NullScripting;
}

template <class TransferFunction> void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The sequence of these lines is the stored layout: moving, adding or dropping one makes
    // existing data read wrongly. The Align calls belong to it too, after the name, whose length
    // varies, and after the closing bool.
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    TRANSFER(m_ClassName);
    transfer.Align();
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    TRANSFER(m_IsOrreryClass);
    transfer.Align();
}

template <class TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    transfer.Align();
    // Carried as data only: execution follows the positions in the order lists and does not
    // consult this number.
    TRANSFER(m_OrderNumber);
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No object references: remapping has nothing to visit past the base.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return;
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    // Neither this table nor the one before it is followed by an Align of its own: a ClassInfo
    // ends with one, and a ClassMethodInfo ends with an int32 that comes after one.
    TRANSFER(m_ClassMethodInfos);
    TRANSFER(m_BeforeOrreryMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterOrreryMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_BeforeMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    // Registers a free function rather than an instance, so one registration serves whichever
    // manager is in the context when a scene loads. CleanupClass must pass the same function to
    // remove it.
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Register(&RuntimeInitializeOnSceneLoadedBeforeAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Unregister(&RuntimeInitializeOnSceneLoadedBeforeAwake);
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeLoadType loadType)
{
    if (loadType == kBeforeSceneLoad)
    {
        ExecuteMethods(m_BeforeOrreryMethodExecutionOrders);
        ExecuteMethods(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteMethods(m_AfterOrreryMethodExecutionOrders);
        ExecuteMethods(m_AfterMethodExecutionOrders);
    }
}

// Runs the listed methods in list order. For example, entry 2 selects m_ClassMethodInfos[2]; if
// its m_ClassIndex is 1, m_ClassInfos[1] supplies the class name and the indices of the assembly
// and namespace names. A failed check logs, skips that entry and goes on with the next.
void RuntimeInitializeOnLoadManager::ExecuteMethods(const std::vector<int32_t>& order)
{
    // A copy: a method may run code that changes the tables.
    const std::vector<int32_t> entries(order);
    for (int32_t entry : entries)
    {
        // The indices come from data: an entry that points outside its table is
        // skipped instead of read past the end.
        if (!InRange(entry, m_ClassMethodInfos))
        {
            ErrorStringMsg("RuntimeInitializeOnLoadManager: method index %d is outside the %d methods", int(entry),
                           int(m_ClassMethodInfos.size()));
            continue;
        }
        // This reference and the one to the class point into the tables, so they must not be used
        // after the invocation below, which may reallocate them.
        const ClassMethodInfo& method = m_ClassMethodInfos[size_t(entry)];
        if (!InRange(method.m_ClassIndex, m_ClassInfos))
        {
            ErrorStringMsg("RuntimeInitializeOnLoadManager: class index %d of \"%s\" is outside the %d classes",
                           int(method.m_ClassIndex), method.m_MethodName.c_str(), int(m_ClassInfos.size()));
            continue;
        }
        const ClassInfo& klass = m_ClassInfos[size_t(method.m_ClassIndex)];
        if (!InRange(klass.m_AssemblyNameIndex, m_AssemblyNames) || !InRange(klass.m_NamespaceIndex, m_NamespaceNames))
        {
            ErrorStringMsg(
                "RuntimeInitializeOnLoadManager: assembly or namespace index of class \"%s\" is out of range",
                klass.m_ClassName.c_str());
            continue;
        }
        // Copied out: the invocation may change the tables.
        const core::string assembly = m_AssemblyNames[size_t(klass.m_AssemblyNameIndex)];
        const core::string nameSpace = m_NamespaceNames[size_t(klass.m_NamespaceIndex)];
        const core::string className = klass.m_ClassName;
        const core::string methodName = method.m_MethodName;
        // The result is ignored on purpose of continuing: a method that was not found does not
        // stop the ones after it.
        GetRuntimeInitializeOnLoadScripting().InvokeStaticMethod(assembly.c_str(), nameSpace.c_str(), className.c_str(),
                                                                 methodName.c_str());
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager);
    // The type is checked before the static_cast, so a slot holding some other kind of object
    // gives null, just like an empty one.
    if (manager == nullptr || !manager->Is<RuntimeInitializeOnLoadManager>())
        return nullptr;
    return static_cast<RuntimeInitializeOnLoadManager*>(manager);
}

void RuntimeInitializeOnSceneLoadedBeforeAwake(int, AwakeFromLoadQueue&, int loadingMode)
{
    if (loadingMode != kLoadingModeFirstScene && loadingMode != kLoadingMode4)
        return;
    // With no manager in the context the signal passes without running anything.
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->ExecuteInitializeOnLoad(kBeforeSceneLoad);
}

IMPLEMENT_REGISTER_CLASS(RuntimeInitializeOnLoadManager)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)
INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeOnLoadManager::ClassInfo)
INSTANTIATE_TEMPLATE_TRANSFER(RuntimeInitializeOnLoadManager::ClassMethodInfo)
