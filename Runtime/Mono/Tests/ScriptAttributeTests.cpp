// Script attributes and what AttributeHelperEngine makes of them: required
// components, the class that forbids duplicates, editor scripts, execution
// order, and attribute instances with their data.
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/corvid.h"

#include <string>
#include <vector>

namespace script_attribute_tests
{
// Asks AttributeHelperEngine about test script classes and compares the answers with the
// attributes they carry. Type turns a class name into the reflection object that the queries take,
// and Names flattens a returned type array into strings, so that order, repeats and empty entries
// can be compared in one step. The last test, and the end of the one before it, build attribute
// objects directly through the runtime. The tests keep no state between them and can run in any
// order.
class ScriptAttributeTests : public ScriptingLogFixture
{
protected:
    // The bridge's object handle and the runtime's reflection type are the same object under two
    // static types, so a cast is enough.
    static corvid::ReflectionType* Type(const char* name)
    {
        return reinterpret_cast<corvid::ReflectionType*>(scripting_class_get_object(GameClass(name)));
    }
    // Class names of a type array, "null" for empty entries; "(none)" for no array.
    static std::vector<std::string> Names(corvid::Array* types)
    {
        // Keeps a missing array apart from an array with no entries, which would give an empty
        // list.
        if (!types)
            return {"(none)"};
        std::vector<std::string> names;
        for (uintptr_t i = 0; i < types->length; ++i)
        {
            // RawData is untyped; the elements are references, so it is read as an array of
            // pointers.
            corvid::ReflectionType* type = static_cast<corvid::ReflectionType**>(types->RawData())[i];
            names.push_back(type ? corvid_class_from_system_type(type)->name : "null");
        }
        return names;
    }
};

using OrreryEngine::AttributeHelperEngine;

TEST_F(ScriptAttributeTests, RequiredComponentsKeepTheSingleFormOrCompactTheChain)
{
    struct Case
    {
        const char* klass;
        std::vector<std::string> required;
    };
    // A single attribute keeps its three slots, empty ones included. For NeedyChild the empty
    // slots go: one of its attributes holds Alpha, null and Early and adds just the two names, and
    // the inherited Transform comes last. Early stays in twice, so repeats are not merged.
    const Case cases[] = {
        // One attribute on a class right under MonoBehaviour: its three types as they are.
        {"Needy", {"Transform", "null", "null"}},
        {"NeedyBase", {"Transform", "null", "null"}},
        // Attributes along the chain: the non-null types, derived class first.
        {"NeedyChild", {"Alpha", "Early", "Early", "Transform"}},
        {"Alpha", {"(none)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.required, Names(AttributeHelperEngine::GetRequiredComponents(Type(c.klass)))) << c.klass;
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetRequiredComponents(nullptr));
}

TEST_F(ScriptAttributeTests, TheClassNearestMonoBehaviourThatForbidsDuplicatesIsTheAnswer)
{
    corvid::ReflectionType* single = Type("Single");
    // Compared by pointer, which works because a class gives the same reflection object on each
    // request.
    EXPECT_EQ(single, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(Type("SingleA")));
    EXPECT_EQ(single, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(Type("SingleB")));
    // With no such class on the chain the answer is null, not the class that was asked about.
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(Type("Alpha")));
}

TEST_F(ScriptAttributeTests, OrdersAreInheritedAndEditorScriptsFoundOnTheChain)
{
    // ThrowerChild gets its order from the chain.
    EXPECT_EQ(-50, AttributeHelperEngine::GetDefaultExecutionOrderFor(Type("ThrowerChild")));
    EXPECT_EQ(-100, AttributeHelperEngine::GetDefaultExecutionOrderFor(Type("Early")));
    // A class without the attribute reports 0, the same value the script cache treats as not set.
    EXPECT_EQ(0, AttributeHelperEngine::GetDefaultExecutionOrderFor(Type("Alpha")));
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(Type("Tuned")));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(Type("Alpha")));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(nullptr));
}

