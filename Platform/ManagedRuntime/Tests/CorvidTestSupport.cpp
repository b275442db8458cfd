/*
 * Describes the test classes to the runtime and wraps its start and stop around a test.
 * AddTestAssemblies files one populate function per assembly, and these entries must be in place
 * before corvid_init starts the runtime from them. The game assembly builds on the other two: it
 * marks members with the engine's attribute class and has a field of the core module's vector
 * type. The fixture keeps the domain that corvid_init returns, and its lookups go from there to an
 * image, a class and a method.
 */
#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

namespace corvid_meta_test
{
// The text is an argument of "%s" and not the format itself, so a percent sign in it stays plain
// text. The temporary UTF-8 string lives until the whole call ends, which keeps c_str() valid.
void TestThing::Throw(corvid::String* message)
{
    corvid::RaiseException("System", "InvalidOperationException", "%s", corvid::ToUTF8(message).c_str());
}

void TestThing::MakeOut(corvid::Object*& slot)
{
    slot = corvid::NewString("out");
}

namespace
{
void PopulateTestEngine(corvid::Image* image)
{
    CORVID_CLASS(image, TestRequireAttribute, "OrreryEngine", "RequireComponent")
        .Parent<corvid::Attribute>()
        .Register();
}

void PopulateTestCoreModule(corvid::Image* image)
{
    CORVID_CLASS(image, TestVector3, "OrreryEngine", "Vector3")
        .Field("x", &TestVector3::x)
        .Field("y", &TestVector3::y)
        .Field("z", &TestVector3::z)
        .Method<&TestVector3::Sum>("Sum")
        .Method<&TestVector3::Scale>("Scale")
        .Register();
    CORVID_CLASS(image, TestColour, "OrreryEngine", "Colour")
        .EnumValue("Red", TestColour::Red)
        .EnumValue("Green", TestColour::Green)
        .EnumValue("Blue", TestColour::Blue)
        .Register();
}

void PopulateTestGame(corvid::Image* image)
{
    // The engine assembly must have registered this class already, because it is used below on the
    // class, on a field and on a method.
    const corvid::Class* require = corvid::ClassOf<TestRequireAttribute>::Get();
    CORVID_CLASS(image, TestNamedValue, "Game", "NamedValue")
        .Field("id", &TestNamedValue::id)
        .Field("name", &TestNamedValue::name)
        .Register();
    CORVID_CLASS(image, TestBase, "Game", "Base")
        .Field("baseValue", &TestBase::baseValue)
        .Method<&TestBase::Describe>("Describe", corvid::kMethodVirtual)
        .Method<&TestBase::SetBase>("SetBase")
        .ParameterNames({"value"})
        .Register();
    // FieldAttribute and MethodAttribute mark the member described just before them, here label
    // and Routine. Instance fields must follow TestThing's declaration order. The casts choose
    // between two functions of one name, and the one-parameter form comes first, so a lookup for
    // any count finds it.
    CORVID_CLASS(image, TestThing, "Game", "Thing")
        .Parent<TestBase>()
        .Attribute(require, 0, corvid::ClassOf<TestBase>::Get())
        .Field("flag", &TestThing::flag)
        .Field("label", &TestThing::label)
        .FieldAttribute(require)
        .Field("position", &TestThing::position)
        .Field("weight", &TestThing::weight, corvid::kFieldPrivate)
        .Field("payload", &TestThing::payload)
        .StaticField("shared", &TestThing::s_Shared)
        .StaticField("count", &TestThing::s_Count)
        .Constructor<&TestThing::Construct>()
        .Method<&TestThing::Describe>("Describe", corvid::kMethodVirtual)
        .Method<&TestThing::Throw>("Throw")
        .Method<&TestThing::Routine>("Routine")
        .MethodAttribute(require)
        .Method<&TestThing::Add>("Add")
        .Method<&TestThing::Scale>("Scale")
        .Method<&TestThing::Not>("Not")
        .Method<&TestThing::Wide>("Wide")
        .Method<&TestThing::Echo>("Echo")
        .Method<&TestThing::Count>("Count")
        .Method<&TestThing::MakeOut>("MakeOut")
        .Method<&TestThing::Increment>("Increment")
        .Method<&TestThing::Offset>("Offset")
        .Method<&TestThing::Same>("Same")
        .Method<&TestThing::Next>("Next")
        .Method<static_cast<int32_t (*)(int32_t)>(&TestThing::Overload)>("Overload")
        .Method<static_cast<int32_t (*)(int32_t, int32_t)>(&TestThing::Overload)>("Overload")
        .Register();
    CORVID_CLASS(image, TestLeaf, "Game", "Leaf").Parent<TestThing>().Register();
    // TestCounter has no interface among its C++ bases. Implements records the relation in the
    // metadata, and the interface's methods then resolve to the ones described here.
    CORVID_CLASS(image, TestCounter, "Game", "Counter")
        .Implements(corvid::ClassOf<corvid::IEnumerator>::Get())
        .Field("remaining", &TestCounter::remaining)
        .Field("current", &TestCounter::current)
        .Method<&TestCounter::MoveNext>("MoveNext")
        .Method<&TestCounter::get_Current>("get_Current")
        .Method<&TestCounter::Reset>("Reset")
        .Register();
    const corvid::Class* list =
        CORVID_CLASS(image, TestListDefinition, "System.Collections.Generic", "List`1").GenericDefinition().Register();
    CORVID_CLASS(image, TestListOfInt, "System.Collections.Generic", "List`1")
        .GenericInstanceOf(list, {corvid::ClassOf<int32_t>::Get()})
        .Field("_items", &TestListOfInt::items, corvid::kFieldPrivate)
        .Field("_size", &TestListOfInt::size, corvid::kFieldPrivate)
        .Register();
    const corvid::Class* outer = CORVID_CLASS(image, TestOuter, "Game", "Outer").Register();
    CORVID_CLASS(image, TestInner, "Game", "Inner").NestedIn(outer).Field("depth", &TestInner::depth).Register();
}
} // namespace

void AddTestAssemblies()
{
    // A name can be added just once, so entries left by an earlier test have to go before the same
    // names are added again.
    corvid::ClearAssemblies();
    // Out of order on purpose: the core assemblies still take indices 0 and 1.
    corvid::AddAssembly("Assembly-CSharp.dll", PopulateTestGame);
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", PopulateTestCoreModule);
    corvid::AddAssembly("OrreryEngine.dll", PopulateTestEngine);
}

void RuntimeFixture::SetUp()
{
    AddTestAssemblies();
    m_Domain = corvid_init("CORVID Root Domain");
    // A fatal failure here makes GoogleTest skip the test body, so tests can use m_Domain without
    // checking it.
    ASSERT_NE(m_Domain, nullptr);
}

void RuntimeFixture::TearDown()
{
    corvid_shutdown();
    corvid::ClearAssemblies();
}

CorvidImage* RuntimeFixture::Image(const char* assemblyName)
{
    return corvid_assembly_get_image(corvid_domain_assembly_open(m_Domain, assemblyName));
}

CorvidClass* RuntimeFixture::Class(const char* nameSpace, const char* name)
{
    return corvid_class_from_name(Image("Assembly-CSharp.dll"), nameSpace, name);
}

CorvidMethod* RuntimeFixture::Method(CorvidClass* klass, const char* name, int32_t parameterCount)
{
    // A count of -1 accepts any number of parameters, and a method the class lacks is looked for
    // in its parents.
    return corvid_class_get_method_from_name(klass, name, parameterCount);
}
} // namespace corvid_meta_test
