#pragma once
// Shader keywords: names interned into bit indices of a 256-bit keyword set.
//
//   keywords::Initialize();                          // the 33 built-ins first
//   int bit = keywords::Create("FOG_LINEAR");        // the same bit every time
//   ShaderKeywordSet set; if (bit >= 0) set.set(bit);
//   core::string text; keywords::KeywordSetToString(set, text);  // "FOG_LINEAR"
//
// Create, GetKeywordName and the conversions may be called from any thread
// between Initialize and Cleanup; the table only grows, so a returned name
// stays valid until Cleanup.
#include "Runtime/Core/Containers/String.h"

#include <bitset>
#include <cstdint>
#include <vector>

constexpr int kMaxShaderKeywords = 256;
typedef std::bitset<kMaxShaderKeywords> ShaderKeywordBits;

// Keyword i is bit i: bit (i mod 64) of 64-bit word (i div 64), 32 bytes in all
// (the variant cache hashes them). The device layer names the same type.
typedef std::bitset<kMaxShaderKeywords> ShaderKeywordSet;
static_assert(sizeof(ShaderKeywordSet) == 32, "a keyword set is four 64-bit words");

namespace keywords
{
constexpr int kInstancingOnKeyword = 26;
constexpr int kBuiltinKeywordCount = 33;
// Real keyword names are short; names come from program blobs, unbounded.
constexpr size_t kMaxKeywordNameLength = 1024;

// Creates the table with the 33 built-in names in their fixed order (a second
// call keeps the table as it is).
void Initialize();
// Frees the table; no other call may run at the same time.
void Cleanup();
// The keyword's index, registering it when new. When all 256 indices are taken
// a new name is refused: it gets -1 (so it never shares another keyword's bit)
// and the limit error is logged once per table. Null, empty and names longer
// than kMaxKeywordNameLength bytes give -1 (the last with an error, once).
int Create(const char* name);
// The name registered under the index, "" when none is.
const char* GetKeywordName(int index);
// The keywords named in the text, split at single spaces; new names are registered.
void StringToKeywordSet(const char* text, ShaderKeywordSet& set);
inline void StringToKeywordSet(const core::string& text, ShaderKeywordSet& set)
{
    StringToKeywordSet(text.c_str(), set);
}
// The names of the set's keywords, sorted byte-wise.
void KeywordSetToKeywordNames(const ShaderKeywordSet& set, std::vector<core::string>& names);
// The sorted names joined by single spaces.
void KeywordSetToString(const ShaderKeywordSet& set, core::string& text);
} // namespace keywords

// The names joined by single spaces in the given order.
void KeywordSetToStringDontSort(const std::vector<core::string>& names, core::string& text);
