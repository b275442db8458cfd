/*
 * Exercises animation clips by filling them in memory, then checking the queries on them and the
 * records they are written to and read from. The first tests cover time range, muscle clip queries
 * and a callback. The next write a clip to bytes, read it back with an exact reader and with a
 * tolerant one guided by a type tree, and compare the results. The compression tests pack rotation
 * curves and check what is lost. The last ones build records in older layouts and check how
 * reading converts them. The tests build on an engine and converters that are set up once, before
 * the first of them runs.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationCurveCompression.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Director/Tests/DirectorTestSupport.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscleTransfer.h"
#include "Runtime/marionet/animation/MuscleClipTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace animation_clip_tests
{
using namespace transfer_test_support;
using marionet::animation::ClipMuscleConstant;

// Lets a test hold a clip as a plain local variable, with the memory label and creation mode
// already chosen.
struct Clip : AnimationClip
{
    Clip() : AnimationClip(kMemAnimation, kCreateObjectDefault) {}
};

// Stored type ids resolve through the registered types, and old field names and
// converters are registered with the classes.
class AnimationClipTest : public testing::Test
{
protected:
    // gtest calls this once before the first test of the suite. If the engine does not start, the
    // ASSERT leaves the function and the converters are not registered.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(director_test::StartEngineOnce());
        SafeBinaryRead::InitializeStdConverters();
    }
};

// Looks the type up on each call, not in a static initializer, so it is first asked for once a
// test is running and the engine has started.
const Orrery::Type* AnimatorType()
{
    return GetRuntimeTypeStorage(kRuntimeTypeDecl_Animator);
}

// The muscle clip is allocated from the clip's own allocator, so callers hand it to SetMuscleClip
// and do not delete it. It must not be used after its clip is gone.
ClipMuscleConstant* NewMuscleClip(AnimationClip& clip, float start, float stop)
{
    ClipMuscleConstant* muscle = marionet::memory::New<ClipMuscleConstant>(clip.GetClipAllocator());
    muscle->m_StartTime = start;
    muscle->m_StopTime = stop;
    return muscle;
}

// Two keys, value 0 at "from" and 1 at "to", so the curve covers exactly that span of time. A null
// type stands for a curve without a class.
AnimationClip::FloatCurve FloatCurveOf(const char* attribute, const Orrery::Type* type, float from, float to)
{
    AnimationClip::FloatCurve curve;
    curve.attribute = attribute;
    curve.classID = type;
    curve.curve.AddKey(KeyframeTpl<float>(from, 0.0f));
    curve.curve.AddKey(KeyframeTpl<float>(to, 1.0f));
    return curve;
}

// Builds one key per entry of "times", in the given order. With brokenTangent there must be at
// least one time, because key 0 is changed; an empty list is fine without it.
AnimationClip::QuaternionCurve RotationCurve(const char* path, std::vector<float> times, bool brokenTangent)
{
    AnimationClip::QuaternionCurve curve;
    curve.path = path;
    for (float t : times)
    {
        // (0, sin t, 0, cos t) has length 1 for any t, so the keys are valid rotations, and
        // different times give different values that a test can tell apart.
        KeyframeTpl<Quaternionf> key(t, Quaternionf(0.0f, std::sin(t), 0.0f, std::cos(t)));
        key.inSlope = Quaternionf(0.25f, 0.0f, 0.0f, 0.0f);
        key.outSlope = key.inSlope;
        curve.curve.AddKey(key);
    }
    // Only key 0 gets an outgoing slope that differs from its incoming one, -0.25 against 0.25.
    // One such key is enough to make the packed curve store both sets of slopes.
    if (brokenTangent)
        curve.curve.GetKey(0).outSlope = Quaternionf(-0.25f, 0.0f, 0.0f, 0.0f);
    // Set so that the compression test can check that the infinity mode comes through packing and
    // unpacking.
    curve.curve.SetPreInfinityInternal(kInternalRepeat);
    return curve;
}

// Each case fills a fresh clip, wakes it and compares the range. The fill functions capture
// nothing, which is what lets the lambdas convert to plain function pointers.
TEST_F(AnimationClipTest, TheRangeComesFromTheMuscleClipCurvesKeysAndFiniteEvents)
{
    struct Case
    {
        const char* name;
        void (*fill)(AnimationClip&);
        float start, stop;
    };
    const Case cases[] = {
        {"empty", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"muscle clip", [](AnimationClip& c) { c.SetMuscleClip(NewMuscleClip(c, 0.5f, 2.0f), 64); }, 0.5f, 2.0f},
        {"legacy ignores its muscle clip",
         [](AnimationClip& c)
         {
             // The muscle clip says 0.5 to 2 and the curve says 1 to 1.5. The expected 1 to 1.5
             // shows that a legacy clip takes its range from the curve alone.
             c.SetLegacy(true);
             c.SetMuscleClip(NewMuscleClip(c, 0.5f, 2.0f), 64);
             c.GetFloatCurves().push_back(FloatCurveOf("m_Intensity", nullptr, 1.0f, 1.5f));
         },
         1.0f, 1.5f},
        {"reference key at 2 s, 30 fps",
         [](AnimationClip& c)
         {
             // A reference key holds its value for one more frame, so the range ends one sample
             // after the last key: 2 + 1/30, about 2.033 s. The sample rate therefore matters to
             // the result.
             c.SetSampleRate(30.0f);
             AnimationClip::PPtrCurve curve;
             curve.curve.push_back({2.0f, PPtr<Object>()});
             c.GetPPtrCurves().push_back(curve);
         },
         2.0f, 2.0f + 1.0f / 30.0f},
        {"curves widen each other",
         [](AnimationClip& c)
         {
             // The curves span -0.5 to 0.25 and 0 to 3. The range is the smallest start and the
             // largest end, -0.5 to 3, and the start may be negative.
             c.GetRotationCurves().push_back(RotationCurve("a", {-0.5f, 0.25f}, false));
             c.GetFloatCurves().push_back(FloatCurveOf("m_Intensity", nullptr, 0.0f, 3.0f));
         },
         -0.5f, 3.0f},
        {"events at NaN and infinity do not widen",
         [](AnimationClip& c)
         {
             c.GetFloatCurves().push_back(FloatCurveOf("m_Intensity", nullptr, 1.0f, 2.0f));
             // Both times are replaced with values that are not finite. If they took part,
             // infinity would become the stop time; the curve's 1 to 2 has to stay as it is.
             c.GetEvents().resize_initialized(2);
             c.GetEvents()[0].time = std::numeric_limits<float>::quiet_NaN();
             c.GetEvents()[1].time = std::numeric_limits<float>::infinity();
         },
         1.0f, 2.0f},
        {"finite events widen",
         [](AnimationClip& c)
         {
             c.GetFloatCurves().push_back(FloatCurveOf("m_Intensity", nullptr, 1.0f, 2.0f));
             c.GetEvents().resize_initialized(2);
             // One event lies before the curve's span of 1 to 2 and one after it, so both ends
             // move: 0.25 to 4.
             c.GetEvents()[0].time = 0.25f;
             c.GetEvents()[1].time = 4.0f;
         },
         0.25f, 4.0f},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Clip clip;
        test.fill(clip);
        // The range is worked out in AwakeFromLoad, not when curves are added, so even a filled
        // clip reports 0 to 0 here. Code that fills a clip by hand has to wake it before asking.
        EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip.GetRange()); // not awakened yet
        clip.AwakeFromLoad(kDidLoadFromDisk);
        const std::pair<float, float> range = clip.GetRange();
        EXPECT_FLOAT_EQ(test.start, range.first);
        EXPECT_FLOAT_EQ(test.stop, range.second);
    }
}

// Goes through three states of one clip, and the order matters: no muscle clip, then one of size
// 0, then the same one with a real size. The curves added in the first state stay in place for the
// later ones.
TEST_F(AnimationClipTest, MuscleClipQueriesAnswerFromTheBlobOrWithNeutralValues)
{
    Clip clip;
    EXPECT_FALSE(clip.IsMarionetDataValid());
    EXPECT_EQ(0.0f, clip.GetAverageDuration());
    EXPECT_EQ(0.0f, clip.GetApparentSpeed());
    EXPECT_FALSE(clip.IsLooping());
    EXPECT_EQ(1u, clip.GetAnimationClips().size());

    // Without a muscle clip, muscle curves on the animator make a human motion;
    // root curves, and muscle names on other types, do not.
    clip.GetFloatCurves().push_back(FloatCurveOf("RootT.x", AnimatorType(), 0, 1));
    // The same name is used twice, first without a type and then on the animator. Only the second
    // turns the answer to true, so it takes both name and type.
    clip.GetFloatCurves().push_back(FloatCurveOf("Spine Front-Back", nullptr, 0, 1));
    EXPECT_FALSE(clip.IsHumanMotion());
    clip.GetFloatCurves().push_back(FloatCurveOf("Spine Front-Back", AnimatorType(), 0, 1));
    EXPECT_TRUE(clip.IsHumanMotion());

    // A muscle clip of size 0 is asked, but not handed out.
    ClipMuscleConstant* muscle = NewMuscleClip(clip, 1.0f, 3.0f);
    // (3, 0, 4) has length 5, the first factor of the apparent speed expected below. The duration
    // expected there is the stop time less the start time, 3 - 1 = 2.
    muscle->m_AverageSpeed = math::float3(3.0f, 0.0f, 4.0f);
    muscle->m_AverageAngularSpeed = 2.0f;
    muscle->m_LoopTime = true;
    clip.SetMuscleClip(muscle, 0);
    // The muscle curve on the animator is still among the float curves, yet the answer is now
    // false: once a muscle clip is set, it decides and the curves are no longer asked.
    EXPECT_FALSE(clip.IsHumanMotion()); // its index array names no curve
    EXPECT_EQ(nullptr, clip.GetRuntimeAsset());
    EXPECT_FLOAT_EQ(2.0f, clip.GetAverageDuration());
    EXPECT_FLOAT_EQ(10.0f, clip.GetApparentSpeed()); // 5 x (1 + 1²)
    EXPECT_TRUE(clip.IsLooping());
    // The same object is set again and only the size differs, so it is the size that decides
    // whether GetRuntimeAsset hands it out.
    clip.SetMuscleClip(muscle, 128);
    EXPECT_EQ(muscle, clip.GetRuntimeAsset());
}

TEST_F(AnimationClipTest, LoadAndCleanupReachTheLegacyStatesCallback)
{
    // Static, so that the lambda below can reach it without a capture. It outlives the test run,
    // hence the clear, which keeps a repeated run from seeing old entries.
    static std::vector<AnimationClip*> seen;
    seen.clear();
    AnimationClip::SetDidModifyClipCallback([](AnimationClip* clip, AnimationClip::AnimationStateList&)
                                            { seen.push_back(clip); });
    {
        Clip clip;
        clip.AwakeFromLoad(kDidLoadFromDisk);
        clip.MainThreadCleanup();
        // Loading passes the clip itself, while cleanup passes null. A callback therefore has to
        // accept a null clip.
        EXPECT_EQ((std::vector<AnimationClip*>{&clip, nullptr}), seen);
    }
    // The callback belongs to the class, not to one clip. Left in place, it would go on recording
    // the clips of later tests.
    AnimationClip::SetDidModifyClipCallback(nullptr);
}

// A clip with every kind of stored data.
void FillClip(AnimationClip& clip)
{
    // ExpectSameClip repeats these values as literals, so a change here needs the same change
    // there. The damage test also relies on the name, the event and the curve counts.
    clip.SetName("RodSwing");
    clip.SetSampleRate(30.0f);
    clip.SetWrapMode(2);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 0.5f, 0.5f)));
    clip.GetRotationCurves().push_back(RotationCurve("Rod/Tip", {0.0f, 0.5f, 1.0f}, false));
    AnimationClip::Vector3Curve position;
    position.path = "Rod";
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 1, 0)));
    clip.GetPositionCurves().push_back(position);
    // The three float curves cover the three kinds of stored class: none, a registered type, and
    // an id that no class is registered for.
    clip.GetFloatCurves().push_back(FloatCurveOf("m_Intensity", nullptr, 0.0f, 1.0f));
    clip.GetFloatCurves().push_back(FloatCurveOf("m_Volume", AnimatorType(), 0.0f, 2.0f));
    AnimationClip::FloatCurve unregistered = FloatCurveOf("m_Wobble", nullptr, 0.0f, 1.0f);
    // The stub carries only the id. It lets a clip keep curves of a class this build does not
    // know, so that writing the clip again does not lose their type.
    unregistered.classID = Orrery::Type::GetDeserializationStubForPersistentTypeID(987654);
    clip.GetFloatCurves().push_back(unregistered);
    AnimationClip::PPtrCurve sprites;
    sprites.attribute = "m_Sprite";
    sprites.curve.push_back({0.5f, PPtr<Object>()});
    clip.GetPPtrCurves().push_back(sprites);
    AnimationEvent event;
    event.time = 0.75f;
    event.functionName = "OnReelClick";
    event.stringParameter = "click";
    event.intParameter = 2;
    clip.GetEvents().push_back(event);
    OrreryEngine::Animation::GenericBinding binding;
    binding.path = 0x1234;
    binding.attribute = 7;
    binding.typeID = 4;
    binding.customType = 3;
    clip.GetBindingConstant().genericBindings.push_back(binding);

    // The blob holds one streamed, one dense and one constant curve, three in all. Entries of the
    // index array may thus be 0 to 2, or -1 for no curve.
    ClipMuscleConstant* muscle = NewMuscleClip(clip, 0.0f, 1.0f);
    clip_test_support::StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 1, 2}});
    stream.Close();
    clip_test_support::DenseSource dense;
    // The sample array must hold frames x curves values, here 2 x 1 = 2.
    dense.frameCount = 2;
    dense.curveCount = 1;
    dense.sampleRate = 4.0f;
    dense.samples = {1.0f, 3.0f};
    // The inner clip comes from the same allocator as the muscle clip that points to it, so both
    // live exactly as long as the clip.
    muscle->m_Clip.Reset(clip_test_support::MakeClip(clip.GetClipAllocator(), stream.Words(), 1, dense, {5.0f}));
    muscle->m_IndexArray[20] = 1;
    muscle->m_LoopTime = true;
    // The size is stored with the clip and used when it is loaded. 4096 is more than this small
    // blob needs, which is why the loaded copy is expected to fit in one block.
    clip.SetMuscleClip(muscle, 4096);
}

// Checks the copy mostly against the literals from FillClip; only the name is compared with the
// original. A failed ASSERT leaves this helper but not the calling test, which goes on with its
// next statement.
void ExpectSameClip(AnimationClip& original, AnimationClip& copy)
{
    EXPECT_STREQ(original.GetName(), copy.GetName());
    EXPECT_EQ(30.0f, copy.GetSampleRate());
    EXPECT_EQ(2, copy.GetWrapMode());
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetBounds().m_Center);
    // Sizes are asserted before elements are read, here and below, so a lost array ends the helper
    // instead of reading past the end.
    ASSERT_EQ(1u, copy.GetRotationCurves().size());
    EXPECT_EQ("Rod/Tip", copy.GetRotationCurves()[0].path);
    EXPECT_EQ(3, copy.GetRotationCurves()[0].curve.GetKeyCount());
    ASSERT_EQ(3u, copy.GetFloatCurves().size());
    EXPECT_EQ(nullptr, copy.GetFloatCurves()[0].classID);
    EXPECT_EQ(AnimatorType(), copy.GetFloatCurves()[1].classID);
    ASSERT_NE(nullptr, copy.GetFloatCurves()[2].classID);
    EXPECT_EQ(987654, copy.GetFloatCurves()[2].classID->GetPersistentTypeID()); // survives unregistered
    ASSERT_EQ(1u, copy.GetPPtrCurves().size());
    EXPECT_EQ(0.5f, copy.GetPPtrCurves()[0].curve[0].time);
    ASSERT_EQ(1u, copy.GetEvents().size());
    EXPECT_EQ("OnReelClick", copy.GetEvents()[0].functionName);
    EXPECT_EQ("click", copy.GetEvents()[0].stringParameter);
    EXPECT_EQ(2, copy.GetEvents()[0].intParameter);
    ASSERT_EQ(1u, copy.GetBindingConstant().genericBindings.size());
    EXPECT_EQ(0x1234u, copy.GetBindingConstant().genericBindings[0].path);
    EXPECT_EQ(4, copy.GetBindingConstant().genericBindings[0].typeID);
    EXPECT_EQ(3, copy.GetBindingConstant().genericBindings[0].customType);
    const ClipMuscleConstant* muscle = copy.GetRuntimeAsset();
    ASSERT_NE(nullptr, muscle);
    EXPECT_EQ(4096u, copy.GetMuscleClipSize());
    EXPECT_TRUE(muscle->m_LoopTime);
    EXPECT_EQ(1, muscle->m_IndexArray[20]);
    // FillClip set slot 20 only. Its neighbour must still hold the default of -1, which shows that
    // the array was not shifted or filled with zeros.
    EXPECT_EQ(-1, muscle->m_IndexArray[21]);
    ASSERT_FALSE(muscle->m_Clip.IsNull());
    EXPECT_TRUE(marionet::animation::IsClipValid(*muscle->m_Clip));
    EXPECT_EQ(1u, muscle->m_Clip->m_StreamedClip.curveCount);
    EXPECT_EQ(3.0f, muscle->m_Clip->m_DenseClip.m_SampleArray[1]);
    EXPECT_EQ(5.0f, muscle->m_Clip->m_ConstantClip.data[0]);
    // A stored size that covers the blob lands in one block.
    EXPECT_EQ(1u, copy.GetClipAllocator().GetBlockCount());
}

// Writes one full clip in both byte orders and reads each result twice: once by the exact reader,
// which relies on the current layout, and once by the tolerant reader, which follows the type
// tree.
TEST_F(AnimationClipTest, AClipRoundTripsInEveryReaderAndByteOrder)
{
    Clip clip;
    FillClip(clip);
    TypeTree tree(kMemTypeTree);
    GenerateTree(clip, tree);
    const std::string text = DescribeTree(tree);
    // Checks a few telling lines of the tree, not the whole text, so that adding a field to the
    // clip does not break the test.
    for (const char* line :
         {"m_Compressed (bool) 1 0x10", "m_CompressedRotationCurves (vector)", "m_MuscleClip (ClipMuscleConstant)",
          "classID (Type*) 4", "m_IndexArray (staticvector)", "genericBindings (vector)", "m_Events (vector)"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;

    for (uint32_t flags : {uint32_t(kNoTransferInstructionFlags), uint32_t(kSwapEndianess)})
    {
        SCOPED_TRACE(flags);
        const std::vector<uint8_t> bytes = WriteObject(clip, flags);
        Clip exact, tolerant;
        // Both readers return the number of bytes they used. Equality with the full size shows
        // that nothing was left over or skipped at the end.
        EXPECT_EQ(bytes.size(), ReadObject(exact, bytes, flags));
        EXPECT_EQ(bytes.size(), SafeReadObject(tolerant, tree, bytes, flags));
        for (Clip* copy : {&exact, &tolerant})
        {
            ExpectSameClip(clip, *copy);
            // Writing the copy again must give the same bytes. This also covers data
            // ExpectSameClip does not look at, such as the position curve.
            EXPECT_EQ(bytes, WriteObject(*copy, flags));
        }
    }
}

// Each case spoils one field of a good clip in memory, writes it and loads it again. The muscle
// clip has to be turned down as a whole, with a message, while the other data of the clip arrives.
TEST_F(AnimationClipTest, ADamagedMuscleClipIsNotValidAndTheRestOfTheClipLoads)
{
    struct Case
    {
        const char* name;
        void (*damage)(ClipMuscleConstant&);
    };
    // The blob has three curves, so slot value 3 is the first one too high and -2 the first one
    // too low. Cutting the stream to 7 leaves its first frame without the closing one. A frame
    // count of 3 asks for 3 x 1 samples where 2 are stored.
    const Case cases[] = {
        {"slot past the curves", [](ClipMuscleConstant& m) { m.m_IndexArray[30] = 3; }},
        {"slot below -1", [](ClipMuscleConstant& m) { m.m_IndexArray[30] = -2; }},
        {"stream without its closing frame", [](ClipMuscleConstant& m) { m.m_Clip->m_StreamedClip.dataSize = 7; }},
        {"dense samples not frames x curves", [](ClipMuscleConstant& m) { m.m_Clip->m_DenseClip.m_FrameCount = 3; }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        Clip clip;
        FillClip(clip);
        // The clip hands out its muscle clip as const, so the cast is needed to change it in
        // place.
        test.damage(*const_cast<ClipMuscleConstant*>(clip.GetRuntimeAsset()));
        const std::vector<uint8_t> bytes = WriteObject(clip);
        LogCapture log;
        Clip loaded;
        // All bytes are still used: the check turns the muscle clip down without stopping the
        // read. The events are stored after it, so they would be lost if reading ended early.
        EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
        EXPECT_FALSE(loaded.IsMarionetDataValid());
        EXPECT_EQ(nullptr, loaded.GetRuntimeAsset());
        EXPECT_TRUE(log.Contains("The muscle clip of 'RodSwing' is damaged and is not used"));
        ASSERT_EQ(1u, loaded.GetEvents().size());
        EXPECT_EQ("OnReelClick", loaded.GetEvents()[0].functionName);
    }
}

TEST_F(AnimationClipTest, RemappingVisitsEveryReferenceInRecordOrder)
{
    // Notes each id it is given and returns it raised by 100. The list then shows the order of the
    // visits, and the new ids show that the results were written back.
    struct Shift : GenerateIDFunctor
    {
        std::vector<int> seen;
        int GenerateInstanceID(int id, uint32_t) override
        {
            seen.push_back(id);
            return id + 100;
        }
    };
    Clip clip;
    {
        Shift shift;
        RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
        remap.SetGenerateIDFunctor(&shift);
        clip.VirtualRedirectTransfer(remap);
        EXPECT_TRUE(shift.seen.empty()); // nothing to visit
    }
    AnimationClip::FloatCurve curve = FloatCurveOf("m_Intensity", nullptr, 0, 1);
    curve.script = PPtr<MonoScript>(11);
    clip.GetFloatCurves().push_back(curve);
    AnimationClip::PPtrCurve sprites;
    // Inside a reference curve the keys are stored before the script, so the key gets 12 and the
    // script 13. The ids in this test are numbered in the order of the record, not in the order
    // the fields are set here.
    sprites.curve.push_back({0.0f, PPtr<Object>(12)});
    sprites.script = PPtr<MonoScript>(13);
    clip.GetPPtrCurves().push_back(sprites);
    OrreryEngine::Animation::GenericBinding binding;
    binding.script = PPtr<Object>(14);
    clip.GetBindingConstant().genericBindings.push_back(binding);
    clip.GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(15));
    AnimationEvent event;
    event.objectReferenceParameter = PPtr<Object>(16);
    clip.GetEvents().push_back(event);

    Shift shift;
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.SetGenerateIDFunctor(&shift);
    clip.VirtualRedirectTransfer(remap);
    // Comparing the whole list catches a reference that is left out, visited twice or visited out
    // of order. A new reference field in the clip belongs in this test too.
    EXPECT_EQ((std::vector<int>{11, 12, 13, 14, 15, 16}), shift.seen);
    EXPECT_EQ(111, clip.GetFloatCurves()[0].script.GetInstanceID());
    EXPECT_EQ(112, clip.GetPPtrCurves()[0].curve[0].value.GetInstanceID());
    EXPECT_EQ(115, clip.GetBindingConstant().pptrCurveMapping[0].GetInstanceID());
    EXPECT_EQ(116, clip.GetEvents()[0].objectReferenceParameter.GetInstanceID());
}

TEST_F(AnimationClipTest, WritingAClipWithoutMuscleClipStoresTheDefaultOne)
{
    Clip clip;
    const std::vector<uint8_t> bytes = WriteObject(clip);
    // Writing changes the clip: it had no muscle clip, and afterwards its allocator holds one
    // block.
    EXPECT_EQ(1u, clip.GetClipAllocator().GetBlockCount()); // the clip keeps the default it wrote
    Clip loaded;
    EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
    EXPECT_EQ(bytes, WriteObject(loaded));
    // The default root ends with the eleven flags: true only at 7 and 9.
    const size_t flagsEnd = bytes.size() - 4 /* events */ - 4 - 4 /* binding arrays */ - 1 /* align */;
    // After the flags come 4 + 4 + 4 + 1 = 13 bytes, so the flags take up the eleven bytes from
    // size - 24 to size - 13. The align byte rounds the eleven up to twelve. A field added behind
    // the flags changes this sum.
    const std::vector<uint8_t> flags(bytes.begin() + long(flagsEnd) - 11, bytes.begin() + long(flagsEnd));
    // The positions 7 and 9 named above count from one; in this list they are the indices 6 and 8.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}), flags);
}

