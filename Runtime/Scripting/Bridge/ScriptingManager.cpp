/*
 * Ties native engine types to managed classes in both directions and keeps the script assemblies,
 * script assets and script caches that go with them. Loading runs in a fixed order: the stored
 * assembly names are opened as images, the common class table is filled, and then the type tables
 * are built, which read that table for the basic value types. One type table is indexed by runtime
 * type index; the other is a vector of pairs sorted by class pointer and searched by bisection.
 * The script caches live apart in a map under their own mutex.
 */
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <unistd.h>

void MonoScriptManager::RegisterRuntimeScript(MonoScript& script)
{
    m_RuntimeScripts.insert(PPtr<MonoScript>(&script));
}

// Walks the set in its own order, so the cost grows with the number of scripts. A reference whose
// object is not there, or is not a MonoScript, comes back null from the cast and is skipped.
MonoScript* MonoScriptManager::FindRuntimeScript(ScriptingClassPtr klass) const
{
    for (const PPtr<MonoScript>& reference : m_RuntimeScripts)
    {
        MonoScript* script = dynamic_pptr_cast<MonoScript*>(Object::IDToPointer(reference.GetInstanceID()));
        if (script && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

// Splits at the last dot, so "Game.UI.Spinner" is looked up as class "Spinner" in namespace
// "Game.UI".
MonoScript* MonoScriptManager::FindRuntimeScript(const core::string& name) const
{
    core::string nameSpace;
    core::string className = name;
    const size_t dot = name.rfind('.');
    // Kept apart from the namespace text: ".Spinner" has its dot at 0, so it counts as qualified
    // with an empty namespace and matches only a script without one.
    const bool qualified = dot != core::string::npos;
    if (qualified)
    {
        nameSpace = name.substr(0, dot);
        className = name.substr(dot + 1);
    }
    for (const PPtr<MonoScript>& reference : m_RuntimeScripts)
    {
        MonoScript* script = dynamic_pptr_cast<MonoScript*>(Object::IDToPointer(reference.GetInstanceID()));
        if (!script || script->GetScriptClassName() != className)
            continue;
        if (!qualified || script->GetNameSpace() == nameSpace)
            return script;
    }
    return nullptr;
}

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_CommonClasses()
{
}

ScriptingManager::~ScriptingManager() = default;

namespace scripting_manager_detail
{
// Tried from first to last, so when two of these namespaces hold a class of the same name, the
// earlier one wins.
const char* const kNameSpaces[] = {
    "OrreryEngine",           "OrreryEngine.Audio",    "OrreryEngine.Playables", "OrreryEngine.Playables.Audio",
    "OrreryEngine.Z2A",       "OrreryEngine.AI",       "OrreryEngine.Profiling", "OrreryEngine.XR",
    "OrreryEngine.Rendering", "OrreryEngine.Tilemaps", "OrreryEngine.Video"};

// Builds the module's assembly name first: module "Audio" gives "OrreryEngine.AudioModule.dll".
// Null when none of the listed namespaces has the class there.
ScriptingClassPtr FindScriptingClassForClassName(const char* className, const char* moduleName)
{
    const core::string assembly = Format("OrreryEngine.%sModule.dll", moduleName);
    for (const char* nameSpace : kNameSpaces)
        if (ScriptingClassPtr klass = scripting_class_from_fullname(assembly.c_str(), nameSpace, className))
            return klass;
    return nullptr;
}

// A matching name is not enough; the class must also descend from the managed root, or an
// unrelated class of the same name would be taken for the wrapper.
ScriptingClassPtr FindScriptingClassForNativeType(const Orrery::Type* type, ScriptingClassPtr root)
{
    ScriptingClassPtr klass = FindScriptingClassForClassName(type->GetName(), type->GetModuleName());
    return klass && scripting_class_is_subclass_of(klass, root) ? klass : nullptr;
}
} // namespace scripting_manager_detail

// Gives each native type derived from Object the class of its nearest wrapped ancestor, itself
// included. Both tables are rebuilt from nothing, so the assemblies and common classes must be in
// place first.
void ScriptingManager::RebuildNativeTypeToScriptingClass()
{
    using namespace scripting_manager_detail;
    dynamic_array<const Orrery::Type*> types(kMemTempAlloc);
    TypeOf<Object>()->FindAllDerivedClasses(types);
    // Sized for all runtime types and filled with null, so a type the loop below does not visit
    // reads as having no class.
    m_NativeTypeToScriptingClass.assign(Orrery::Type::GetRuntimeTypeCount(), nullptr);
    m_ScriptingClassToNativeType.clear();
    ScriptingClassPtr root = scripting_class_from_fullname(kEngineAssemblyName, kEngineNameSpace, "Object");
    for (const Orrery::Type* type : types)
    {
        ScriptingClassPtr found = nullptr;
        // Turns false once a type's own lookup fails. If B has no class but its base A does, B
        // maps to A's class while that class maps back to A alone.
        bool own = true;
        // Without a root class the loop body never runs and every entry stays null.
        for (const Orrery::Type* current = type; current && root && !found; current = current->GetBaseClass())
        {
            found = FindScriptingClassForNativeType(current, root);
            if (!found)
                own = false;
        }
        if (type->GetRuntimeTypeIndex() < m_NativeTypeToScriptingClass.size())
            m_NativeTypeToScriptingClass[type->GetRuntimeTypeIndex()] = found;
        if (found && own)
            m_ScriptingClassToNativeType.emplace_back(found, type);
    }
    // These value types are not among Object's descendants, so the loop above did not add them.
    // They enter only the class-to-type table; ClassForNativeType still returns null for them.
    const CommonScriptingClasses& common = m_CommonClasses;
    AddOutOfHierarchyNativeTypeToScriptingClass(TypeOf<bool>(), common.boolean);
    AddOutOfHierarchyNativeTypeToScriptingClass(TypeOf<int>(), common.int32);
    AddOutOfHierarchyNativeTypeToScriptingClass(TypeOf<float>(), common.floatSingle);
    // The lookup bisects, so the pairs must be ordered by class pointer. The stable sort keeps
    // equal classes in the order they were added, and the unique step then keeps the first of
    // them.
    std::stable_sort(m_ScriptingClassToNativeType.begin(), m_ScriptingClassToNativeType.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_ScriptingClassToNativeType.erase(std::unique(m_ScriptingClassToNativeType.begin(),
                                                   m_ScriptingClassToNativeType.end(),
                                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                                       m_ScriptingClassToNativeType.end());
}

// Appends without sorting, so it has to run before the sort that ends the rebuild. A null class or
// type adds nothing.
void ScriptingManager::AddOutOfHierarchyNativeTypeToScriptingClass(const Orrery::Type* type, ScriptingClassPtr klass)
{
    if (klass && type)
        m_ScriptingClassToNativeType.emplace_back(klass, type);
}

// Only the class itself matches: a script class derived from an engine class gives null, not the
// base's type.
const Orrery::Type* ScriptingManager::NativeTypeForScriptingClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_ScriptingClassToNativeType.begin(), m_ScriptingClassToNativeType.end(), klass,
                               [](const auto& pair, ScriptingClassPtr k) { return pair.first < k; });
    return it != m_ScriptingClassToNativeType.end() && it->first == klass ? it->second : nullptr;
}

// A null type takes the undefined index, and the range test turns an index beyond the table into
// null. Before the first rebuild the table is empty, so the answer is null for every type.
ScriptingClassPtr ScriptingManager::ClassForNativeType(const Orrery::Type* type) const
{
    const uint32_t index = type ? type->GetRuntimeTypeIndex() : Orrery::Type::kUndefinedRuntimeTypeIndex;
    return index < m_NativeTypeToScriptingClass.size() ? m_NativeTypeToScriptingClass[index] : nullptr;
}

ScriptingObjectPtr ScriptingManager::CreateInstance(ScriptingClassPtr klass)
{
    return klass ? scripting_object_new(klass) : nullptr;
}

// The pointer is handed out without adding a reference; the lock covers the map lookup only.
MonoScriptCache* ScriptingManager::GetMonoScriptCache(int64_t key)
{
    Mutex::AutoLock lock(m_ScriptCachesLock);
    auto it = m_ScriptCaches.find(key);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    Mutex::AutoLock lock(m_ScriptCachesLock);
    // The subscript creates a null slot for a new key, so one lookup serves both the test and the
    // store.
    MonoScriptCache*& slot = m_ScriptCaches[cache->key];
    if (slot == nullptr)
        slot = cache;
}

// Drops the registry's entry once nobody else holds the cache. With a count of 2 the entry stays;
// with a count of 1 it is erased and that last reference released.
void ScriptingManager::NotifyScriptCacheRelease(int64_t key)
{
    MonoScriptCache* release = nullptr;
    {
        Mutex::AutoLock lock(m_ScriptCachesLock);
        auto it = m_ScriptCaches.find(key);
        if (it == m_ScriptCaches.end() || it->second == nullptr || it->second->RefCount() > 1)
            return;
        release = it->second;
        m_ScriptCaches.erase(it);
    }
    // Runs after the lock is given up and the entry is gone, so no lookup can return the cache
    // while it is being released, and its clean-up does not run under the registry's mutex.
    release->Release();
}

void ScriptingManager::InitializeSynchronizationContext()
{
    ScriptingInvocation invocation(
        GetCoreScriptingClasses().orrerySynchronizationContext_InitializeSynchronizationContext);
    invocation.Invoke();
}

ScriptingImagePtr ScriptingManager::GetAssemblyImage(int index) const
{
    return index >= 0 && size_t(index) < m_AssemblyImages.size() ? m_AssemblyImages[size_t(index)] : nullptr;
}

// Only records the names and resets the parallel type list to zeros; nothing is opened until
// LoadAssemblies runs.
void ScriptingManager::SetAssemblyNames(const std::vector<core::string>& names)
{
    m_AssemblyNames = names;
    m_AssemblyTypes.assign(names.size(), 0);
}

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}

MonoManager::~MonoManager()
{
    ClearCommonScriptingClasses(m_CommonClasses);
}

// Of this manager's state only the scripts, assembly names and assembly types are stored. Images,
// name index and class tables are made afresh in AwakeFromLoad.
template <class TransferFunction> void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_ScriptManager.GetRuntimeScripts(), "m_Scripts");
    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    transfer.Transfer(m_AssemblyTypes, "m_AssemblyTypes");
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The first manager loaded takes the context slot and a later one does not replace it.
    // GetMonoManager reads this slot, so it is filled before the steps below.
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) == nullptr)
        SetManagerPtrInContext(ManagerContext::kMonoManager, this);
    LoadAssemblies();
    RebuildCommonScriptingClasses();
    RebuildNativeTypeToScriptingClass();
    // The script-field tables, once the classes they name are loaded.
    AddCommonTransferFunctionsToScriptingTraitsCache();
    GlobalCallbacks::Get().didLoadMonoDomain.Invoke(); // modules add their transfer kinds' tables
    RegisterLogPreprocessor(&ExtractStacktrace);
}

