#pragma once
// Animation curves on a skinned mesh renderer's blend-shape weights: the curve
// attribute "blendShape." + channel name binds to that channel of the renderer's
// mesh (matched by the CRC-32 of the name), and evaluation reads and writes the
// renderer's weight of the channel.
//
//   BlendShapePropertyBinding binding;
//   GenericBinding generic;
//   BoundCurve bound;
//   if (binding.GenerateBinding("blendShape.Smile", false, generic) && binding.BindValue(renderer, generic, bound))
//       binding.SetFloatValue(bound, 75.0f);   // renderer.SetBlendShapeWeight(<Smile's index>, 75)
//
//   InitializeBlendShapeAnimationBindingInterface();   // class start-up; nothing without animation
//   CleanupBlendShapeAnimationBindingInterface();
//
// Main thread only.
#include "Runtime/Transform/RectTransformPropertyBinding.h"

// The custom binding kind of blend-shape weights.
constexpr int kBlendShapeBindingKind = 20;

constexpr const char kBlendShapePrefix[] = "blendShape.";
constexpr const char kBlendShapeSerializedPropertyPath[] = "m_BlendShapeWeights.Array.data[";

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve& bind, int instanceID) const override;
    int GetPPtrValue(const BoundCurve& bind) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override;
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const override;
    core::string CurveAttributeToSerializedPath(const BoundCurve& bind) const override;
};

void InitializeBlendShapeAnimationBindingInterface();
void CleanupBlendShapeAnimationBindingInterface();
// The registered binding; null outside the class's lifetime or without animation.
BlendshapePropertyBinding* GetBlendShapeAnimationBinding();
