// Bytes -> the script fields of a behaviour with fields of every kind, read
// through its command queue: streamed in either byte order, and tolerantly
// through the class's own stored tree. Damaged counts, strings and references
// must be refused or read as defaults, never crash or allocate without bound.
//
// Input: byte 0 picks the reader (bit 0: tolerant, bit 1: byte-swapped), then the record.
//
//   ScriptFieldFuzzer -write_script_field_seeds=/tmp/sfield-seeds   // filled records, then exits
//   ScriptFieldFuzzer -max_total_time=600 /tmp/sfield-corpus /tmp/sfield-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/FieldTestScripts.h"
#include "Runtime/Mono/Tests/TestScripts.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Scripts/Engine/EngineAssemblies.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The curves, gradients and offsets read into the behaviour own engine records
// that only their managed wrappers point to, in the collector's heap, which the
// leak checker does not scan (the collector frees them through finalisers): with
// leak checking every first read of such a field would count as a leak.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

namespace script_field_fuzzer
{
const char* const kSeedFlag = "-write_script_field_seeds=";
MonoBehaviour* g_Target = nullptr;
TypeTree* g_Tree = nullptr;

MonoBehaviour* NewKinds()
{
    GameObject* go = CreateGameObject("fuzz", "Transform", nullptr);
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(scripting_class_from_fullname("FieldScripts.dll", "FieldScripts", "Kinds"));
    go->AddComponentInternal(behaviour);
    return behaviour;
}

void Start()
{
    if (!RegisterEngineScriptAssemblies() || !RegisterTestScriptAssembly() || !RegisterFieldTestScriptAssembly())
        abort();
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        abort();
    RegisterValueTypeBindings(); // curves, gradients and offsets are read into engine records
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("FieldScripts.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SafeBinaryRead::InitializeStdConverters();
    g_Target = NewKinds();
    g_Tree = new TypeTree(kMemTypeTree);
    GenerateTypeTree(*g_Target, *g_Tree, kNoTransferInstructionFlags);
}

std::vector<uint8_t> Record(uint32_t flags)
{
    MonoBehaviour* source = NewKinds();
    auto* kinds = reinterpret_cast<FieldScripts::Kinds*>(source->GetInstance());
    kinds->text = corvid::NewString("seed");
    kinds->numbers = corvid::NewArray<int32_t>(3);
    kinds->names = corvid::NewArray<corvid::String*>(2);
    kinds->inners = corvid::NewArray<FieldScripts::Inner*>(2);
    kinds->pairs = corvid::List<FieldScripts::Pair>::New();
    kinds->pairs->Add({1, 2.0f});
    kinds->steps = corvid::NewArray<OrreryEngine::Vector3Int>(2);
    kinds->paddings = corvid::NewArray<OrreryEngine::RectOffset*>(2);
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite write;
    write.Init(flags, kBuildNoTarget).InitWrite(sink);
    source->VirtualRedirectTransfer(write);
    const size_t size = write.GetCachedWriter().GetPosition();
    write.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes(size);
    MemoryCacherReadBlocks blocks(sink.GetCacheBlocks(), sink.GetFileLength(), sink.GetCacheSize());
    if (size)
        blocks.DirectRead(bytes.data(), 0, size);
    DestroyObjectHighLevel(&source->GetGameObject());
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        std::vector<uint8_t> seed{mode};
        const std::vector<uint8_t> record = Record((mode & 2) ? kSwapEndianess : kNoTransferInstructionFlags);
        seed.insert(seed.end(), record.begin(), record.end());
        char name[32];
        std::snprintf(name, sizeof(name), "kinds-%u", unsigned(mode));
        ok = ok && WriteFuzzSeed(folder, name, seed.data(), seed.size());
    }
    return ok;
}
} // namespace script_field_fuzzer

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace script_field_fuzzer;
    StartFuzzEngine(*argc, *argv);
    Start();
    std::string folder;
    if (FindSeedFolder(*argc, *argv, kSeedFlag, folder))
        exit(WriteSeeds(folder) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace script_field_fuzzer;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> record(data + 1, data + size);
    if (record.empty())
        record.push_back(0);
    uint8_t* blocks[1] = {record.data()};
    MemoryCacherReadBlocks source(blocks, record.size(), record.size());
    const uint32_t flags = (mode & 2) ? kSwapEndianess : kNoTransferInstructionFlags;
    if (mode & 1)
    {
        SafeBinaryRead read;
        CachedReader& reader = read.Init(g_Tree->Root(), 0, int64_t(record.size()), flags);
        reader.InitRead(source, 0, record.size());
        g_Target->VirtualRedirectTransfer(read);
        reader.End();
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(source, 0, record.size());
        g_Target->VirtualRedirectTransfer(read);
        read.GetCachedReader().End();
    }
    return 0;
}
