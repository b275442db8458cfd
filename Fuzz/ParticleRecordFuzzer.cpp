// Bytes -> a ParticleSystem or ParticleSystemRenderer record read as the loader
// reads it -> awoken on an active game object, played, stepped for a few frames,
// its geometry written, and stopped.
// Input: byte 0 selects the reading: bit 0 the other byte order, bit 1 the
// tolerant reader over the record's tree (else the exact reader), bit 2 the
// renderer's record (else the system's); the rest is the record.
//
//   ParticleRecordFuzzer -write_particle_seeds=/tmp/particle-seeds   // a few effects, then exits
//   ParticleRecordFuzzer -max_total_time=600 /tmp/particle-corpus /tmp/particle-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemGeometryJob/ParticleSystemGeometryJob.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace particle_record_fuzzer_detail
{
// The folder follows the equals sign directly.
const char* const kSeedFlag = "-write_particle_seeds=";
// The harness keeps a fuzzed effect small: the cap itself is a valid setting.
const int kMaxParticles = 4096;

// Runs the object's own transfer into a memory sink and returns the bytes as one flat vector. The
// flags decide the byte order and must match what Read will use.
std::vector<uint8_t> Write(Object& system, uint32_t flags)
{
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite transfer;
    transfer.Init(flags, kBuildNoTarget).InitWrite(sink);
    system.VirtualRedirectTransfer(transfer);
    // Until writing is completed, the last bytes may still sit in the writer's cache, so the file
    // length is taken only afterwards.
    transfer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(sink.GetFileLength());
    // The sink keeps its data in blocks of equal size. With blocks of 256 bytes, byte 600 is at
    // offset 88 of block 2.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = sink.GetCacheBlocks()[i / sink.GetCacheSize()][i % sink.GetCacheSize()];
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    // The mode plays two parts: it varies the settings and becomes the seed's first byte. The
    // values 0 to 3 cover both byte orders with both readers, and leave bit 2 clear for a system
    // record.
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        GameObject* go = CreateGameObject("seed", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& modules = system.GetModules();
        modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateCurve, 40.0f + mode);
        modules.emission.data.burstCount = mode;
        modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateTwoScalars, 1.0f);
        system.GetReadOnlyState().looping = (mode & 1) != 0;
        // The force, noise, collision, inherit velocity, external forces and custom data records, one set per seed.
        ParticleSystemModule* const moving[] = {&modules.force,           &modules.noise,          &modules.collision,
                                                &modules.inheritVelocity, &modules.externalForces, &modules.customData};
        // Odd sums are enabled: mode 0 turns on noise, inherit velocity and custom data, mode 1
        // the other three. Together, neighbouring modes cover all six.
        for (size_t k = 0; k < sizeof(moving) / sizeof(moving[0]); ++k)
            moving[k]->SetEnabled(((mode + k) & 1) != 0);
        modules.force.y.GetWritable().Reset(kMinMaxStateCurve, -2.0f - mode);
        modules.noise.octaves = 1 + mode;
        modules.noise.quality = mode % 3;
        modules.collision.type = mode & 1;
        modules.collision.quality = mode % 3;
        modules.customData.mode[0] = mode % 3;
        modules.customData.mode[1] = (mode + 1) % 3;
        modules.inheritVelocity.mode = mode & 1;
        // The shape, velocity, size, rotation and texture-sheet records.
        ParticleSystemModule* const shaping[] = {&modules.velocity,        &modules.size,
                                                 &modules.sizeBySpeed,     &modules.rotation,
                                                 &modules.rotationBySpeed, &modules.uv};
        // The parity is the reverse of the loop above, so mode 0 enables velocity, size by speed
        // and rotation by speed.
        for (size_t k = 0; k < sizeof(shaping) / sizeof(shaping[0]); ++k)
            shaping[k]->SetEnabled(((mode + k) & 1) == 0);
        // Gives the types 0, 5, 10 and 15, spread over the range below 18.
        modules.shape.type = int32_t(mode * 5 % 18);
        modules.shape.arc.mode = int32_t(mode);
        modules.shape.radius.speed.Reset(kMinMaxStateTwoScalars, 1.0f + mode);
        modules.velocity.x.GetWritable().Reset(kMinMaxStateCurve, 1.0f + mode);
        modules.sizeBySpeed.range = Vector2f(float(mode), 4.0f);
        modules.rotation.separateAxes = (mode & 2) != 0;
        modules.uv.mode = int32_t(mode & 1);
        modules.uv.tilesX = 1 + mode;
        modules.uv.animationType = int32_t(mode >> 1);
        // The lights record, without a template (the harness has no light to name): half the
        // seeds enable it, each flag and curve mode in turn.
        modules.lights.SetEnabled((mode & 1) == 0);
        modules.lights.ratio = 0.25f * float(mode + 1);
        modules.lights.randomDistribution = (mode & 1) != 0;
        modules.lights.color = (mode & 2) == 0;
        modules.lights.sizeAffectsRange = mode >= 2;
        modules.lights.alphaAffectsIntensity = mode != 1;
        modules.lights.rangeCurve.GetWritable().Reset(kMinMaxStateCurve, 1.0f + mode);
        modules.lights.intensityCurve.GetWritable().Reset(kMinMaxStateTwoScalars, 0.5f * float(mode + 1));
        // Doubles with each mode: 2, 4, 8, 16.
        modules.lights.maxLights = int32_t(2 << mode);
        // Bit 0 must select the same byte order here as in Read, or the seed would be read back
        // scrambled.
        std::vector<uint8_t> record = Write(system, (mode & 1) ? uint32_t(kSwapEndianess) : 0u);
        DestroyObjectHighLevel(go);
        // The selector goes in front only after the record is complete, matching the input layout
        // that LLVMFuzzerTestOneInput splits.
        record.insert(record.begin(), mode);
        const std::string file = "particles-" + std::to_string(mode);
        if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
            return false;
    }
    // Renderer records of each render mode.
    for (uint8_t renderMode = 0; renderMode < 6; ++renderMode)
    {
        GameObject* go = CreateGameObject("seed", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
        ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
        renderer.GetData().renderMode = renderMode;
        renderer.GetData().sortMode = uint16_t(renderMode % 4);
        // Bit 2 marks a renderer record, and the low two bits reuse the render mode to vary byte
        // order and reader: modes 0 to 5 give 4, 5, 6, 7, 4, 5.
        const uint8_t mode = uint8_t(4 | (renderMode & 3));
        std::vector<uint8_t> record = Write(renderer, (mode & 1) ? uint32_t(kSwapEndianess) : 0u);
        DestroyObjectHighLevel(go);
        record.insert(record.begin(), mode);
        const std::string file = "renderer-" + std::to_string(renderMode);
        if (!WriteFuzzSeed(folder, file.c_str(), record.data(), record.size()))
            return false;
    }
    return true;
}

