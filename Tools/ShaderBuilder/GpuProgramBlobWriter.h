#pragma once
// Writes one compiled program as the engine's program-blob reader expects it:
// keywords, code, vertex bindings, parameter blocks and resources.
//
//   Tintwork::SerializedSubProgram record;            // filled with the record builders
//   std::vector<uint8_t> blob;
//   WriteGpuProgramBlob(record, kGpuProgramBlobMultisampledVersion, blob);
//
// Older versions leave out the fields they did not have (struct blocks,
// multisampled textures). Tool code, any thread.
#include "Runtime/Shaders/Asset/GpuProgramBlob.h"

#include <cstdint>
#include <vector>

namespace Tintwork
{
struct SerializedSubProgram;
}

void WriteGpuProgramBlob(const Tintwork::SerializedSubProgram& record, uint32_t version, std::vector<uint8_t>& out);
// count, (offset, size) per program, then the programs, each 4-byte aligned.
std::vector<uint8_t> PackProgramBlock(const std::vector<std::vector<uint8_t>>& programs);
