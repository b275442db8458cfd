#pragma once
// The animation binding of particle properties: a table from the CRC-32 of a
// property's name ("ColorModule.enabled", "looping") to the module that reads
// and writes it, registered with the animation module for ParticleSystem.
//
//   GenericBinding binding;
//   if (s_Binding->GenerateBinding("ColorModule.enabled", false, binding) &&
//       s_Binding->BindValue(*system, binding, bound))
//       s_Binding->SetFloatValue(bound, 1.0f);          // completes the system's job first
//
// Built once at class start-up; the table is read-only afterwards (any thread
// may look up). Writes run on the main thread.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Interfaces/IAnimation.h"

#include <cstdint>

class ParticleSystem;

// The custom binding kind of particle properties.
constexpr int kParticleSystemBindingKind = 27;

class ParticleSystemPropertyBinding : public IAnimationBinding
{
public:
    struct Property
    {
        int32_t id;
        int32_t module; // position in the module list
        int32_t index;
        bool isBool;
    };

    ParticleSystemPropertyBinding();

    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override;
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }

    // The signed CRC-32 of a property name.
    static int32_t PropertyID(const char* name);
    const Property* Find(int32_t id) const;

    static void InitializeParticleSystemAnimationBindingInterface();
    static void CleanupParticleSystemAnimationBindingInterface();
    static ParticleSystemPropertyBinding* Get();

private:
    dynamic_array<Property> m_Table;
};
