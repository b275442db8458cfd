// Services the bindings and engine code use: marshalling of internal-call
// arguments, method lookup, managed arrays and collection classes, component
// search into lists and its fast path, and the object and game-object bindings
// (clone with a parent, placed instantiation, tags, hide flags, kept objects).
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Bridge/Marshalling.h"
#include "Runtime/Scripting/Bridge/ScriptingProfiler.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/corvid.h"

#include <functional>
#include <string>

namespace scripting_services_tests
{

// The cast converts nothing: the bridge's array pointer and the corvid array share one address, so
// a test can fill the array through corvid and pass it to the bridge.
template <class T> ScriptingArrayPtr NewArray(uintptr_t length)
{
    return reinterpret_cast<ScriptingArrayPtr>(corvid::NewArray<T>(length));
}

ScriptingObjectPtr Wrap(Object* object)
{
    return Scripting::ScriptingWrapperFor(object);
}

// The cast is unchecked, so the caller must name the wrapper's managed class or one of its bases,
// as with Component for a Transform.
template <class T> T* Managed(Object* object)
{
    return reinterpret_cast<T*>(Wrap(object));
}

// Empty on purpose: it gives these tests a suite name of their own while the helpers stay in the
// shared fixture.
class ScriptingServicesTests : public ScriptingLogFixture
{
};

// The view is tested in both directions: 7 is stored through the managed array and read from the
// view, then 2 is stored through the view and read from the managed array.
TEST_F(ScriptingServicesTests, ArrayViewsAreTheManagedStorageAndRefuseOtherElementLayouts)
{
    corvid::ArrayOf<OrreryEngine::Matrix4x4>* matrices = corvid::NewArray<OrreryEngine::Matrix4x4>(3);
    matrices->Data()[2].m00 = 7.0f;
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(matrices);
    {
        // The marshaller and the view live in an inner scope so that both are gone before the
        // managed array is read again below.
        Marshalling::ArrayMarshaller<Matrix4x4f> marshaller(array);
        dynamic_array<Matrix4x4f> view = marshaller.ToContainer();
        ASSERT_EQ(3u, view.size());
        // Equal contents would also pass for a copy, so the addresses are compared. The view must
        // not own this memory either, or its destructor would free storage that belongs to the
        // managed heap.
        EXPECT_EQ(static_cast<void*>(matrices->Data()), static_cast<void*>(view.data()));
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(7.0f, view[2].m_Data[0]);
        view[0].m_Data[0] = 2.0f; // writes reach the managed array
    }
    EXPECT_EQ(2.0f, matrices->Data()[0].m00);
    EXPECT_EQ(7.0f, matrices->Data()[2].m00); // the view's destruction freed nothing
    // A null array and an array of length zero both become an empty container, and neither raises.
    EXPECT_TRUE(Marshalling::ArrayMarshaller<Matrix4x4f>(nullptr).ToContainer().empty());
    EXPECT_TRUE(Marshalling::ArrayMarshaller<float>(NewArray<float>(0)).ToContainer().empty());

    // Element layouts a view must not read as the native element.
    struct Refusal
    {
        const char* what;
        std::function<void()> view;
    };
    // Element size alone cannot decide these cases. On a 64-bit target a string reference and a
    // uint64_t both take 8 bytes, so the check must also tell references from values. An int32_t
    // and a float both take 4 bytes, and that pair is refused by the element class given as the
    // second argument.
    const Refusal refusals[] = {
        {"smaller elements", [] { Marshalling::ArrayMarshaller<Matrix4x4f>(NewArray<float>(3)).ToContainer(); }},
        {"larger elements", [] { Marshalling::ArrayMarshaller<float>(NewArray<double>(3)).ToContainer(); }},
        {"references as values",
         [] { Marshalling::ArrayMarshaller<uint64_t>(NewArray<corvid::String*>(3)).ToContainer(); }},
        {"values as references",
         [] { Marshalling::ArrayMarshaller<ScriptingObjectPtr>(NewArray<int64_t>(3)).ToContainer(); }},
        {"another element class", [] {
             Marshalling::ArrayMarshaller<int32_t>(NewArray<float>(3), GetCommonScriptingClasses().int32).ToContainer();
         }}};
    for (const Refusal& refusal : refusals)
        EXPECT_EQ("ArgumentException", Raised(refusal.view)) << refusal.what;
    // The control for the last refusal: with the same class argument, an array that really holds
    // int32 is accepted and keeps its length of 3.
    EXPECT_EQ(3u, Marshalling::ArrayMarshaller<int32_t>(NewArray<int32_t>(3), GetCommonScriptingClasses().int32)
                      .ToContainer()
                      .size());
}

TEST_F(ScriptingServicesTests, StringsAreConvertedOnceAndNullIsTheEmptyText)
{
    ScriptingStringPtr text = scripting_string_new("hé");
    Marshalling::StringMarshaller marshaller(text);
    EXPECT_FALSE(marshaller.IsNull());
    EXPECT_EQ(core::string("hé"), marshaller.Get());
    EXPECT_EQ(marshaller.c_str(), marshaller.c_str()); // converted once, the same text afterwards
    Marshalling::StringMarshaller none(nullptr);
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(core::string(), none.Get());
    // A null string reads as length zero and empty text here, so internal calls that take one need
    // no null check before these two methods.
    EXPECT_EQ(0, ICallString(nullptr).Utf16CodeUnits());
    EXPECT_EQ(core::string(), ICallString(nullptr).ToUTF8());
    // The accented letter is one UTF-16 unit but two bytes in UTF-8, so 2 shows that units are
    // counted and not the 3 bytes of the converted text.
    EXPECT_EQ(2, ICallString(text).Utf16CodeUnits());
}

TEST_F(ScriptingServicesTests, ReceiversOfTheWrongTypeOrDeadRaiseNullReference)
{
    GameObject* go = NewGameObject("receiver");
    ScriptingObjectPtr wrapper = Wrap(go);
    EXPECT_EQ(go, &ScriptingObjectOfType<GameObject>(wrapper).GetReference());
    // GetPtr answers a type mismatch with null, while GetReference raises for the same wrapper.
    // Code that can go on without the object uses the first, code that cannot uses the second.
    EXPECT_EQ(nullptr, ScriptingObjectOfType<Transform>(wrapper).GetPtr());
    // Starts with a text that no exception gives, so the empty message checked below must have
    // been written by Raised.
    std::string message = "unset";
    EXPECT_EQ("NullReferenceException",
              Raised([&] { ScriptingObjectOfType<Transform>(wrapper).GetReference(); }, &message));
    EXPECT_EQ("", message);
    DestroyObjectHighLevel(go);
    // The managed wrapper outlives the native object. The arrow operator has to notice that and
    // raise before GetName runs on freed memory.
    EXPECT_EQ("NullReferenceException", Raised([&] { ScriptingObjectOfType<GameObject>(wrapper)->GetName(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { ScriptingObjectOfType<GameObject>(nullptr).GetReference(); }));
}

TEST_F(ScriptingServicesTests, MethodLookupsSearchTheRightClasses)
{
    ScriptingClassPtr alpha = GameClass("Alpha");
    ScriptingClassPtr child = GameClass("AlphaChild");
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    ScriptingMethodPtr awake = scripting_class_get_method_from_name(alpha, "Awake", 0);
    ASSERT_NE(nullptr, awake);
    // AlphaChild has no Awake of its own, so this lookup has to climb to Alpha and returns the
    // very same method pointer.
    EXPECT_EQ(awake, Scripting::GetMethod(child, "Awake"));
    EXPECT_EQ(awake, Scripting::GetMethod("Game.dll", "Game", "AlphaChild", "Awake"));
    // An unknown class name and a null class both end in a null method, without an exception.
    EXPECT_EQ(nullptr, Scripting::GetMethod("Game.dll", "Game", "NoSuchClass", "Awake"));
    EXPECT_EQ(nullptr, Scripting::GetMethod(nullptr, "Awake"));
    // The three options part the lookup: limited to the child itself it finds nothing, limited to
    // instance methods it still reaches the inherited Awake, and limited to static methods it
    // rejects it.
    EXPECT_EQ(nullptr, Scripting::GetMethodWithSearchOptions(child, "Awake", kThisClassOnly));
    EXPECT_EQ(awake, Scripting::GetMethodWithSearchOptions(child, "Awake", kInstanceMethodsOnly));
    EXPECT_EQ(nullptr, Scripting::GetMethodWithSearchOptions(child, "Awake", kStaticMethodsOnly));

    // Each class by itself, stopping before the stop class; the first is always searched.
    EXPECT_EQ(awake, Scripting::GetOverrideMethodOnly("Awake", child, core.monoBehaviour));
    // With Alpha as the stop class the search covers AlphaChild alone and misses Awake. In the
    // next check Alpha is both start and stop, and is searched all the same.
    EXPECT_EQ(nullptr, Scripting::GetOverrideMethodOnly("Awake", child, alpha));
    EXPECT_EQ(awake, Scripting::GetOverrideMethodOnly("Awake", alpha, alpha));
    // Invoke belongs to MonoBehaviour. Stopping at MonoBehaviour leaves that class out and gives
    // null; stopping one step higher, at Behaviour, takes it in.
    EXPECT_EQ(nullptr, Scripting::GetOverrideMethodOnly("Invoke", alpha, core.monoBehaviour));
    EXPECT_NE(nullptr, Scripting::GetOverrideMethodOnly("Invoke", alpha, core.behaviour));

    EXPECT_EQ(child, Scripting::GetFirstNonGenericParentClass(child, nullptr));
    ScriptingClassPtr listOfInt =
        reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<corvid::List<int32_t>>::Get()));
    // The stop class ends the walk even when it is generic itself, so List<int> comes back
    // unchanged. With no stop class the walk goes on up to a base that is not generic.
    EXPECT_EQ(listOfInt, Scripting::GetFirstNonGenericParentClass(listOfInt, listOfInt));
    EXPECT_FALSE(scripting_class_is_generic(Scripting::GetFirstNonGenericParentClass(listOfInt, nullptr)));
}

TEST_F(ScriptingServicesTests, ArrayElementsAreSetInPlaceAndOutOfRangeIndicesAreRefused)
{
    ScriptingObjectPtr objects[2] = {ToScriptingObject(scripting_string_new("a")),
                                     ToScriptingObject(scripting_string_new("b"))};
    ScriptingArrayPtr array =
        Scripting::CreateScriptingArrayFromScriptingObjects(objects, 2, GetCommonScriptingClasses().string);
    ASSERT_EQ(2, Scripting::GetScriptingArraySize(array));
    // The elements are the same references that were passed in, not copies of the strings.
    EXPECT_EQ(objects[1], Scripting::GetScriptingArrayObjectElementNoRefImpl(array, 1));
    ScriptingStringPtr replacement = scripting_string_new("c");
    Scripting::SetScriptingArrayStringElementImpl(array, 0, replacement);
    EXPECT_EQ(replacement, *Scripting::GetScriptingArrayStringElementImpl(array, 0));
    Scripting::SetScriptingArrayObjectElementImpl(array, 1, nullptr);
    EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementNoRefImpl(array, 1));
    EXPECT_EQ(0, Scripting::GetScriptingArraySize(nullptr));

