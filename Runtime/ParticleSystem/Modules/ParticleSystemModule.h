#pragma once
// The base of every particle module: "enabled" and the record prefix that every
// module record begins with.
//
//   class SizeModule : public ParticleSystemModule { ... };
//   module.SetEnabled(true);
//   module.Transfer(transfer);                  // "enabled", aligned to 4
//
// A module belongs to its system's ParticleSystemModules; see ParticleSystem.h
// for when the main thread may change it.
#include "Runtime/ParticleSystem/ParticleSystemProperties.h"

class ParticleSystemModule
{
public:
    ParticleSystemModule() = default;
    virtual ~ParticleSystemModule() = default;
    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        bool value = enabled;
        transfer.Transfer(value, "enabled");
        enabled = value;
        transfer.Align();
    }

    IParticleSystemProperties::Property<bool, IParticleSystemProperties::Unclamped> enabled;
};

// A module not built yet: its record is the prefix only, read as disabled; the
// fields the core reads sit at their defaults for tests to set.
#define ORRERY_PARTICLE_STUB_MODULE_BODY(Name)                                                                         \
public:                                                                                                                \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return #Name;                                                                                                  \
    }                                                                                                                  \
    template <class TransferFunction> void Transfer(TransferFunction& transfer)                                        \
    {                                                                                                                  \
        ParticleSystemModule::Transfer(transfer);                                                                      \
        if (transfer.IsReading())                                                                                      \
            enabled = false;                                                                                           \
    }
