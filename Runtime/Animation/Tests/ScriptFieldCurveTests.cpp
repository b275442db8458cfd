// Curves bound to the fields of a script's managed instance: plain values by their
// kind, enums as stepped ints, references to engine objects by instance id, and one
// field table per script class, dropped by a domain reload.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Checksum.h"
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"
#include "corvid/corvid.h"

#include <cstring>
#include <vector>

namespace script_field_curve_tests
{
// The enumerators leave a gap between 0 and 3, so a curve value must land on the number itself and
// not on a position in the list. A sample of 2.6 rounds to 3 and therefore means Fly.
enum class Lure : int32_t
{
    Spoon = 0,
    Fly = 3
};

// The native layout of the managed instance. Instance() casts the instance pointer straight to
// this class, and curves write through the field offsets registered below. A new field must also
// be registered before a curve can find it by name.
class Reel : public OrreryEngine::MonoBehaviour
{
public:
    float drag = 0.0f;
    int32_t turns = 0;
    bool locked = false;
    Lure lure = Lure::Spoon;
    // The three reference fields hold managed wrappers, not native engine objects. That is why the
    // tests compare them with ScriptingWrapperFor(...) after a cast to ScriptingObjectPtr.
    OrreryEngine::Transform* tip = nullptr;
    OrreryEngine::Object* anything = nullptr;
    OrreryEngine::Sprite* m_Sprite = nullptr;
};

// The same field names at other offsets.
class Spool : public OrreryEngine::MonoBehaviour
{
public:
    // Comes first and is never driven by a curve, so a write through the wrong offset could show
    // up here. The reload test checks that it stays false.
    bool wound = false;
    int32_t turns = 0;
    float drag = 0.0f;
};

// Field names are given as strings because bindings look them up by the hash of the name. The
// namespace string has to match the one Script() passes to Init, or the script would not find its
// class.
void PopulateScriptCurveTestScripts(corvid::Image* image)
{
    const char* ns = "ScriptCurveTests";
    CORVID_CLASS(image, Lure, ns, "Lure").Register();
    CORVID_CLASS(image, Reel, ns, "Reel")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("drag", &Reel::drag)
        .Field("turns", &Reel::turns)
        .Field("locked", &Reel::locked)
        .Field("lure", &Reel::lure)
        .Field("tip", &Reel::tip)
        .Field("anything", &Reel::anything)
        .Field("m_Sprite", &Reel::m_Sprite)
        .Register();
    CORVID_CLASS(image, Spool, ns, "Spool")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("wound", &Spool::wound)
        .Field("turns", &Spool::turns)
        .Field("drag", &Spool::drag)
        .Register();
}

// Initialised at namespace scope so that the assembly is handed over before SetUpTestSuite starts
// scripting. The file name must equal the one used in Script().
const bool s_Registered =
    director_test::AddTestScriptAssembly("ScriptCurveTestScripts.dll", &PopulateScriptCurveTestScripts);

using namespace OrreryEngine::Animation;

// Hashes the characters without the terminating zero. Generic bindings carry their path and
// attribute in this form instead of as text.
uint32_t Crc(const char* text)
{
    return CRCDone(CRCFeed(CRCBegin(), text, std::strlen(text)));
}

class ScriptFieldCurveTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(director_test::StartScriptingOnce()); }
    void SetUp() override
    {
        // The root's own name is not part of a curve path. Paths are relative to it, so the child
        // is reached with just "Tip", the string used in Binding() and in the legacy curves.
        m_Root = CreateGameObject("Rod", "Transform", nullptr);
        m_Child = CreateGameObject("Tip", "Transform", nullptr);
        m_Child->GetComponent<Transform>().SetParent(&m_Root->GetComponent<Transform>());
        // The script sits on the child and not on the root, so a clip played on the root has to
        // resolve its path before it can reach the fields.
        m_Reel = AddScript(*m_Child, "Reel");
    }
    // Destroying the root takes the child and the behaviours with it. The scripts belong to no
    // game object, so they are destroyed one by one, after the behaviours that refer to them.
    void TearDown() override
    {
        DestroyObjectHighLevel(m_Root);
        for (MonoScript* script : m_Scripts)
            DestroyObjectHighLevel(script);
    }

    // Each call makes a new script object with its own instance id, even for a class name used
    // before. A binding must therefore take the id from the behaviour's own script, as Binding()
    // does. The object is recorded for TearDown.
    MonoScript* Script(const char* className)
    {
        MonoScript* script = Object::Produce<MonoScript>();
        script->Init(className, "ScriptCurveTests", "ScriptCurveTestScripts.dll", 0);
        script->AwakeFromLoad(kDidLoadFromDisk);
        m_Scripts.push_back(script);
        return script;
    }
    // The script is set first, so the behaviour already names its class when it is attached and
    // awakened. The tests use the managed instance right after this returns.
    MonoBehaviour* AddScript(GameObject& go, const char* className)
    {
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetScript(PPtr<MonoScript>(Script(className)));
        go.AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    // Builds the hashed form of a curve on the child. The reference flag should agree with the
    // call it is passed to: true for BindPPtrGeneric, false for BindGeneric. The script is stored
    // by instance id, which ties the binding to one script object and not to a class name.
    static GenericBinding Binding(MonoBehaviour& behaviour, const char* attribute, bool reference = false)
    {
        GenericBinding binding;
        binding.typeID = TypeOf<MonoBehaviour>()->GetPersistentTypeID();
        binding.path = Crc("Tip");
        binding.attribute = Crc(attribute);
        binding.script = PPtr<::Object>(behaviour.GetScript().GetInstanceID());
        binding.isPPtrCurve = reference ? 1 : 0;
        return binding;
    }
    // The cast is unchecked: T has to be the class whose name was given to AddScript, otherwise
    // the fields are read at the wrong offsets.
    template <class T> static T& Instance(MonoBehaviour& behaviour)
    {
        return *reinterpret_cast<T*>(behaviour.GetInstance());
    }
    Transform& ChildTransform() { return m_Child->GetComponent<Transform>(); }

    GameObject* m_Root = nullptr;
    GameObject* m_Child = nullptr;
    MonoBehaviour* m_Reel = nullptr;
    std::vector<MonoScript*> m_Scripts;
};

