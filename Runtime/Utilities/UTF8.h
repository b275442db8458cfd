#pragma once
// UTF-8, UTF-16 and UTF-32 conversion (lenient: surrogate code points become
// U+FFFD) and an owned or borrowed UTF-16 text.
//
//   UTF16 units[64];
//   int count;
//   if (ConvertUTF8toUTF16(text, length, units, count)) ...   // units >= length
//   char bytes[4 * 64];
//   ConvertUTF16toUTF8(units, count, bytes, byteCount);       // bytes >= 4 * count
//
//   UTF16String label("Start", kMemUTF16String);
//   DrawText(label.text, label.length);
//
// UTF-16 output has no surrogate pairs: code points above U+FFFF become U+FFFD.
// An ill-formed sequence fails the conversion with length 0; a sequence cut off
// by the end of the input ends it successfully with the characters before it.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

typedef uint16_t UTF16;
typedef unsigned int UTF32;

bool ConvertUTF8toUTF16(const char* source, int length, UTF16* target, int& outLength);
bool ConvertUTF16toUTF8(const UTF16* source, int count, char* target, int& outLength);
bool ConvertUTF8toUTF32(const char* source, int length, UTF32* target, int& outLength);
// Sizes target to the text's length, then cuts it to the code points produced.
bool ConvertUTF8toUTF32(const core::string& text, dynamic_array<unsigned int>& target);

bool IsUtf16InAsciiRange(const UTF16* units, int count);

struct UTF16String
{
    UTF16* text;
    int32_t length;
    int32_t owns; // 0 when the units are borrowed or absent
    MemLabelId label;

    explicit UTF16String(MemLabelId memLabel = kMemUTF16String);
    UTF16String(const char* utf8, MemLabelId memLabel = kMemUTF16String);
    UTF16String(const UTF16String& other, MemLabelId memLabel = kMemUTF16String);
    ~UTF16String();

    // Keeps this string's label; self-assignment changes nothing.
    UTF16String& operator=(const UTF16String& other);

    // Refers to count units that the caller keeps alive (a managed string's
    // characters); null or empty gives the empty state.
    void BorrowString(const UTF16* units, int count);

private:
    void ReleaseOwned();
    void CopyFrom(const UTF16* units, int count);
};
