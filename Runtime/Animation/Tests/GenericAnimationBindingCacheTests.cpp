// The binding cache: curves bound to plain fields of engine components through their
// type trees, to the game object's own active flag, and to custom bindings registered
// by number; the stored values follow the field's kind.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace binding_cache_tests
{
using namespace OrreryEngine::Animation;

// Runs the text's bytes, without the terminator, through a begin, feed and finish checksum. The
// tests compare the result with the path and attribute that CreateGenericBinding writes, so this
// has to hash names exactly as the cache does.
uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

// Fills by hand the record that CreateGenericBinding otherwise makes from names, for curves
// without a custom binding. An empty path is stored as 0 and not hashed; customType is left as a
// new GenericBinding has it.
GenericBinding Binding(const Orrery::Type* type, const char* path, const char* attribute, bool reference = false)
{
    GenericBinding binding;
    binding.typeID = type->GetPersistentTypeID();
    binding.path = *path != 0 ? Crc(path) : 0;
    binding.attribute = Crc(attribute);
    // The flag only describes the curve. The caller still has to hand such a record to
    // BindPPtrGeneric instead of BindGeneric, as the unbound cases do.
    binding.isPPtrCurve = reference ? 1 : 0;
    return binding;
}

// A custom binding that serves "m_Glow" of its target and counts what reaches it.
class GlowBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return m_Value; }
    // The interface declares its setters const, so what arrives is kept in mutable fields. Reading
    // the custom index back from the curve shows that the number BindValue put there is still
    // present when a value is written.
    void SetFloatValue(const BoundCurve& bind, float value) const override
    {
        m_Value = value;
        m_LastIndex = GetBoundCurveCustomIndex(bind);
    }
    // Keeps the raw number without looking up an object, so a test can send 1234 and need no
    // object with that id.
    void SetPPtrValue(const BoundCurve&, int instanceID) const override { m_Reference = instanceID; }
    int GetPPtrValue(const BoundCurve&) const override { return m_Reference; }
    // The step from name to number, taken when a binding is made from names. A false return leaves
    // the attribute to the plain path: m_AABB.m_Center.x ends up with customType 0 and the
    // checksum of its own name.
    bool GenerateBinding(const core::string& attribute, bool, GenericBinding& out) const override
    {
        if (attribute != "m_Glow")
            return false;
        // This number takes the place of the name's checksum. BindValue recognises the curve by it
        // alone, so the two values must stay equal.
        out.attribute = 77;
        return true;
    }
    // Returns the type of value the curve carries, or null to refuse it. It never looks at
    // isPPtrCurve, so an object-reference record gets float as its answer too, which the
    // custom-binding test expects.
    const Orrery::Type* BindValue(Object&, const GenericBinding& binding, BoundCurve& out) const override
    {
        if (binding.attribute != 77)
            return nullptr;
        SetBoundCurveCustomIndex(out, 5);
        return TypeOf<float>();
    }
    core::string SerializedPropertyPathToCurveAttribute(Object&, const char*) const override { return {}; }
    core::string CurveAttributeToSerializedPath(const BoundCurve&) const override { return {}; }

    mutable float m_Value = 0.0f;
    // Starts at a value BindValue does not hand out, so finding 5 here proves that a write came
    // through.
    mutable int m_LastIndex = -1;
    mutable int m_Reference = 0;
};

class GenericAnimationBindingCacheTest : public ::testing::Test
{
protected:
    // The fixture creates objects and looks up their types, so the engine has to be running before
    // the first SetUp.
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartEngineOnce()); }
    void SetUp() override
    {
        m_Root = CreateGameObject("Root", "Transform", nullptr);
        // The components are named in a variable argument list that ends at the null; without it
        // the call would read past its arguments.
        m_Child = CreateGameObject("Line", "Transform", "Animation", "SkinnedMeshRenderer", nullptr);
        m_Child->QueryTransform()->SetParent(m_Root->QueryTransform());
        m_Animation = m_Child->QueryComponent<Animation>();
        m_Skin = m_Child->QueryComponent<SkinnedMeshRenderer>();
    }
    void TearDown() override { DestroyObjectHighLevel(m_Root); }
    Transform& Line() { return *m_Child->QueryTransform(); }

    // The test framework builds a new fixture for each test, so a binding registered in one test
    // cannot turn up in another. This cache is also separate from the engine's own, which the
    // module test at the end reads.
    GenericAnimationBindingCache m_Cache;
    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    Animation* m_Animation = nullptr;
    SkinnedMeshRenderer* m_Skin = nullptr;
};

