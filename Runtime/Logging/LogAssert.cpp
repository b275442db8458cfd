#include "Runtime/Logging/LogAssert.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Handler and preprocessor are installed by the main thread while any thread may
// log: acquire/release so that a thread seeing the pointer sees its target ready.
std::atomic<LogEntryHandler> s_LogEntryHandler{nullptr};
std::atomic<LogPreprocessor> s_LogPreprocessor{nullptr};

// Relaxed: each entry is an independent setting, read and written whole.
std::atomic<int> s_StackTraceLogTypes[kLogTypeCount] = {{kStackTraceLogScriptOnly}, {kStackTraceLogScriptOnly},
                                                        {kStackTraceLogScriptOnly}, {kStackTraceLogNone},
                                                        {kStackTraceLogScriptOnly}, {kStackTraceLogScriptOnly}};

// How deep the calling thread is inside DebugStringToFile.
thread_local int t_LogRecursionDepth = 0;

const char kLogNoStacktraceText[] = "Stacktrace is not supported on this platform.";
const int kLogDefaultMaxLineLength = 1023;
const size_t kLogStackTextSize = 2048;

FILE* LogConsoleFile()
{
    static FILE* s_ConsoleFile = stdout;
    return s_ConsoleFile;
}

// The printers: one console writer per log type, so a log entry handler can tell them apart.
#define ORRERY_DEFINE_LOG_PRINTER(Name, Type)                                                                          \
    void Name(const char* format, ...) __attribute__((format(printf, 1, 2)));                                          \
    void Name(const char* format, ...)                                                                                 \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        printf_consolev(Type, format, args);                                                                           \
        va_end(args);                                                                                                  \
    }
ORRERY_DEFINE_LOG_PRINTER(InternalLogConsole, kLogTypeLog)
ORRERY_DEFINE_LOG_PRINTER(InternalWarningConsole, kLogTypeWarning)
ORRERY_DEFINE_LOG_PRINTER(InternalAssertConsole, kLogTypeAssert)
ORRERY_DEFINE_LOG_PRINTER(InternalErrorConsole, kLogTypeError)
#undef ORRERY_DEFINE_LOG_PRINTER

typedef void (*LogPrinter)(const char* format, ...);

LogPrinter PrinterForMode(int mode)
{
    if (mode & kLogMaskLogPrinter)
        return InternalLogConsole;
    if (mode & kLogMaskWarningPrinter)
        return InternalWarningConsole;
    if (mode & kLogMaskAssert)
        return InternalAssertConsole;
    return InternalErrorConsole;
}

bool IsValidLogType(int logType)
{
    return logType >= 0 && logType < kLogTypeCount;
}

void PrintLogEntry(const DebugStringToFileData& data, LogType logType)
{
    LogPrinter printer = PrinterForMode(data.mode);
    if (GetStackTraceLogType(logType) == kStackTraceLogNone && (data.mode & kLogMaskFileAndLine) == 0)
    {
        printer("%s\n", data.message);
        return;
    }

    char prefix[32] = "";
    if (data.errorNum != 0)
        snprintf(prefix, sizeof(prefix), "Error: %i ", data.errorNum);

    // Message, line break and trace; on the stack when short, so that reporting
    // an exhausted heap does not need the heap.
    size_t messageLength = strlen(data.message);
    size_t traceLength = strlen(data.stacktrace);
    size_t textLength = messageLength + 1 + traceLength;
    char stackText[kLogStackTextSize];
    core::string heapText;
    char* text = stackText;
    if (textLength >= kLogStackTextSize)
    {
        heapText.resize(textLength + 1);
        text = heapText.begin();
    }
    memcpy(text, data.message, messageLength);
    text[messageLength] = '\n';
    memcpy(text + messageLength + 1, data.stacktrace, traceLength);
    text[textLength] = 0;

    bool multiLine = strchr(text, '\n') != nullptr;
    printer("%s %s(%sFilename: %s Line: %i)%s", text, multiLine ? "\n" : "", prefix, data.file, data.line,
            multiLine ? "\n\n" : "\n");
}
} // namespace

LogType LogTypeForMode(int mode)
{
    if (mode & kLogMaskException)
        return kLogTypeException;
    if (mode & kLogMaskError)
        return kLogTypeError;
    if (mode & kLogMaskAssert)
        return kLogTypeAssert;
    if (mode & kLogMaskWarning)
        return kLogTypeWarning;
    return kLogTypeLog;
}

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int instanceID,
                       int identifier, LogCallback callback)
{
    DebugStringToFileData data;
    data.message = message;
    data.errorNum = errorNum;
    data.file = file;
    data.line = line;
    data.mode = mode;
    data.instanceID = instanceID;
    data.identifier = identifier;
    data.logCallback = callback;
    data.notifyGlobalCallbacks = true;
    DebugStringToFile(data);
}

namespace
{
void LogEntry(const DebugStringToFileData& input, bool stacktracesPrepared)
{
    DebugStringToFileData data = input;
    if (data.message == nullptr)
        data.message = "";
    if (data.file == nullptr)
        data.file = "";
    if (data.strippedStacktrace == nullptr)
        data.strippedStacktrace = "";
    if (data.stacktrace == nullptr)
        data.stacktrace = "";

    LogType logType = LogTypeForMode(data.mode);

    // An entry logged from a log callback (or the preprocessor) is still handled;
    // one nested deeper is dropped, so a callback that always logs cannot recurse
    // without end. Checked before the preprocessor runs for the same reason.
    if (t_LogRecursionDepth > 1)
        return;
    ++t_LogRecursionDepth;

    // The preprocessor fills these; they must outlive the printing below.
    core::string strippedStacktrace;
    core::string stacktrace;
    core::string file;
    if (data.mode & kLogModeNoStackTrace)
    {
        data.strippedStacktrace = "";
        data.stacktrace = "";
    }
    else if (!stacktracesPrepared)
    {
        switch (GetStackTraceLogType(logType))
        {
        case kStackTraceLogFull:
            data.strippedStacktrace = kLogNoStacktraceText;
            data.stacktrace = kLogNoStacktraceText;
            break;
        case kStackTraceLogScriptOnly:
            if (LogPreprocessor preprocessor = s_LogPreprocessor.load(std::memory_order_acquire))
            {
                file = data.file;
                int line = data.line;
                preprocessor(data.message, strippedStacktrace, stacktrace, data.errorNum, file, line, data.mode,
                             data.instanceID);
                data.strippedStacktrace = strippedStacktrace.c_str();
                data.stacktrace = stacktrace.c_str();
                data.file = file.c_str();
                data.line = line;
            }
            break;
        default:
            break;
        }
    }

    if (data.notifyGlobalCallbacks)
        GlobalCallbacks::Get().logMessage.Invoke(data, logType, CurrentThreadIsMainThread());

    PrintLogEntry(data, logType);

    --t_LogRecursionDepth;
}
} // namespace

void DebugStringToFile(const DebugStringToFileData& input)
{
    LogEntry(input, false);
}

void DebugStringToFilePostprocessedStacktrace(const DebugStringToFileData& data)
{
    LogEntry(data, true);
}

void printf_consolev(LogType type, const char* format, va_list args)
{
    if (format == nullptr)
        return;
    if (LogEntryHandler handler = s_LogEntryHandler.load(std::memory_order_acquire))
    {
        // The handler consumes its own copy: the console may need the list again.
        va_list handlerArgs;
        va_copy(handlerArgs, args);
        bool printToConsole = handler(type, format, handlerArgs);
        va_end(handlerArgs);
        if (!printToConsole)
            return;
    }
    FILE* console = LogConsoleFile();
    vfprintf(console, format, args);
    fflush(console);
}

void printf_console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printf_consolev(kLogTypeConsole, format, args);
    va_end(args);
}

void SetLogEntryHandler(LogEntryHandler handler)
{
    s_LogEntryHandler.store(handler, std::memory_order_release);
}

void RegisterLogPreprocessor(LogPreprocessor preprocessor)
{
    s_LogPreprocessor.store(preprocessor, std::memory_order_release);
}

void SetStackTraceLogType(StackTraceLogType type)
{
    for (int i = 0; i < kLogTypeCount; ++i)
        SetStackTraceLogType(static_cast<LogType>(i), type);
}

void SetStackTraceLogType(LogType logType, StackTraceLogType type)
{
    if (!IsValidLogType(logType) || type < kStackTraceLogNone || type >= kStackTraceLogTypeCount)
    {
        ErrorStringMsg("Invalid stack trace log type %d for log type %d", static_cast<int>(type),
                       static_cast<int>(logType));
        return;
    }
    s_StackTraceLogTypes[logType].store(type, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType(LogType logType)
{
    if (!IsValidLogType(logType))
        return kStackTraceLogNone;
    return static_cast<StackTraceLogType>(s_StackTraceLogTypes[logType].load(std::memory_order_relaxed));
}

void DebugTextLineByLine(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    size_t maxLength = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : kLogDefaultMaxLineLength;
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };

    const char* p = text;
    while (isBreak(*p))
        ++p;
    core::string piece;
    while (*p != 0)
    {
        const char* lineEnd = p;
        while (*lineEnd != 0 && !isBreak(*lineEnd))
            ++lineEnd;
        while (p < lineEnd)
        {
            size_t count = static_cast<size_t>(lineEnd - p);
            if (count > maxLength)
                count = maxLength;
            piece.assign(p, count);
            printf_console("%s\n", piece.c_str());
            p += count;
        }
        while (isBreak(*p))
            ++p;
    }
}

void ReleaseLogHandlers()
{
    SetLogEntryHandler(nullptr);
    RegisterLogPreprocessor(nullptr);
}