    // The array holds two elements, so -1 lies just below the range, 2 is the first index past it
    // and 1000 is far outside.
    for (int index : {-1, 2, 1000})
    {
        // Cleared on each pass so that the count below covers one index alone.
        Logged().clear();
        // This is the old "a", which element 0 no longer holds, so a stray write to that element
        // would show in the check after the loop.
        Scripting::SetScriptingArrayObjectElementImpl(array, index, objects[0]);
        EXPECT_EQ(nullptr, Scripting::GetScriptingArrayObjectElementImpl(array, index));
        // The refused write and the refused read must leave two log entries between them; neither
        // raises an exception.
        EXPECT_EQ(2u, Logged().size()) << index;
    }
    EXPECT_EQ(replacement, *Scripting::GetScriptingArrayStringElementImpl(array, 0)); // nothing else was written
}

TEST_F(ScriptingServicesTests, GenericCollectionsAreRecognisedByNameInTheClassLibrary)
{
    ScriptingClassPtr list =
        reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<corvid::List<float>>::Get()));
    ScriptingClassPtr dictionary = reinterpret_cast<ScriptingClassPtr>(
        const_cast<corvid::Class*>(corvid::ClassOf<corvid::Dictionary<int32_t, float>>::Get()));
    EXPECT_TRUE(Scripting::IsSystemCollectionsGenericList(list));
    EXPECT_FALSE(Scripting::IsSystemCollectionsGenericList(dictionary));
    EXPECT_TRUE(Scripting::IsSystemCollectionsGenericDictionary(dictionary));
    // A script class from the game assembly is the negative case, next to a collection of the
    // other kind.
    EXPECT_FALSE(Scripting::IsSystemCollectionsGenericDictionary(GameClass("Alpha")));
    ScriptingFieldPtr items = Scripting::BackingArrayFieldForListOfT(list);
    ASSERT_NE(nullptr, items);
    EXPECT_EQ(16u, scripting_field_get_offset(items));
    // Asking for the list's backing array on another collection gives null, so callers must test
    // the result before they use its offset.
    EXPECT_EQ(nullptr, Scripting::BackingArrayFieldForListOfT(dictionary));

    // The field is a plain int, not an enum. The function does not test for that; it builds the
    // text from the field's type, its name and its class, the class without a namespace.
    ScriptingFieldPtr ticks = scripting_class_get_field_from_name(GameClass("Invoker"), "ticks");
    EXPECT_EQ(core::string("Unsupported enum type 'System.Int32' used for field 'ticks' in class 'Invoker'"),
              Scripting::ErrorMessageForUnsupportedEnumField(ticks));
}

