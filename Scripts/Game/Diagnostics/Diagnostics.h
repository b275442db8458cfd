#pragma once
// The game's diagnostics: CrashesLog writes every engine log message to a
// dated file under the persistent data folder; LogHandler keeps a second log
// file; FpsShow and HUDFPS show the averaged frame rate in a UI text every
// half second; DrewUILine loads scenes by name; DebugConsole does nothing.
//
//   CrashesLog (on a scene object):   <persistent>/CrashesLog_2026-12-16_09-40-00.txt
//     Orrery game log
//     2026-12-16 09:40:01 [Warning] low bait | <stack trace, lines joined by " / ">
//
// Every message is one line, written as it arrives: the file is opened once,
// in Awake, and flushed after each line; a message logged while a line is
// written is not written again. A start in the same second as an existing file
// takes the next free name ("..._1.txt"): no file is deleted or reused.
// Main thread (the engine raises the log event only there).
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/EngineClasses.h"
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class CrashesLog : public OrreryEngine::MonoBehaviour
{
public:
    static constexpr const char* kFilePrefix = "/CrashesLog_";
    static constexpr const char* kExtension = ".txt";
    static constexpr const char* kHeader = "Orrery game log";
    static constexpr const char* kDateFormat = "yyyy-MM-dd_HH-mm-ss";
    static constexpr const char* kLineDateFormat = "yyyy-MM-dd HH:mm:ss";

    static corvid::List<corvid::String*>* firstList;
    static corvid::List<corvid::String*>* secondList;

    corvid::String* logFilePath = nullptr;
    corvid::IntPtr m_File; // the open file (FILE*), null while closed

    void Awake();
    void OnEnable();
    void OnDisable();
    void Update() {}
    void OnDestroy() { Close(); }
    void OnApplicationQuit() { Close(); }
    void HandleLog(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type);

    // The record line of a message, without its line end.
    static corvid::String* RecordLine(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type);
    static const char* TypeName(OrreryEngine::LogType type);
    void Close();
    static void StaticConstructor();
};

class LogHandler : public OrreryEngine::MonoBehaviour
{
public:
    static constexpr const char* kFileName = "/LogHandler.txt";
    static constexpr const char* kHeader = "Orrery crash reports";

    corvid::IntPtr logWriter; // FILE*, null once closed
    OrreryEngine::GameObject* shownObject = nullptr;

    void Awake();
    void Update();
    void OnDestroy() { Close(); }
    void OnApplicationQuit() { Close(); }
    void OnApplicationPause(bool) { Close(); }
    void HandleLog(corvid::String* message, corvid::String* stackTrace, OrreryEngine::LogType type);
    void Close();
};

class FpsShow : public OrreryEngine::MonoBehaviour
{
public:
    static constexpr const char* kPrefix = "FPS ";
    static constexpr const char* kNumberFormat = "F1";

    OrreryEngine::Component* fpsText = nullptr;
    float updateInterval = 0.5f;
    float accum = 0.0f;
    int32_t frames = 0;
    float timeLeft = 0.0f;

    void Start();
    void Update();
    void Show(float fps);
};

class HUDFPS : public OrreryEngine::MonoBehaviour
{
public:
    static constexpr const char* kFormat = "{0:F2} FPS";

    float updateInterval = 0.5f;
    OrreryEngine::Component* fpsText = nullptr;
    float accum = 0.0f;
    int32_t frames = 0;
    float timeLeft = 0.0f;

    void Start();
    void Update();
    // The text and its colour: red below 10, yellow below 30, green.
    void Show(float fps);
};

class DrewUILine : public OrreryEngine::MonoBehaviour
{
public:
    static DrewUILine* instance;
    bool showLine = false;

    void Awake() { instance = this; }
    void OnGUI() {}
    static void GOTOScene(corvid::String* sceneName);
};

class DebugConsole : public OrreryEngine::MonoBehaviour
{
};

// One frame of the mean of the per-frame rates, time scale / frame time, over
// an interval of game time (the frame time is scaled); true when the interval
// ended and `fps` holds its value.
bool CountFrame(float& accum, int32_t& frames, float& timeLeft, float interval, float frameTime, float timeScale,
                float& fps);

void RegisterDiagnosticsScripts(corvid::Image* image);
