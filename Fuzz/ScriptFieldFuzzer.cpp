// Bytes -> the script fields of a behaviour with fields of every kind, or of
// one of the UI's stored components, read through its command queue: streamed
// in either byte order, and tolerantly through the class's own stored tree.
// Damaged counts, strings and references must be refused or read as defaults,
// out-of-range values clamped as the components load them, never crash or
// allocate without bound.
//
// Input: byte 0 picks the reader (bit 0: tolerant, bit 1: byte-swapped) and,
// in its upper bits, the class (0: the kinds behaviour, then kClasses), then the record.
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
#include "Scripts/UI/UIAssembly.h"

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

struct Class
{
    const char* assembly;
    const char* nameSpace;
    const char* name;
};
// The kinds behaviour first, so that seeds of earlier corpora (byte 0 below 4) read as before.
const Class kClasses[] = {
    {"FieldScripts.dll", "FieldScripts", "Kinds"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Image"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "RawImage"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Text"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Mask"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "RectMask2D"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "HorizontalLayoutGroup"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "VerticalLayoutGroup"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "GridLayoutGroup"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "LayoutElement"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "ContentSizeFitter"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "AspectRatioFitter"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "CanvasScaler"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Shadow"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "Outline"},
    {"OrreryEngine.UI.dll", "OrreryEngine.UI", "PositionAsUV1"},
};
const size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);
MonoBehaviour* g_Targets[kClassCount] = {};
TypeTree* g_Trees[kClassCount] = {};

// On an inactive object with a rect transform for the UI classes, so that no
// message runs: only the stored fields and their load-time checks are read.
MonoBehaviour* NewBehaviour(size_t index)
{
    const Class& c = kClasses[index];
    GameObject* go = CreateGameObject("fuzz", index == 0 ? "Transform" : "RectTransform", nullptr);
    if (index != 0)
        go->Deactivate();
    MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
    behaviour->SetClass(scripting_class_from_fullname(c.assembly, c.nameSpace, c.name));
    go->AddComponentInternal(behaviour);
    return behaviour;
}

void Start()
{
    if (!RegisterEngineScriptAssemblies() || !RegisterTestScriptAssembly() || !RegisterFieldTestScriptAssembly() ||
        !RegisterUIScriptAssembly())
        abort();
    const char* arguments[1] = {""};
    if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
        abort();
    RegisterValueTypeBindings(); // curves, gradients and offsets are read into engine records
    MonoManager* mono = Object::Produce<MonoManager>();
    mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                            core::string("FieldScripts.dll"), core::string("OrreryEngine.UI.dll")});
    SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
    mono->AwakeFromLoad(kDidLoadFromDisk);
    SafeBinaryRead::InitializeStdConverters();
    for (size_t i = 0; i < kClassCount; ++i)
    {
        g_Targets[i] = NewBehaviour(i);
        if (g_Targets[i]->GetInstance() == nullptr)
            abort(); // a class the list names is missing
        g_Trees[i] = new TypeTree(kMemTypeTree);
        GenerateTypeTree(*g_Targets[i], *g_Trees[i], kNoTransferInstructionFlags);
    }
}

// The kinds behaviour with filled fields; a UI component as it is made.
std::vector<uint8_t> Record(size_t index, uint32_t flags)
{
    MonoBehaviour* source = NewBehaviour(index);
    if (index == 0)
    {
        auto* kinds = reinterpret_cast<FieldScripts::Kinds*>(source->GetInstance());
        kinds->text = corvid::NewString("seed");
        kinds->numbers = corvid::NewArray<int32_t>(3);
        kinds->names = corvid::NewArray<corvid::String*>(2);
        kinds->inners = corvid::NewArray<FieldScripts::Inner*>(2);
        kinds->pairs = corvid::List<FieldScripts::Pair>::New();
        kinds->pairs->Add({1, 2.0f});
        kinds->steps = corvid::NewArray<OrreryEngine::Vector3Int>(2);
        kinds->paddings = corvid::NewArray<OrreryEngine::RectOffset*>(2);
    }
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
    for (size_t index = 0; index < kClassCount; ++index)
        for (uint8_t mode = 0; mode < 4; ++mode)
        {
            std::vector<uint8_t> seed{uint8_t(index << 2 | mode)};
            const std::vector<uint8_t> record =
                Record(index, (mode & 2) ? kSwapEndianess : kNoTransferInstructionFlags);
            seed.insert(seed.end(), record.begin(), record.end());
            char name[64];
            std::snprintf(name, sizeof(name), "%s-%u", index == 0 ? "kinds" : kClasses[index].name, unsigned(mode));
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
    MonoBehaviour* target = g_Targets[(mode >> 2) % kClassCount];
    TypeTree* tree = g_Trees[(mode >> 2) % kClassCount];
    std::vector<uint8_t> record(data + 1, data + size);
    if (record.empty())
        record.push_back(0);
    uint8_t* blocks[1] = {record.data()};
    MemoryCacherReadBlocks source(blocks, record.size(), record.size());
    const uint32_t flags = (mode & 2) ? kSwapEndianess : kNoTransferInstructionFlags;
    if (mode & 1)
    {
        SafeBinaryRead read;
        CachedReader& reader = read.Init(tree->Root(), 0, int64_t(record.size()), flags);
        reader.InitRead(source, 0, record.size());
        target->VirtualRedirectTransfer(read);
        reader.End();
    }
    else
    {
        StreamedBinaryRead read(flags);
        read.GetCachedReader().InitRead(source, 0, record.size());
        target->VirtualRedirectTransfer(read);
        read.GetCachedReader().End();
    }
    return 0;
}
