/*
 * Implements the engine calls behind the script Transform and RectTransform classes. Each call
 * resolves its managed object to a native transform, raising if there is none, then reads or
 * changes the hierarchy through it. Setters, RotateAround and LookAt first pass their numbers
 * through a shared finite check, which logs an error and leaves the transform as it was when a
 * component is NaN or infinite. The plain accessors are generated by two macros, and
 * RegisterTransformBindings publishes all functions under names built from the same list that
 * declares them.
 */
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace transform_bindings
{
// The .def included below is written in these names, so they must be declared before it. Bool is
// one byte and is tested against zero instead of being read as a C++ bool.
typedef ScriptingObjectPtr Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef Vector2f* Vector2Ref;
typedef Vector3f* Vector3Ref;
typedef Quaternionf* QuaternionRef;
typedef Matrix4x4f* Matrix4x4Ref;
typedef Rectf* RectRef;

// Expanded here as declarations and again in RegisterTransformBindings as name and address pairs,
// so both uses come from one list.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Transform/TransformInternalCalls.def"
#undef ORRERY_ICALL

// Null, destroyed and wrongly typed objects all raise the same exception. The raise must not
// return, because the next statement dereferences the pointer.
template <class T> T& TransformReceiver(Obj self)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (!object || !object->Is<T>())
        Scripting::RaiseNullException("%s", "");
    return *static_cast<T*>(object);
}

// A parent argument: null or destroyed means no parent.
Transform* ParentArgument(Obj parent)
{
    // An object that isn't a Transform also counts as no parent, so SetParent then receives null
    // and nothing is raised.
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(parent);
    return object && object->Is<Transform>() ? static_cast<Transform*>(object) : nullptr;
}

Obj Wrapper(Transform* transform)
{
    // A root's missing parent stays null for the script.
    return transform ? Scripting::ScriptingWrapperFor(transform) : nullptr;
}

// Non-finite values would spread through the hierarchy's composed matrices.
bool Finite(const float* values, int count, const Transform& transform, const char* property)
{
    // Stops at the first bad component and reports that value: (1, NaN, 3) logs the NaN and never
    // looks at the 3. This is a logged error rather than an exception, so the script carries on
    // with the old value in place.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
        {
            ErrorStringObject(Format("Transform.%s of '%s' is not set: its value has a component that is not a "
                                     "finite number (%f).",
                                     property, transform.GetName(), double(values[i]))
                                  .c_str(),
                              transform.GetInstanceID());
            return false;
        }
    return true;
}

