#pragma once
// Engine-wide singletons that carry serialized settings. Project-wide ones derive
// from GlobalGameManager and come from the global managers file; per-scene ones
// derive from LevelGameManager and come with each scene. All are reached through
// the manager context (ManagerContext.h):
//
//   class TimeManager : public GlobalGameManager
//   {
//       DECLARE_RUNTIME_CLASS(TimeManager, GlobalGameManager)
//       DECLARE_OBJECT_SERIALIZE()
//   public:
//       TimeManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
//       virtual void Update();                   // subclasses append their own operations
//   };
//
// A manager's fields go inside its own Transfer after Super::Transfer; the three
// base classes serialize nothing. Destroying a manager empties its context slot.
#include "Runtime/BaseClasses/BaseObject.h"

class GameManager : public Object
{
    DECLARE_RUNTIME_CLASS(GameManager, Object)
public:
    GameManager(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~GameManager() override;

    // Clears every context slot that holds this manager, so that a destroyed
    // manager is never reached through the context.
    void MainThreadCleanup() override;

    virtual bool ShouldWriteForBuild() const { return true; }
    virtual void NetworkOnApplicationQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
    DECLARE_RUNTIME_CLASS(GlobalGameManager, GameManager)
public:
    GlobalGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~GlobalGameManager() override;

    // The class name ("TagManager", "TimeManager", ...).
    const char* GetName() const override { return GetClassName(); }
};

class LevelGameManager : public GameManager
{
    DECLARE_RUNTIME_CLASS(LevelGameManager, GameManager)
public:
    LevelGameManager(MemLabelId label, ObjectCreationMode mode) : GameManager(label, mode) {}
    ~LevelGameManager() override;

    // The class name ("RenderSettings", ...).
    const char* GetName() const override { return GetClassName(); }
};

// True in the player: the world always plays.
inline bool IsWorldPlaying()
{
    return true;
}
