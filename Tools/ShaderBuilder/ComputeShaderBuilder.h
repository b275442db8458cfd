#pragma once
// Turns a compute shader text source into a ComputeShader asset record with
// the engine's own write transfer:
//
//   core::string error;
//   std::vector<uint8_t> record;
//   if (!BuildComputeShaderRecord(sourceText, record, error)) printf("%s\n", error.c_str());
//   ComputeShader* shader = Object::Produce<ComputeShader>();
//   reader.Transfer(*shader, "Base");                       // any read transfer
//   shader->AwakeFromLoad(kDefaultAwakeFromLoad);
//
// Source form, one statement a line ("//" starts a comment):
//
//   ComputeShader "Hidden/FillBuffer"
//   Target 11 3                          (renderer and level of a variant; any number, default 11 3)
//   CBuffer Params 16                    (a constant buffer and its size in bytes)
//     Param _Scale Float 0 1 1           (name, Float|Int|UInt, offset, rows, columns [, array size])
//   EndCBuffer
//   Kernel CSMain
//     CBuffer Params 0                   (the buffers, textures and outputs it binds, with bind points)
//     Texture _Source 0
//     Sampler 3 0                        (a built-in sampler and its bind point)
//     Input Data 1                       (optional counter: two more numbers, offset and binding)
//     Output Result 0
//   EndKernel
//   GLSL                                 (GLSL ES compute text, up to the line ENDGLSL)
//   ...
//   ENDGLSL
//
// Each kernel's program is the GLSL text with "#define KERNEL_<name> 1" after
// its "#version" line; every variant gets every kernel and buffer. Tool code, with
// the engine's classes registered; one call at a time (it registers property names).
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

// False with a message naming the line on a malformed source.
bool BuildComputeShaderRecord(const char* text, std::vector<uint8_t>& record, core::string& error);
// The record of a built-in compute shader from the repository's source of that resource
// name ("internalskinning.compute"); false when there is none or it does not build (logged).
bool BuildBuiltinComputeShaderRecord(const char* resourceName, std::vector<uint8_t>& record);