std::vector<float> KeyTimes(const AnimationCurveQuat& curve)
{
    std::vector<float> times;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        times.push_back(curve.GetKey(i).time);
    return times;
}

// Packs a curve, sends the packed form through a swapped write and read, unpacks it and compares
// it with the source. Times are compared with a list of their own, because packing changes them.
TEST_F(AnimationClipTest, CompressionTimesTruncateToHundredthsAndSlopesShareStorageUnlessBroken)
{
    struct Case
    {
        std::vector<float> times;
        bool broken;
        std::vector<float> unpacked;
        // A slope has four floats. Three keys with shared slopes need 3 x 4 = 12, and with
        // separate incoming and outgoing slopes 24.
        uint32_t slopeFloats;
    };
    // 0.333 s is 33.3 hundredths, cut to 33, and comes back as 0.33. In the last case the first
    // key cannot stay negative and becomes 0, while the distance of 1 s to the next key is kept,
    // so -0.5 and 0.5 come back as 0 and 1.
    const Case cases[] = {
        {{}, false, {}, 0},
        {{0.0f, 0.333f, 0.5f}, false, {0.0f, 0.33f, 0.5f}, 12},
        {{0.0f, 0.333f, 0.5f}, true, {0.0f, 0.33f, 0.5f}, 24},
        {{-0.5f, 0.5f}, false, {0.0f, 1.0f}, 8},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.times.size());
        const AnimationClip::QuaternionCurve source = RotationCurve("Rod/Tip", test.times, test.broken);
        CompressedAnimationCurve packed;
        packed.CompressQuatCurve(source);
        EXPECT_EQ(test.slopeFloats, packed.m_Slopes.m_NumItems);

        // Through the stored record and back.
        CompressedAnimationCurve stored;
        ReadValue(WriteValue(packed, kSwapEndianess), stored, kSwapEndianess);
        AnimationClip::QuaternionCurve unpacked;
        stored.DecompressQuatCurve(unpacked);
        EXPECT_EQ("Rod/Tip", unpacked.path);
        EXPECT_EQ(kInternalRepeat, unpacked.curve.GetPreInfinityInternal());
        const std::vector<float> times = KeyTimes(unpacked.curve);
        ASSERT_EQ(test.unpacked.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i)
        {
            EXPECT_NEAR(test.unpacked[i], times[i], 1e-6f);
            const KeyframeTpl<Quaternionf>& key = unpacked.curve.GetKey(int(i));
            const KeyframeTpl<Quaternionf>& original = source.curve.GetKey(int(i));
            // Packing loses precision, so values are compared with a tolerance. Only y and w are
            // checked, since x and z are 0 in the source curve.
            EXPECT_NEAR(original.value.y, key.value.y, 2e-3f);
            EXPECT_NEAR(original.value.w, key.value.w, 2e-3f);
            EXPECT_NEAR(original.inSlope.x, key.inSlope.x, 0.02f);
            // In the broken case key 0 has slopes of 0.25 and -0.25. They are 0.5 apart, far more
            // than the tolerance of 0.02, so taking one for the other would fail here.
            EXPECT_NEAR(original.outSlope.x, key.outSlope.x, 0.02f);
        }
    }
}

