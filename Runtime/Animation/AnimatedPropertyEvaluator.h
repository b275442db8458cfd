#pragma once
// A clip's float curves written straight into the float, double and bool fields of a
// script object, for property animation of playables' scripts:
//
//   IAnimatedPropertyEvaluator* properties = AnimatedPropertyBuilder::Build(clip, target);
//   properties->UpdateSync(0.5f, target);         // each bound field takes its curve at 0.5 s
//
// Each property keeps its own copy of its curve, so the clip may change or go. Main thread.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Director/Core/PropertyAccessor.h"
#include "Runtime/Interfaces/IAnimation.h"

#include <vector>

class AnimatedProperty
{
public:
    AnimatedProperty(const PropertyAccessor& accessor, const AnimationCurve& curve)
        : m_Property(accessor), m_Curve(curve)
    {
    }
    // Nothing for a null target; a one-key curve gives its key's value.
    void Update(float time, ScriptingObjectPtr target);

private:
    PropertyScript m_Property;
    AnimationCurve m_Curve;
};

class AnimatedPropertyEvaluator : public IAnimatedPropertyEvaluator
{
public:
    ~AnimatedPropertyEvaluator() override { Clear(); }
    void BuildFromScriptableObject(AnimationClip* clip, ScriptingObjectPtr target);
    // False when the target is null or has no float field at the curve's attribute.
    bool BindCurveToScriptingObjectPtr(const AnimationClip::FloatCurve& curve, unsigned int index,
                                       ScriptingObjectPtr target, bool logErrors);
    void UpdateSync(float time, ScriptingObjectPtr target) override;
    void Clear();
    size_t GetPropertyCount() const { return m_Properties.size(); }

private:
    std::vector<AnimatedProperty*> m_Properties;
};

struct AnimatedPropertyBuilder
{
    // Null for a null clip; allocated with the label "Animation".
    static AnimatedPropertyEvaluator* Build(AnimationClip* clip, ScriptingObjectPtr target);
};
