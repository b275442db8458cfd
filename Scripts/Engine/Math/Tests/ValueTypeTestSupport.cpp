// The fixture, and test bindings for the engine halves of the value types'
// internal calls, written over the engine's maths the way the bridge binds them.
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/EngineValueTypes.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "corvid/Heap.h"

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
typedef ::AnimationCurveTpl<float> NativeCurve;

// Owns the memory behind the managed objects. An AnimationCurve or RectOffset holds only a raw
// pointer in m_Ptr, so a record lives until its Cleanup call or until the tables are cleared.
struct Records
{
    std::vector<std::unique_ptr<NativeCurve>> curves;
    std::vector<std::unique_ptr<int32_t[]>> offsets;
    int curveCleanups = 0;
    int offsetCleanups = 0;
    bool failNextCurveCleanup = false;
};
Records& TestRecords()
{
    // One set for the whole process, built on first use, so counts and the failure flag carry over
    // between tests unless they are reset.
    static Records s_Records;
    return s_Records;
}

// Finds the owner by address, and erasing it frees the record. A pointer that is not in the table
// is ignored. The return directly after erase matters, because erase invalidates the iterator.
template <class T, class Holder> void Release(std::vector<Holder>& table, T* record)
{
    for (auto it = table.begin(); it != table.end(); ++it)
        if (it->get() == record)
        {
            table.erase(it);
            return;
        }
}

