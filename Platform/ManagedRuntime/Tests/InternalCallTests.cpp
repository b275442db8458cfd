/*
 * Checks how a native function registered under a text name is found again, both through
 * corvid_resolve_internal_call and through the InternalCall slot that looks its function up on
 * use. The tests register small functions, ask for them with and without a parameter list, and
 * compare addresses or returned values. Registrations stay after a test ends, so each test uses
 * names of its own.
 */
#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"

#include <string>

namespace corvid_meta_test
{
namespace
{
class CorvidInternalCallTests : public RuntimeFixture
{
};

// Returns a different number from SecondBinding, so the result of a call tells which of the two
// was bound.
int32_t FirstBinding()
{
    return 1;
}

int32_t SecondBinding()
{
    return 2;
}

float FieldOfView(CorvidObject*)
{
    return 60.0f;
}

TEST_F(CorvidInternalCallTests, ResolutionTriesTheExactTextThenTheTextBeforeTheParenthesis)
{
    corvid_add_internal_call("OrreryEngine.Camera::get_fieldOfView", reinterpret_cast<const void*>(&FieldOfView));
    corvid_add_internal_call("OrreryEngine.Exact::Call(System.Int32)", reinterpret_cast<const void*>(&FirstBinding));
    struct Case
    {
        const char* request;
        const void* expected;
    };
    // The first request is not registered as written, so the text before "(" is tried and matches.
    // The request "get_fieldOf(View)" is cut to "get_fieldOf", which nobody registered, so a
    // prefix of a registered name does not count as a match.
    const Case cases[] = {
        {"OrreryEngine.Camera::get_fieldOfView()", reinterpret_cast<const void*>(&FieldOfView)},
        {"OrreryEngine.Camera::get_fieldOfView", reinterpret_cast<const void*>(&FieldOfView)},
        {"OrreryEngine.Exact::Call(System.Int32)", reinterpret_cast<const void*>(&FirstBinding)},
        {"OrreryEngine.Camera::get_fieldofview()", nullptr}, // case-sensitive
        {"OrreryEngine.Camera::get_fieldOfViewX", nullptr},  // no "(" and not registered: unbound
        {"OrreryEngine.Camera::get_fieldOf(View)", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(corvid_resolve_internal_call(c.request), c.expected) << c.request;
    EXPECT_EQ(corvid_resolve_internal_call(nullptr), nullptr);
}

TEST_F(CorvidInternalCallTests, TheLastRegistrationWins)
{
    corvid_add_internal_call("OrreryEngine.Twice::Value", reinterpret_cast<const void*>(&FirstBinding));
    corvid_add_internal_call("OrreryEngine.Twice::Value", reinterpret_cast<const void*>(&SecondBinding));
    corvid::InternalCall<int32_t (*)()> call("OrreryEngine.Twice::Value()");
    EXPECT_EQ(call.Get()(), 2);
}

TEST_F(CorvidInternalCallTests, AnUnboundCallRaisesMissingMethodExceptionAtFirstUse)
{
    // Registrations outlive a test, so each run asks for a name nobody bound yet.
    static int s_Run = 0;
    const std::string name = "OrreryEngine.Nowhere" + std::to_string(++s_Run) + "::get_value";
    const std::string request = name + "()";
    corvid::InternalCall<int32_t (*)()> call(request.c_str());
    corvid::Exception* raised = nullptr;
    try
    {
        // Get() does the lookup and raises, so the function call behind it is not reached.
        call.Get()();
    }
    catch (const corvid::ManagedException& exception)
    {
        raised = exception.Get();
    }
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(corvid_class_get_name(corvid_object_get_class(raised)), "MissingMethodException");
    EXPECT_NE(corvid::ToUTF8(raised->message).find(request.c_str()), std::string::npos);

    // Registered later, the same slot binds on its next use.
    corvid_add_internal_call(name.c_str(), reinterpret_cast<const void*>(&FirstBinding));
    // The failed lookup above must not be remembered by the slot, or this would raise again.
    EXPECT_EQ(call.Get()(), 1);
}
} // namespace
} // namespace corvid_meta_test