// The tree is built once for each T, from the first object passed, and kept for the life of the
// process. Later objects are ignored, so this works only while the layout depends on the type and
// not on an object's values.
template <class T> const TypeTree& Tree(T& object)
{
    static TypeTree* s_Tree = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        GenerateTypeTreeTransfer generate(*s_Tree, 0, &object, sizeof(T));
        object.VirtualRedirectTransfer(generate);
    }
    return *s_Tree;
}

// Wraps the record in a single memory block and lets the object read itself through the reader
// that bit 1 selects.
template <class T> void Read(T& object, const std::vector<uint8_t>& bytes, uint8_t mode)
{
    // An empty vector may have a null data pointer, so an empty record points at this byte instead
    // and claims a block size of 1. The length passed on is still 0, so the block is never meant
    // to supply data.
    uint8_t empty = 0;
    uint8_t* block = bytes.empty() ? &empty : const_cast<uint8_t*>(bytes.data());
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    const uint32_t flags = (mode & 1) ? uint32_t(kSwapEndianess) : 0u;
    if (mode & 2)
    {
        SafeBinaryRead read;
        // The tolerant reader needs a description of the stored layout. It gets the current one,
        // since the input carries only the record.
        CachedReader& reader = read.Init(Tree(object).Root(), 0, int64_t(bytes.size()), flags);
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
} // namespace particle_record_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The seed writer is handed over as a callback, so it can create engine objects once the
    // engine has started.
    StartFuzzEngineWithSeeds(*argc, *argv, particle_record_fuzzer_detail::kSeedFlag,
                             &particle_record_fuzzer_detail::WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace particle_record_fuzzer_detail;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    // Both components are always present, whichever record is read; the other one keeps its
    // defaults.
    GameObject* go = CreateGameObject("fuzzed", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemRenderer& renderer = *go->QueryComponent<ParticleSystemRenderer>();
    if (mode & 4)
    {
        Read(renderer, bytes, mode);
        // The values come straight from the input, so they are checked before the renderer wakes
        // up with them.
        renderer.CheckConsistency();
        renderer.AwakeFromLoad(kDidLoadFromDisk);
        // A renderer record says nothing about emission, so the system gets a steady rate to have
        // something to draw: 200 a second is nominally 10 particles in each 0.05 s step.
        system.GetModules().emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, 200.0f);
    }
    else
        Read(system, bytes, mode);
    InitialModule& initial = system.GetModules().initial;
    // The cap is applied before the system wakes and plays, so a huge stored limit cannot size its
    // buffers: 1000000 becomes 4096, while 100 stays. It only lowers the value; a negative one
    // passes through to the consistency check.
    initial.maxNumParticles = std::min(initial.maxNumParticles.Get(), kMaxParticles);
    system.CheckConsistency();
    system.AwakeFromLoad(kDidLoadFromDisk);
    system.Play(true);
    // Four steps of 0.05 s cover 0.2 s of the effect. Play is repeated after each Simulate so that
    // the update pair meets a playing system.
    for (int frame = 0; frame < 4; ++frame)
    {
        system.Simulate(0.05f, ParticleSystem::kSimulateUseFixedTimeStep);
        system.Play(true);
        // The begin and end calls belong together: the end call finishes what the begin call
        // started, before the next step changes the system again.
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
    system.UpdateBounds();
    (void)system.CalculateWorldBounds();
    BaseRenderer* renderers[1] = {&renderer};
    ScriptableCullingParameters culling;
    culling.farPlaneWorldWidth = 20.0f;
    ParticleSystemGeometryJob::ScheduleJobs(renderers, 1, culling, Matrix4x4f::identity);
    // The geometry jobs use the renderer, the system and the local culling data, so they are
    // waited for before the frame is closed and the object destroyed.
    ParticleSystem::SyncRenderJobs();
    GetGfxDevice().EndGeometryJobFrame();
    system.Stop(kParticleSystemStopEmittingAndClear);
    DestroyObjectHighLevel(go);
    return 0;
}
