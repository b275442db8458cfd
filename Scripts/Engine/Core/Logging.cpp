/*
 * Carries script log calls to the engine, and also holds application queries, a queue of deferred
 * work, crash reports, stack trace text and console output. A Debug call goes to the shared
 * Logger, which filters it and hands it to its handler; the default DebugLogHandler formats the
 * text and passes it to a native call. In the other direction, Application::CallLogCallback gives
 * log entries to script handlers. State sits in static fields that are also registered with the
 * runtime. RegisterLoggingClasses has to succeed first, because it runs the initialisers that
 * create the logger and the project folder string.
 */
#include "Scripts/Engine/Core/Logging.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/CoreUtilities.h"
#include "Scripts/Engine/Core/CoreInternalCallSlots.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Collections.h"
#include "corvid/Toolkit/ShadowStack.h"
#include "corvid/corvid.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace OrreryEngine
{
namespace logging_detail
{
using core_icalls::Obj;

// The fixed texts of the stack traces, by role.
const char* const kNamespaceSeparator = ".";
// Stands both between type and method and between file and line number, as in "Player:Update" and
// "Player.cs:42".
const char* const kMemberSeparator = ":";
const char* const kParameterOpener = " (";
const char* const kParameterSeparator = ", ";
const char* const kCloser = ")";
const char* const kLocationOpener = " (at ";
const char* const kLineEnd = "\n";
const char* const kMessageSeparator = ": ";
const char* const kCausePrefix = "Rethrow as ";
const char* const kPathFrom = "\\";
const char* const kPathTo = "/";
const char* const kEngineNamespace = "OrreryEngine";
const char* const kSystemNamespace = "System";
// Frames of the log itself, shown without a location.
const char* const kLoggingTypes[] = {"Debug", "Logger", "DebugLogHandler"};
// Matched only together with kSystemNamespace, so a script's own Console class keeps its location.
const char* const kConsoleType = "Console";
const char* const kPrintMethod = "print";
const char* const kPrintType = "MonoBehaviour";
// Each prefix ends in its dot, so "System.IO.File" matches but "Systems.Door" does not. The match
// is case-sensitive, hence both spellings of corvid.
const char* const kSystemPrefixes[] = {"System.", "Mono.", "corvid.", "Corvid.", "OrreryEngine.Internal.", "(wrapper"};
// Lines with this prefix are left out whether or not stripping was asked for.
const char* const kDropPrefix = "(wrapper managed-to-native)";
// When stripping, the first line with this prefix ends the output; that line and those after it
// are left out.
const char* const kStopPrefix = "OrreryEngine.SetupCoroutine:";
const char* const kSystemCutMarker = " [0x";
// Searched for anywhere in a line, not just at its start, and applied with or without stripping.
const char* const kDropMarkers[] = {
    "OrreryEngine.StackTraceUtility:", "OrreryEngine.Logger:", "OrreryEngine.DebugLogHandler:"};
const char* const kBracketStart = "(";
const char* const kBracketEnd = ")";
const char* const kShortPrefix = "at ";
const char* const kSpanStart = " [0x";
const char* const kRemovedText = "(wrapper remoting-invoke-with-check) ";
const char* const kLocationMarker = " @at ";
const char* const kNullMessage = "Null";
const char* const kSingleFormat = "{0}";
const char* const kNullExceptionMessage = "ExtractStringFromException called with null";
const char* const kNotAnExceptionMessage = "ExtractStringFromException called with an object that is not an exception";

// A text shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    // The size test comes first because text.size() - n would wrap around for a text shorter than
    // the suffix.
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void ReplaceAll(std::string& text, const char* from, const char* to)
{
    const size_t n = std::strlen(from);
    // An empty search text is found at every position, so the loop below would never end.
    if (n == 0)
        return;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + std::strlen(to)))
        text.replace(at, n, to);
}