// Defines a getter and a checked setter for one property. The setter reads the value as a plain
// run of floats, so Components must equal the float count of the type: 3 for a vector, 4 for a
// quaternion. Name also becomes the property text in the error message.
#define TRANSFORM_VALUE_PROPERTY(Name, Getter, Setter, Ref, Components)                                                \
    Void Transform_CUSTOM_INTERNAL_get_##Name(Obj self, Ref value)                                                     \
    {                                                                                                                  \
        *value = TransformReceiver<Transform>(self).Getter();                                                          \
    }                                                                                                                  \
    Void Transform_CUSTOM_INTERNAL_set_##Name(Obj self, Ref value)                                                     \
    {                                                                                                                  \
        Transform& transform = TransformReceiver<Transform>(self);                                                     \
        if (Finite(reinterpret_cast<const float*>(value), Components, transform, #Name))                               \
            transform.Setter(*value);                                                                                  \
    }
TRANSFORM_VALUE_PROPERTY(position, GetPosition, SetPosition, Vector3Ref, 3)
TRANSFORM_VALUE_PROPERTY(localPosition, GetLocalPosition, SetLocalPosition, Vector3Ref, 3)
TRANSFORM_VALUE_PROPERTY(rotation, GetRotation, SetRotation, QuaternionRef, 4)
TRANSFORM_VALUE_PROPERTY(localRotation, GetLocalRotation, SetLocalRotation, QuaternionRef, 4)
TRANSFORM_VALUE_PROPERTY(localScale, GetLocalScale, SetLocalScale, Vector3Ref, 3)
#undef TRANSFORM_VALUE_PROPERTY

Obj Transform_CUSTOM_get_parentInternal(Obj self)
{
    return Wrapper(TransformReceiver<Transform>(self).GetParent());
}

Void Transform_CUSTOM_set_parentInternal(Obj self, Obj parent)
{
    // Assigning the property keeps the world placement, which equals calling SetParent with
    // worldPositionStays set.
    TransformReceiver<Transform>(self).SetParent(ParentArgument(parent), Transform::kKeepWorldPlacement);
}

Void Transform_CUSTOM_SetParent(Obj self, Obj parent, Bool worldPositionStays)
{
    // With the flag clear, the local values are kept, so the object may move in the world when its
    // parent changes.
    TransformReceiver<Transform>(self).SetParent(
        ParentArgument(parent), worldPositionStays ? Transform::kKeepWorldPlacement : Transform::kKeepLocalPlacement);
}

Void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(Obj self, Matrix4x4Ref value)
{
    *value = TransformReceiver<Transform>(self).GetWorldToLocalMatrix();
}

Void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(Obj self, Matrix4x4Ref value)
{
    *value = TransformReceiver<Transform>(self).GetLocalToWorldMatrix();
}

Void Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal(Obj self, Vector3Ref axis, R4 angle)
{
    Transform& transform = TransformReceiver<Transform>(self);
    // Axis and angle are checked as one run of four, so a NaN angle refuses the turn even if the
    // axis is fine.
    const float values[4] = {axis->x, axis->y, axis->z, angle};
    if (Finite(values, 4, transform, "RotateAround"))
        transform.RotateAround(*axis, angle);
}

// The four conversions from here on don't check for finite input: they write only to the caller's
// result and store nothing in the hierarchy.
Void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(Obj self, Vector3Ref value, Vector3Ref result)
{
    *result = TransformReceiver<Transform>(self).TransformDirection(*value);
}

Void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(Obj self, Vector3Ref value, Vector3Ref result)
{
    *result = TransformReceiver<Transform>(self).InverseTransformDirection(*value);
}

Void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(Obj self, Vector3Ref value, Vector3Ref result)
{
    *result = TransformReceiver<Transform>(self).TransformPoint(*value);
}

Void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(Obj self, Vector3Ref value, Vector3Ref result)
{
    *result = TransformReceiver<Transform>(self).InverseTransformPoint(*value);
}

Void Transform_CUSTOM_INTERNAL_CALL_LookAt(Obj self, Vector3Ref worldPosition, Vector3Ref worldUp)
{
    // Turns the transform to face a point. The full rotation from direction and up is tried first,
    // then one that ignores up, and if the target is practically at the transform's own position
    // nothing changes.
    Transform& transform = TransformReceiver<Transform>(self);
    // Target and up vector are checked together, before either is used in arithmetic.
    const float values[6] = {worldPosition->x, worldPosition->y, worldPosition->z, worldUp->x, worldUp->y, worldUp->z};
    if (!Finite(values, 6, transform, "LookAt"))
        return;
    const Vector3f direction = *worldPosition - transform.GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Returns false when no rotation can be built from the two vectors, and then the code below
    // takes over.
    if (LookRotationToQuaternion(direction, *worldUp, rotation))
    {
        transform.SetRotation(rotation);
        return;
    }
    // Guards the Normalize below: a direction of length 0.00001 or less gives nothing to aim at,
    // so the current rotation is kept.
    if (Magnitude(direction) <= 0.00001f)
        return;
    Matrix3x3f turn;
    // Turns the forward axis +Z onto the direction, leaving up out of it. For direction (0, 5, 0)
    // the target is (0, 1, 0), so +Z ends up pointing along +Y.
    turn.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Normalize(direction));
    MatrixToQuaternion(turn, rotation);
    transform.SetRotation(rotation);
}

I4 Transform_CUSTOM_get_childCount(Obj self)
{
    return TransformReceiver<Transform>(self).GetChildrenCount();
}

Void Transform_CUSTOM_SetAsFirstSibling(Obj self)
{
    TransformReceiver<Transform>(self).SetSiblingIndexInternal(0, true);
}

Bool Transform_CUSTOM_IsChildOf(Obj self, Obj parent)
{
    // The parent is resolved as a receiver too, so a null or destroyed parent raises instead of
    // answering false.
    Transform& transform = TransformReceiver<Transform>(self);
    return IsChildOrSameTransform(transform, TransformReceiver<Transform>(parent)) ? 1 : 0;
}

Obj Transform_CUSTOM_GetChild(Obj self, I4 index)
{
    Transform& transform = TransformReceiver<Transform>(self);
    // Valid indices run from 0 to the count minus 1: with three children, -1 and 3 both raise. The
    // test comes first because GetChild returns a reference and so can't signal a missing child.
    if (index < 0 || index >= transform.GetChildrenCount())
        Scripting::RaiseMonoException("Transform child out of bounds");
    return Wrapper(&transform.GetChild(index));
}

Void RectTransform_CUSTOM_INTERNAL_get_rect(Obj self, RectRef value)
{
    *value = TransformReceiver<UI::RectTransform>(self).GetRect();
}

// The two-float counterpart for RectTransform. Passing the address of x with a count of 2 relies
// on y lying directly after it. Errors still begin with "Transform.", as that prefix is fixed in
// Finite, so a bad pivot is reported as "Transform.pivot".
#define RECT_VECTOR2_PROPERTY(Name, Getter, Setter)                                                                    \
    Void RectTransform_CUSTOM_INTERNAL_get_##Name(Obj self, Vector2Ref value)                                          \
    {                                                                                                                  \
        *value = TransformReceiver<UI::RectTransform>(self).Getter();                                                  \
    }                                                                                                                  \
    Void RectTransform_CUSTOM_INTERNAL_set_##Name(Obj self, Vector2Ref value)                                          \
    {                                                                                                                  \
        UI::RectTransform& rect = TransformReceiver<UI::RectTransform>(self);                                          \
        if (Finite(&value->x, 2, rect, #Name))                                                                         \
            rect.Setter(*value);                                                                                       \
    }
RECT_VECTOR2_PROPERTY(anchorMin, GetAnchorMin, SetAnchorMin)
RECT_VECTOR2_PROPERTY(anchorMax, GetAnchorMax, SetAnchorMax)
RECT_VECTOR2_PROPERTY(anchoredPosition, GetAnchoredPosition, SetAnchoredPosition)
RECT_VECTOR2_PROPERTY(sizeDelta, GetSizeDelta, SetSizeDelta)
RECT_VECTOR2_PROPERTY(pivot, GetPivot, SetPivot)
#undef RECT_VECTOR2_PROPERTY
} // namespace transform_bindings

void RegisterTransformBindings()
{
// The name is joined at compile time from the entry's Class and Member, with "OrreryEngine." in
// front and "::" between them. It must match the managed declaration exactly for the call to
// resolve.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    scripting_add_internal_call("OrreryEngine." #Class "::" #Member,                                                   \
                                reinterpret_cast<const void*>(&transform_bindings::NativeName));
#include "Scripts/Engine/Transform/TransformInternalCalls.def"
#undef ORRERY_ICALL
}
