/*
 * Writes log messages to files and shows the frame rate on a UI text. CrashesLog opens a new file
 * in Awake and listens to the engine's log event between OnEnable and OnDisable; LogHandler
 * appends records in the same format to a file of fixed name. The two share the flag s_Writing, so
 * an error logged during a write does not come back as another record. FpsShow and HUDFPS pass
 * each frame to CountFrame and update their text when it reports a finished interval.
 * RegisterDiagnosticsScripts gives the runtime the class and method names, among them the one
 * Handler looks up.
 */
#include "Scripts/Game/Diagnostics/Diagnostics.h"

#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/Singletons/MonoSingleton.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "corvid/ClassBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using OrreryEngine::LogType;

corvid::List<corvid::String*>* CrashesLog::firstList = nullptr;
corvid::List<corvid::String*>* CrashesLog::secondList = nullptr;
DrewUILine* DrewUILine::instance = nullptr;

namespace
{
// True while a record is being written: what the writing itself logs is not written again.
bool s_Writing = false;

// The managed classes keep their stdio stream in a pointer-sized handle; a null value means that
// no file is open.
FILE* FileOf(corvid::IntPtr handle)
{
    return static_cast<FILE*>(handle.value);
}

// A new file of that name, never an existing one (O_EXCL); null when it exists or cannot be made.
FILE* CreateNew(const std::string& path)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    // The errno of open must reach the caller untouched, because Awake uses it to tell an existing
    // file from other failures.
    if (descriptor < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes both. On failure the descriptor
    // is still ours and would leak without the close below.
    FILE* file = fdopen(descriptor, "a");
    if (!file)
        close(descriptor);
    return file;
}

bool WriteLine(FILE* file, const std::string& line)
{
    // Flushing after each line hands the record to the system at once, so it is not lost in the
    // stream's buffer if the process crashes next.
    return std::fputs(line.c_str(), file) >= 0 && std::fputc('\n', file) != EOF && std::fflush(file) == 0;
}

// Line breaks inside a message or trace would split its record.
std::string OneLine(const corvid::String* text)
{
    std::string flat = game_scripts::Utf8(text);
    // Trailing breaks go first, or the record would end in a stray " / ". For example "a\r\nb\n"
    // becomes "a / b".
    while (!flat.empty() && (flat.back() == '\n' || flat.back() == '\r'))
        flat.pop_back();
    std::string joined;
    for (size_t i = 0; i < flat.size(); ++i)
    {
        // Dropping the carriage return makes a Windows line break count as one separator.
        if (flat[i] == '\r')
            continue;
        if (flat[i] == '\n')
            joined += " / ";
        else
            joined += flat[i];
    }
    return joined;
}

// Finds the UI text on the same object through its class name; null when that class cannot be
// found.
OrreryEngine::Component* UIText(OrreryEngine::Component* self)
{
    corvid::ReflectionType* type =
        game_scripts::TypeOfClass(game_scripts::FindClass("OrreryEngine.UI.dll", "OrreryEngine.UI", "Text"));
    return type ? self->GetComponent(type) : nullptr;
}

corvid::Object* Handler(corvid::Object* target, const corvid::Class* klass, const char* method)
{
    // The 3 is the number of parameters of HandleLog. The method is found by its registered name,
    // so the string passed here and the one in RegisterDiagnosticsScripts must change together.
    CorvidMethod* found = corvid_class_get_method_from_name(const_cast<corvid::Class*>(klass), method, 3);
    return corvid::Delegate::Create<OrreryEngine::LogCallback>(target, reinterpret_cast<const corvid::Method*>(found));
}
} // namespace

void CrashesLog::StaticConstructor()
{
    // This runs both as the registered .cctor and from Awake; the check keeps a second call from
    // replacing the lists.
    if (firstList)
        return;
    firstList = corvid::List<corvid::String*>::New();
    secondList = corvid::List<corvid::String*>::New();
}

const char* CrashesLog::TypeName(LogType type)
{
    switch (type)
    {
    case LogType::Error:
        return "Error";
    case LogType::Assert:
        return "Assert";
    case LogType::Warning:
        return "Warning";
    case LogType::Log:
        return "Log";
    case LogType::Exception:
        return "Exception";
    }
    // Reached only for a number outside the enum, which is then labelled as a plain log.
    return "Log";
}

