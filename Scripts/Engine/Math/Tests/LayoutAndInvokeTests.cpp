/*
 * Looks at the math types from the runtime's side: the sizes and offsets it reports, the
 * attributes attached to the classes, and calls made through corvid_runtime_invoke instead of
 * directly in C++. Classes and methods are found by name, so a missing registration shows up here
 * as well. Offsets reported by the runtime include the 16-byte object header, which is why 16 is
 * added to the offset within the value throughout.
 */
#include "Scripts/Engine/Math/Tests/ValueTypeTestSupport.h"

#include "Scripts/Engine/Math/Curves.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "corvid/Class.h"

#include <cstring>

namespace OrreryEngine
{
namespace value_type_tests
{
namespace
{
class ValueTypeLayoutTests : public ValueTypeFixture
{
protected:
    // Gives the runtime's offset of a field, header included. A missing class or field gives -1,
    // which equals no expected offset, so the test fails with a mismatch instead of passing a null
    // on.
    int32_t FieldOffset(const char* className, const char* field)
    {
        CorvidClass* klass = EngineClass(className);
        CorvidField* f = klass ? corvid_class_get_field_from_name(klass, field) : nullptr;
        return f ? int32_t(corvid_field_get_offset(f)) : -1;
    }
};

TEST_F(ValueTypeLayoutTests, ValueTypesHaveTheEnginesLayouts)
{
    struct Case
    {
        const char* className;
        int32_t size;
        const char* firstField;
        const char* lastField;
        int32_t lastOffset; // in the value, without the box header
    };
    // In each row the last offset plus the size of that field equals the total size, so there is
    // no padding at the end: Color32 is 3 + 1 = 4, Bounds 12 + 12 = 24, BoneWeight 28 + 4 = 32.
    const Case cases[] = {
        {"Vector2", 8, "x", "y", 4},
        {"Vector3", 12, "x", "z", 8},
        {"Vector4", 16, "x", "w", 12},
        {"Color", 16, "r", "a", 12},
        {"Color32", 4, "r", "a", 3},
        {"Quaternion", 16, "x", "w", 12},
        {"Matrix4x4", 64, "m00", "m33", 60},
        {"Keyframe", 16, "m_Time", "m_OutTangent", 12},
        {"Bounds", 24, "m_Center", "m_Extents", 12},
        {"Plane", 16, "m_Normal", "m_Distance", 12},
        {"Ray", 24, "origin", "direction", 12},
        {"Rect", 16, "x", "height", 12},
        {"RangeInt", 8, "start", "length", 4},
        {"LayerMask", 4, "m_Mask", "m_Mask", 0},
        {"BoneWeight", 32, "m_Weight0", "m_BoneIndex3", 28},
    };
    for (const Case& c : cases)
    {
        CorvidClass* klass = EngineClass(c.className);
        ASSERT_NE(klass, nullptr) << c.className;
        EXPECT_TRUE(corvid_class_is_valuetype(klass)) << c.className;
        // A Vector3, for example, takes 12 + 16 = 28 bytes as a box but only 12 as an array
        // element.
        EXPECT_EQ(corvid_class_instance_size(klass), c.size + 16) << c.className; // a box's value at 16
        EXPECT_EQ(corvid_class_array_element_size(klass), c.size) << c.className; // packed in arrays
        EXPECT_EQ(FieldOffset(c.className, c.firstField), 16) << c.className;
        EXPECT_EQ(FieldOffset(c.className, c.lastField), 16 + c.lastOffset) << c.className;
    }
    EXPECT_EQ(FieldOffset("Matrix4x4", "m10"), 16 + 4);  // column-major
    EXPECT_EQ(FieldOffset("Matrix4x4", "m01"), 16 + 16); // second column
    // The four float weights fill the first 16 bytes of the value, and the indices follow.
    EXPECT_EQ(FieldOffset("BoneWeight", "m_BoneIndex0"), 16 + 16);

    // The objects that own an engine object keep its address in their first field.
    for (const char* name : {"AnimationCurve", "Gradient", "RectOffset"})
    {
        CorvidClass* klass = EngineClass(name);
        ASSERT_NE(klass, nullptr) << name;
        EXPECT_FALSE(corvid_class_is_valuetype(klass)) << name;
        EXPECT_EQ(FieldOffset(name, "m_Ptr"), 16) << name;
    }
    // The style reference comes straight after the 8-byte m_Ptr: 16 + 8 = 24.
    EXPECT_EQ(FieldOffset("RectOffset", "m_SourceStyle"), 24);

    // Color32 as a little-endian word: r lowest, a highest.
    const Color32 c(0x11, 0x22, 0x33, 0x44);
    // Copying the bytes into an integer reads the layout without breaking C++ aliasing rules.
    uint32_t word;
    std::memcpy(&word, &c, sizeof word);
    EXPECT_EQ(word, 0x44332211u);
}

TEST_F(ValueTypeLayoutTests, AnnotationsAreAttached)
{
    CorvidImage* image =
        corvid_assembly_get_image(corvid_domain_assembly_open(m_Domain, "OrreryEngine.CoreModule.dll"));
    CorvidClass* usedByNative = corvid_class_from_name(image, "OrreryEngine.Scripting", "UsedByNativeCodeAttribute");
    CorvidClass* requiredByNative =
        corvid_class_from_name(image, "OrreryEngine.Scripting", "RequiredByNativeCodeAttribute");
    CorvidClass* nativeType = corvid_class_from_name(image, "OrreryEngine.Bindings", "NativeTypeAttribute");
    // This attribute belongs to the core library, so it is looked up there and not in the engine's
    // image like the other three.
    CorvidClass* defaultMember =
        corvid_class_from_name(corvid_get_corlib(), "System.Reflection", "DefaultMemberAttribute");
    // Every check below needs these classes, so the test stops here if one was not found.
    ASSERT_TRUE(usedByNative && requiredByNative && nativeType && defaultMember);
    for (const char* name : {"Color", "Quaternion", "Matrix4x4", "Bounds", "Plane", "Rect", "LayerMask", "BoneWeight"})
        EXPECT_TRUE(corvid_class_has_attribute(EngineClass(name), usedByNative)) << name;
    for (const char* name : {"AnimationCurve", "Gradient", "Keyframe"})
        EXPECT_TRUE(corvid_class_has_attribute(EngineClass(name), requiredByNative)) << name;
    for (const char* name : {"Color", "Quaternion", "Matrix4x4", "AnimationCurve"})
        EXPECT_TRUE(corvid_class_has_attribute(EngineClass(name), defaultMember)) << name;
    const corvid::Class* quaternion = EngineClass("Quaternion");
    // corvid_class_has_attribute tells only that an attribute is present. To check its text too,
    // the loop walks the attribute records, and the null test on textValue must come before
    // strcmp.
    bool header = false;
    for (uint32_t i = 0; i < quaternion->attributeCount; ++i)
        header |= quaternion->attributes[i].klass == nativeType && quaternion->attributes[i].textValue &&
                  std::strcmp(quaternion->attributes[i].textValue, "Runtime/Math/Quaternion") == 0;
    EXPECT_TRUE(header);
}

TEST_F(ValueTypeLayoutTests, MembersRunThroughTheRuntimesInvoke)
{
    Vector3 a(1, 2, 3), b(4, 5, 6);
    // Arguments are passed as an array of pointers to the raw values, in parameter order. A static
    // method takes a null instance, and its value result comes back as a box.
    void* addArgs[] = {&a, &b};
    CorvidObject* sum = corvid_runtime_invoke(EngineMethod("Vector3", "op_Addition", 2), nullptr, addArgs, nullptr);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(corvid_object_get_class(sum), EngineClass("Vector3"));
    EXPECT_TRUE(Vector3(5, 7, 9).Equals(sum));

    // An instance method changes the value in its box.
    CorvidObject* box = corvid_value_box(EngineClass("Vector3"), &b);
    // Normalize returns nothing, so invoke gives null and the result has to be read from the box
    // that served as the instance.
    EXPECT_EQ(corvid_runtime_invoke(EngineMethod("Vector3", "Normalize", 0), box, nullptr, nullptr), nullptr);
    EXPECT_TRUE(Vector3::Normalize(b).Equals(box));

    // Exceptions come back in the out slot.
    Matrix4x4 m;
    CorvidObject* matrixBox = corvid_value_box(EngineClass("Matrix4x4"), &m);
    // A matrix has elements 0 to 15, so 16 is the first index out of range.
    int32_t index = 16;
    void* indexArgs[] = {&index};
    CorvidException* exception = nullptr;
    // With an exception slot supplied, a failing call returns null and fills the slot instead of
    // raising the exception in the test.
    EXPECT_EQ(corvid_runtime_invoke(EngineMethod("Matrix4x4", "get_Item", 1), matrixBox, indexArgs, &exception),
              nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(reinterpret_cast<CorvidObject*>(exception))),
                 "IndexOutOfRangeException");

