#pragma once
// The engine log for scripts and the managed services the engine calls when
// it logs: Debug, Logger and DebugLogHandler (with the ILogger and
// ILogHandler interfaces), Application (state, paths, the log event, the
// low-memory and before-render entry points), CrashReport, StackTraceUtility,
// UnhandledExceptionHandler, OrreryLogWriter and the main thread's
// synchronisation context.
//
//   OrreryEngine::Debug::Log(corvid::NewString("cast"));          // log type 3, with a managed stack trace
//   OrreryEngine::Debug::get_orreryLogger()->m_FilterLogType = OrreryEngine::LogType::Warning;
//   OrreryEngine::Application::add_logMessageReceived(handler);   // handlers run on the main thread
//
// Registered by RegisterEngineCoreClasses. Main thread, except CallLogCallback
// (any attached thread; handlers run only for main-thread messages) and the
// crash-report cache (locked).
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/ClassLibrary/Threading.h"
#include "corvid/ClassLibrary.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class Object;

enum class LogType : int32_t
{
    Error = 0,
    Assert = 1,
    Warning = 2,
    Log = 3,
    Exception = 4
};

// Interfaces of the log: the handler writes, the logger filters.
struct ILogHandler : corvid::ReferenceTag
{
};
struct ILogger : corvid::ReferenceTag
{
};

class DebugLogHandler : public corvid::Object
{
public:
    void LogFormat(LogType type, Object* context, corvid::String* format, corvid::Array* args);
    void LogException(corvid::Exception* exception, Object* context);
    static void Internal_Log(LogType type, corvid::String* message, Object* context);
    static void Internal_LogException(corvid::Exception* exception, Object* context);
};

class Logger : public corvid::Object
{
public:
    corvid::Object* m_LogHandler = nullptr; // an ILogHandler
    bool m_LogEnabled = false;
    LogType m_FilterLogType = LogType::Error;

    void Construct(corvid::Object* logHandler);
    corvid::Object* get_logHandler() { return m_LogHandler; }
    void set_logHandler(corvid::Object* handler) { m_LogHandler = handler; }
    bool get_logEnabled() { return m_LogEnabled; }
    void set_logEnabled(bool value) { m_LogEnabled = value; }
    LogType get_filterLogType() { return m_FilterLogType; }
    void set_filterLogType(LogType value) { m_FilterLogType = value; }

    bool IsLogTypeAllowed(LogType type);
    void Log(LogType type, corvid::Object* message);
    void LogWithContext(LogType type, corvid::Object* message, Object* context);
    void LogFormat(LogType type, corvid::String* format, corvid::Array* args);
    void LogFormatWithContext(LogType type, Object* context, corvid::String* format, corvid::Array* args);
    void LogException(corvid::Exception* exception, Object* context);
};

class Debug : public corvid::Object
{
public:
    static Logger* s_Logger;

    // The class initialiser: a logger over a new DebugLogHandler, filter Log.
    static void StaticConstructor();
    static Logger* get_orreryLogger();
    static void Log(corvid::Object* message);
    static void LogWarning(corvid::Object* message);
    static void LogError(corvid::Object* message);
    static void LogWarningWithContext(corvid::Object* message, Object* context);
    static void LogErrorWithContext(corvid::Object* message, Object* context);
    static void LogFormat(corvid::String* format, corvid::Array* args);
    static void LogWarningFormat(Object* context, corvid::String* format, corvid::Array* args);
    static void LogErrorFormat(Object* context, corvid::String* format, corvid::Array* args);
    static void LogException(corvid::Exception* exception);
    static void LogExceptionWithContext(corvid::Exception* exception, Object* context);
};

// (condition, stack trace, type) and no arguments.
class LogCallback : public corvid::MulticastDelegate
{
};
class LowMemoryCallback : public corvid::MulticastDelegate
{
};

class Application : public corvid::Object
{
public:
    static LowMemoryCallback* s_LowMemory;
    static LogCallback* s_LogMessageReceived;

