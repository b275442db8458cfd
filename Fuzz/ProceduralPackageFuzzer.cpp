// Bytes -> a procedural-texture package through the kit's linker: pushed,
// every source output shuffled and selected, linked, loaded into an engine
// handle and rendered small. A damaged package is refused with an error code.
//
//   ProceduralPackageFuzzer -write_procedural_package_seeds=seeds-pp   // packages, then exits
//   ProceduralPackageFuzzer -max_total_time=600 corpus-pp seeds-pp
#include "Fuzz/FuzzEngine.h"
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void* Allocate(size_t size, size_t)
{
    return std::malloc(size);
}
void Completed(SubstanceHandle_*, uint32_t, const SubstanceTexture_& texture)
{
    std::free(texture.buffer);
}

std::vector<uint8_t> Package(uint32_t kind)
{
    const SubstancePackageInput inputs[] = {{1, kSubstanceInputInteger2, "$outputsize"},
                                            {2, kSubstanceInputInteger, "$randomseed"}};
    const SubstancePackageOutput outputs[] = {{10, kind, 0xFF0000FFu, 0xFF00FF00u, 4}};
    const SubstancePackageGraph graph = {"graph", inputs, 2, outputs, 1};
    std::vector<uint8_t> bytes(substanceWritePackage(&graph, 1, nullptr, 0));
    substanceWritePackage(&graph, 1, bytes.data(), bytes.size());
    return bytes;
}

bool WriteSeeds(const std::string& folder)
{
    bool ok = true;
    for (uint32_t kind = 0; kind < kSubstanceOutputKindCount; ++kind)
    {
        const std::vector<uint8_t> bytes = Package(kind);
        const std::string name = "kind-" + std::to_string(kind);
        ok = WriteFuzzSeed(folder, name.c_str(), bytes.data(), bytes.size()) && ok;
    }
    return ok;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngineWithSeeds(*argc, *argv, "-write_procedural_package_seeds=", &WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&context, 0x10001, 27);
    substanceLinkerHandleInit(&linker, context);
    if (substanceLinkerHandlePushAssemblyMemory(linker, size != 0 ? data : reinterpret_cast<const uint8_t*>(""),
                                                size) == 0)
    {
        // The UIDs a package names are small here or unknown: try the first few.
        std::vector<uint32_t> made;
        for (uint32_t uid = 0; uid < 64; ++uid)
        {
            SubstanceShuffleRecord record{};
            for (uint32_t c = 0; c < 4; ++c)
                record.channels[c] = {uid, c, 0, 1};
            uint32_t output = 0;
            if (substanceLinkerHandleCreateOutput(linker, &output, uid & 1 ? 7 : 0, 0, 2, &record) == 0 &&
                substanceLinkerHandleSelectOutputs(linker, 1, uid) == 0)
                made.push_back(output);
        }
        const void* binary = nullptr;
        size_t binarySize = 0;
        SubstanceContext* engine = nullptr;
        SubstanceHandle_* handle = nullptr;
        if (substanceLinkerHandleLink(linker, &binary, &binarySize) == 0 &&
            substanceContextInit(&engine, SubstanceCallbacks{&Allocate, &Completed, nullptr}) == 0 &&
            substanceHandleInit(&handle, engine, binary, binarySize, nullptr) == 0)
        {
            // A value is read as its type gives it: the size only as the two integers it is.
            const int32_t outputSize[2] = {3, 3};
            SubstanceInputDesc desc{};
            for (uint32_t index = 0; substanceHandleGetInputDesc(handle, index, &desc) == 0; ++index)
                if (std::strcmp(desc.identifier, "$outputsize") == 0 && desc.type == kSubstanceInputInteger2)
                    substanceHandlePushSetInput(handle, 0, index, int(desc.type), outputSize, nullptr);
            substanceHandlePushOutputs(handle, 2, made.data(), uint32_t(made.size()), nullptr);
            substanceHandleStart(handle, 0);
            substanceHandleRelease(handle);
        }
        if (engine != nullptr)
            substanceContextRelease(engine);
    }
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return 0;
}