corvid::String* CrashesLog::RecordLine(corvid::String* message, corvid::String* stackTrace, LogType type)
{
    // Gives one line in the form "date [Error] message | trace", with the breaks inside both texts
    // flattened by OneLine. LogHandler uses it too, so a change here alters both files.
    const std::string line = corvid::FormatDateTimeText(corvid::DateTimeNow(), kLineDateFormat) + " [" +
                             TypeName(type) + "] " + OneLine(message) + " | " + OneLine(stackTrace);
    return game_scripts::Text(line.c_str());
}

void CrashesLog::Awake()
{
    StaticConstructor();
    game_scripts::Log("CrashesLog: data path %s",
                      game_scripts::Utf8(OrreryEngine::Application::get_dataPath()).c_str());
    const std::string base = game_scripts::Utf8(OrreryEngine::Application::get_persistentDataPath()) + kFilePrefix +
                             corvid::FormatDateTimeText(corvid::DateTimeNow(), kDateFormat);
    // An existing file of the same second is someone's log: take the next free name.
    std::string path = base + kExtension;
    FILE* file = nullptr;
    // The name is changed after a failed try and used by the next one. If the plain name and "_1"
    // exist, tries 1 and 2 fail and try 3 opens "_2". After 100 tries the file stays null.
    for (int32_t n = 1; n <= 100 && !(file = CreateNew(path)); ++n)
    {
        // Another error, such as a missing permission, would hardly go away under a new name.
        // Leaving here also keeps path at the name that failed, for the message below.
        if (errno != EEXIST)
            break;
        path = base + "_" + std::to_string(n) + kExtension;
    }
    logFilePath = game_scripts::Text(path.c_str());
    // The header doubles as a first test that the file can be written.
    if (!file || !WriteLine(file, kHeader))
    {
        game_scripts::LogError("CrashesLog: cannot write %s (%s)", path.c_str(), std::strerror(errno));
        if (file)
            std::fclose(file);
        // The stream is closed by now, so the pointer must not reach m_File; null there makes
        // HandleLog skip its records.
        file = nullptr;
    }
    m_File.value = file;
    singleton_detail::KeepAcrossScenes(get_gameObject());
}

void CrashesLog::OnEnable()
{
    OrreryEngine::Application::add_logMessageReceived(
        static_cast<OrreryEngine::LogCallback*>(Handler(this, corvid::ClassOf<CrashesLog>::Get(), "HandleLog")));
}

void CrashesLog::OnDisable()
{
    // This delegate is a new object, not the one added in OnEnable, so the removal depends on
    // delegates being matched by target and method.
    OrreryEngine::Application::remove_logMessageReceived(
        static_cast<OrreryEngine::LogCallback*>(Handler(this, corvid::ClassOf<CrashesLog>::Get(), "HandleLog")));
}

void CrashesLog::HandleLog(corvid::String* message, corvid::String* stackTrace, LogType type)
{
    // Without the flag, the error logged below could come back here through the log event and fail
    // again without end.
    if (s_Writing || !m_File.value)
        return;
    s_Writing = true;
    const bool written = WriteLine(FileOf(m_File), game_scripts::Utf8(RecordLine(message, stackTrace, type)));
    // Must stay before the flag is cleared, so that this message is not itself sent to the failing
    // file.
    if (!written)
        game_scripts::LogError("CrashesLog: cannot write %s", game_scripts::Utf8(logFilePath).c_str());
    s_Writing = false;
}

void CrashesLog::Close()
{
    if (m_File.value)
        std::fclose(FileOf(m_File));
    // With the handle cleared, a second call does nothing and later messages are skipped instead
    // of going to a closed stream.
    m_File.value = nullptr;
}

void LogHandler::Awake()
{
    const std::string path = game_scripts::Utf8(OrreryEngine::Application::get_persistentDataPath()) + kFileName;
    // Append mode creates the file if needed and keeps the records of earlier runs.
    FILE* file = std::fopen(path.c_str(), "a");
    if (!file || std::fputs(kHeader, file) < 0 || std::fflush(file) != 0)
        game_scripts::LogError("LogHandler: cannot write %s (%s)", path.c_str(), std::strerror(errno));
    // Null only when the file could not be opened; after a failed header the stream is kept and
    // later records are still tried.
    logWriter.value = file;
    singleton_detail::KeepAcrossScenes(get_gameObject());
}