TEST_F(AnimationClipTest, CompressionARotationCountTheStoredBytesCannotHoldUnpacksToZerosOfTheKeyCount)
{
    // A damaged count would otherwise size the unpacked rotations (tens of gigabytes here).
    CompressedAnimationCurve packed;
    packed.CompressQuatCurve(RotationCurve("Rod/Tip", {0.0f, 0.5f}, false));
    // This is about 1.83 billion rotations, which at 16 bytes each would need some 29 GB. The
    // packed bytes hold only two.
    packed.m_Values.m_NumItems = 0x6D000004u;
    AnimationClip::QuaternionCurve unpacked;
    packed.DecompressQuatCurve(unpacked);
    // The key count comes from the packed times, which are intact, and not from the changed count.
    ASSERT_EQ(2, unpacked.curve.GetKeyCount());
    // A decoded rotation would have w = cos(0.5), about 0.88. Zero shows that the rotations were
    // filled in and not read, while the time of the key is still right.
    EXPECT_EQ(0.0f, unpacked.curve.GetKey(1).value.w);
    EXPECT_NEAR(0.5f, unpacked.curve.GetKey(1).time, 1e-6f);
}

TEST_F(AnimationClipTest, CompressionACompressedClipStoresPackedCurvesAndWarnsOnceOfNegativeTimes)
{
    Clip clip;
    clip.SetName("Cast");
    clip.SetCompressed(true);
    clip.GetRotationCurves().push_back(RotationCurve("a", {-0.5f, 0.5f}, false));
    clip.GetRotationCurves().push_back(RotationCurve("b", {-0.25f, 0.5f}, false));
    LogCapture log;
    const std::vector<uint8_t> bytes = WriteObject(clip);
    // Both curves have a negative time, but the message comes once for the clip, not once for each
    // curve.
    EXPECT_EQ(1, log.Count());
    EXPECT_TRUE(log.Contains("Animation Clip Cast contains negative time keys."));
    Clip loaded;
    EXPECT_EQ(bytes.size(), ReadObject(loaded, bytes));
    ASSERT_EQ(2u, loaded.GetRotationCurves().size());
    EXPECT_EQ("b", loaded.GetRotationCurves()[1].path);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}), KeyTimes(loaded.GetRotationCurves()[0].curve));

    // Without the packed curves the stream goes on with the Euler curves, and a
    // reader with the same flag keeps the curves it has.
    const uint32_t kLeaveOut = 0x2000000;
    // The same flag has to be given when writing and when reading. The exact reader follows the
    // layout the flags describe, so a reader without it would take the Euler curves for packed
    // ones.
    const std::vector<uint8_t> shorter = WriteObject(clip, kLeaveOut);
    EXPECT_LT(shorter.size(), bytes.size());
    Clip without;
    EXPECT_EQ(shorter.size(), ReadObject(without, shorter, kLeaveOut));
    // This clip had no rotation curves before the read, so keeping what it has means it stays
    // empty. The compressed flag is still stored and read.
    EXPECT_TRUE(without.GetRotationCurves().empty());
    EXPECT_TRUE(without.GetCompressed());
}

