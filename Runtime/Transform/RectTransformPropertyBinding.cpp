/*
 * Lets animation curves read and write float properties by name, and publishes a table of them for
 * the rect transform. A path is hashed at registration and again in GenerateBinding; BindValue
 * turns that hash into an entry index kept in the bound curve, so GetFloatValue and SetFloatValue
 * reach their function without a search. The index has meaning just for the table that produced
 * it, so a curve has to be used with the object that bound it. RectTransformPropertyBinding owns
 * one such table and forwards to it. The shared instance in s_Binding exists from initialization,
 * if there is an animation module, until cleanup.
 */
#include "Runtime/Transform/RectTransformPropertyBinding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Checksum.h"

#include <cstring>

// Covers the bytes before the terminating zero, so case and trailing spaces change the result. The
// path must not be null, as strlen reads it; Register checks this before it calls.
uint32_t GenericPropertyPathHash(const char* propertyPath)
{
    return CRCDone(CRCFeed(CRCBegin(), propertyPath, std::strlen(propertyPath)));
}

GenericPropertyBinding::GenericPropertyBinding()
    : m_AttributeHashes(), m_Getters(), m_Setters(), m_TargetTypes(), m_Count(0)
{
}

// The target type may be null: it is stored unchecked, and GetTargetType then returns the same
// null as for an index out of range.
bool GenericPropertyBinding::Register(const char* propertyPath, const Orrery::Type* targetType,
                                      GetFloatFunction* getter, SetFloatFunction* setter)
{
    if (propertyPath == nullptr || getter == nullptr || setter == nullptr)
    {
        ErrorString("GenericPropertyBinding: a property needs a path, a getter and a setter");
        return false;
    }
    // Tested before the arrays are written: the sixteenth entry goes in at index 15, and the next
    // call finds a count of 16 and is refused.
    if (m_Count == kMaxProperties)
    {
        ErrorStringMsg("GenericPropertyBinding: no room for \"%s\", at most %d properties are bound", propertyPath,
                       int(kMaxProperties));
        return false;
    }
    // The four arrays are parallel, so one index must mean the same property in all of them. A
    // repeated path is not refused; it takes a slot that FindEntry never reaches.
    m_AttributeHashes[m_Count] = GenericPropertyPathHash(propertyPath);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_TargetTypes[m_Count] = targetType;
    ++m_Count;
    return true;
}

const Orrery::Type* GenericPropertyBinding::GetTargetType(int bindIndex) const
{
    return bindIndex >= 0 && uint32_t(bindIndex) < m_Count ? m_TargetTypes[bindIndex] : nullptr;
}

int GenericPropertyBinding::FindEntry(uint32_t pathHash) const
{
    // Scans in registration order, which is what makes the earliest of several equal hashes win.
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_AttributeHashes[i] == pathHash)
            return int(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    // A bound curve is data handed in from outside: its index is checked.
    const int32_t index = GetBoundCurveCustomIndex(bind);
    if (bind.targetObject == nullptr || index < 0 || uint32_t(index) >= m_Count)
        return 0.0f;
    return m_Getters[index](*bind.targetObject);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    const int32_t index = GetBoundCurveCustomIndex(bind);
    // A curve that fails the check drops the write without logging an error.
    if (bind.targetObject == nullptr || index < 0 || uint32_t(index) >= m_Count)
        return;
    m_Setters[index](*bind.targetObject, value);
}

bool GenericPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                             GenericBinding& outBinding) const
{
    if (isObjectReference)
        return false;
    const uint32_t hash = GenericPropertyPathHash(attribute.c_str());
    if (FindEntry(hash) < 0)
        return false;
    // No other field is written, so isPPtrCurve, which BindValue reads, stays as the caller set
    // it.
    outBinding.attribute = hash;
    return true;
}

const Orrery::Type* GenericPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                      BoundCurve& outBound) const
{
    // The binding carries the hash and not an index because the hash does not depend on the order
    // of registration.
    const int index = FindEntry(binding.attribute);
    if (index < 0 || binding.isPPtrCurve)
        return nullptr;
    // The curve refers to the caller's object, which must still exist when the value is read or
    // written.
    outBound.targetObject = &target;
    SetBoundCurveCustomIndex(outBound, index);
    // This is the type of the animated value, not of the component; a non-null result is also the
    // sign of success.
    return TypeOf<float>();
}

// ---------------------------------------------------------------------------------------

