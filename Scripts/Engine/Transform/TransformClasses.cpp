/*
 * Implements the script-visible transform classes on top of native engine calls and registers them
 * with the managed runtime. Plain properties go straight to a native call, while Euler angles,
 * axis directions, rectangle offsets and edge layout are computed here from those properties.
 * RectTransform builds on Transform and adds anchor, pivot and size arithmetic. The one piece of
 * state shared across instances is the static delegate of reapply handlers, which is changed and
 * read atomically. Registration at the end of the file must run in its given order, because later
 * classes name earlier ones.
 */
#include "Scripts/Engine/Transform/TransformClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

// The managed half of every transform internal call: one binding slot per
// line, resolved by its request text on first use.
namespace transform_icalls
{
// These short names have to be in scope before the .def is included, since its return types and
// parameter lists are expanded inside this namespace.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef OrreryEngine::Vector2* Vector2Ref;
typedef OrreryEngine::Vector3* Vector3Ref;
typedef OrreryEngine::Quaternion* QuaternionRef;
typedef OrreryEngine::Matrix4x4* Matrix4x4Ref;
typedef OrreryEngine::Rect* RectRef;
// Each entry becomes an InternalCall object named NativeName, typed by the entry's signature and
// built from its Request text. Class and Member are not used in this expansion, so NativeName
// alone must be unique within the namespace.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Transform/TransformInternalCalls.def"
#undef ORRERY_ICALL
} // namespace transform_icalls

// Get() yields the function to call, so a use of this macro is followed by the argument list or
// handed to Read as a callable.
#define TRANSFORM_ICALL(NativeName) transform_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace transform_detail
{
const char* const kRectTransformParentWarning =
    "Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, with "
    "the worldPositionStays argument set to false. This will retain local orientation and scale rather than world "
    "orientation and scale, which can prevent common UI scaling issues.";
const char* const kLocalCornersError =
    "Calling GetLocalCorners with an array that is null or has less than 4 elements.";
const char* const kWorldCornersError =
    "Calling GetWorldCorners with an array that is null or has less than 4 elements.";

// Degrees to radians as the scripts' float literal.
constexpr float kDegreesToRadians = 0.017453292f;

// Adapts native getters that return a struct through an out pointer to a return by value. T must
// be given explicitly and must match the type the native call writes, because get fills the
// storage directly.
template <class T, class Get> T Read(Get get, corvid::Object* self)
{
    // Left without an initializer here; the call below is what supplies the contents.
    T value;
    get(self, &value);
    return value;
}

// Views the array's storage as Vector3 elements without testing null, length or element type.
// GetLocalCorners and GetWorldCorners reject null and short arrays before they come here.
Vector3* CornersOf(corvid::Array* corners)
{
    return static_cast<Vector3*>(corners->RawData());
}
} // namespace transform_detail

using namespace transform_detail;