std::string Trim(const std::string& text)
{
    const char* space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    // For an empty or all-blank text there is no first character to keep, and substr would throw
    // on npos.
    if (first == std::string::npos)
        return std::string();
    // For "  a b\r" the first kept index is 2 and the last is 4, which gives a length of 3 and the
    // text "a b".
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string Utf8(const corvid::String* text)
{
    // Copies the converted characters, so the result does not depend on the lifetime of the
    // temporary conversion.
    return std::string(corvid::ToUTF8(text).c_str());
}

// Expects a line without leading blanks, since the prefixes are compared from the first character.
// PostprocessStacktrace trims its pieces before asking.
bool IsSystemLine(const std::string& line)
{
    for (const char* prefix : kSystemPrefixes)
        if (StartsWith(line, prefix))
            return true;
    return false;
}

// Decides which frames FormatStackTraceFrames prints without file and line. A logging type counts
// with all its methods, while MonoBehaviour counts only for print, so its other methods keep their
// location.
bool IsLoggingFrame(const corvid::Class* klass, const char* method)
{
    const char* ns = klass->nameSpace ? klass->nameSpace : "";
    const std::string name = klass->name ? klass->name : "";
    if (std::strcmp(ns, kEngineNamespace) == 0)
    {
        for (const char* type : kLoggingTypes)
            if (name == type)
                return true;
        if (name == kPrintType && method && std::strcmp(method, kPrintMethod) == 0)
            return true;
    }
    return std::strcmp(ns, kSystemNamespace) == 0 && name == kConsoleType;
}

// The parameter type names of the class's first method of that name.
std::string ParameterList(const corvid::Class* klass, const char* method)
{
    std::string out;
    // A null method name makes the condition false at once and gives an empty list.
    for (uint32_t i = 0; method && i < klass->methodCount; ++i)
    {
        const corvid::Method& candidate = klass->methods[i];
        if (!candidate.name || std::strcmp(candidate.name, method) != 0)
            continue;
        CorvidMethod* m = const_cast<corvid::Method*>(&candidate);
        const int32_t count = corvid_method_get_param_count(m);
        for (int32_t p = 0; p < count; ++p)
        {
            CorvidType* type = corvid_method_get_param(m, p);
            CorvidClass* typeClass = type ? corvid_class_from_type(type) : nullptr;
            if (p > 0)
                out += kParameterSeparator;
            // A parameter whose type or class cannot be found shows as "?", which keeps the number
            // of parameters right.
            out += typeClass ? corvid_class_get_name(typeClass) : "?";
        }
        // A frame carries just the method's name, so overloads cannot be told apart here and the
        // first match is used.
        break;
    }
    return out;
}

// The calling thread's frames, innermost first, without the innermost `skip`.
std::vector<StackTraceFrame> ThreadFrames(uint32_t skip)
{
    corvid::ShadowStackEntry entries[corvid::kShadowStackCapacity];
    const uint32_t count = corvid::CopyShadowStack(entries, corvid::kShadowStackCapacity);
    std::vector<StackTraceFrame> frames;
    // When skip is at least the number of copied entries, the loop does not run and the result is
    // empty. The copy holds at most kShadowStackCapacity entries.
    for (uint32_t i = skip; i < count; ++i)
    {
        StackTraceFrame frame;
        frame.klass = entries[i].klass;
        frame.method = entries[i].method;
        frames.push_back(frame);
    }
    return frames;
}

// The rule behind Logger::IsLogTypeAllowed, and the order of the tests matters. A disabled logger
// blocks everything, exceptions included. An exception then passes under whatever filter is set,
// and a filter of Exception lets nothing else through. The remaining types pass when their number
// is not above the filter's.
bool IsLogTypeAllowedBy(bool enabled, LogType filter, LogType type)
{
    if (!enabled)
        return false;
    if (type == LogType::Exception)
        return true;
    if (filter == LogType::Exception)
        return false;
    return int32_t(type) <= int32_t(filter);
}

// Calls a handler's operation: ours directly, a script's through its class.
void CallHandler(corvid::Object* handler, const char* method, void** args, int32_t count)
{
    if (!handler)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    // The lookup goes by name and argument count, starting from the handler's own class. The name
    // and count passed in must therefore match a method the handler really has, or
    // MissingMethodException follows.
    CorvidMethod* found = corvid_class_get_method_from_name(const_cast<corvid::Class*>(handler->klass), method, count);
    if (!found)
        corvid::RaiseException("System", "MissingMethodException", "Method '%s' not found.", method);
    // The invoke hands a managed exception back through this pointer instead of raising it. It is
    // raised again below, so the caller of the log method sees what the handler threw.
    CorvidException* exception = nullptr;
    corvid_runtime_invoke(corvid_object_get_virtual_method(handler, found), handler, args, &exception);
    if (exception)
        corvid::Raise(exception);
}

// Wraps one value as the argument array that OrreryString::Format takes for "{0}".
corvid::Array* SingleArgument(corvid::Object* value)
{
    corvid::Array* array = corvid::NewArray(corvid::ClassOf<corvid::Object>::Get(), 1);
    static_cast<corvid::Object**>(array->RawData())[0] = value;
    return array;
}

// The text a message object logs as.
corvid::String* MessageText(corvid::Object* message)
{
    // A null message logs as the word "Null" instead of reaching the formatter.
    if (!message)
        return corvid::NewString(kNullMessage);
    return OrreryString::Format(corvid::NewString(kSingleFormat), SingleArgument(message));
}

std::recursive_mutex& CrashReportLock()
{
    // Created on first use, which C++ makes thread-safe, so the lock does not depend on the order
    // in which statics are initialised.
    static std::recursive_mutex s_Lock;
    return s_Lock;
}

// Both arguments share one type parameter, so delegates of different types cannot be combined by
// mistake; that fails to compile.
template <class D> D* CombineDelegates(D* a, D* b)
{
    return corvid::Delegate::Combine(a, b);
}
} // namespace logging_detail

using namespace logging_detail;

// Each of these statics is exposed to the runtime by a StaticField line in RegisterLoggingClasses.
// They start as null and are filled by a class initialiser, by an added handler or on first use,
// so the code reading them has to expect null.
Logger* Debug::s_Logger = nullptr;
LowMemoryCallback* Application::s_LowMemory = nullptr;
LogCallback* Application::s_LogMessageReceived = nullptr;
corvid::String* StackTraceUtility::s_ProjectFolder = nullptr;
corvid::List<CrashReport*>* CrashReport::s_Reports = nullptr;
OrreryLogWriter* OrreryLogWriter::s_Console = nullptr;

void DebugLogHandler::LogFormat(LogType type, Object* context, corvid::String* format, corvid::Array* args)
{
    // Formatting happens here, after the logger has filtered, so the native call receives finished
    // text.
    Internal_Log(type, OrreryString::Format(format, args), context);
}

void DebugLogHandler::LogException(corvid::Exception* exception, Object* context)
{
    Internal_LogException(exception, context);
}

void DebugLogHandler::Internal_Log(LogType type, corvid::String* message, Object* context)
{
    CORE_ICALL(DebugLogHandler_CUSTOM_Internal_Log)(int32_t(type), message, reinterpret_cast<Obj>(context));
}

void DebugLogHandler::Internal_LogException(corvid::Exception* exception, Object* context)
{
    CORE_ICALL(DebugLogHandler_CUSTOM_Internal_LogException)(exception, reinterpret_cast<Obj>(context));
}

// A new logger is enabled and filters at Log. The handler is stored unchecked; if it is null, the
// first message that passes the filter raises NullReferenceException in CallHandler.
void Logger::Construct(corvid::Object* logHandler)
{
    m_LogHandler = logHandler;
    m_LogEnabled = true;
    m_FilterLogType = LogType::Log;
}

bool Logger::IsLogTypeAllowed(LogType type)
{
    return IsLogTypeAllowedBy(m_LogEnabled, m_FilterLogType, type);
}

void Logger::Log(LogType type, corvid::Object* message)
{
    LogWithContext(type, message, nullptr);
}

