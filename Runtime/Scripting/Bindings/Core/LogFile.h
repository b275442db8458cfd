#pragma once
// The log writer's file: every engine log entry (its message and stack trace)
// and the scripts' console text, appended to one file, bounded in size.
//
//   OpenLogFile("/var/mobile/.../Player.log");   // false (reported once) when it cannot be used
//   ... DebugStringToFile(...) ...                // each entry is appended
//   FlushLogFile();                               // before the process ends abnormally
//   CloseLogFile();
//
// The path must name a regular file (made when missing): a folder, a pipe, a
// device or a read-only file is refused. A failed write is reported once, on
// the standard error stream (reporting through the log would write to the file
// again), and the file is then left alone. Writes stop at the size bound.
// Entries may come from any thread: the file has its own lock.
#include <cstddef>
#include <cstdint>

// 16 MiB unless given.
constexpr uint64_t kLogFileDefaultMaxBytes = 16ull * 1024 * 1024;

bool OpenLogFile(const char* path, uint64_t maxBytes = kLogFileDefaultMaxBytes);
void CloseLogFile();
bool IsLogFileOpen();
// Appends the text as it is.
void WriteLogFile(const char* text, size_t length);
void FlushLogFile();