// Nothing is cached on this side: each read of position, rotation, scale or matrix makes a native
// call, so repeated reads in one expression cost repeated calls.
Vector3 Transform::get_position()
{
    return Read<Vector3>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_position), this);
}
void Transform::set_position(Vector3 value)
{
    // The value parameter is this function's own copy, so the pointer handed over is valid for the
    // length of the call and does not expose the caller's variable.
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_set_position)(this, &value);
}
Vector3 Transform::get_localPosition()
{
    return Read<Vector3>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_localPosition), this);
}
void Transform::set_localPosition(Vector3 value)
{
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_set_localPosition)(this, &value);
}
Quaternion Transform::get_rotation()
{
    return Read<Quaternion>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_rotation), this);
}
void Transform::set_rotation(Quaternion value)
{
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_set_rotation)(this, &value);
}
Quaternion Transform::get_localRotation()
{
    return Read<Quaternion>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_localRotation), this);
}
void Transform::set_localRotation(Quaternion value)
{
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_set_localRotation)(this, &value);
}
Vector3 Transform::get_localScale()
{
    return Read<Vector3>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_localScale), this);
}
void Transform::set_localScale(Vector3 value)
{
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_set_localScale)(this, &value);
}
// Angles are not stored. They are derived from the world rotation on each read, so the numbers
// that were set need not be the numbers that come back, even when they describe the same
// orientation.
Vector3 Transform::get_eulerAngles()
{
    return get_rotation().get_eulerAngles();
}
void Transform::set_eulerAngles(Vector3 value)
{
    set_rotation(Quaternion::Euler(value.x, value.y, value.z));
}
Vector3 Transform::get_localEulerAngles()
{
    return get_localRotation().get_eulerAngles();
}
void Transform::set_localEulerAngles(Vector3 value)
{
    set_localRotation(Quaternion::Euler(value.x, value.y, value.z));
}
// The direction getters turn a unit axis by the world rotation: x for right, y for up and z for
// forward. Scale and position take no part in the result.
Vector3 Transform::get_right()
{
    return Quaternion::op_MultiplyPoint(get_rotation(), Vector3(1.0f, 0.0f, 0.0f));
}
Vector3 Transform::get_up()
{
    return Quaternion::op_MultiplyPoint(get_rotation(), Vector3(0.0f, 1.0f, 0.0f));
}
Vector3 Transform::get_forward()
{
    return Quaternion::op_MultiplyPoint(get_rotation(), Vector3(0.0f, 0.0f, 1.0f));
}
Matrix4x4 Transform::get_worldToLocalMatrix()
{
    return Read<Matrix4x4>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix), this);
}
Matrix4x4 Transform::get_localToWorldMatrix()
{
    return Read<Matrix4x4>(TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_get_localToWorldMatrix), this);
}

// The cast is unchecked and relies on the native side returning either null or a Transform.
Transform* Transform::get_parent()
{
    return static_cast<Transform*>(TRANSFORM_ICALL(Transform_CUSTOM_get_parentInternal)(this));
}

// The warning does not stop the assignment; the parent is still set afterwards. Comparing the
// class exactly is enough to recognise a RectTransform because that class is registered as sealed.
void Transform::set_parent(Transform* parent)
{
    if (klass == corvid::ClassOf<RectTransform>::Get())
        Debug::LogWarningWithContext(corvid::NewString(kRectTransformParentWarning), this);
    TRANSFORM_ICALL(Transform_CUSTOM_set_parentInternal)(this, parent);
}

// The short form keeps the world placement, which is the opposite of what the warning text above
// recommends for RectTransform.
void Transform::SetParent(Transform* parent)
{
    SetParentKeepingWorld(parent, true);
}

void Transform::SetParentKeepingWorld(Transform* parent, bool worldPositionStays)
{
    TRANSFORM_ICALL(Transform_CUSTOM_SetParent)(this, parent, worldPositionStays ? 1 : 0);
}

// Angles are in the form Quaternion::Euler takes. In Self space the new turn is multiplied on the
// right of the local rotation; otherwise it is applied about the world axes and written to the
// world rotation.
void Transform::Rotate(Vector3 eulerAngles, Space relativeTo)
{
    const Quaternion q = Quaternion::Euler(eulerAngles.x, eulerAngles.y, eulerAngles.z);
    if (relativeTo == Space::Self)
    {
        set_localRotation(Quaternion::op_Multiply(get_localRotation(), q));
        return;
    }
    // About the world axes: the products in this order, each reading the rotation.
    const Quaternion t = Quaternion::op_Multiply(Quaternion::Inverse(get_rotation()), q);
    // With r as the current rotation, t is inverse(r) * q and u is inverse(r) * q * r. The final
    // product r * u therefore reduces to q * r, which puts the new turn on the left, in world
    // space. Swapping any factors would change the axes used.
    const Quaternion u = Quaternion::op_Multiply(t, get_rotation());
    set_rotation(Quaternion::op_Multiply(get_rotation(), u));
}

void Transform::RotateXYZ(float xAngle, float yAngle, float zAngle, Space relativeTo)
{
    Rotate(Vector3(xAngle, yAngle, zAngle), relativeTo);
}

void Transform::RotateAxis(Vector3 axis, float angle)
{
    RotateAxisSpace(axis, angle, Space::Self);
}

