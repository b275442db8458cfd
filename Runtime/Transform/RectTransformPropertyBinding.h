#pragma once
// Animation of rect transform properties: a registry of animatable float properties of one
// native component type (GenericPropertyBinding), and the custom binding of kind 28 that
// exposes the rect transform's properties to the animation module through it.
//
//   GenericPropertyBinding binding;
//   binding.Register("m_SizeDelta.x", GenericPropertyBinding::kFloatValue, &GetWidth, &SetWidth);
//   GenericBinding generic;
//   BoundCurve bound;
//   if (binding.GenerateBinding("m_SizeDelta.x", false, generic) && binding.BindValue(rect, generic, bound))
//       binding.SetFloatValue(bound, 120.0f);           // calls SetWidth(rect, 120)
//
//   InitializeRectTransformAnimationBindingInterface();  // class start-up; nothing without animation
//   CleanupRectTransformAnimationBindingInterface();
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Interfaces/IAnimation.h"

#include <cstdint>

class Object;

// A curve attribute resolved to a property: the CRC-32 of its path. The animation module
// keeps its own fields beside these.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t customType = 0;
    bool isPPtrCurve = false;
};

// A binding applied to one target: the object and the registry entry.
struct BoundCurve
{
    Object* targetObject = nullptr;
    int32_t bindIndex = -1;
    IAnimationBinding* customBinding = nullptr;
};

class GenericPropertyBinding
{
public:
    enum
    {
        kMaxProperties = 16
    };
    enum ValueType : int32_t
    {
        kFloatValue = 0
    };
    typedef float GetFloatFunction(Object& target);
    typedef void SetFloatFunction(Object& target, float value);

    GenericPropertyBinding();

    // Appends one entry; false (with an error) once 16 are registered or without a path or
    // functions.
    bool Register(const char* propertyPath, ValueType type, GetFloatFunction* getter, SetFloatFunction* setter);
    int GetPropertyCount() const { return m_Count; }

    // 0, and nothing set, for a bound curve that names no entry or no target.
    float GetFloatValue(const BoundCurve& bind) const;
    void SetFloatValue(const BoundCurve& bind, float value) const;
    // Generic properties hold no object references.
    int GetPPtrValue(const BoundCurve&) const { return 0; }
    // True when the attribute names a registered float property.
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& outBinding) const;
    bool BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const;

private:
    struct Entry
    {
        uint32_t pathHash;
        ValueType type;
        GetFloatFunction* getter;
        SetFloatFunction* setter;
    };
    int FindEntry(uint32_t pathHash) const;

    Entry m_Entries[kMaxProperties];
    int m_Count;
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
    bool BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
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
