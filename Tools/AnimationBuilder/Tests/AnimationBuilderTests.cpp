/*
 * Checks the animation builder end to end: text sources are parsed, built into engine objects,
 * written out, read back and then evaluated against the source they came from. Most tests share
 * one path, in which Load serialises a built object and reads it into a fresh one, once for each
 * of the four entries of kReaders, so that a fault in one byte order or reader shows under its own
 * trace. The refusal tests instead run tables of faulty sources and compare the whole error text,
 * some at the parse step and some at the build step. The humanoid tests share one generated rig,
 * and the last test sends rigs through a real file and the persistent manager. Objects made by
 * hand are held by Owned or BuiltClips, which destroy them when a test returns early.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Serialize/BlobWrite.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/ControllerTransfer.h"
#include "Runtime/marionet/human/FullBodyIK.h"
#include "Tools/AnimationBuilder/AnimationBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

ORRERY_DECLARE_BUILD_PATH(ORRERY_ANIMATION_SOURCES);

namespace animation_builder_tests
{
using namespace animation_builder;
using namespace transfer_test_support;

class AnimationBuilderTest : public testing::Test
{
protected:
    // gtest calls this once, ahead of the first test of the suite. The converters are set up after
    // the engine has started, and a failed start returns before reaching them.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        SafeBinaryRead::InitializeStdConverters();
    }
};

// Reads the whole file into a string. A path that cannot be opened gives an empty string and no
// error, so a wrong file name has to be noticed by the caller, from what the parser makes of the
// text.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SourcePath(const char* name)
{
    return std::string(ORRERY_ANIMATION_SOURCES) + "/" + name;
}

// Holds one engine object for the length of a scope and destroys it on the way out, also when an
// ASSERT returns early. Keep it as a local and pass the object by reference: a copy of the holder
// would have the same pointer and destroy the object twice.
template <class T> struct Owned
{
    Owned() : object(Object::Produce<T>(0, kMemAnimation)) {}
    ~Owned() { DestroySingleObject(object); }
    T* operator->() { return object; }
    T& operator*() { return *object; }
    T* object;
};

// The readers a player uses on a file: exact, tolerant through the stored tree, in either byte order.
struct Reader
{
    const char* name;
    // Given to the write as well as to the read in Load, so the bytes are made in the very order
    // the reader expects.
    uint32_t flags;
    // Chooses SafeReadObject, which is also given the type tree, over ReadObject, which gets
    // nothing but the bytes.
    bool tolerant;
};
// The order matters: the full-body IK test takes entry 1 by index for the tolerant reader without
// a byte swap.
const Reader kReaders[] = {{"exact", kNoTransferInstructionFlags, false},
                           {"tolerant", kNoTransferInstructionFlags, true},
                           {"big-endian", kSwapEndianess, false},
                           {"big-endian tolerant", kSwapEndianess, true}};

// Copies an object by way of its serialised form: the tree and the bytes both come from the
// original, and the copy is filled from them. The copy should be freshly made, as the callers do,
// so that what it holds afterwards came from the bytes.
template <class T> void Load(T& original, T& copy, const Reader& reader)
{
    TypeTree tree(kMemTypeTree);
    GenerateTree(original, tree);
    const std::vector<uint8_t> bytes = WriteObject(original, reader.flags);
    const size_t end =
        reader.tolerant ? SafeReadObject(copy, tree, bytes, reader.flags) : ReadObject(copy, bytes, reader.flags);
    // The reader has to stop exactly where the writer did. A field that is read but not written,
    // or the reverse, shifts this position even when the values look right.
    EXPECT_EQ(bytes.size(), end);
    // The copy is woken as an object loaded from disk before a caller asks it for its runtime
    // data.
    copy.AwakeFromLoad(kDidLoadFromDisk);
}

// The clip curve a source curve became: its binding's first curve plus its component.
int32_t CurveIndexOf(AnimationClip& clip, const CurveSource& curve)
{
    // The position in this table is the number compared with binding.attribute for transform
    // bindings below, so entries must keep their places. Entry 0 stands for an attribute that is
    // not a transform channel.
    const char* const prefixes[] = {"", "m_LocalPosition.", "m_LocalRotation.", "m_LocalScale.",
                                    "localEulerAnglesRaw."};
    uint32_t channel = 0;
    int component = 0;
    // An attribute counts as a channel when it is the prefix plus exactly one letter.
    // "m_LocalPosition.y" is the 16 characters of entry 1 and one more, so channel becomes 1;
    // "m_LocalPosition" alone or with two letters leaves it 0 and is looked up as a plain
    // property.
    for (uint32_t c = 1; c < 5; ++c)
        if (curve.attribute.rfind(prefixes[c], 0) == 0 && curve.attribute.size() == std::strlen(prefixes[c]) + 1)
        {
            channel = c;
            component = int(std::strchr("xyzw", curve.attribute.back()) - "xyzw");
        }
    int32_t first = 0;
    // Bindings own consecutive runs of curves, so first is the sum of the curve counts of the
    // bindings passed so far. If the two bindings ahead hold 3 and 4 curves, the third starts at
    // 7, and its component 2 is curve 9.
    for (const OrreryEngine::Animation::GenericBinding& binding : clip.GetBindingConstant().genericBindings)
    {
        if (binding.path == NameID(curve.path))
        {
            if (channel != 0 && OrreryEngine::Animation::IsTransformBinding(binding) && binding.attribute == channel)
                return first + component;
            // A plain property is matched by the hash of its name. A muscle binding may hold the
            // muscle's index in place of the hash, so that form is tried too.
            if (channel == 0 && !OrreryEngine::Animation::IsTransformBinding(binding) &&
                (binding.attribute == NameID(curve.attribute) ||
                 (OrreryEngine::Animation::IsMuscleBinding(binding) &&
                  int32_t(binding.attribute) == marionet::animation::FindMuscleIndex(NameID(curve.attribute)))))
                return first;
        }
        first += OrreryEngine::Animation::GetCurveCount(binding);
    }
    // No binding covers the curve. The caller asserts on a negative result before using it as an
    // index into the output values.
    return -1;
}

// Key times and the midpoints between them, over every curve.
std::vector<float> SampleTimes(const ClipSource& source)
{
    // A set, because curves often share key times: a repeated time would otherwise be sampled
    // again and give a midpoint equal to the key itself.
    std::set<float> keys;
    for (const CurveSource& curve : source.curves)
        for (const KeyframeTpl<float>& key : curve.curve.GetKeys())
            keys.insert(key.time);
    std::vector<float> times(keys.begin(), keys.end());
    // Keys at 0, 1 and 3 add the midpoints 0.5 and 2. Writing the bound as i + 1 < size keeps the
    // loop from running when there are no keys or just one.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
        times.push_back(0.5f * (*std::next(keys.begin(), long(i)) + *std::next(keys.begin(), long(i + 1))));
    // The midpoints were appended behind the keys, so sorting restores rising time, which the
    // caller relies on to play the clip forwards and then backwards.
    std::sort(times.begin(), times.end());
    return times;
}

// Takes the .clip files straight from the source directory, so a new clip is covered without
// touching this test. The curves of the parsed source are the reference, and the built clip is
// judged after loading, which tests the build and the serialisation together.
TEST_F(AnimationBuilderTest, EveryProjectClipSamplesLikeItsSourceCurvesInEveryReader)
{
    int clips = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ORRERY_ANIMATION_SOURCES))
    {
        if (entry.path().extension() != ".clip")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++clips;
        ClipSource source;
        std::string error;
        ASSERT_TRUE(ParseClipSource(ReadText(entry.path()), source, error)) << error;
        Owned<AnimationClip> baked;
        ASSERT_TRUE(BuildAnimationClip(source, *baked, error)) << error;
        EXPECT_EQ(source.name, baked->GetName());
        EXPECT_EQ(source.events.size(), baked->GetEvents().size());
        EXPECT_EQ(source.loop, baked->IsLooping());
        for (const Reader& reader : kReaders)
        {
            SCOPED_TRACE(reader.name);
            Owned<AnimationClip> loaded;
            Load(*baked, *loaded, reader);
            const marionet::animation::ClipMuscleConstant* muscle = loaded->GetRuntimeAsset();
            ASSERT_NE(nullptr, muscle);
            EXPECT_EQ(baked->GetMuscleClipSize(), loaded->GetMuscleClipSize());
            const marionet::animation::Clip& curves = *muscle->m_Clip;
            // The clip memory and output come from this allocator and are given back to it at the
            // end of the pass, so it has to be declared before them and outlive both.
            marionet::memory::ChainedAllocator allocator(4096, kMemAnimation);
            marionet::animation::ClipMemory* memory =
                marionet::animation::CreateClipMemory(curves, int32_t(GetClipCurveCount(curves)), allocator);
            marionet::animation::ClipOutput* output = marionet::animation::CreateClipOutput(curves, allocator);

            // The times run up and then down again through one ClipMemory, which is handed to each
            // evaluation. Whatever it carries over from the previous sample must therefore not
            // spoil a step backwards or a repeat; the last time is sampled twice in a row at the
            // turn.
            std::vector<float> times = SampleTimes(source);
            std::vector<float> backwards(times.rbegin(), times.rend());
            times.insert(times.end(), backwards.begin(), backwards.end());
            // Across the loop: normalised times past the end wrap onto the clip.
            std::vector<float> expectedAt(times);
            // From here times and expectedAt differ, but they must grow together, since the loop
            // below pairs them by index.
            if (source.loop)
                for (float normalized : {0.9f, 1.1f, 1.3f, 1.75f, 2.05f})
                {
                    float cycle = 0.0f, loops = 0.0f;
                    times.push_back(marionet::animation::ComputeClipTime(
                        normalized, muscle->m_StartTime, muscle->m_StopTime, 0.0f, true, 1.0f, cycle, loops, false));
                    // The expected time is worked out separately from ComputeClipTime: the
                    // fraction of the normalised time, scaled to the clip's length. For a clip
                    // from 0 to 2, 1.75 gives 0 + 0.75 * 2 = 1.5. The values 1.1 to 2.05 lie past
                    // the first cycle, and 0.9 stays inside it.
                    expectedAt.push_back(muscle->m_StartTime + (normalized - std::floor(normalized)) *
                                                                   (muscle->m_StopTime - muscle->m_StartTime));
                }
            for (size_t t = 0; t < times.size(); ++t)
            {
                marionet::animation::ClipInput input;
                input.m_Time = times[t];
                marionet::animation::EvaluateClip(curves, input, *memory, *output);
                for (CurveSource curve : source.curves)
                {
                    // The index is looked up in the loaded clip and not in the built one, so the
                    // bindings have to survive the reader as well as the curve data.
                    const int32_t index = CurveIndexOf(*loaded, curve);
                    ASSERT_GE(index, 0) << curve.attribute;
                    EXPECT_NEAR(curve.curve.Evaluate(expectedAt[t]), output->m_Values[index], 1e-5f)
                        << curve.path << " " << curve.attribute << " at " << times[t];
                }
            }
            marionet::animation::DestroyClipOutput(output, allocator);
            marionet::animation::DestroyClipMemory(memory, allocator);
        }
    }
    // Without this the test would pass on a directory that holds no clips at all.
    EXPECT_GE(clips, 5);
}

// The tables are split by the step that refuses the source. In the build table the parse must
// succeed first, so moving a check from the build to the parser means moving its case too. The
// full message is compared, which makes the wording and the line number part of what is tested.
TEST_F(AnimationBuilderTest, SourcesWithFaultsAreRefusedNamingTheirLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case clipCases[] = {
        {"curve . m_LocalPosition.x\n", "line 1: the source starts with 'clip <name>'"},
        {"clip A\nkey 0 1\n", "line 2: a key before any curve"},
        {"clip A\ncurve . m_LocalPosition.x\nkey 0 one\n", "line 3: value is not a number: 'one'"},
        {"clip A\ncurve . m_LocalPosition.x\nkey 0 1\nkey 0 2\n", "line 4: a second key at the same time"},
        {"clip A\nsampleRate 0\n", "line 2: the sample rate must be above 0"},
        {"clip A\nbounce 1\n", "line 2: unknown statement 'bounce'"},
        {"clip A\nloop 1 2\n", "line 2: unknown word '2'"},
    };
    for (const Case& c : clipCases)
    {
        SCOPED_TRACE(c.text);
        ClipSource source;
        std::string error;
        EXPECT_FALSE(ParseClipSource(c.text, source, error));
        EXPECT_EQ(c.error, error);
    }
    const Case buildCases[] = {
        {"clip A\ncurve . m_Intensity\nkey 0 1\n", "line 2: the curve of 'm_Intensity' needs its class"},
        {"clip A\ncurve . m_Intensity NoSuchClass\nkey 0 1\n", "line 2: unknown class 'NoSuchClass'"},
        {"clip A\ncurve . m_LocalRotation.x\nkey 0 1\n", "line 2: a rotation needs its four components"},
        {"clip A\ncurve a m_LocalPosition.x\nkey 0 1\nkey 1 2\ncurve a m_LocalPosition.y\nkey 0 1\nkey 2 2\n",
         "line 2: the components of m_LocalPosition.* on 'a' need the same key times"},
        {"clip A\ncurve . m_LocalPosition.x\n", "line 2: the curve has no keys"},
    };
    for (const Case& c : buildCases)
    {
        SCOPED_TRACE(c.text);
        ClipSource source;
        std::string error;
        ASSERT_TRUE(ParseClipSource(c.text, source, error)) << error;
        Owned<AnimationClip> clip;
        EXPECT_FALSE(BuildAnimationClip(source, *clip, error));
        EXPECT_EQ(c.error, error);
    }
    const Case controllerCases[] = {
        {"controller C\nstate A clip X\n", "line 2: 'state' before any layer"},
        {"controller C\nparameter P vector\n", "line 2: unknown parameter type 'vector'"},
        {"controller C\nlayer L\nstate A\n",
         "line 3: a state needs 'clip <clip>' or 'blend <parameter> <clip> <threshold> ...'"},
        {"controller C\nlayer L\nlayer M synced L\nstate A clip X\n",
         "line 4: a synced layer has no states of its own; give it motions"},
        {"controller C\nlayer L\ntransition A B interrupt sometimes\n",
         "line 3: unknown interruption source 'sometimes'"},
    };
    for (const Case& c : controllerCases)
    {
        SCOPED_TRACE(c.text);
        ControllerSource source;
        std::string error;
        EXPECT_FALSE(ParseControllerSource(c.text, source, error));
        EXPECT_EQ(c.error, error);
    }
    // Two numbers where a translation takes three are reported as a missing translation.
    const Case avatarCases[] = {
        {"avatar R\nhuman Tail a\n", "line 2: unknown human bone 'Tail'"},
        {"avatar R\nnode a t 0 0\n", "line 2: missing translation"},
        {"avatar R\nhuman Hips a kind 3\n", "line 2: the kind is 0, 1 or 2"},
    };
    for (const Case& c : avatarCases)
    {
        SCOPED_TRACE(c.text);
        AvatarSource source;
        std::string error;
        EXPECT_FALSE(ParseAvatarSource(c.text, source, error));
        EXPECT_EQ(c.error, error);
    }
}

// Builds the named project clips in the order given and owns them. Tests index clips by that
// order, and a controller refers to these objects, so declare this before the controllers built
// over them: locals are destroyed in reverse, which leaves the clips alive until the controllers
// are gone.
struct BuiltClips
{
    explicit BuiltClips(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            ClipSource source;
            std::string error;
            // gtest's ASSERT macros cannot be used in a constructor, so a failure is recorded here
            // and building goes on with the next step.
            EXPECT_TRUE(ParseClipSource(ReadText(SourcePath(name)), source, error)) << error;
            AnimationClip* clip = Object::Produce<AnimationClip>(0, kMemAnimation);
            EXPECT_TRUE(BuildAnimationClip(source, *clip, error)) << error;
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            clips.push_back(clip);
        }
    }
    ~BuiltClips()
    {
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
    std::vector<AnimationClip*> clips;
};

// FishingRod.controller is built over two clips, so clip id 0 is RodIdle and 1 is RodSwing
// throughout the checks. Names, layers, states and transitions are then read from the controller
// after loading, and at the end a runtime memory is made from its constant.
TEST_F(AnimationBuilderTest, TheRodControllerLoadsWithItsNamesAndClipsAndGetsItsRecords)
{
    BuiltClips built({"RodIdle.clip", "RodSwing.clip"});
    ControllerSource source;
    std::string error;
    ASSERT_TRUE(ParseControllerSource(ReadText(SourcePath("FishingRod.controller")), source, error)) << error;
    Owned<AnimatorController> made;
    ASSERT_TRUE(BuildAnimatorController(source, built.clips, *made, error)) << error;
    for (const Reader& reader : kReaders)
    {
        SCOPED_TRACE(reader.name);
        Owned<AnimatorController> loaded;
        Load(*made, *loaded, reader);
        const marionet::animation::ControllerConstant* constant = loaded->GetAsset(false);
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ("FishingRod", std::string(loaded->GetName()));
        // The constant refers to names by their hashes, so the text has to come back from the
        // controller's own string table. States are stored under the layer and state joined by a
        // dot, and parameters under their bare names.
        for (const char* name : {"Base.Idle", "Base.Cast", "Cast", "Reel", "Hooked", "Speed", "Tip"})
            EXPECT_EQ(name, loaded->StringFromID(NameID(name)));
        ASSERT_EQ(2u, loaded->GetAnimationClips().size());
        // The clips are references, not copies: the loaded controller must point at the same clip
        // instances that the original was built over.
        EXPECT_EQ(built.clips[1]->GetInstanceID(), loaded->GetAnimationClips()[1].GetInstanceID());
        ASSERT_NE(nullptr, loaded->GetAnimationSetBindings());

        // Two layers over one state machine of two motion sets; Cast's synced motion is the idle clip.
        ASSERT_EQ(2u, constant->m_LayerCount);
        ASSERT_EQ(1u, constant->m_StateMachineCount);
        EXPECT_EQ(1u, constant->m_LayerArray[1]->m_StateMachineMotionSetIndex);
        EXPECT_EQ(marionet::animation::kLayerBlendingModeAdditive, constant->m_LayerArray[1]->m_LayerBlendingMode);
        const marionet::statemachine::StateMachineConstant& machine = *constant->m_StateMachineArray[0];
        EXPECT_EQ(2u, machine.m_MotionSetCount);
        ASSERT_EQ(2u, machine.m_StateConstantCount);
        const marionet::statemachine::StateConstant& cast = *machine.m_StateConstantArray[1];
        // The blend tree array is indexed by motion set, as the synced layer's motion set index of
        // 1 above shows. Entry 0 is the state's own clip, and entry 1 is what the second layer
        // plays in the same state.
        EXPECT_EQ(1u, cast.m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_ClipID);
        EXPECT_EQ(0u, cast.m_BlendTreeConstantArray[1]->m_NodeArray[0]->m_ClipID);
        EXPECT_EQ(NameID("Speed"), cast.m_SpeedParamID);
        ASSERT_EQ(1u, cast.m_TransitionConstantCount);
        EXPECT_TRUE(cast.m_TransitionConstantArray[0]->m_HasExitTime);
        EXPECT_FLOAT_EQ(0.9f, cast.m_TransitionConstantArray[0]->m_ExitTime);
        ASSERT_EQ(1u, machine.m_AnyStateTransitionConstantCount);
        EXPECT_EQ(2u, machine.m_AnyStateTransitionConstantArray[0]->m_ConditionConstantCount);
        EXPECT_FLOAT_EQ(1.2f, machine.m_StateConstantArray[1]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Duration);

        marionet::memory::MemLabelAllocator heap(kMemAnimation);
        marionet::animation::ControllerMemory* memory = marionet::animation::CreateControllerMemory(constant, heap);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(1.0f, memory->m_Values->m_FloatValues[0]); // Speed's default
        EXPECT_EQ(0.5f, memory->m_LayerWeights[1]);
        // A value set by hand, so that the check on the image further down looks for something
        // this test put there.
        memory->m_StateMachineMemory[0]->m_CurrentStateIndex = 1;
        size_t size = 0;
        marionet::animation::ControllerMemory* image = CopyBlob(*memory, kMemAnimation, size);
        // The source memory is destroyed before the image is looked at, so an image that still
        // pointed into it would not go unnoticed as easily.
        marionet::animation::DestroyControllerMemory(memory, heap);
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(1u, image->m_StateMachineMemory[0]->m_CurrentStateIndex);
        EXPECT_EQ(1.0f, image->m_Values->m_FloatValues[0]);
        // CopyBlob put the memory into a single block, so one free releases it;
        // DestroyControllerMemory is for memory made by CreateControllerMemory.
        ORRERY_FREE(kMemAnimation, image);
    }
}

// These sources are well formed and parse. What is wrong is a name that leads nowhere, which can
// be told only when the build has the clips, layers and parameters together.
TEST_F(AnimationBuilderTest, AControllerNamingWhatItLacksIsRefused)
{
    BuiltClips built({"RodIdle.clip"});
    // A fault in a transition is reported with its line, the others by layer, clip or parameter
    // name. The blend case names a parameter that was not declared at all, and gets the same
    // message as one that is not a float.
    const char* const cases[][2] = {
        {"controller C\nlayer L\nstate A clip Missing\n", "no clip named 'Missing'"},
        {"controller C\nlayer L\nstate A clip RodIdle\ntransition A B\n", "line 4: no state named 'B' in layer 'L'"},
        {"controller C\nlayer L\nstate A clip RodIdle\ntransition A A if P\n", "line 4: no parameter named 'P'"},
        {"controller C\nlayer L\nstate A blend P RodIdle 0\n", "a blend needs a float parameter, not 'P'"},
        {"controller C\nlayer L\n", "layer 'L' has no states"},
        {"controller C\nlayer L\nstate A clip RodIdle\nlayer M synced N\n",
         "layer 'M' follows no layer with states named 'N'"},
        {"controller C\nlayer L\nstate A clip RodIdle\ndefault Z\n", "no default state named 'Z' in layer 'L'"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        ControllerSource source;
        std::string error;
        ASSERT_TRUE(ParseControllerSource(c[0], source, error)) << error;
        Owned<AnimatorController> controller;
        EXPECT_FALSE(BuildAnimatorController(source, built.clips, *controller, error));
        EXPECT_EQ(c[1], error);
        // A refused build must leave the controller without a constant, not with a half-filled
        // one.
        EXPECT_EQ(nullptr, controller->GetAsset(false));
    }
}

// Steps a generic rig, one that is not human, through the looping walk clip and checks where its
// root ends. Any motion lost or counted twice at the loop point would add up in the final
// position.
TEST_F(AnimationBuilderTest, TheRodRigWalksTwoWholeCyclesOfItsLoopingRootMotionClipIn150Frames)
{
    AvatarSource rig;
    std::string error;
    ASSERT_TRUE(ParseAvatarSource(ReadText(SourcePath("RodChain.avatar")), rig, error)) << error;
    Owned<Avatar> built;
    ASSERT_TRUE(BuildAvatar(rig, *built, error)) << error;
    BuiltClips walk({"RodWalk.clip"});
    for (const Reader& reader : kReaders)
    {
        SCOPED_TRACE(reader.name);
        Owned<Avatar> avatar;
        Load(*built, *avatar, reader);
        ASSERT_NE(nullptr, avatar->GetAsset());
        EXPECT_FALSE(avatar->IsHuman());
        EXPECT_EQ("Handle/Section1", avatar->GetPath(NameID("Handle/Section1")));
        EXPECT_EQ(1, avatar->GetAsset()->m_RootMotionBoneIndex);
        Owned<AnimationClip> clip;
        Load(*walk.clips[0], *clip, reader);
        const marionet::animation::ClipMuscleConstant& muscle = *clip->GetRuntimeAsset();

        marionet::memory::ChainedAllocator allocator(4096, kMemAnimation);
        // The create and evaluate calls take the constant as non-const. It still belongs to the
        // loaded avatar, which has to live until the memories made from it are destroyed.
        marionet::animation::AvatarConstant* constant =
            const_cast<marionet::animation::AvatarConstant*>(avatar->GetAsset());
        marionet::animation::AvatarInput* input = marionet::animation::CreateAvatarInput(constant, allocator);
        marionet::animation::AvatarMemory* memory = marionet::animation::CreateAvatarMemory(constant, allocator);
        marionet::animation::AvatarWorkspace* workspace =
            marionet::animation::CreateAvatarWorkspace(constant, allocator);
        marionet::animation::AvatarOutput* output =
            marionet::animation::CreateAvatarOutput(constant, false, false, allocator);
        marionet::animation::AllocateAvatarOuputForBindings(output, true, nullptr, allocator);
        const marionet::animation::Clip& curves = *muscle.m_Clip;
        const int32_t curveCount = int32_t(GetClipCurveCount(curves));
        marionet::animation::ClipMemory* clipMemory =
            marionet::animation::CreateClipMemory(curves, curveCount, allocator);
        marionet::animation::ClipOutput* now = marionet::animation::CreateClipOutput(curves, allocator);
        marionet::animation::ClipOutput* before = marionet::animation::CreateClipOutput(curves, allocator);

        // 150 frames of 1/75 s make 2 s of play.
        const float dt = 1.0f / 75.0f;
        const float duration = muscle.m_StopTime - muscle.m_StartTime;
        // Wraps a normalised time onto the clip and evaluates the curves there. Both samples of a
        // frame go through the same clipMemory, one after the other, so its state moves back and
        // forth between the two times.
        auto sample = [&](float normalized, marionet::animation::ClipOutput& out)
        {
            float cycle = 0.0f, loops = 0.0f;
            marionet::animation::ClipInput at;
            at.m_Time = marionet::animation::ComputeClipTime(normalized, muscle.m_StartTime, muscle.m_StopTime, 0.0f,
                                                             muscle.m_LoopTime, 1.0f, cycle, loops, false);
            marionet::animation::EvaluateClip(curves, at, *clipMemory, out);
        };
        for (int frame = 0; frame < 150; ++frame)
        {
            marionet::animation::ClipMuscleInput clipInput;
            // Both times are computed from the frame number and not added up, so rounding does not
            // pile up, and one frame's end is the next frame's start.
            clipInput.m_PreviousTime = float(frame) * dt / duration;
            clipInput.m_Time = float(frame + 1) * dt / duration;
            sample(clipInput.m_PreviousTime, *before);
            sample(clipInput.m_Time, *now);
            // The two samples were taken at wrapped times, while clipInput keeps the unwrapped
            // ones. With a length of 1 s, frame 75 goes from 1.0 to about 1.013 although its
            // samples lie near the clip's start. The result goes into the motion output, so this
            // has to come before the avatar is evaluated.
            marionet::animation::EvaluateRootMotion(muscle, clipInput, before->m_Values, now->m_Values,
                                                    *output->m_MotionOutput, false);
            input->m_DeltaTime = dt;
            output->m_MotionOutput->m_DeltaTime = dt;
            marionet::animation::EvaluateAvatarDX(constant, input, memory, workspace, output);
            marionet::animation::EvaluateAvatarX(constant, input, output, memory, workspace);
            marionet::animation::UpdateAvatarMemoryFirstEvalFlag(memory, dt);
        }
        // m_AvatarX is the root's transform gathered over all the frames, as it lives in the
        // avatar memory that the loop keeps. The walk must have gone 2 units along z and not
        // drifted along x.
        EXPECT_NEAR(2.0f, memory->m_AvatarX.t.z(), 1e-4f);
        EXPECT_NEAR(0.0f, memory->m_AvatarX.t.x(), 1e-5f);
        marionet::animation::DestroyClipOutput(before, allocator);
        marionet::animation::DestroyClipOutput(now, allocator);
        marionet::animation::DestroyClipMemory(clipMemory, allocator);
        marionet::animation::DestroyAvatarOutput(output, allocator);
        marionet::animation::DestroyAvatarWorkspace(workspace, allocator);
        marionet::animation::DestroyAvatarMemory(memory, allocator);
        marionet::animation::DestroyAvatarInput(input, allocator);
    }
}

// These rigs parse, and the build refuses them for how their nodes and bones fit together.
TEST_F(AnimationBuilderTest, AnAvatarWithAFaultIsRefusedWithOneErrorAndHoldsNoConstant)
{
    const char* const cases[][2] = {
        {"avatar R\nnode a\n", "line 1: the first node is the root, '.'"},
        {"avatar R\nnode .\nnode a/b\n", "line 1: node 'a/b' comes before its parent"},
        {"avatar R\nnode .\nroot a\n", "line 1: the root-motion bone names no node 'a'"},
        {"avatar R\nnode .\nnode a\nhuman Hips a\nhuman Hips a\n", "line 1: human bone 'Hips' is mapped twice"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        AvatarSource source;
        std::string error;
        ASSERT_TRUE(ParseAvatarSource(c[0], source, error)) << error;
        Owned<Avatar> avatar;
        EXPECT_FALSE(BuildAvatar(source, *avatar, error));
        EXPECT_EQ(c[1], error);
        EXPECT_EQ(nullptr, avatar->GetAsset());
    }
}
} // namespace animation_builder_tests

namespace animation_builder_tests
{
// Adds the project's sources as the command-line tool does, then builds and writes them as one
// set.
TEST_F(AnimationBuilderTest, TheProjectSourcesMakeOneAssetsFileWithControllersOverTheClipsTheyName)
{
    AnimationAssetSet set;
    std::string error;
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(ORRERY_ANIMATION_SOURCES))
        sources.push_back(entry.path());
    // A directory is listed in no fixed order, so sorting makes the run repeatable. It also puts
    // FishingRod.controller ahead of RodIdle.clip and RodSwing.clip, which means Add must accept a
    // controller before its clips and leave the lookup to Build.
    std::sort(sources.begin(), sources.end());
    for (const std::filesystem::path& path : sources)
        ASSERT_TRUE(set.Add(path.filename().string(), ReadText(path), error)) << error;
    ASSERT_TRUE(set.Build(error)) << error;
    AnimatorController* menu = nullptr;
    for (Object* object : set.GetObjects())
        if (std::string(object->GetName()) == "Menu")
            menu = dynamic_cast<AnimatorController*>(object);
    ASSERT_NE(nullptr, menu);
    ASSERT_EQ(2u, menu->GetAnimationClips().size()); // MenuClose (the default state's) first
    EXPECT_EQ("MenuClose", std::string(menu->GetAnimationClips()[0]->GetName()));
    EXPECT_EQ("MenuOpen", std::string(menu->GetAnimationClips()[1]->GetName()));

    SerializedFileWriter writer;
    ASSERT_TRUE(set.AddTo(writer, 1));
    dynamic_array<uint8_t> file(kMemTempAlloc);
    EXPECT_TRUE(writer.WriteToMemory(file));
    // A coarse check that the objects were really written; the contents are compared in the other
    // tests.
    EXPECT_GT(file.size(), 1000u);

    AnimationAssetSet wrong;
    // The kind of source is told by the file name, so a valid clip text under an unknown extension
    // is still refused. A parser's message is passed on with the file name in front, as the second
    // case shows.
    EXPECT_FALSE(wrong.Add("Rod.anim", "clip A\n", error));
    EXPECT_EQ("Rod.anim: not a .clip, .controller or .avatar source", error);
    EXPECT_FALSE(wrong.Add("Rod.clip", "clip A\nkey 0 1\n", error));
    EXPECT_EQ("Rod.clip: line 2: a key before any curve", error);
}
} // namespace animation_builder_tests

namespace animation_builder_tests
{
using namespace marionet;
using math::float3;
using math::float4;

// The synthetic humanoid of the avatar tests written as a source: the root, one
// node per human bone below its human parent, joint frames of kinds 0 to 2 with
// limits of their own, both hands, and a prop under the right hand.
std::string SyntheticHumanoidSource()
{
    using namespace marionet::human;
    // The fixed seed gives the same rig on each call, so the tests that use it work on the same
    // humanoid.
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> range(0.5f, 1.5f);
    // Filled in the order of the bones, and each path is built from the parent's entry. This needs
    // a parent to have a lower index than its children; otherwise the child would be given an
    // empty parent path.
    std::vector<std::string> paths(kLastBone);
    std::ostringstream nodes, bones;
    // Nine significant digits are enough to write a float as text and read back the same value, so
    // the parsed rig has exactly the numbers drawn here.
    nodes.precision(9);
    bones.precision(9);
    nodes << "avatar Synthetic\nnode .\n";
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        const int32_t parent = HumanBoneParent(bone);
        paths[size_t(bone)] = (parent < 0 ? std::string() : paths[size_t(parent)] + "/") + BoneName(uint32_t(bone));
        // A small random rotation: with w at 1 and the other parts within 0.2 of zero, the angle
        // stays below 39 degrees after normalising.
        auto q = [&]()
        { return math::normalize(float4(0.2f * unit(random), 0.2f * unit(random), 0.2f * unit(random), 1.0f)); };
        const float4 pre = q(), post = q();
        const float sign = unit(random) < 0 ? -1.0f : 1.0f;
        // The lower limits lie between -1.5 and -0.5 and the upper ones between 0.5 and 1.5, so
        // zero is inside the range on each axis, and the two sides usually differ.
        const float3 min(-range(random), -range(random), -range(random));
        const float3 max(range(random), range(random), range(random));
        const bool leg = bone >= kLeftUpperLeg && bone <= kRightFoot;
        const float side = (bone % 2 == 1) ? -1.0f : 1.0f;
        // The plain offset varies with the bone's number so that neighbours differ: bone 7 gets
        // 0.05 * 3 = 0.15, 0.1 and 0.02 * 1 = 0.02. The hips and legs replace it, with the lower
        // leg set slightly forward and the foot slightly back, so that the leg is not a straight
        // line at rest.
        float3 offset(0.05f * float(bone % 4), 0.1f, 0.02f * float(bone % 3));
        if (bone == kHips)
            offset = float3(0.0f, 1.0f, 0.0f);
        else if (bone == kLeftUpperLeg || bone == kRightUpperLeg)
            offset = float3(0.1f * side, -0.05f, 0.0f);
        else if (leg)
            offset = float3(0.0f, -0.4f, bone <= kRightLowerLeg ? 0.03f : -0.03f);
        nodes << "node \"" << paths[size_t(bone)] << "\" t " << offset.x() << ' ' << offset.y() << ' ' << offset.z()
              << "\n";
        bones << "human " << BoneName(uint32_t(bone)) << " \"" << paths[size_t(bone)] << "\" kind " << bone % 3
              << " pre " << pre.x() << ' ' << pre.y() << ' ' << pre.z() << ' ' << pre.w() << " post " << post.x() << ' '
              << post.y() << ' ' << post.z() << ' ' << post.w() << " sign " << sign << " 1 1 min " << min.x() << ' '
              << min.y() << ' ' << min.z() << " max " << max.x() << ' ' << max.y() << ' ' << max.z() << " length 0.1\n";
    }
    // The last node written. The root is node 0 and the bones take 1 to kLastBone, so the prop is
    // node kLastBone + 1, the index the muscle test uses for it.
    nodes << "node \"" << paths[kRightHand] << "/Rod\" t 0 0.2 0\n";
    // The node lines are put ahead of the human lines, which were gathered separately in the same
    // loop.
    return nodes.str() + bones.str() +
           "hand left\nhand right\ntwist arm 1\ntwist forearm 1\ntwist upperleg 1\ntwist leg 1\n";
}

// The constant that the callback given to the test animator returns, as that lambda captures
// nothing. It points into an avatar owned by one pass of the reader loop, so it is set before the
// animator is made and cleared at the end of the pass.
animation::AvatarConstant* g_LoadedHumanoid = nullptr;

// Sets random muscle values, lets the animator turn them into a skeleton pose and converts that
// pose back into muscles. The values agree only if the joint frames, limits and index tables of
// the built avatar survived loading and fit together.
TEST_F(AnimationBuilderTest, AMusclePoseRetargetedOntoTheBuiltHumanoidReadsBackItsMuscles)
{
    AvatarSource source;
    std::string error;
    ASSERT_TRUE(ParseAvatarSource(SyntheticHumanoidSource(), source, error)) << error;
    Owned<Avatar> built;
    ASSERT_TRUE(BuildAvatar(source, *built, error)) << error;
    for (const Reader& reader : kReaders)
    {
        SCOPED_TRACE(reader.name);
        Owned<Avatar> avatar;
        Load(*built, *avatar, reader);
        ASSERT_TRUE(avatar->IsHuman());
        g_LoadedHumanoid = const_cast<animation::AvatarConstant*>(avatar->GetAsset());
        avatar_test_support::Animator animator([](memory::Allocator&, uint32_t) { return g_LoadedHumanoid; });
        human::Human& human = *animator.m_Avatar->m_Human;
        EXPECT_EQ(1.0f, human.m_LegTwist);
        EXPECT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-0.8f, 0.8f);
        human::HumanPose& pose = *animator.m_Output->m_HumanPoseOutput;
        for (float& muscle : pose.m_DoFArray)
            muscle = unit(random);
        // A copy taken before the stages run, since pose refers to the animator's own output,
        // which they work on.
        const human::HumanPose muscles = pose;
        animator.RootMotionStage(0.25f);
        animator.m_Workspace->m_IKActive = true;
        animator.AnimationStage();

        const skeleton::SkeletonPose& character = *animator.m_Output->m_SkeletonPose;
        EXPECT_NEAR(0.2f, character.m_X[human::kLastBone + 1].t.y(), 1e-6f); // the prop keeps its pose
        const skeleton::Skeleton* humanSkeleton = human.m_Skeleton.Get();
        for (int32_t bone = 1; bone < human::kLastBone; ++bone)
        {
            // Two steps lead from a human bone to its pose: first to its node in the human
            // skeleton, then to the matching node of the whole avatar skeleton. The animated pose
            // uses the second index and the conversion back to muscles uses the first.
            const int32_t node = human.m_HumanBoneIndex[bone];
            const int32_t avatarNode = animator.m_Avatar->m_HumanSkeletonIndexArray[node];
            skeleton::SkeletonPose* single = animator.m_Workspace->m_SkeletonPoseScratch;
            single->m_X[node] = character.m_X[avatarNode];
            const float4 dof = skeleton::SkeletonGetDoF(humanSkeleton, single, node);
            for (int32_t axis = 0; axis < 3; ++axis)
            {
                // A negative index marks an axis without a muscle. Such an axis must read back as
                // zero, not be skipped, so that a rotation leaking into it is caught.
                const int32_t muscle = human::HumanBoneMuscle(bone, axis);
                EXPECT_NEAR(muscle >= 0 ? muscles.m_DoFArray[muscle] : 0.0f, dof[axis], 1e-4f)
                    << human::BoneName(uint32_t(bone)) << " axis " << axis;
            }
        }
        g_LoadedHumanoid = nullptr;
    }
}
} // namespace animation_builder_tests

namespace animation_builder_tests
{
// Solves on the skeleton directly, without an animator: first with goals that have no weight, then
// with one foot goal at a time at full weight.
TEST_F(AnimationBuilderTest, FullBodyIKOnTheBuiltHumanoidMeetsAFootGoalAndWithoutWeightsLeavesThePose)
{
    AvatarSource source;
    std::string error;
    ASSERT_TRUE(ParseAvatarSource(SyntheticHumanoidSource(), source, error)) << error;
    Owned<Avatar> built;
    ASSERT_TRUE(BuildAvatar(source, *built, error)) << error;
    Owned<Avatar> avatar;
    Load(*built, *avatar, kReaders[1]);
    ASSERT_TRUE(avatar->IsHuman());
    const human::Human& human = *avatar->GetAsset()->m_Human;
    const skeleton::Skeleton* humanSkeleton = human.m_Skeleton.Get();
    memory::ChainedAllocator allocator(4096, kMemAnimation);
    skeleton::SkeletonPose* local = skeleton::CreateSkeletonPose<math::trsX>(humanSkeleton, allocator);
    skeleton::SkeletonPose* global = skeleton::CreateSkeletonPose<math::trsX>(humanSkeleton, allocator);
    skeleton::SkeletonPose* scratch = skeleton::CreateSkeletonPose<math::trsX>(humanSkeleton, allocator);
    // FullBodySolve changes the local pose in place, so each solve starts from a new copy of the
    // avatar's own pose. Without this the second foot would start from the result of the first.
    auto start = [&]()
    {
        skeleton::SkeletonPoseCopy(human.m_SkeletonPose.Get(), local);
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, local, global);
    };
    // The global pose is recomputed from the local one on each call, so a position read after a
    // solve reflects the joints that were solved and not what the solver left in global.
    auto position = [&](int32_t bone)
    {
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, local, global);
        return global->m_X[human.m_HumanBoneIndex[bone]].t;
    };

    // Goals, hints and a look-at target, all of weight 0.
    start();
    human::HumanPose pose;
    pose.m_LookAtPosition = float3(1.0f, 2.0f, 3.0f);
    for (human::HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X.t = float3(0.3f, 0.1f, -0.2f);
        goal.m_HintT = float3(0.0f, 0.5f, 1.0f);
    }
    human::FullBodySolve(human, pose, *local, *global, *scratch);
    const skeleton::SkeletonPose& rest = *human.m_SkeletonPose;
    // Compared exactly and not within a tolerance: with no weight the solver must leave the values
    // alone, not take them apart and rebuild them with rounding.
    for (uint32_t i = 0; i < local->m_Count; ++i)
        for (int c = 0; c < 4; ++c)
        {
            ASSERT_EQ(rest.m_X[i].t[c], local->m_X[i].t[c]) << i;
            ASSERT_EQ(rest.m_X[i].q[c], local->m_X[i].q[c]) << i;
        }

    const struct
    {
        int32_t goal, foot;
        float3 move;
    } cases[] = {{human::kLeftFootGoal, human::kLeftFoot, float3(0.05f, 0.15f, 0.1f)},
                 {human::kRightFootGoal, human::kRightFoot, float3(-0.08f, 0.25f, -0.05f)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.goal);
        start();
        // Both the other foot's position and the goal are taken before the solve, as position
        // reads the current pose. The goal is an offset from where the foot already is, so it
        // stays close to the leg's rest position.
        const float3 other = position(c.foot == human::kLeftFoot ? human::kRightFoot : human::kLeftFoot);
        human::HumanPose reach;
        const float3 goal = position(c.foot) + c.move;
        reach.m_GoalArray[c.goal].m_X.t = goal;
        reach.m_GoalArray[c.goal].m_WeightT = 1.0f;
        human::FullBodySolve(human, reach, *local, *global, *scratch);
        EXPECT_LT(math::length(goal - position(c.foot)), 1e-4f);
        EXPECT_LT(math::length(other - position(c.foot == human::kLeftFoot ? human::kRightFoot : human::kLeftFoot)),
                  1e-6f); // the other leg stays
    }
}
} // namespace animation_builder_tests

namespace animation_builder_tests
{
// The tool's rigs written into an assets file and loaded back as the player
// loads a file, through the persistent manager: each avatar comes back whole,
// so the checks above on the rigs read back hold for the file too.
TEST_F(AnimationBuilderTest, TheBuiltRigsLoadFromAnAssetsFileThroughThePersistentManager)
{
    AnimationAssetSet set;
    std::string error;
    ASSERT_TRUE(set.Add("RodChain.avatar", ReadText(SourcePath("RodChain.avatar")), error)) << error;
    ASSERT_TRUE(set.Add("Synthetic.avatar", SyntheticHumanoidSource(), error)) << error;
    ASSERT_TRUE(set.Build(error)) << error;
    // Objects come out in the order their sources were added within a kind, so the rod rig is
    // entry 0 and the humanoid entry 1, as the check near the end expects.
    ASSERT_EQ(2u, set.GetObjects().size());
    SerializedFileWriter writer;
    // Numbering starts at 80, so the two avatars get the local ids 80 and 81, and the lookup below
    // adds the same index to the same base.
    ASSERT_TRUE(set.AddTo(writer, 80));

    file_folder_test_support::TemporaryFileFolder folder;
    ASSERT_NO_FATAL_FAILURE(folder.Start("orrery_animation_rigs"));
    // The persistence and manager-file hooks are global to the process. They are remembered before
    // a persistent manager is set up here and put back at the end, so that later tests find what
    // they had.
    IObjectPersistence* previousPersistence = GetObjectPersistence();
    IGlobalManagerFiles* previousFiles = GetGlobalManagerFiles();
    // An existing persistent manager is used as it is; one is created, and later cleaned up, just
    // when there was none.
    const bool ownManager = GetPersistentManager() == nullptr;
    if (ownManager)
        InitPathNamePersistentManager();
    const core::string path = folder.Path("rigs.assets");
    EXPECT_TRUE(writer.WriteToFile(path.c_str()));
    for (size_t i = 0; i < set.GetObjects().size(); ++i)
    {
        Avatar& built = *dynamic_cast<Avatar*>(set.GetObjects()[i]);
        SCOPED_TRACE(built.GetName());
        // The path and local id give an instance id, and turning the PPtr into a pointer brings in
        // the object from the file.
        Avatar* loaded = PPtr<Avatar>(GetPersistentManager()->GetInstanceIDFromPathAndFileID(path, 80 + int64_t(i)));
        ASSERT_NE(nullptr, loaded);
        EXPECT_STREQ(built.GetName(), loaded->GetName());
        ASSERT_NE(nullptr, loaded->GetAsset());
        EXPECT_EQ(built.IsHuman(), loaded->IsHuman());
        // Writing both avatars again and comparing the bytes covers every serialised field at
        // once, including those that have no check of their own.
        EXPECT_EQ(WriteObject(built, 0), WriteObject(*loaded, 0)); // the constant, its size and the paths
    }
    EXPECT_TRUE(dynamic_cast<Avatar*>(set.GetObjects()[1])->IsHuman());
    // The order of the teardown matters: the loaded objects go while the manager that loaded them
    // still exists, then the manager, then the old hooks return, and the folder with the file is
    // removed last.
    file_folder_test_support::UnloadObjectsLoadedFromFiles();
    if (ownManager)
        CleanupPersistentManager();
    SetObjectPersistence(previousPersistence);
    SetGlobalManagerFiles(previousFiles);
    folder.Stop();
}
} // namespace animation_builder_tests
