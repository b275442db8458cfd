#pragma once
// A built-in shader built from its source in the repository and loaded as the
// player would read its record, for benchmarks that draw on Mesa.
//
//   Shader* blit = LoadBuiltinShaderForBenchmark("BlitCopy.shader");   // nullptr when it does not build
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdint>
#include <vector>

inline Shader* LoadBuiltinShaderForBenchmark(const char* file)
{
    std::vector<uint8_t> record;
    if (!BuildBuiltinShaderRecord(file, record))
        return nullptr;
    Shader* shader = Object::Produce<Shader>();
    uint8_t* block = record.data();
    MemoryCacherReadBlocks cacher(&block, record.size(), record.size());
    StreamedBinaryRead read(kNoTransferInstructionFlags);
    read.GetCachedReader().InitRead(cacher, 0, record.size());
    shader->VirtualRedirectTransfer(read);
    read.GetCachedReader().End();
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kAwakeFromLoadModeIgnored);
    return shader;
}