TEST_F(ScriptingServicesTests, SearchesIntoAListReuseItsArrayUnlessTooShort)
{
    GameObject* go = NewGameObject("listed");
    for (int i = 0; i < 3; ++i)
        AddScript(*go, "Alpha");
    typedef corvid::List<OrreryEngine::Component*> ComponentList;
    // A capacity of 10 holds the 3 matches of the first search but not the 12 of the second, which
    // gives one case for each branch.
    ComponentList* list = ComponentList::New(10);
    // The list starts with one element, so a count of 3 after the search shows that old contents
    // are replaced. Appending would give 4.
    list->Add(nullptr);
    corvid::Object* array = corvid::ToObject(list->m_Items);
    const int32_t version = list->m_Version;
    Scripting::GetComponentsArgs args;
    args.gameObject = go;
    args.type = scripting_class_get_object(GameClass("Alpha"));
    args.firstOnly = false;
    args.typedArray = false;
    args.resultList = reinterpret_cast<ScriptingObjectPtr>(list);
    // With a result list set, the matches go into the list and the return value is null, so
    // callers must not read the return value as "nothing found".
    EXPECT_EQ(nullptr, Scripting::GetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(3, list->Count());
    EXPECT_EQ(array, corvid::ToObject(list->m_Items));
    // The array stays the same, so the version is what shows that the list's contents have
    // changed.
    EXPECT_NE(version, list->m_Version);
    // The transform is the component at index 0, so the first Alpha sits at index 1 and must come
    // first in the list.
    EXPECT_EQ(reinterpret_cast<corvid::Object*>(Wrap(&go->GetComponentAtIndex(1))), list->Get(0));

    // Nine more make 3 + 9 = 12 matches, two more than the array can hold.
    for (int i = 0; i < 9; ++i)
        AddScript(*go, "Alpha");
    EXPECT_EQ(nullptr, Scripting::GetComponentsOfTypeFromGameObject(args));
    EXPECT_EQ(12, list->Count());
    // The new array is sized to the matches, 12, with no spare room as growth by doubling would
    // leave.
    EXPECT_EQ(12, list->Capacity());
    EXPECT_NE(array, corvid::ToObject(list->m_Items));

    // A list of a narrower class than the matches is refused.
    corvid::List<corvid::String*>* strings = corvid::List<corvid::String*>::New();
    args.resultList = reinterpret_cast<ScriptingObjectPtr>(strings);
    EXPECT_EQ("ArgumentException", Raised([&] { Scripting::GetComponentsOfTypeFromGameObject(args); }));
    // The refusal has to come before anything is stored, or the string list would hold references
    // to components.
    EXPECT_EQ(0, strings->Count());

    // The script API form: all components of the component's game object, untyped.
    OrreryEngine::Component* component = Managed<OrreryEngine::Component>(go->QueryTransform());
    ComponentList* all = ComponentList::New();
    component->GetComponents(OrreryEngine::TypeOf<OrreryEngine::Component>(), corvid::ToObject(all));
    // The 12 Alpha scripts and the transform make 13. The call is made on the transform, yet it
    // searches the whole game object.
    EXPECT_EQ(13, all->Count());
}

TEST_F(ScriptingServicesTests, TheFastPathFindsEngineTypesAndFallsBackForScripts)
{
    GameObject* go = NewGameObject("fast", false);
    MonoBehaviour* child = AddScript(*go, "AlphaChild");
    OrreryEngine::GameObject* managed = Managed<OrreryEngine::GameObject>(go);
    EXPECT_EQ(reinterpret_cast<OrreryEngine::Transform*>(Wrap(go->QueryTransform())),
              managed->GetComponentOfType<OrreryEngine::Transform>());
    // The object carries an AlphaChild and the search asks for Alpha, so a component of a derived
    // class must match.
    EXPECT_EQ(child->GetInstance(), Scripting::GetComponentsOfTypeFromGameObjectFastPath(
                                        *go, scripting_class_get_object(GameClass("Alpha"))));
    EXPECT_EQ(reinterpret_cast<corvid::Object*>(child->GetInstance()),
              reinterpret_cast<corvid::Object*>(managed->GetComponentOfType<OrreryEngine::MonoBehaviour>()));
    // ScriptableObject is not a component class, so nothing on a game object can match; the answer
    // is null and not an exception.
    EXPECT_EQ(nullptr, managed->GetComponentOfType<OrreryEngine::ScriptableObject>());
    OrreryEngine::Component* transform = Managed<OrreryEngine::Component>(go->QueryTransform());
    // Transform does not derive from Behaviour, so the script is the one match even though the
    // call starts from the transform.
    EXPECT_EQ(reinterpret_cast<corvid::Object*>(child->GetInstance()),
              reinterpret_cast<corvid::Object*>(transform->GetComponentOfType<OrreryEngine::Behaviour>()));
    EXPECT_EQ("ArgumentException", Raised([&] { Scripting::GetComponentsOfTypeFromGameObjectFastPath(*go, nullptr); }));
    // Destroying the game object takes its transform with it, so both managed references below now
    // point at wrappers without a native object.
    DestroyObjectHighLevel(go);
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->GetComponentOfType<OrreryEngine::Transform>(); }));
    EXPECT_EQ("NullReferenceException", Raised([&] { transform->GetComponentOfType<OrreryEngine::Transform>(); }));
}

