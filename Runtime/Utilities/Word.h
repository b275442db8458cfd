#pragma once
// Locale-independent text helpers: comparison, number conversion and small
// core-string utilities.
//
//   if (StrICmp(name, "Default") == 0) ...      // folds only 'A'-'Z'
//   int count = StringToInt("42");
//   core::string trimmed = Trim(line, " \t");
//   dynamic_array<core::string> parts;
//   Split(path, '/', parts);
//
// Bytes compare as unsigned values, so UTF-8 lead bytes sort after ASCII and are
// never case-folded.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNCmp(const char* a, const char* b, size_t n);
int StrNICmp(const char* a, const char* b, size_t n);

inline int StrCmp(const core::string& a, const core::string& b)
{
    return StrCmp(a.c_str(), b.c_str());
}
inline int StrICmp(const core::string& a, const core::string& b)
{
    return StrICmp(a.c_str(), b.c_str());
}

// Folds 'A'-'Z' only, as every name comparison of the engine does.
void ToLowerInplace(core::string& text);
core::string ToLowerASCII(const core::string& text);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength);
const char* StrStr(const char* text, const char* pattern);

inline bool BeginsWith(const core::string& text, const char* prefix)
{
    return BeginsWith(text.c_str(), prefix);
}
inline bool EndsWith(const core::string& text, const char* suffix)
{
    size_t suffixLength = 0;
    while (suffix != nullptr && suffix[suffixLength] != 0)
        ++suffixLength;
    return EndsWith(text.data(), text.size(), suffix, suffixLength);
}

// As atol reads it, cut to 32 bits.
int StringToInt(const char* text);
// As strtoull reads it in base 10.
uint64_t StringToUInt64(const char* text);
// [+-]digits[.digits], no exponent and no locale; *outCount (when given) receives
// the characters consumed.
float SimpleStringToFloat(const char* text, int* outCount = nullptr);
// Byte i from characters 2i and 2i+1, high digit first; the text is not validated.
void HexStringToBytes(const char* text, size_t byteCount, void* out);
// Writes 2 * count lower-case digits to out, without a terminating NUL.
void BytesToHexString(const void* bytes, size_t count, char* out);

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UnsignedInt64ToString(uint64_t value);
core::string DoubleToString(double value);

core::string Append(const char* a, const char* b);
core::string Append(const core::string& a, const char* b);
// a, then the separator when a and b are both non-empty, then b.
core::string_with_label<kMemTempAlloc> ConcatWithSeparator(const core::string_with_label<kMemTempAlloc>& a,
                                                           char separator,
                                                           const core::string_with_label<kMemTempAlloc>& b);
// The text without leading and trailing characters of the set.
core::string Trim(const core::string& text, const char* characters);
// Appends the non-empty pieces between separators to out. maximum 1 appends the
// whole text; maximum k >= 2 splits at most k - 1 times and appends the remainder
// as the last piece; 0 or less means no limit.
void Split(const core::string& text, char separator, dynamic_array<core::string>& out, int maximum = 0);