namespace rect_transform_binding_detail
{
// Null before initialization and after cleanup, which both functions test to decide whether there
// is work to do.
RectTransformPropertyBinding* s_Binding = nullptr;

// The registry only binds rect transforms, but a bound curve is data handed in from outside.
UI::RectTransform* Rect(Object& target)
{
    return UI::AsRectTransform(&target);
}

float GetLocalZ(Object& target)
{
    UI::RectTransform* rect = Rect(target);
    return rect ? rect->GetLocalPosition().z : 0.0f;
}
// Sends no reapply itself, unlike SetComponent; the position setter already leads to one, and a
// second call here would double it.
void SetLocalZ(Object& target, float value)
{
    if (UI::RectTransform* rect = Rect(target))
        rect->SetLocalPositionZ(value);
}

// Reads and writes of one component of one vector property.
enum Property
{
    kAnchoredPosition,
    kAnchorMin,
    kAnchorMax,
    kSizeDelta,
    kPivot
};

// The property is a template argument because the table holds plain function pointers, which
// cannot carry a property or an axis as data.
template <Property kProperty> Vector2f Read(UI::RectTransform& rect)
{
    switch (kProperty)
    {
    case kAnchoredPosition:
        return rect.GetAnchoredPosition();
    case kAnchorMin:
        return rect.GetAnchorMin();
    case kAnchorMax:
        return rect.GetAnchorMax();
    case kSizeDelta:
        return rect.GetSizeDelta();
    case kPivot:
        return rect.GetPivot();
    }
    // None of the five enumerators gets here; it gives the function a result on the remaining
    // path.
    return Vector2f();
}

template <Property kProperty> void Write(UI::RectTransform& rect, const Vector2f& value)
{
    switch (kProperty)
    {
    case kAnchoredPosition:
        rect.SetAnchoredPosition(value);
        break;
    case kAnchorMin:
        rect.SetAnchorMin(value);
        break;
    case kAnchorMax:
        rect.SetAnchorMax(value);
        break;
    case kSizeDelta:
        rect.SetSizeDelta(value);
        break;
    case kPivot:
        rect.SetPivot(value);
        break;
    }
}

template <Property kProperty, int kComponent> float GetComponent(Object& target)
{
    UI::RectTransform* rect = Rect(target);
    return rect ? Read<kProperty>(*rect)[kComponent] : 0.0f;
}

// The rect setters take a whole vector, so the other component is read first and written back.
// Writing 120 to component 0 of a size of (100, 100) stores (120, 100).
template <Property kProperty, int kComponent> void SetComponent(Object& target, float value)
{
    UI::RectTransform* rect = Rect(target);
    if (rect == nullptr)
        return;
    Vector2f v = Read<kProperty>(*rect);
    v[kComponent] = value;
    Write<kProperty>(*rect, v);
    rect->SendReapplyDrivenProperties();
}

// Makes 11 entries, one for z and two for each of five vectors, which leaves five of the 16 slots
// free. Results of Register are not looked at, so an entry beyond the limit would show up as a
// logged error.
void RegisterProperties(GenericPropertyBinding& binding)
{
    const Orrery::Type* kRect = TypeOf<UI::RectTransform>();
    binding.Register("m_LocalPosition.z", kRect, &GetLocalZ, &SetLocalZ);
    binding.Register("m_AnchoredPosition.x", kRect, &GetComponent<kAnchoredPosition, 0>,
                     &SetComponent<kAnchoredPosition, 0>);
    binding.Register("m_AnchoredPosition.y", kRect, &GetComponent<kAnchoredPosition, 1>,
                     &SetComponent<kAnchoredPosition, 1>);
    binding.Register("m_AnchorMin.x", kRect, &GetComponent<kAnchorMin, 0>, &SetComponent<kAnchorMin, 0>);
    binding.Register("m_AnchorMin.y", kRect, &GetComponent<kAnchorMin, 1>, &SetComponent<kAnchorMin, 1>);
    binding.Register("m_AnchorMax.x", kRect, &GetComponent<kAnchorMax, 0>, &SetComponent<kAnchorMax, 0>);
    binding.Register("m_AnchorMax.y", kRect, &GetComponent<kAnchorMax, 1>, &SetComponent<kAnchorMax, 1>);
    binding.Register("m_SizeDelta.x", kRect, &GetComponent<kSizeDelta, 0>, &SetComponent<kSizeDelta, 0>);
    binding.Register("m_SizeDelta.y", kRect, &GetComponent<kSizeDelta, 1>, &SetComponent<kSizeDelta, 1>);
    binding.Register("m_Pivot.x", kRect, &GetComponent<kPivot, 0>, &SetComponent<kPivot, 0>);
    binding.Register("m_Pivot.y", kRect, &GetComponent<kPivot, 1>, &SetComponent<kPivot, 1>);
}
} // namespace rect_transform_binding_detail

// The table is owned here and freed in the destructor under the same memory label.
RectTransformPropertyBinding::RectTransformPropertyBinding()
    : m_Binding(ORRERY_NEW(GenericPropertyBinding, kMemAnimation)())
{
    rect_transform_binding_detail::RegisterProperties(*m_Binding);
}

RectTransformPropertyBinding::~RectTransformPropertyBinding()
{
    ORRERY_DELETE(m_Binding, kMemAnimation);
}

float RectTransformPropertyBinding::GetFloatValue(const BoundCurve& bind) const
{
    return m_Binding->GetFloatValue(bind);
}

void RectTransformPropertyBinding::SetFloatValue(const BoundCurve& bind, float value) const
{
    m_Binding->SetFloatValue(bind, value);
}

int RectTransformPropertyBinding::GetPPtrValue(const BoundCurve& bind) const
{
    return m_Binding->GetPPtrValue(bind);
}

bool RectTransformPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                   GenericBinding& outBinding) const
{
    return m_Binding->GenerateBinding(attribute, isObjectReference, outBinding);
}

const Orrery::Type* RectTransformPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                            BoundCurve& outBound) const
{
    return m_Binding->BindValue(target, binding, outBound);
}

void InitializeRectTransformAnimationBindingInterface()
{
    using rect_transform_binding_detail::s_Binding;
    IAnimation* animation = GetIAnimation();
    // The second test keeps a repeated call from replacing, and so losing, the binding that
    // already exists.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = ORRERY_NEW(RectTransformPropertyBinding, kMemAnimation)();
    animation->RegisterIAnimationBinding(*TypeOf<UI::RectTransform>(), kRectTransformBindingKind, s_Binding);
}

void CleanupRectTransformAnimationBindingInterface()
{
    using rect_transform_binding_detail::s_Binding;
    if (s_Binding != nullptr)
        ORRERY_DELETE(s_Binding, kMemAnimation);
    // Reset so that a second cleanup does nothing and a later initialization can create the
    // binding again.
    s_Binding = nullptr;
}

RectTransformPropertyBinding* GetRectTransformPropertyBinding()
{
    return rect_transform_binding_detail::s_Binding;
}