TEST_F(ScriptingServicesTests, TagsFindActiveTaggedObjectsOnly)
{
    TagManager* tags = GetTagManager();
    // The manager is held in a context that outlasts this test, so one is made and registered only
    // when none is there yet.
    if (!tags)
    {
        tags = Object::Produce<TagManager>();
        tags->RegisterDefaultTagsAndLayerMasks();
        SetManagerPtrInContext(ManagerContext::kTagManager, tags);
    }
    GameObject* first = NewGameObject("first");
    GameObject* hidden = NewGameObject("hidden", false);
    GameObject* second = NewGameObject("second");
    NewGameObject("plain");
    for (GameObject* go : {first, hidden, second})
        go->SetTag(TagManager::kPlayerTag);
    corvid::Array* found = OrreryEngine::GameObject::FindGameObjectsWithTag(corvid::NewString("Player"));
    ASSERT_NE(nullptr, found);
    ASSERT_EQ(2u, found->length);
    const corvid::Object* firstWrapper = reinterpret_cast<corvid::Object*>(Wrap(first));
    const corvid::Object* secondWrapper = reinterpret_cast<corvid::Object*>(Wrap(second));
    corvid::Object** elements = static_cast<corvid::Object**>(found->RawData());
    // The order of the results is not promised, so both orders pass. Together with the length of 2
    // this still rules out the inactive object and the untagged one.
    EXPECT_TRUE((elements[0] == firstWrapper && elements[1] == secondWrapper) ||
                (elements[0] == secondWrapper && elements[1] == firstWrapper));
    // A defined tag that no object carries gives an empty array, not null, so callers can read the
    // length directly.
    EXPECT_EQ(0u, OrreryEngine::GameObject::FindGameObjectsWithTag(corvid::NewString("Finish"))->length);
    // The object "plain" exists and was given no tag, yet a search for Untagged does not return
    // it.
    EXPECT_EQ(0u, OrreryEngine::GameObject::FindGameObjectsWithTag(corvid::NewString("Untagged"))->length);

    struct Case
    {
        // A null here is passed on as a null managed string, while "" becomes a real empty string.
        // Both must raise the same error, unlike a tag that has a name but is not defined.
        const char* tag;
        const char* raised;
        const char* message;
    };
    const Case cases[] = {{nullptr, "ArgumentException", "Tag: tag name is null or empty."},
                          {"", "ArgumentException", "Tag: tag name is null or empty."},
                          {"Nobody", "OrreryException", "Tag: Nobody is not defined."}};
    for (const Case& c : cases)
    {
        std::string message;
        EXPECT_EQ(
            c.raised,
            Raised([&]
                   { OrreryEngine::GameObject::FindGameObjectsWithTag(c.tag ? corvid::NewString(c.tag) : nullptr); },
                   &message));
        EXPECT_EQ(c.message, message);
    }
}