// Binds each field, writes a float and reads back what the field's kind could hold. Ints go to the
// nearest whole number with halves upward, so 2.5 gives 3 but -2.5 gives -2. Bools go by size and
// not sign, with a limit between 0.0005 and 0.002: 0.0005 reads 0, while 0.002 and -0.002 both
// read 1.
TEST_F(GenericAnimationBindingCacheTest, PlainFieldsBindByKindAndStoreTheirKindsValue)
{
    ASSERT_NE(nullptr, m_Animation);
    ASSERT_NE(nullptr, m_Skin);
    struct Case
    {
        const Orrery::Type* type;
        const char* attribute;
        uint32_t bindType;
        const Orrery::Type* boundType;
        float written;
        float readBack;
    } cases[] = {
        {TypeOf<Animation>(), "m_WrapMode", kBindFloatToInt, TypeOf<int>(), 2.5f, 3.0f},
        {TypeOf<Animation>(), "m_WrapMode", kBindFloatToInt, TypeOf<int>(), -2.5f, -2.0f},
        {TypeOf<Animation>(), "m_CullingType", kBindFloatToInt, TypeOf<int>(), 1.49f, 1.0f},
        {TypeOf<Animation>(), "m_AnimatePhysics", kBindFloatToBool, TypeOf<bool>(), 0.0005f, 0.0f},
        {TypeOf<Animation>(), "m_AnimatePhysics", kBindFloatToBool, TypeOf<bool>(), 0.002f, 1.0f},
        {TypeOf<Animation>(), "m_PlayAutomatically", kBindFloatToBool, TypeOf<bool>(), -0.002f, 1.0f},
        {TypeOf<SkinnedMeshRenderer>(), "m_AABB.m_Center.y", kBindFloat, TypeOf<float>(), 0.75f, 0.75f},
        {TypeOf<SkinnedMeshRenderer>(), "m_AABB.m_Extent.z", kBindFloat, TypeOf<float>(), 0.25f, 0.25f},
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(c.boundType, m_Cache.BindGeneric(Binding(c.type, "Line", c.attribute), Line(), bound)) << c.attribute;
        EXPECT_EQ(c.bindType, bound.bindType) << c.attribute;
        EXPECT_EQ(m_Child->QueryComponentByType(c.type), bound.targetObject) << c.attribute;
        // The result of this first write is not checked, because the field may hold the value
        // already: 0.0005 stores false in a flag that may be false from the start.
        SetBoundCurveFloatValue(bound, c.written);
        // An exact comparison works here: 0.75 and 0.25 have exact binary forms, and the int and
        // bool kinds read back whole numbers.
        EXPECT_EQ(c.readBack, GetBoundCurveFloatValue(bound)) << c.attribute << " " << c.written;
        // The same value again changes nothing.
        EXPECT_FALSE(SetBoundCurveFloatValue(bound, c.written)) << c.attribute;
    }
    // The last writes of each field stay.
    EXPECT_EQ(-2, m_Animation->GetWrapMode());
    EXPECT_EQ(1, m_Animation->GetCullingType());
    EXPECT_TRUE(m_Animation->GetAnimatePhysics());
    EXPECT_FLOAT_EQ(0.75f, m_Skin->GetLocalAABBField().m_Center.y);
    EXPECT_FLOAT_EQ(0.25f, m_Skin->GetLocalAABBField().m_Extent.z);
}

