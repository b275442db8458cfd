#pragma once
// Managed test classes written with the class toolkit, and a fixture that
// starts the runtime with them.
//
//   class MyTests : public corvid_meta_test::RuntimeFixture {};
//   TEST_F(MyTests, Finds) { EXPECT_NE(Class("Game", "Thing"), nullptr); }
#include "corvid/ClassBuilder.h"
#include "corvid/corvid.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvid_meta_test
{
struct TestVector3
{
    float x = 0, y = 0, z = 0;

    float Sum() const { return x + y + z; }
    void Scale(float by)
    {
        x *= by;
        y *= by;
        z *= by;
    }
};

// A value type holding a reference: its box and arrays of it are scanned.
struct TestNamedValue
{
    int32_t id = 0;
    corvid::String* name = nullptr;
};

enum class TestColour : int32_t
{
    Red = 0,
    Green = 1,
    Blue = 2
};

class TestRequireAttribute : public corvid::Attribute
{
};

class TestBase : public corvid::Object
{
public:
    int32_t baseValue = 0;

    virtual int32_t Describe() { return 1; }
    void SetBase(int32_t value) { baseValue = value; }
};

class TestThing : public TestBase
{
public:
    uint8_t flag = 0;
    corvid::String* label = nullptr;
    TestVector3 position;
    double weight = 0;
    corvid::Object* payload = nullptr;
    static inline corvid::Object* s_Shared = nullptr;
    static inline int32_t s_Count = 0;

    int32_t Describe() override { return 2; }
    void Construct() { weight = 1.5; }
    void Throw(corvid::String* message);
    corvid::IEnumerator* Routine() { return nullptr; }

    static int32_t Add(int32_t a, int32_t b) { return a + b; }
    static float Scale(float value, double by) { return float(value * by); }
    static bool Not(bool value) { return !value; }
    static int64_t Wide(int64_t value) { return value * 3; }
    static corvid::String* Echo(corvid::String* text) { return text; }
    static int32_t Count(corvid::ArrayOf<int32_t>* values) { return values ? int32_t(values->Length()) : -1; }
    static void MakeOut(corvid::Object*& slot);
    static void Increment(int32_t& value) { ++value; }
    static TestVector3 Offset(TestVector3 value, float by) { return {value.x + by, value.y + by, value.z + by}; }
    static corvid::IntPtr Same(corvid::IntPtr pointer) { return pointer; }
    static TestColour Next(TestColour colour) { return TestColour((int32_t(colour) + 1) % 3); }
    static int32_t Overload(int32_t value) { return value; }
    static int32_t Overload(int32_t a, int32_t b) { return a * b; }
};

// Derives without adding fields; overrides nothing.
class TestLeaf : public TestThing
{
};

class TestCounter : public corvid::Object
{
public:
    int32_t remaining = 0;
    int32_t current = 0;

    bool MoveNext()
    {
        if (remaining <= 0)
            return false;
        --remaining;
        ++current;
        return true;
    }
    corvid::Object* get_Current() { return corvid::Box(current); }
    void Reset() { current = 0; }
};

// "List`1" and its instantiation over Int32.
class TestListDefinition : public corvid::Object
{
};
class TestListOfInt : public corvid::Object
{
public:
    corvid::ArrayOf<int32_t>* items = nullptr;
    int32_t size = 0;
};

class TestOuter : public corvid::Object
{
};
class TestInner : public corvid::Object
{
public:
    int32_t depth = 0;
};

// A member left out of the registration.
class TestUndescribed : public corvid::Object
{
public:
    int32_t described = 0;
    int32_t forgotten = 0;
};

// Registers the two core assemblies and "Assembly-CSharp.dll" with the test classes.
void AddTestAssemblies();

class RuntimeFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CorvidImage* Image(const char* assemblyName);
    CorvidClass* Class(const char* nameSpace, const char* name);
    CorvidMethod* Method(CorvidClass* klass, const char* name, int32_t parameterCount);

    CorvidDomain* m_Domain = nullptr;
};
} // namespace corvid_meta_test
