#pragma once
// A fixture that starts the managed runtime with the engine value types in
// "OrreryEngine.CoreModule.dll" and binds the engine halves of their internal
// calls to test bindings over the engine's maths (curves and offset records
// kept in tables the fixture empties).
//
//   class MyTests : public OrreryEngine::value_type_tests::ValueTypeFixture {};
//   TEST_F(MyTests, Rotates) { EXPECT_TRUE(Quaternion::Euler(0, 90, 0) == ...); }
//   EXPECT_EQ(RaisedClass([] { Vector3().get_Item(3); }), "IndexOutOfRangeException");
#include "Platform/ManagedRuntime/Toolkit/Tests/ToolkitTestSupport.h"
#include "corvid/corvid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace OrreryEngine
{
namespace value_type_tests
{
// Registers every internal call of the value types except Gradient's.
void BindTestNativeHalves();
// Frees what the test bindings still hold.
void ReleaseTestNativeRecords();
// Records freed by the bindings' Cleanup calls since the last reset.
int CurveCleanups();
int OffsetCleanups();
// The next AnimationCurve Cleanup raises InvalidOperationException.
void FailNextCurveCleanup();

class ValueTypeFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CorvidClass* EngineClass(const char* name);
    CorvidMethod* EngineMethod(const char* className, const char* method, int32_t parameterCount);

    CorvidDomain* m_Domain = nullptr;
};

// The class name of the managed exception a body raised, "" when none.
using corvid_toolkit_test::RaisedClass;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// A left shift of a 32-bit integer that wraps, as the hashes' shifts do.
inline int32_t ShiftLeft(int32_t value, int bits)
{
    return int32_t(uint32_t(value) << bits);
}

// The float whose bits are given.
float FloatFromBits(uint32_t bits);
} // namespace value_type_tests
} // namespace OrreryEngine