// Each row fails for a different reason, yet the outcome has to be the same: a null type,
// kUnbindable and no target pointer. Callers can then write to and read from such a curve without
// checking it first.
TEST_F(GenericAnimationBindingCacheTest, KindsThatDisagreeMissingFieldsAndMissingComponentsStayUnbound)
{
    struct Case
    {
        const Orrery::Type* type;
        const char* path;
        const char* attribute;
        bool reference;
    } cases[] = {
        {TypeOf<SkinnedMeshRenderer>(), "Line", "m_AABB.m_Center.x", true}, // an object-reference curve on a float
        {TypeOf<Animation>(), "Line", "m_Animation", false},                // a float curve on an object reference
        {TypeOf<Animation>(), "Line", "m_NoSuchField", false},
        {TypeOf<SkinnedMeshRenderer>(), "", "m_AABB.m_Center.x", false},            // the root has no renderer
        {TypeOf<SkinnedMeshRenderer>(), "Line", "m_AABB.m_Center", false},          // a vector is no float
        {TypeOf<SkinnedMeshRenderer>(), "Line", "m_LightmapTilingOffset.x", false}, // flagged unanimatable
    };
    for (const Case& c : cases)
    {
        BoundCurve bound;
        // The binder is given the object at the end of the path, not the one the path starts from,
        // so an empty path means the root itself.
        Transform& target = *c.path != 0 ? Line() : *m_Root->QueryTransform();
        const GenericBinding binding = Binding(c.type, c.path, c.attribute, c.reference);
        const Orrery::Type* type =
            c.reference ? m_Cache.BindPPtrGeneric(binding, target, bound) : m_Cache.BindGeneric(binding, target, bound);
        EXPECT_EQ(nullptr, type) << c.attribute;
        EXPECT_EQ(uint32_t(kUnbindable), bound.bindType) << c.attribute;
        EXPECT_EQ(nullptr, bound.targetPtr) << c.attribute;
        // An unbound curve reads 0 and reports no change.
        EXPECT_FALSE(SetBoundCurveFloatValue(bound, 1.0f));
        EXPECT_EQ(0.0f, GetBoundCurveFloatValue(bound));
    }
}

// The active flag is refused for the object at the empty path but binds as a bool on a child, with
// a bind type of its own. The Animator attribute is a third outcome: the call names float as its
// type while the curve stays kUnbindable, so a returned type alone does not mean there is a field
// to write.
TEST_F(GenericAnimationBindingCacheTest, TheActiveFlagBindsOnAChildOnlyAndAnAnimatorValueIsReadFromTheValues)
{
    BoundCurve root;
    EXPECT_EQ(nullptr,
              m_Cache.BindGeneric(Binding(TypeOf<GameObject>(), "", "m_IsActive"), *m_Root->QueryTransform(), root));
    BoundCurve child;
    ASSERT_EQ(TypeOf<bool>(), m_Cache.BindGeneric(Binding(TypeOf<GameObject>(), "Line", "m_IsActive"), Line(), child));
    EXPECT_EQ(uint32_t(kBindGameObjectActive), child.bindType);
    // The write returns false although the flag does change, so the result cannot be used to tell
    // whether the object's activity moved.
    EXPECT_FALSE(SetBoundCurveFloatValue(child, 0.0f)) << "the activity reports no change";
    EXPECT_FALSE(m_Child->IsSelfActive());
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(child));
    SetBoundCurveFloatValue(child, 1.0f);
    EXPECT_TRUE(m_Child->IsSelfActive());

    BoundCurve gravity;
    EXPECT_EQ(TypeOf<float>(), m_Cache.BindGeneric(Binding(TypeOf<Animator>(), "", "GravityWeight"),
                                                   *m_Root->QueryTransform(), gravity));
    EXPECT_EQ(uint32_t(kUnbindable), gravity.bindType);
}

