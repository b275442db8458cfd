/*
 * Copies engine log entries, and raw text given to WriteLogFile, into one regular file of bounded
 * size. OpenLogFile sets up the shared LogFileState and registers AppendEntry with the engine's
 * log callback; from then on entries pass through WriteLogFile, which applies the size limit and
 * stops after a failure. The state's lock guards the descriptor and counters, and CloseLogFile
 * undoes both the registration and the opening.
 */
#include "Runtime/Scripting/Bindings/Core/LogFile.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace log_file_detail
{
struct LogFileState
{
    // Recursive because AppendEntry holds it while calling WriteLogFile, which locks again; this
    // also keeps an entry's pieces together.
    std::recursive_mutex lock;
    int fd = -1;
    // Starts at the size the file already has, so the limit covers text from earlier runs as well.
    uint64_t written = 0;
    uint64_t maxBytes = kLogFileDefaultMaxBytes;
    std::string path;    // as opened, for the write failure's report
    bool failed = false; // a write failed: reported, nothing more is written
    bool full = false;   // the bound was reached: noted once in the file
    bool listening = false;
};
LogFileState& State()
{
    static LogFileState s_State;
    return s_State;
}

void Report(const char* what, const char* path, int error)
{
    // Goes to stderr, since an engine log entry would come straight back through AppendEntry.
    std::fprintf(stderr, "Log file: %s '%s': %s\n", what, path ? path : "", std::strerror(error));
}

// Writes all of it, or fails; interrupted writes are resumed.
bool WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure; retrying it could loop forever.
        if (n <= 0)
            return false;
        text += n;
        length -= size_t(n);
    }
    return true;
}

void AppendEntry(const DebugStringToFileData& entry, LogType, bool)
{
    LogFileState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    if (state.fd < 0)
        return;
    const char* message = entry.message ? entry.message : "";
    WriteLogFile(message, std::strlen(message));
    WriteLogFile("\n", 1);
    const char* trace = entry.stacktrace ? entry.stacktrace : "";
    if (*trace)
    {
        WriteLogFile(trace, std::strlen(trace));
        // Adds the missing line end, so the blank line written next always separates entries.
        if (trace[std::strlen(trace) - 1] != '\n')
            WriteLogFile("\n", 1);
    }
    WriteLogFile("\n", 1);
}
} // namespace log_file_detail

using namespace log_file_detail;

bool OpenLogFile(const char* path, uint64_t maxBytes)
{
    // Comes before the path test, so an empty path still closes the previous file.
    CloseLogFile();
    if (!path || !*path)
        return false;
    // Non-blocking, so a pipe without a reader cannot hang the start; no
    // links followed, so the name is the file that is written.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        Report("cannot open", path, errno);
        return false;
    }
    struct stat info = {};
    // Examines the opened descriptor and not the path, so the answer concerns the very file that
    // will be written.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        Report("not a regular file", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    LogFileState& state = State();
    {
        std::lock_guard<std::recursive_mutex> lock(state.lock);
        state.fd = fd;
        state.path = path;
        state.written = uint64_t(info.st_size);
        state.maxBytes = maxBytes;
        state.failed = false;
        state.full = false;
        if (!state.listening)
            state.listening = GlobalCallbacks::Get().logMessage.Register(&AppendEntry);
    }
    return true;
}

void CloseLogFile()
{
    LogFileState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    if (state.listening)
    {
        GlobalCallbacks::Get().logMessage.Unregister(&AppendEntry);
        state.listening = false;
    }
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
}

bool IsLogFileOpen()
{
    LogFileState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    return state.fd >= 0 && !state.failed;
}

void WriteLogFile(const char* text, size_t length)
{
    LogFileState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    if (state.fd < 0 || state.failed || state.full || length == 0)
        return;
    static const char kFullNote[] = "[log file size limit reached: later entries are not written]\n";
    // Keeps room for the closing note, which takes 62 bytes with its terminator. With a limit of
    // 1000 and 900 written, 38 more bytes fit; 39 make 1001, so the note is written instead and
    // the file counts as full.
    if (state.written + length + sizeof(kFullNote) > state.maxBytes)
    {
        state.full = true;
        if (state.written + sizeof(kFullNote) <= state.maxBytes)
            WriteAll(state.fd, kFullNote, sizeof(kFullNote) - 1);
        return;
    }
    if (!WriteAll(state.fd, text, length))
    {
        // Stays set until the next OpenLogFile, so a full disk is reported once and not for every
        // entry.
        state.failed = true;
        Report("writing failed, later entries are dropped", state.path.c_str(), errno);
        return;
    }
    state.written += length;
}

void FlushLogFile()
{
    LogFileState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.lock);
    // Asks the system to put the data on the device, so the last entries outlive a crash.
    if (state.fd >= 0 && !state.failed)
        ::fsync(state.fd);
}
