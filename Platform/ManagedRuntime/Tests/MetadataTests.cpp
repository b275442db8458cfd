/*
 * Checks what the runtime reports about registered classes: assemblies and lookup, field offsets,
 * reference slots, method signatures, generics, nesting, attributes, statics, enums and type
 * objects. Offsets are compared with real C++ objects wherever possible, so the metadata is held
 * to the layout the native code uses. Two tests register classes from several threads or during a
 * walk of the nested list. The last three do without the fixture, because they start and stop the
 * runtime themselves to check failed starts and a restart.
 */
#include "Platform/ManagedRuntime/Tests/CorvidTestSupport.h"

#include "Platform/ManagedRuntime/RuntimeInternal.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace corvid_meta_test
{
namespace
{
class CorvidMetadataTests : public RuntimeFixture
{
};

// Distance in bytes from the start of the object. The member must lie at or after that address, or
// the unsigned result would wrap round to a huge number.
size_t OffsetIn(const void* object, const void* member)
{
    return size_t(static_cast<const char*>(member) - static_cast<const char*>(object));
}

// The returned buffer belongs to the caller, so the text is copied before corvid_free releases it.
// A null name becomes "(null)", which a failed comparison can print.
std::string TypeName(CorvidType* type)
{
    char* name = corvid_type_get_name(type);
    std::string result = name ? name : "(null)";
    corvid_free(name);
    return result;
}

TEST_F(CorvidMetadataTests, CoreAssembliesTakeTheFirstIndicesAndCorlibIsSeparate)
{
    CorvidAssembly* engine = corvid_domain_assembly_open(m_Domain, "OrreryEngine.dll");
    CorvidAssembly* core = corvid_domain_assembly_open(m_Domain, "OrreryEngine.CoreModule.dll");
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(core, nullptr);
    // The game assembly was added before these two, yet it gets index 2, so the order of the
    // AddAssembly calls does not decide the first two places.
    EXPECT_EQ(engine->index, 0);
    EXPECT_EQ(core->index, 1);
    EXPECT_EQ(corvid_domain_assembly_open(m_Domain, "Assembly-CSharp.dll")->index, 2);
    EXPECT_EQ(corvid_domain_assembly_open(m_Domain, "Missing.dll"), nullptr);
    EXPECT_STREQ(corvid_image_get_name(corvid_get_corlib()), "mscorlib.dll");
    EXPECT_NE(corvid_class_from_name(Image("OrreryEngine.dll"), "OrreryEngine", "RequireComponent"), nullptr);
}

TEST_F(CorvidMetadataTests, LookupIsExactAndCaseSensitive)
{
    EXPECT_NE(Class("Game", "Thing"), nullptr);
    EXPECT_EQ(Class("Game", "thing"), nullptr);
    EXPECT_EQ(Class("game", "Thing"), nullptr);
    // An empty namespace is matched as it stands and does not mean any namespace.
    EXPECT_EQ(Class("", "Thing"), nullptr);
    // The search stays inside the given image, although the class exists in another one.
    EXPECT_EQ(corvid_class_from_name(Image("OrreryEngine.dll"), "Game", "Thing"), nullptr);
    // Corlib: the classes the scripting layer looks up at start-up.
    const char* const systemNames[] = {"Object",
                                       "String",
                                       "Array",
                                       "Type",
                                       "Attribute",
                                       "Exception",
                                       "ValueType",
                                       "Enum",
                                       "Int32",
                                       "Single",
                                       "Double",
                                       "Boolean",
                                       "Char",
                                       "Byte",
                                       "SByte",
                                       "IntPtr",
                                       "Int16",
                                       "UInt16",
                                       "UInt32",
                                       "Int64",
                                       "UInt64",
                                       "DateTime",
                                       "IDisposable",
                                       "AttributeUsageAttribute",
                                       "NullReferenceException",
                                       "ArgumentException"};
    for (const char* name : systemNames)
        EXPECT_NE(corvid_class_from_name(corvid_get_corlib(), "System", name), nullptr) << name;
    EXPECT_NE(corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator"), nullptr);
    EXPECT_NE(corvid_class_from_name(corvid_get_corlib(), "System.Runtime.CompilerServices", "FixedBufferAttribute"),
              nullptr);
}

TEST_F(CorvidMetadataTests, FieldsComeInDeclarationOrderWithTheirObjectOffsets)
{
    CorvidClass* thing = Class("Game", "Thing");
    // A live object gives the offsets the C++ compiler chose, so the table below needs no
    // constants that depend on padding or pointer size.
    CorvidObject* object = corvid_object_new(thing);
    ASSERT_NE(object, nullptr);
    auto* native = static_cast<TestThing*>(object);

    struct Expected
    {
        const char* name;
        size_t offset;
        int32_t code;
    };
    // baseValue is missing on purpose: the walk covers the fields Thing itself declares and not
    // those of its parent. A uint8_t is reported as an unsigned byte, not as a boolean.
    const Expected expected[] = {
        {"flag", OffsetIn(native, &native->flag), corvid::kTypeU1},
        {"label", OffsetIn(native, &native->label), corvid::kTypeString},
        {"position", OffsetIn(native, &native->position), corvid::kTypeValueType},
        {"weight", OffsetIn(native, &native->weight), corvid::kTypeR8},
        {"payload", OffsetIn(native, &native->payload), corvid::kTypeObject},
    };
    // The walk starts from a null iterator, which each call moves on, and a null result ends it.
    void* iterator = nullptr;
    size_t index = 0;
    while (CorvidField* field = corvid_class_get_fields(thing, &iterator))
    {
        if (corvid_field_get_flags(field) & corvid::kFieldStatic)
            continue;
        // Must be a fatal check, since one field too many would index past the end of the table.
        ASSERT_LT(index, std::size(expected));
        EXPECT_STREQ(corvid_field_get_name(field), expected[index].name);
        EXPECT_EQ(corvid_field_get_offset(field), expected[index].offset) << expected[index].name;
        EXPECT_EQ(corvid_type_get_type(corvid_field_get_type(field)), expected[index].code) << expected[index].name;
        EXPECT_EQ(corvid_field_get_parent(field), thing);
        ++index;
    }
    // Catches fields missing at the end of the list, which the loop alone would not notice.
    EXPECT_EQ(index, std::size(expected));

    // The parent's field is found through the child and reports the parent.
    CorvidField* baseValue = corvid_class_get_field_from_name(thing, "baseValue");
    ASSERT_NE(baseValue, nullptr);
    // The first field of a class straight below Object sits right after the 16-byte object header.
    EXPECT_EQ(corvid_field_get_offset(baseValue), 16u);
    EXPECT_EQ(corvid_field_get_parent(baseValue), Class("Game", "Base"));
    // The mask keeps the access bits and drops the other flags, so the comparison does not depend
    // on them.
    EXPECT_EQ(corvid_field_get_flags(corvid_class_get_field_from_name(thing, "weight")) & corvid::kFieldAccessMask,
              uint32_t(corvid::kFieldPrivate));
    EXPECT_EQ(corvid_class_instance_size(thing), int32_t(sizeof(TestThing)));
}

TEST_F(CorvidMetadataTests, ValueTypeFieldsCountTheBoxHeader)
{
    CorvidClass* vector = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Vector3");
    ASSERT_NE(vector, nullptr);
    EXPECT_TRUE(corvid_class_is_valuetype(vector));
    // Three floats take 12 bytes, so a box takes 16 + 12 = 28. An array element has no header and
    // takes 12.
    EXPECT_EQ(corvid_class_instance_size(vector), int32_t(16 + sizeof(TestVector3)));
    EXPECT_EQ(corvid_class_array_element_size(vector), int32_t(sizeof(TestVector3)));
    EXPECT_EQ(corvid_field_get_offset(corvid_class_get_field_from_name(vector, "x")), 16u);
    // z is 8 bytes into the structure, and 16 + 8 = 24. Code that holds a bare value and not a box
    // must take the 16 off again.
    EXPECT_EQ(corvid_field_get_offset(corvid_class_get_field_from_name(vector, "z")), 24u);
    EXPECT_EQ(corvid_class_get_parent(vector), corvid_class_from_name(corvid_get_corlib(), "System", "ValueType"));
    EXPECT_TRUE(vector->IsPointerFree());

    CorvidClass* colour = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Colour");
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(corvid_class_is_enum(colour));
    EXPECT_EQ(corvid_type_get_type(corvid_class_enum_basetype(colour)), corvid::kTypeI4);
}

TEST_F(CorvidMetadataTests, ReferenceOffsetsCoverParentsValueFieldsAndNothingElse)
{
    CorvidClass* thing = Class("Game", "Thing");
    CorvidObject* object = corvid_object_new(thing);
    auto* native = static_cast<TestThing*>(object);
    std::vector<size_t> slots;
    // The visitor gets the address of each slot, not the object in it, so slots are reported here
    // even though both are still null.
    corvid::ForEachReferenceSlot(object, [&](corvid::Object** slot) { slots.push_back(OffsetIn(object, slot)); });
    // baseValue, flag, position and weight hold no references and must not show up. The slots are
    // expected in order of rising offset.
    EXPECT_EQ(slots, (std::vector<size_t>{OffsetIn(native, &native->label), OffsetIn(native, &native->payload)}));
    EXPECT_FALSE(thing->IsPointerFree());

    CorvidClass* named = Class("Game", "NamedValue");
    ASSERT_EQ(named->referenceOffsetCount, 1u);
    // Like the field offsets of a value type, this one counts the box header. With 8-byte pointers
    // the name is at 8 in the structure, which gives 24.
    EXPECT_EQ(named->referenceOffsets[0], 16u + offsetof(TestNamedValue, name));
    // Elements of an array of that value type: one slot per element.
    CorvidArray* array = corvid_array_new(named, 3);
    ASSERT_NE(array, nullptr);
    slots.clear();
    corvid::ForEachReferenceSlot(array, [&](corvid::Object** slot) { slots.push_back(OffsetIn(array, slot)); });
    const size_t stride = sizeof(TestNamedValue);
    const size_t name = offsetof(TestNamedValue, name);
    // Elements start at byte 32 of the array and have no headers of their own. With 8-byte
    // pointers the stride is 16 and the name is at 8, so the slots are 40, 56 and 72.
    EXPECT_EQ(slots, (std::vector<size_t>{32 + name, 32 + stride + name, 32 + 2 * stride + name}));
}

TEST_F(CorvidMetadataTests, MethodsAreListedInDeclarationOrderWithSignatures)
{
    CorvidClass* thing = Class("Game", "Thing");
    void* iterator = nullptr;
    std::vector<std::string> names;
    while (CorvidMethod* method = corvid_class_get_methods(thing, &iterator))
        names.push_back(corvid_method_get_name(method));
    // Fatal, because the checks below index into the list.
    ASSERT_GE(names.size(), 4u);
    // The function given to Constructor is listed under this name and not as Construct. It is
    // described before the other methods, so it comes first.
    EXPECT_EQ(names[0], ".ctor");
    EXPECT_EQ(names[1], "Describe");
    EXPECT_EQ(names[2], "Throw");

    CorvidMethod* scale = Method(thing, "Scale", -1);
    ASSERT_NE(scale, nullptr);
    EXPECT_FALSE(corvid_method_is_instance(scale));
    EXPECT_EQ(corvid_method_get_class(scale), thing);
    ASSERT_EQ(corvid_method_get_param_count(scale), 2);
    EXPECT_EQ(corvid_type_get_type(corvid_method_get_param(scale, 0)), corvid::kTypeR4);
    EXPECT_EQ(corvid_type_get_type(corvid_method_get_param(scale, 1)), corvid::kTypeR8);
    // Valid indices are 0 and 1; an index equal to the count gives null.
    EXPECT_EQ(corvid_method_get_param(scale, 2), nullptr);
    EXPECT_EQ(corvid_type_get_type(corvid_method_get_return_type(scale)), corvid::kTypeR4);

    CorvidMethod* increment = Method(thing, "Increment", 1);
    EXPECT_TRUE(corvid_type_is_byref(corvid_method_get_param(increment, 0)));
    // The ampersand marks a by-reference parameter. The type in front of it is still the plain
    // Int32.
    EXPECT_EQ(TypeName(corvid_method_get_param(increment, 0)), "System.Int32&");
    EXPECT_EQ(TypeName(corvid_method_get_param(Method(thing, "Count", 1), 0)), "System.Int32[]");
    EXPECT_EQ(corvid_type_get_type(corvid_method_get_param(Method(thing, "Count", 1), 0)), corvid::kTypeSzArray);
    // For an array type this gives the class of the elements, not the class of the array.
    EXPECT_EQ(corvid_type_get_class_or_element_class(corvid_method_get_param(Method(thing, "Count", 1), 0)),
              corvid_class_from_name(corvid_get_corlib(), "System", "Int32"));
    EXPECT_EQ(corvid_type_get_type(corvid_method_get_return_type(Method(thing, "Throw", 1))), corvid::kTypeVoid);
    EXPECT_TRUE(corvid_method_is_instance(Method(thing, "Throw", 1)));

    // Overloads: the first in declaration order for "any count", each by its count.
    EXPECT_EQ(corvid_method_get_param_count(Method(thing, "Overload", -1)), 1);
    EXPECT_EQ(corvid_method_get_param_count(Method(thing, "Overload", 2)), 2);
    // Neither overload takes three parameters, and the search through the parents finds nothing
    // either.
    EXPECT_EQ(Method(thing, "Overload", 3), nullptr);
    // The parent's method through the child.
    EXPECT_EQ(corvid_method_get_class(Method(Class("Game", "Leaf"), "SetBase", 1)), Class("Game", "Base"));
}

TEST_F(CorvidMetadataTests, AMethodReturningIEnumeratorIsACoroutine)
{
    CorvidClass* thing = Class("Game", "Thing");
    CorvidMethod* routine = Method(thing, "Routine", 0);
    ASSERT_NE(routine, nullptr);
    // The registration passes no such flag for Routine; it follows from the IEnumerator return
    // type. Describe, which returns a number, must not get it.
    EXPECT_TRUE(routine->kind & corvid::kMethodCoroutine);
    EXPECT_EQ(corvid_class_from_type(corvid_method_get_return_type(routine)),
              corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator"));
    EXPECT_FALSE(Method(thing, "Describe", 0)->kind & corvid::kMethodCoroutine);
}

TEST_F(CorvidMetadataTests, GenericDefinitionsAndInstancesCarryTheArityName)
{
    // The definition and its instance over Int32 have the same namespace and name. This lookup
    // gives the definition, and the instance is fetched through ClassOf below.
    CorvidClass* list = Class("System.Collections.Generic", "List`1");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(corvid_class_is_generic(list));
    EXPECT_FALSE(corvid_class_is_inflated(list));
    // The arity suffix is part of the name, so the bare form finds nothing.
    EXPECT_EQ(Class("System.Collections.Generic", "List"), nullptr);

    const corvid::Class* ints = corvid::ClassOf<TestListOfInt>::Get();
    ASSERT_NE(ints, nullptr);
    EXPECT_STREQ(corvid_class_get_name(const_cast<CorvidClass*>(ints)), "List`1");
    EXPECT_TRUE(corvid_class_is_inflated(const_cast<CorvidClass*>(ints)));
    // The instance points back to the same record the lookup by name returned.
    EXPECT_EQ(ints->genericDefinition, list);
    ASSERT_EQ(ints->genericArgumentCount, 1u);
    EXPECT_STREQ(ints->genericArguments[0]->name, "Int32");
    EXPECT_EQ(TypeName(corvid_class_get_type(const_cast<CorvidClass*>(ints))),
              "System.Collections.Generic.List`1<System.Int32>");
    // The backing array at 16 and the size at 24.
    EXPECT_EQ(corvid_field_get_offset(corvid_class_get_field_from_name(const_cast<CorvidClass*>(ints), "_items")), 16u);
    // The array pointer takes 8 bytes after the header: 16 + 8 = 24.
    EXPECT_EQ(corvid_field_get_offset(corvid_class_get_field_from_name(const_cast<CorvidClass*>(ints), "_size")), 24u);
}

TEST_F(CorvidMetadataTests, NestedClassesAreReachedThroughTheirDeclaringClass)
{
    CorvidClass* outer = Class("Game", "Outer");
    ASSERT_NE(outer, nullptr);
    // A nested class is kept out of the lookup by namespace and name, even when the namespace is
    // right.
    EXPECT_EQ(Class("Game", "Inner"), nullptr);
    void* iterator = nullptr;
    CorvidClass* inner = corvid_class_get_nested_types(outer, &iterator);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(corvid_class_get_name(inner), "Inner");
    EXPECT_EQ(corvid_class_get_declaring_type(inner), outer);
    // Outer has one nested class, so the second step of the walk ends it.
    EXPECT_EQ(corvid_class_get_nested_types(outer, &iterator), nullptr);
    // A slash, not a dot, stands between the declaring class and the nested one.
    EXPECT_EQ(TypeName(corvid_class_get_type(inner)), "Game.Outer/Inner");
}

TEST_F(CorvidMetadataTests, HierarchyInterfacesAndAttributes)
{
    CorvidClass* base = Class("Game", "Base");
    CorvidClass* thing = Class("Game", "Thing");
    CorvidClass* leaf = Class("Game", "Leaf");
    CorvidClass* counter = Class("Game", "Counter");
    CorvidClass* enumerator = corvid_class_from_name(corvid_get_corlib(), "System.Collections", "IEnumerator");
    CorvidClass* object = corvid_class_from_name(corvid_get_corlib(), "System", "Object");
    EXPECT_TRUE(corvid_class_is_subclass_of(leaf, base, false));
    // A class counts as a subclass of itself.
    EXPECT_TRUE(corvid_class_is_subclass_of(thing, thing, false));
    EXPECT_FALSE(corvid_class_is_subclass_of(base, thing, true));
    EXPECT_TRUE(corvid_class_has_parent(leaf, object));
    // The last argument decides whether interfaces count. Counter implements IEnumerator but does
    // not derive from it, so the answer changes with the flag on the next line.
    EXPECT_TRUE(corvid_class_is_subclass_of(counter, enumerator, true));
    EXPECT_FALSE(corvid_class_is_subclass_of(counter, enumerator, false));
    EXPECT_TRUE(corvid_class_is_interface(enumerator));
    EXPECT_TRUE(corvid_class_is_abstract(enumerator));
    EXPECT_EQ(corvid_class_get_parent(object), nullptr);
    EXPECT_STREQ(corvid_class_get_assemblyname(thing), "Assembly-CSharp.dll");

    CorvidClass* require = corvid_class_from_name(Image("OrreryEngine.dll"), "OrreryEngine", "RequireComponent");
    CorvidClass* attribute = corvid_class_from_name(corvid_get_corlib(), "System", "Attribute");
    EXPECT_TRUE(corvid_class_has_attribute(thing, require));
    EXPECT_TRUE(corvid_class_has_attribute(thing, attribute)); // by its base class
    // Attributes are not passed up: the one on Thing must not appear on its parent.
    EXPECT_FALSE(corvid_class_has_attribute(base, require));
    ASSERT_EQ(thing->attributeCount, 1u);
    // The class given as the attribute's argument is kept with it, so native code can read which
    // class is required.
    EXPECT_EQ(thing->attributes[0].typeValue, base);
    EXPECT_TRUE(corvid_field_has_attribute(corvid_class_get_field_from_name(thing, "label"), require));
    // flag is described just before label, so this shows that the attribute landed on one field
    // and did not spread to its neighbour.
    EXPECT_FALSE(corvid_field_has_attribute(corvid_class_get_field_from_name(thing, "flag"), require));
    EXPECT_TRUE(corvid_method_has_attribute(Method(thing, "Routine", 0), require));
}

// Appends each batch to the vector that was handed over as user data, so the result is right
// however many batches the objects arrive in.
void CollectReported(CorvidObject** objects, int32_t count, void* userData)
{
    auto* reported = static_cast<std::vector<CorvidObject*>*>(userData);
    reported->insert(reported->end(), objects, objects + count);
}

TEST_F(CorvidMetadataTests, StaticFieldsAreListedAndReferenceStaticsAreRoots)
{
    CorvidClass* thing = Class("Game", "Thing");
    CorvidField* shared = corvid_class_get_field_from_name(thing, "shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(corvid_field_get_flags(shared) & corvid::kFieldStatic);
    // The metadata points at the C++ variable itself, so native code and the runtime read and
    // write the same storage.
    EXPECT_EQ(shared->staticAddress, &TestThing::s_Shared);
    EXPECT_EQ(corvid_type_get_type(corvid_field_get_type(corvid_class_get_field_from_name(thing, "count"))),
              corvid::kTypeI4);
    // Statics take no room in instances and hold no instance reference slots.
    EXPECT_EQ(thing->referenceOffsetCount, 2u);

    // The static field is the path under test: the calculation starts from statics and must reach
    // this object through it.
    TestThing::s_Shared = corvid_object_new(Class("Game", "Leaf"));
    std::vector<CorvidObject*> reported;
    CorvidLivenessState* state = corvid_orrery_liveness_calculation_begin(Class("Game", "Leaf"), 16, &CollectReported,
                                                                          &reported, nullptr, nullptr);
    corvid_orrery_liveness_calculation_from_statics(state);
    corvid_orrery_liveness_calculation_end(state);
    // Comparing the whole vector also shows that the object is reported once and that nothing else
    // is.
    EXPECT_EQ(reported, std::vector<CorvidObject*>{TestThing::s_Shared});
    // The variable outlives the fixture, so it is cleared to keep an object of this run out of the
    // next one.
    TestThing::s_Shared = nullptr;
}

TEST_F(CorvidMetadataTests, TypeObjectsAreMadeOnceAndLeadBackToTheirClass)
{
    CorvidClass* thing = Class("Game", "Thing");
    CorvidReflectionType* type = corvid_type_get_object(corvid_class_get_type(thing));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(corvid_object_get_class(type), corvid_class_from_name(corvid_get_corlib(), "System", "Type"));
    // Without something that keeps the type object alive, it could be collected here, and the next
    // request would make another one at a different address.
    corvid_gc_collect(0);
    EXPECT_EQ(corvid_type_get_object(corvid_class_get_type(thing)), type);
    EXPECT_EQ(corvid_class_from_system_type(type), thing);
    EXPECT_EQ(corvid_class_from_system_type(nullptr), nullptr);
}

TEST_F(CorvidMetadataTests, AClassWithAnUndescribedMemberIsRefused)
{
    CorvidImage* game = Image("Assembly-CSharp.dll");
    // The member forgotten is left out, so the description does not account for the whole C++
    // class, and Register returns null.
    EXPECT_EQ(CORVID_CLASS(game, TestUndescribed, "Game", "Undescribed")
                  .Field("described", &TestUndescribed::described)
                  .Register(),
              nullptr);
    // A refused class leaves nothing behind under its name, which is also why the same name can be
    // tried again below.
    EXPECT_EQ(Class("Game", "Undescribed"), nullptr);
    // Out of declaration order is refused too.
    EXPECT_EQ(CORVID_CLASS(game, TestUndescribed, "Game", "Undescribed")
                  .Field("forgotten", &TestUndescribed::forgotten)
                  .Field("described", &TestUndescribed::described)
                  .Register(),
              nullptr);
    // Both members in declaration order: this succeeds under the name that was refused twice.
    EXPECT_NE(CORVID_CLASS(game, TestUndescribed, "Game", "Undescribed")
                  .Field("described", &TestUndescribed::described)
                  .Field("forgotten", &TestUndescribed::forgotten)
                  .Register(),
              nullptr);
    // A second class of the same name is refused.
    EXPECT_EQ(CORVID_CLASS(game, TestOuter, "Game", "Undescribed").Register(), nullptr);
}

TEST_F(CorvidMetadataTests, ClassesAndArrayClassesCanBeRegisteredFromSeveralThreads)
{
    const int kThreads = 4;
    const int kClassesPerThread = 50;
    // A deque does not move its elements when it grows at the end, so pointers from c_str() stay
    // valid. In a vector, short strings stored inside the string objects would move with them.
    std::deque<std::string> names; // the registry keeps the name pointers
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kClassesPerThread; ++i)
            names.push_back("Parallel" + std::to_string(t) + "_" + std::to_string(i));
    CorvidImage* game = Image("Assembly-CSharp.dll");
    CorvidClass* int32 = corvid_class_from_name(corvid_get_corlib(), "System", "Int32");
    // Sized in advance, and each thread writes its own element, so this needs no lock.
    std::vector<const corvid::Class*> arrayClasses(kThreads);
    std::vector<std::thread> threads;
    // The lambda takes t by value, because the loop changes the variable while earlier threads are
    // running.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kClassesPerThread; ++i)
                {
                    // Each thread has its own block of 50 names: t = 1 and i = 3 give index 53,
                    // "Parallel1_3". No two threads register the same name, so each registration
                    // should succeed.
                    CORVID_CLASS(game, TestOuter, "Parallel", names[size_t(t * kClassesPerThread + i)].c_str())
                        .Register();
                    // Mixes lookups with the registrations, so the class table is read while other
                    // threads add to it.
                    corvid_class_from_name(game, "Game", "Thing");
                }
                // The threads may all ask for the same array class at about the same time, and
                // they must end up with one shared record, which the last loop compares.
                arrayClasses[size_t(t)] = corvid_array_class_get(int32, 1);
            });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& name : names)
        EXPECT_NE(corvid_class_from_name(game, "Parallel", name.c_str()), nullptr) << name;
    for (const corvid::Class* arrayClass : arrayClasses)
        EXPECT_EQ(arrayClass, corvid_array_class_get(int32, 1));
}

TEST_F(CorvidMetadataTests, NestedClassesRegisteredWhileAnotherThreadWalksTheList)
{
    CorvidImage* game = Image("Assembly-CSharp.dll");
    // Each round grows a new declaring class's list through several sizes while
    // the reader walks it.
    const int kRounds = 12;
    const int kNested = 100;
    // One list holds both groups: the 12 holders are at 0 to 11 and the nested names at 12 to 111,
    // hence the index kRounds + i below.
    std::deque<std::string> names; // the registry keeps the name pointers
    for (int r = 0; r < kRounds; ++r)
        names.push_back("Holder" + std::to_string(r));
    for (int i = 0; i < kNested; ++i)
        names.push_back("Nested" + std::to_string(i));
    std::atomic<const corvid::Class*> walked{nullptr};
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader(
        [&]
        {
            // Relaxed: the flag only ends the loop; the walk's own loads order the list.
            while (!done.load(std::memory_order_relaxed))
            {
                // Pairs with the release store in the writing loop: a reader that sees the pointer
                // also sees the class record filled in before it was published.
                const corvid::Class* outer = walked.load(std::memory_order_acquire);
                void* iterator = nullptr;
                // Until the first holder is published outer is null, and the condition then ends
                // the walk at once.
                while (CorvidClass* nested =
                           outer ? corvid_class_get_nested_types(const_cast<CorvidClass*>(outer), &iterator) : nullptr)
                    if (corvid_class_get_declaring_type(nested) != outer ||
                        std::strncmp(corvid_class_get_name(nested), "Nested", 6) != 0)
                        bad.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (int r = 0; r < kRounds; ++r)
    {
        const corvid::Class* outer = CORVID_CLASS(game, TestOuter, "Walked", names[size_t(r)].c_str()).Register();
        ASSERT_NE(outer, nullptr);
        // Published before any nested class exists, so the reader can walk the list during its
        // whole growth.
        walked.store(outer, std::memory_order_release);
        // The same nested names come back in each round. They do not clash, because a nested class
        // belongs to its declaring class and not to the table of names.
        for (int i = 0; i < kNested; ++i)
            CORVID_CLASS(game, TestInner, "Walked", names[size_t(kRounds + i)].c_str())
                .NestedIn(outer)
                .Field("depth", &TestInner::depth)
                .Register();
        int count = 0;
        void* iterator = nullptr;
        while (corvid_class_get_nested_types(const_cast<CorvidClass*>(outer), &iterator))
            ++count;
        // The writer's own view must be complete: no entry may be lost when the list grows.
        EXPECT_EQ(kNested, count);
    }
    done.store(true, std::memory_order_relaxed);
    // After the join the reader can no longer touch the counters or the names, so the final check
    // sees the finished count.
    reader.join();
    EXPECT_EQ(0, bad.load());
}

TEST_F(CorvidMetadataTests, EnumsListTheirNamedValuesAsLiteralStatics)
{
    CorvidClass* colour = corvid_class_from_name(Image("OrreryEngine.CoreModule.dll"), "OrreryEngine", "Colour");
    ASSERT_NE(colour, nullptr);
    struct Expected
    {
        const char* name;
        int32_t value;
    };
    const Expected expected[] = {{"Red", 0}, {"Green", 1}, {"Blue", 2}};
    std::vector<std::string> seen;
    void* iterator = nullptr;
    while (CorvidField* field = corvid_class_get_fields(colour, &iterator))
    {
        const uint32_t flags = corvid_field_get_flags(field);
        // An enum has one instance field, which holds the value itself. It is checked by name and
        // kept out of the list of named values.
        if (!(flags & corvid::kFieldStatic))
        {
            EXPECT_STREQ("value__", corvid_field_get_name(field));
            continue;
        }
        EXPECT_EQ(corvid::kFieldLiteral, flags & corvid::kFieldLiteral);
        // A named value has the enum as its type, not the underlying Int32.
        EXPECT_EQ(colour, corvid_class_from_type(corvid_field_get_type(field)));
        // -1 is not one of the enum's values, so a read that reports success without writing would
        // show in the comparison.
        int32_t value = -1;
        ASSERT_TRUE(corvid_field_static_get_value(field, &value));
        seen.push_back(std::string(corvid_field_get_name(field)) + "=" + std::to_string(value));
    }
    std::vector<std::string> wanted;
    for (const Expected& e : expected)
        wanted.push_back(std::string(e.name) + "=" + std::to_string(e.value));
    // Compares names, values and order in one step, for example "Green=1" in second place.
    EXPECT_EQ(wanted, seen);
    CorvidField* instanceField = corvid_class_get_field_from_name(colour, "value__");
    int32_t unused = 0;
    // An instance field has no value outside an object, so the read reports false.
    EXPECT_FALSE(corvid_field_static_get_value(instanceField, &unused));
}

TEST_F(CorvidMetadataTests, ParametersCarryTheirNamesWhereTheClassGivesThem)
{
    CorvidMethod* setBase = Method(Class("Game", "Base"), "SetBase", 1);
    ASSERT_NE(setBase, nullptr);
    EXPECT_STREQ("value", corvid_method_get_param_name(setBase, 0));
    // SetBase has one parameter, so index 1 is just past the end and -1 is before the start. Both
    // give null, the same answer as for a parameter without a name.
    EXPECT_EQ(nullptr, corvid_method_get_param_name(setBase, 1));
    EXPECT_EQ(nullptr, corvid_method_get_param_name(setBase, -1));
    CorvidMethod* scale = Method(Class("Game", "Thing"), "Scale", 2);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(nullptr, corvid_method_get_param_name(scale, 0)); // not named
}

TEST(CorvidStartTests, AStartWithoutTheCoreAssembliesFails)
{
    // Runs without the fixture, so entries from elsewhere are dropped first.
    corvid::ClearAssemblies();
    corvid::AddAssembly("OrreryEngine.dll", [](corvid::Image*) {});
    // The core module is missing, so the start fails. The next two checks show that neither a
    // domain nor corlib is left from the attempt.
    EXPECT_EQ(corvid_init("CORVID Root Domain"), nullptr);
    EXPECT_EQ(corvid_domain_get(), nullptr);
    EXPECT_EQ(corvid_get_corlib(), nullptr);

    // The failed start keeps the list of assemblies, so the first entry is still there and the
    // second one is refused.
    EXPECT_FALSE(corvid::AddAssembly("OrreryEngine.dll", [](corvid::Image*) {})); // a name only once
    corvid::AddAssembly("OrreryEngine.CoreModule.dll", [](corvid::Image*) {});
    // A failed start does not block a later one: with both core assemblies present the same call
    // succeeds.
    CorvidDomain* domain = corvid_init("CORVID Root Domain");
    EXPECT_NE(domain, nullptr);
    EXPECT_EQ(corvid_domain_get(), domain);
    corvid_shutdown();
    EXPECT_EQ(corvid_domain_get(), nullptr);
    corvid::ClearAssemblies();
}

TEST(CorvidStartTests, AClassFailingToRegisterFailsTheStart)
{
    AddTestAssemblies();
    // None of TestUndescribed's fields are described, so Register refuses the class. The three
    // good assemblies do not save the start.
    corvid::AddAssembly("Broken.dll", [](corvid::Image* image)
                        { CORVID_CLASS(image, TestUndescribed, "Game", "Undescribed").Register(); });
    EXPECT_EQ(corvid_init("CORVID Root Domain"), nullptr);
    EXPECT_EQ(corvid::ClassOf<TestThing>::Get(), nullptr); // nothing half-started is left
    corvid::ClearAssemblies();
}

TEST(CorvidStartTests, TheRuntimeStartsAgainAfterShutdown)
{
    AddTestAssemblies();
    ASSERT_NE(corvid_init("first"), nullptr);
    // Made in the first run and looked at in the second, to show that an object and its class
    // record can still be read after a restart.
    CorvidObject* survivor = corvid_object_new(const_cast<CorvidClass*>(corvid::ClassOf<TestThing>::Get()));
    uint32_t handle = corvid_gchandle_new(survivor, 1);
    corvid_shutdown();
    EXPECT_EQ(corvid::ClassOf<TestThing>::Get(), nullptr);
    ASSERT_NE(corvid_init("second"), nullptr);
    const corvid::Class* thing = corvid::ClassOf<TestThing>::Get();
    ASSERT_NE(thing, nullptr);
    // Pointers to class records must not be carried from one run to the next for comparison, since
    // the same class gets a different address after a restart.
    EXPECT_NE(thing, survivor->klass); // a new class record; the old one stays valid
    EXPECT_STREQ(survivor->klass->name, "Thing");
    // The handle was made in the first run and is released in the second, so handles stay usable
    // across a shutdown.
    corvid_gchandle_free(handle);
    corvid_shutdown();
    corvid::ClearAssemblies();
}
} // namespace
} // namespace corvid_meta_test
