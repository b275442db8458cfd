#pragma once
// Temporary stand-in until the core string exists: Format returns a std::string.
#include <cstdarg>
#include <cstddef>
#include <string>

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormat(const char* format, va_list args);
int VFormatBuffer(char* buffer, size_t size, const char* format, va_list args);
