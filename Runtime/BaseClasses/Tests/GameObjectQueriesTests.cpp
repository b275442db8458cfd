#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <map>
#include <string>
#include <vector>

namespace game_object_queries_tests
{
using gameobject_tests::FakeComponent;
using gameobject_tests::NewObject;

class FakeCamera : public FakeComponent
{
public:
    FakeCamera(MemLabelId label, ObjectCreationMode mode, bool isEnabled)
        : FakeComponent(label, mode, kRuntimeTypeDecl_Camera, "camera"), enabled(isEnabled)
    {
    }
    bool GetEnabled() const override { return enabled; }
    bool enabled;
};

class FakeMesh : public NamedObject
{
public:
    FakeMesh(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const Orrery::Type* GetTypeVirtualInternal() const override { return GetRuntimeTypeStorage(kRuntimeTypeDecl_Mesh); }
};

// Managed classes as name records; behaviours map to their class.
struct FakeClass
{
    const char* name;
    const char* nameSpace;
    const FakeClass* parent;
};

class ClassScripting : public IGameObjectUtilityScripting
{
public:
    ClassScripting() { SetGameObjectUtilityScripting(this); }
    ~ClassScripting() override { SetGameObjectUtilityScripting(nullptr); }

    static ScriptingClassPtr AsClass(const FakeClass* klass)
    {
        return reinterpret_cast<ScriptingClassPtr>(const_cast<FakeClass*>(klass));
    }
    static const FakeClass* FromClass(ScriptingClassPtr klass) { return reinterpret_cast<const FakeClass*>(klass); }

    MonoScript* FindRuntimeScript(ScriptingClassPtr) override { return nullptr; }
    MonoScript* FindRuntimeScriptByName(const char*) override { return nullptr; }
    int GetScriptType(MonoScript*) override { return 0; }
    bool IsEditorScript(MonoScript*) override { return false; }
    const char* GetScriptName(MonoScript*) override { return ""; }
    const char* GetScriptClassName(MonoScript*) override { return ""; }
    // A script is its class record here.
    ScriptingClassPtr GetScriptClass(MonoScript* script) override
    {
        return reinterpret_cast<ScriptingClassPtr>(script);
    }
    ScriptingClassPtr GetBehaviourClass(Orrery::Component* behaviour) override
    {
        auto found = behaviours.find(behaviour);
        return found != behaviours.end() ? AsClass(found->second) : nullptr;
    }
    const char* GetBehaviourScriptClassName(Orrery::Component*) override { return ""; }
    bool IsBehaviourBeingDestroyed(Orrery::Component*) override { return false; }
    void SetBehaviourScript(Orrery::Component*, MonoScript*) override {}
    void SetBehaviourClass(Orrery::Component*, ScriptingClassPtr) override {}
    const char* GetClassName(ScriptingClassPtr klass) override { return FromClass(klass)->name; }
    const char* GetClassNamespace(ScriptingClassPtr klass) override { return FromClass(klass)->nameSpace; }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        for (const FakeClass* c = FromClass(klass); c != nullptr; c = c->parent)
            if (c == FromClass(parent))
                return true;
        return false;
    }
    ScriptingClassPtr GetClassForNativeType(const Orrery::Type*) override { return nullptr; }
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr) override { return nullptr; }
    void GetRequiredComponents(ScriptingClassPtr, dynamic_array<ScriptingClassPtr>&) override {}

    std::map<Orrery::Component*, const FakeClass*> behaviours;
};

class GameObjectQueriesTest : public testing::Test
{
protected:
    ~GameObjectQueriesTest() override
    {
        for (int id : m_Roots)
            if (Object* root = Object::IDToPointer(id))
                DestroyObjectHighLevel(root);
        m_Bridge.ReleaseWrappers();
    }