void MonoManager::MainThreadCleanup()
{
    // Taken out before the class table is cleared, so that a message logged during the rest of the
    // clean-up does not reach the extractor.
    RegisterLogPreprocessor(nullptr);
    ClearCommonScriptingClasses(m_CommonClasses);
    m_AssemblyIndexByName.clear();
    Super::MainThreadCleanup();
}

void MonoManager::LoadAssemblies()
{
    // One slot per name, in the same order. An empty name or an assembly that fails to open leaves
    // null there, so an index means the same assembly in both lists.
    m_AssemblyImages.assign(m_AssemblyNames.size(), nullptr);
    m_AssemblyIndexByName.clear();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const core::string& name = m_AssemblyNames[i];
        if (name.empty())
            continue;
        CorvidAssembly* assembly = corvid_domain_assembly_open(corvid_domain_get(), name.c_str());
        CorvidImage* image = assembly ? corvid_assembly_get_image(assembly) : nullptr;
        m_AssemblyImages[i] = reinterpret_cast<ScriptingImagePtr>(image);
        if (!image)
            continue;
        // Insertion never replaces: the lower index keeps a shared key.
        m_AssemblyIndexByName.emplace(name.c_str(), int(i));
        // The bare name is a second key for the same index: "Game.dll" can also be asked for as
        // "Game".
        const core::string bare = DeletePathNameExtension(GetLastPathNameComponent(name));
        m_AssemblyIndexByName.emplace(bare.c_str(), int(i));
    }
    InitializeSynchronizationContext();
    // The class library's console writes go to the engine's log from here on.
    if (ScriptingMethodPtr init = GetCoreScriptingClasses().classLibraryInitializer_Init)
    {
        ScriptingInvocation initialize(init);
        initialize.Invoke();
    }
    ScriptingInvocation invocation(kEngineAssemblyName, kEngineNameSpace, "UnhandledExceptionHandler",
                                   "RegisterUECatcher");
    invocation.Invoke();
}

