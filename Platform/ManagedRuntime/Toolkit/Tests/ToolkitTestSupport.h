#pragma once
// Managed test classes written with the toolkit, and a fixture that starts
// the runtime with them.
//
//   class MyTests : public corvid_toolkit_test::ToolkitFixture {};
//   TEST_F(MyTests, Raises) { EXPECT_EQ(RaisedClass([] { corvid::Ptr<TkPlayer>()->Hit(1); }),
//   "NullReferenceException"); }
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Coroutine.h"
#include "corvid/Toolkit/Delegate.h"
#include "corvid/Toolkit/Ptr.h"
#include "corvid/Toolkit/ShadowStack.h"
#include "corvid/corvid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvid_toolkit_test
{
// An engine object's wrapper: native pointer at 16.
class TkEngineObject : public corvid::NativeWrapper
{
public:
    int32_t health = 0;

    int32_t GetHealth() { return health; }
};

class TkPlayer : public corvid::Object
{
public:
    int32_t id = 0;
    corvid::List<int32_t>* scores = nullptr;
    corvid::Dictionary<corvid::String*, int32_t>* table = nullptr;

    // Delegate targets: each appends to Calls().
    void Hit(int32_t amount);
    static void Record(int32_t value);
    static void Fail(int32_t value);
    // Invokes Relayed() with the value, then records the shadow stack.
    static void Relay(int32_t value);
    static void CaptureTrace(int32_t value);

    // Coroutines.
    corvid::IEnumerator* Countdown(int32_t from);
    static corvid::IEnumerator* Outer();
    static corvid::IEnumerator* Inner();
    static corvid::IEnumerator* ThrowsAfterOne();
    static corvid::IEnumerator* ThrowsNative();
    static corvid::IEnumerator* StepsItself();
};

// void(int32_t)
class TkAction : public corvid::MulticastDelegate
{
};
// Another delegate class, for mixing checks.
class TkOtherAction : public corvid::MulticastDelegate
{
};

std::vector<int32_t>& Calls();
// The delegate Relay invokes, and what CaptureTrace saw.
extern corvid::MulticastDelegate* g_Relayed;
extern std::string g_CapturedTrace;
extern uint32_t g_CapturedDepth;
// The enumerator StepsItself steps from inside its own body.
extern corvid::CoroutineEnumerator* g_SelfStepping;

class ToolkitFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CorvidClass* GameClass(const char* name);
    CorvidMethod* PlayerMethod(const char* name);
    TkPlayer* NewPlayer(int32_t id);

    CorvidDomain* m_Domain = nullptr;
};

// The class name of the managed exception the body raised; "" when none.
template <class Body> std::string RaisedClass(Body&& body, std::string* message = nullptr)
{
    try
    {
        body();
    }
    catch (const corvid::ManagedException& raised)
    {
        corvid::Exception* exception = raised.Get();
        if (message)
            *message = exception ? corvid::ToUTF8(exception->message).c_str() : "";
        return exception && exception->klass ? exception->klass->name : "(null)";
    }
    return "";
}
} // namespace corvid_toolkit_test