float Clamp01(float t)
{
    // NaN fails both comparisons and is returned unchanged.
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Value types by reference, as the engine's types.
Vector3f& V(Vector3* v)
{
    // These casts rely on the managed and engine types having the same floats in the same order.
    // Changing the layout of either breaks the bindings that use them, with no compile error.
    return *reinterpret_cast<Vector3f*>(v);
}
Quaternionf& Q(Quaternion* q)
{
    return *reinterpret_cast<Quaternionf*>(q);
}
Matrix4x4f& M(Matrix4x4* m)
{
    return *reinterpret_cast<Matrix4x4f*>(m);
}

void Vector3Slerp(Vector3* a, Vector3* b, float t, Vector3* result)
{
    V(result) = ::Slerp(V(a), V(b), Clamp01(t));
}
void FromEulerRad(Vector3* euler, Quaternion* result)
{
    // The angles are in radians. The order must match the one in ToEulerRad, or angles would not
    // survive the round trip.
    Q(result) = EulerToQuaternion(V(euler), math::kOrderZXY);
}
void ToEulerRad(Quaternion* rotation, Vector3* result)
{
    // Works on a copy, so normalising does not alter the caller's quaternion.
    Quaternionf q = Q(rotation);
    const float length = Magnitude(q);
    // A length below 0.00001 is replaced by the identity, which avoids dividing by zero: the zero
    // quaternion gives the angles (0, 0, 0).
    q = length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q * (1.0f / length);
    V(result) = QuaternionToEuler(q, math::kOrderZXY);
}
void FromToRotation(Vector3* from, Vector3* to, Quaternion* result)
{
    Q(result) = FromToQuaternionSafe(V(from), V(to));
}
void QuaternionSlerp(Quaternion* a, Quaternion* b, float t, Quaternion* result)
{
    Q(result) = ::Slerp(Q(a), Q(b), Clamp01(t));
}
void QuaternionInverse(Quaternion* rotation, Quaternion* result)
{
    // The input is copied first, so result may be the same object. Only the vector part changes
    // sign, which is the true inverse for unit quaternions only: (1, 2, 3, 4) gives (-1, -2, -3,
    // 4).
    const Quaternionf q = Q(rotation);
    Q(result) = Quaternionf(-q.x, -q.y, -q.z, q.w);
}
void MatrixInverse(Matrix4x4* m, Matrix4x4* result)
{
    // Inverting from a copy lets m and result be the same matrix.
    Matrix4x4f copy = M(m);
    InvertMatrix4x4_Full(copy.GetPtr(), M(result).GetPtr());
}
void MatrixTRS(Vector3* position, Quaternion* rotation, Vector3* scale, Matrix4x4* result)
{
    M(result).SetTRS(V(position), Q(rotation), V(scale));
}

NativeCurve* CurveOf(corvid::Object* object)
{
    // A null object and an object without a record end in the same NullReferenceException. Callers
    // use the returned pointer at once, so they depend on the raise not coming back here.
    NativeCurve* curve =
        object ? static_cast<NativeCurve*>(static_cast<AnimationCurve*>(object)->m_Ptr.value) : nullptr;
    if (!curve)
        corvid::RaiseException("System", "NullReferenceException", "GetRef");
    return curve;
}

void CurveInit(corvid::Object* object, corvid::Object* keys)
{
    // Null keys give an empty curve, which still has a record and a length of 0.
    auto curve = std::make_unique<NativeCurve>();
    if (keys)
    {
        auto* array = corvid::FromObject<corvid::ArrayOf<Keyframe>>(keys);
        // Reads the managed array in place as engine keyframes, so both keyframe types must have
        // the same layout.
        const auto* first = reinterpret_cast<const NativeCurve::Keyframe*>(array->Data());
        curve->Assign(first, first + array->Length());
        // The array may come in any order: times 2, 0, 1 are stored as 0, 1, 2, so key indexes
        // follow time. The sort is not stable, so keys with equal times may change places.
        std::sort(curve->begin(), curve->end(),
                  [](const NativeCurve::Keyframe& a, const NativeCurve::Keyframe& b) { return a.time < b.time; });
        // The sort moved keys directly through the iterators, so anything cached from the earlier
        // order has to be dropped.
        curve->InvalidateCache();
    }
    // The pointer has to be stored before the move below, which leaves curve null. It stays valid
    // when the table grows, since only the owning pointers are moved.
    static_cast<AnimationCurve*>(object)->m_Ptr.value = curve.get();
    TestRecords().curves.push_back(std::move(curve));
}
void CurveCleanup(corvid::Object* object)
{
    Records& records = TestRecords();
    if (records.failNextCurveCleanup)
    {
        // Cleared before the raise so that only one call fails. That call frees and counts
        // nothing, and the record stays in the table until it is released later.
        records.failNextCurveCleanup = false;
        corvid::RaiseException("System", "InvalidOperationException", "cleanup failed");
    }
    NativeCurve* curve =
        object ? static_cast<NativeCurve*>(static_cast<AnimationCurve*>(object)->m_Ptr.value) : nullptr;
    // Unlike CurveOf, cleaning up an object without a record does nothing and is not counted.
    if (!curve)
        return;
    Release(records.curves, curve);
    ++records.curveCleanups;
}
float CurveEvaluate(corvid::Object* object, float time)
{
    return CurveOf(object)->Evaluate(time);
}
corvid::Object* CurveGetKeys(corvid::Object* object)
{
    NativeCurve* curve = CurveOf(object);
    corvid::ArrayOf<Keyframe>* keys = corvid::NewArray<Keyframe>(uintptr_t(curve->GetKeyCount()));
    // The count is tested because an empty curve has no key 0 whose address could be taken. The
    // result is a copy, so changing the array leaves the curve alone.
    if (keys && curve->GetKeyCount() > 0)
        std::memcpy(static_cast<void*>(keys->Data()), &curve->GetKey(0),
                    sizeof(Keyframe) * size_t(curve->GetKeyCount()));
    return corvid::ToObject(keys);
}
void CurveGetKey(corvid::Object* object, int32_t index, Keyframe* result)
{
    // Tested before the curve is looked up, so a negative index raises IndexOutOfRangeException
    // even on an object without a record. An index that is too large can only be judged once the
    // curve is known.
    if (index < 0)
        corvid::RaiseException("System", "IndexOutOfRangeException", "GetKey");
    NativeCurve* curve = CurveOf(object);
    if (index >= curve->GetKeyCount())
        corvid::RaiseException("System", "IndexOutOfRangeException", "GetKey");
    std::memcpy(static_cast<void*>(result), &curve->GetKey(index), sizeof(Keyframe));
}
int32_t CurveLength(corvid::Object* object)
{
    return CurveOf(object)->GetKeyCount();
}

// A fixed table of two names stands in for the engine's layers; any other text gives -1.
int32_t NameToLayer(corvid::Object* name)
{
    const core::string text = corvid::ToUTF8(static_cast<corvid::String*>(name));
    if (text == "Default")
        return 0;
    if (text == "Water")
        return 4;
    return -1;
}

int32_t* OffsetOf(corvid::Object* object)
{
    int32_t* record = object ? static_cast<int32_t*>(static_cast<RectOffset*>(object)->m_Ptr.value) : nullptr;
    if (!record)
        corvid::RaiseException("System", "NullReferenceException", "GetRef");
    return record;
}
void OffsetInit(corvid::Object* object)
{
    // The trailing parentheses zero the four integers, so a new offset reads 0 on each side. The
    // slots are left, right, top and bottom, as the bindings below assign them.
    std::unique_ptr<int32_t[]> record(new int32_t[4]());
    static_cast<RectOffset*>(object)->m_Ptr.value = record.get();
    TestRecords().offsets.push_back(std::move(record));
}
void OffsetCleanup(corvid::Object* object)
{
    int32_t* record = object ? static_cast<int32_t*>(static_cast<RectOffset*>(object)->m_Ptr.value) : nullptr;
    if (!record)
        return;
    Release(TestRecords().offsets, record);
    ++TestRecords().offsetCleanups;
}
// The slot is a template argument because a binding receives only the object; each instantiation
// is a separate function with its own address to bind.
template <int I> int32_t OffsetGet(corvid::Object* object)
{
    return OffsetOf(object)[I];
}
template <int I> void OffsetSet(corvid::Object* object, int32_t value)
{
    OffsetOf(object)[I] = value;
}
int32_t OffsetHorizontal(corvid::Object* object)
{
    // Computed from left and right at each call, so it cannot go stale after a setter.
    return OffsetOf(object)[0] + OffsetOf(object)[1];
}
int32_t OffsetVertical(corvid::Object* object)
{
    return OffsetOf(object)[2] + OffsetOf(object)[3];
}

// The function arrives as an untyped pointer, so the compiler cannot compare its signature with
// the managed declaration. A change to one has to be made in the other by hand.
void Bind(const char* name, const void* function)
{
    corvid_add_internal_call(name, function);
}
} // namespace

