#pragma once
// The system log: one line per call on standard error, prefixed the way the
// device's console shows it (time, process name, process and thread id).
//
//   NSLog("-> registered mono modules %p\n", &marker);
//   NSLogv(format, args);           // from a log handler with a va_list
//
// printf formats only (no "%@"). A line end is added unless the text ends
// with one. Safe from any thread: each call writes its line whole.
#include <cstdarg>

void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NSLogv(const char* format, va_list args);