// The angle is in degrees and is converted before the native call, so 180 becomes about 3.14159.
// An axis given in the transform's own space is first turned by TransformDirection, so that
// RotateAroundInternal receives a world-space axis for either setting.
void Transform::RotateAxisSpace(Vector3 axis, float angle, Space relativeTo)
{
    if (relativeTo == Space::Self)
        axis = TransformDirection(axis);
    RotateAroundInternal(axis, angle * kDegreesToRadians);
}

// Takes radians, unlike the Rotate overloads. A caller coming here directly has to convert the
// angle and orient the axis itself.
void Transform::RotateAroundInternal(Vector3 axis, float radians)
{
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_RotateAroundInternal)(this, &axis, radians);
}

void Transform::LookAt(Vector3 worldPosition)
{
    // The up hint is fixed to the world y axis; this overload gives callers no way to choose
    // another.
    Vector3 up(0.0f, 1.0f, 0.0f);
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_LookAt)(this, &worldPosition, &up);
}

// The four conversion methods share one pattern: the input goes in by address and the native call
// writes its answer into result, which is then returned by value.
Vector3 Transform::TransformDirection(Vector3 direction)
{
    Vector3 result;
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_TransformDirection)(this, &direction, &result);
    return result;
}
Vector3 Transform::InverseTransformDirection(Vector3 direction)
{
    Vector3 result;
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection)(this, &direction, &result);
    return result;
}
Vector3 Transform::TransformPoint(Vector3 position)
{
    Vector3 result;
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_TransformPoint)(this, &position, &result);
    return result;
}
Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    Vector3 result;
    TRANSFORM_ICALL(Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint)(this, &position, &result);
    return result;
}

int32_t Transform::get_childCount()
{
    return TRANSFORM_ICALL(Transform_CUSTOM_get_childCount)(this);
}
void Transform::SetAsFirstSibling()
{
    TRANSFORM_ICALL(Transform_CUSTOM_SetAsFirstSibling)(this);
}
bool Transform::IsChildOf(Transform* parent)
{
    return TRANSFORM_ICALL(Transform_CUSTOM_IsChildOf)(this, parent) != 0;
}
// The index is passed on unchecked, so range handling is left to the native call. The enumerator
// below relies on this method for its current element.
Transform* Transform::GetChild(int32_t index)
{
    return static_cast<Transform*>(TRANSFORM_ICALL(Transform_CUSTOM_GetChild)(this, index));
}

// Allocates a managed enumerator that refers back to this transform instead of copying the child
// list. If the allocation yields null, null is returned before any field is touched.
corvid::IEnumerator* Transform::GetEnumerator()
{
    TransformEnumerator* enumerator = static_cast<TransformEnumerator*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<TransformEnumerator>::Get())));
    if (!enumerator)
        return nullptr;
    enumerator->outer = this;
    // Starts one before the first child, because MoveNext advances before it compares.
    enumerator->currentIndex = -1;
    return corvid::FromObject<corvid::IEnumerator>(enumerator);
}

// The child count is asked for on each step, so children added or removed during a loop affect
// where it ends. With two children the index goes from -1 to 0 and 1, both returning true, then to
// 2, which returns false.
bool TransformEnumerator::MoveNext()
{
    const int32_t count = corvid::Ptr<Transform>(outer)->get_childCount();
    return ++currentIndex < count;
}

// Meaningful only after MoveNext has returned true. Before the first step the index passed to
// GetChild is -1, and just after the end it equals the child count.
corvid::Object* TransformEnumerator::get_Current()
{
    return corvid::Ptr<Transform>(outer)->GetChild(currentIndex);
}

// Null means that no handler is attached. Access it with atomic operations, as the add, remove and
// send methods do, since handlers may be changed from several threads.
ReapplyDrivenProperties* RectTransform::s_ReapplyDrivenProperties = nullptr;

