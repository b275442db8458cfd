#pragma once
// Animation of rect transform properties: a registry of animatable float properties of one
// native component type (GenericPropertyBinding), and the custom binding of kind 28 that
// exposes the rect transform's properties to the animation module through it.
//
//   GenericPropertyBinding binding;
//   binding.Register("m_SizeDelta.x", TypeOf<UI::RectTransform>(), &GetWidth, &SetWidth);
//   GenericBinding generic;
//   BoundCurve bound;
//   if (binding.GenerateBinding("m_SizeDelta.x", false, generic) && binding.BindValue(rect, generic, bound))
//       binding.SetFloatValue(bound, 120.0f);           // calls SetWidth(rect, 120)
//   const Orrery::Type* target = binding.GetTargetType(GetBoundCurveCustomIndex(bound));   // the registered type
//
//   InitializeRectTransformAnimationBindingInterface();  // class start-up; nothing without animation
//   CleanupRectTransformAnimationBindingInterface();
//
// Main thread only.
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Interfaces/IAnimation.h"

#include <cstdint>

class Object;
namespace Orrery
{
class Type;
}

// Also usable as the animation binding of a native class that exposes a few
// float properties and nothing else.
class GenericPropertyBinding : public IAnimationBinding
{
public:
    enum
    {
        kMaxProperties = 16
    };
    typedef float GetFloatFunction(Object& target);
    typedef void SetFloatFunction(Object& target, float value);

    GenericPropertyBinding();

    // Appends one entry; false (with an error) once 16 are registered or without a path or
    // functions. Paths whose hashes collide bind to the first one registered.
    bool Register(const char* propertyPath, const Orrery::Type* targetType, GetFloatFunction* getter,
                  SetFloatFunction* setter);
    int GetPropertyCount() const { return m_Count; }
    // The type registered with an entry; null for an index outside the entries.
    const Orrery::Type* GetTargetType(int bindIndex) const;

    // 0, and nothing set, for a bound curve that names no entry or no target.
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    // Generic properties hold no object references.
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    // True when the attribute names a registered float property; an object-reference
    // curve, or an unknown path, leaves the binding untouched.
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override;
    // The float type, with the entry's index stored, for a float binding of a registered
    // property; the entry's type is GetTargetType(GetBoundCurveCustomIndex(outBound)).
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }

private:
    int FindEntry(uint32_t pathHash) const;

    uint32_t m_AttributeHashes[kMaxProperties];
    GetFloatFunction* m_Getters[kMaxProperties];
    SetFloatFunction* m_Setters[kMaxProperties];
    const Orrery::Type* m_TargetTypes[kMaxProperties];
    uint32_t m_Count;
};

// The CRC-32 by which a property path is known.
uint32_t GenericPropertyPathHash(const char* propertyPath);

class RectTransformPropertyBinding : public IAnimationBinding
{
public:
    RectTransformPropertyBinding();
    ~RectTransformPropertyBinding() override;
    RectTransformPropertyBinding(const RectTransformPropertyBinding&) = delete;
    RectTransformPropertyBinding& operator=(const RectTransformPropertyBinding&) = delete;

    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve& bind) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override;
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }

    const GenericPropertyBinding& GetGenericBinding() const { return *m_Binding; }

private:
    GenericPropertyBinding* m_Binding;
};

// Creates the binding and registers it for UI::RectTransform as kind 28, only when the
// animation module is present.
void InitializeRectTransformAnimationBindingInterface();
void CleanupRectTransformAnimationBindingInterface();
// The registered binding; null without the animation module.
RectTransformPropertyBinding* GetRectTransformPropertyBinding();
