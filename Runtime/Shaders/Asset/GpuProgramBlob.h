#pragma once
// One compiled program inside a shader's unpacked program block: a versioned
// record with the variant's keywords, code and parameter reflection.
//
//   if (IsGpuProgramUsable(GetGpuProgramTypeFromData(begin, end)))
//   {
//       Tintwork::SerializedSubProgram* record = LoadGpuProgramFromData(begin, end);   // null when malformed
//       ...
//       delete record;
//   }
//
// Every field is bounds-checked against [begin, end). Any thread; registers
// keywords (the keyword table locks itself).
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace Tintwork
{
struct SerializedSubProgram;
}

enum : uint32_t
{
    kGpuProgramBlobFirstVersion = 201609010u,
    kGpuProgramBlobStructsAfterVersion = 201703279u,
    kGpuProgramBlobMultisampledVersion = 201708220u
};

enum GpuProgramBlobResourceKind : uint32_t
{
    kGpuProgramBlobTexture = 0,
    kGpuProgramBlobConstantBufferBinding = 1,
    kGpuProgramBlobBuffer = 2,
    kGpuProgramBlobUAV = 3,
    kGpuProgramBlobSampler = 4
};

// The program type of the blob (its second word), 0 when too short or too old.
int32_t GetGpuProgramTypeFromData(const uint8_t* begin, const uint8_t* end);
// A new record owned by the caller, or null when the blob is malformed.
Tintwork::SerializedSubProgram* LoadGpuProgramFromData(const uint8_t* begin, const uint8_t* end);
// A length-prefixed string padded to 4 bytes; false when it does not fit.
bool ReadString(const uint8_t*& cursor, const uint8_t* end, core::string& out);