    GameObject* Root(const char* name)
    {
        GameObject* gameObject = gameobject_tests::NewGameObject(name);
        m_Roots.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    static GameObject* Child(GameObject& parent, const char* name)
    {
        return gameobject_tests::NewChildGameObject(parent, name);
    }
    static FakeComponent* Add(GameObject& gameObject, RuntimeTypeDeclaration decl, const char* tag)
    {
        FakeComponent* component = gameobject_tests::NewComponent(decl, tag);
        gameObject.AddComponentInternal(component);
        return component;
    }
    static std::vector<std::string> Tags(const dynamic_array<Orrery::Component*>& components)
    {
        std::vector<std::string> tags;
        for (Orrery::Component* component : components)
            tags.push_back(static_cast<FakeComponent*>(component)->GetTag());
        return tags;
    }

    gameobject_tests::ScopedMessageHandler m_Handler;
    gameobject_tests::WrapperBridge m_Bridge;
    ClassScripting m_Scripting;
    std::vector<int> m_Roots;
};

const Orrery::Type* TypeOfDecl(RuntimeTypeDeclaration decl)
{
    return GetRuntimeTypeStorage(decl);
}

TEST_F(GameObjectQueriesTest, HierarchyPathsOfGameObjectsComponentsAndOthers)
{
    GameObject* root = Root("Root");
    GameObject* leaf = Child(*Child(*root, "Child"), "Leaf");
    FakeComponent* light = Add(*leaf, kRuntimeTypeDecl_Light, "light");

    EXPECT_EQ("Root/Child/Leaf", std::string(GetSceneHierarchyPath(light).c_str()));
    EXPECT_EQ("Root/Child/Leaf", std::string(GetSceneHierarchyPath(leaf).c_str()));
    EXPECT_EQ("Root", std::string(GetSceneHierarchyPath(root).c_str()));
    EXPECT_EQ("Scene hierarchy path \"Root/Child/Leaf\"", std::string(GetSceneHierarchyPathDescriptive(light).c_str()));

    // Null, an asset, a game object without transform, a component without game object: empty.
    FakeMesh* mesh = NewObject<FakeMesh>();
    GameObject* bare = gameobject_tests::NewGameObject("Bare", false);
    FakeComponent* loose = gameobject_tests::NewComponent(kRuntimeTypeDecl_Light, "loose");
    Object* cases[] = {nullptr, mesh, bare, loose};
    for (Object* object : cases)
    {
        EXPECT_TRUE(GetSceneHierarchyPath(object).empty());
        EXPECT_TRUE(GetSceneHierarchyPathDescriptive(object).empty());
    }
    DestroySingleObject(loose);
    DestroyObjectHighLevel(bare);
    DestroySingleObject(mesh);
}

TEST_F(GameObjectQueriesTest, ComponentsInChildrenDepthFirstWithAndWithoutTheActivityTest)
{
    GameObject* root = Root("Root");
    GameObject* a = Child(*root, "A");
    GameObject* a1 = Child(*a, "A1");
    GameObject* b = Child(*root, "B");
    Add(*root, kRuntimeTypeDecl_Light, "root");
    Add(*a, kRuntimeTypeDecl_Light, "a");
    Add(*a1, kRuntimeTypeDecl_Light, "a1");
    Add(*a1, kRuntimeTypeDecl_Camera, "a1 camera"); // another type: never collected
    Add(*b, kRuntimeTypeDecl_Light, "b");
    const Orrery::Type* light = TypeOfDecl(kRuntimeTypeDecl_Light);
    const std::vector<std::string> all = {"root", "a", "a1", "b"};

    // Nothing is active yet: only the variants that ignore activity collect.
    dynamic_array<Orrery::Component*> found(kMemTempAlloc);
    GetComponentsInChildren(*root, false, light, found);
    EXPECT_TRUE(found.empty());
    GetComponentsInChildren(*root, true, light, found);
    EXPECT_EQ(all, Tags(found));
    found.clear();
    GetComponentsInChildrenImpl(*root, light, found);
    EXPECT_EQ(all, Tags(found));

    // Active root with an inactive branch: the walk still reaches B after A's subtree.
    for (GameObject* gameObject : {root, a, a1, b})
        gameObject->Activate();
    a->SetSelfActive(false);
    found.clear();
    GetComponentsInChildren(*root, false, light, found);
    EXPECT_EQ((std::vector<std::string>{"root", "b"}), Tags(found));

    // The base type collects every derived component.
    found.clear();
    GetComponentsInChildrenImpl(*a1, TypeOfDecl(kRuntimeTypeDecl_Behaviour), found);
    EXPECT_EQ((std::vector<std::string>{"a1", "a1 camera"}), Tags(found));
}

TEST_F(GameObjectQueriesTest, AncestorSearchStartsAtTheObjectAndClimbsToTheRoot)
{
    GameObject* root = Root("Root");
    GameObject* middle = Child(*root, "Middle");
    GameObject* leaf = Child(*middle, "Leaf");
    FakeComponent* rootLight = Add(*root, kRuntimeTypeDecl_Light, "root");
    FakeComponent* leafCamera = Add(*leaf, kRuntimeTypeDecl_Camera, "leaf");

    EXPECT_EQ(rootLight, FindAncestorComponentImpl(*leaf, TypeOfDecl(kRuntimeTypeDecl_Light)));
    EXPECT_EQ(leafCamera, FindAncestorComponentImpl(*leaf, TypeOfDecl(kRuntimeTypeDecl_Camera)));
    EXPECT_EQ(nullptr, FindAncestorComponentImpl(*middle, TypeOfDecl(kRuntimeTypeDecl_Camera)));
    EXPECT_EQ(nullptr, FindAncestorComponentImpl(*leaf, TypeOfDecl(kRuntimeTypeDecl_AudioSource)));
}

TEST_F(GameObjectQueriesTest, MainCameraIsTheFirstTaggedObjectWithAnEnabledCamera)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    GameObject* disabled = Root("Disabled");
    disabled->SetTag(5);
    disabled->AddComponentInternal(NewObject<FakeCamera>(false));
    GameObject* noCamera = Root("NoCamera");
    noCamera->SetTag(5);
    GameObject* otherTag = Root("OtherTag");
    otherTag->SetTag(6);
    otherTag->AddComponentInternal(NewObject<FakeCamera>(true));
    for (GameObject* gameObject : {disabled, noCamera, otherTag})
        gameObject->Activate();
    EXPECT_EQ(nullptr, FindMainCamera());