TEST_F(ScriptFieldCurveTest, FloatIntBoolAndEnumFieldsBindByKindAndStoreTheirKindsValue)
{
    ASSERT_TRUE(m_Reel->IsInstanceAlive());
    Reel& reel = Instance<Reel>(*m_Reel);
    GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    // Rows run in order on the same instance, so the last row for a field decides the final
    // checks. The int rows fix the rounding as floor(x + 0.5): 2.5 gives 3 and -2.5 gives -2,
    // where rounding halves away from zero would give -3. For bools, 0.0005 still counts as false
    // and 0.002 as true.
    const struct
    {
        const char* attribute;
        const Orrery::Type* type;
        uint32_t bindType;
        float value;
        float stored; // read back through the field
    } cases[] = {
        {"drag", TypeOf<float>(), kBindFloat, 2.5f, 2.5f},
        {"turns", TypeOf<int>(), kBindFloatToInt, 2.5f, 3.0f},
        {"turns", TypeOf<int>(), kBindFloatToInt, -2.5f, -2.0f},
        {"locked", TypeOf<bool>(), kBindFloatToBool, 0.0005f, 0.0f},
        {"locked", TypeOf<bool>(), kBindFloatToBool, 0.002f, 1.0f},
        {"lure", TypeOf<int>(), kBindDiscreteInt, 2.6f, 3.0f},
    };
    for (const auto& row : cases)
    {
        BoundCurve bound;
        EXPECT_EQ(row.type, cache.BindGeneric(Binding(*m_Reel, row.attribute), ChildTransform(), bound))
            << row.attribute;
        // Fatal, because the write below depends on the bind type to choose how the value is
        // stored.
        ASSERT_EQ(row.bindType, bound.bindType) << row.attribute;
        // Binding starts from the child's transform but ends at the behaviour, the object that
        // owns the field.
        EXPECT_EQ(static_cast<Object*>(m_Reel), bound.targetObject);
        SetBoundCurveFloatValue(bound, row.value);
        EXPECT_EQ(row.stored, GetBoundCurveFloatValue(bound)) << row.attribute << " " << row.value;
    }
    // The loop reads back through the same bound curve it wrote with. Reading the members directly
    // shows that the values reached the real fields.
    EXPECT_EQ(2.5f, reel.drag);
    EXPECT_EQ(-2, reel.turns);
    EXPECT_TRUE(reel.locked);
    EXPECT_EQ(Lure::Fly, reel.lure);

    // The enum's curve is stepped: the binding made from names says so, the int's does not.
    GenericBinding made;
    cache.CreateGenericBinding("Tip", TypeOf<MonoBehaviour>(), m_Reel->GetScript(), "lure", false, made);
    EXPECT_EQ(1, made.isDiscreteIntCurve);
    // The same struct is filled again, so the 0 expected here also shows that the flag left at 1
    // by the enum is overwritten.
    cache.CreateGenericBinding("Tip", TypeOf<MonoBehaviour>(), m_Reel->GetScript(), "turns", false, made);
    EXPECT_EQ(0, made.isDiscreteIntCurve);
}