void Logger::LogWithContext(LogType type, corvid::Object* message, Object* context)
{
    // Tested before the text is built, so a filtered message costs no formatting and no
    // allocation. LogFormatWithContext tests again, because it can also be called directly.
    if (!IsLogTypeAllowed(type))
        return;
    // The message travels as the argument of "{0}" and not as the format itself. Braces in it, as
    // in "size {3}", are therefore printed as they are and not read as placeholders.
    LogFormatWithContext(type, context, corvid::NewString(kSingleFormat), SingleArgument(MessageText(message)));
}

void Logger::LogFormat(LogType type, corvid::String* format, corvid::Array* args)
{
    LogFormatWithContext(type, nullptr, format, args);
}

void Logger::LogFormatWithContext(LogType type, Object* context, corvid::String* format, corvid::Array* args)
{
    if (!IsLogTypeAllowed(type))
        return;
    // Compares the exact class. A class derived from DebugLogHandler takes the slower route below,
    // so its own LogFormat is found through virtual lookup.
    if (m_LogHandler && m_LogHandler->klass == corvid::ClassOf<DebugLogHandler>::Get())
    {
        static_cast<DebugLogHandler*>(m_LogHandler)->LogFormat(type, context, format, args);
        return;
    }
    // The order follows the handler's LogFormat parameters. The enum is a value type and is passed
    // by address, while the three object references are passed as they are.
    void* arguments[4] = {&type, context, format, args};
    CallHandler(m_LogHandler, "LogFormat", arguments, 4);
}

void Logger::LogException(corvid::Exception* exception, Object* context)
{
    // Looks at the enabled flag but not at the filter, in line with IsLogTypeAllowedBy, which lets
    // exceptions pass under each filter.
    if (!m_LogEnabled)
        return;
    if (m_LogHandler && m_LogHandler->klass == corvid::ClassOf<DebugLogHandler>::Get())
    {
        static_cast<DebugLogHandler*>(m_LogHandler)->LogException(exception, context);
        return;
    }
    // Both arguments are references, so neither needs its address taken.
    void* arguments[2] = {exception, context};
    CallHandler(m_LogHandler, "LogException", arguments, 2);
}

// Builds the default chain of a Logger over a DebugLogHandler. Both classes must be registered by
// then, which is why RegisterLoggingClasses calls this at its end. If the logger cannot be
// allocated, s_Logger stays null.
void Debug::StaticConstructor()
{
    DebugLogHandler* handler = static_cast<DebugLogHandler*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<DebugLogHandler>::Get())));
    s_Logger = static_cast<Logger*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<Logger>::Get())));
    if (s_Logger)
        s_Logger->Construct(handler);
}

// The Debug methods below fetch the logger through here, so logging before StaticConstructor has
// run raises NullReferenceException instead of dereferencing null.
Logger* Debug::get_orreryLogger()
{
    if (!s_Logger)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    return s_Logger;
}

// This and the next four methods differ just in the LogType they pass and in whether they add a
// context object. Filtering is left to the logger.
void Debug::Log(corvid::Object* message)
{
    get_orreryLogger()->Log(LogType::Log, message);
}
void Debug::LogWarning(corvid::Object* message)
{
    get_orreryLogger()->Log(LogType::Warning, message);
}
void Debug::LogError(corvid::Object* message)
{
    get_orreryLogger()->Log(LogType::Error, message);
}
void Debug::LogWarningWithContext(corvid::Object* message, Object* context)
{
    get_orreryLogger()->LogWithContext(LogType::Warning, message, context);
}
void Debug::LogErrorWithContext(corvid::Object* message, Object* context)
{
    get_orreryLogger()->LogWithContext(LogType::Error, message, context);
}
// The format variants pass the format and its arguments on separately; they are joined in the
// handler, once the filter has let the message through.
void Debug::LogFormat(corvid::String* format, corvid::Array* args)
{
    get_orreryLogger()->LogFormat(LogType::Log, format, args);
}
void Debug::LogWarningFormat(Object* context, corvid::String* format, corvid::Array* args)
{
    get_orreryLogger()->LogFormatWithContext(LogType::Warning, context, format, args);
}
void Debug::LogErrorFormat(Object* context, corvid::String* format, corvid::Array* args)
{
    get_orreryLogger()->LogFormatWithContext(LogType::Error, context, format, args);
}
// Exceptions have their own path through the logger instead of being turned into an Error message,
// so the handler receives the exception object.
void Debug::LogException(corvid::Exception* exception)
{
    get_orreryLogger()->LogException(exception, nullptr);
}
void Debug::LogExceptionWithContext(corvid::Exception* exception, Object* context)
{
    get_orreryLogger()->LogException(exception, context);
}

bool Application::get_isPlaying()
{
    return CORE_ICALL(Application_Get_Custom_PropIsPlaying)() != 0;
}
bool Application::get_isEditor()
{
    return CORE_ICALL(Application_Get_Custom_PropIsEditor)() != 0;
}
int32_t Application::get_platform()
{
    return CORE_ICALL(Application_Get_Custom_PropPlatform)();
}
corvid::String* Application::get_dataPath()
{
    return static_cast<corvid::String*>(CORE_ICALL(Application_Get_Custom_PropDataPath)());
}
corvid::String* Application::get_persistentDataPath()
{
    return static_cast<corvid::String*>(CORE_ICALL(Application_Get_Custom_PropPersistentDataPath)());
}
void Application::OpenURL(corvid::String* url)
{
    CORE_ICALL(Application_CUSTOM_OpenURL)(url);
}
void Application::set_targetFrameRate(int32_t frameRate)
{
    CORE_ICALL(Application_Set_Custom_PropTargetFrameRate)(frameRate);
}
int32_t Application::get_systemLanguage()
{
    return CORE_ICALL(Application_Get_Custom_PropSystemLanguage)();
}
// Tells the engine whether script code wants log entries. add_logMessageReceived switches it on,
// and nothing in this class switches it off.
void Application::SetLogCallbackDefined(bool defined)
{
    CORE_ICALL(Application_CUSTOM_SetLogCallbackDefined)(defined ? 1 : 0);
}

