/*
 * Gives the script-side geometry values their boxed equality, hashing, text and ray or rectangle
 * tests, and describes them to the scripting runtime. The value types compute from their own
 * fields, while LayerMask::NameToLayer and RectOffset go through engine calls fetched with Get().
 * RectOffset is the one managed object here: it is allocated first and then constructed, either
 * with a record of its own or on a style's record, and m_SourceStyle carries that choice through
 * to Finalize. RegisterGeometryTypes binds the members to the names scripts use, so a signature
 * changed here changes what scripts can call.
 */
#include "Scripts/Engine/Math/Geometry.h"

#include "Scripts/Engine/Math/MathSupport.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/ValueTypeInternalCalls.h"
#include "corvid/ClassBuilder.h"

namespace OrreryEngine
{
using namespace math_support;
using namespace value_icalls;

namespace
{
// Compares component by component with FloatEquals and stops at the first mismatch. Only
// Bounds::Equals uses it; Bounds::op_Equality goes through the Vector3 operator instead, so a
// change here leaves == untouched.
bool VectorEquals(const Vector3& a, const Vector3& b)
{
    return FloatEquals(a.x, b.x) && FloatEquals(a.y, b.y) && FloatEquals(a.z, b.z);
}
} // namespace

// Boxed comparison, reached from scripts as the virtual Equals. It has to agree with GetHashCode
// below: bounds that compare equal here must hash alike, or hashed collections lose them.
bool Bounds::Equals(corvid::Object* other) const
{
    // The type test must come before Unboxed, which reinterprets the payload as Bounds. A box of
    // another type ends here as unequal.
    if (!IsBoxOf<Bounds>(other))
        return false;
    const Bounds& bounds = Unboxed<Bounds>(other);
    return VectorEquals(m_Center, bounds.m_Center) && VectorEquals(m_Extents, bounds.m_Extents);
}

int32_t Bounds::GetHashCode() const
{
    // Shifting the extents' hash makes the two vectors' roles count. With vector hashes 1 and 3
    // the result is 1 ^ 12 = 13, and with centre and extents swapped it is 3 ^ 4 = 7.
    return m_Center.GetHashCode() ^ (m_Extents.GetHashCode() << 2);
}

corvid::String* Bounds::ToString() const
{
    // Prints the stored half size, not the size: a Bounds built with size (2, 4, 6) shows extents
    // of 1, 2 and 3.
    return Format("Center: {0}, Extents: {1}", {m_Center.ToText(), m_Extents.ToText()});
}

corvid::String* Ray::ToString() const
{
    // The direction shown is the one Ray's constructor normalised, so it can differ from the
    // vector the script passed in.
    return Format("Origin: {0}, Direction: {1}", {origin.ToText(), direction.ToText()});
}

// Solves Dot(origin + direction * t, m_Normal) + m_Distance = 0 for t. For a plane facing up
// through (0, 2, 0), m_Distance is -2; a ray from (0, 10, 0) pointing down gives vdot = -1 and
// ndot = -10 + 2 = -8, so enter = 8 and the ray hits.
bool Plane::Raycast(Ray ray, float& enter) const
{
    const float vdot = Vector3::Dot(ray.direction, m_Normal);
    const float ndot = -Vector3::Dot(ray.origin, m_Normal) - m_Distance;
    // A ray parallel to the plane has no single meeting point, and dividing by a vdot near zero
    // would give a huge or infinite distance. A ray lying within the plane also takes this exit
    // and reports no hit.
    if (Mathf::Approximately(vdot, 0.0f))
    {
        enter = 0.0f;
        return false;
    }
    // enter is written before the sign is tested, so a caller can still read the negative distance
    // of a plane behind the origin. A ray that starts exactly on the plane gets 0 and returns
    // false.
    enter = ndot / vdot;
    return enter > 0.0f;
}

corvid::String* Plane::ToString() const
{
    // The distance printed is m_Distance, which is minus the dot product of the normal and a point
    // on the plane. An upward plane through (0, 2, 0) therefore shows -2.0. One decimal hides
    // small differences, so equal text does not mean equal planes.
    return Format("(normal: ({0:F1}, {1:F1}, {2:F1}), distance: {3:F1})",
                  {m_Normal.x, m_Normal.y, m_Normal.z, m_Distance});
}

// Works on its by-value copy, so the caller's rectangle keeps its sign. Each axis is handled by
// itself, and an extent of zero or more passes through unchanged.
Rect Rect::OrderMinMax(Rect rect)
{
    if (rect.x > rect.x + rect.width)
    {
        // The old x must be saved because both new values need it. With x = 10 and width = -4, x
        // becomes 6 and width becomes 10 - 6 = 4, which covers the same span from 6 to 10.
        const float oldX = rect.x;
        rect.x = oldX + rect.width;
        rect.width = oldX - rect.x;
    }
    // Same exchange for the vertical axis, independent of whether x was swapped.
    if (rect.y > rect.y + rect.height)
    {
        const float oldY = rect.y;
        rect.y = oldY + rect.height;
        rect.height = oldY - rect.y;
    }
    return rect;
}

bool Rect::OverlapsInverse(Rect other, bool allowInverse) const
{
    // A copy is needed because the method is const and the ordering below must not alter this
    // rectangle.
    Rect self = *this;
    if (allowInverse)
    {
        // Overlaps assumes that the minimum lies below the maximum. A rectangle with x = 10 and
        // width = -4 fails against one spanning 7 to 8, since 8 > 10 is false; once ordered to
        // 6..10 both horizontal tests hold. Without allowInverse such a rectangle is tested as it
        // stands.
        self = OrderMinMax(self);
        other = OrderMinMax(other);
    }
    return self.Overlaps(other);
}

// Compares the stored fields, not the area covered: x = 10 with width -4 is unequal to x = 6 with
// width 4, although both span the same range. op_Equality uses plain float comparison rather than
// FloatEquals, so the two paths are maintained separately.
bool Rect::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<Rect>(other))
        return false;
    const Rect& r = Unboxed<Rect>(other);
    return FloatEquals(x, r.x) && FloatEquals(y, r.y) && FloatEquals(width, r.width) && FloatEquals(height, r.height);
}

