// Bytes -> an AnimationClip, AnimatorController or Avatar record read as the
// loader reads it -> for a clip: its range, its animation set bindings and,
// when its muscle clip is valid, samples across and beyond its range; for a
// controller: its constant check and, when it passes, its runtime records and
// their memory image; for an avatar: its constant check and, when it passes, a
// few frames of its passes, every output finite.
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the record's tree (else the exact reader), bit 2 a
// controller, bit 3 an avatar (else a clip); the rest is the record.
//
//   AnimationAssetFuzzer -write_animation_seeds=/tmp/animation-seeds   // the seeds, then exits
// (a clip, a controller, the synthetic humanoid, and the project's animation sources made by the animation tool)
//   AnimationAssetFuzzer -max_total_time=600 /tmp/animation-corpus /tmp/animation-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/marionet/animation/Avatar.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/marionet/Tests/AvatarTestSupport.h"
#include "Runtime/marionet/Tests/ClipTestSupport.h"
#include "Runtime/marionet/Tests/ControllerTestSupport.h"
#include "Runtime/marionet/animation/ClipMuscle.h"
#include "Runtime/marionet/animation/Controller.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/AnimationBuilder/AnimationBuilder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace animation_asset_fuzzer_detail
{
const char* const kSeedFlag = "-write_animation_seeds=";

ORRERY_DECLARE_BUILD_PATH(ORRERY_ANIMATION_SOURCES);

// Serialises an object through its own transfer into memory and returns the bytes as one flat
// array. The flags choose the byte order, so the same object can give a seed for either reading.
std::vector<uint8_t> Write(Object& object, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    object.VirtualRedirectTransfer(transfer);
    // Flushes what the writer still buffers; the file length is complete only after this.
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink stores fixed-size blocks, so each byte is found by division and remainder. With
    // blocks of 256 bytes, byte 600 would be in block 2 at offset 88.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

// Gives a clip a little of everything ExerciseClip() reaches: streamed, dense and constant curve
// data, two bindings and an event. That way mutations start from a record with these arrays
// filled, not from empty ones.
void FillSeedClip(AnimationClip& clip)
{
    using namespace marionet::animation;
    // Comes from the clip's own allocator because the clip keeps it after SetMuscleClip().
    ClipMuscleConstant* muscle = marionet::memory::New<ClipMuscleConstant>(clip.GetClipAllocator());
    clip_test_support::StreamBuilder stream;
    stream.Frame(0.0f, {{0, 0, 0, 1, 2}, {1, 0, 0, -1, 0}});
    stream.Frame(0.5f, {{1, 0, 0, 1, -0.5f}});
    stream.Close();
    clip_test_support::DenseSource dense;
    // Three frames at 4 per second lie at 0, 0.25 and 0.5 s, ending together with the last
    // streamed frame. The samples array needs frameCount times curveCount values, here 3.
    dense.frameCount = 3;
    dense.curveCount = 1;
    dense.sampleRate = 4.0f;
    dense.samples = {0.0f, 1.0f, 0.5f};
    muscle->m_Clip.Reset(clip_test_support::MakeClip(clip.GetClipAllocator(), stream.Words(), 2, dense, {1, 2, 3}));
    muscle->m_LoopTime = true;
    clip.SetMuscleClip(muscle, 2048);
    OrreryEngine::Animation::GenericBinding position;
    position.typeID = 4;
    position.attribute = 1;
    position.path = 0x1234;
    OrreryEngine::Animation::GenericBinding intensity;
    intensity.typeID = 108;
    intensity.attribute = 0x55;
    clip.GetBindingConstant().genericBindings.push_back(position);
    clip.GetBindingConstant().genericBindings.push_back(intensity);
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "OnReelClick";
    clip.GetEvents().push_back(event);
}

// The project's animation sources as the tool makes them, each record in both
// byte orders (the kind bits: 0 clip, 4 controller, 8 avatar).
bool WriteToolSeeds(const std::string& folder)
{
    animation_builder::AnimationAssetSet set;
    std::string error;
    std::error_code failure;
    // A folder that cannot be opened gives an empty loop and sets the error code, which is tested
    // after the loop. Without that test a missing folder would pass for one with no sources.
    for (const auto& entry : std::filesystem::directory_iterator(ORRERY_ANIMATION_SOURCES, failure))
    {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // One source that the tool rejects stops the whole run, so a broken source shows up
        // instead of quietly giving fewer seeds.
        if (!set.Add(entry.path().filename().string(), text.str(), error))
            return false;
    }
    if (failure || !set.Build(error))
        return false;
    for (Object* object : set.GetObjects())
    {
        // Whatever is neither a clip nor a controller is taken for an avatar. An asset of a
        // further kind in the set would need its own case here and in the reading of byte 0.
        const uint8_t kind = dynamic_cast<AnimationClip*>(object) != nullptr        ? 0
                             : dynamic_cast<AnimatorController*>(object) != nullptr ? 4
                                                                                    : 8;
        for (uint8_t order = 0; order < 2; ++order)
        {
            std::vector<uint8_t> record = Write(*object, order ? uint32_t(kSwapEndianess) : 0u);
            // The first byte has to agree with how the record was written. A controller in the
            // swapped order gets 4 | 1 = 5; bit 1 stays clear, so these seeds go to the exact
            // reader.
            record.insert(record.begin(), uint8_t(kind | order));
            const std::string file = std::string("animation-tool-") + object->GetName() + "-" + std::to_string(order);
            if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
                return false;
        }
    }
    return true;
}

// The synthetic humanoid of the avatar tests (25 bones with joints of every
// kind, both hands, a prop) in both byte orders: the content has no humanoid.
bool WriteHumanoidSeeds(const std::string& folder)
{
    for (uint8_t order = 0; order < 2; ++order)
    {
        Avatar* avatar = Object::Produce<Avatar>();
        marionet::animation::AvatarConstant* constant = avatar_test_support::SyntheticHumanoid(avatar->GetAllocator());
        std::map<uint32_t, core::string> paths;
        // Gives every skeleton node a made-up path, keyed by the node's ID, so the avatar's path
        // table covers the whole skeleton.
        for (uint32_t node = 0; node < constant->m_AvatarSkeleton->m_Count; ++node)
            paths[constant->m_AvatarSkeleton->m_ID[node]] = core::string("Node") + std::to_string(node).c_str();
        const bool ok =
            avatar->SetAsset(constant, uint32_t(BlobSize::CalculateSize(*constant, true)), std::move(paths));
        std::vector<uint8_t> record = Write(*avatar, order ? uint32_t(kSwapEndianess) : 0u);
        // Destroyed before ok is looked at, so the avatar is released on the failing path too.
        DestroySingleObject(avatar);
        // 8 selects the avatar and the low bit the byte order, giving 8 and 9.
        record.insert(record.begin(), uint8_t(8 | order));
        const std::string file = "animation-humanoid-" + std::to_string(order);
        if (!ok || !WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
            return false;
    }
    return true;
}

// Writes one seed for each value of the three low bits: 0 to 3 are clips, 4 to 7 controllers. Only
// bit 0 changes the record itself; modes 4 and 6 hold the same controller bytes and differ in the
// reader that byte 0 picks. The avatars and the tool's assets follow, and the first seed that
// cannot be written ends the run with false.
bool WriteSeeds(const std::string& folder)
{
    for (uint8_t mode = 0; mode < 8; ++mode)
    {
        const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
        std::vector<uint8_t> record;
        if (mode & 4)
        {
            // The controller record is put together field by field from a test constant, with no
            // AnimatorController object involved. The exact reader takes bytes purely by position,
            // so the order and types of the transfers below must follow the controller's own; a
            // change there has to be repeated here.
            controller_test_support::ControllerOwner owner;
            controller_test_support::Builder build(owner.m_Allocator);
            owner.m_Controller = build.SampleController();
            BlockMemoryCacheWriter sink(kMemTempAlloc);
            StreamedBinaryWrite transfer;
            transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
            // The controller record: name, constant, names, three clips (unset),
            // no behaviours.
            core::string name("Rod");
            std::vector<std::pair<uint32_t, core::string>> names{{3, "Cast"}, {5, "Idle"}};
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            // Three null references: the clip list has entries, though no clip is there to be
            // found.
            clips.resize_initialized(3);
            std::vector<std::pair<StateKey, StateRange>> ranges;
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            dynamic_array<PPtr<MonoBehaviour>> behaviours(kMemTempAlloc);
            bool multiThreaded = true;
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(owner, "Base");
            transfer.TransferSTLStyleArray(names);
            transfer.Transfer(clips, "m_AnimationClips");
            transfer.TransferSTLStyleArray(ranges);
            transfer.Transfer(indices, "m_StateMachineBehaviourIndices");
            transfer.Transfer(behaviours, "m_StateMachineBehaviours");
            transfer.Transfer(multiThreaded, "m_MultiThreadedStateMachine");
            // Pads after the one-byte flag, so that the record ends on an aligned boundary.
            transfer.Align();
            transfer.GetCachedWriter().CompleteWriting();
            record.resize(sink.GetFileLength());
            for (size_t i = 0; i < record.size(); i++)
                record[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
        }
        else
        {
            AnimationClip* clip = Object::Produce<AnimationClip>();
            FillSeedClip(*clip);
            record = Write(*clip, flags);
            DestroySingleObject(clip);
        }
        // Added last, in front of the finished record, so that it does not shift the alignment of
        // what the writer laid out.
        record.insert(record.begin(), mode);
        const std::string file = "animation-" + std::to_string(mode);
        if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
            return false;
    }
    return WriteHumanoidSeeds(folder) && WriteToolSeeds(folder);
}

// Returns the type tree that the tolerant reader compares the record with. It is generated on
// first use and then kept for the life of the process, since building it for each input would slow
// the fuzzing. The cache pointer must belong to T alone; sharing one between types would read a
// record against the wrong tree.
template <class T> const TypeTree& Tree(T& object, TypeTree*& cache)
{
    if (cache == nullptr)
    {
        cache = new TypeTree();
        GenerateTypeTreeTransfer generate(*cache, 0, &object, sizeof(T));
        // Runs the object's transfer only to describe its fields. The first caller passes a newly
        // produced object that has not been read into yet.
        object.VirtualRedirectTransfer(generate);
    }
    return *cache;
}

// Fills the object from the bytes, with bit 0 of the mode choosing the byte order and bit 1 the
// reader. The bytes are used in place, so the vector must stay alive and unchanged until this
// returns.
template <class T> void Read(T& object, uint8_t mode, std::vector<uint8_t>& bytes, TypeTree*& treeCache)
{
    uint8_t empty = 0;
    // An input of the mode byte alone leaves an empty record, and an empty vector's data() may be
    // null. The cacher then gets a real address and a block size of 1 while the length stays 0, so
    // a read finds the end of the data at once.
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    if (mode & 2)
    {
        // This reader walks the tree and the object's fields together and matches them; the other
        // branch relies on position alone.
        SafeBinaryRead read;
        CachedReader& reader = read.Init(Tree(object, treeCache).Root(), 0, int64_t(bytes.size()), flags);
        reader.InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(read);
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(cacher, 0, bytes.size());
        object.VirtualRedirectTransfer(read);
    }
}

// Takes a clip through the steps that follow a load. The range and the bindings are asked for
// before the muscle clip is examined, so records without a usable one still exercise that code.
void ExerciseClip(AnimationClip& clip)
{
    using namespace marionet::animation;
    clip.AwakeFromLoad(kDidLoadFromDisk);
    const std::pair<float, float> range = clip.GetRange();
    clip.IsHumanMotion();
    marionet::memory::MemLabelAllocator allocator(kMemTempAlloc);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    clips.push_back(&clip);
    // Built and destroyed at once: the point is that creating bindings from arbitrary records, and
    // taking them down again, holds up.
    OrreryEngine::Animation::DestroyAnimationSetBindings(
        OrreryEngine::Animation::CreateAnimationSetBindings(clips, allocator), allocator);
    const ClipMuscleConstant* muscle = clip.GetRuntimeAsset();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
        return;
    const Clip& curves = *muscle->m_Clip;
    ClipMemory* memory = CreateClipMemory(curves, int32_t(GetClipCurveCount(curves)), allocator);
    ClipOutput* output = CreateClipOutput(curves, allocator);
    if (memory != nullptr && output != nullptr)
    {
        const float span = range.second - range.first;
        // The factors are fractions of the clip's range. For a range of 0 to 0.5 s, -1 samples at
        // -0.5 and 1.5 at 0.75, both outside it. The final 0.1 jumps back after the latest time,
        // so the position remembered in the clip memory has to be found again backwards.
        for (float t : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f, 0.1f})
        {
            ClipInput input;
            input.m_Time = range.first + t * span;
            EvaluateClip(curves, input, *memory, *output);
        }
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}

// Creates and destroys the runtime records without evaluating the controller. Their sizes and
// layout come from counts in the constant, so this is where a constant that passed its check with
// bad counts would do damage.
void ExerciseController(AnimatorController& controller)
{
    using namespace marionet::animation;
    controller.AwakeFromLoad(kDidLoadFromDisk);
    // Null means the constant did not pass, which is an ordinary outcome for random bytes and not
    // a finding.
    const ControllerConstant* constant = controller.GetAsset(false);
    if (constant == nullptr)
        return;
    marionet::memory::MemLabelAllocator allocator(kMemTempAlloc);
    ControllerInput* input = CreateControllerInput(constant, allocator);
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    // Released in the reverse order of creation.
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
    DestroyControllerInput(input, allocator);
}

// Checks all four lanes of translation, rotation and scale, so a NaN or infinity in the fourth
// lane of a translation or scale counts as well.
bool Finite(const math::trsX& x)
{
    for (int c = 0; c < 4; ++c)
        if (!std::isfinite(x.t[c]) || !std::isfinite(x.q[c]) || !std::isfinite(x.s[c]))
            return false;
    return true;
}

// Runs an accepted avatar through its passes for four frames, keeping the same memory throughout
// so that one frame's state feeds the next. The passes build on one another's results and have to
// stay in this order.
void ExerciseAvatar(Avatar& avatarAsset)
{
    using namespace marionet::animation;
    avatarAsset.AwakeFromLoad(kDidLoadFromDisk);
    const AvatarConstant* avatar = avatarAsset.GetAsset();
    if (avatar == nullptr)
        return;
    marionet::memory::MemLabelAllocator allocator(kMemTempAlloc);
    AvatarInput* input = CreateAvatarInput(avatar, allocator);
    AvatarMemory* memory = CreateAvatarMemory(avatar, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
    AvatarOutput* output = CreateAvatarOutput(avatar, false, false, allocator);
    // Allocates the parts of the output that depend on bindings; the checks below still test the
    // poses for null before reading them.
    AllocateAvatarOuputForBindings(output, true, nullptr, allocator);
    // Feet IK and stabilising are switched on so that those branches run too.
    input->m_IKOnFeet = input->m_StabilizeFeet = true;
    workspace->m_IKHintsFromPose = true;
    for (int frame = 0; frame < 4; ++frame)
    {
        // Frame 2 has no elapsed time, as in a paused game, which brings out divisions by the time
        // step. Frame 3 then shows whether the state left behind is still usable.
        const float dt = frame == 2 ? 0.0f : 1.0f / 75.0f;
        input->m_DeltaTime = output->m_MotionOutput->m_DeltaTime = dt;
        // No clip drives the avatar here, so the motion is set by hand: a steady forward velocity,
        // renewed each frame.
        output->m_MotionOutput->m_Velocity = math::float4(0.0f, 0.0f, 1.0f, 0.0f);
        output->m_MotionOutput->m_PivotFactor = 1.0f;
        EvaluateAvatarDX(avatar, input, memory, workspace, output);
        EvaluateAvatarX(avatar, input, output, memory, workspace);
        UpdateAvatarMemoryFirstEvalFlag(memory, dt);
        // The last argument alternates, true on frames 0 and 2, so both ways through retargeting
        // see the memory of the other.
        EvaluateAvatarRetarget(avatar, input, output, memory, workspace, frame % 2 == 0);
        EvaluateAvatarIK(avatar, input, output, memory, workspace, workspace->m_IKHintsFromPose);
        EvaluateAvatarEnd(avatar, input, output, memory, workspace);
        // Tested after each frame and not just at the end, so a bad value is caught in the frame
        // that produced it.
        bool finite = Finite(memory->m_AvatarX) && Finite(memory->m_LeftFootX) && Finite(memory->m_RightFootX) &&
                      Finite(output->m_MotionOutput->m_RootX) && Finite(output->m_MotionOutput->m_MotionX);
        for (uint32_t node = 0; output->m_SkeletonPose != nullptr && node < output->m_SkeletonPose->m_Count; ++node)
            finite = finite && Finite(output->m_SkeletonPose->m_X[node]);
        if (output->m_HumanPoseOutput != nullptr)
            for (float value : output->m_HumanPoseOutput->m_DoFArray)
                finite = finite && std::isfinite(value);
        if (!finite)
            __builtin_trap();
    }
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
}
} // namespace animation_asset_fuzzer_detail

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, animation_asset_fuzzer_detail::kSeedFlag,
                             &animation_asset_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytesIn, size_t size)
{
    using namespace animation_asset_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = bytesIn[0];
    std::vector<uint8_t> bytes(bytesIn + 1, bytesIn + size);
    // Bit 3 is tested before bit 2, so a mode of 12 reads an avatar. Bits above these four are
    // ignored: 16 behaves like 0, a clip in native order through the exact reader.
    if (mode & 8)
    {
        // Each branch has its own static, as Tree() needs one cache per type. Apart from it an
        // input leaves nothing here for the next one, since the object is destroyed at the end of
        // the branch.
        static TypeTree* s_AvatarTree = nullptr;
        Avatar* avatar = Object::Produce<Avatar>();
        Read(*avatar, mode, bytes, s_AvatarTree);
        ExerciseAvatar(*avatar);
        DestroySingleObject(avatar);
    }
    else if (mode & 4)
    {
        static TypeTree* s_ControllerTree = nullptr;
        AnimatorController* controller = Object::Produce<AnimatorController>();
        Read(*controller, mode, bytes, s_ControllerTree);
        ExerciseController(*controller);
        DestroySingleObject(controller);
    }
    else
    {
        static TypeTree* s_ClipTree = nullptr;
        AnimationClip* clip = Object::Produce<AnimationClip>();
        Read(*clip, mode, bytes, s_ClipTree);
        ExerciseClip(*clip);
        DestroySingleObject(clip);
    }
    return 0;
}