TEST_F(ScriptFieldCurveTest, ReferenceFieldsTakeEngineObjectsByInstanceIdAndKindsThatDisagreeStayUnbound)
{
    Reel& reel = Instance<Reel>(*m_Reel);
    GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    BoundCurve tip;
    // The type returned is the field's declared one, Transform, which tells the caller what kind
    // of object the curve may supply.
    ASSERT_EQ(TypeOf<Transform>(), cache.BindPPtrGeneric(Binding(*m_Reel, "tip", true), ChildTransform(), tip));
    EXPECT_EQ(uint32_t(kBindScriptObjectReference), tip.bindType);

    Transform& rootTransform = m_Root->GetComponent<Transform>();
    // The setter returns whether the field changed: true for a new object, false when the same id
    // is set again, and true once more when id 0 clears it.
    EXPECT_TRUE(SetBoundCurveInstanceIDValue(tip, rootTransform.GetInstanceID()));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(&rootTransform), reinterpret_cast<ScriptingObjectPtr>(reel.tip));
    EXPECT_EQ(rootTransform.GetInstanceID(), GetBoundCurveInstanceIDValue(tip));
    EXPECT_FALSE(SetBoundCurveInstanceIDValue(tip, rootTransform.GetInstanceID()));
    // Id 0 stands for no object: the field becomes null and reads back as 0.
    EXPECT_TRUE(SetBoundCurveInstanceIDValue(tip, 0));
    EXPECT_EQ(nullptr, reel.tip);
    EXPECT_EQ(0, GetBoundCurveInstanceIDValue(tip));

    const struct
    {
        const char* attribute;
        bool reference;
    } unbound[] = {
        {"anything", true}, // a plain Object reference names no engine type
        {"drag", true},     // an object-reference curve on a float
        {"tip", false},     // a float curve on a reference
        {"missing", false},
    };
    // A refused binding shows in two ways, a null type and a bind type of kUnbindable. Each row
    // uses its own bound curve, so no result carries over.
    for (const auto& row : unbound)
    {
        BoundCurve bound;
        const GenericBinding binding = Binding(*m_Reel, row.attribute, row.reference);
        EXPECT_EQ(nullptr, row.reference ? cache.BindPPtrGeneric(binding, ChildTransform(), bound)
                                         : cache.BindGeneric(binding, ChildTransform(), bound))
            << row.attribute;
        EXPECT_EQ(uint32_t(kUnbindable), bound.bindType) << row.attribute;
    }

    // A script that no behaviour of the target runs, and a binding without a script.
    BoundCurve bound;
    // Spool does have a field called "drag", and so does the Reel on the child. The binding still
    // fails because no behaviour there runs this script: matching the attribute alone is not
    // enough.
    GenericBinding other = Binding(*m_Reel, "drag");
    other.script = PPtr<::Object>(Script("Spool")->GetInstanceID());
    EXPECT_EQ(nullptr, cache.BindGeneric(other, ChildTransform(), bound));
    other.script = PPtr<::Object>();
    EXPECT_EQ(nullptr, cache.BindGeneric(other, ChildTransform(), bound));
}

