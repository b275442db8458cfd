#pragma once
// What the object model needs of the animation module: custom property bindings that
// components outside the module (the rect transform) register, so that clips can animate
// their properties. The module publishes IAnimation through SetIAnimation when it starts;
// until then GetIAnimation returns null and callers skip the registration.
//
//   class RectTransformAnimationBinding : public IAnimationBinding { ... };
//   if (IAnimation* animation = GetIAnimation())
//       animation->RegisterIAnimationBinding(*TypeOf<UI::RectTransform>(), kRectTransformBindingKind,
//                                            &s_RectTransformBinding);
//
// Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Interfaces/ModuleInterfaces.h"

#include <cstdint>

class Object;
namespace OrreryEngine
{
namespace Animation
{
struct BoundCurve;
struct GenericBinding;
} // namespace Animation
} // namespace OrreryEngine
// Defined in Runtime/BaseClasses/AnimationBinding.h; every custom binding names them.
using OrreryEngine::Animation::BoundCurve;
using OrreryEngine::Animation::GenericBinding;
namespace Orrery
{
class Component;
class Type;
} // namespace Orrery

// The custom binding kind of the rect transform's properties.
constexpr int kRectTransformBindingKind = 28;

// A handler of one custom binding kind, in slot order.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() {}

    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundCurve& bind) const = 0;
    virtual bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                                 GenericBinding& outBinding) const = 0;
    // The bound value's type (the float type for a float property, the referenced type for an
    // object reference); null when the property is not served.
    virtual const Orrery::Type* BindValue(Object& target, const GenericBinding& binding,
                                          BoundCurve& outBound) const = 0;
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const = 0;
    virtual core::string CurveAttributeToSerializedPath(const BoundCurve& bind) const = 0;
};

class AnimationClip;
struct ScriptingObject;

// Writes a clip's float curves into the fields of a script object at a time.
class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() {}
    virtual void UpdateSync(float time, ScriptingObject* target) = 0;
};

class IAnimation
{
public:
    virtual ~IAnimation() {}
    // The evaluator of the clip's float curves that the target has fields for; null for a
    // null clip. Freed with DeleteAnimatedProperties, which clears the reference.
    virtual IAnimatedPropertyEvaluator* BuildAnimatedProperties(AnimationClip* clip, ScriptingObject* target)
    {
        (void)clip;
        (void)target;
        return nullptr;
    }
    virtual void DeleteAnimatedProperties(IAnimatedPropertyEvaluator*& evaluator) { evaluator = nullptr; }

    // Records (type, kind) among the generic binding cache's custom bindings and makes
    // binding the handler of that kind.
    virtual void RegisterIAnimationBinding(const Orrery::Type& componentType, int customBindingKind,
                                           IAnimationBinding* binding) = 0;
    // The skeleton indices of transform path hashes under an animator without separate
    // bone transforms; false when one is missing. A count of 0 gives true.
    virtual bool PathHashesToIndices(Orrery::Component& animator, const uint32_t* hashes, int count,
                                     uint16_t* outIndices)
    {
        (void)animator;
        (void)hashes;
        (void)outIndices;
        return count == 0;
    }
};
