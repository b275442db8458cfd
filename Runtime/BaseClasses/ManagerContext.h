#pragma once
// The manager context: one fixed table of the engine's singleton managers, 24
// global slots loaded from the global managers file and 4 slots that belong to
// the active scene (ManagerContext.def lists them).
//
//   ManagerContextInitializeClasses();                      // once, after the types are numbered
//   SetManagerPtrInContext(ManagerContext::kTagManager, tagManager);
//   Object* time = GetManagerPtrFromContext(ManagerContext::kTimeManager);   // null when empty
//   if (IsManagerContextAvailable(ManagerContext::kRenderSettings)) ...
//
// Typed getters (GetTagManager, ...) live with their classes and return null
// when the slot is empty or holds another class.
//
// The global managers come from "globalgamemanagers", where the manager of slot i
// is the object with local file id i + 1:
//
//   core::string error = PlayerLoadSettingsAndInput("globalgamemanagers");   // no graphics yet
//   error = PlayerLoadGlobalManagers("globalgamemanagers", "globalgamemanagers.assets", ~0u);
//   if (!error.empty()) ... // fatal start-up error
//
// A main-thread table without locks; it is filled before the frame loop starts.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
class GameManager;
namespace Orrery
{
class Type;
}

enum ManagerContextScope
{
    kManagerScopeGlobal,
    kManagerScopeScene
};

struct ManagerContext
{
    enum Managers : int32_t
    {
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) k##ClassName = Index,
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
        kManagerCount = 0
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) +1
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
        ,
        kGlobalManagerCount = 0
#define ORRERY_MANAGER_SLOT(Index, ClassName, Scope) +(kManagerScope##Scope == kManagerScopeGlobal ? 1 : 0)
#include "Runtime/BaseClasses/ManagerContext.def"
#undef ORRERY_MANAGER_SLOT
    };

    // The class name expected in a slot; null for a slot number out of range.
    static const char* GetSlotClassName(int slot);
    static bool IsValidSlot(int slot)
    {
        return slot >= 0 && slot < kManagerCount;
    }

    // The managers; null when empty.
    Object* m_Managers[kManagerCount];
    // The class expected in each slot; null when that class is not part of the program.
    const Orrery::Type* m_ManagerTypes[kManagerCount];
};

static_assert(ManagerContext::kGlobalManagerCount <= 32, "the global slots are selected by a 32-bit mask");

// Clears the type slots and looks each slot's class up by name (case-sensitive).
void ManagerContextInitializeClasses();

const ManagerContext& GetManagerContext();

namespace manager_context_detail
{
// The process's context. The look-ups below read it inline: frame steps ask
// for managers many times per frame.
extern ManagerContext g_ManagerContext;
// Logs a slot number out of range and answers null.
Object* ReportSlotOutOfRange(int slot);
// The manager as a GameManager, or null when it is none.
GameManager* AsGameManager(Object& manager);
} // namespace manager_context_detail

// The manager in a slot, or null (also for a slot number out of range, which is logged).
inline Object* GetManagerFromContext(int slot)
{
    if (!ManagerContext::IsValidSlot(slot)) [[unlikely]]
        return manager_context_detail::ReportSlotOutOfRange(slot);
    return manager_context_detail::g_ManagerContext.m_Managers[slot];
}
inline Object* GetManagerPtrFromContext(int slot)
{
    return GetManagerFromContext(slot);
}
// As above, and null when the slot holds something that is not a GameManager.
inline GameManager* GetGameManagerIfExists(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    return manager != nullptr ? manager_context_detail::AsGameManager(*manager) : nullptr;
}
inline bool IsManagerContextAvailable(int slot)
{
    return ManagerContext::IsValidSlot(slot) && manager_context_detail::g_ManagerContext.m_Managers[slot] != nullptr;
}

// Stores an object (or null) in a slot; a slot number out of range is logged and ignored.
void SetManagerPtrInContext(int slot, Object* manager);

// What loading the global managers asks of the persistent manager, which
// installs itself when it is created (and removes itself before it goes away).
// Without one nothing can be loaded and the loading steps report failure.
class IGlobalManagerFiles
{
public:
    virtual ~IGlobalManagerFiles() {}
    // The instance id of (file path, local identifier); the mapping is made even
    // when the file does not exist. Resolving the id loads the object.
    virtual int GetInstanceIDFromPathAndFileID(const core::string& path, int64_t localIdentifierInFile) = 0;
    // Loads every object the preload data lists, then the whole file at path.
    // False when that fails.
    virtual bool LoadPreloadedObjectsAndFile(Object& preloadData, const core::string& path) = 0;
};
IGlobalManagerFiles* GetGlobalManagerFiles();
void SetGlobalManagerFiles(IGlobalManagerFiles* files);

// A slot's local file id in the global managers file.
inline int64_t GetGlobalManagerLocalFileID(int slot)
{
    return int64_t(slot) + 1;
}

// Loads the settings managers (slots 0, 1, 10, 6, 11, then 18) while the engine
// starts without graphics. Returns an error message, empty on success; logs nothing.
core::string PlayerLoadSettingsAndInput(const core::string& globalManagersPath);
// Fills every global slot whose bit is set in slotMask and whose class is part of
// the program, then loads what the assets file's preload data lists and the whole
// assets file. Returns an error message, empty on success; logs nothing.
core::string PlayerLoadGlobalManagers(const core::string& globalManagersPath, const core::string& assetsPath,
                                      uint32_t slotMask);

// The same steps on a given context (the global one above); for tests.
core::string LoadSettingsManagersIntoContext(ManagerContext& context, const core::string& globalManagersPath);
core::string LoadGlobalManagersIntoContext(ManagerContext& context, const core::string& globalManagersPath,
                                           const core::string& assetsPath, uint32_t slotMask);