void Application::add_logMessageReceived(LogCallback* handler)
{
    // The handler is stored before the engine is told to route entries, so the first routed entry
    // already finds it.
    s_LogMessageReceived = CombineDelegates(s_LogMessageReceived, handler);
    SetLogCallbackDefined(true);
}

void Application::remove_logMessageReceived(LogCallback* handler)
{
    // The engine keeps routing; the dispatch then finds no handler.
    s_LogMessageReceived = corvid::Delegate::Remove(s_LogMessageReceived, handler);
}

// Unlike the log event, this one tells the engine nothing; CallLowMemory simply runs whatever is
// stored at that moment.
void Application::add_lowMemory(LowMemoryCallback* handler)
{
    s_LowMemory = CombineDelegates(s_LowMemory, handler);
}

void Application::remove_lowMemory(LowMemoryCallback* handler)
{
    s_LowMemory = corvid::Delegate::Remove(s_LowMemory, handler);
}

void Application::CallLogCallback(corvid::String* logString, corvid::String* stackTrace, LogType type,
                                  bool invokedOnMainThread)
{
    // Entries logged on other threads are dropped here, so handlers of logMessageReceived run on
    // the main thread only. The null test covers the time after the last handler was removed, when
    // the engine still routes.
    if (!invokedOnMainThread || !s_LogMessageReceived)
        return;
    // The two strings are references and go in directly; the type is a value and goes in by
    // address.
    void* arguments[3] = {logString, stackTrace, &type};
    s_LogMessageReceived->Invoke(arguments);
}

void Application::CallLowMemory()
{
    // Null means that no handler was added or that all have been removed.
    if (s_LowMemory)
        s_LowMemory->Invoke(nullptr);
}

void Application::InvokeOnBeforeRender()
{
    BeforeRenderHelper::Invoke();
}

void WorkRequest::Invoke()
{
    void* arguments[] = {m_State};
    // The callback runs before the handle is set, so a thread waiting on the handle wakes up after
    // the work is done. Both are optional: a request without a handle just runs.
    if (m_Callback)
        m_Callback->Invoke(arguments);
    if (m_WaitHandle)
        m_WaitHandle->Set();
}

void OrrerySynchronizationContext::Construct()
{
    m_AsyncWorkQueue = corvid::List<WorkRequest>::New(kInitialQueueCapacity);
}

void OrrerySynchronizationContext::InitializeSynchronizationContext()
{
    // A context that is already current stays in place, so a second call changes nothing and
    // queued work is not lost.
    if (corvid::SynchronizationContext::get_Current())
        return;
    const corvid::Class* klass = corvid::ClassOf<OrrerySynchronizationContext>::Get();
    auto* context = static_cast<OrrerySynchronizationContext*>(
        klass ? corvid_object_new(const_cast<corvid::Class*>(klass)) : nullptr);
    if (!context)
        return;
    // The queue has to exist before the context becomes current, because other code can reach the
    // context from then on.
    context->Construct();
    corvid::SynchronizationContext::SetSynchronizationContext(context);
}

void OrrerySynchronizationContext::ExecuteTasks()
{
    corvid::SynchronizationContext* current = corvid::SynchronizationContext::get_Current();
    // The cast is valid only for our own class, so a context of another class that a script
    // installed is left alone and nothing is run.
    if (current && current->klass == corvid::ClassOf<OrrerySynchronizationContext>::Get())
        static_cast<OrrerySynchronizationContext*>(current)->Exec();
}

void OrrerySynchronizationContext::Exec()
{
    corvid::List<WorkRequest>* queue = m_AsyncWorkQueue;
    if (!queue)
        return;
    // The monitor is held while the callbacks run, so a thread that wants the same monitor waits
    // until the queue is empty.
    const MonitorScope held(queue);
    // Runs until nothing is left, not just the requests present at the start. If the first of two
    // callbacks adds a third request, that one still runs in this call, after the second.
    while (queue->Count() > 0)
    {
        // Copied out and removed before it runs. RemoveAt shifts the entries, so a reference to
        // slot 0 would no longer mean this request, and a callback that raises is not run again on
        // the next call.
        WorkRequest request = queue->Get(0);
        queue->RemoveAt(0);
        request.Invoke();
    }
}

namespace logging_detail
{
void PopulateReports()
{
    std::lock_guard<std::recursive_mutex> lock(CrashReportLock());
    // A filled cache is kept until ClearCache drops it. An empty listing also leaves a list
    // behind, so having no reports does not cause a new native query each time.
    if (CrashReport::s_Reports)
        return;
    corvid::Array* ids = static_cast<corvid::Array*>(CORE_ICALL(CrashReport_CUSTOM_GetReports)());
    const int32_t count = ids ? int32_t(ids->length) : 0;
    corvid::List<CrashReport*>* reports = corvid::List<CrashReport*>::New(count);
    // 1970-01-01 in ticks of 100 ns since 0001-01-01.
    const int64_t kEpochTicks = 621355968000000000LL;
    for (int32_t i = 0; i < count; ++i)
    {
        corvid::String* id = static_cast<corvid::String**>(ids->RawData())[i];
        // Filled in by the native call below as seconds since the epoch; it stays 0 if that call
        // does not write it.
        double seconds = 0.0;
        corvid::String* text = static_cast<corvid::String*>(CORE_ICALL(CrashReport_CUSTOM_GetReportData)(id, &seconds));
        CrashReport* report = static_cast<CrashReport*>(
            corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<CrashReport>::Get())));
        report->m_Id = id;
        // One second is 10,000,000 ticks, so 1.5 seconds adds 15,000,000 to the epoch. Rounding to
        // the nearest tick avoids losing one where the product falls just below a whole number.
        report->m_Time.ticks = kEpochTicks + int64_t(std::llround(seconds * 10000000.0));
        report->m_Text = text;
        reports->Add(report);
    }
    // Oldest first; a stable sort keeps equal times in listing order.
    std::stable_sort(reports->m_Items ? reports->m_Items->Data() : nullptr,
                     reports->m_Items ? reports->m_Items->Data() + reports->Count() : nullptr,
                     [](CrashReport* a, CrashReport* b) { return CrashReport::Compare(a, b) < 0; });
    // Published last, when the list is complete and sorted, so the cache never holds a half-filled
    // list.
    CrashReport::s_Reports = reports;
}
} // namespace logging_detail