TEST_F(ScriptingServicesTests, ClonesTakeTheirParentAndPlacedInstancesTheirPose)
{
    GameObject* holder = NewGameObject("holder");
    GameObject* prefab = NewGameObject("prefab");
    OrreryEngine::Object* source = Managed<OrreryEngine::Object>(prefab);
    OrreryEngine::Transform* parent = Managed<OrreryEngine::Transform>(holder->QueryTransform());
    OrreryEngine::Object* clone = OrreryEngine::Object::InstantiateWithParent(source, parent, false);
    // The call returns a managed wrapper, so the native object is fetched from its cached pointer.
    // The checked cast gives null if the clone is not a GameObject, and the assertion stops the
    // test before it is used.
    GameObject* native = dynamic_pptr_cast<GameObject*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(clone)));
    ASSERT_NE(nullptr, native);
    // Objects made without the fixture's helpers are added to its list by hand, as instance ids.
    // An id can still be looked up after the object is gone, where a stored pointer would dangle.
    m_Made.push_back(native->GetInstanceID());
    EXPECT_EQ(holder->QueryTransform(), native->QueryTransform()->GetParent());
    // A null parent clones without one.
    OrreryEngine::Object* loose = OrreryEngine::Object::InstantiateWithParent(source, nullptr, true);
    GameObject* looseNative = dynamic_pptr_cast<GameObject*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(loose)));
    ASSERT_NE(nullptr, looseNative);
    m_Made.push_back(looseNative->GetInstanceID());
    EXPECT_EQ(nullptr, looseNative->QueryTransform()->GetParent());

    OrreryEngine::Vector3 position;
    position.x = 1.0f;
    position.y = 2.0f;
    position.z = 3.0f;
    OrreryEngine::Quaternion rotation;
    rotation.w = 1.0f;
    OrreryEngine::Object* placed = OrreryEngine::Object::InstantiateAt(source, position, rotation);
    GameObject* placedNative = dynamic_pptr_cast<GameObject*>(
        Scripting::GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(placed)));
    ASSERT_NE(nullptr, placedNative);
    m_Made.push_back(placedNative->GetInstanceID());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), placedNative->QueryTransform()->GetPosition());

    // A ScriptableObject has no transform, so there is nothing to place; it serves below as the
    // live source that InstantiateAt must refuse.
    OrreryEngine::Object* settings =
        reinterpret_cast<OrreryEngine::Object*>(OrreryEngine::ScriptableObject::CreateInstance(
            reinterpret_cast<corvid::ReflectionType*>(scripting_class_get_object(GameClass("Settings")))));
    ASSERT_NE(nullptr, settings);
    m_Made.push_back(Scripting::GetInstanceIDFor(reinterpret_cast<ScriptingObjectPtr>(settings)));
    EXPECT_EQ("ArgumentException", Raised([&] { OrreryEngine::Object::InstantiateAt(settings, position, rotation); }));
    // A null source is an error, whereas a null parent, as used above, is an accepted value.
    EXPECT_EQ("ArgumentException", Raised([&] { OrreryEngine::Object::InstantiateWithParent(nullptr, parent, true); }));
    EXPECT_EQ("ArgumentException", Raised([&] { OrreryEngine::Object::InstantiateAt(nullptr, position, rotation); }));
    // The managed parent reference stays non-null after this, so the next call passes a wrapper
    // whose transform is dead, a different case from a null parent.
    DestroyObjectHighLevel(holder);
    // The parent is dead: a plain clone.
    EXPECT_EQ("", Raised([&] { OrreryEngine::Object::InstantiateWithParent(source, parent, true); }));
}

