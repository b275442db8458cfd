/*
 * Carries out the script value types' calls on the engine's own maths types. Vectors, quaternions
 * and matrices come in by address and the result is written through the last pointer, with nothing
 * kept between calls. Curves, gradients and rect offsets instead own a native record: Init
 * allocates it and stores its address in the managed object, the calls in between fetch it from
 * there, and Cleanup deletes it. Init must therefore come first, and Cleanup must be the last use
 * of the record.
 */
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"

#include <algorithm>
#include <cstring>

namespace value_type_bindings
{
using namespace binding_support;
typedef Vector3f* Vector3Ref;
typedef Quaternionf* QuaternionRef;
typedef Matrix4x4f* Matrix4x4Ref;
// Script keyframes are read, copied and written as this native type, so both layouts must match
// byte for byte.
typedef KeyframeTpl<float>* KeyframeRef;
typedef AnimationCurveTpl<float> NativeCurve;

#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Math/ValueTypeInternalCalls.def"
#undef ORRERY_ICALL

namespace
{
// -1 becomes 0, 3 becomes 1, and 0.5 stays. NaN fails both comparisons and is passed through.
float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The native record a managed owner keeps in its first field (byte 16).
template <class T> T* Record(Obj object)
{
    if (!object)
        return nullptr;
    // Copied out with memcpy because the field is reached as raw bytes, not as a declared T*
    // member. A null owner and an empty field both give null.
    T* record = nullptr;
    std::memcpy(&record, reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, sizeof(record));
    return record;
}

// Overwrites the field without freeing what it held, so it is meant for an object that has no
// record yet. The object must not be null.
template <class T> void SetRecord(Obj object, T* record)
{
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingObjectHeaderSize, &record, sizeof(record));
}

// A null object and an object without a record raise the same NullReferenceException, with the
// text "GetRef".
template <class T> T& RecordOrRaise(Obj object)
{
    T* record = Record<T>(object);
    if (!record)
        Scripting::RaiseNullException("GetRef");
    return *record;
}
} // namespace

Void Vector3_CUSTOM_INTERNAL_CALL_Slerp(Vector3Ref a, Vector3Ref b, R4 t, Vector3Ref result)
{
    *result = Slerp(*a, *b, Clamp01(t));
}

// The order has to be the same as in Internal_ToEulerRad, or angles would not survive a round
// trip.
Void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(Vector3Ref euler, QuaternionRef result)
{
    *result = EulerToQuaternion(*euler, math::kOrderZXY);
}

Void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(QuaternionRef rotation, Vector3Ref result)
{
    Quaternionf q = *rotation;
    const float length = Magnitude(q);
    // Brings the quaternion to unit length before the conversion: (0, 0, 0, 2) is scaled by 0.5 to
    // (0, 0, 0, 1). Near zero length the division would blow up or be undefined, so the identity
    // stands in.
    q = length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q * (1.0f / length);
    *result = QuaternionToEuler(q, math::kOrderZXY);
}

Void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(Vector3Ref fromDirection, Vector3Ref toDirection,
                                                    QuaternionRef result)
{
    *result = FromToQuaternionSafe(*fromDirection, *toDirection);
}

Void Quaternion_CUSTOM_INTERNAL_CALL_Slerp(QuaternionRef a, QuaternionRef b, R4 t, QuaternionRef result)
{
    *result = Slerp(*a, *b, Clamp01(t));
}

Void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(QuaternionRef rotation, QuaternionRef result)
{
    // Flips x, y and z without dividing by the squared length, which equals the inverse for unit
    // quaternions.
    const Quaternionf q = *rotation;
    *result = Quaternionf(-q.x, -q.y, -q.z, q.w);
}

Void Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(Matrix4x4Ref m, Matrix4x4Ref result)
{
    // Inverting from a copy lets result be the same matrix as m.
    Matrix4x4f copy = *m;
    InvertMatrix4x4_Full(copy.GetPtr(), result->GetPtr()); // written whatever it reports
}

Void Matrix4x4_CUSTOM_INTERNAL_CALL_TRS(Vector3Ref position, QuaternionRef rotation, Vector3Ref scale,
                                        Matrix4x4Ref result)
{
    result->SetTRS(*position, *rotation, *scale);
}

Void AnimationCurve_CUSTOM_Init(Obj self, Obj keys)
{
    NativeCurve* curve = new NativeCurve();
    curve->SetPreInfinityInternal(2);
    curve->SetPostInfinityInternal(2);
    curve->SetRotationOrder(4);
    // Stored before the keys are read, so the managed object owns the curve from here on and
    // Cleanup can free it.
    SetRecord(self, curve);
    if (keys)
    {
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(keys);
        const uintptr_t count = scripting_array_length(array);
        // An empty array has no element 0 to point at, so null is used and Assign gets an empty
        // range.
        const auto* first = count ? static_cast<const NativeCurve::Keyframe*>(
                                        scripting_array_element_ptr(array, 0, sizeof(NativeCurve::Keyframe)))
                                  : nullptr;
        curve->Assign(first, first + count);
    }
    // The engine curve expects keys in time order, but scripts may pass them in any: times 2, 0, 1
    // become 0, 1, 2. The sort is not stable, so keys with equal times may end up in either order.
    std::sort(curve->begin(), curve->end(),
              [](const NativeCurve::Keyframe& a, const NativeCurve::Keyframe& b) { return a.time < b.time; });
    // The sort moves keys behind the curve's back through plain iterators, so whatever it has
    // cached must be dropped afterwards.
    curve->InvalidateCache();
}

