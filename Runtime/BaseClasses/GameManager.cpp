/*
 * Empties a manager's context slots when it is destroyed, by comparing every slot with the
 * object's own address; the scan does not stop at the first match, and a manager held in no slot
 * changes nothing.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"

GameManager::~GameManager() = default;
GlobalGameManager::~GlobalGameManager() = default;
LevelGameManager::~LevelGameManager() = default;

void GameManager::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    // One manager may sit in several slots (the script manager stores itself).
    const ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (context.m_Managers[slot] == this)
            SetManagerPtrInContext(slot, nullptr);
    }
}

IMPLEMENT_REGISTER_CLASS(GameManager)
IMPLEMENT_REGISTER_CLASS(GlobalGameManager)
IMPLEMENT_REGISTER_CLASS(LevelGameManager)