void MonoManager::RebuildCommonScriptingClasses()
{
    FillCommonScriptingClasses(m_CommonClasses);
    ScriptingMethodPtr setFolder = GetCoreScriptingClasses().stackTraceUtility_SetProjectFolder;
    if (!setFolder)
        return;
    char buffer[4096];
    // On failure, such as a path longer than the buffer, the folder is empty and is passed on
    // without a slash; otherwise "/home/game" becomes "/home/game/".
    core::string folder = getcwd(buffer, sizeof(buffer)) ? core::string(buffer) : core::string();
    if (!folder.empty())
        folder += "/";
    ScriptingInvocation invocation(setFolder);
    invocation.AddString(folder.c_str());
    invocation.Invoke();
}

// The assembly is matched by its listed name or its bare name, except for the core library, which
// is not in the index. The name must not be null, since it is compared at once.
ScriptingClassPtr MonoManager::GetScriptingClass(const char* assembly, const char* nameSpace,
                                                 const char* className) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        return scripting_class_from_name(scripting_get_corlib(), nameSpace, className);
    auto it = m_AssemblyIndexByName.find(assembly);
    if (it == m_AssemblyIndexByName.end())
        return nullptr;
    const int index = it->second;
    if (ScriptingClassPtr klass = scripting_class_from_name(m_AssemblyImages[size_t(index)], nameSpace, className))
        return klass;
    // Only index 0 falls back to other images; a miss in assembly 3, say, is final.
    if (index != 0)
        return nullptr;
    // Engine classes asked for under the engine assembly live in its modules.
    for (size_t i = 1; i < m_AssemblyImages.size() && i <= 46; ++i)
        if (m_AssemblyImages[i])
            if (ScriptingClassPtr klass = scripting_class_from_name(m_AssemblyImages[i], nameSpace, className))
                return klass;
    return nullptr;
}

int MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return int(i);
    return -1;
}

// Returns a reference without a null test, so it is for code that runs while the manager exists.
// GetScriptingManagerPtr is the form that can report its absence.
MonoManager& GetMonoManager()
{
    return *static_cast<MonoManager*>(GetManagerFromContext(ManagerContext::kMonoManager));
}

ScriptingManager& GetScriptingManager()
{
    return GetMonoManager();
}

ScriptingManager* GetScriptingManagerPtr()
{
    return static_cast<ScriptingManager*>(
        dynamic_pptr_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager)));
}

ScriptingClassPtr Scripting::TypeToScriptingType(const Orrery::Type* type)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->ClassForNativeType(type) : nullptr;
}

IMPLEMENT_REGISTER_CLASS(MonoManager)
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)