TEST_F(ScriptingServicesTests, HideFlagsAndKeptObjectsReachTheNativeObject)
{
    GameObject* go = NewGameObject("flagged");
    OrreryEngine::Object* managed = Managed<OrreryEngine::Object>(go);
    managed->set_hideFlags(Object::kHideAndDontSave);
    EXPECT_EQ(Object::kHideAndDontSave, go->GetHideFlags());
    DestroyObjectHighLevel(go);
    // Setting flags on a dead object raises, while DontDestroyOnLoad lets the same dead wrapper
    // pass in silence.
    EXPECT_EQ("NullReferenceException", Raised([&] { managed->set_hideFlags(0); }));
    // A dead or null object is not kept, and nothing is raised.
    EXPECT_EQ("", Raised([&] { OrreryEngine::Object::DontDestroyOnLoad(managed); }));
    EXPECT_EQ("", Raised([&] { OrreryEngine::Object::DontDestroyOnLoad(nullptr); }));
}
// The liveness callbacks are plain function pointers and cannot capture, so they record into
// globals. A test that uses them must clear both first.
std::vector<ScriptingObjectPtr> g_Live;
std::vector<std::string> g_WorldEvents;

// Appends and does not assign, so the result is complete even if the walk reports its objects in
// several calls.
void ReportLive(ScriptingObjectPtr* objects, int count, void*)
{
    g_Live.insert(g_Live.end(), objects, objects + count);
}
void WorldStopped()
{
    g_WorldEvents.push_back("stopped");
}
void WorldStarted()
{
    g_WorldEvents.push_back("started");
}

