#pragma once
// The class library's character tests of one UTF-16 code unit: letters and
// their case by the Unicode general category, and case conversion with the
// current culture's mapping (a unit that maps to several, or to a surrogate,
// keeps the simple one-to-one mapping).
//
//   if (corvid::unicode::IsLower(c)) c = corvid::unicode::ToUpper(c);
//
// Any thread.
namespace corvid::unicode
{
bool IsLetter(char16_t c);
bool IsUpper(char16_t c);
bool IsLower(char16_t c);
char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
} // namespace corvid::unicode
