/*
 * Drives fields of a script object from the float curves of a clip. The builder allocates an
 * evaluator and lets it try each float curve on the target; a curve that finds a field becomes a
 * heap-allocated property, which pairs the accessor with the curve. UpdateSync then hands one time
 * and one target to the properties in binding order, and Clear frees them.
 */
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"

#include "Runtime/Allocator/MemoryMacros.h"

void AnimatedProperty::Update(float time, ScriptingObjectPtr target)
{
    if (target == nullptr)
        return;
    const float value = m_Curve.GetKeyCount() == 1 ? m_Curve.GetKey(0).value : m_Curve.Evaluate(time);
    m_Property.SetValue(target, value);
}

void AnimatedPropertyEvaluator::BuildFromScriptableObject(AnimationClip* clip, ScriptingObjectPtr target)
{
    const dynamic_array<AnimationClip::FloatCurve>& curves = clip->GetFloatCurves();
    // A curve that fails to bind is passed over, so GetPropertyCount can be lower than the clip's
    // curve count.
    for (size_t i = 0; i < curves.size(); ++i)
        BindCurveToScriptingObjectPtr(curves[i], unsigned(i), target, false);
}

bool AnimatedPropertyEvaluator::BindCurveToScriptingObjectPtr(const AnimationClip::FloatCurve& curve, unsigned int,
                                                              ScriptingObjectPtr target, bool)
{
    if (target == nullptr)
        return false;
    PropertyAccessor accessor;
    if (!PropertyAccessor::CanBindFloatValue(curve.attribute.c_str(), target, accessor))
        return false;
    m_Properties.push_back(ORRERY_NEW(AnimatedProperty, kMemAnimation)(accessor, curve.curve));
    return true;
}

void AnimatedPropertyEvaluator::UpdateSync(float time, ScriptingObjectPtr target)
{
    for (AnimatedProperty* property : m_Properties)
        property->Update(time, target);
}

void AnimatedPropertyEvaluator::Clear()
{
    // The label must match the one used at allocation. Emptying the vector afterwards leaves the
    // destructor's own Clear nothing to free.
    for (AnimatedProperty* property : m_Properties)
        ORRERY_DELETE(property, kMemAnimation);
    m_Properties.clear();
}

AnimatedPropertyEvaluator* AnimatedPropertyBuilder::Build(AnimationClip* clip, ScriptingObjectPtr target)
{
    if (clip == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = ORRERY_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
    evaluator->BuildFromScriptableObject(clip, target);
    return evaluator;
}
