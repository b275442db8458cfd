#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace manager_context_detail
{
constexpr int kSlotIndices[] = {
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) Index,
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
};

constexpr ManagerContextScope kSlotScopes[] = {
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) kManagerScope##Scope,
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
};

const char* const kSlotClassNames[] = {
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) #ClassName,
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
};

// Line i of the list must be slot i, and the global slots must come first, so
// that a slot number is both an array index and a file id minus one.
constexpr bool SlotListIsWellFormed()
{
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
    {
        if (kSlotIndices[i] != i)
            return false;
        const bool global = i < ManagerContext::kGlobalManagerCount;
        if (global != (kSlotScopes[i] == kManagerScopeGlobal))
            return false;
    }
    return true;
}
static_assert(SlotListIsWellFormed(), "ManagerContext.def: slots out of order or a scene slot among the global ones");

// Zero from static construction: every slot starts empty.
ManagerContext g_ManagerContext;

IGlobalManagerFiles* s_GlobalManagerFiles = nullptr;

bool CheckSlot(int slot)
{
    if (ManagerContext::IsValidSlot(slot))
        return true;
    ErrorStringMsg("Manager context slot %d is out of range (0 to %d)", slot, ManagerContext::kManagerCount - 1);
    return false;
}
// The object of (file, local id), loaded when it is not in memory yet.
Object* ResolveFileObject(const core::string& path, int64_t localIdentifierInFile)
{
    if (s_GlobalManagerFiles == nullptr)
        return nullptr;
    const int instanceID = s_GlobalManagerFiles->GetInstanceIDFromPathAndFileID(path, localIdentifierInFile);
    if (instanceID == 0)
        return nullptr;
    return pptr_detail::ResolveInstanceID(instanceID);
}

bool IsOfSlotClass(const ManagerContext& context, int slot, const Object& manager)
{
    const Orrery::Type* type = context.m_ManagerTypes[slot];
    return type != nullptr && manager.IsDerivedFrom(type);
}

core::string FailedToLoadMessage(int slot)
{
    return Format("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                  "mismatching\r\neditor and platform support versions.",
                  ManagerContext::GetSlotClassName(slot), slot);
}

// Settings first: later managers read them while they load.
constexpr int kSettingsManagerLoadOrder[] = {
    ManagerContext::kPlayerSettings,  ManagerContext::kInputManager,
    ManagerContext::kBuildSettings,   ManagerContext::kGraphicsSettings,
    ManagerContext::kQualitySettings, ManagerContext::kRuntimeInitializeOnLoadManager};
} // namespace manager_context_detail

const char* ManagerContext::GetSlotClassName(int slot)
{
    return IsValidSlot(slot) ? manager_context_detail::kSlotClassNames[slot] : nullptr;
}

void ManagerContextInitializeClasses()
{
    ManagerContext& context = manager_context_detail::g_ManagerContext;
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        context.m_ManagerTypes[i] = nullptr;
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        context.m_ManagerTypes[i] =
            Orrery::Type::FindTypeByName(manager_context_detail::kSlotClassNames[i], Orrery::kCaseSensitive);
}

const ManagerContext& GetManagerContext()
{
    return manager_context_detail::g_ManagerContext;
}

Object* manager_context_detail::ReportSlotOutOfRange(int slot)
{
    CheckSlot(slot);
    return nullptr;
}

GameManager* manager_context_detail::AsGameManager(Object& manager)
{
    return manager.Is<GameManager>() ? static_cast<GameManager*>(&manager) : nullptr;
}

void SetManagerPtrInContext(int slot, Object* manager)
{
    if (!manager_context_detail::CheckSlot(slot))
        return;
    manager_context_detail::g_ManagerContext.m_Managers[slot] = manager;
}

IGlobalManagerFiles* GetGlobalManagerFiles()
{
    return manager_context_detail::s_GlobalManagerFiles;
}

void SetGlobalManagerFiles(IGlobalManagerFiles* files)
{
    manager_context_detail::s_GlobalManagerFiles = files;
}

core::string LoadSettingsManagersIntoContext(ManagerContext& context, const core::string& globalManagersPath)
{
    for (int slot : manager_context_detail::kSettingsManagerLoadOrder)
    {
        Object* manager =
            manager_context_detail::ResolveFileObject(globalManagersPath, GetGlobalManagerLocalFileID(slot));
        // A manager of the wrong class stays out of the slot as well, so that no
        // typed getter ever casts it to the slot's class.
        if (manager == nullptr || !manager_context_detail::IsOfSlotClass(context, slot, *manager))
        {
            context.m_Managers[slot] = nullptr;
            return manager_context_detail::FailedToLoadMessage(slot);
        }
        context.m_Managers[slot] = manager;
    }
    return core::string();
}

core::string LoadGlobalManagersIntoContext(ManagerContext& context, const core::string& globalManagersPath,
                                           const core::string& assetsPath, uint32_t slotMask)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        if ((slotMask & (1u << slot)) == 0 || context.m_ManagerTypes[slot] == nullptr)
            continue;
        Object* manager =
            manager_context_detail::ResolveFileObject(globalManagersPath, GetGlobalManagerLocalFileID(slot));
        if (manager != nullptr && !manager_context_detail::IsOfSlotClass(context, slot, *manager))
            manager = nullptr;
        context.m_Managers[slot] = manager;
    }

    Object* preloadData = manager_context_detail::ResolveFileObject(assetsPath, 1);
    if (preloadData == nullptr || !preloadData->IsDerivedFrom(GetRuntimeTypeStorage(kRuntimeTypeDecl_PreloadData)))
        return core::string("PreloadData is missing. It should always be there.");

    if (!manager_context_detail::s_GlobalManagerFiles->LoadPreloadedObjectsAndFile(*preloadData, assetsPath))
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

core::string PlayerLoadSettingsAndInput(const core::string& globalManagersPath)
{
    return LoadSettingsManagersIntoContext(manager_context_detail::g_ManagerContext, globalManagersPath);
}

core::string PlayerLoadGlobalManagers(const core::string& globalManagersPath, const core::string& assetsPath,
                                      uint32_t slotMask)
{
    return LoadGlobalManagersIntoContext(manager_context_detail::g_ManagerContext, globalManagersPath, assetsPath,
                                         slotMask);
}