void LogHandler::Update()
{
    // Switches the object on again each frame, so hiding it elsewhere lasts only until the next
    // Update.
    if (OrreryEngine::Object::op_Implicit(shownObject))
        shownObject->SetActive(true);
}

void LogHandler::HandleLog(corvid::String* message, corvid::String* stackTrace, LogType type)
{
    if (s_Writing || !logWriter.value)
        return;
    s_Writing = true;
    // Each record on a line of its own after the header.
    const std::string record = "\n" + game_scripts::Utf8(CrashesLog::RecordLine(message, stackTrace, type));
    // The break stands in front of the record, so the last line of the file has none after it
    // until the next record comes.
    if (std::fputs(record.c_str(), FileOf(logWriter)) < 0 || std::fflush(FileOf(logWriter)) != 0)
        game_scripts::LogError("LogHandler: a record could not be written");
    s_Writing = false;
}

void LogHandler::Close()
{
    if (logWriter.value)
        std::fclose(FileOf(logWriter));
    logWriter.value = nullptr;
}

// Adds one frame and returns true when the interval is over; fps is written only then. With an
// interval of 0.5, a time scale of 1 and two frames of 0.25, accum goes to 4 and 8, timeLeft to
// 0.25 and 0, and fps becomes 8 / 2 = 4.
bool CountFrame(float& accum, int32_t& frames, float& timeLeft, float interval, float frameTime, float timeScale,
                float& fps)
{
    timeLeft -= frameTime;
    // Dividing the time scale by the frame time cancels the scaling of a scaled delta: at scale
    // 0.5, a delta of 0.01 gives 50.
    accum += timeScale / frameTime;
    ++frames;
    if (timeLeft > 0.0f)
        return false;
    fps = accum / float(frames);
    // The next interval starts at full length; what the last frame ran over is not carried on.
    timeLeft = interval;
    accum = 0.0f;
    frames = 0;
    return true;
}

void FpsShow::Start()
{
    fpsText = UIText(this);
    // Without this start value the first frame could already end the interval and show the rate of
    // that frame alone.
    timeLeft = updateInterval;
}

void FpsShow::Update()
{
    float fps = 0.0f;
    if (CountFrame(accum, frames, timeLeft, updateInterval, OrreryEngine::Time::get_deltaTime(),
                   OrreryEngine::Time::get_timeScale(), fps))
        Show(fps);
}

void FpsShow::Show(float fps)
{
    if (!fpsText)
        return;
    const std::string text = kPrefix + game_scripts::Utf8(corvid::FormatSingle(fps, game_scripts::Text(kNumberFormat)));
    game_scripts::CallSetter(fpsText, "set_text", game_scripts::Text(text.c_str()));
}

void HUDFPS::Start()
{
    if (fpsText)
    {
        // A text was assigned beforehand, so counting can begin.
        timeLeft = updateInterval;
        return;
    }
    corvid::ReflectionType* type =
        game_scripts::TypeOfClass(game_scripts::FindClass("OrreryEngine.UI.dll", "OrreryEngine.UI", "Text"));
    if (type)
        corvid::Ptr<OrreryEngine::GameObject>(get_gameObject())->AddComponent(type);
    game_scripts::Log("HUDFPS: needs a UI text; one was added and the counter stops");
    // The added text is not stored in fpsText, so there is nothing to show yet; disabling the
    // component stops its updates.
    set_enabled(false);
}

void HUDFPS::Update()
{
    float fps = 0.0f;
    if (CountFrame(accum, frames, timeLeft, updateInterval, OrreryEngine::Time::get_deltaTime(),
                   OrreryEngine::Time::get_timeScale(), fps))
        Show(fps);
}