TEST_F(GenericAnimationBindingCacheTest, CustomBindingsAreFoundByTheirNumberForDerivedTypesAndServeTheirCurves)
{
    GlowBinding glow;
    m_Cache.RegisterIAnimationBinding(*TypeOf<Renderer>(), 25, &glow);
    {
        LogCapture log;
        // This registration is refused: it logs one message and number 31 stays empty. The capture
        // lives only inside this block, so nothing logged later is counted with it.
        m_Cache.RegisterIAnimationBinding(*TypeOf<SkinnedMeshRenderer>(), 31, &glow);
        EXPECT_EQ(1u, log.Count());
    }
    EXPECT_EQ(nullptr, m_Cache.GetCustomBinding(31));

    // Made from names: a skinned renderer derives from Renderer, so number 25 serves it.
    GenericBinding binding;
    // Names are resolved once, here. The cache lets the registered binding translate the attribute
    // and records its number, after which BindGeneric works from numbers alone. The typeID remains
    // that of the skinned renderer, not of the Renderer type the binding was registered for.
    m_Cache.CreateGenericBinding("Line", TypeOf<SkinnedMeshRenderer>(), PPtr<Object>(), "m_Glow", false, binding);
    EXPECT_EQ(Crc("Line"), binding.path);
    EXPECT_EQ(77u, binding.attribute);
    EXPECT_EQ(25, binding.customType);
    EXPECT_EQ(TypeOf<SkinnedMeshRenderer>()->GetPersistentTypeID(), binding.typeID);
    GenericBinding plain;
    m_Cache.CreateGenericBinding("Line", TypeOf<SkinnedMeshRenderer>(), PPtr<Object>(), "m_AABB.m_Center.x", false,
                                 plain);
    EXPECT_EQ(0, plain.customType);
    EXPECT_EQ(Crc("m_AABB.m_Center.x"), plain.attribute);
    GenericBinding transform;
    // The attribute is one the custom binding would accept, so only the type can keep customType
    // at 0.
    m_Cache.CreateGenericBinding("", TypeOf<Transform>(), PPtr<Object>(), "m_Glow", false, transform);
    EXPECT_EQ(0, transform.customType) << "a Transform is no Renderer";

    BoundCurve bound;
    ASSERT_EQ(TypeOf<float>(), m_Cache.BindGeneric(binding, Line(), bound));
    // For a custom curve bindType holds the registered number itself instead of one of the
    // built-in kinds.
    EXPECT_EQ(25u, bound.bindType);
    EXPECT_EQ(&glow, bound.customBinding);
    EXPECT_EQ(m_Skin, bound.targetObject);
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 4.0f)) << "custom bindings report no change";
    EXPECT_EQ(4.0f, glow.m_Value);
    EXPECT_EQ(5, glow.m_LastIndex);
    EXPECT_EQ(4.0f, GetBoundCurveFloatValue(bound));
    EXPECT_FALSE(SetBoundCurveInstanceIDValue(bound, 1234));
    EXPECT_EQ(1234, GetBoundCurveInstanceIDValue(bound));

    // An object-reference curve goes to the custom binding as well; an unregistered number binds nothing.
    BoundCurve reference;
    GenericBinding referenceBinding = binding;
    referenceBinding.isPPtrCurve = 1;
    EXPECT_EQ(TypeOf<float>(), m_Cache.BindPPtrGeneric(referenceBinding, Line(), reference));
    // Number 26 is free in this fixture's cache, though the engine's own cache does have a binding
    // under it.
    binding.customType = 26;
    BoundCurve none;
    EXPECT_EQ(nullptr, m_Cache.BindGeneric(binding, Line(), none));
    EXPECT_EQ(uint32_t(kUnbindable), none.bindType);
}

// A single root node is enough, since the bind type comes from the node's type name and flags. A
// UInt8 counts as a bool only with 0x100 set, and an int that would bind is refused once 0x800000
// is set.
TEST(GenericAnimationBindingCacheTypeTree, BindTypesFollowTheNodesTypeAndFlags)
{
    TypeTree tree(kMemTypeTree);
    struct Case
    {
        const char* type;
        uint32_t flags;
        uint32_t bindType;
    } cases[] = {
        {"float", 0, kBindFloat},   {"bool", 0, kBindFloatToBool}, {"UInt8", 0x100, kBindFloatToBool},
        {"UInt8", 0, kUnbindable},  {"int", 0, kBindFloatToInt},   {"int", 0x800000, kUnbindable},
        {"double", 0, kUnbindable}, {"Vector3f", 0, kUnbindable},
    };
    for (const Case& c : cases)
    {
        // One tree serves all rows, so it is emptied first and the root is taken anew after that.
        tree.Reset();
        TypeTreeIterator root = tree.Root();
        tree.AssignTypeString(root, c.type);
        tree.GetMutableNode(root)->m_MetaFlag = c.flags;
        EXPECT_EQ(c.bindType, GetTypeTreeBindType(root)) << c.type << " " << c.flags;
    }
}
} // namespace binding_cache_tests

namespace binding_cache_tests
{
// Reads the engine's own cache instead of one made by a fixture, so the bindings found here were
// registered while the engine started. With no fixture to do it, the test has to start the engine
// itself.
TEST(GenericAnimationBindingCacheModule, TheModulesFaceCarriesTheOtherModulesBindingsIntoTheCache)
{
    ASSERT_TRUE(director_test::StartEngineOnce());
    ASSERT_NE(nullptr, GetGenericAnimationBindingCachePtr());
    ASSERT_NE(nullptr, dynamic_cast<MarionetAnimation*>(GetIAnimation()));
    const GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    // The renderer's properties, material properties and shadow flag; rect transforms'.
    for (int number : {21, 22, 26, 28})
        EXPECT_NE(nullptr, cache.GetCustomBinding(number)) << number;
    EXPECT_EQ(nullptr, cache.GetCustomBinding(8)) << "the muscle marker has no binding";
}
} // namespace binding_cache_tests
