/*
 * Gives scripts animation curves and gradients whose data lives in the engine. A New method
 * allocates the managed object and runs Construct, whose Init call ties it to an engine object;
 * sampling and key access then pass the managed object back to the engine, and Finalize ends the
 * tie. RegisterCurveTypes describes the three types to the runtime and reads g_Annotations, which
 * must be filled before it runs.
 */
#include "Scripts/Engine/Math/Curves.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/ValueTypeInternalCalls.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine
{
using namespace math_support;
using namespace value_icalls;

// Returns null when allocation fails, without running the constructor.
AnimationCurve* AnimationCurve::New(corvid::ArrayOf<Keyframe>* keys)
{
    AnimationCurve* curve = AllocateManaged<AnimationCurve>();
    if (curve)
        curve->Construct(keys);
    return curve;
}

// Init gets the managed object itself, because the engine stores its own object's address in
// m_Ptr. The keys may be null: ConstructEmpty passes null to make a curve without keys.
void AnimationCurve::Construct(corvid::ArrayOf<Keyframe>* keys)
{
    AnimationCurve_CUSTOM_Init.Get()(this, corvid::ToObject(keys));
}

float AnimationCurve::Evaluate(float time)
{
    return AnimationCurve_CUSTOM_Evaluate.Get()(this, time);
}

// The slot deals in plain objects, so the array is converted back to its typed form here, the
// reverse of ToObject in Construct.
corvid::ArrayOf<Keyframe>* AnimationCurve::GetKeys()
{
    return corvid::FromObject<corvid::ArrayOf<Keyframe>>(AnimationCurve_CUSTOM_GetKeys.Get()(this));
}

// The engine fills the local key through the pointer. No range check is made on this side; the
// index goes to the native half as given.
Keyframe AnimationCurve::GetKey_Internal(int32_t index)
{
    Keyframe key;
    AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal.Get()(this, index, &key);
    return key;
}

int32_t AnimationCurve::get_length()
{
    return AnimationCurve_Get_Custom_PropLength.Get()(this);
}

// Static and typed on the base Object because the class builder takes its address as the
// finaliser. The lambda captures nothing and gets the curve as its parameter.
void AnimationCurve::Finalize(corvid::Object* object)
{
    FinalizeOwner(object, [](corvid::Object* curve) { AnimationCurve_CUSTOM_Cleanup.Get()(curve); });
}

// Same pattern as AnimationCurve::New: null on a failed allocation, otherwise a constructed
// gradient.
Gradient* Gradient::New()
{
    Gradient* gradient = AllocateManaged<Gradient>();
    if (gradient)
        gradient->Construct();
    return gradient;
}

void Gradient::Construct()
{
    Gradient_CUSTOM_Init.Get()(this);
}

void Gradient::Finalize(corvid::Object* object)
{
    FinalizeOwner(object, [](corvid::Object* gradient) { Gradient_CUSTOM_Cleanup.Get()(gradient); });
}

// The results are joined with &=, which does not short-circuit, so the later types are still
// registered after one is refused, and the function then returns false.
bool RegisterCurveTypes(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, Keyframe, ns, "Keyframe")
                  .Attribute(g_Annotations.requiredByNativeCode)
                  .Field("m_Time", &Keyframe::m_Time, corvid::kFieldPrivate)
                  .Field("m_Value", &Keyframe::m_Value, corvid::kFieldPrivate)
                  .Field("m_InTangent", &Keyframe::m_InTangent, corvid::kFieldPrivate)
                  .Field("m_OutTangent", &Keyframe::m_OutTangent, corvid::kFieldPrivate)
                  .Method<&Keyframe::Construct>(".ctor", corvid::kMethodConstructor)
                  .Method<&Keyframe::get_time>("get_time")
                  .Register() != nullptr;
    // The DefaultMember attribute with "Item" makes get_Item the indexer, so a script can write
    // curve[0]. Both constructors are published: one taking keys, one taking nothing.
    ok &= CORVID_CLASS(image, AnimationCurve, ns, "AnimationCurve")
              .Attribute(g_Annotations.requiredByNativeCode)
              .Attribute(g_Annotations.defaultMember, 0, nullptr, "Item")
              .Sealed()
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_Ptr", &AnimationCurve::m_Ptr, corvid::kFieldPrivate)
              .Method<&AnimationCurve::Construct>(".ctor", corvid::kMethodConstructor)
              .Constructor<&AnimationCurve::ConstructEmpty>()
              .Method<&AnimationCurve::Evaluate>("Evaluate")
              .Method<&AnimationCurve::get_keys>("get_keys")
              .Method<&AnimationCurve::GetKeys>("GetKeys")
              .Method<&AnimationCurve::get_Item>("get_Item")
              .Method<&AnimationCurve::GetKey_Internal>("GetKey_Internal")
              .Method<&AnimationCurve::get_length>("get_length")
              .Finalizer(&AnimationCurve::Finalize)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, Gradient, ns, "Gradient")
              .Attribute(g_Annotations.requiredByNativeCode)
              .Sealed()
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_Ptr", &Gradient::m_Ptr, corvid::kFieldPrivate)
              .Constructor<&Gradient::Construct>()
              .Finalizer(&Gradient::Finalize)
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
