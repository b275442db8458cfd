#pragma once
// Shader keywords: names interned into bit indices of a 256-bit keyword set.
//
//   keywords::Initialize();                          // the built-ins first
//   int bit = keywords::Create("FOG_LINEAR");        // the same bit every time
//   ShaderKeywordBits set; set.set(bit);
//
// Create may be called from any thread.
#include <bitset>

typedef std::bitset<256> ShaderKeywordBits;

namespace keywords
{
constexpr int kInstancingOnKeyword = 26;
// The keyword's bit index, creating it when new; -1 when all 256 are taken.
int Create(const char* name);
// Reserves the built-in keywords in their fixed order: the first 26 indices
// stay for the shader module's built-ins, "INSTANCING_ON" is 26.
void Initialize();
} // namespace keywords
