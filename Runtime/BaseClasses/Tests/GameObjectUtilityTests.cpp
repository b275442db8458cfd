/*
 * Tests adding components to game objects, the exact refusal texts, destroying components and
 * hierarchies, and broadcasting messages. Stub factories are patched into the process-wide type
 * storage, and script classes are plain structs whose addresses pass as the engine's opaque
 * pointers. The fakes write what happens to them into the shared Events() list, which tests clear
 * just before the step they check. The fixture patches factories before a test; afterwards it
 * destroys the roots first and then puts back factories and requirement tables. Tests that involve
 * scripts create a local FakeScripting, which is installed for as long as it lives.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BatchDelete.h"
#include "Runtime/BaseClasses/ComponentRequirements.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Bootstrap/BootConfig.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gameobject_utility_tests
{
using gameobject_tests::Events;
using gameobject_tests::FakeComponent;

// Stub component types get factories that make fake components of their type.
template <RuntimeTypeDeclaration kDecl> Object* ProduceFake(MemLabelId label, ObjectCreationMode mode)
{
    // Allocating by label and constructing in place keeps the object in the memory category the
    // caller asked for. The allocation option turns running out of memory into a null result, so
    // the null check below must come before the placement new.
    void* memory =
        malloc_internal(sizeof(FakeComponent), 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // kDecl is a template argument because a factory is a bare function pointer and can't carry
    // the type along. Each instantiation gives one such pointer for one type.
    return memory != nullptr ? new (memory) FakeComponent(label, mode, kDecl, kRuntimeTypeDeclarations[kDecl].name)
                             : nullptr;
}

// A transform of another class that records its resets.
class RecordingRectTransform : public Transform
{
public:
    RecordingRectTransform(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode) {}
    // The C++ base is plain Transform, so the object reports RectTransform through this override.
    // Without it the added component would look like an ordinary transform.
    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_RectTransform);
    }
    // Replacing a transform and resetting a new component leave different texts, so a test can
    // tell which of the two paths ran. Neither override calls the base.
    void ResetReplacement() override { Events().push_back("resetreplacement rect"); }
    void SmartReset() override { Events().push_back("smartreset rect"); }
};
// RectTransform needs its own factory, since ProduceFake would make a FakeComponent, and the
// replacement test casts the result to Transform and asks for its parent.
Object* ProduceRect(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = malloc_internal(sizeof(RecordingRectTransform), 16, label, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    return memory != nullptr ? new (memory) RecordingRectTransform(label, mode) : nullptr;
}

// Reports the AssetBundle type so that the refusal to destroy bundles directly can be provoked. It
// is created with NewObject, not through a patched factory.
class FakeAssetBundle : public EditorExtension
{
public:
    FakeAssetBundle(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    const Orrery::Type* GetTypeVirtualInternal() const override
    {
        return GetRuntimeTypeStorage(kRuntimeTypeDecl_AssetBundle);
    }
};

// Managed classes and scripts as plain records.
struct FakeClass
{
    // Sets the two names and leaves the class without parent or requirements. Tests fill those in
    // afterwards, since they point at other FakeClass objects that must exist first.
    FakeClass(const char* className, const char* classNamespace) : name(className), nameSpace(classNamespace) {}

    const char* name;
    const char* nameSpace;
    // Next link of the inheritance chain. It must end in null, because the walks in FakeScripting
    // stop there.
    FakeClass* parent = nullptr;
    bool disallowsMultiple = false;
    // Direct requirements, not owned. Null entries are allowed and are handed on as null classes.
    std::vector<FakeClass*> required;
};
// Has no constructor, so tests can brace-initialise it with two values and keep the defaults, or
// give all four. The script's name differs from its class's name, which shows which of the two a
// message or lookup uses.
struct FakeScript
{
    const char* name;
    FakeClass* klass;
    // Zero passes validation. The negative values used in these tests stand for different reasons
    // to refuse the script.
    int type = 0;
    bool editor = false;
};
// The result is a FakeClass address in disguise. It works because the interface functions of
// FakeScripting cast it back; reading it as a real scripting class would misread the struct.
ScriptingClassPtr AsClass(FakeClass* klass)
{
    return reinterpret_cast<ScriptingClassPtr>(klass);
}
FakeClass* FromClass(ScriptingClassPtr klass)
{
    return reinterpret_cast<FakeClass*>(klass);
}
// The same disguise for scripts, undone by FromScript. The FakeScript has to outlive the calls
// that use the pointer.
MonoScript* AsScript(FakeScript* script)
{
    return reinterpret_cast<MonoScript*>(script);
}
FakeScript* FromScript(MonoScript* script)
{
    return reinterpret_cast<FakeScript*>(script);
}

// Answers the scripting questions of the code under test from public containers that a test fills
// directly. It owns none of the classes, scripts or components it points to.
class FakeScripting : public IGameObjectUtilityScripting
{
public:
    // Two of these must not overlap in lifetime: the destructor installs null, not the previous
    // interface, so the end of the inner one would leave the outer one uninstalled.
    FakeScripting() { SetGameObjectUtilityScripting(this); }
    // A local in a test body dies before TearDown runs, so the roots are destroyed there with no
    // scripting interface set.
    ~FakeScripting() override { SetGameObjectUtilityScripting(nullptr); }

    std::vector<FakeScript*> scripts;
    // Keyed by native type name, for example "Camera". Types without an entry have no scripting
    // class.
    std::map<std::string, FakeClass*> nativeClasses;
    // Filled when a script or class is attached, and read back to tell which class a MonoBehaviour
    // runs.
    std::map<Orrery::Component*, FakeClass*> behaviours;
    // Tests insert components here by hand to imitate a behaviour whose destruction has already
    // begun.
    std::set<Orrery::Component*> beingDestroyed;
    // Log of attachments in order. The prefix "script " or "class " tells which of the two setters
    // was used.
    std::vector<std::string> attached;

    MonoScript* FindRuntimeScript(ScriptingClassPtr klass) override
    {
        for (FakeScript* script : scripts)
            if (AsClass(script->klass) == klass)
                return AsScript(script);
        return nullptr;
    }
    // Compares with the class name, not the script's own name: "Player" finds the script called
    // "PlayerScript". The name must not be null, as it is compared with a std::string.
    MonoScript* FindRuntimeScriptByName(const char* className) override
    {
        for (FakeScript* script : scripts)
            if (std::string(script->klass->name) == className)
                return AsScript(script);
        return nullptr;
    }
    int GetScriptType(MonoScript* script) override { return FromScript(script)->type; }
    bool IsEditorScript(MonoScript* script) override { return FromScript(script)->editor; }
    const char* GetScriptName(MonoScript* script) override { return FromScript(script)->name; }
    const char* GetScriptClassName(MonoScript* script) override { return FromScript(script)->klass->name; }
    ScriptingClassPtr GetScriptClass(MonoScript* script) override { return AsClass(FromScript(script)->klass); }
    ScriptingClassPtr GetBehaviourClass(Orrery::Component* behaviour) override
    {
        auto it = behaviours.find(behaviour);
        return it != behaviours.end() ? AsClass(it->second) : nullptr;
    }
    // Gives an empty string, not null, for a behaviour without a known class, so the result can be
    // used as text without a check.
    const char* GetBehaviourScriptClassName(Orrery::Component* behaviour) override
    {
        FakeClass* klass = FromClass(GetBehaviourClass(behaviour));
        return klass != nullptr ? klass->name : "";
    }
    bool IsBehaviourBeingDestroyed(Orrery::Component* behaviour) override
    {
        return beingDestroyed.count(behaviour) != 0;
    }
    void SetBehaviourScript(Orrery::Component* behaviour, MonoScript* script) override
    {
        behaviours[behaviour] = FromScript(script)->klass;
        attached.push_back(std::string("script ") + FromScript(script)->name);
    }
    // Unlike SetBehaviourScript, this accepts null and logs it as "class null".
    void SetBehaviourClass(Orrery::Component* behaviour, ScriptingClassPtr klass) override
    {
        behaviours[behaviour] = FromClass(klass);
        attached.push_back(std::string("class ") + (klass != nullptr ? FromClass(klass)->name : "null"));
    }
    const char* GetClassName(ScriptingClassPtr klass) override { return klass ? FromClass(klass)->name : nullptr; }
    const char* GetClassNamespace(ScriptingClassPtr klass) override
    {
        return klass ? FromClass(klass)->nameSpace : nullptr;
    }
    // A class counts as a subclass of itself, because the walk starts at klass. A null klass or a
    // null parent gives false, since the loop ends before it could compare two nulls.
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        for (FakeClass* c = FromClass(klass); c != nullptr; c = c->parent)
            if (c == FromClass(parent))
                return true;
        return false;
    }
    ScriptingClassPtr GetClassForNativeType(const Orrery::Type* type) override
    {
        auto it = nativeClasses.find(type->GetName());
        return it != nativeClasses.end() ? AsClass(it->second) : nullptr;
    }
    // Returns the nearest flagged class, starting with klass itself. For SingleChild, which is not
    // flagged, the walk goes up one step and returns Single.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        for (FakeClass* c = FromClass(klass); c != nullptr; c = c->parent)
            if (c->disallowsMultiple)
                return AsClass(c);
        return nullptr;
    }
    // Appends to the result without clearing it and lists direct requirements only, so following
    // requirements of requirements is left to the caller. The class must not be null.
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& result) override
    {
        for (FakeClass* required : FromClass(klass)->required)
            result.push_back(AsClass(required));
    }
};

// Looks types up by name, so a test can use an engine type without including the header of its C++
// class.
const Orrery::Type* T(const char* name)
{
    return Orrery::Type::FindTypeByName(name);
}

// Keeps the order of the component list, so comparing the result checks positions as well as
// presence.
std::vector<std::string> ComponentNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i).GetType()->GetName());
    return names;
}

// The components awakened as created by code, in order.
std::vector<std::string> CreatedFromCode()
{
    // Events look like "awake Camera 4". That one has 14 characters; dropping the 6 of "awake "
    // and the 2 of " 4" leaves substr(6, 6), which is "Camera". The prefix test runs first, so
    // size() - 2 can't wrap around.
    std::vector<std::string> names;
    for (const std::string& event : Events())
        if (event.rfind("awake ", 0) == 0 && event.size() > 2 && event.compare(event.size() - 2, 2, " 4") == 0)
            names.push_back(event.substr(6, event.size() - 8));
    return names;
}

// Keeps track of what a test changes in shared engine state, namely live roots, type factories and
// requirement tables, so that TearDown can undo it for the next test.
class GameObjectUtilityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Events().clear();
        // Types that get pulled in as requirements need a stub too, such as Camera for FlareLayer.
        // Transform is not patched, so game objects carry real transforms.
        Patch(kRuntimeTypeDecl_Camera, &ProduceFake<kRuntimeTypeDecl_Camera>);
        Patch(kRuntimeTypeDecl_FlareLayer, &ProduceFake<kRuntimeTypeDecl_FlareLayer>);
        Patch(kRuntimeTypeDecl_MeshFilter, &ProduceFake<kRuntimeTypeDecl_MeshFilter>);
        Patch(kRuntimeTypeDecl_MeshRenderer, &ProduceFake<kRuntimeTypeDecl_MeshRenderer>);
        Patch(kRuntimeTypeDecl_TextMesh, &ProduceFake<kRuntimeTypeDecl_TextMesh>);
        Patch(kRuntimeTypeDecl_Rigidbody, &ProduceFake<kRuntimeTypeDecl_Rigidbody>);
        Patch(kRuntimeTypeDecl_BoxCollider, &ProduceFake<kRuntimeTypeDecl_BoxCollider>);
        Patch(kRuntimeTypeDecl_Light, &ProduceFake<kRuntimeTypeDecl_Light>);
        Patch(kRuntimeTypeDecl_MonoBehaviour, &ProduceFake<kRuntimeTypeDecl_MonoBehaviour>);
        Patch(kRuntimeTypeDecl_RectTransform, &ProduceRect);
    }
    void TearDown() override
    {
        // Roots are remembered by instance ID because a test may already have destroyed them. The
        // lookup then gives null and the entry is skipped, where a stored pointer would dangle.
        for (int id : m_Roots)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
            if (gameObject == nullptr)
                continue;
            // The generated prefab case leaves its object marked persistent, so the mark is taken
            // off before the object is destroyed.
            gameObject->SetIsPersistent(false);
            // DestroyObjectHighLevel refuses an object whose destruction has begun, as the
            // "multiple times" test shows. Such roots have to go through the lower-level call or
            // they would survive the test.
            if (gameObject->IsDestroying())
                DestroyGameObjectHierarchy(*gameObject);
            else
                DestroyObjectHighLevel(gameObject);
        }
        // Newest first: a type patched twice gets its original factory back.
        for (auto saved = m_SavedFactories.rbegin(); saved != m_SavedFactories.rend(); ++saved)
            GetRuntimeTypeStorage(saved->first)->factory = saved->second;
        if (m_CustomTables)
        {
            // The custom tables are dropped and the standard ones built again, so later tests see
            // the normal requirements. This comes after the roots are gone.
            ComponentRequirements::StaticDestroy();
            ComponentRequirements::StaticInitialize();
        }
    }

    // Saves the current factory before overwriting it. If Light is patched twice, the list holds
    // the original and then the first stub; undoing it backwards ends with the original. A null
    // factory imitates a class that can't be created.
    void Patch(RuntimeTypeDeclaration decl, TypeFactoryFunction* factory)
    {
        m_SavedFactories.emplace_back(decl, GetRuntimeTypeStorage(decl)->factory);
        GetRuntimeTypeStorage(decl)->factory = factory;
    }
    // Replaces the engine's requirement tables for the rest of the test and sets the flag that
    // makes TearDown rebuild them.
    void UseTables(const ComponentRequirements::SourceTables& tables)
    {
        m_CustomTables = true;
        ComponentRequirements::InitComponentRequirements(tables);
    }
    // Use this for top-level objects, since it registers them for TearDown.
    GameObject* Root(const char* name, bool withTransform = true)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject(name, withTransform);
        m_Roots.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // Children are not registered, because they go down with the hierarchy of their root.
    static GameObject* Child(GameObject& parent, const char* name)
    {
        return gameobject_tests::NewChildGameObject(parent, name);
    }

    // As a member it lives from before SetUp until after TearDown, so it also covers the messages
    // sent while the roots are destroyed.
    gameobject_tests::ScopedMessageHandler m_Handler;
    std::vector<int> m_Roots;
    std::vector<std::pair<RuntimeTypeDeclaration, TypeFactoryFunction*>> m_SavedFactories;
    bool m_CustomTables = false;
};

// FlareLayer requires Camera, so asking for one component must give two, with the requirement
// first and the requested one as the return value.
TEST_F(GameObjectUtilityTest, RequiredComponentsComeFirstAndTheRequestedOneIsReturned)
{
    GameObject* go = Root("Rig");
    AddComponentDataList plan(kMemTempAlloc);
    AddComponentDataList visited(kMemTempAlloc);
    // This call works out the list without touching the game object, so the real add below starts
    // from the same state. The plan has two entries, not three, because Root already supplied the
    // transform.
    ASSERT_TRUE(CollectComponentsWithoutAdding(*go, T("FlareLayer"), nullptr, plan, visited, nullptr));
    ASSERT_EQ(2u, plan.size());
    EXPECT_EQ(T("Camera"), plan[0].type);
    EXPECT_EQ(T("FlareLayer"), plan[1].type);

    core::string message;
    Orrery::Component* flare = AddComponent(*go, T("FlareLayer"), nullptr, &message);
    ASSERT_NE(nullptr, flare);
    EXPECT_EQ(T("FlareLayer"), flare->GetType());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera", "FlareLayer"}), ComponentNames(*go));
    EXPECT_EQ((std::vector<std::string>{"Camera", "FlareLayer"}), CreatedFromCode());
    EXPECT_TRUE(message.empty());

    // Without a transform the walk plans it first, and it becomes the first component.
    GameObject* bare = Root("Bare", false);
    // TextMesh brings a MeshRenderer along. This object has no transform either, so one request
    // ends in three components.
    ASSERT_NE(nullptr, AddComponent(*bare, "TextMesh", &message));
    EXPECT_EQ((std::vector<std::string>{"Transform", "MeshRenderer", "TextMesh"}), ComponentNames(*bare));
}

TEST_F(GameObjectUtilityTest, RefusalMessages)
{
    // The tables are chosen so that one request trips over itself: Light requires MeshFilter, and
    // MeshFilter conflicts with Light. Adding Light therefore fails on a component that is still
    // just planned. TextMesh conflicts with MeshFilter for the case where the other one is already
    // present.
    const ComponentRequirements::RequiredPair required[] = {{"Light", "MeshFilter"}};
    const ComponentRequirements::ConflictDeclaration conflicts[] = {{"MeshFilter", {"Light"}},
                                                                    {"TextMesh", {"MeshFilter"}}};
    const char* const multiple[] = {"BoxCollider"};
    // The numbers are the lengths of the arrays before them and must change along with them.
    UseTables({required, 1, conflicts, 2, multiple, 1});
    // A class without a factory, whether or not its module is linked.
    Patch(kRuntimeTypeDecl_Animation, nullptr);

    struct Case
    {
        const char* what;
        // Brings the object into the needed state and returns the result of the refused call. It
        // is run twice on the same object, so its setup must bear repetition: a second
        // AddComponent of MeshFilter is itself refused, and its result is ignored.
        std::function<Orrery::Component*(GameObject&, core::string*)> add;
        const char* expected;
    };
    const Case cases[] = {
        {"being destroyed",
         [](GameObject& go, core::string* m)
         {
             go.WillDestroyGameObject();
             return AddComponent(go, T("Rigidbody"), nullptr, m);
         },
         "Can't add component to object that is being destroyed."},
        {"no component",
         [](GameObject& go, core::string* m) { return AddComponent(go, TypeOf<GameObject>(), nullptr, m); },
         "Can't add component because 'GameObject' is not derived from Component."},
        {"conflicts with existing",
         [](GameObject& go, core::string* m)
         {
             AddComponent(go, T("MeshFilter"), nullptr, m);
             return AddComponent(go, T("TextMesh"), nullptr, m);
         },
         "Can't add component 'TextMesh' to Go because it conflicts with the existing 'MeshFilter' derived component!"},
        {"conflicts with planned",
         [](GameObject& go, core::string* m) { return AddComponent(go, T("Light"), nullptr, m); },
         "Can't add component 'MeshFilter' to Go because it conflicts with the 'Light' derived component!"},
        {"already added",
         [](GameObject& go, core::string* m)
         {
             AddComponent(go, T("Rigidbody"), nullptr, m);
             return AddComponent(go, T("Rigidbody"), nullptr, m);
         },
         "Can't add component 'Rigidbody' to Go because such a component is already added to the game object!"},
        {"generated prefab",
         [](GameObject& go, core::string* m)
         {
             go.SetIsPersistent(true);
             go.SetHideFlags(Object::kNotEditable);
             return AddComponent(go, T("Rigidbody"), nullptr, m);
         },
         "Can't add component 'Rigidbody' to Go because the game object is a generated prefab and can only be "
         "modified through an AssetPostprocessor."},
        {"abstract", [](GameObject& go, core::string* m) { return AddComponent(go, T("Behaviour"), nullptr, m); },
         "Cannot add component of type 'Behaviour' because it is abstract. Add component of type that is derived from "
         "'Behaviour' instead."},
        {"unknown name", [](GameObject& go, core::string* m) { return AddComponent(go, "NoSuchThing", m); },
         "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"name of no component",
         [](GameObject& go, core::string* m) { return AddComponent(go, "OrreryEngine.Material", m); },
         "Can't add component because 'Material' is not derived from Component."},
        {"second transform",
         [](GameObject& go, core::string* m) { return AddComponentUnchecked(go, TypeOf<Transform>(), nullptr, m); },
         "Can't add a Transform component because one is already added."},
        {"no factory", [](GameObject& go, core::string* m) { return AddComponent(go, T("Animation"), nullptr, m); },
         "Failure to create component of type 'Animation' (0x0000006F)"},
    };
    for (const Case& c : cases)
    {
        // A new object for each case keeps states such as "being destroyed" or "persistent" from
        // leaking into the next one.
        GameObject* go = Root("Go");
        const int countBefore = go->GetComponentCount();
        core::string message;
        EXPECT_EQ(nullptr, c.add(*go, &message)) << c.what;
        EXPECT_STREQ(c.expected, message.c_str()) << c.what;
        // Every call also works without a message string.
        EXPECT_EQ(nullptr, c.add(*go, nullptr)) << c.what;
        // Here the refusal comes while requirements are being planned, so an unchanged count
        // proves that nothing was added halfway. Other cases add a component on purpose first, so
        // the check would not fit them.
        if (std::string(c.what) == "conflicts with planned")
        {
            EXPECT_EQ(countBefore, go->GetComponentCount());
        }
    }

    // Classes that allow several instances are not refused.
    GameObject* go = Root("Go");
    // BoxCollider is in the table of types that may occur several times, so the second add
    // succeeds where the second Rigidbody above was refused.
    EXPECT_NE(nullptr, AddComponent(*go, T("BoxCollider")));
    EXPECT_NE(nullptr, AddComponent(*go, T("BoxCollider")));
}

// Behaviour is abstract, so the requirement can't be met automatically. The add has to fail and
// name the concrete classes the user may choose from.
TEST_F(GameObjectUtilityTest, AbstractRequirementListsTheConcreteClasses)
{
    const ComponentRequirements::RequiredPair required[] = {{"MeshFilter", "Behaviour"}};
    UseTables({required, 1, nullptr, 0, nullptr, 0});
    GameObject* go = Root("Box");
    core::string message;
    EXPECT_EQ(nullptr, AddComponent(*go, T("MeshFilter"), nullptr, &message));
    const std::string text = message.c_str();
    // Position 0 pins the start of the message. The list after the first three names is left open.
    EXPECT_EQ(0u, text.find("Adding component failed. Add required component of type 'Animation' or 'Animator' or "
                            "'AudioBehaviour' or "))
        << text;
    // The quotes matter: 'AudioBehaviour' contains Behaviour but not an opening quote right before
    // it, so this finds just the abstract class itself.
    EXPECT_EQ(std::string::npos, text.find("'Behaviour'"));
    const std::string tail = " to the game object 'Box' first.";
    // True only if the message ends with the tail. If the tail were missing, rfind would give npos
    // and the comparison would fail.
    EXPECT_EQ(text.size() - tail.size(), text.rfind(tail));
    EXPECT_EQ(1, go->GetComponentCount());
}

TEST_F(GameObjectUtilityTest, TransformClassReplacesTheTransformAndNamesLoseTheEnginePrefix)
{
    GameObject* parent = Root("Parent");
    GameObject* go = Child(*parent, "Panel");
    // Drops what building the two objects recorded, so the exact comparison below sees the
    // replacement alone.
    Events().clear();
    Orrery::Component* rect = AddComponent(*go, T("RectTransform"));
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(rect, go->GetComponentPtrAtIndex(0));
    // The new transform must take over the place of the old one: same index, same parent, and a
    // count that stays at one.
    EXPECT_EQ(parent->QueryTransform(), static_cast<Transform*>(rect)->GetParent());
    EXPECT_EQ(1, go->GetComponentCount());
    // Comparing the whole list also proves that SmartReset was not called, since it would have
    // left a second entry.
    EXPECT_EQ(std::vector<std::string>{"resetreplacement rect"}, Events());

    Orrery::Component* camera = AddComponent(*go, "OrreryEngine.Camera");
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(T("Camera"), camera->GetType());
}

TEST_F(GameObjectUtilityTest, ScriptRequirementsAndRefusals)
{
    FakeScripting scripting;
    FakeClass cameraClass{"Camera", "OrreryEngine"};
    FakeClass helper{"Helper", ""};
    FakeClass orphan{"Orphan", ""};
    FakeClass player{"Player", "Game"};
    // Covers four kinds of requirement: a native class, a null entry, a class with a script, and a
    // class with neither script nor native type. The null and Orphan add nothing and do not make
    // the add fail.
    player.required = {&cameraClass, nullptr, &helper, &orphan};
    FakeClass single{"Single", ""};
    single.disallowsMultiple = true;
    FakeClass singleChild{"SingleChild", ""};
    singleChild.parent = &single;
    FakeClass singleOther{"SingleOther", ""};
    singleOther.parent = &single;
    FakeScript playerScript{"PlayerScript", &player};
    FakeScript helperScript{"HelperScript", &helper};
    FakeScript singleScript{"SingleScript", &single};
    FakeScript childScript{"ChildScript", &singleChild};
    FakeScript otherScript{"OtherScript", &singleOther};
    scripting.scripts = {&playerScript, &helperScript, &singleScript, &childScript, &otherScript};
    scripting.nativeClasses["Camera"] = &cameraClass;

    GameObject* go = Root("Hero");
    core::string message;
    Orrery::Component* behaviour = AddComponent(*go, "Player", &message);
    ASSERT_NE(nullptr, behaviour) << message.c_str();
    EXPECT_EQ(AsClass(&player), scripting.GetBehaviourClass(behaviour));
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera", "MonoBehaviour", "MonoBehaviour"}), ComponentNames(*go));
    // Helper is attached before Player because requirements come first. Both entries say "script",
    // so the scripts were set and not just the bare classes.
    EXPECT_EQ((std::vector<std::string>{"script HelperScript", "script PlayerScript"}), scripting.attached);
    // Satisfied now: a second one adds nothing else.
    ASSERT_NE(nullptr, AddComponent(*go, "Player", &message));
    // Four components were there, and Camera and Helper already satisfy the second Player, so the
    // count rises by one to five.
    EXPECT_EQ(5, go->GetComponentCount());

    GameObject* a = Root("A");
    ASSERT_NE(nullptr, AddComponent(*a, "Single", &message));
    // SingleChild inherits the ban on several instances from Single. The existing component is
    // exactly a Single, so the short message is enough.
    EXPECT_EQ(nullptr, AddComponent(*a, "SingleChild", &message));
    EXPECT_STREQ("Can't add 'SingleChild' to A because a 'Single' is already added to the game object!",
                 message.c_str());
    GameObject* b = Root("B");
    ASSERT_NE(nullptr, AddComponent(*b, "SingleChild", &message));
    // Here the existing SingleChild is not the class that carries the ban, so a second sentence
    // names their common base, Single.
    EXPECT_EQ(nullptr, AddComponent(*b, "SingleOther", &message));
    EXPECT_STREQ("Can't add 'SingleOther' to B because a 'SingleChild' is already added to the game object!\nA "
                 "GameObject can only contain one 'Single' component.",
                 message.c_str());

    // FakeScripting holds pointers, so this change takes effect at once. Player itself stays
    // valid, and C has no Helper yet, so the refusal comes from the requirement and names
    // HelperScript.
    helperScript.type = -4;
    GameObject* c = Root("C");
    EXPECT_EQ(nullptr, AddComponent(*c, "Player", &message));
    EXPECT_STREQ("Can't add script behaviour HelperScript. The script class can't be abstract!", message.c_str());
}

TEST_F(GameObjectUtilityTest, ScriptValidationMessages)
{
    FakeScripting scripting;
    FakeClass klass{"Mover", ""};
    struct Case
    {
        int type;
        bool editor;
        const char* expected;
    };
    // The same type can mean different things: -5 gives the editor folder message for an editor
    // script and the interface message otherwise. The first row shows that a type of 0 is accepted
    // even for an editor script, with the message left empty.
    const Case cases[] = {
        {0, true, ""},
        {-3, true,
         "Can't add script behaviour Mover.cs. The scripts file name does not match the name of the class defined in "
         "the script!"},
        {-5, true,
         "Can't add script behaviour Mover.cs because it is an editor script. To attach a script it needs to be "
         "outside the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Mover.cs. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Mover.cs. The script class can't be abstract!"},
        {-1, false,
         "Script Mover.cs has not finished compilation yet. Please wait until compilation of the script has finished "
         "and try again."},
        {-6, false, "Can't add script behaviour Mover.cs. Generic MonoBehaviours are not supported!"},
        {-2, false, "Can't add script behaviour Mover.cs. The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        FakeScript script{"Mover.cs", &klass, c.type, c.editor};
        core::string message;
        EXPECT_EQ(c.type == 0, ValidateScriptComponent(AsScript(&script), &message)) << c.type;
        EXPECT_STREQ(c.expected, message.c_str()) << c.type;
    }
    core::string message;
    EXPECT_FALSE(ValidateScriptComponent(nullptr, &message));
    EXPECT_STREQ("Can't add script behaviour because the script couldn't be found.", message.c_str());
}

TEST_F(GameObjectUtilityTest, DestroyRefusalsAreLoggedAndLeaveTheObjectAlive)
{
    GameObject* go = Root("Go");
    // The add returns the FlareLayer, but the test needs the Camera that came with it, which sits
    // at index 1 behind the transform.
    Orrery::Component* camera = AddComponent(*go, T("FlareLayer")) != nullptr ? go->GetComponentPtrAtIndex(1) : nullptr;
    ASSERT_NE(nullptr, camera);
    Transform* transform = go->QueryTransform();
    FakeAssetBundle* bundle = gameobject_tests::NewObject<FakeAssetBundle>();

    struct Case
    {
        Object* object;
        bool force;
        bool restricted;
        const char* expected;
    };
    // Force does not help against the transform rule; it just changes "transform" to "Transform"
    // in the last sentence. The restricted camera row also has a FlareLayer depending on it, yet
    // one message is expected, so the restriction is reported in place of the dependency.
    const Case cases[] = {
        {transform, false, false,
         "Can't destroy Transform component of 'Go'. If you want to destroy the game object, please call 'Destroy' on "
         "the game object instead. Destroying the transform component is not allowed."},
        {transform, true, false,
         "Can't destroy Transform component of 'Go'. If you want to destroy the game object, please call 'Destroy' on "
         "the game object instead. Destroying the Transform component is not allowed."},
        {camera, false, false, "Can't remove Camera because FlareLayer depends on it"},
        {camera, false, true,
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {go, false, true,
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {bundle, false, false,
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."},
    };
    for (const Case& c : cases)
    {
        // The ID is read before the call, so the survival check does not have to touch an object
        // that might be gone.
        const int id = c.object->GetInstanceID();
        LogCapture log;
        {
            // The inner scope ends the restriction right after the call, so it can't affect the
            // checks or the next case.
            AutoExecutionRestriction restriction(c.restricted ? kDisableImmediateDestruction : kNoRestriction);
            DestroyObjectHighLevel(c.object, c.force);
        }
        EXPECT_EQ(1u, log.Count()) << c.expected;
        EXPECT_TRUE(log.Contains(c.expected)) << c.expected;
        EXPECT_EQ(c.object, Object::IDToPointer(id)) << c.expected;
    }

    // With force the dependant does not hold it back.
    const int cameraID = camera->GetInstanceID();
    DestroyObjectHighLevel(camera, true);
    EXPECT_EQ(nullptr, Object::IDToPointer(cameraID));
    EXPECT_EQ((std::vector<std::string>{"Transform", "FlareLayer"}), ComponentNames(*go));
    // The bundle is not a root and DestroyObjectHighLevel refuses its type, so the test frees it
    // through the lower-level call.
    DestroySingleObject(bundle);
}

TEST_F(GameObjectUtilityTest, DestroyRefusalsDuringDestructionAndActivation)
{
    FakeScripting scripting;
    GameObject* doomed = Root("Doomed");
    Orrery::Component* filter = AddComponent(*doomed, T("MeshFilter"));
    // Marks the game object as being destroyed without deleting it. Its MeshFilter is then refused
    // as well, although nothing was done to the component itself.
    doomed->WillDestroyGameObject();
    for (Object* object : {static_cast<Object*>(doomed), static_cast<Object*>(filter)})
    {
        LogCapture log;
        DestroyObjectHighLevel(object);
        EXPECT_TRUE(log.Contains("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                 "OnDisable or OnDestroy."));
    }

    GameObject* parent = Root("Parent");
    GameObject* first = Child(*parent, "First");
    GameObject* second = Child(*parent, "Second");
    for (GameObject* gameObject : {first, second, parent})
        gameObject->Activate();
    // The cast is valid because the patched factory makes FakeComponents for MeshFilter. It gives
    // access to the onDeactivate hook.
    FakeComponent* watcher = static_cast<FakeComponent*>(AddComponent(*first, T("MeshFilter")));
    Orrery::Component* sibling = AddComponent(*first, T("Rigidbody"));
    // Runs in the middle of the parent's deactivation and tries two things: destroying a component
    // on the object being deactivated, and destroying another child of the same parent. Both must
    // be refused with their own message.
    watcher->onDeactivate = [sibling, second]
    {
        DestroyObjectHighLevel(sibling);
        DestroyObjectHighLevel(second);
    };
    LogCapture log;
    parent->Deactivate(kNormalDeactivate);
    // The hook holds raw pointers to objects that TearDown will destroy, so it is removed before
    // any later deactivation could call it.
    watcher->onDeactivate = nullptr;
    EXPECT_TRUE(log.Contains("Cannot destroy Component while GameObject is being activated or deactivated."));
    EXPECT_TRUE(log.Contains("Cannot destroy GameObject while it's parent is being activated or deactivated."));
    EXPECT_EQ(second, Object::IDToPointer(second->GetInstanceID()));
    EXPECT_EQ(sibling, Object::IDToPointer(sibling->GetInstanceID()));

    // A script behaviour whose destruction already began.
    Orrery::Component* behaviour = AddComponent(*parent, T("MonoBehaviour"));
    ASSERT_NE(nullptr, behaviour);
    // The component is alive; it is just the scripting side that claims its destruction has begun.
    // That claim alone must be enough for a refusal.
    scripting.beingDestroyed.insert(behaviour);
    LogCapture again;
    DestroyObjectHighLevel(behaviour);
    EXPECT_TRUE(again.Contains("Destroying object multiple times."));
    EXPECT_EQ(behaviour, Object::IDToPointer(behaviour->GetInstanceID()));
    scripting.beingDestroyed.clear();
}

TEST_F(GameObjectUtilityTest, DestroyingAComponentDeactivatesTellsAndRemovesIt)
{
    GameObject* go = Root("Go");
    go->Activate();
    Orrery::Component* body = AddComponent(*go, T("Rigidbody"));
    const int id = body->GetInstanceID();
    // The add recorded events of its own, and the comparison below is exact.
    Events().clear();
    DestroyObjectHighLevel(body);
    // The component is deactivated while still intact and is told of its destruction after that.
    EXPECT_EQ((std::vector<std::string>{"deactivate Rigidbody 1", "willdestroy Rigidbody"}), Events());
    EXPECT_EQ(nullptr, Object::IDToPointer(id));
    EXPECT_EQ(std::vector<std::string>{"Transform"}, ComponentNames(*go));
}

// Records the ids in the order step 1 reaches them.
std::vector<int>* g_Unhooked = nullptr;
// The callback is a bare function pointer and can't capture anything, so the test's local list is
// reached through a global. Null means nobody is recording.
void RecordUnhooked(int instanceID)
{
    if (g_Unhooked != nullptr)
        g_Unhooked->push_back(instanceID);
}
std::vector<std::string>* g_Told = nullptr;
// Stores the name, not the pointer, because the game object is deleted before the list is
// compared.
void RecordTold(GameObject* gameObject)
{
    if (g_Told != nullptr)
        g_Told->push_back(gameObject->GetName());
}

// Destroying a hierarchy goes through it twice in opposite orders: a notification from the top
// down, then deletion from the bottom up. Each pass is recorded by its own callback.
TEST_F(GameObjectUtilityTest, HierarchyIsToldParentsFirstAndDeletedChildrenFirstComponentsBeforeTheirObject)
{
    GameObject* keeper = Root("Keeper");
    GameObject* root = Child(*keeper, "Root");
    GameObject* a = Child(*root, "A");
    GameObject* a1 = Child(*a, "A1");
    GameObject* b = Child(*root, "B");
    for (GameObject* gameObject : {root, a, a1, b})
        ASSERT_NE(nullptr, AddComponent(*gameObject, T("MeshFilter")));
    std::vector<int> expected;
    // This is the deletion order for Root with children A and B, where A has child A1: A1, A, B,
    // Root. Every object adds its transform, its MeshFilter and then itself, which makes 12 IDs.
    for (GameObject* gameObject : {a1, a, b, root})
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            expected.push_back(gameObject->GetComponentAtIndex(i).GetInstanceID());
        expected.push_back(gameObject->GetInstanceID());
    }

    std::vector<int> unhooked;
    std::vector<std::string> told;
    g_Unhooked = &unhooked;
    g_Told = &told;
    ObjectDestroyedCallback* previous = gDestroyedCallbackFunc;
    gDestroyedCallbackFunc = &RecordUnhooked;
    GameObject::s_GameObjectDestroyedCallback = &RecordTold;
    Events().clear();
    DestroyObjectHighLevel(root);
    // The recorders point at local vectors, so both callbacks and both globals are reset before
    // the test ends. Otherwise destroying Keeper in TearDown would write through dangling
    // pointers.
    gDestroyedCallbackFunc = previous;
    GameObject::s_GameObjectDestroyedCallback = nullptr;
    g_Unhooked = nullptr;
    g_Told = nullptr;

    // Told depth first, parents before children, each telling its components.
    EXPECT_EQ((std::vector<std::string>{"Root", "A", "A1", "B"}), told);
    EXPECT_EQ(4, std::count(Events().begin(), Events().end(), std::string("willdestroy MeshFilter")));
    // Deleted children first, each game object after its components.
    EXPECT_EQ(expected, unhooked);
    for (int id : expected)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Keeper survives, so its transform must no longer list the deleted Root as a child.
    EXPECT_EQ(0, keeper->QueryTransform()->GetChildrenCount());
}

// A component whose destructor counts, and where it ran.
std::atomic<int> g_DestructedOnTestThread{0};
// The counters are atomic because destructors may run on the deletion thread while the test thread
// is still busy.
std::atomic<int> g_DestructedElsewhere{0};
// Must be set before the first CountedComponent dies, since the destructor compares its own thread
// with it.
pthread_t g_TestThread;
class CountedComponent : public FakeComponent
{
public:
    CountedComponent(MemLabelId label, ObjectCreationMode mode)
        : FakeComponent(label, mode, kRuntimeTypeDecl_Light, "counted")
    {
    }
    ~CountedComponent() override
    {
        (pthread_equal(pthread_self(), g_TestThread) ? g_DestructedOnTestThread : g_DestructedElsewhere)++;
    }
};
// A separate factory, because the template would make a FakeComponent, whose destructor does not
// count.
Object* ProduceCounted(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = malloc_internal(sizeof(CountedComponent), 16, label, kAllocateOptionReturnNullIfOutOfMemory,
                                   __FILE__, __LINE__);
    return memory != nullptr ? new (memory) CountedComponent(label, mode) : nullptr;
}

// Deletion unregisters objects at once but frees their memory on another thread. The IDs can
// therefore be checked right away, while the destructor counts are final only after the cleanup.
TEST_F(GameObjectUtilityTest, LargeHierarchyIsFreedOnTheDeletionThreadInSeveralBatches)
{
    Patch(kRuntimeTypeDecl_Light, &ProduceCounted);
    g_TestThread = pthread_self();
    g_DestructedOnTestThread = 0;
    g_DestructedElsewhere = 0;
    // Batch deletion is shared by the whole process, so the test remembers whether it was running
    // and leaves it in that state.
    const bool wasRunning = IsBatchDeleteRunning();
    if (!wasRunning)
        InitializeBatchDelete();

    // 100 game objects with transform and light each: 300 objects, more than one batch.
    GameObject* root = Root("Root");
    std::vector<int> ids;
    GameObject* parent = root;
    for (int i = 0; i < 100; ++i)
    {
        // Builds chains under the root. Passes 0 to 9 form root, Link, Link and so on, one below
        // the other; pass 9 sets the parent back to the root, so pass 10 starts a second chain
        // there. This gives both depth and breadth.
        GameObject* gameObject = i == 0 ? root : Child(*parent, "Link");
        ASSERT_NE(nullptr, AddComponent(*gameObject, T("Light")));
        for (int c = 0; c < gameObject->GetComponentCount(); ++c)
            ids.push_back(gameObject->GetComponentAtIndex(c).GetInstanceID());
        ids.push_back(gameObject->GetInstanceID());
        parent = i % 10 == 9 ? root : gameObject;
    }
    ASSERT_EQ(300u, ids.size());
    DestroyObjectHighLevel(root);
    for (int id : ids)
        EXPECT_EQ(nullptr, Object::IDToPointer(id));
    // Stopping batch deletion finishes the outstanding frees, so the counters below can be read
    // without a race. It is started again only if it was running before.
    CleanupBatchDelete();
    if (wasRunning)
        InitializeBatchDelete();
    // All 100 lights must have been destructed off this thread. A single one freed directly by
    // DestroyObjectHighLevel would show up here.
    EXPECT_EQ(0, g_DestructedOnTestThread.load());
    EXPECT_EQ(100, g_DestructedElsewhere.load());
}

TEST_F(GameObjectUtilityTest, CreateGameObjectAddsTheNamedComponents)
{
    LogCapture log;
    // The null ends the list of names. The unknown name is logged once and passed over while the
    // others are still added; the Camera is not named but comes in as a requirement of FlareLayer.
    GameObject* camera = CreateGameObject("Main Camera", "Transform", "FlareLayer", "NoSuchThing", nullptr);
    ASSERT_NE(nullptr, camera);
    // These objects do not come from Root, so they have to be registered by hand for TearDown.
    m_Roots.push_back(camera->GetInstanceID());
    EXPECT_STREQ("Main Camera", camera->GetName());
    EXPECT_TRUE(camera->IsActive());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera", "FlareLayer"}), ComponentNames(*camera));
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Can't add component because class 'NoSuchThing' doesn't exist!"));

    GameObject* hidden =
        CreateGameObjectWithHideFlags("Hidden", false, Object::kHideAndDontSave, "Transform", "Light", nullptr);
    ASSERT_NE(nullptr, hidden);
    m_Roots.push_back(hidden->GetInstanceID());
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(Object::kHideAndDontSave, hidden->GetHideFlags());
    // The flags must reach the components as well as the game object.
    EXPECT_EQ(Object::kHideAndDontSave, hidden->GetComponentAtIndex(1).GetHideFlags());
}

// Receivers of the broadcast: each destroys its partner game object.
std::map<int, int>* g_Partners = nullptr;
// Records the receiver before destroying its partner. The partner is still alive at that point:
// had it been reached earlier, it would have destroyed this receiver, and this call would not have
// happened.
void DestroyPartner(Object* receiver, int, MessageData&)
{
    Orrery::Component* component = static_cast<Orrery::Component*>(receiver);
    Events().push_back(std::string("pause ") + component->GetGameObject().GetName());
    auto it = g_Partners->find(component->GetGameObjectInstanceID());
    if (it != g_Partners->end())
        DestroyObjectHighLevel(Object::IDToPointer(it->second));
}

TEST_F(GameObjectUtilityTest, SendMessageToEveryoneReachesOnlyActiveLiveGameObjects)
{
    m_Handler->RegisterMessageCallback(T("MeshFilter"), kPlayerPause, &DestroyPartner, TypeOf<bool>());
    // Callbacks are registered first and resolved afterwards, before the message is sent.
    m_Handler->ResolveCallbacks();
    GameObject* active = Root("Active");
    GameObject* inactive = Root("Inactive");
    GameObject* x = Root("X");
    GameObject* y = Root("Y");
    for (GameObject* gameObject : {active, inactive, x, y})
        AddComponent(*gameObject, T("MeshFilter"));
    for (GameObject* gameObject : {active, x, y})
        gameObject->Activate();
    // X and Y point at each other, so the test does not depend on which one the broadcast reaches
    // first.
    std::map<int, int> partners = {{x->GetInstanceID(), y->GetInstanceID()}, {y->GetInstanceID(), x->GetInstanceID()}};
    g_Partners = &partners;
    Events().clear();

    MessageData data(true, TypeOf<bool>());
    SendMessageToEveryone(kPlayerPause, data);
    g_Partners = nullptr;
    // A multiset keeps duplicates, so a message delivered twice to the same object would count as
    // 2 and fail the test.
    std::multiset<std::string> reached(Events().begin(), Events().end());
    EXPECT_EQ(1u, reached.count("pause Active"));
    EXPECT_EQ(0u, reached.count("pause Inactive"));
    // Whichever of X and Y came first destroyed the other before its turn.
    EXPECT_EQ(1u, reached.count("pause X") + reached.count("pause Y"));
}

TEST_F(GameObjectUtilityTest, DestructionPermissionAndDebuggerQuestion)
{
    // Null counts as something that may be destroyed, so callers need no check of their own.
    EXPECT_TRUE(CheckAllowDestruction(nullptr));
    GameObject* go = Root("Guarded");
    EXPECT_TRUE(CheckAllowDestruction(go));
    // Setting this one flag bit is what turns the answer from yes to no. It is cleared again
    // below, before TearDown destroys the object.
    go->SetHideFlags(Object::HideFlags(64));
    {
        LogCapture log;
        EXPECT_FALSE(CheckAllowDestruction(go));
        EXPECT_TRUE(log.Contains("Destroying object \"Guarded\" is not allowed at this time."));
    }
    go->SetHideFlags(Object::kHideFlagsNone);

    BootConfig::Data& config = BootConfig::GetGlobalConfig();
    // One capture spans the three calls that follow, so a total of one shows that the call with
    // "false" and the second call with "true" were both silent.
    LogCapture log;
    config.Set("wait-for-native-debugger", "false");
    GiveDebuggerChanceToAttachIfRequired();
    EXPECT_EQ(0u, log.Count());
    config.Set("wait-for-native-debugger", "true");
    GiveDebuggerChanceToAttachIfRequired();
    GiveDebuggerChanceToAttachIfRequired();
    // The configuration is global, so it is switched off again before other tests can run into it.
    config.Set("wait-for-native-debugger", "false");
    // Once per process: a repeated run of this test asks nothing.
    static bool s_FirstRun = true;
    EXPECT_EQ(s_FirstRun ? 1u : 0u, log.Count());
    EXPECT_EQ(s_FirstRun ? 1u : 0u,
              log.CountContaining("DisplayAttachDialog:'You can attach a native debugger now if you want' not "
                                  "implemented."));
    s_FirstRun = false;
}
} // namespace gameobject_utility_tests