TEST_F(ScriptFieldCurveTest, EachScriptClassHasItsOwnFieldTableAndAReloadRebuildsIt)
{
    // Both behaviours now sit on one object and share the names "drag" and "turns", so only the
    // script in the binding tells them apart.
    MonoBehaviour* spool = AddScript(*m_Child, "Spool");
    GenericAnimationBindingCache& cache = GetGenericAnimationBindingCache();
    // The second pass binds again after the reload at the end of the first. Adding pass to each
    // value, such as 1 then 2 for the Reel's drag, keeps a leftover from the first pass from
    // satisfying the second.
    for (int pass = 0; pass < 2; ++pass)
    {
        BoundCurve reelDrag, spoolDrag, spoolTurns;
        ASSERT_EQ(TypeOf<float>(), cache.BindGeneric(Binding(*m_Reel, "drag"), ChildTransform(), reelDrag));
        ASSERT_EQ(TypeOf<float>(), cache.BindGeneric(Binding(*spool, "drag"), ChildTransform(), spoolDrag));
        ASSERT_EQ(TypeOf<int>(), cache.BindGeneric(Binding(*spool, "turns"), ChildTransform(), spoolTurns));
        EXPECT_EQ(static_cast<Object*>(spool), spoolDrag.targetObject);
        SetBoundCurveFloatValue(reelDrag, 1.0f + pass);
        SetBoundCurveFloatValue(spoolDrag, 5.0f + pass);
        SetBoundCurveFloatValue(spoolTurns, 7.0f + pass);
        EXPECT_EQ(1.0f + pass, Instance<Reel>(*m_Reel).drag);
        // The Spool's turns was just set to 7 or 8. A zero here shows that the write did not reach
        // the field of the same name on the other behaviour.
        EXPECT_EQ(0, Instance<Reel>(*m_Reel).turns);
        EXPECT_EQ(5.0f + pass, Instance<Spool>(*spool).drag);
        EXPECT_EQ(7 + pass, Instance<Spool>(*spool).turns);
        EXPECT_FALSE(Instance<Spool>(*spool).wound);
        // Bound curves from before this call are not used again: they are declared inside the loop
        // and bound afresh in the next pass.
        cache.DidReloadDomain();
    }
}
TEST_F(ScriptFieldCurveTest, ALegacyClipsCurvesReachTheFieldsOfTheScriptTheyName)
{
    Animation* animation = static_cast<Animation*>(AddComponent(*m_Root, TypeOf<Animation>()));
    ASSERT_NE(nullptr, animation);
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip->SetLegacy(true);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The first and last rows differ only in script and value. If the script were ignored, 9.0
    // could end up in the Reel's drag in place of 1.5.
    const struct
    {
        const char* attribute;
        MonoScript* script;
        float value;
    } curves[] = {{"drag", m_Reel->GetScript(), 1.5f},
                  {"turns", m_Reel->GetScript(), 4.4f},
                  {"drag", nullptr, 9.0f}}; // no script: names no behaviour
    for (const auto& entry : curves)
    {
        AnimationClip::FloatCurve curve;
        // Two equal keys make a flat curve, so the sample at time 0 is exactly the value in the
        // table.
        curve.curve.AddKey(KeyframeTpl<float>(0.0f, entry.value));
        curve.curve.AddKey(KeyframeTpl<float>(1.0f, entry.value));
        curve.path = "Tip";
        curve.classID = TypeOf<MonoBehaviour>();
        curve.script = PPtr<MonoScript>(entry.script);
        curve.attribute = entry.attribute;
        clip->GetFloatCurves().push_back(curve);
    }
    animation->AddClip(clip);
    AnimationState* state = animation->GetState(clip);
    ASSERT_NE(nullptr, state);
    animation->Play(*state, Animation::kStopSameLayer);
    // Playing only starts the state. This update samples it at time 0 and writes the fields, so
    // the checks have to come after it.
    animation->UpdateAnimation(0.0);

    ASSERT_EQ(3u, animation->GetBoundCurves().size()) << "the script is part of a curve's identity";
    EXPECT_EQ(int32_t(kBindFloat), animation->GetBoundCurves()[0].bindType);
    EXPECT_EQ(int32_t(kBindFloatToInt), animation->GetBoundCurves()[1].bindType);
    // The curve without a script keeps its place in the list but is bound to nothing, so the
    // indices still follow the order in which the curves were added.
    EXPECT_EQ(int32_t(kUnbindable), animation->GetBoundCurves()[2].bindType);
    EXPECT_EQ(1.5f, Instance<Reel>(*m_Reel).drag);
    // 4.4 is rounded to the nearest int, as in the direct binding test.
    EXPECT_EQ(4, Instance<Reel>(*m_Reel).turns);
    DestroySingleObject(clip);
}
TEST_F(ScriptFieldCurveTest, AnAnimatedPropertyEvaluatorWritesTheObjectsFloatAndBoolFieldsFromItsOwnCurveCopies)
{
    IAnimation* animation = GetIAnimation();
    ASSERT_NE(nullptr, animation);
    ScriptingObjectPtr target = m_Reel->GetInstance();
    // Without a clip there is nothing to build from, and the result is null instead of an empty
    // evaluator.
    EXPECT_EQ(nullptr, animation->BuildAnimatedProperties(nullptr, target));

    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    const struct
    {
        const char* attribute;
        std::vector<std::pair<float, float>> keys;
    } curves[] = {
        {"drag", {{0.0f, 0.0f}, {1.0f, 2.0f}}},
        {"locked", {{0.25f, 1.0f}}}, // one key: its value at any time
        {"turns", {{0.0f, 5.0f}}},   // an int field: no float property
        {"missing", {{0.0f, 5.0f}}},
    };
    for (const auto& entry : curves)
    {
        AnimationClip::FloatCurve curve;
        for (const auto& key : entry.keys)
            curve.curve.AddKey(KeyframeTpl<float>(key.first, key.second));
        // Neither path nor script is set here: the evaluator is built for one given instance and
        // finds its fields by attribute name.
        curve.attribute = entry.attribute;
        curve.classID = TypeOf<MonoBehaviour>();
        clip->GetFloatCurves().push_back(curve);
    }
    IAnimatedPropertyEvaluator* properties = animation->BuildAnimatedProperties(clip, target);
    ASSERT_NE(nullptr, properties);
    // Only "drag" and "locked" become properties. The int field and the unknown name are left out
    // without making the build fail.
    EXPECT_EQ(2u, static_cast<AnimatedPropertyEvaluator*>(properties)->GetPropertyCount());
    DestroySingleObject(clip); // the properties keep their own curves

    Reel& reel = Instance<Reel>(*m_Reel);
    // Time 0.5 is halfway between drag's keys 0 and 2, which gives 1.0. The single key of "locked"
    // lies at 0.25, yet its value 1 holds here too.
    properties->UpdateSync(0.5f, target);
    EXPECT_FLOAT_EQ(1.0f, reel.drag);
    EXPECT_TRUE(reel.locked);
    EXPECT_EQ(0, reel.turns);
    // With a target, drag would become 2.0 at this time, so the unchanged 1.0 proves that the call
    // wrote nothing.
    properties->UpdateSync(1.0f, nullptr); // no target: nothing written
    EXPECT_FLOAT_EQ(1.0f, reel.drag);

    // Takes the pointer by reference and sets it to null, so the caller keeps no dangling
    // evaluator and a second call does no harm.
    animation->DeleteAnimatedProperties(properties);
    EXPECT_EQ(nullptr, properties);
    animation->DeleteAnimatedProperties(properties); // null: only cleared
}
} // namespace script_field_curve_tests