    // Velocity by reference.
    float current = 0, target = 10, velocity = 1e6f, smoothTime = 0, maxSpeed = Mathf::Infinity, dt = 0.02f;
    // A by-reference parameter is given the variable's address, just like a value parameter.
    // SmoothDamp's write therefore lands in velocity: the huge speed would overshoot, so the
    // result is 10 and velocity becomes 0.
    void* dampArgs[] = {&current, &target, &velocity, &smoothTime, &maxSpeed, &dt};
    CorvidObject* damped = corvid_runtime_invoke(EngineMethod("Mathf", "SmoothDamp", 6), nullptr, dampArgs, nullptr);
    ASSERT_NE(damped, nullptr);
    EXPECT_EQ(*static_cast<float*>(corvid_object_unbox(damped)), 10.0f);
    EXPECT_EQ(velocity, 0.0f);

    // A managed constructor on a fresh curve asks the engine for its object.
    CorvidObject* curve = corvid_object_new(EngineClass("AnimationCurve"));
    // Allocation and construction are separate steps. The engine's address can be expected in
    // m_Ptr only after this call has run the constructor.
    corvid_runtime_object_init(curve);
    EXPECT_NE(static_cast<AnimationCurve*>(curve)->m_Ptr.value, nullptr);
}
} // namespace
} // namespace value_type_tests
} // namespace OrreryEngine