// Older records, as their versions stored them (the tolerant reader meets them).
struct StoredOldClip
{
    // Each test case sets its own version. One Transfer produces both the tree and the bytes, so
    // the two agree whatever the settings are.
    int version = 4;
    core::string m_Name{"Old"};
    bool m_Legacy = false;
    bool m_UseCompression = false;
    dynamic_array<AnimationClip::FloatCurve> m_FloatCurves{kMemAnimation};
    // Decides whether the type field exists in the record at all, which is different from storing
    // it with some default value.
    bool hasAnimationType = false;
    int32_t m_AnimationType = 2;

    static const char* GetTypeString() { return "AnimationClip"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Legacy, "m_Legacy");
        transfer.Transfer(m_UseCompression, "m_UseCompression");
        // The two bools take one byte each, so padding is needed before the array, whose count
        // starts on a four-byte boundary.
        transfer.Align();
        transfer.Transfer(m_FloatCurves, "m_FloatCurves");
        if (hasAnimationType)
            transfer.Transfer(m_AnimationType, "m_AnimationType");
    }
};

TEST_F(AnimationClipTest, OlderClipRecordsConvertRootMotionNamesAndTheLegacyFlag)
{
    struct Case
    {
        const char* name;
        int version;
        bool human;
        bool hasAnimationType;
        int32_t animationType;
        const char* animatorAttribute;
        bool legacy;
    };
    // Version 4 renames the animator's motion curves to root curves unless the clip is human.
    // Version 5 makes a clip legacy if its type is 1 or not stored. Version 6 does neither, even
    // with type 1 stored.
    const Case cases[] = {
        {"version 4 generic", 4, false, true, 2, "RootQ.w", false},
        {"version 4 human keeps its names", 4, true, true, 2, "MotionQ.w", false},
        {"version 5 without a type is legacy", 5, false, false, 0, "MotionQ.w", true},
        {"version 5 of type 1", 5, false, true, 1, "MotionQ.w", true},
        {"version 6 keeps everything", 6, false, true, 1, "MotionQ.w", false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        StoredOldClip stored;
        stored.version = test.version;
        stored.hasAnimationType = test.hasAnimationType;
        stored.m_AnimationType = test.animationType;
        stored.m_UseCompression = true;
        stored.m_FloatCurves.push_back(FloatCurveOf("MotionQ.w", AnimatorType(), 0, 1));
        // The same name without the animator type must keep its name in each version, which shows
        // that the renaming looks at the type as well.
        stored.m_FloatCurves.push_back(FloatCurveOf("MotionQ.w", nullptr, 0, 1));
        // One muscle curve on the animator makes the clip count as human, as in the test of the
        // queries above.
        if (test.human)
            stored.m_FloatCurves.push_back(FloatCurveOf("Spine Front-Back", AnimatorType(), 0, 1));
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        Clip clip;
        // The record has only a few of the clip's fields. The tolerant reader matches them by name
        // through the tree, and the fields it does not find keep their defaults.
        SafeReadObject(clip, tree, WriteValue(stored));
        ASSERT_GE(clip.GetFloatCurves().size(), 2u);
        EXPECT_EQ(test.animatorAttribute, clip.GetFloatCurves()[0].attribute);
        EXPECT_EQ("MotionQ.w", clip.GetFloatCurves()[1].attribute);
        EXPECT_EQ(test.legacy, clip.IsLegacy());
        EXPECT_TRUE(clip.GetCompressed());                      // "m_UseCompression" is the former name
        EXPECT_TRUE(clip.GetRotationCurves().empty());          // no packed curves stored
        EXPECT_EQ(1u, clip.GetClipAllocator().GetBlockCount()); // a default muscle clip
    }
}

// Stores a value in its present layout but under an older version number, which is enough when
// only the meaning of the fields changed. It holds a reference, so the value must outlive it.
template <class T> struct Versioned
{
    T& value;
    int version;
    static const char* GetTypeString() { return SerializeTraits<T>::GetTypeString(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        SerializeTraits<T>::Transfer(value, transfer);
        // Set after the fields, so that this number wins over one that the wrapped Transfer may
        // set itself.
        transfer.SetVersion(version);
    }
};

TEST_F(AnimationClipTest, OlderMuscleClipsMoveTheirIndicesAndLoopInTimeWhereTheyBlended)
{
    struct Case
    {
        int version;
        bool loopTime;
        int32_t at50, at51, at199;
    };
    // Version 3 is read as it stands. In older ones the slots from 51 up take their value from
    // three places lower: 51 reads 48 and 199 reads 196, while 47 and 50 keep their own. Version 1
    // also turns on loop time because the stored clip has loop blend set.
    const Case cases[] = {{3, false, 50, 51, 199}, {2, false, 50, 48, 196}, {1, true, 50, 48, 196}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.version);
        ClipMuscleConstant stored;
        // Each slot holds its own number, so the value found after reading tells which stored slot
        // it came from.
        for (int32_t i = 0; i < marionet::animation::kMuscleClipSlotCount; ++i)
            stored.m_IndexArray[i] = i;
        stored.m_LoopBlend = true;
        Versioned<ClipMuscleConstant> old{stored, test.version};
        TypeTree tree(kMemTypeTree);
        GenerateTree(old, tree);
        marionet::memory::ChainedAllocator allocator(4096, kMemAnimation);
        ClipMuscleConstant* read = nullptr;
        uint32_t size = 0;
        SafeReadWith(WriteValue(old), tree, kNoTransferInstructionFlags,
                     [&](SafeBinaryRead& transfer)
                     {
                         // The allocator has to be set before the transfer starts, because parts
                         // of the muscle clip, such as its inner clip, are created while reading.
                         transfer.SetUserData(static_cast<marionet::memory::Allocator*>(&allocator));
                         read = marionet::memory::New<ClipMuscleConstant>(allocator);
                         transfer.Transfer(*read, "Base");
                     });
        // The pointer is set inside the callback, so null would mean that the callback did not
        // run. What it points to lives in the allocator of this pass of the loop.
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(test.loopTime, read->m_LoopTime);
        EXPECT_EQ(47, read->m_IndexArray[47]);
        EXPECT_EQ(test.at50, read->m_IndexArray[50]);
        EXPECT_EQ(test.at51, read->m_IndexArray[51]);
        EXPECT_EQ(test.at199, read->m_IndexArray[199]);
        // An empty clip part still gets its records.
        ASSERT_FALSE(read->m_Clip.IsNull());
        EXPECT_FALSE(read->m_Clip->m_Binding.IsNull());
        (void)size;
    }
}

// A pose as version 1 stored it: eight translation degrees of freedom.
struct StoredPoseV1
{
    marionet::human::HumanPose pose;
    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(pose.m_RootX, "m_RootX");
        transfer.Transfer(pose.m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(pose.m_LookAtWeight, "m_LookAtWeight");
        StaticArrayTransfer<marionet::human::HumanGoal, marionet::human::kLastGoal> goals(pose.m_GoalArray);
        transfer.Transfer(goals, "m_GoalArray");
        transfer.Transfer(pose.m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(pose.m_RightHandPose, "m_RightHandPose");
        StaticArrayTransfer<float, marionet::human::kLastMuscle> dof(pose.m_DoFArray);
        transfer.Transfer(dof, "m_DoFArray");
        // Writes only the first 8 entries of an array that has 21 today, so the tree and the bytes
        // both describe an array of length 8.
        StaticArrayTransfer<math::float3, 8> tdof(pose.m_TDoFArray, 8);
        transfer.Transfer(tdof, "m_TDoFArray");
    }
};

TEST_F(AnimationClipTest, VersionOnePosesMoveTheirTranslationDegreesOfFreedom)
{
    StoredPoseV1 stored;
    for (int i = 0; i < 8; ++i)
        stored.pose.m_TDoFArray[i] = math::float3(float(i + 1), 0.0f, 0.0f);
    TypeTree tree(kMemTypeTree);
    GenerateTree(stored, tree);
    marionet::human::HumanPose pose;
    // Filled with -1, which is not among the expected values, so an entry that reading leaves
    // untouched shows up. Entries without a stored value must become 0.
    for (math::float3& t : pose.m_TDoFArray)
        t = math::float3(-1.0f, 0.0f, 0.0f);
    ReadValue(WriteValue(stored), pose, kNoTransferInstructionFlags, &tree);
    // Entry i holds t(k) as k + 1; 0 where nothing moved there.
    const float expected[21] = {1, 2, 3, 4, 5, 5, 7, 8, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
    // Stored entries 4 to 7 land at 5, 9, 13 and 17, and 0 to 4, 6 and 7 also keep their value in
    // place. Entry 5 has to be moved to 9 before entry 4 overwrites it; otherwise 9 would hold 5
    // instead of 6.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(expected[i], pose.m_TDoFArray[i].Data()[0]) << i;
}

// A binding as version 1 stored it: the component's type as "classID".
struct StoredBinding
{
    int32_t classID;
    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // These are local constants, so this Transfer is only fit for writing and for building the
        // tree; values read into them would be lost.
        uint32_t path = 9, attribute = 2;
        PPtr<Object> script;
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
    }
};

TEST_F(AnimationClipTest, VersionOneBindingsReadTheirTypeFromClassID)
{
    // The stored number is taken over as it is, also when it is negative.
    for (int32_t classID : {4, -1})
    {
        SCOPED_TRACE(classID);
        StoredBinding stored{classID};
        TypeTree tree(kMemTypeTree);
        GenerateTree(stored, tree);
        OrreryEngine::Animation::GenericBinding binding;
        // 77 is neither of the stored values, so the check below fails if the old field is not
        // picked up and the type keeps what it had.
        binding.typeID = 77;
        ReadValue(WriteValue(stored), binding, kNoTransferInstructionFlags, &tree);
        EXPECT_EQ(9u, binding.path);
        EXPECT_EQ(classID, binding.typeID);
    }
}
} // namespace animation_clip_tests