TEST_F(ScriptingServicesTests, TheLivenessWalkStopsTheWorldThenStartsItAndReportsReachableWrappers)
{
    GameObject* go = NewGameObject("reachable");
    ScriptingObjectPtr wrapper = Wrap(go);
    g_Live.clear();
    g_WorldEvents.clear();
    // Stop-world callback fifth, start-world callback sixth.
    ScriptingLivenessState* state = scripting_liveness_calculation_begin(
        GetCoreScriptingClasses().object, 8, &ReportLive, nullptr, &WorldStopped, &WorldStarted);
    ASSERT_NE(nullptr, state);
    // The walk needs this order: begin creates the state, the root is walked with it, and end
    // finishes with it. The state must not be used after end.
    scripting_liveness_calculation_from_root(wrapper, state);
    scripting_liveness_calculation_end(state);
    // The events are compared after end, as a whole list, so a missing, repeated or swapped
    // callback fails the test.
    EXPECT_EQ((std::vector<std::string>{"stopped", "started"}), g_WorldEvents);
    // The root itself counts as reachable and is reported once.
    EXPECT_EQ(std::vector<ScriptingObjectPtr>{wrapper}, g_Live);
}
// A script asset as files of type version 1 stored it.
struct VersionOneScript
{
    DECLARE_SERIALIZE(MonoScript)
    core::string m_Name{"Mover"};
    // A value other than zero, so that a field lost in the conversion would show.
    int32_t m_ExecutionOrder = 7;
    core::string m_ClassName{"Mover"};
    core::string m_AssemblyIdentifier;
};
template <class TransferFunction> void VersionOneScript::Transfer(TransferFunction& transfer)
{
    // The version goes into the type tree generated from this struct, and it is how the reader of
    // a MonoScript can tell the old layout from the current one.
    transfer.SetVersion(1);
    TRANSFER(m_Name);
    TRANSFER(m_ExecutionOrder);
    TRANSFER(m_ClassName);
    TRANSFER(m_AssemblyIdentifier);
}