TEST_F(ScriptAttributeTests, AttributeInstancesCarryTheirData)
{
    using namespace OrreryEngine;
    // The template argument picks the attribute class; the query returns a live managed instance
    // whose fields can be read directly.
    SpaceAttribute* space = AttributeHelperEngine::GetCustomAttributeOfType<SpaceAttribute>(Type("Tuned"));
    ASSERT_NE(nullptr, space);
    EXPECT_EQ(8.0f, space->height); // no height given
    RangeAttribute* range = AttributeHelperEngine::GetCustomAttributeOfType<RangeAttribute>(Type("Tuned"));
    ASSERT_NE(nullptr, range);
    EXPECT_EQ(1.0f, range->min);
    EXPECT_EQ(5.0f, range->max);
    AddComponentMenu* menu = AttributeHelperEngine::GetCustomAttributeOfType<AddComponentMenu>(Type("Tuned"));
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("Game/Tuned", corvid::ToUTF8(menu->get_componentMenu()));
    EXPECT_EQ(3, menu->get_componentOrder());
    DefaultExecutionOrder* order =
        AttributeHelperEngine::GetCustomAttributeOfType<DefaultExecutionOrder>(Type("ThrowerChild"));
    ASSERT_NE(nullptr, order);
    EXPECT_EQ(-50, order->get_order());
    // A class without the attribute gives null, which is why the results above are asserted before
    // use.
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetCustomAttributeOfType<RangeAttribute>(Type("Alpha")));
    RequireComponent* require = AttributeHelperEngine::GetCustomAttributeOfType<RequireComponent>(Type("NeedyChild"));
    ASSERT_NE(nullptr, require);
    // The slots come back as declared, with the gap in the middle; dropping empty ones is the work
    // of GetRequiredComponents.
    EXPECT_EQ(Type("Alpha"), require->m_Type0);
    EXPECT_EQ(nullptr, require->m_Type1);
    EXPECT_EQ(Type("Early"), require->m_Type2);

    // The managed constructors: SpaceAttribute() is 8 high.
    corvid::Object* made = corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<SpaceAttribute>::Get()));
    // Allocation alone runs no constructor. This call does, so the 8 checked next comes from the
    // constructor and not from attribute data.
    corvid_runtime_object_init(made);
    EXPECT_EQ(8.0f, static_cast<SpaceAttribute*>(made)->height);
}

TEST_F(ScriptAttributeTests, DefaultValuesCompareByValue)
{
    using OrreryEngine::DefaultValueAttribute;
    auto make = [](const char* text)
    {
        auto* attribute = static_cast<DefaultValueAttribute*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<DefaultValueAttribute>::Get())));
        // The object is allocated raw, so it is constructed explicitly here. A null text stores a
        // null value, which differs from any string.
        attribute->Construct(text ? corvid::NewString(text) : nullptr);
        return attribute;
    };
    DefaultValueAttribute* three = make("3");
    // A separate attribute with a separate string, so equality cannot come from comparing
    // references.
    DefaultValueAttribute* otherThree = make("3");
    DefaultValueAttribute* four = make("4");
    DefaultValueAttribute* none = make(nullptr);
    DefaultValueAttribute* otherNone = make(nullptr);
    EXPECT_EQ("3", corvid::ToUTF8(static_cast<corvid::String*>(three->get_Value())));
    EXPECT_TRUE(three->Equals(otherThree));
    // Equal attributes must hash alike, or hashed containers would treat them as different keys.
    EXPECT_EQ(three->GetHashCode(), otherThree->GetHashCode());
    EXPECT_FALSE(three->Equals(four));
    EXPECT_FALSE(three->Equals(none));
    EXPECT_TRUE(none->Equals(otherNone));
    // The null value is tried on both sides, since the left one is the object whose comparison
    // runs.
    EXPECT_FALSE(none->Equals(three));
    EXPECT_FALSE(three->Equals(nullptr));
    // The bare string has the same text as the stored value and still differs: the other object's
    // class is part of the comparison.
    EXPECT_FALSE(three->Equals(corvid::ToObject(corvid::NewString("3")))); // not an attribute
}
} // namespace script_attribute_tests