corvid::Array* CrashReport::get_reports()
{
    PopulateReports();
    std::lock_guard<std::recursive_mutex> lock(CrashReportLock());
    const int32_t count = CrashReport::s_Reports->Count();
    // The caller gets an array of its own, so reordering or clearing it leaves the cached list
    // alone. The elements are still the cached CrashReport objects.
    corvid::Array* copy = corvid::NewArray(corvid::ClassOf<CrashReport>::Get(), uintptr_t(count));
    for (int32_t i = 0; i < count; ++i)
        static_cast<CrashReport**>(copy->RawData())[i] = CrashReport::s_Reports->Get(i);
    return copy;
}

void CrashReport::Remove()
{
    // The native removal runs outside the lock; a failed one keeps the cache.
    if (!CORE_ICALL(CrashReport_CUSTOM_RemoveReport)(m_Id))
        return;
    // The cache may have been cleared, or never filled, by the time the lock is taken, hence the
    // null test.
    std::lock_guard<std::recursive_mutex> lock(CrashReportLock());
    if (CrashReport::s_Reports)
        CrashReport::s_Reports->Remove(this);
}

// Orders by time, the older report first. The ticks are compared and not subtracted, because a
// 64-bit difference need not fit the int32_t result.
int32_t CrashReport::Compare(CrashReport* a, CrashReport* b)
{
    if (!a || !b)
        corvid::RaiseException("System", "NullReferenceException", "%s", "");
    if (a->m_Time.ticks > b->m_Time.ticks)
        return 1;
    if (a->m_Time.ticks < b->m_Time.ticks)
        return -1;
    return 0;
}

// Drops only the managed list; the stored reports stay, and the next get_reports reads them again.
void CrashReport::ClearCache()
{
    std::lock_guard<std::recursive_mutex> lock(CrashReportLock());
    CrashReport::s_Reports = nullptr;
}

// Writes one line per frame, such as "Game.Player:Update (Single) (at Assets/Player.cs:42)".
// Frames without a class or method are skipped, and the location is added only when the frame has
// a file and is not part of logging itself.
core::string FormatStackTraceFrames(const StackTraceFrame* frames, uint32_t count)
{
    std::string out;
    out.reserve(255);
    const std::string folder = StackTraceUtility::s_ProjectFolder ? Utf8(StackTraceUtility::s_ProjectFolder) : "";
    for (uint32_t i = 0; i < count; ++i)
    {
        const StackTraceFrame& frame = frames[i];
        if (!frame.method || !frame.klass)
            continue;
        if (frame.klass->nameSpace && *frame.klass->nameSpace)
        {
            out += frame.klass->nameSpace;
            out += kNamespaceSeparator;
        }
        out += frame.klass->name ? frame.klass->name : "";
        out += kMemberSeparator;
        out += frame.method;
        out += kParameterOpener;
        out += ParameterList(frame.klass, frame.method);
        out += kCloser;
        if (frame.file && !IsLoggingFrame(frame.klass, frame.method))
        {
            // The slashes are unified in a copy that serves just for the comparison, because the
            // folder was stored with forward slashes. Each replacement swaps one character for
            // one, so the folder's length is also right for cutting the untouched path. With the
            // folder "D:/game/", "D:\game\Assets\A.cs" prints as "Assets\A.cs".
            std::string file = frame.file;
            std::string substituted = file;
            ReplaceAll(substituted, kPathFrom, kPathTo);
            if (!folder.empty() && substituted.compare(0, folder.size(), folder) == 0)
                file = file.substr(folder.size());
            out += kLocationOpener;
            out += file;
            out += kMemberSeparator;
            out += std::to_string(frame.line);
            out += kCloser;
        }
        out += kLineEnd;
    }
    return core::string(out.c_str());
}

void StackTraceUtility::StaticConstructor()
{
    s_ProjectFolder = corvid::NewString("");
}

// Stores the folder with forward slashes, the form both trace formatters compare against. A null
// folder is stored as an empty string, which turns the trimming of paths off. A trailing slash is
// not added, so without one the trimmed paths begin with "/".
void StackTraceUtility::SetProjectFolder(corvid::String* folder)
{
    std::string text = folder ? Utf8(folder) : std::string();
    if (!text.empty())
        ReplaceAll(text, kPathFrom, kPathTo);
    s_ProjectFolder = corvid::NewString(text.c_str());
}

corvid::String* StackTraceUtility::ExtractStackTrace()
{
    // The innermost frame is this method itself, as the native caller invoked it.
    const std::vector<StackTraceFrame> frames = ThreadFrames(1);
    return corvid::NewString(FormatStackTraceFrames(frames.data(), uint32_t(frames.size())).c_str());
}

