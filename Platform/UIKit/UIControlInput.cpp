/*
 * Turns lines of text from a control input or a script into commands that run in order on the main
 * run loop, and turns SIGTERM into a termination there. A reader thread polls the input, signal
 * and stop pipes; a watchdog thread ends the process when the main thread leaves a SIGTERM
 * unanswered. Parsed commands pass through one mutex-guarded queue, which a drain on the main loop
 * empties until it meets a wait. Posting is possible before launch, but nothing drains until
 * StartSystemInput has supplied the loop and ApplicationDidLaunch has opened the queue.
 * ApplicationDidEnd empties it and advances a generation number, by which waits and SIGTERM events
 * left from an earlier run are recognised and ignored.
 */
#include "Platform/UIKit/UIControlInput.h"

#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIKitInternal.h"
#include "Runtime/Logging/LogAssert.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace uikit
{
// Longest wait a script may ask for: a day keeps typos from hanging a run forever.
constexpr double kMaxWaitSeconds = 86400.0;
// The reader stops reading while this many commands wait to run, so a long
// script behind a "wait" does not pile up in memory.
constexpr size_t kMaxPendingFromReader = 1024;

// A built-in command word and the exact count of numbers parseLine demands after it.
struct CommandSpec
{
    const char* name;
    UIControlCommandType type;
    int numbers; // numeric arguments
};

// Numbers reach UIControlCommand::values in the order written, so "attitude 0 0 0 1" fills
// values[0] to values[3] with 0, 0, 0, 1. The 0 of open-url is not consulted: its arguments are
// texts, and parseLine counts them in a branch of its own.
const CommandSpec kCommandSpecs[] = {
    {"resign", UIControlCommandType::ResignActive, 0},
    {"activate", UIControlCommandType::BecomeActive, 0},
    {"background", UIControlCommandType::EnterBackground, 0},
    {"foreground", UIControlCommandType::EnterForeground, 0},
    {"memory-warning", UIControlCommandType::MemoryWarning, 0},
    {"terminate", UIControlCommandType::Terminate, 0},
    {"open-url", UIControlCommandType::OpenURL, 0},
    {"wait", UIControlCommandType::Wait, 1},
    {"attitude", UIControlCommandType::Attitude, 4},
    {"rotation-rate", UIControlCommandType::RotationRate, 3},
    {"gravity", UIControlCommandType::Gravity, 3},
    {"user-acceleration", UIControlCommandType::UserAcceleration, 3},
    {"acceleration", UIControlCommandType::Acceleration, 3},
};

// Filled by static initialisers before main, read-only afterwards, so the
// reader thread needs no lock.
std::vector<const UIControlCommandFamily*>& CommandFamilies()
{
    // A function-local static is built on first call, so a static initialiser in another source
    // file can register a family before this file's own globals are set up.
    static std::vector<const UIControlCommandFamily*> s_Families;
    return s_Families;
}

// Succeeds only if strtod consumes the whole token and the result is finite: "1.5" is read, "1.5x"
// stops at the x and fails. On failure *value keeps its old content.
bool ParseNumber(const std::string& token, double* value)
{
    // strtod sets errno on a range error but does not clear it on success, so an ERANGE left by an
    // earlier call would be mistaken for one of this token.
    errno = 0;
    char* end = nullptr;
    double v = strtod(token.c_str(), &end);
    // Overflow ends here too: "1e999" becomes infinity, as does a literal "inf".
    if (end == token.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    // ERANGE also reports underflow: a value as small as a denormal (4.9e-324)
    // or smaller is still a finite number, read as the nearest double.
    if (errno == ERANGE && std::fabs(v) > DBL_MIN)
        return false;
    *value = v;
    return true;
}

// The queue of commands: posted from any thread, run on the main run loop.
struct CommandQueue
{
    std::mutex lock;
    // Guarded by lock.
    std::deque<UIControlCommand> pending;
    // True between ApplicationDidLaunch and ApplicationDidEnd. Commands posted while it is false
    // stay in pending.
    bool launched = false;
    // True from the moment a drain is injected until it starts, so a hundred posts in between
    // share one run-loop event.
    bool drainScheduled = false;
    // Not owned. Set by StartSystemInput, null again after ApplicationDidEnd.
    NSRunLoop* loop = nullptr;
    // Main thread only.
    bool waiting = false;
    // Number of the current run. Deferred blocks capture it and compare it when they fire.
    uint64_t generation = 0;
};

CommandQueue& GetCommandQueue()
{
    static CommandQueue s_Queue;
    return s_Queue;
}

void DrainCommands();

// Motion and family commands need no application and are handled first; the others are dropped
// when there is none. The results of the system calls are ignored, so a lifecycle move that does
// not apply is passed over and the script goes on.
void ApplyCommand(const UIControlCommand& c)
{
    const double* v = c.values;
    switch (c.type)
    {
    case UIControlCommandType::Attitude:
        CMSimulatedMotion().setAttitude(CMQuaternion{v[0], v[1], v[2], v[3]});
        return;
    case UIControlCommandType::RotationRate:
        CMSimulatedMotion().setRotationRate(CMRotationRate{v[0], v[1], v[2]});
        return;
    case UIControlCommandType::Gravity:
        CMSimulatedMotion().setGravity(CMAcceleration{v[0], v[1], v[2]});
        return;
    case UIControlCommandType::UserAcceleration:
        CMSimulatedMotion().setUserAcceleration(CMAcceleration{v[0], v[1], v[2]});
        return;
    case UIControlCommandType::Acceleration:
        CMSimulatedMotion().injectAcceleration(CMAcceleration{v[0], v[1], v[2]});
        return;
    case UIControlCommandType::Family:
        c.family->apply(c.arguments);
        return;
    default:
        break;
    }
    UIApplication* app = UIApplication::sharedApplication();
    if (app == nullptr)
        return;
    switch (c.type)
    {
    case UIControlCommandType::ResignActive:
        app->systemResignActive();
        break;
    case UIControlCommandType::BecomeActive:
        app->systemBecomeActive();
        break;
    case UIControlCommandType::EnterBackground:
        app->systemEnterBackground();
        break;
    case UIControlCommandType::EnterForeground:
        app->systemEnterForeground();
        break;
    case UIControlCommandType::MemoryWarning:
        app->systemMemoryWarning();
        break;
    case UIControlCommandType::Terminate:
        app->systemTerminate();
        break;
    case UIControlCommandType::OpenURL:
        // The pointers are valid only for this call, as they belong to the command's strings. An
        // omitted source application is stored as an empty text and handed on as null, the form
        // the delegate expects for absent texts.
        app->systemOpenURL(c.text.c_str(), c.text2.empty() ? nullptr : c.text2.c_str(), nullptr);
        break;
    default:
        break;
    }
}

// The caller holds q.lock. DrainCommands takes the same non-recursive mutex, so this relies on
// injectEvent queueing the function and not calling it on the spot.
void ScheduleDrainLocked(CommandQueue& q)
{
    if (!q.launched || q.drainScheduled || q.loop == nullptr || q.pending.empty())
        return;
    q.drainScheduled = true;
    q.loop->injectEvent(DrainCommands);
}

// Applies commands until the queue is empty, a wait begins, the application has terminated or the
// run has ended. A drain that arrives during a wait returns at once, which keeps later commands
// behind that wait.
void DrainCommands()
{
    CommandQueue& q = GetCommandQueue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        // Cleared before the first pop, not after the last: a post arriving just after the queue
        // was found empty would otherwise see a drain still scheduled, and its command would be
        // stranded.
        q.drainScheduled = false;
    }
    while (!q.waiting)
    {
        // Nothing runs after termination, sensor lines included.
        UIApplication* app = UIApplication::sharedApplication();
        // Tested on every pass because the command just applied may have been the one that
        // terminated the application.
        if (app != nullptr && app->isTerminated())
            return;
        UIControlCommand command;
        NSRunLoop* loop;
        {
            // The lock covers the pop alone. Applying a command can run delegate code that posts
            // further commands, which would deadlock if the lock were still held.
            std::lock_guard<std::mutex> lock(q.lock);
            if (!q.launched || q.pending.empty())
                return;
            command = std::move(q.pending.front());
            q.pending.pop_front();
            loop = q.loop;
        }
        if (command.type == UIControlCommandType::Wait)
        {
            // With "activate", "wait 2", "resign", the drain applies the first, sets this flag and
            // returns; the block below clears it 2 seconds later on the loop's clock and resumes
            // with "resign". The main loop keeps turning meanwhile. Even "wait 0" leaves the drain
            // here.
            q.waiting = true;
            uint64_t generation = q.generation;
            loop->performBlock(
                [generation]
                {
                    CommandQueue& queue = GetCommandQueue();
                    // A wait of an application that has ended resumes nothing.
                    if (queue.generation != generation)
                        return;
                    queue.waiting = false;
                    DrainCommands();
                },
                command.values[0]);
            return;
        }
        ApplyCommand(command);
    }
}

// SIGTERM: the handler only writes to these pipes; the reader thread turns it
// into termination on the main run loop, and the watchdog ends the process
// when the main thread does not act on it in time.
std::atomic<int> s_SignalPipeWrite{-1};
// The plain descriptors here are set before the threads that use them start, and closed after
// those threads are joined.
int s_SignalPipeRead = -1;
// StopSystemInput writes to [1]; the reader polls [0] and leaves its loop once it is readable.
int s_StopPipe[2] = {-1, -1};
// The SIGTERM action in force before ours, put back by StopSystemInput.
struct sigaction s_PreviousTermAction;
bool s_HandlerInstalled = false;
std::thread s_ReaderThread;

// Watchdog pipe bytes: 'T' a SIGTERM arrived, 'A' the main thread acted on it,
// 'S' stop.
// Long enough for a frame that compiles its shaders on a software rasteriser
// in a sanitized build on two cores.
constexpr int kTermGraceMilliseconds = 10000;
constexpr int kStuckTerminationStatus = 1;
std::atomic<int> s_WatchdogWrite{-1};
int s_WatchdogRead = -1;
std::thread s_WatchdogThread;

// Called from the signal handler, so it is limited to an atomic load and write(), which are
// allowed there. A descriptor of -1 means no pipe, and the byte is dropped.
void WriteByte(const std::atomic<int>& pipe, char byte)
{
    // Relaxed: each descriptor is published before anything that may write to it starts.
    int fd = pipe.load(std::memory_order_relaxed);
    if (fd >= 0)
    {
        // Both pipes used here are non-blocking, so when one is full this fails at once and does
        // not hang the interrupted thread.
        ssize_t written = write(fd, &byte, 1); // a full pipe already holds a pending request
        (void)written;
    }
}

void TermSignalHandler(int)
{
    // write() may change errno, and the interrupted code may be just about to read the errno of
    // its own failed call.
    int saved = errno;
    // The watchdog first, so that it sees the request before the acknowledgement.
    WriteByte(s_WatchdogWrite, 'T');
    WriteByte(s_SignalPipeWrite, 'T');
    errno = saved;
}

// The monotonic clock ignores changes to the wall clock, so the grace period cannot be stretched
// or cut by them. 12 s and 345678901 ns give 12345.
int64_t MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Only poll, read, clock_gettime, write and _exit: the stuck main thread may
// hold any lock (the log's, the allocator's, the run loop's).
void WatchdogThreadMain(int fd)
{
    // Armed from a 'T' until the next 'A'; deadline has a meaning only while this is true.
    bool armed = false;
    int64_t deadline = 0;
    for (;;)
    {
        int timeout = -1;
        if (armed)
        {
            // Worked out afresh on each pass, so interruptions and further bytes do not extend the
            // grace. A 'T' at 1000 ms sets the deadline to 11000; a pass at 4000 polls for the
            // remaining 7000.
            const int64_t left = deadline - MonotonicMilliseconds();
            if (left <= 0)
            {
                static const char kMessage[] =
                    "UIApplicationMain: SIGTERM was not acted on within 10 seconds (the main "
                    "thread is stuck); exiting with status 1 without clean-up\n";
                ssize_t written = write(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
                (void)written;
                // Unlike exit(), this runs no atexit handlers or static destructors, which could
                // block on a lock the stuck thread holds.
                _exit(kStuckTerminationStatus);
            }
            timeout = int(left);
        }
        pollfd ready{fd, POLLIN, 0};
        const int count = poll(&ready, 1, timeout);
        if (count < 0 && errno != EINTR)
            return;
        // A timeout or an interrupted poll goes back to the top, where the deadline is tested.
        if (count <= 0)
            continue;
        char bytes[64];
        const ssize_t n = read(fd, bytes, sizeof(bytes));
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return;
        // Bytes are taken in order, so a 'T' and an 'A' that arrive in one read arm and disarm
        // within this loop. A negative n runs it zero times.
        for (ssize_t i = 0; i < n; ++i)
        {
            if (bytes[i] == 'S')
                return;
            if (bytes[i] == 'A')
                armed = false;
            else if (bytes[i] == 'T' && !armed)
            {
                // Reached only when not yet armed: repeated signals keep the first deadline and
                // cannot postpone the exit.
                armed = true;
                deadline = MonotonicMilliseconds() + kTermGraceMilliseconds;
            }
        }
    }
}

// Resetting to -1 makes a second call do nothing, so the clean-up paths need not know which pipes
// were opened.
void ClosePipe(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Reassembles lines from chunks of any size: "wai" followed by "t 2\n" yields one wait command.
// The unfinished part is kept in m_Line between calls to Feed.
class LineReader
{
public:
    explicit LineReader(const char* source) : m_Source(source) {}

    // Splits `data` into lines and posts each.
    void Feed(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
        {
            char ch = data[i];
            if (ch == '\n')
            {
                EndLine();
                continue;
            }
            if (m_Overlong)
                continue;
            // Tested before appending, so a line of exactly kMaxLineLength characters is accepted.
            // One more drops the text and skips ahead to the newline, which bounds memory and
            // gives a single error for the line.
            if (m_Line.size() >= UIControlInput::kMaxLineLength)
            {
                m_Overlong = true;
                m_Line.clear();
                continue;
            }
            m_Line.push_back(ch);
        }
    }
    // Handles a last line without a newline. An overlong line has an already emptied m_Line, hence
    // the second test.
    void Finish()
    {
        if (!m_Line.empty() || m_Overlong)
            EndLine();
    }

private:
    void EndLine()
    {
        // Blank and comment lines count as well, so the number in a message matches the one an
        // editor shows.
        ++m_LineNumber;
        if (m_Overlong)
            ErrorStringMsg("Control input %s line %d: longer than %d characters, skipped", m_Source, m_LineNumber,
                           (int)UIControlInput::kMaxLineLength);
        else
        {
            UIControlCommand command;
            std::string error;
            UIControlInput::ParseResult result =
                UIControlInput::parseLine(m_Line.data(), m_Line.size(), &command, &error);
            if (result == UIControlInput::kParseError)
                ErrorStringMsg("Control input %s line %d: %s", m_Source, m_LineNumber, error.c_str());
            else if (result == UIControlInput::kParsedCommand)
                UIControlInput::post(command);
        }
        m_Line.clear();
        m_Overlong = false;
    }

    // Not a copy: the name must outlive the reader object.
    const char* m_Source;
    std::string m_Line;
    bool m_Overlong = false;
    int m_LineNumber = 0;
};

// Keeps running after the input has ended, since it also serves SIGTERM, and leaves on a stop byte
// or a failed poll. source is taken by value so that the thread owns the text LineReader points
// to.
void ReaderThreadMain(int inputFd, bool closeInput, std::string source, NSRunLoop* loop, uint64_t runGeneration)
{
    LineReader reader(source.c_str());
    bool terminateSent = false;
    char buffer[4096];
    for (;;)
    {
        bool queueFull;
        {
            CommandQueue& q = GetCommandQueue();
            std::lock_guard<std::mutex> lock(q.lock);
            // A soft limit, tested before each read and not before each line. With 1023 commands
            // pending, one 4096-byte chunk of "resign" lines (7 bytes each) can still add 585 and
            // bring the queue to 1608.
            queueFull = q.pending.size() >= kMaxPendingFromReader;
        }
        pollfd fds[3];
        int count = 0;
        // The stop and signal pipes hold slots 0 and 1 on every pass; slot 2 exists only when
        // readInput is true.
        fds[count++] = pollfd{s_StopPipe[0], POLLIN, 0};
        fds[count++] = pollfd{s_SignalPipeRead, POLLIN, 0};
        bool readInput = inputFd >= 0 && !queueFull;
        if (readInput)
            fds[count++] = pollfd{inputFd, POLLIN, 0};
        // With the queue full, look again for room now and then; the signal
        // and stop pipes are watched all the while.
        if (poll(fds, count, queueFull ? 20 : -1) < 0)
        {
            if (errno == EINTR)
                continue;
            ErrorStringMsg("Control input: poll failed (%s)", strerror(errno));
            break;
        }
        if (fds[0].revents != 0)
            break;
        if (fds[1].revents != 0)
        {
            // Empties the non-blocking pipe. A byte left behind would make the next poll return at
            // once, and the thread would spin.
            while (read(s_SignalPipeRead, buffer, sizeof(buffer)) > 0)
            {
            }
            if (!terminateSent)
            {
                terminateSent = true;
                uint64_t run = runGeneration;
                // Termination calls the delegate, so it is handed to the main thread and not done
                // here.
                loop->injectEvent(
                    [run]
                    {
                        // Acknowledged before terminating: the watchdog times how long the main
                        // thread takes to reach this event, not how long the delegate's clean-up
                        // lasts.
                        WriteByte(s_WatchdogWrite, 'A');
                        // Not an application of a later run on the same loop.
                        UIApplication* app = UIApplication::sharedApplication();
                        if (app != nullptr && GetCommandQueue().generation == run)
                            app->systemTerminate();
                    });
            }
        }
        if (readInput && fds[2].revents != 0)
        {
            ssize_t n = read(inputFd, buffer, sizeof(buffer));
            if (n > 0)
                reader.Feed(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            {
                if (n < 0)
                    ErrorStringMsg("Control input %s: read failed (%s)", source.c_str(), strerror(errno));
                reader.Finish();
                if (closeInput)
                    close(inputFd);
                // Takes the input out of later polls and keeps the close after the loop from
                // closing the descriptor a second time.
                inputFd = -1;
            }
        }
    }
    // Reached with an open input when the stop comes before its end. Standard input was not opened
    // here and stays open.
    if (inputFd >= 0 && closeInput)
        close(inputFd);
}
} // namespace uikit

UIControlInput::ParseResult UIControlInput::parseLine(const char* line, UIControlCommand* command, std::string* error)
{
    return parseLine(line, line != nullptr ? strlen(line) : 0, command, error);
}

// Splits the line into words, then tries the registered families and after them the built-in
// commands. *command is written only when kParsedCommand is returned; both output pointers may be
// null. Blank and comment-only lines give kParsedNothing, which is no error.
UIControlInput::ParseResult UIControlInput::parseLine(const char* line, size_t length, UIControlCommand* command,
                                                      std::string* error)
{
    std::string scratch;
    std::string& why = error != nullptr ? *error : scratch;
    if (line == nullptr)
        return kParsedNothing;
    // Text after a NUL would otherwise be dropped unseen ("terminate\0junk").
    if (memchr(line, '\0', length) != nullptr)
    {
        why = "contains a NUL character";
        return kParseError;
    }
    // Within the given length: the line need not end with a NUL.
    const char* const end = line + length;
    std::vector<std::string> tokens;
    // A '#' ends the line even inside a word: "wait 2#pause" reads as "wait 2". Counting '\r' as a
    // blank lets files with CRLF line ends parse.
    for (const char* p = line; p != end && *p != '#';)
    {
        if (*p == ' ' || *p == '\t' || *p == '\r')
        {
            ++p;
            continue;
        }
        const char* start = p;
        while (p != end && *p != '#' && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        tokens.emplace_back(start, p);
    }
    if (tokens.empty())
        return kParsedNothing;

    const uikit::CommandSpec* spec = nullptr;
    for (const uikit::CommandSpec& s : uikit::kCommandSpecs)
        if (tokens[0] == s.name)
            spec = &s;
    // Searched before the built-in match is used, so a family with the name of a built-in command
    // replaces it. Of two families with one name, the first registered wins.
    for (const UIControlCommandFamily* family : uikit::CommandFamilies())
    {
        if (tokens[0] != family->name)
            continue;
        UIControlCommand parsed;
        parsed.type = UIControlCommandType::Family;
        parsed.family = family;
        parsed.arguments.assign(tokens.begin() + 1, tokens.end());
        std::string reason;
        // The family checks its arguments now, while the line is known to the caller, and not when
        // the command is applied.
        if (!family->parse(parsed.arguments, &reason))
        {
            why = tokens[0] + ": " + reason;
            return kParseError;
        }
        if (command != nullptr)
            *command = std::move(parsed);
        return kParsedCommand;
    }
    if (spec == nullptr)
    {
        why = "unknown command \"" + tokens[0] + "\"";
        return kParseError;
    }

    UIControlCommand parsed;
    parsed.type = spec->type;
    // Cannot wrap below zero: an empty token list has already returned.
    size_t arguments = tokens.size() - 1;
    if (spec->type == UIControlCommandType::OpenURL)
    {
        if (arguments < 1 || arguments > 2)
        {
            why = "open-url takes a URL and an optional source application";
            return kParseError;
        }
        // There is no quoting, so a URL cannot contain a blank; the part after it would count as
        // the source application.
        parsed.text = tokens[1];
        if (arguments == 2)
            parsed.text2 = tokens[2];
    }
    else
    {
        // Extra numbers are refused as well as missing ones. The match also keeps the index into
        // values within the counts of kCommandSpecs, at most 4.
        if (arguments != static_cast<size_t>(spec->numbers))
        {
            why = std::string(spec->name) + " takes " + std::to_string(spec->numbers) + " number(s), got " +
                  std::to_string(arguments);
            return kParseError;
        }
        for (size_t i = 0; i < arguments; ++i)
        {
            if (!uikit::ParseNumber(tokens[i + 1], &parsed.values[i]))
            {
                why = "\"" + tokens[i + 1] + "\" is not a finite number";
                return kParseError;
            }
        }
        // Both ends are allowed: 0 and 86400 pass, 86401 does not. NaN needs no test, as
        // ParseNumber has refused it.
        if (spec->type == UIControlCommandType::Wait &&
            (parsed.values[0] < 0 || parsed.values[0] > uikit::kMaxWaitSeconds))
        {
            why = "wait takes 0 to 86400 seconds";
            return kParseError;
        }
    }
    if (command != nullptr)
        *command = std::move(parsed);
    return kParsedCommand;
}

// Callable from any thread. The command is copied to the end of the queue, and a drain is injected
// unless one is under way to the loop or the application has not launched.
void UIControlInput::post(const UIControlCommand& command)
{
    uikit::CommandQueue& q = uikit::GetCommandQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.pending.push_back(command);
    uikit::ScheduleDrainLocked(q);
}

// Returns the number of commands posted. A bad line is logged and skipped without stopping the
// rest: "activate", "bogus", "wait 1" on three lines returns 2. The reader's limit on pending
// commands does not apply here.
int UIControlInput::postScript(const char* text)
{
    if (text == nullptr)
        return 0;
    int posted = 0;
    int lineNumber = 0;
    const char* p = text;
    while (*p != '\0')
    {
        const char* end = strchr(p, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        std::string line(p, length);
        ++lineNumber;
        UIControlCommand command;
        std::string error;
        ParseResult result = parseLine(line.c_str(), &command, &error);
        if (result == kParseError)
            ErrorStringMsg("Control script line %d: %s", lineNumber, error.c_str());
        else if (result == kParsedCommand)
        {
            post(command);
            ++posted;
        }
        // Moves to the newline or the final NUL. Only a newline is stepped over, as going past the
        // NUL would read beyond the text.
        p += length;
        if (*p == '\n')
            ++p;
    }
    return posted;
}

// Keeps the pointer, so the family must outlive its use by the parser and by queued commands. No
// lock is taken: register before the reader thread starts.
void UIControlInput::addCommandFamily(const UIControlCommandFamily* family)
{
    if (family != nullptr)
        uikit::CommandFamilies().push_back(family);
}

// Also restores the earlier SIGTERM action and stops the watchdog. Commands already queued still
// run.
void UIControlInput::stopReading()
{
    uikit::StopSystemInput();
}

// A wait already begun is no longer in the queue and runs its course; commands posted after this
// call stay behind it.
void UIControlInput::discardPending()
{
    uikit::CommandQueue& q = uikit::GetCommandQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.pending.clear();
}

// The result tells whether SIGTERM is handled, not whether the control input could be opened. If
// the pipes cannot be made, no thread is started and the control input is not read either.
bool uikit::StartSystemInput(const char* controlInputPath, NSRunLoop* loop)
{
    uint64_t runGeneration;
    {
        CommandQueue& q = GetCommandQueue();
        std::lock_guard<std::mutex> lock(q.lock);
        q.loop = loop;
        runGeneration = q.generation;
    }
    // Starting from -1 lets the failure path close whatever exists: the chain below stops at the
    // first pipe that fails.
    int signalPipe[2] = {-1, -1};
    int watchdogPipe[2] = {-1, -1};
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(watchdogPipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
        pipe2(s_StopPipe, O_CLOEXEC) != 0)
    {
        ErrorStringMsg("UIApplicationMain: no pipe for SIGTERM (%s); the signal keeps its default action",
                       strerror(errno));
        ClosePipe(signalPipe[0]);
        ClosePipe(signalPipe[1]);
        ClosePipe(watchdogPipe[0]);
        ClosePipe(watchdogPipe[1]);
        ClosePipe(s_StopPipe[0]);
        ClosePipe(s_StopPipe[1]);
        return false;
    }
    s_SignalPipeRead = signalPipe[0];
    s_WatchdogRead = watchdogPipe[0];
    // Relaxed: sigaction below orders the stores before any delivery of the handler,
    // and the run-loop event that writes 'A' is made after it.
    s_SignalPipeWrite.store(signalPipe[1], std::memory_order_relaxed);
    s_WatchdogWrite.store(watchdogPipe[1], std::memory_order_relaxed);
    s_WatchdogThread = std::thread(WatchdogThreadMain, s_WatchdogRead);
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = TermSignalHandler;
    sigemptyset(&action.sa_mask);
    // Restarts many interrupted system calls in the rest of the program. poll() is not among them,
    // which is why both thread loops handle EINTR.
    action.sa_flags = SA_RESTART;
    s_HandlerInstalled = sigaction(SIGTERM, &action, &s_PreviousTermAction) == 0;
    if (!s_HandlerInstalled)
        ErrorStringMsg("UIApplicationMain: SIGTERM handler not installed (%s)", strerror(errno));

    int inputFd = -1;
    bool closeInput = false;
    std::string source;
    if (controlInputPath != nullptr)
    {
        if (strcmp(controlInputPath, "-") == 0)
        {
            inputFd = STDIN_FILENO;
            source = "<stdin>";
        }
        else
        {
            // Non-blocking: a named pipe without a writer must not hold up start-up
            // (the reader polls it like any other input).
            inputFd = open(controlInputPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            // Not fatal: the reader still starts, with no input, because SIGTERM depends on it.
            if (inputFd < 0)
                ErrorStringMsg("Control input %s cannot be opened (%s); running without it", controlInputPath,
                               strerror(errno));
            closeInput = inputFd >= 0;
            source = controlInputPath;
        }
    }
    s_ReaderThread = std::thread(ReaderThreadMain, inputFd, closeInput, source, loop, runGeneration);
    return s_HandlerInstalled;
}

// Goes through handler, reader and watchdog in turn, joining each thread before closing the pipes
// it polls; a descriptor closed earlier could be reused for something else while still being
// polled. Each step tests its own state, so a second call does nothing.
void uikit::StopSystemInput()
{
    if (s_HandlerInstalled)
    {
        sigaction(SIGTERM, &s_PreviousTermAction, nullptr);
        s_HandlerInstalled = false;
    }
    // Relaxed: the handler is no longer installed; a late one finds -1 or a still-open pipe.
    int writeFd = s_SignalPipeWrite.exchange(-1, std::memory_order_relaxed);
    if (s_ReaderThread.joinable())
    {
        char byte = 'S';
        ssize_t written = write(s_StopPipe[1], &byte, 1);
        (void)written;
        s_ReaderThread.join();
    }
    if (writeFd >= 0)
        close(writeFd);
    ClosePipe(s_SignalPipeRead);
    // Relaxed: as above.
    int watchdogFd = s_WatchdogWrite.exchange(-1, std::memory_order_relaxed);
    if (s_WatchdogThread.joinable())
    {
        char byte = 'S';
        ssize_t written = write(watchdogFd, &byte, 1);
        (void)written;
        s_WatchdogThread.join();
    }
    if (watchdogFd >= 0)
        close(watchdogFd);
    ClosePipe(s_WatchdogRead);
    ClosePipe(s_StopPipe[0]);
    ClosePipe(s_StopPipe[1]);
}

// Opens the queue: whatever was posted before launch starts to run from the next drain.
void uikit::ApplicationDidLaunch()
{
    CommandQueue& q = GetCommandQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.launched = true;
    q.waiting = false;
    ScheduleDrainLocked(q);
}

void uikit::ApplicationDidEnd()
{
    CommandQueue& q = GetCommandQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.launched = false;
    // The drain scheduled on the old loop may not run any more; a flag left true would keep the
    // next run from scheduling its own.
    q.drainScheduled = false;
    q.loop = nullptr;
    q.pending.clear();
    q.waiting = false;
    // A wait begun in run 0 holds 0 and now finds 1, so it leaves the next run's queue alone.
    ++q.generation;
}