    GameObject* enabled = Root("Enabled");
    enabled->SetTag(5);
    enabled->AddComponentInternal(NewObject<FakeCamera>(true));
    enabled->Activate();
    EXPECT_EQ(enabled, FindMainCamera());

    // An inactive object is not in the tag search.
    enabled->SetSelfActive(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(GameObjectQueriesTest, ObjectStringsAndScriptComponents)
{
    static const FakeClass kBase = {"RodBase", "Fishing", nullptr};
    static const FakeClass kRod = {"RodController", "Fishing", &kBase};
    static const FakeClass kGlobal = {"Bobber", "", nullptr};
    static const FakeClass kUnrelated = {"Reel", "Fishing", nullptr};

    FakeMesh* mesh = NewObject<FakeMesh>();
    mesh->SetName("Cube");
    EXPECT_EQ("Cube (OrreryEngine.Mesh)", std::string(OrreryObjectToString(mesh).c_str()));
    EXPECT_EQ("null", std::string(OrreryObjectToString(nullptr).c_str()));
    DestroySingleObject(mesh);

    GameObject* rod = Root("Rod");
    FakeComponent* light = Add(*rod, kRuntimeTypeDecl_Light, "light");
    FakeComponent* noInstance = Add(*rod, kRuntimeTypeDecl_MonoBehaviour, "no instance");
    FakeComponent* bobber = Add(*rod, kRuntimeTypeDecl_MonoBehaviour, "bobber");
    FakeComponent* controller = Add(*rod, kRuntimeTypeDecl_MonoBehaviour, "controller");
    m_Scripting.behaviours[noInstance] = &kRod; // no managed object: never matches
    m_Scripting.behaviours[bobber] = &kGlobal;
    m_Scripting.behaviours[controller] = &kRod;
    bobber->SetCachedScriptingObject(m_Bridge.MakeWrapper(bobber));
    controller->SetCachedScriptingObject(m_Bridge.MakeWrapper(controller));

    EXPECT_EQ("Rod (Fishing.RodController)", std::string(OrreryObjectToString(controller).c_str()));
    EXPECT_EQ("Rod (Bobber)", std::string(OrreryObjectToString(bobber).c_str()));
    EXPECT_EQ("Rod (OrreryEngine.Light)", std::string(OrreryObjectToString(light).c_str()));

    const Orrery::Type* behaviour = TypeOfDecl(kRuntimeTypeDecl_MonoBehaviour);
    auto script = [](const FakeClass* klass) { return reinterpret_cast<MonoScript*>(const_cast<FakeClass*>(klass)); };
    struct Case
    {
        const Orrery::Type* type;
        MonoScript* script;
        Orrery::Component* expected;
    } cases[] = {
        {behaviour, script(&kRod), controller},               // its own class
        {behaviour, script(&kBase), controller},              // a base of its class
        {behaviour, script(&kUnrelated), nullptr},            // no behaviour of that class
        {behaviour, nullptr, nullptr},                        // no script
        {TypeOfDecl(kRuntimeTypeDecl_Light), nullptr, light}, // a native type ignores the script
        {TypeOfDecl(kRuntimeTypeDecl_Behaviour), script(&kUnrelated), light},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetComponentWithScript(*rod, c.type, c.script));
    bobber->SetCachedScriptingObject(nullptr);
    controller->SetCachedScriptingObject(nullptr);
}

TEST_F(GameObjectQueriesTest, TagNamesBecomeIndicesOrTheExceptionsMessage)
{
    Object* previous = GetManagerPtrFromContext(ManagerContext::kTagManager);
    TagManager* tags = Object::Produce<TagManager>();
    SetManagerPtrInContext(ManagerContext::kTagManager, tags);

    struct Case
    {
        const char* name;
        int tag;
        TagLookupFailure failure;
        const char* message;
    } cases[] = {
        {"MainCamera", 5, kTagLookupFound, ""},
        {"Untagged", 0, kTagLookupFound, ""},
        {"", -1, kTagLookupNameEmpty, "Tag: tag name is null or empty."},
        {nullptr, -1, kTagLookupNameEmpty, "Tag: tag name is null or empty."},
        {"Fish", -1, kTagLookupNotDefined, "Tag: Fish is not defined."},
        {"maincamera", -1, kTagLookupNotDefined, "Tag: maincamera is not defined."},
    };
    for (const Case& c : cases)
    {
        TagLookupFailure failure = kTagLookupFound;
        EXPECT_EQ(c.tag, ExtractTag(c.name, &failure)) << (c.name ? c.name : "null");
        EXPECT_EQ(c.failure, failure);
        EXPECT_EQ(c.message, std::string(TagLookupExceptionMessage(failure, c.name).c_str()));
    }
    SetManagerPtrInContext(ManagerContext::kTagManager, previous);
    DestroySingleObject(tags);
}
} // namespace game_object_queries_tests