Void AnimationCurve_CUSTOM_Cleanup(Obj self)
{
    // Deleting null does nothing, so an object without a record can be cleaned up too. The address
    // itself stays in the object.
    delete Record<NativeCurve>(self);
}

R4 AnimationCurve_CUSTOM_Evaluate(Obj self, R4 time)
{
    return RecordOrRaise<NativeCurve>(self).Evaluate(time);
}

Obj AnimationCurve_CUSTOM_GetKeys(Obj self)
{
    NativeCurve& curve = RecordOrRaise<NativeCurve>(self);
    ScriptingClassPtr keyframe = scripting_class_from_fullname(kEngineCoreModuleName, kEngineNameSpace, "Keyframe");
    const int count = curve.GetKeyCount();
    // Scripts get a new array holding a copy, so changing its elements does not alter the curve.
    ScriptingArrayPtr keys = scripting_array_new(keyframe, sizeof(NativeCurve::Keyframe), uintptr_t(count));
    // With no keys there is no GetKey(0) to take the address of, so the copy is skipped and the
    // empty array is returned.
    if (keys && count > 0)
        std::memcpy(scripting_array_element_ptr(keys, 0, sizeof(NativeCurve::Keyframe)), &curve.GetKey(0),
                    sizeof(NativeCurve::Keyframe) * size_t(count));
    return reinterpret_cast<Obj>(keys);
}

Void AnimationCurve_CUSTOM_INTERNAL_CALL_GetKey_Internal(Obj self, I4 index, KeyframeRef result)
{
    // Tested before the curve is fetched: a negative index raises the range error even when the
    // record is gone, while other indexes then raise "GetRef".
    if (index < 0)
        Scripting::RaiseOutOfRangeException("GetKey");
    NativeCurve& curve = RecordOrRaise<NativeCurve>(self);
    // With 3 keys, 0 to 2 pass and 3 is refused.
    if (index >= curve.GetKeyCount())
        Scripting::RaiseOutOfRangeException("GetKey");
    *result = curve.GetKey(index);
}

I4 AnimationCurve_Get_Custom_PropLength(Obj self)
{
    return RecordOrRaise<NativeCurve>(self).GetKeyCount();
}

Void Gradient_CUSTOM_Init(Obj self)
{
    SetRecord(self, new Gradient());
}

Void Gradient_CUSTOM_Cleanup(Obj self)
{
    delete Record<Gradient>(self);
}

I4 LayerMask_CUSTOM_NameToLayer(Obj layerName)
{
    TagManager* tags = GetTagManager();
    // Without a tag manager the answer is -1, which no layer index uses.
    return tags ? tags->StringToLayer(Text(layerName)) : -1;
}

namespace
{
// left, right, top, bottom.
int32_t* Offsets(Obj self)
{
    // Points at the first of the four integers that Init allocates, so indexes 0 to 3 are valid.
    // Raises when the record is missing.
    return &RecordOrRaise<int32_t>(self);
}
} // namespace

Void RectOffset_CUSTOM_Init(Obj self)
{
    // The trailing () sets all four sides to zero; without it they would hold indeterminate
    // values.
    SetRecord(self, new int32_t[4]());
}

Void RectOffset_CUSTOM_Cleanup(Obj self)
{
    // The record was made with new[], so it needs delete[], unlike the single curve and gradient
    // objects.
    delete[] Record<int32_t>(self);
}

I4 RectOffset_Get_Custom_PropLeft(Obj self)
{
    return Offsets(self)[0];
}
Void RectOffset_Set_Custom_PropLeft(Obj self, I4 value)
{
    Offsets(self)[0] = value;
}
I4 RectOffset_Get_Custom_PropRight(Obj self)
{
    return Offsets(self)[1];
}
Void RectOffset_Set_Custom_PropRight(Obj self, I4 value)
{
    Offsets(self)[1] = value;
}
I4 RectOffset_Get_Custom_PropTop(Obj self)
{
    return Offsets(self)[2];
}
Void RectOffset_Set_Custom_PropTop(Obj self, I4 value)
{
    Offsets(self)[2] = value;
}
I4 RectOffset_Get_Custom_PropBottom(Obj self)
{
    return Offsets(self)[3];
}
Void RectOffset_Set_Custom_PropBottom(Obj self, I4 value)
{
    Offsets(self)[3] = value;
}
I4 RectOffset_Get_Custom_PropHorizontal(Obj self)
{
    // The sums are worked out on each call and not stored, so they follow every change of a side:
    // left 3 and right 4 give 7.
    const int32_t* offsets = Offsets(self);
    return offsets[0] + offsets[1];
}
I4 RectOffset_Get_Custom_PropVertical(Obj self)
{
    const int32_t* offsets = Offsets(self);
    return offsets[2] + offsets[3];
}
} // namespace value_type_bindings

void RegisterValueTypeBindings()
{
// Walks the list again, this time pairing each request with the address of its function above.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&value_type_bindings::NativeName));
#include "Scripts/Engine/Math/ValueTypeInternalCalls.def"
#undef ORRERY_ICALL
}
