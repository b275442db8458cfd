#pragma once
// What behaviour scripts offer services that call them from outside the update
// loop: the audio module's custom filters ("OnAudioFilterRead"), the image
// filter records cameras run ("OnRenderImage"), and the animation binding that
// animates a behaviour's enabled state ("m_Enabled").
//
//   FMOD::DSP* dsp = MonoBehaviourGetOrCreateDSP(behaviour);   // null without the audio module
//   MonoBehaviourSetByPassOnDSP(behaviour, true);              // a disabled behaviour passes audio through
//   int kind = ImageFilterKind(opaque, afterScale);            // 0 opaque, 1 default, 2 after scale
//   InitializeMonoBehaviourAnimationBindingInterface();        // when the animation module is present
//
// Main thread, except the filter's script call, which the audio module makes
// on its mixer thread (attached to the runtime for the call).
#include "Runtime/GameCode/ImageFilter.h"
#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Interfaces/IAnimation.h"

class MonoBehaviour;
class Object;
namespace FMOD
{
class DSP;
}

FMOD::DSP* MonoBehaviourGetOrCreateDSP(MonoBehaviour& behaviour);
FMOD::DSP* MonoBehaviourGetDSP(const MonoBehaviour& behaviour);
void MonoBehaviourSetByPassOnDSP(MonoBehaviour& behaviour, bool bypass);
// Deletes the behaviour's filter (its MainThreadCleanup).
void MonoBehaviourDeleteAudioFilter(MonoBehaviour& behaviour);

// The record a camera keeps for a script's image filter.
typedef ImageFilter ImageFilterRecord;
// From the attributes of the "OnRenderImage" method.
int ImageFilterKind(bool opaque, bool afterScale);
ImageFilterRecord MakeImageFilterRecord(Orrery::Component* target, ImageFilterFunc callback, bool opaque,
                                        bool afterScale, bool transformsToLDR);

// Animates "m_Enabled" of behaviours as a float curve (binding kind 24).
class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bind) const override;
    void SetFloatValue(const BoundCurve& bind, float value) const override;
    void SetPPtrValue(const BoundCurve&, int) const override {}
    int GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                         GenericBinding& outBinding) const override;
    const Orrery::Type* BindValue(Object& target, const GenericBinding& binding, BoundCurve& outBound) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return core::string(); }
};
constexpr int kMonoBehaviourBindingKind = 24;
void InitializeMonoBehaviourAnimationBindingInterface();
void CleanupMonoBehaviourAnimationBindingInterface();
