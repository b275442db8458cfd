#pragma once
// printf-style and ordered-placeholder formatting into core strings.
//
//   core::string text = Format("%d of %d", done, total);   // "String" label
//   auto scratch = FormatString("%s/%s", dir, name);        // "TempAlloc" label
//   core::string msg = FormatOrdered("{1} before {0}", "b", "a", nullptr);
//   core::string size = FormatBytes(1536);                   // "1.5 KB"
//
// Output is formatted into a 10,240-byte buffer: longer text is cut to 10,239
// characters.
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
core::string_with_label<kMemTempAlloc> FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns what vsnprintf returns.
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

// "{d}" is replaced by text argument d (at most ten, the list ends with a null);
// "{{" and "}}" give one brace; "{" followed by a non-digit is dropped up to the
// next "}". With no arguments the format is returned unchanged.
core::string FormatOrdered(const char* format, ...) __attribute__((sentinel));

// "Unknown", "%lld B", "%01.1f KB", "%01.1f MB" or "%01.2f GB".
core::string_with_label<kMemTempAlloc> FormatBytes(int64_t bytes);