namespace script_field_curve_tests
{
// An object-reference curve of sprites on a script's sprite field: stepped, by instance id.
TEST_F(ScriptFieldCurveTest, ALegacyObjectReferenceCurveSetsTheScriptsSpriteToTheKeyInEffect)
{
    const Orrery::Type* spriteType = Orrery::Type::FindTypeByName("Sprite");
    ASSERT_NE(nullptr, spriteType);
    Object* sprites[2];
    // Iterates by reference so that each new object is stored in the array. Two distinct sprites
    // are needed to see which key is in effect.
    for (Object*& sprite : sprites)
    {
        sprite = Object::Produce(spriteType, spriteType, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, sprite);
        sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    Animation* animation = static_cast<Animation*>(AddComponent(*m_Root, TypeOf<Animation>()));
    ASSERT_NE(nullptr, animation);
    AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
    clip->SetLegacy(true);
    // The last key is at 0.5 but a frame is sampled at 0.75. Clamping forever keeps the final
    // sprite in place there instead of ending or looping the clip.
    clip->SetWrapMode(kWrapClampForever);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    AnimationClip::PPtrCurve curve;
    curve.path = "Tip";
    curve.classID = TypeOf<MonoBehaviour>();
    curve.script = PPtr<MonoScript>(m_Reel->GetScript());
    curve.attribute = "m_Sprite";
    for (int k = 0; k < 2; ++k)
    {
        AnimationClip::PPtrKeyframe key;
        // Gives key times 0 and 0.5, one for each sprite.
        key.time = 0.5f * float(k);
        key.value = PPtr<Object>(sprites[k]);
        curve.curve.push_back(key);
    }
    clip->GetPPtrCurves().push_back(curve);
    animation->AddClip(clip);
    AnimationState* state = animation->GetState(clip);
    ASSERT_NE(nullptr, state);
    animation->Play(*state, Animation::kStopSameLayer);

    const Reel& reel = Instance<Reel>(*m_Reel);
    // References cannot be blended, so the first sprite holds at 0.25 although that is halfway to
    // the next key. The change comes exactly at 0.5, which means a key already applies at its own
    // time.
    const std::pair<double, int> frames[] = {{0.0, 0}, {0.25, 0}, {0.5, 1}, {0.75, 1}};
    for (const auto& [time, expected] : frames)
    {
        animation->UpdateAnimation(time);
        EXPECT_EQ(Scripting::ScriptingWrapperFor(sprites[expected]),
                  reinterpret_cast<ScriptingObjectPtr>(reel.m_Sprite))
            << time;
    }
    ASSERT_EQ(1u, animation->GetBoundCurves().size());
    // The legacy component gives a sprite field its own bind type, unlike the Transform field
    // bound through the cache, which reports kBindScriptObjectReference.
    EXPECT_EQ(BoundCurveDeprecated::kSpriteReference, animation->GetBoundCurves()[0].bindType);
    // The clip and sprites were made outside the game object hierarchy, so TearDown does not reach
    // them. The clip goes first because its keys refer to the sprites.
    DestroySingleObject(clip);
    for (Object* sprite : sprites)
        DestroySingleObject(sprite);
}
} // namespace script_field_curve_tests