// Generates a getter and setter pair by pasting Name into both the method names and the native
// slot names. A new property therefore needs matching declarations in the header and matching
// entries in the .def.
#define RECT_VECTOR2_PROPERTY(Name)                                                                                    \
    Vector2 RectTransform::get_##Name()                                                                                \
    {                                                                                                                  \
        return Read<Vector2>(TRANSFORM_ICALL(RectTransform_CUSTOM_INTERNAL_get_##Name), this);                         \
    }                                                                                                                  \
    void RectTransform::set_##Name(Vector2 value)                                                                      \
    {                                                                                                                  \
        TRANSFORM_ICALL(RectTransform_CUSTOM_INTERNAL_set_##Name)(this, &value);                                       \
    }
RECT_VECTOR2_PROPERTY(anchorMin)
RECT_VECTOR2_PROPERTY(anchorMax)
RECT_VECTOR2_PROPERTY(anchoredPosition)
RECT_VECTOR2_PROPERTY(sizeDelta)
RECT_VECTOR2_PROPERTY(pivot)
#undef RECT_VECTOR2_PROPERTY

Rect RectTransform::get_rect()
{
    return Read<Rect>(TRANSFORM_ICALL(RectTransform_CUSTOM_INTERNAL_get_rect), this);
}

// Moves the minimum corner to value and keeps the maximum corner where it is. On one axis with
// position 10, size 100 and pivot 0.5, the corners are -40 and 60. Setting -30 gives d = 10, size
// 90 and position 15, so the corners become -30 and 60.
void RectTransform::set_offsetMin(Vector2 value)
{
    // The current minimum offset is position minus size times pivot; d is how far it has to move.
    // It must be computed before either setter runs, because it depends on both old values.
    const Vector2 d = Vector2::op_Subtraction(
        value, Vector2::op_Subtraction(get_anchoredPosition(), Vector2::Scale(get_sizeDelta(), get_pivot())));
    set_sizeDelta(Vector2::op_Subtraction(get_sizeDelta(), d));
    set_anchoredPosition(Vector2::op_Addition(
        get_anchoredPosition(), Vector2::Scale(d, Vector2::op_Subtraction(Vector2(1.0f, 1.0f), get_pivot()))));
}

// The mirror case: the maximum corner moves and the minimum stays. From position 10, size 100 and
// pivot 0.5, setting 80 gives d = 20, size 120 and position 20, so the corners go from -40 and 60
// to -40 and 80.
void RectTransform::set_offsetMax(Vector2 value)
{
    const Vector2 d = Vector2::op_Subtraction(
        value, Vector2::op_Addition(
                   get_anchoredPosition(),
                   Vector2::Scale(get_sizeDelta(), Vector2::op_Subtraction(Vector2(1.0f, 1.0f), get_pivot()))));
    // Size grows by d here, where set_offsetMin shrinks it, and the position shifts by the pivot's
    // share instead of the remainder.
    set_sizeDelta(Vector2::op_Addition(get_sizeDelta(), d));
    set_anchoredPosition(Vector2::op_Addition(get_anchoredPosition(), Vector2::Scale(d, get_pivot())));
}

// Pins the rectangle to one parent edge at a given inset and size, changing one axis and writing
// the other back as it was read.
void RectTransform::SetInsetAndSizeFromParentEdge(int32_t edge, float inset, float size)
{
    // Top and Bottom select y; any other edge value falls through to x. Right and Top are the far
    // ends, where the anchor is 1.
    const int32_t axis = edge == Top || edge == Bottom ? 1 : 0;
    const bool end = edge == Right || edge == Top;
    const float a = end ? 1.0f : 0.0f;
    // Both anchors are collapsed onto the chosen edge. With no distance between them the parent's
    // size adds nothing, so sizeDelta on this axis is simply the requested size.
    Vector2 anchor = get_anchorMin();
    anchor.set_Item(axis, a);
    set_anchorMin(anchor);
    anchor = get_anchorMax();
    anchor.set_Item(axis, a);
    set_anchorMax(anchor);
    Vector2 size2 = get_sizeDelta();
    size2.set_Item(axis, size);
    set_sizeDelta(size2);
    Vector2 position = get_anchoredPosition();
    const Vector2 pivot = get_pivot();
    // The position locates the pivot, so the part of the size between the pivot and the edge is
    // added to the inset. For inset 10, size 100 and pivot 0.25, Left gives 10 + 25 = 35 and Right
    // gives -10 - 75 = -85.
    position.set_Item(axis, end ? -inset - (1.0f - pivot.get_Item(axis)) * size : inset + pivot.get_Item(axis) * size);
    set_anchoredPosition(position);
}

// Finds the sizeDelta that produces the wanted size without moving the anchors, by subtracting the
// part the anchors already span. With a parent of 200, anchors at 0.25 and 0.75 and a size of 150,
// the span is 100 and sizeDelta becomes 50.
void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size)
{
    Vector2 sizeDelta = get_sizeDelta();
    const Vector2 parent = GetParentSize();
    const Vector2 anchorMax = get_anchorMax();
    const Vector2 anchorMin = get_anchorMin();
    // A bad axis raises here, before anything is written.
    sizeDelta.set_Item(axis, size - parent.get_Item(axis) * (anchorMax.get_Item(axis) - anchorMin.get_Item(axis)));
    set_sizeDelta(sizeDelta);
}

// Yields zero when there is no parent, when the parent is a plain Transform, or when Object's own
// truth test rejects it. SetSizeWithCurrentAnchors then writes the requested size unchanged.
Vector2 RectTransform::GetParentSize()
{
    Transform* parent = get_parent();
    // The null test has to come first, since the next condition reads the parent's class. The
    // class test in turn is what permits the downcast further on.
    if (!parent || parent->klass != corvid::ClassOf<RectTransform>::Get() ||
        !Object::op_Implicit(static_cast<Object*>(parent)))
        return Vector2(0.0f, 0.0f);
    const Rect rect = static_cast<RectTransform*>(parent)->get_rect();
    return Vector2(rect.width, rect.height);
}

void RectTransform::GetLocalCorners(corvid::Array* corners)
{
    if (!corners || corners->length < 4)
    {
        Debug::LogError(corvid::NewString(kLocalCornersError));
        return;
    }
    const Rect r = get_rect();
    Vector3* out = CornersOf(corners);
    // The order is fixed: minimum corner, then up y, across x and back down. A rect at (-50, -25)
    // sized 100 by 50 gives (-50, -25), (-50, 25), (50, 25) and (50, -25). Elements past the
    // fourth are left alone.
    out[0] = Vector3(r.x, r.y, 0.0f);
    out[1] = Vector3(r.x, r.y + r.height, 0.0f);
    out[2] = Vector3(r.x + r.width, r.y + r.height, 0.0f);
    out[3] = Vector3(r.x + r.width, r.y, 0.0f);
}

void RectTransform::GetWorldCorners(corvid::Array* corners)
{
    // Tested here as well as in GetLocalCorners, so that the logged message names the method the
    // script called and the loop below never runs on a short array.
    if (!corners || corners->length < 4)
    {
        Debug::LogError(corvid::NewString(kWorldCornersError));
        return;
    }
    // The caller's array doubles as working space: it first receives the local corners, and each
    // one is then replaced by its world position, keeping the same order.
    GetLocalCorners(corners);
    const Matrix4x4 matrix = get_localToWorldMatrix();
    Vector3* out = CornersOf(corners);
    for (int i = 0; i < 4; ++i)
        out[i] = matrix.MultiplyPoint(out[i]);
}

namespace transform_detail
{
// Combines or removes the handler, then publishes the result with a
// compare-and-swap against the value read; another thread's change in between
// makes it start again from that value.
template <class Change> void UpdateReapplyHandlers(Change&& change)
{
    ReapplyDrivenProperties** field = &RectTransform::s_ReapplyDrivenProperties;
    // Acquire: the delegate another thread published is read whole.
    ReapplyDrivenProperties* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
    for (;;)
    {
        // Runs again after each lost race, so change should do no more than build a new delegate
        // from the value it is given.
        corvid::Delegate* combined = change(seen);
        // A null result passes this test and leaves the field empty. Any other result must be
        // exactly the handler type, because the static cast below does not check it.
        if (combined && combined->klass != corvid::ClassOf<ReapplyDrivenProperties>::Get())
            corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
        ReapplyDrivenProperties* next = static_cast<ReapplyDrivenProperties*>(combined);
        // Release on success: the new delegate is complete before others see it.
        if (__atomic_compare_exchange_n(field, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}
} // namespace transform_detail

// Passes a null current value on to Combine when nothing is attached yet, so the first handler
// takes the same path as later ones.
void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    UpdateReapplyHandlers([&](ReapplyDrivenProperties* current)
                          { return corvid::Delegate::Combine(static_cast<corvid::Delegate*>(current), handler); });
}

void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    UpdateReapplyHandlers([&](ReapplyDrivenProperties* current)
                          { return corvid::Delegate::Remove(static_cast<corvid::Delegate*>(current), handler); });
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // Loaded once into a local, so the null test and the call see the same delegate even if
    // another thread adds or removes a handler in between.
    ReapplyDrivenProperties* handlers = __atomic_load_n(&s_ReapplyDrivenProperties, __ATOMIC_ACQUIRE);
    if (!handlers)
        return;
    // Invoke takes one slot per parameter; for this object argument the slot holds the object
    // pointer itself, not the address of the local variable.
    void* arguments[1] = {driven};
    handlers->Invoke(arguments);
}

// Add and Clear have empty bodies and keep no record of driven transforms; they are registered
// below so that scripts can name them.
void DrivenRectTransformTracker::Add(corvid::Object*, RectTransform*, DrivenTransformProperties) {}
void DrivenRectTransformTracker::Clear() {}
} // namespace OrreryEngine

// Returns true only if every class registers. The && chain stops at the first failure and skips
// the remaining registrations, while classes registered before it are not undone here.
bool RegisterEngineTransformClasses(corvid::Image* image)
{
    using namespace OrreryEngine;
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, Space, ns, "Space").Register() != nullptr;
    // Must precede the enumerator, which nests in Transform, and RectTransform, which derives from
    // it. Several C++ methods share one script name: two are published as SetParent and four as
    // Rotate, so their parameter lists tell them apart.
    ok = ok && CORVID_CLASS(image, Transform, ns, "Transform")
                   .Parent<Component>()
                   .Implements(ClassOf<IEnumerable>::Get())
                   .Method<&Transform::get_position>("get_position")
                   .Method<&Transform::set_position>("set_position")
                   .Method<&Transform::get_localPosition>("get_localPosition")
                   .Method<&Transform::set_localPosition>("set_localPosition")
                   .Method<&Transform::get_rotation>("get_rotation")
                   .Method<&Transform::set_rotation>("set_rotation")
                   .Method<&Transform::get_localRotation>("get_localRotation")
                   .Method<&Transform::set_localRotation>("set_localRotation")
                   .Method<&Transform::get_localScale>("get_localScale")
                   .Method<&Transform::set_localScale>("set_localScale")
                   .Method<&Transform::get_eulerAngles>("get_eulerAngles")
                   .Method<&Transform::set_eulerAngles>("set_eulerAngles")
                   .Method<&Transform::get_localEulerAngles>("get_localEulerAngles")
                   .Method<&Transform::set_localEulerAngles>("set_localEulerAngles")
                   .Method<&Transform::get_right>("get_right")
                   .Method<&Transform::get_up>("get_up")
                   .Method<&Transform::get_forward>("get_forward")
                   .Method<&Transform::get_worldToLocalMatrix>("get_worldToLocalMatrix")
                   .Method<&Transform::get_localToWorldMatrix>("get_localToWorldMatrix")
                   .Method<&Transform::get_parent>("get_parent")
                   .Method<&Transform::set_parent>("set_parent")
                   .Method<&Transform::SetParent>("SetParent")
                   .Method<&Transform::SetParentKeepingWorld>("SetParent")
                   .Method<&Transform::Rotate>("Rotate")
                   .Method<&Transform::RotateXYZ>("Rotate")
                   .Method<&Transform::RotateAxis>("Rotate")
                   .Method<&Transform::RotateAxisSpace>("Rotate")
                   .Method<&Transform::RotateAroundInternal>("RotateAroundInternal")
                   .Method<&Transform::LookAt>("LookAt")
                   .Method<&Transform::TransformDirection>("TransformDirection")
                   .Method<&Transform::InverseTransformDirection>("InverseTransformDirection")
                   .Method<&Transform::TransformPoint>("TransformPoint")
                   .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
                   .Method<&Transform::get_childCount>("get_childCount")
                   .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
                   .Method<&Transform::IsChildOf>("IsChildOf")
                   .Method<&Transform::GetChild>("GetChild")
                   .Method<&Transform::GetEnumerator>("GetEnumerator", kMethodVirtual)
                   .Register();
    // Scripts see this type as Enumerator inside Transform. Its methods are marked virtual because
    // they are reached through the IEnumerator interface that GetEnumerator returns.
    ok = ok && CORVID_CLASS(image, TransformEnumerator, ns, "Enumerator")
                   .NestedIn(ClassOf<Transform>::Get())
                   .Sealed()
                   .Implements(ClassOf<IEnumerator>::Get())
                   .Field("outer", &TransformEnumerator::outer, kFieldPrivate)
                   .Field("currentIndex", &TransformEnumerator::currentIndex, kFieldPrivate)
                   .Method<&TransformEnumerator::MoveNext>("MoveNext", kMethodVirtual)
                   .Method<&TransformEnumerator::get_Current>("get_Current", kMethodVirtual)
                   .Method<&TransformEnumerator::Reset>("Reset", kMethodVirtual)
                   .Register();
    // Sealed matters beyond this declaration: set_parent and GetParentSize compare classes for
    // equality and would not recognise a derived type.
    ok = ok && CORVID_CLASS(image, RectTransform, ns, "RectTransform")
                   .Parent<Transform>()
                   .Sealed()
                   .StaticField("reapplyDrivenProperties", &RectTransform::s_ReapplyDrivenProperties, kFieldPrivate)
                   .Method<&RectTransform::get_rect>("get_rect")
                   .Method<&RectTransform::get_anchorMin>("get_anchorMin")
                   .Method<&RectTransform::set_anchorMin>("set_anchorMin")
                   .Method<&RectTransform::get_anchorMax>("get_anchorMax")
                   .Method<&RectTransform::set_anchorMax>("set_anchorMax")
                   .Method<&RectTransform::get_anchoredPosition>("get_anchoredPosition")
                   .Method<&RectTransform::set_anchoredPosition>("set_anchoredPosition")
                   .Method<&RectTransform::get_sizeDelta>("get_sizeDelta")
                   .Method<&RectTransform::set_sizeDelta>("set_sizeDelta")
                   .Method<&RectTransform::get_pivot>("get_pivot")
                   .Method<&RectTransform::set_pivot>("set_pivot")
                   .Method<&RectTransform::set_offsetMin>("set_offsetMin")
                   .Method<&RectTransform::set_offsetMax>("set_offsetMax")
                   .Method<&RectTransform::SetInsetAndSizeFromParentEdge>("SetInsetAndSizeFromParentEdge")
                   .Method<&RectTransform::SetSizeWithCurrentAnchors>("SetSizeWithCurrentAnchors")
                   .Method<&RectTransform::GetLocalCorners>("GetLocalCorners")
                   .Method<&RectTransform::GetWorldCorners>("GetWorldCorners")
                   .Method<&RectTransform::GetParentSize>("GetParentSize")
                   .Method<&RectTransform::add_reapplyDrivenProperties>("add_reapplyDrivenProperties")
                   .Method<&RectTransform::remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties")
                   .Method<&RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties")
                   .Register();
    // Comes after RectTransform because it is nested in it. UpdateReapplyHandlers compares
    // combined delegates against this class.
    ok = ok && CORVID_CLASS(image, ReapplyDrivenProperties, ns, "ReapplyDrivenProperties")
                   .Parent<MulticastDelegate>()
                   .Sealed()
                   .NestedIn(ClassOf<RectTransform>::Get())
                   .Register();
    ok = ok && CORVID_CLASS(image, DrivenTransformProperties, ns, "DrivenTransformProperties").Register();
    ok = ok && CORVID_CLASS(image, DrivenRectTransformTracker, ns, "DrivenRectTransformTracker")
                   .Field("m_Unused", &DrivenRectTransformTracker::m_Unused, kFieldPrivate)
                   .Method<&DrivenRectTransformTracker::Add>("Add")
                   .Method<&DrivenRectTransformTracker::Clear>("Clear")
                   .Register();
    return ok;
}

#undef TRANSFORM_ICALL