    static bool get_isPlaying();
    static bool get_isEditor();
    static int32_t get_platform();
    static corvid::String* get_dataPath();
    static corvid::String* get_persistentDataPath();
    static void OpenURL(corvid::String* url);
    static void set_targetFrameRate(int32_t frameRate);
    static int32_t get_systemLanguage();
    static void SetLogCallbackDefined(bool defined);
    static void add_logMessageReceived(LogCallback* handler);
    static void remove_logMessageReceived(LogCallback* handler);
    static void add_lowMemory(LowMemoryCallback* handler);
    static void remove_lowMemory(LowMemoryCallback* handler);
    // Engine entry points.
    static void CallLogCallback(corvid::String* logString, corvid::String* stackTrace, LogType type,
                                bool invokedOnMainThread);
    static void CallLowMemory();
    static void InvokeOnBeforeRender();
};

class CrashReport : public corvid::Object
{
public:
    corvid::String* m_Id = nullptr;
    corvid::DateTime m_Time;
    corvid::String* m_Text = nullptr;
    // The cached reports, oldest first; absent until the first read.
    static corvid::List<CrashReport*>* s_Reports;

    static corvid::Array* get_reports();
    void Remove();
    static int32_t Compare(CrashReport* a, CrashReport* b);
    corvid::String* get_text() { return m_Text; }
    corvid::DateTime get_time() { return m_Time; }
    // Forgets the cached list (for tests: the next read lists the reports again).
    static void ClearCache();
};

class StackTraceUtility : public corvid::Object
{
public:
    static corvid::String* s_ProjectFolder;

    static void StaticConstructor();
    static void SetProjectFolder(corvid::String* folder);
    static corvid::String* ExtractStackTrace();
    static void ExtractStringFromExceptionInternal(corvid::Object* exception, corvid::String*& message,
                                                   corvid::String*& stackTrace);
    static corvid::String* PostprocessStacktrace(corvid::String* trace, bool stripEngineInternalInformation);
    static bool IsSystemStacktraceType(corvid::Object* name);
};

// One frame of a stack trace, innermost first: the method's class and name,
// and its file and line when known.
struct StackTraceFrame
{
    const corvid::Class* klass = nullptr;
    const char* method = nullptr;
    const char* file = nullptr;
    int32_t line = 0;
};
// The frames formatted as the engine's log shows them, one line each.
core::string FormatStackTraceFrames(const StackTraceFrame* frames, uint32_t count);

class UnhandledExceptionHandler : public corvid::Object
{
public:
    static void RegisterUECatcher();
    static void HandleUnhandledException(corvid::Object* sender, corvid::Object* exceptionObject);
};

// The console writer: its text goes to the engine console.
// The console's writer: what scripts write to the console goes to the engine log.
class OrreryLogWriter : public corvid::TextWriter
{
public:
    static OrreryLogWriter* s_Console;

    // A new writer, made the console's output.
    static void Init();
    void WriteChar(char16_t value) override;
    void Write(corvid::String* text) override;
};

// One queued call of the main thread's context: callback(state), then the wait
// handle (when there is one) is set.
struct WorkRequest
{
    corvid::SendOrPostCallback* m_Callback = nullptr;
    corvid::Object* m_State = nullptr;
    corvid::ManualResetEvent* m_WaitHandle = nullptr;

    void Invoke();
};

// The main thread's synchronisation context. Nothing in this system queues to
// it; the player loop runs what is queued once per fixed-update step.
class OrrerySynchronizationContext : public corvid::SynchronizationContext
{
public:
    static constexpr int32_t kInitialQueueCapacity = 20;
    // First in, first out; also the lock of Exec.
    corvid::List<WorkRequest>* m_AsyncWorkQueue = nullptr;

    void Construct();
    // A new context made current, when the calling thread has none.
    static void InitializeSynchronizationContext();
    // Exec of the current context when it is exactly this class.
    static void ExecuteTasks();
    // Under the queue's monitor, runs the queued requests in order; a throwing
    // one leaves the rest queued, and the monitor is released.
    void Exec();
};
} // namespace OrreryEngine