int32_t Rect::GetHashCode() const
{
    // Different shifts per field keep rectangles with exchanged values, such as width and height,
    // from hashing alike as a rule. A field added to Equals may be left out here, but one dropped
    // from Equals must be dropped here too.
    return FloatHash(x) ^ (FloatHash(width) << 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
}

corvid::String* Rect::ToString() const
{
    return Format("Rect(x {0:F2}, y {1:F2}, width {2:F2}, height {3:F2})", {x, y, width, height});
}

int32_t LayerMask::NameToLayer(corvid::String* layerName)
{
    // The result is a layer number, not a mask: layer 5 enters a mask as 1 << 5 = 32. Test for -1
    // before shifting.
    return LayerMask_CUSTOM_NameToLayer.Get()(layerName);
}

// Slots are compared by position, so the same bones and weights listed in another order are
// unequal. The cheap index comparisons run first, and the weights are gathered into Vector4 values
// only when all four indices match.
bool BoneWeight::Equals(corvid::Object* other) const
{
    if (!IsBoxOf<BoneWeight>(other))
        return false;
    const BoneWeight& w = Unboxed<BoneWeight>(other);
    return m_BoneIndex0 == w.m_BoneIndex0 && m_BoneIndex1 == w.m_BoneIndex1 && m_BoneIndex2 == w.m_BoneIndex2 &&
           m_BoneIndex3 == w.m_BoneIndex3 &&
           Vector4(m_Weight0, m_Weight1, m_Weight2, m_Weight3)
               .EqualsValue(Vector4(w.m_Weight0, w.m_Weight1, w.m_Weight2, w.m_Weight3));
}

int32_t BoneWeight::GetHashCode() const
{
    // Gives the eight fields differing shifts so that a weight or index moved to another slot
    // usually changes the hash. The order of slots matters here just as it does in Equals.
    return m_BoneIndex0 ^ (m_BoneIndex1 << 2) ^ (m_BoneIndex2 >> 2) ^ (m_BoneIndex3 >> 1) ^
           (FloatHash(m_Weight0) << 5) ^ (FloatHash(m_Weight1) << 4) ^ (FloatHash(m_Weight2) >> 4) ^
           (FloatHash(m_Weight3) >> 3);
}

// Allocation and construction are separate steps. When allocation yields null, construction is
// skipped and the caller receives null.
RectOffset* RectOffset::New()
{
    RectOffset* offset = AllocateManaged<RectOffset>();
    if (offset)
        offset->Construct();
    return offset;
}

// Counterpart of New for a record that already exists: it runs ConstructForStyle, so no engine
// record is created. It also returns null when allocation fails.
RectOffset* RectOffset::NewForStyle(corvid::Object* sourceStyle, corvid::IntPtr source)
{
    RectOffset* offset = AllocateManaged<RectOffset>();
    if (offset)
        offset->ConstructForStyle(sourceStyle, source);
    return offset;
}

void RectOffset::Construct()
{
    // Hands over the object itself so the engine can attach a new record to it. m_SourceStyle is
    // left alone here; its null value is what later marks the record as owned.
    RectOffset_CUSTOM_Init.Get()(this);
}

// Borrows the record at source without any engine call. sourceStyle must not be null, because
// Finalize would then take the borrowed record for an owned one and clean it up.
void RectOffset::ConstructForStyle(corvid::Object* sourceStyle, corvid::IntPtr source)
{
    m_SourceStyle = sourceStyle;
    m_Ptr = source;
}

int32_t RectOffset::get_left()
{
    // This and the accessors below pass the managed object, not m_Ptr, and keep no copy on the
    // script side. A read therefore reflects the engine's current value, and a write goes to
    // whichever record the object refers to, a style's own included.
    return RectOffset_Get_Custom_PropLeft.Get()(this);
}
void RectOffset::set_left(int32_t value)
{
    RectOffset_Set_Custom_PropLeft.Get()(this, value);
}
int32_t RectOffset::get_right()
{
    return RectOffset_Get_Custom_PropRight.Get()(this);
}
void RectOffset::set_right(int32_t value)
{
    RectOffset_Set_Custom_PropRight.Get()(this, value);
}
int32_t RectOffset::get_top()
{
    return RectOffset_Get_Custom_PropTop.Get()(this);
}
void RectOffset::set_top(int32_t value)
{
    RectOffset_Set_Custom_PropTop.Get()(this, value);
}
int32_t RectOffset::get_bottom()
{
    return RectOffset_Get_Custom_PropBottom.Get()(this);
}
void RectOffset::set_bottom(int32_t value)
{
    RectOffset_Set_Custom_PropBottom.Get()(this, value);
}
int32_t RectOffset::get_horizontal()
{
    // The total comes from the engine instead of being added up from get_left and get_right here;
    // get_vertical does likewise.
    return RectOffset_Get_Custom_PropHorizontal.Get()(this);
}
int32_t RectOffset::get_vertical()
{
    return RectOffset_Get_Custom_PropVertical.Get()(this);
}

corvid::String* RectOffset::ToString()
{
    // Makes four separate engine calls, so it needs a constructed object and the same thread as
    // the accessors.
    return Format("RectOffset(left {0}, right {1}, top {2}, bottom {3})",
                  {get_left(), get_right(), get_top(), get_bottom()});
}

void RectOffset::Finalize(corvid::Object* object)
{
    // The cleanup is a lambda without captures that receives the object as its argument. Ownership
    // is decided by m_SourceStyle rather than m_Ptr, since m_Ptr is set for borrowed records as
    // well.
    FinalizeOwner(object,
                  [](corvid::Object* offset)
                  {
                      // A style's record belongs to the style.
                      if (!static_cast<RectOffset*>(offset)->m_SourceStyle)
                          RectOffset_CUSTOM_Cleanup.Get()(offset);
                  });
}

// Registers class after class and folds the results into ok. Because &= does not short-circuit, a
// failed class does not stop the later ones, and the return value is false if any of them failed.
bool RegisterGeometryTypes(corvid::Image* image)
{
    const char* ns = "OrreryEngine";
    // The strings are the names scripts see, and the member pointers supply the signatures.
    // g_Annotations.usedByNativeCode is read while the class is being built, so the annotations
    // must be set up before this function runs.
    bool ok = CORVID_CLASS(image, Bounds, ns, "Bounds")
                  .Attribute(g_Annotations.usedByNativeCode)
                  .Field("m_Center", &Bounds::m_Center, corvid::kFieldPrivate)
                  .Field("m_Extents", &Bounds::m_Extents, corvid::kFieldPrivate)
                  .Method<&Bounds::Construct>(".ctor", corvid::kMethodConstructor)
                  .Method<&Bounds::get_center>("get_center")
                  .Method<&Bounds::set_center>("set_center")
                  .Method<&Bounds::get_extents>("get_extents")
                  .Method<&Bounds::set_extents>("set_extents")
                  .Method<&Bounds::get_size>("get_size")
                  .Method<&Bounds::set_size>("set_size")
                  .Method<&Bounds::get_min>("get_min")
                  .Method<&Bounds::get_max>("get_max")
                  .Method<&Bounds::SetMinMax>("SetMinMax")
                  .Method<&Bounds::Encapsulate>("Encapsulate")
                  .Method<&Bounds::op_Equality>("op_Equality")
                  .Method<&Bounds::op_Inequality>("op_Inequality")
                  .Method<&Bounds::Equals>("Equals", corvid::kMethodVirtual)
                  .Method<&Bounds::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
                  .Method<&Bounds::ToString>("ToString", corvid::kMethodVirtual)
                  .Register() != nullptr;
    ok &= CORVID_CLASS(image, Ray, ns, "Ray")
              .Field("origin", &Ray::origin, corvid::kFieldPrivate)
              .Field("direction", &Ray::direction, corvid::kFieldPrivate)
              .Method<&Ray::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Ray::get_origin>("get_origin")
              .Method<&Ray::get_direction>("get_direction")
              .Method<&Ray::GetPoint>("GetPoint")
              .Method<&Ray::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, Plane, ns, "Plane")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_Normal", &Plane::m_Normal, corvid::kFieldPrivate)
              .Field("m_Distance", &Plane::m_Distance, corvid::kFieldPrivate)
              .Method<&Plane::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Plane::Raycast>("Raycast")
              .Method<&Plane::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    // Contains and Overlaps are each registered twice under one script name. The overloads stay
    // distinct through their parameters: Vector2 against Vector3, and one argument against two.
    ok &= CORVID_CLASS(image, Rect, ns, "Rect")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("x", &Rect::x, corvid::kFieldPrivate)
              .Field("y", &Rect::y, corvid::kFieldPrivate)
              .Field("width", &Rect::width, corvid::kFieldPrivate)
              .Field("height", &Rect::height, corvid::kFieldPrivate)
              .Method<&Rect::Construct>(".ctor", corvid::kMethodConstructor)
              .Method<&Rect::get_zero>("get_zero")
              .Method<&Rect::get_x>("get_x")
              .Method<&Rect::set_x>("set_x")
              .Method<&Rect::get_y>("get_y")
              .Method<&Rect::set_y>("set_y")
              .Method<&Rect::get_width>("get_width")
              .Method<&Rect::set_width>("set_width")
              .Method<&Rect::get_height>("get_height")
              .Method<&Rect::set_height>("set_height")
              .Method<&Rect::get_xMin>("get_xMin")
              .Method<&Rect::set_xMin>("set_xMin")
              .Method<&Rect::get_yMin>("get_yMin")
              .Method<&Rect::set_yMin>("set_yMin")
              .Method<&Rect::get_xMax>("get_xMax")
              .Method<&Rect::set_xMax>("set_xMax")
              .Method<&Rect::get_yMax>("get_yMax")
              .Method<&Rect::set_yMax>("set_yMax")
              .Method<&Rect::get_position>("get_position")
              .Method<&Rect::get_min>("get_min")
              .Method<&Rect::get_size>("get_size")
              .Method<&Rect::get_max>("get_max")
              .Method<&Rect::get_center>("get_center")
              .Method<&Rect::Contains>("Contains")
              .Method<&Rect::ContainsPoint3>("Contains")
              .Method<&Rect::Overlaps>("Overlaps")
              .Method<&Rect::OverlapsInverse>("Overlaps")
              .Method<&Rect::op_Equality>("op_Equality")
              .Method<&Rect::op_Inequality>("op_Inequality")
              .Method<&Rect::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&Rect::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Method<&Rect::ToString>("ToString", corvid::kMethodVirtual)
              .Register() != nullptr;
    // Unlike the other types here, the fields carry no private flag, so start and length have no
    // accessors; only the computed end needs a method.
    ok &= CORVID_CLASS(image, RangeInt, ns, "RangeInt")
              .Field("start", &RangeInt::start)
              .Field("length", &RangeInt::length)
              .Method<&RangeInt::get_end>("get_end")
              .Register() != nullptr;
    // Both conversions share the name op_Implicit and differ by direction, int to LayerMask and
    // LayerMask to int. The second C++ function needs its own name because the script name is
    // already taken by the first.
    ok &= CORVID_CLASS(image, LayerMask, ns, "LayerMask")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_Mask", &LayerMask::m_Mask, corvid::kFieldPrivate)
              .Method<&LayerMask::get_value>("get_value")
              .Method<&LayerMask::set_value>("set_value")
              .Method<&LayerMask::op_Implicit>("op_Implicit")
              .Method<&LayerMask::op_ImplicitToInt>("op_Implicit")
              .Method<&LayerMask::NameToLayer>("NameToLayer")
              .Register() != nullptr;
    ok &= CORVID_CLASS(image, BoneWeight, ns, "BoneWeight")
              .Attribute(g_Annotations.usedByNativeCode)
              .Field("m_Weight0", &BoneWeight::m_Weight0, corvid::kFieldPrivate)
              .Field("m_Weight1", &BoneWeight::m_Weight1, corvid::kFieldPrivate)
              .Field("m_Weight2", &BoneWeight::m_Weight2, corvid::kFieldPrivate)
              .Field("m_Weight3", &BoneWeight::m_Weight3, corvid::kFieldPrivate)
              .Field("m_BoneIndex0", &BoneWeight::m_BoneIndex0, corvid::kFieldPrivate)
              .Field("m_BoneIndex1", &BoneWeight::m_BoneIndex1, corvid::kFieldPrivate)
              .Field("m_BoneIndex2", &BoneWeight::m_BoneIndex2, corvid::kFieldPrivate)
              .Field("m_BoneIndex3", &BoneWeight::m_BoneIndex3, corvid::kFieldPrivate)
              .Method<&BoneWeight::get_weight0>("get_weight0")
              .Method<&BoneWeight::get_weight1>("get_weight1")
              .Method<&BoneWeight::get_weight2>("get_weight2")
              .Method<&BoneWeight::get_weight3>("get_weight3")
              .Method<&BoneWeight::set_weight0>("set_weight0")
              .Method<&BoneWeight::get_boneIndex0>("get_boneIndex0")
              .Method<&BoneWeight::get_boneIndex1>("get_boneIndex1")
              .Method<&BoneWeight::get_boneIndex2>("get_boneIndex2")
              .Method<&BoneWeight::get_boneIndex3>("get_boneIndex3")
              .Method<&BoneWeight::set_boneIndex0>("set_boneIndex0")
              .Method<&BoneWeight::Equals>("Equals", corvid::kMethodVirtual)
              .Method<&BoneWeight::GetHashCode>("GetHashCode", corvid::kMethodVirtual)
              .Register() != nullptr;
    // Has two constructors: the parameterless one through Constructor, and the style one as an
    // ordinary ".ctor" method. The finalizer must stay registered, as it is what releases records
    // owned by script-made objects.
    ok &= CORVID_CLASS(image, RectOffset, ns, "RectOffset")
              .Flags(corvid::kTypeAttrSerializable)
              .Field("m_Ptr", &RectOffset::m_Ptr, corvid::kFieldPrivate)
              .Field("m_SourceStyle", &RectOffset::m_SourceStyle, corvid::kFieldPrivate)
              .Constructor<&RectOffset::Construct>()
              .Method<&RectOffset::ConstructForStyle>(".ctor", corvid::kMethodConstructor)
              .Method<&RectOffset::get_left>("get_left")
              .Method<&RectOffset::set_left>("set_left")
              .Method<&RectOffset::get_right>("get_right")
              .Method<&RectOffset::set_right>("set_right")
              .Method<&RectOffset::get_top>("get_top")
              .Method<&RectOffset::set_top>("set_top")
              .Method<&RectOffset::get_bottom>("get_bottom")
              .Method<&RectOffset::set_bottom>("set_bottom")
              .Method<&RectOffset::get_horizontal>("get_horizontal")
              .Method<&RectOffset::get_vertical>("get_vertical")
              .Method<&RectOffset::ToString>("ToString", corvid::kMethodVirtual)
              .Finalizer(&RectOffset::Finalize)
              .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine
