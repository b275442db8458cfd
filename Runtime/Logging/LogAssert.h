#pragma once
// Error reporting for native code. Errors are reported, never thrown:
//
//   ErrorString("Could not open file");
//   WarningStringMsg("Texture %s is too large", name);
//   ErrorStringObject("Missing mesh", instanceID);
//   AssertMsg(count < 16, "count is %d", count);
//   printf_console("Loaded %d scenes\n", count);   // plain console text
//
// Everything ends in DebugStringToFile, which classifies the entry by its mode
// flags, may attach a stack trace, passes it to the log-message callbacks and
// prints it. A shell can take over console output:
//
//   static bool ToSystemLog(LogType type, const char* format, va_list args) { ...; return true; }
//   SetLogEntryHandler(ToSystemLog);   // true: the console file gets the text too
#include "Runtime/Core/Containers/String.h"

#include <cstdarg>
#include <cstdint>

enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeConsole = 5, // plain console output (printf_console)
    kLogTypeCount = 6
};

// Mode values the engine passes; they are classified by the masks below.
enum LogMessageFlags : int32_t
{
    kLogModeError = 0x11,         // error, file and line when the error type has a stack-trace type
    kLogModeErrorReport = 0x8011, // error (out-of-memory report and the like)
    kLogModePlainError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeWarning = 0x200, // warning, always with file and line
    kLogModeLog = 0x404,     // plain log entry
    kLogModeException = 0x20000,
    kLogModeNoStackTrace = 0x40000,

    kLogMaskException = 0x20000,
    kLogMaskError = 0x102951,
    kLogMaskAssert = 0x200002,
    kLogMaskWarning = 0x1280,
    kLogMaskLogPrinter = 0x404,
    kLogMaskWarningPrinter = 0x280,
    kLogMaskFileAndLine = 0x300
};

enum StackTraceLogType
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1, // the registered preprocessor supplies the trace
    kStackTraceLogFull = 2,
    kStackTraceLogTypeCount = 3
};

// What a per-entry log callback sees of the entry.
struct CppLogEntry
{
    const char* message;
    const char* file;
    int line;
    int mode;
    int instanceID;
    int identifier;
    LogType logType;
};
typedef void (*LogCallback)(const CppLogEntry& entry);

struct DebugStringToFileData
{
    const char* message = "";
    const char* strippedStacktrace = "";
    const char* stacktrace = "";
    int errorNum = 0;
    const char* file = "";
    int line = 0;
    int mode = 0;
    int instanceID = 0;
    int identifier = 0;
    LogCallback logCallback = nullptr;
    bool notifyGlobalCallbacks = true;
};

// Called with the console format and arguments before anything is printed; a
// false result means the text was handled and the console file is skipped.
typedef bool (*LogEntryHandler)(LogType type, const char* format, va_list args);

// Fills the stack traces of an entry whose log type asks for script traces; may
// rewrite the file and line it is given.
typedef void (*LogPreprocessor)(const char* message, core::string& strippedStacktrace, core::string& stacktrace,
                                int errorNum, core::string& file, int& line, int mode, int instanceID);

void DebugStringToFile(const char* message, int errorNum, const char* file, int line, int mode, int instanceID = 0,
                       int identifier = 0, LogCallback callback = nullptr);
void DebugStringToFile(const DebugStringToFileData& data);
// The same for an entry whose stack traces are already prepared (a managed
// exception's): the preprocessor is not asked for the current one.
void DebugStringToFilePostprocessedStacktrace(const DebugStringToFileData& data);

LogType LogTypeForMode(int mode);

void printf_console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void printf_consolev(LogType type, const char* format, va_list args);

void SetLogEntryHandler(LogEntryHandler handler);
void RegisterLogPreprocessor(LogPreprocessor preprocessor);

void SetStackTraceLogType(StackTraceLogType type);
void SetStackTraceLogType(LogType logType, StackTraceLogType type);
StackTraceLogType GetStackTraceLogType(LogType logType);

// Prints text one line per printf_console call, cutting lines longer than
// maxLineLength (-1 for 1023).
void DebugTextLineByLine(const char* text, int maxLineLength = -1);

// Run-time clean-up: drops the installed handler and preprocessor.
void ReleaseLogHandlers();

// printf-style formatting into a per-call buffer of 10,240 bytes; the text is
// valid until the end of the full expression that made it.
#include "Runtime/Utilities/Format.h"

#define ORRERY_LOG_ENTRY(message, mode, instanceID)                                                                    \
    DebugStringToFile((message), 0, __FILE__, __LINE__, (mode), (instanceID))

#define ErrorString(message) ORRERY_LOG_ENTRY(message, kLogModeError, 0)
#define ErrorStringObject(message, instanceID) ORRERY_LOG_ENTRY(message, kLogModeError, instanceID)
#define WarningString(message) ORRERY_LOG_ENTRY(message, kLogModeWarning, 0)
#define WarningStringObject(message, instanceID) ORRERY_LOG_ENTRY(message, kLogModeWarning, instanceID)
#define LogString(message) ORRERY_LOG_ENTRY(message, kLogModeLog, 0)
#define ErrorStringMsg(...) ErrorString(Format(__VA_ARGS__).c_str())
#define WarningStringMsg(...) WarningString(Format(__VA_ARGS__).c_str())
#define LogStringMsg(...) LogString(Format(__VA_ARGS__).c_str())

#define Assert(condition)                                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            DebugStringToFile("Assertion failed on expression: '" #condition "'", 0, __FILE__, __LINE__,               \
                              kLogModeAssert);                                                                         \
    } while (0)
#define AssertMsg(condition, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
            DebugStringToFile(Format(__VA_ARGS__).c_str(), 0, __FILE__, __LINE__, kLogModeAssert);                     \
    } while (0)