void BindTestNativeHalves()
{
    // The names with INTERNAL_CALL_ pass value types by pointer and write the result through the
    // last argument; the others return theirs directly.
    Bind("OrreryEngine.Vector3::INTERNAL_CALL_Slerp", reinterpret_cast<const void*>(&Vector3Slerp));
    Bind("OrreryEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad", reinterpret_cast<const void*>(&FromEulerRad));
    Bind("OrreryEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad", reinterpret_cast<const void*>(&ToEulerRad));
    Bind("OrreryEngine.Quaternion::INTERNAL_CALL_FromToRotation", reinterpret_cast<const void*>(&FromToRotation));
    Bind("OrreryEngine.Quaternion::INTERNAL_CALL_Slerp", reinterpret_cast<const void*>(&QuaternionSlerp));
    Bind("OrreryEngine.Quaternion::INTERNAL_CALL_Inverse", reinterpret_cast<const void*>(&QuaternionInverse));
    Bind("OrreryEngine.Matrix4x4::INTERNAL_CALL_Inverse", reinterpret_cast<const void*>(&MatrixInverse));
    Bind("OrreryEngine.Matrix4x4::INTERNAL_CALL_TRS", reinterpret_cast<const void*>(&MatrixTRS));
    Bind("OrreryEngine.AnimationCurve::Init", reinterpret_cast<const void*>(&CurveInit));
    Bind("OrreryEngine.AnimationCurve::Cleanup", reinterpret_cast<const void*>(&CurveCleanup));
    Bind("OrreryEngine.AnimationCurve::Evaluate", reinterpret_cast<const void*>(&CurveEvaluate));
    Bind("OrreryEngine.AnimationCurve::GetKeys", reinterpret_cast<const void*>(&CurveGetKeys));
    Bind("OrreryEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal", reinterpret_cast<const void*>(&CurveGetKey));
    Bind("OrreryEngine.AnimationCurve::get_length", reinterpret_cast<const void*>(&CurveLength));
    Bind("OrreryEngine.LayerMask::NameToLayer", reinterpret_cast<const void*>(&NameToLayer));
    Bind("OrreryEngine.RectOffset::Init", reinterpret_cast<const void*>(&OffsetInit));
    Bind("OrreryEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&OffsetCleanup));
    Bind("OrreryEngine.RectOffset::get_left", reinterpret_cast<const void*>(&OffsetGet<0>));
    Bind("OrreryEngine.RectOffset::set_left", reinterpret_cast<const void*>(&OffsetSet<0>));
    Bind("OrreryEngine.RectOffset::get_right", reinterpret_cast<const void*>(&OffsetGet<1>));
    Bind("OrreryEngine.RectOffset::set_right", reinterpret_cast<const void*>(&OffsetSet<1>));
    Bind("OrreryEngine.RectOffset::get_top", reinterpret_cast<const void*>(&OffsetGet<2>));
    Bind("OrreryEngine.RectOffset::set_top", reinterpret_cast<const void*>(&OffsetSet<2>));
    Bind("OrreryEngine.RectOffset::get_bottom", reinterpret_cast<const void*>(&OffsetGet<3>));
    Bind("OrreryEngine.RectOffset::set_bottom", reinterpret_cast<const void*>(&OffsetSet<3>));
    Bind("OrreryEngine.RectOffset::get_horizontal", reinterpret_cast<const void*>(&OffsetHorizontal));
    Bind("OrreryEngine.RectOffset::get_vertical", reinterpret_cast<const void*>(&OffsetVertical));
}

void ReleaseTestNativeRecords()
{
    // Frees the records without touching the managed objects, whose m_Ptr would then dangle, so no
    // live object may use its record afterwards.
    Records& records = TestRecords();
    records.curves.clear();
    records.offsets.clear();
    records.curveCleanups = 0;
    records.offsetCleanups = 0;
    records.failNextCurveCleanup = false;
}

int CurveCleanups()
{
    return TestRecords().curveCleanups;
}
int OffsetCleanups()
{
    return TestRecords().offsetCleanups;
}
void FailNextCurveCleanup()
{
    TestRecords().failNextCurveCleanup = true;
}

float FloatFromBits(uint32_t bits)
{
    float value;
    // Copying the bytes is the defined way to reinterpret them, where a pointer cast would break
    // the aliasing rules. For example, 0x3f800000 gives 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace
{
void PopulateEmpty(corvid::Image*) {}
void PopulateCore(corvid::Image* image)
{
    // The callback returns nothing, so a failed registration is reported from here as a test
    // failure.
    EXPECT_TRUE(RegisterEngineValueTypes(image));
}
} // namespace

void ValueTypeFixture::SetUp()
{
    // Drops assemblies left by an earlier test; both are then added before the runtime starts. A
    // failed start ends SetUp at the assertion, and the test body is skipped.
    corvid::ClearAssemblies();
    corvid::AddAssembly("OrreryEngine.dll", &PopulateEmpty);
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", &PopulateCore);
    m_Domain = corvid_init("CORVID Root Domain");
    ASSERT_NE(m_Domain, nullptr);
    BindTestNativeHalves();
    ReleaseTestNativeRecords();
}

void ValueTypeFixture::TearDown()
{
    // The runtime stops first, so a Cleanup that runs during shutdown still finds its record.
    corvid_shutdown();
    corvid::ClearAssemblies();
    ReleaseTestNativeRecords();
}

CorvidClass* ValueTypeFixture::EngineClass(const char* name)
{
    CorvidImage* image =
        corvid_assembly_get_image(corvid_domain_assembly_open(m_Domain, "OrreryEngine.CoreModule.dll"));
    return corvid_class_from_name(image, "OrreryEngine", name);
}

CorvidMethod* ValueTypeFixture::EngineMethod(const char* className, const char* method, int32_t parameterCount)
{
    CorvidClass* klass = EngineClass(className);
    // An unknown class gives null without a method lookup. The parameter count tells apart
    // overloads of different length.
    return klass ? corvid_class_get_method_from_name(klass, method, parameterCount) : nullptr;
}
} // namespace value_type_tests
} // namespace OrreryEngine