TEST_F(ScriptingServicesTests, VersionOneScriptsNameTheirAssemblyByIdentifier)
{
    SafeBinaryRead::InitializeStdConverters();
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // Two identifiers are special and also supply a namespace. Any other is wrapped as "Assembly -
    // " + identifier + ".dll" with an empty namespace, so "Game" becomes "Assembly - Game.dll".
    const Case cases[] = {{"Orrery Engine Special", "OrreryEngine.dll", "OrreryEngine"},
                          {"Orrery Editor Special", "OrreryEditor.dll", "OrreryEditor"},
                          {"Game", "Assembly - Game.dll", ""}};
    for (const Case& c : cases)
    {
        VersionOneScript stored;
        stored.m_AssemblyIdentifier = c.identifier;
        // The tree describes the old struct, not MonoScript. The reader gets this tree with the
        // matching bytes and has to map the old fields onto the current class.
        TypeTree tree(kMemTypeTree);
        transfer_test_support::GenerateTree(stored, tree);
        MonoScript* script = Object::Produce<MonoScript>();
        m_Made.push_back(script->GetInstanceID());
        transfer_test_support::SafeReadObject(*script, tree, transfer_test_support::WriteValue(stored));
        EXPECT_EQ(core::string(c.assembly), script->GetAssemblyName()) << c.identifier;
        EXPECT_EQ(core::string(c.nameSpace), script->GetNameSpace()) << c.identifier;
        // Class name and execution order have the same meaning in both layouts and must come
        // through unchanged for all three identifiers.
        EXPECT_EQ(core::string("Mover"), script->GetScriptClassName());
        EXPECT_EQ(7, script->GetExecutionOrder());
    }
}
TEST_F(ScriptingServicesTests, TheScriptingProfilerLivesWithTheRuntime)
{
    // The runtime's start-up made it; the command line asked for no deep profiling.
    ASSERT_NE(nullptr, profiling::GetScriptingProfiler());
    EXPECT_FALSE(profiling::GetScriptingProfiler()->IsDeepProfiling());
    // The profiler is shared by the whole process, so the test creates it again after shutting it
    // down; tests that run later would otherwise find none.
    profiling::ScriptingProfiler::Shutdown();
    EXPECT_EQ(nullptr, profiling::GetScriptingProfiler());
    profiling::ScriptingProfiler::Shutdown(); // none: nothing happens
    profiling::ScriptingProfiler::Initialize();
    profiling::ScriptingProfiler* profiler = profiling::GetScriptingProfiler();
    profiling::ScriptingProfiler::Initialize(); // one instance only
    EXPECT_EQ(profiler, profiling::GetScriptingProfiler());
    int collectMarkers = 0;
    // Markers sit in one linked list for the process. The profiler was made at start-up and again
    // here, so exactly one GC.Collect marker shows that the shutdown removed the first or that the
    // second start reused it.
    for (profiling::Marker* marker = profiling::Marker::GetFirst(); marker; marker = marker->GetNext())
        collectMarkers += marker->GetName() == "GC.Collect";
    EXPECT_EQ(1, collectMarkers);
}
TEST_F(ScriptingServicesTests, ABehaviourTakesItsBindingFromAnotherByScriptOrByClass)
{
    GameObject* go = NewGameObject("bound");
    // Bound through a script asset (the runtime registry's, made for the class).
    MonoBehaviour* scripted = AddScript(*go, "Alpha");
    // The component was added as Alpha and is now bound to Early. The copy must therefore report
    // Early, which shows that the current binding is taken and not the first one.
    MonoScript* asset = CreateMonoScriptFromScriptingType(GameClass("Early"));
    ASSERT_NE(nullptr, asset);
    m_Made.push_back(asset->GetInstanceID());
    scripted->SetScript(PPtr<MonoScript>(asset));
    MonoBehaviour* copy = Object::Produce<MonoBehaviour>();
    m_Made.push_back(copy->GetInstanceID());
    copy->SetScriptingDataFrom(*scripted);
    EXPECT_EQ(scripted->GetScript(), copy->GetScript());
    EXPECT_EQ(GameClass("Early"), copy->GetClass());
    // Taking over the binding also gives the copy a managed instance, with no further call.
    EXPECT_NE(nullptr, copy->GetInstance());
    // Bound by class alone: the class is taken.
    MonoBehaviour* classOnly = Object::Produce<MonoBehaviour>();
    m_Made.push_back(classOnly->GetInstanceID());
    // No script asset is set here, so the class is the one thing the second behaviour can take its
    // binding from.
    classOnly->SetClass(GameClass("Waiter"));
    MonoBehaviour* second = Object::Produce<MonoBehaviour>();
    m_Made.push_back(second->GetInstanceID());
    second->SetScriptingDataFrom(*classOnly);
    EXPECT_EQ(GameClass("Waiter"), second->GetClass());
    // The binding is shared but the managed object is not: two behaviours with one instance would
    // write to the same script fields.
    EXPECT_NE(classOnly->GetInstance(), second->GetInstance());
}
} // namespace scripting_services_tests
