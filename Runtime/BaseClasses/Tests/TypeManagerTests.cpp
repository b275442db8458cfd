/*
 * Checks the registry of class records: lookup by name, persistent ID and runtime index, and the
 * depth-first numbering that gives a class and its descendants one unbroken range of indexes. The
 * first tests query the engine's own registry, which must already be initialised, and compare it
 * with expected names, counts and flags. The LocalTypeManager tests build a separate TypeManager
 * over the fixture's own records, hand them in through Register and then start the numbering or
 * the callbacks themselves. Attribute sets are shared between the two registries, so TearDown
 * initialises the engine's again.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Tests/ObjectTestTypes.h"
#include "Runtime/BaseClasses/TypeManager.h"

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace type_manager_tests
{
// Gives null for an unknown name, so a test that calls a method on the result relies on the class
// being registered.
const Orrery::Type* TypeNamed(const char* name)
{
    return Orrery::Type::FindTypeByName(name);
}

// The engine's class tree in depth-first order, siblings by name.
const char* const kExpectedEngineTypeOrder[] = {"Object",
                                                "EditorExtension",
                                                "Component",
                                                "Behaviour",
                                                "Animation",
                                                "Animator",
                                                "AudioBehaviour",
                                                "AudioFilter",
                                                "AudioChorusFilter",
                                                "AudioDistortionFilter",
                                                "AudioEchoFilter",
                                                "AudioHighPassFilter",
                                                "AudioLowPassFilter",
                                                "AudioReverbFilter",
                                                "AudioListener",
                                                "AudioSource",
                                                "Camera",
                                                "Canvas",
                                                "CanvasGroup",
                                                "FlareLayer",
                                                "GUIElement",
                                                "GUILayer",
                                                "Light",
                                                "LightProbeProxyVolume",
                                                "MonoBehaviour",
                                                "ReflectionProbe",
                                                "Skybox",
                                                "Terrain",
                                                "WindZone",
                                                "CanvasRenderer",
                                                "Collider",
                                                "BoxCollider",
                                                "CapsuleCollider",
                                                "CharacterController",
                                                "MeshCollider",
                                                "SphereCollider",
                                                "TerrainCollider",
                                                "MeshFilter",
                                                "ParticleSystem",
                                                "Renderer",
                                                "MeshRenderer",
                                                "ParticleSystemRenderer",
                                                "SkinnedMeshRenderer",
                                                "Rigidbody",
                                                "TextMesh",
                                                "Transform",
                                                "RectTransform",
                                                "Tree",
                                                "GameObject",
                                                "NamedObject",
                                                "AssetBundle",
                                                "Avatar",
                                                "ComputeShader",
                                                "Font",
                                                "LightProbes",
                                                "Material",
                                                "ProceduralMaterial",
                                                "Mesh",
                                                "Motion",
                                                "AnimationClip",
                                                "PreloadData",
                                                "RuntimeAnimatorController",
                                                "AnimatorController",
                                                "SampleClip",
                                                "AudioClip",
                                                "Shader",
                                                "Sprite",
                                                "SpriteAtlas",
                                                "SubstanceArchive",
                                                "TerrainData",
                                                "TextAsset",
                                                "MonoScript",
                                                "Texture",
                                                "LowerResBlitTexture",
                                                "ProceduralTexture",
                                                "RenderTexture",
                                                "Texture2D",
                                                "Cubemap",
                                                "Texture2DArray",
                                                "CubemapArray",
                                                "Texture3D",
                                                "GameManager",
                                                "GlobalGameManager",
                                                "AudioManager",
                                                "BuildSettings",
                                                "CloudWebServicesManager",
                                                "DelayedCallManager",
                                                "GraphicsSettings",
                                                "InputManager",
                                                "MasterServerInterface",
                                                "MonoManager",
                                                "NetworkManager",
                                                "OrreryConnectSettings",
                                                "PhysicsManager",
                                                "PlayerSettings",
                                                "QualitySettings",
                                                "ResourceManager",
                                                "RuntimeInitializeOnLoadManager",
                                                "ScriptMapper",
                                                "TagManager",
                                                "TimeManager",
                                                "LevelGameManager",
                                                "LightmapSettings",
                                                "RenderSettings"};

// The position of a name in the table is its expected runtime type index. A new engine class
// shifts the index of each class after it, so it needs its place in the table and new counts here.
TEST(TypeManager, EngineTypes_AreNumberedDepthFirstWithSiblingsByName)
{
    const size_t count = sizeof(kExpectedEngineTypeOrder) / sizeof(kExpectedEngineTypeOrder[0]);
    // A missing comma in the table would silently join two neighbouring names into one string. The
    // count catches that before the names are compared.
    ASSERT_EQ(104u, count);
    const Orrery::Type* object = TypeOf<Object>();
    EXPECT_EQ(0u, object->GetRuntimeTypeIndex());
    // The count includes the type itself, so it equals the size of the table, and a class without
    // subclasses has a count of 1.
    EXPECT_EQ(104u, object->GetDescendantCount());
    for (size_t i = 0; i < count; ++i)
    {
        const Orrery::Type* type = Orrery::Type::GetTypeByRuntimeTypeIndex(uint32_t(i));
        ASSERT_NE(nullptr, type) << i;
        EXPECT_STREQ(kExpectedEngineTypeOrder[i], type->GetName()) << i;
    }
    EXPECT_EQ(1u, TypeOf<EditorExtension>()->GetRuntimeTypeIndex());
    EXPECT_EQ(2u, TypeNamed("Component")->GetRuntimeTypeIndex());
    EXPECT_EQ(3u, TypeNamed("Behaviour")->GetRuntimeTypeIndex());
    EXPECT_EQ(4u, TypeNamed("Animation")->GetRuntimeTypeIndex());
}

// A type with runtime index i and descendant count n owns the indexes i to i + n - 1. The loop
// checks this from both sides: the types in the range derive from it, and it lies in the range of
// its own base. Types outside Object's tree are covered as well.
TEST(TypeManager, EveryType_LiesInsideItsBaseRange)
{
    const uint32_t count = Orrery::Type::GetRuntimeTypeCount();
    // Without a lower bound an empty registry would pass, as the loop would have nothing to check.
    ASSERT_GT(count, 86u);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Orrery::Type* type = Orrery::Type::GetTypeByRuntimeTypeIndex(i);
        ASSERT_NE(nullptr, type);
        EXPECT_EQ(i, type->GetRuntimeTypeIndex());
        EXPECT_TRUE(type->IsDerivedFrom(type));
        uint32_t children = 0;
        for (uint32_t j = i + 1; j < i + type->GetDescendantCount(); ++j)
        {
            const Orrery::Type* descendant = Orrery::Type::GetTypeByRuntimeTypeIndex(j);
            EXPECT_TRUE(descendant->IsDerivedFrom(type)) << descendant->GetName() << " under " << type->GetName();
            // Adds the whole count of each direct child and nothing for deeper types, which their
            // parents already include. For a Root with the children Alpha, Mid and Zeta, where
            // Alpha has one child, that is 2 + 1 + 1 = 4, and with Root itself 5.
            children += descendant->GetBaseClass() == type ? descendant->GetDescendantCount() : 0;
        }
        EXPECT_EQ(type->GetDescendantCount(), 1 + children) << type->GetName();
        // A base is numbered ahead of its descendants, so its index is strictly smaller. Roots
        // have no base and skip this part.
        if (const Orrery::Type* base = type->GetBaseClass())
        {
            EXPECT_LT(base->GetRuntimeTypeIndex(), i);
            EXPECT_LT(i, base->GetRuntimeTypeIndex() + base->GetDescendantCount());
        }
    }
    // Separate branches do not derive from each other, and a base does not derive from its own
    // subclass.
    EXPECT_FALSE(TypeNamed("GameObject")->IsDerivedFrom(TypeNamed("Component")));
    EXPECT_FALSE(TypeNamed("Component")->IsDerivedFrom(TypeNamed("Behaviour")));
    EXPECT_EQ(1u, TypeNamed("Tree")->GetDescendantCount());
}

TEST(TypeManager, DeclaredRecords_CarryTheirNamesIdsAndFlags)
{
    struct Case
    {
        const char* name;
        const char* nameSpace;
        int persistentTypeID;
        const char* base;
        bool isAbstract;
        bool isSealed;
        // Most rows leave this out and so expect Core. Brace initialisation of a struct with a
        // default member value needs C++14 or later.
        const char* module = "Core";
    };
    const Case cases[] = {
        {"Object", "", 0, nullptr, true, false},
        {"EditorExtension", "", 18, "Object", true, false},
        {"Component", "Orrery", 2, "EditorExtension", false, false},
        {"Behaviour", "", 8, "Component", true, false},
        {"Canvas", "UI", 223, "Behaviour", false, false, "UI"},
        {"RectTransform", "UI", 224, "Transform", false, false},
        {"Font", "TextRendering", 128, "NamedObject", false, false, "TextRendering"},
        {"TextMesh", "TextRenderingPrivate", 102, "Component", false, false, "TextRendering"},
        {"TagManager", "", 78, "GlobalGameManager", false, true},
        {"LevelGameManager", "", 3, "GameManager", true, false},
        {"LowerResBlitTexture", "", 1480428607, "Texture", false, false},
    };
    for (const Case& c : cases)
    {
        const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(c.persistentTypeID);
        ASSERT_NE(nullptr, type) << c.name;
        // Both lookups must lead to the very same record, so the pointers are compared and not
        // just the names.
        EXPECT_EQ(type, TypeNamed(c.name));
        EXPECT_STREQ(c.name, type->GetName());
        EXPECT_STREQ(c.nameSpace, type->GetNamespace()) << c.name;
        EXPECT_STREQ(c.module, type->GetModuleName()) << c.name;
        EXPECT_EQ(c.isAbstract, type->IsAbstract()) << c.name;
        EXPECT_EQ(c.isSealed, type->IsSealed()) << c.name;
        EXPECT_FALSE(type->IsStripped());
        if (c.base == nullptr)
            EXPECT_EQ(nullptr, type->GetBaseClass());
        else
            EXPECT_EQ(TypeNamed(c.base), type->GetBaseClass()) << c.name;
    }

    // A class registered through its IMPLEMENT_REGISTER_CLASS line.
    const Orrery::Type* editorExtension = TypeOf<EditorExtension>();
    EXPECT_EQ(int32_t(sizeof(EditorExtension)), editorExtension->GetSize());
    // An abstract class can still have a factory, but calling it gives null. Callers have to check
    // the result and not only the factory pointer.
    ASSERT_NE(nullptr, editorExtension->GetFactory());
    EXPECT_EQ(nullptr, editorExtension->GetFactory()(kMemBaseObject, kCreateObjectDefault)); // abstract
}

TEST(TypeManager, FindTypeByName_CaseSensitivity)
{
    EXPECT_EQ(TypeNamed("GameObject"), Orrery::Type::FindTypeByName("gameobject", Orrery::kCaseInsensitive));
    EXPECT_EQ(nullptr, Orrery::Type::FindTypeByName("gameobject", Orrery::kCaseSensitive));
    EXPECT_EQ(nullptr, Orrery::Type::FindTypeByName("NoSuchClass"));
    // A null name is accepted and counts as not found.
    EXPECT_EQ(nullptr, Orrery::Type::FindTypeByName(nullptr));
    EXPECT_EQ(nullptr, Orrery::Type::FindTypeByPersistentTypeID(123456));
}

TEST(TypeManager, FindAllDerivedClasses_CanLeaveOutAbstractTypes)
{
    const Orrery::Type* gameManager = TypeNamed("GameManager");
    dynamic_array<const Orrery::Type*> all(kMemTempAlloc);
    gameManager->FindAllDerivedClasses(all, Orrery::kAllTypes);
    // The type itself is included and comes first. GameManager's branch is the last 23 names of
    // the table above, indexes 81 to 103.
    EXPECT_EQ(23u, all.size());
    EXPECT_EQ(gameManager, all[0]);

    dynamic_array<const Orrery::Type*> concrete(kMemTempAlloc);
    gameManager->FindAllDerivedClasses(concrete, Orrery::kOnlyNonAbstract);
    std::set<std::string> names;
    for (const Orrery::Type* type : concrete)
        names.insert(type->GetName());
    // Three of the 23 are abstract, namely GameManager, GlobalGameManager and LevelGameManager,
    // which leaves 20.
    EXPECT_EQ(20u, names.size());
    EXPECT_EQ(0u, names.count("GameManager"));
    EXPECT_EQ(0u, names.count("GlobalGameManager"));
    EXPECT_EQ(0u, names.count("LevelGameManager"));
    EXPECT_EQ(1u, names.count("TagManager"));
    EXPECT_EQ(1u, names.count("RenderSettings"));
}

TEST(TypeManager, BuiltinTypes_AreRootsAfterTheObjectTree)
{
    const char* const names[] = {"int",
                                 "bool",
                                 "float",
                                 "MonoObject",
                                 "Collision",
                                 "Vector3f",
                                 "RootMotionData",
                                 "Collision2D",
                                 "AudioMixerLiveUpdateFloat",
                                 "AudioMixerLiveUpdateBool",
                                 "Polygon2D",
                                 "void"};
    for (int i = 0; i < 12; ++i)
    {
        // The persistent IDs are consecutive and follow the order of names: 100000 is int and
        // 100011 is void.
        const Orrery::Type* type = Orrery::Type::FindTypeByPersistentTypeID(100000 + i);
        ASSERT_NE(nullptr, type) << i;
        EXPECT_STREQ(names[i], type->GetName());
        EXPECT_EQ(nullptr, type->GetBaseClass());
        EXPECT_EQ(nullptr, type->GetFactory());
        EXPECT_EQ(0, type->GetSize());
        EXPECT_EQ(1u, type->GetDescendantCount());
        // Object has index 0 and covers 104 indexes, so anything from 104 on lies outside its
        // tree.
        EXPECT_GE(type->GetRuntimeTypeIndex(), TypeOf<Object>()->GetDescendantCount());
        EXPECT_FALSE(type->IsDerivedFrom(TypeOf<Object>()));
    }
    EXPECT_EQ(Orrery::Type::FindTypeByPersistentTypeID(100000), TypeOf<int>());
    EXPECT_EQ(Orrery::Type::FindTypeByPersistentTypeID(100011), TypeOf<void>());
}

TEST(TypeManager, DeserializationStub_IsMadeOncePerIDAcrossThreads)
{
    static constexpr int32_t unknownID = 777777;
    // Each thread writes a slot of its own, and the slots are read after the joins, so the array
    // needs no lock. The lambda takes i by value because the loop goes on changing it.
    const Orrery::Type* results[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&results, i]
                             { results[i] = Orrery::Type::GetDeserializationStubForPersistentTypeID(unknownID); });
    for (std::thread& thread : threads)
        thread.join();

    // A later call from this thread must meet the same stub that the four competing threads got,
    // so pointers are compared.
    const Orrery::Type* stub = Orrery::Type::GetDeserializationStubForPersistentTypeID(unknownID);
    for (const Orrery::Type* result : results)
        EXPECT_EQ(stub, result);
    EXPECT_STREQ("[UNREGISTERED]", stub->GetName());
    // The size of -1 and the descendant count of 0 set a stub apart from registered types, where
    // even a type without subclasses counts 1.
    EXPECT_EQ(-1, stub->GetSize());
    EXPECT_EQ(unknownID, stub->GetPersistentTypeID());
    EXPECT_EQ(nullptr, stub->GetFactory());
    EXPECT_EQ(0u, stub->GetDescendantCount());
    EXPECT_EQ(nullptr, Orrery::Type::FindTypeByPersistentTypeID(unknownID)); // stubs are not registered
    EXPECT_NE(stub, Orrery::Type::GetDeserializationStubForPersistentTypeID(unknownID + 1));
}

// A registry of its own, over records of its own.
class LocalTypeManager : public testing::Test
{
protected:
    LocalTypeManager() : m_Manager(m_RuntimeTypes, kMemTest) {}

    void TearDown() override
    {
        // The attribute sets are shared with the engine's registry: give them back.
        TypeManager::Get().InitializeAllTypes();
    }

    // The address can serve as a base before the record itself is registered. The index must be
    // below 8, the size of m_Records.
    Orrery::Type& Record(int i) { return m_Records[i]; }

    // Registers record i under the given name and ID, without a factory. The runtime index is left
    // undefined and the descendant count 0, since InitializeAllTypes works both out later.
    void Register(int i, const char* name, int persistentTypeID, Orrery::Type* base, TypeCallback* init = nullptr,
                  TypeCallback* postInit = nullptr, TypeCallback* cleanup = nullptr)
    {
        TypeRegistrationDesc desc = {};
        desc.init = object_tests::MakeTestType(base, nullptr, name, persistentTypeID,
                                               Orrery::Type::kUndefinedRuntimeTypeIndex, 0, false, 8);
        // desc.init carries the values, while desc.type is the record that lookups return from
        // then on.
        desc.type = &m_Records[i];
        desc.initCallback = init;
        desc.postInitCallback = postInit;
        desc.cleanupCallback = cleanup;
        m_Manager.RegisterType(desc);
    }

    // m_Manager is built over this array and is given pointers to the records, so both are
    // declared ahead of it. Members are initialised in declaration order and destroyed in reverse,
    // which keeps them alive for as long as the manager.
    RuntimeTypeArray m_RuntimeTypes = {};
    Orrery::Type m_Records[8] = {};
    TypeManager m_Manager;
};

TEST_F(LocalTypeManager, Siblings_AreNumberedByNameWhateverTheRegistrationOrder)
{
    // Three children are registered before their base Root, and Zeta before Alpha, so a numbering
    // that followed registration order would fail.
    Register(0, "Zeta", 13, &Record(3));
    Register(1, "Alpha", 11, &Record(3));
    Register(2, "Mid", 12, &Record(3));
    Register(3, "Root", 10, nullptr);
    Register(4, "AlphaKid", 14, &Record(1));
    m_Manager.InitializeAllTypes();

    ASSERT_EQ(5u, m_RuntimeTypes.count);
    // Depth first, Root is 0, Alpha 1, its child AlphaKid 2, Mid 3 and Zeta 4. AlphaKid goes ahead
    // of Mid because it belongs to Alpha's range, which is why Alpha counts 2.
    const char* expected[] = {"Root", "Alpha", "AlphaKid", "Mid", "Zeta"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(expected[i], m_RuntimeTypes.types[i]->GetName());
    EXPECT_EQ(5u, Record(3).GetDescendantCount());
    EXPECT_EQ(2u, Record(1).GetDescendantCount());
    EXPECT_EQ(1u, Record(0).GetDescendantCount());

    // Numbering again gives the same result.
    m_Manager.InitializeAllTypes();
    // The count staying at 5 shows that the table is rebuilt and not added to.
    EXPECT_EQ(5u, m_RuntimeTypes.count);
    EXPECT_EQ(1u, Record(1).GetRuntimeTypeIndex());
}

TEST_F(LocalTypeManager, ConflictingPersistentID_IsLoggedOnceAndTheLaterTypeWins)
{
    object_tests::LogCapture log;
    Register(0, "First", 40, nullptr);
    Register(1, "Second", 40, nullptr);

    // The clash is reported by the registration itself, as nothing is initialised in this test.
    // ASSERT stops the test before the first message is read from a list that might be empty.
    ASSERT_EQ(1, log.CountContaining("conflicts"));
    EXPECT_EQ("ClassID 40 (Second) conflicts with that of another class (First). Please resolve the conflict.",
              log.GetMessages()[0].text);
    EXPECT_EQ(int(kLogModeErrorReport), log.GetMessages()[0].mode);
    EXPECT_EQ(&Record(1), m_Manager.FindTypeByPersistentTypeID(40));
}

namespace
{
// The callbacks take no arguments, so they report through this shared list. The test clears it
// first, so that a repeated run starts empty.
std::vector<std::string> g_CallbackOrder;
// The number in each callback's name and text is the persistent ID of the type it is registered
// for.
void Init10()
{
    g_CallbackOrder.push_back("init 10");
}
void Init20()
{
    g_CallbackOrder.push_back("init 20");
}
void Init30()
{
    g_CallbackOrder.push_back("init 30");
}
void Post20()
{
    g_CallbackOrder.push_back("post 20");
}
void Clean10()
{
    g_CallbackOrder.push_back("clean 10");
}
void Clean30()
{
    g_CallbackOrder.push_back("clean 30");
}
} // namespace

TEST_F(LocalTypeManager, Callbacks_RunInPersistentIDOrderAndCleanupsInReverse)
{
    g_CallbackOrder.clear();
    // The IDs are registered as 30, 10, 20, 15, so running the callbacks in registration order
    // would fail. The last type and the null arguments of the others check that missing callbacks
    // are passed over.
    Register(0, "C", 30, nullptr, &Init30, nullptr, &Clean30);
    Register(1, "A", 10, nullptr, &Init10, nullptr, &Clean10);
    Register(2, "B", 20, nullptr, &Init20, &Post20, nullptr);
    Register(3, "NoCallbacks", 15, nullptr);

    m_Manager.CallInitializeTypes();
    m_Manager.CallPostInitializeTypes();
    m_Manager.CleanupAllTypes();
    // All init callbacks come before the first post callback. Cleanup goes from the highest ID
    // down, so 30 precedes 10, and 20 has none. The extra parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ((std::vector<std::string>{"init 10", "init 20", "init 30", "post 20", "clean 30", "clean 10"}),
              g_CallbackOrder);
}

TEST_F(LocalTypeManager, Attributes_MarkTheTypesThatDeclareThem)
{
    Register(0, "Root", 50, nullptr);
    Register(1, "WithAttribute", 51, &Record(0));
    Register(2, "Without", 52, &Record(0));
    size_t count = 0;
    // Register has no parameter for attributes, so they go straight into the record, ahead of
    // InitializeAllTypes. TypeAttributeList returns the list and hands back its length through
    // count, which is therefore read only after the call.
    Record(1).attributes = TypeAttributeList<HasNoReferencesAttribute>(count);
    Record(1).attributeCount = count;
    m_Manager.InitializeAllTypes();

    EXPECT_TRUE(Orrery::TypeHasAttribute<HasNoReferencesAttribute>(&Record(1)));
    EXPECT_FALSE(Orrery::TypeHasAttribute<HasNoReferencesAttribute>(&Record(2)));
    // An attribute on a subclass must not mark its base, nor a sibling as checked above.
    EXPECT_FALSE(Orrery::TypeHasAttribute<HasNoReferencesAttribute>(&Record(0)));
}
} // namespace type_manager_tests
