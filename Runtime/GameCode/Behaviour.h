#pragma once
// A component that can be switched on and off. While it is enabled and its game
// object is active in the hierarchy it is "added": it has registered itself with
// its managers (script behaviours with the update managers, BehaviourManager.h;
// cameras, lights and the like with their own systems).
//
//   class Light : public Behaviour
//   {
//       DECLARE_RUNTIME_CLASS(Light, Behaviour)
//       void AddToManager() override { GetLightManager().Add(this); }
//       void RemoveFromManager() override { GetLightManager().Remove(this); }
//       bool DoGUI(int, int, int) override { return false; }
//   };
//
//   light->SetEnabled(false);          // RemoveFromManager, when it was added
//   light->SetEnabled(true);           // AddToManager again, when its game object is active
//   if (light->IsAddedToManager()) ...
//
// Joining happens through AwakeFromLoad (loaded, cloned, added or activated),
// SetEnabled and the activation walk; leaving through SetEnabled(false),
// Deactivate and destruction. Main thread only.
#include "Runtime/BaseClasses/Component.h"

#include <cstdint>

class Behaviour : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Behaviour, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Create and destroy the three update managers (BehaviourManager.h).
    static void InitializeClass();
    static void CleanupClass();

    // Component's AwakeFromLoad, then the added state is brought into line.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Virtual operations after those of Component, in slot order.
    // Leaves the managers when added.
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;
    // Called by the update managers; nothing here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // A derived class registers and unregisters itself with its managers here.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;
    // The immediate-mode GUI pass of script behaviours: (layout type: 0 without
    // automatic layout, 1 with; skin mode; display index) -> the event was used.
    virtual bool DoGUI(int layoutType, int skinMode, int displayIndex) = 0;

    // Adds the behaviour when it is enabled and active is true, removes it
    // otherwise; calls AddToManager or RemoveFromManager only on a change.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_IsAdded != 0; }

private:
    void ThreadedCleanup() {}

    uint8_t m_Enabled;
    uint8_t m_IsAdded; // never serialized
};
