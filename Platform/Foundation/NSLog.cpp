/*
 * Formats a message behind a prefix and writes it to standard error in one piece. NSLog only packs
 * its arguments into a va_list; NSLogv does the work, formatting once to measure the text and once
 * to store it.
 */
#include "Platform/Foundation/NSLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace foundation_nslog
{
const char* ProcessName()
{
    // glibc's; it lives for the process.
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "process";
}
} // namespace foundation_nslog

void NSLogv(const char* format, va_list args)
{
    if (format == nullptr)
        return;
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    char prefix[160];
    const size_t stamp = strftime(prefix, sizeof(prefix), "%Y-%m-%d %H:%M:%S", &local);
    snprintf(prefix + stamp, sizeof(prefix) - stamp, ".%03d %s[%d:%ld] ", int(now.tv_usec / 1000),
             foundation_nslog::ProcessName(), int(getpid()), long(syscall(SYS_gettid)));

    // Formatting uses up the list it reads, so the measuring pass gets a copy and args is still
    // fresh for the second pass.
    va_list measure;
    va_copy(measure, args);
    const int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return;
    std::string line(prefix);
    const size_t start = line.size();
    // The extra byte is for the terminator vsnprintf writes, and the resize after it cuts that
    // off: for "ok" the line grows by 3 bytes and keeps 2.
    line.resize(start + size_t(length) + 1);
    vsnprintf(&line[start], size_t(length) + 1, format, args);
    line.resize(start + size_t(length));
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    // One write per line keeps lines of different threads apart.
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void NSLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NSLogv(format, args);
    va_end(args);
}
