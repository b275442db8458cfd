// Managed strings become the same shader property ids as native names.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/Scripting/Bindings/Core/PropertyNames.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
class PropertyNamesTests : public ScriptingFixture
{
};

TEST_F(PropertyNamesTests, ManagedNamesGiveTheNativeIdsAndNullGivesMinusOne)
{
    // A wrapped null pointer takes the early return, unlike the empty string tested below.
    ICallString none(nullptr);
    EXPECT_EQ(ScriptingStringToProperty(none), -1);

    // The empty string must get a real id, which sets it apart from null. The two UTF-8 bytes C3
    // A4 check that a non-ASCII name survives the trip through a managed string.
    const char* names[] = {"_Color", "_MainTex", "", "_Gl\xC3\xA4nzend"};
    for (const char* text : names)
    {
        ICallString name(scripting_string_new(text));
        const int id = ScriptingStringToProperty(name);
        EXPECT_EQ(id, Tintwork::GetFastPropertyIndexByName(text)) << text;
        EXPECT_NE(id, -1) << text;
        EXPECT_EQ(ScriptingStringToProperty(name), id) << text; // interned once
    }
}
} // namespace