// Turns an exception and its chain of inner exceptions into one message and one trace. The message
// ends up as that of the innermost exception, since each pass overwrites it. The trace starts with
// the innermost exception too, followed by its wrappers outwards and then by the calling thread's
// current frames.
void StackTraceUtility::ExtractStringFromExceptionInternal(corvid::Object* exceptionObject, corvid::String*& message,
                                                           corvid::String*& stackTrace)
{
    // Null and objects that are no exception are told apart by their messages; both raise
    // ArgumentException before the outputs are touched.
    if (!exceptionObject)
        corvid::RaiseException("System", "ArgumentException", "%s", kNullExceptionMessage);
    if (!corvid_class_is_subclass_of(const_cast<corvid::Class*>(exceptionObject->klass),
                                     const_cast<corvid::Class*>(corvid::ClassOf<corvid::Exception>::Get()), 0))
        corvid::RaiseException("System", "ArgumentException", "%s", kNotAnExceptionMessage);
    corvid::Exception* current = static_cast<corvid::Exception*>(exceptionObject);
    std::string builder;
    builder.reserve(current->stackTrace ? size_t(current->stackTrace->length) * 2 : 512);
    message = corvid::NewString("");
    std::string accumulated;
    std::string trace;
    // Take A wrapping B. The first pass makes "Rethrow as A: text" plus A's trace and saves it.
    // The second puts B's trace in front of the saved text and sets the message to B's. B has no
    // inner exception, so it gets no "Rethrow as" line and the loop ends.
    while (current)
    {
        trace = Utf8(current->stackTrace);
        if (!accumulated.empty())
            trace += kLineEnd + accumulated;
        std::string name = current->klass->name ? current->klass->name : "";
        const std::string own = Utf8(current->message);
        // A blank message adds nothing, so the name stands alone without a dangling ": ".
        if (!Trim(own).empty())
            name += kMessageSeparator + own;
        message = corvid::NewString(name.c_str());
        if (current->innerException)
            trace = kCausePrefix + name + kLineEnd + trace;
        current = current->innerException;
        if (current)
            accumulated = trace;
    }
    builder += trace + kLineEnd;
    // Skips one frame, this method's own, as ExtractStackTrace does. These lines show where the
    // exception was reported, while the ones above show where it was thrown.
    const std::vector<StackTraceFrame> frames = ThreadFrames(1);
    builder += FormatStackTraceFrames(frames.data(), uint32_t(frames.size())).c_str();
    stackTrace = corvid::NewString(builder.c_str());
}

// Cleans a raw trace line by line. Lines are first chosen, with further rules when strip is set,
// then rewritten: prefixes and the project folder go, slashes are unified and the location gets
// its brackets. A null trace gives an empty string.
corvid::String* StackTraceUtility::PostprocessStacktrace(corvid::String* traceText, bool strip)
{
    if (!traceText)
        return corvid::NewString("");
    const std::string text = Utf8(traceText);
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits at line feeds; trimming also takes off the carriage return of a Windows line end.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start))
    {
        pieces.push_back(Trim(text.substr(start, at - start)));
        start = at + 1;
    }
    // The rest after the last line feed is a piece as well. It is empty when the text ends in a
    // line feed, and the loop below skips it then.
    pieces.push_back(Trim(text.substr(start)));
    const std::string folder = s_ProjectFolder ? Utf8(s_ProjectFolder) : "";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::string piece = pieces[i];
        if (piece.empty() || piece[0] == '\n' || StartsWith(piece, kDropPrefix))
            continue;
        if (strip)
        {
            if (StartsWith(piece, kStopPrefix))
                break;
            // Shortens a run of system lines to its last one. For System.A, System.B and Game.C,
            // the first is skipped because another system line follows, System.B stays but is cut
            // before " [0x", and Game.C stays whole. The final piece has no successor to look at,
            // so this rule leaves it alone.
            if (i + 1 < pieces.size() && IsSystemLine(piece))
            {
                if (IsSystemLine(pieces[i + 1]))
                    continue;
                const size_t cut = piece.find(kSystemCutMarker);
                if (cut != std::string::npos)
                    piece = piece.substr(0, cut);
            }
        }
        bool dropped = false;
        for (const char* marker : kDropMarkers)
            dropped = dropped || piece.find(marker) != std::string::npos;
        // A line wholly in parentheses goes only when stripping; the markers above apply in both
        // modes.
        if (strip && StartsWith(piece, kBracketStart) && EndsWith(piece, kBracketEnd))
            dropped = true;
        if (dropped)
            continue;
        // Three is the length of "at ", the prefix just tested for.
        if (StartsWith(piece, kShortPrefix))
            piece = piece.substr(3);
        const size_t span = piece.find(kSpanStart);
        if (span != std::string::npos)
        {
            const size_t end = piece.find(kBracketEnd, span);
            if (end != std::string::npos)
                piece.erase(span, end - span + std::strlen(kBracketEnd));
        }
        ReplaceAll(piece, kRemovedText, "");
        // Has to come before the folder is removed, since SetProjectFolder stored it with forward
        // slashes and a path with backslashes would not match.
        ReplaceAll(piece, kPathFrom, kPathTo);
        // Removes the folder wherever it stands in the line, because the path comes after the
        // method and not at the start.
        if (!folder.empty())
            ReplaceAll(piece, folder.c_str(), "");
        std::replace(piece.begin(), piece.end(), '\\', '/');
        // Uses the last marker in the line and closes the bracket at the line's end, so "Game.C ()
        // @at Assets/C.cs:7" becomes "Game.C () (at Assets/C.cs:7)".
        const size_t marker = piece.rfind(kLocationMarker);
        if (marker != std::string::npos)
        {
            piece.replace(marker, std::strlen(kLocationMarker), kLocationOpener);
            piece += kCloser;
        }
        out += piece + kLineEnd;
    }
    return corvid::NewString(out.c_str());
}

bool StackTraceUtility::IsSystemStacktraceType(corvid::Object* name)
{
    // The parameter is a plain object, so it is checked before the cast; null is refused here as
    // well.
    if (!name || !name->klass->IsString())
        corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
    return IsSystemLine(Utf8(static_cast<corvid::String*>(name)));
}

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // The runtime reports unhandled exceptions to HandleUnhandledException
    // itself; there is no application-domain event to subscribe to.
}

