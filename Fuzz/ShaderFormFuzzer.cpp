// Bytes -> a Shader record read as the loader reads it (parsed form, the chosen
// program block unpacked and checked) -> every program blob it lists read back.
// Input: byte 0 selects the target: even reads a Shader record, odd reads the
// rest as one program blob.
//
//   ShaderFormFuzzer -write_shader_seeds=/tmp/shader-seeds   // the built-in shaders, then exits
//   ShaderFormFuzzer -max_total_time=600 /tmp/shader-corpus /tmp/shader-seeds
#include "Fuzz/FuzzEngine.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Shaders/Asset/GpuProgramBlob.h"
#include "Runtime/Shaders/Asset/SerializedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Both input kinds end in the same program reader: ReadBlob gets the bytes directly, or gets the
// blobs that a Shader loaded by ReadShader lists. At start-up the seed flag turns the process into
// a generator that builds shader sources into records and exits before any input runs. WriteSeeds
// puts in front of a record the selector byte that the entry point strips again.
ORRERY_DECLARE_BUILD_PATH(ORRERY_BUILTIN_SHADER_SOURCES);

namespace shader_form_fuzzer_detail
{
const char* const kSeedFlag = "-write_shader_seeds=";
const char* const kSources[] = {"Internal-ErrorShader.shader", "Internal-Clear.shader", "Internal-Colored.shader",
                                "Internal-StencilWrite.shader", "Unlit-Color.shader"};

// Stops at the first source that fails to build or write; seeds written before it stay in the
// folder.
bool WriteSeeds(const std::string& folder)
{
    for (const char* name : kSources)
    {
        std::ifstream file(std::string(ORRERY_BUILTIN_SHADER_SOURCES) + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        std::vector<uint8_t> record;
        core::string error;
        if (!BuildShaderRecord(text.str().c_str(), record, error, ORRERY_BUILTIN_SHADER_SOURCES))
            return false;
        // Selector 0 is even, so the seed is read back by ReadShader.
        record.insert(record.begin(), 0);
        if (!WriteFuzzSeed(folder, name, record.data(), record.size()))
            return false;
    }
    return true;
}

void ReadBlob(const uint8_t* data, size_t size)
{
    (void)GetGpuProgramTypeFromData(data, data + size);
    // The unique_ptr takes ownership of the parsed record and accepts a null result too.
    std::unique_ptr<Tintwork::SerializedSubProgram> record(LoadGpuProgramFromData(data, data + size));
}

void ReadShader(const uint8_t* data, size_t size)
{
    Shader* shader = Object::Produce<Shader>();
    std::vector<uint8_t> bytes(data, data + size);
    uint8_t empty = 0;
    // An empty vector may have a null data pointer, so a one-byte block takes its place. The block
    // size becomes 1 while the length stays 0.
    uint8_t* block = bytes.empty() ? &empty : bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.empty() ? 1 : bytes.size());
    StreamedBinaryRead read(kNoTransferInstructionFlags);
    read.GetCachedReader().InitRead(cacher, 0, bytes.size());
    shader->VirtualRedirectTransfer(read);
    read.GetCachedReader().End();
    const uint8_t* program = nullptr;
    uint32_t programSize = 0;
    // The loop ends when GetBlobData returns false. The shader is destroyed only afterwards,
    // because `program` is a borrowed pointer.
    for (uint32_t i = 0; shader->GetBlobData(i, program, programSize); ++i)
        ReadBlob(program, programSize);
    DestroySingleObject(shader);
}
} // namespace shader_form_fuzzer_detail

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzEngine(*argc, *argv);
    std::string folder;
    if (FindSeedFolder(*argc, *argv, shader_form_fuzzer_detail::kSeedFlag, folder))
        std::exit(shader_form_fuzzer_detail::WriteSeeds(folder) ? 0 : 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // A lone selector byte is valid input and gives an empty record or blob.
    if (data[0] % 2 == 0)
        shader_form_fuzzer_detail::ReadShader(data + 1, size - 1);
    else
        shader_form_fuzzer_detail::ReadBlob(data + 1, size - 1);
    return 0;
}