void HUDFPS::Show(float fps)
{
    if (!fpsText)
        return;
    // The composite format takes objects, so the float has to be boxed.
    game_scripts::CallSetter(fpsText, "set_text",
                             corvid::FormatComposite(game_scripts::Text(kFormat), {corvid::Box(fps)}));
    // Red below 10, yellow from 10 to just under 30, green from 30 up.
    OrreryEngine::Color colour = fps < 10.0f   ? OrreryEngine::Color{1.0f, 0.0f, 0.0f, 1.0f}
                                 : fps < 30.0f ? OrreryEngine::Color{1.0f, 0.92156863f, 0.015686275f, 1.0f}
                                               : OrreryEngine::Color{0.0f, 1.0f, 0.0f, 1.0f};
    // A colour is a value type, so the setter gets its address, where the text setter above gets
    // the object itself.
    game_scripts::CallSetter(fpsText, "set_color", &colour);
}

void DrewUILine::GOTOScene(corvid::String* sceneName)
{
    OrreryEngine::SceneManagement::SceneManager::LoadSceneByName(sceneName);
}

void RegisterDiagnosticsScripts(corvid::Image* image)
{
    using namespace corvid;
    typedef CrashesLog C;
    // The strings are the names the runtime knows: m_File appears there as "file", and HandleLog
    // must keep its name for Handler to find it.
    CORVID_CLASS(image, C, "", "CrashesLog")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("logFilePath", &C::logFilePath, kFieldPrivate)
        .Field("file", &C::m_File, kFieldPrivate)
        .StaticField("firstList", &C::firstList)
        .StaticField("secondList", &C::secondList)
        .Method<&C::StaticConstructor>(".cctor")
        .Method<&C::Awake>("Awake")
        .Method<&C::OnEnable>("OnEnable")
        .Method<&C::OnDisable>("OnDisable")
        .Method<&C::Update>("Update")
        .Method<&C::OnDestroy>("OnDestroy")
        .Method<&C::OnApplicationQuit>("OnApplicationQuit")
        .Method<&C::HandleLog>("HandleLog")
        .Register();
    typedef LogHandler L;
    CORVID_CLASS(image, L, "", "LogHandler")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("logWriter", &L::logWriter, kFieldPrivate)
        .Field("shownObject", &L::shownObject)
        .Method<&L::Awake>("Awake")
        .Method<&L::Update>("Update")
        .Method<&L::OnDestroy>("OnDestroy")
        .Method<&L::OnApplicationQuit>("OnApplicationQuit")
        .Method<&L::OnApplicationPause>("OnApplicationPause")
        .Method<&L::HandleLog>("HandleLog")
        .Register();
    typedef FpsShow F;
    // Here fpsText is private because Start looks it up; in HUDFPS it is public, since it has to
    // be assigned from outside.
    CORVID_CLASS(image, F, "", "FpsShow")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("fpsText", &F::fpsText, kFieldPrivate)
        .Field("updateInterval", &F::updateInterval)
        .Field("accum", &F::accum, kFieldPrivate)
        .Field("frames", &F::frames, kFieldPrivate)
        .Field("timeLeft", &F::timeLeft, kFieldPrivate)
        .Method<&F::Start>("Start")
        .Method<&F::Update>("Update")
        .Register();
    typedef HUDFPS H;
    CORVID_CLASS(image, H, "", "HUDFPS")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("updateInterval", &H::updateInterval)
        .Field("fpsText", &H::fpsText)
        .Field("accum", &H::accum, kFieldPrivate)
        .Field("frames", &H::frames, kFieldPrivate)
        .Field("timeLeft", &H::timeLeft, kFieldPrivate)
        .Method<&H::Start>("Start")
        .Method<&H::Update>("Update")
        .Register();
    typedef DrewUILine D;
    CORVID_CLASS(image, D, "", "DrewUILine")
        .Parent<OrreryEngine::MonoBehaviour>()
        .Field("showLine", &D::showLine)
        .StaticField("instance", &D::instance)
        .Method<&D::Awake>("Awake")
        .Method<&D::OnGUI>("OnGUI")
        .Method<&D::GOTOScene>("GOTOScene")
        .Register();
    // Registered without members, so that the class can at least be found by its name.
    CORVID_CLASS(image, DebugConsole, "", "DebugConsole").Parent<OrreryEngine::MonoBehaviour>().Register();
}