// Logs the exception and each inner one, outermost first, and then reports once to the native
// handler with the type, message and trace of the outermost. An object that is no exception, or
// null, is still reported, with nothing but nulls. The first parameter is ignored.
void UnhandledExceptionHandler::HandleUnhandledException(corvid::Object*, corvid::Object* exceptionObject)
{
    const corvid::Class* exceptionClass = corvid::ClassOf<corvid::Exception>::Get();
    if (exceptionObject && corvid_class_is_subclass_of(const_cast<corvid::Class*>(exceptionObject->klass),
                                                       const_cast<corvid::Class*>(exceptionClass), 0))
    {
        corvid::Exception* exception = static_cast<corvid::Exception*>(exceptionObject);
        for (corvid::Exception* e = exception; e; e = e->innerException)
            Debug::LogException(e);
        const std::string type = std::string(exception->klass->nameSpace) + (*exception->klass->nameSpace ? "." : "") +
                                 exception->klass->name;
        CORE_ICALL(UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler)
        (corvid::NewString(type.c_str()), exception->message, exception->stackTrace);
        return;
    }
    CORE_ICALL(UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler)(nullptr, nullptr, nullptr);
}

// Makes script console output go to the engine log. If the writer cannot be allocated, the console
// keeps the output it had.
void OrreryLogWriter::Init()
{
    s_Console = static_cast<OrreryLogWriter*>(
        corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<OrreryLogWriter>::Get())));
    if (s_Console)
        corvid::Console::SetOut(s_Console);
}

void OrreryLogWriter::WriteChar(char16_t value)
{
    // Makes a string of one UTF-16 unit and sends it through Write, so both overloads end in the
    // same native call.
    Write(corvid::NewStringUTF16(&value, 1));
}

void OrreryLogWriter::Write(corvid::String* text)
{
    CORE_ICALL(OrreryLogWriter_CUSTOM_WriteStringToOrreryLog)(text);
}
} // namespace OrreryEngine

// Installing the log writer is all this entry point does; it allocates an OrreryLogWriter, so that
// class has to be registered before.
void OrreryEngine::ClassLibraryInitializer::Init()
{
    OrreryLogWriter::Init();
}

namespace OrreryEngine
{
namespace logging_detail
{
// Registers the classes one after another and stops at the first refusal, because later entries
// look up earlier ones through ClassOf while they are being built. The class initialisers run only
// if every registration succeeded.
bool RegisterLoggingClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = true;
    ok = ok && CORVID_CLASS(image, LogType, ns, "LogType").Register();
    // Must come before ILogger and DebugLogHandler, which both name it in Implements.
    ok = ok && CORVID_CLASS(image, ILogHandler, ns, "ILogHandler")
                   .Interface()
                   .AbstractMethod<void(LogType, Object*, String*, Array*)>("LogFormat")
                   .AbstractMethod<void(Exception*, Object*)>("LogException")
                   .Register();
    ok = ok && CORVID_CLASS(image, ILogger, ns, "ILogger")
                   .Interface()
                   .Implements(ClassOf<ILogHandler>::Get())
                   .AbstractMethod<void(LogType, Object*)>("Log")
                   .AbstractMethod<void(LogType, Object*, Object*)>("Log")
                   .AbstractMethod<void(LogType, String*, Array*)>("LogFormat")
                   .Register();
    ok = ok && CORVID_CLASS(image, DebugLogHandler, ns, "DebugLogHandler")
                   .Implements(ClassOf<ILogHandler>::Get())
                   .Method<&DebugLogHandler::LogFormat>("LogFormat", kMethodVirtual)
                   .Method<&DebugLogHandler::LogException>("LogException", kMethodVirtual)
                   .Method<&DebugLogHandler::Internal_Log>("Internal_Log")
                   .Method<&DebugLogHandler::Internal_LogException>("Internal_LogException")
                   .Register();
    // The field names follow the C# compiler's pattern for automatic properties. Several C++
    // methods share one script name: Log and LogWithContext both register as "Log" and differ in
    // their parameters, while their separate C++ names let each address be taken without a cast.
    ok = ok && CORVID_CLASS(image, Logger, ns, "Logger")
                   .Implements(ClassOf<ILogger>::Get())
                   .Field("<logHandler>k__BackingField", &Logger::m_LogHandler, kFieldPrivate)
                   .Field("<logEnabled>k__BackingField", &Logger::m_LogEnabled, kFieldPrivate)
                   .Field("<filterLogType>k__BackingField", &Logger::m_FilterLogType, kFieldPrivate)
                   .Method<&Logger::Construct>(".ctor", kMethodConstructor)
                   .Method<&Logger::get_logHandler>("get_logHandler")
                   .Method<&Logger::set_logHandler>("set_logHandler")
                   .Method<&Logger::get_logEnabled>("get_logEnabled")
                   .Method<&Logger::set_logEnabled>("set_logEnabled")
                   .Method<&Logger::get_filterLogType>("get_filterLogType")
                   .Method<&Logger::set_filterLogType>("set_filterLogType")
                   .Method<&Logger::IsLogTypeAllowed>("IsLogTypeAllowed")
                   .Method<&Logger::Log>("Log", kMethodVirtual)
                   .Method<&Logger::LogWithContext>("Log", kMethodVirtual)
                   .Method<&Logger::LogFormat>("LogFormat", kMethodVirtual)
                   .Method<&Logger::LogFormatWithContext>("LogFormat", kMethodVirtual)
                   .Method<&Logger::LogException>("LogException", kMethodVirtual)
                   .Register();
    // Here too the context variants register under the short names, so a script sees LogWarning
    // with one or two parameters.
    ok = ok && CORVID_CLASS(image, Debug, ns, "Debug")
                   .Sealed()
                   .StaticField("s_Logger", &Debug::s_Logger, kFieldPrivate)
                   .Method<&Debug::get_orreryLogger>("get_orreryLogger")
                   .Method<&Debug::Log>("Log")
                   .Method<&Debug::LogWarning>("LogWarning")
                   .Method<&Debug::LogError>("LogError")
                   .Method<&Debug::LogWarningWithContext>("LogWarning")
                   .Method<&Debug::LogErrorWithContext>("LogError")
                   .Method<&Debug::LogFormat>("LogFormat")
                   .Method<&Debug::LogWarningFormat>("LogWarningFormat")
                   .Method<&Debug::LogErrorFormat>("LogErrorFormat")
                   .Method<&Debug::LogException>("LogException")
                   .Method<&Debug::LogExceptionWithContext>("LogException")
                   .Register();
    // Comes before the two callback types, which are nested in it. The script-side names of the
    // static fields differ from the C++ ones, so a rename on one side does not carry over to the
    // other.
    ok = ok && CORVID_CLASS(image, Application, ns, "Application")
                   .Sealed()
                   .StaticField("lowMemory", &Application::s_LowMemory, kFieldPrivate)
                   .StaticField("s_LogCallbackHandler", &Application::s_LogMessageReceived, kFieldPrivate)
                   .Method<&Application::get_isPlaying>("get_isPlaying")
                   .Method<&Application::get_isEditor>("get_isEditor")
                   .Method<&Application::get_platform>("get_platform")
                   .Method<&Application::get_dataPath>("get_dataPath")
                   .Method<&Application::get_persistentDataPath>("get_persistentDataPath")
                   .Method<&Application::OpenURL>("OpenURL")
                   .Method<&Application::set_targetFrameRate>("set_targetFrameRate")
                   .Method<&Application::get_systemLanguage>("get_systemLanguage")
                   .Method<&Application::SetLogCallbackDefined>("SetLogCallbackDefined")
                   .Method<&Application::add_logMessageReceived>("add_logMessageReceived")
                   .Method<&Application::remove_logMessageReceived>("remove_logMessageReceived")
                   .Method<&Application::add_lowMemory>("add_lowMemory")
                   .Method<&Application::remove_lowMemory>("remove_lowMemory")
                   .Method<&Application::CallLogCallback>("CallLogCallback")
                   .Method<&Application::CallLowMemory>("CallLowMemory")
                   .Method<&Application::InvokeOnBeforeRender>("InvokeOnBeforeRender")
                   .Register();
    ok = ok && CORVID_CLASS(image, LogCallback, ns, "LogCallback")
                   .Parent<MulticastDelegate>()
                   .Sealed()
                   .NestedIn(ClassOf<Application>::Get())
                   .Register();
    ok = ok && CORVID_CLASS(image, LowMemoryCallback, ns, "LowMemoryCallback")
                   .Parent<MulticastDelegate>()
                   .Sealed()
                   .NestedIn(ClassOf<Application>::Get())
                   .Register();
    ok = ok && CORVID_CLASS(image, CrashReport, ns, "CrashReport")
                   .Sealed()
                   .Field("id", &CrashReport::m_Id)
                   .Field("time", &CrashReport::m_Time)
                   .Field("text", &CrashReport::m_Text)
                   .StaticField("internalReports", &CrashReport::s_Reports, kFieldPrivate)
                   .Method<&CrashReport::get_reports>("get_reports")
                   .Method<&CrashReport::Remove>("Remove")
                   .Method<&CrashReport::Compare>("Compare")
                   .Method<&CrashReport::get_text>("get_text")
                   .Method<&CrashReport::get_time>("get_time")
                   .Register();
    ok = ok && CORVID_CLASS(image, StackTraceUtility, ns, "StackTraceUtility")
                   .Sealed()
                   .StaticField("projectFolder", &StackTraceUtility::s_ProjectFolder, kFieldPrivate)
                   .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder")
                   .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace")
                   .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal")
                   .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace")
                   .Method<&StackTraceUtility::IsSystemStacktraceType>("IsSystemStacktraceType")
                   .Register();
    ok = ok && CORVID_CLASS(image, UnhandledExceptionHandler, ns, "UnhandledExceptionHandler")
                   .Sealed()
                   .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher")
                   .Method<&UnhandledExceptionHandler::HandleUnhandledException>("HandleUnhandledException")
                   .Register();
    // Both writing methods are virtual and named "Write", so that calls made through the
    // TextWriter parent can reach them.
    ok = ok && CORVID_CLASS(image, OrreryLogWriter, ns, "OrreryLogWriter")
                   .Parent<corvid::TextWriter>()
                   .Sealed()
                   .StaticField("s_Console", &OrreryLogWriter::s_Console, kFieldPrivate)
                   .Method<&OrreryLogWriter::Init>("Init")
                   .Method<&OrreryLogWriter::WriteChar>("Write", kMethodVirtual)
                   .Method<&OrreryLogWriter::Write>("Write", kMethodVirtual)
                   .Register();
    // The request first: the context's queue is typed by it.
    ok = ok && CORVID_CLASS(image, WorkRequest, ns, "WorkRequest")
                   .Field("callback", &WorkRequest::m_Callback, kFieldPrivate)
                   .Field("state", &WorkRequest::m_State, kFieldPrivate)
                   .Field("waitHandle", &WorkRequest::m_WaitHandle, kFieldPrivate)
                   .Method<&WorkRequest::Invoke>("Invoke")
                   .Register();
    ok = ok && CORVID_CLASS(image, OrrerySynchronizationContext, ns, "OrrerySynchronizationContext")
                   .Parent<corvid::SynchronizationContext>()
                   .Sealed()
                   .Field("queue", &OrrerySynchronizationContext::m_AsyncWorkQueue, kFieldPrivate)
                   .Constructor<&OrrerySynchronizationContext::Construct>()
                   .Method<&OrrerySynchronizationContext::InitializeSynchronizationContext>(
                       "InitializeSynchronizationContext")
                   .Method<&OrrerySynchronizationContext::ExecuteTasks>("ExecuteTasks")
                   .Method<&OrrerySynchronizationContext::Exec>("Exec")
                   .Register();
    if (ok)
    {
        // Class initialisers, in dependency order.
        StackTraceUtility::StaticConstructor();
        // Allocates a DebugLogHandler and a Logger, so it can only run after both classes above
        // are registered.
        Debug::StaticConstructor();
    }
    return ok;
}
} // namespace logging_detail
} // namespace OrreryEngine
