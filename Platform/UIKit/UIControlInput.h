#pragma once
// The system's side of a headless run: lifecycle moves and sensor samples
// as text commands, one per line, from a file or standard input, or posted
// from C++ by tests.
//
//   resign                 applicationWillResignActive
//   activate               applicationDidBecomeActive
//   background             applicationDidEnterBackground
//   foreground             applicationWillEnterForeground
//   memory-warning         applicationDidReceiveMemoryWarning
//   terminate              applicationWillTerminate, then the run loop ends
//   open-url URL [SOURCE]  application:openURL:sourceApplication:annotation:
//   wait SECONDS           the next command runs SECONDS later on the run loop's clock
//   attitude X Y Z W       device-motion attitude quaternion
//   rotation-rate X Y Z    gyroscope rate (radians per second)
//   gravity X Y Z          device-motion gravity (g)
//   user-acceleration X Y Z
//   acceleration X Y Z     one accelerometer sample, pushed to the handlers
//   touch began ID X Y     a finger down at window points (X, Y) (UITouch.h);
//   touch moved ID X Y     also "touch ended ID" and "touch cancelled ID"
//   <family> WORDS...      a command of another stand-in, by its first word
//                          (the simulated rod's "rod ..." lines, Platform/CoreBluetooth)
//
// Blank lines and text after "#" are ignored; a malformed line (a NUL
// character included) is logged with its line number and skipped. A named
// pipe is opened without waiting for a writer.
//
//   UIControlInput::postScript("wait 0.5\nresign\nwait 1\nactivate\nterminate\n");
//   UIControlCommand c;
//   if (UIControlInput::parseLine("attitude 0 0 0 1", &c, &error) == UIControlInput::kParsedCommand)
//       UIControlInput::post(c);
//
// Commands run in order on the main run loop once the application has
// launched; those posted earlier wait for the launch. Posting is safe from
// any thread.
#include <string>
#include <vector>

enum class UIControlCommandType
{
    ResignActive,
    BecomeActive,
    EnterBackground,
    EnterForeground,
    MemoryWarning,
    Terminate,
    OpenURL,
    Wait,
    Attitude,
    RotationRate,
    Gravity,
    UserAcceleration,
    Acceleration,
    Family
};

// Commands another stand-in adds: its name is the first word of the line; the
// words after it are checked by `parse` when the line is read (from any thread)
// and run by `apply` on the main run loop, in order with the other commands.
struct UIControlCommandFamily
{
    const char* name;
    bool (*parse)(const std::vector<std::string>& arguments, std::string* error);
    void (*apply)(const std::vector<std::string>& arguments);
};

struct UIControlCommand
{
    UIControlCommandType type = UIControlCommandType::Wait;
    double values[4] = {0, 0, 0, 0};
    std::string text;  // open-url: the URL
    std::string text2; // open-url: the source application, empty when absent
    // Family: whose command, and the words after its name.
    const UIControlCommandFamily* family = nullptr;
    std::vector<std::string> arguments;
};

class UIControlInput
{
public:
    enum ParseResult
    {
        kParsedCommand,
        kParsedNothing, // blank or comment
        kParseError
    };

    // `error` (optional) receives the reason on kParseError. The second form
    // takes the line's length: a line holding a NUL character is malformed.
    static ParseResult parseLine(const char* line, UIControlCommand* command, std::string* error);
    static ParseResult parseLine(const char* line, size_t length, UIControlCommand* command, std::string* error);
    static void post(const UIControlCommand& command);
    // Parses and posts every line; malformed lines are logged and skipped.
    // Returns the number of commands posted.
    static int postScript(const char* text);
    // From a static initialiser of the stand-in; the family must outlive the process.
    static void addCommandFamily(const UIControlCommandFamily* family);
    // Drops commands that have not run yet (tests call it between runs).
    static void discardPending();
    // Stops and joins the reader thread (and the SIGTERM watch) of the running
    // application now, for a shell that shuts the engine down before its run
    // loop ends: the reader logs through the engine. Main thread.
    static void stopReading();

    // Longest line the reader accepts; longer lines are logged and skipped.
    // Room for the longest command, a rod frame of 512 bytes: "rod frame "
    // and 1024 hex digits, with some spaces around them.
    static constexpr size_t kMaxLineLength = 1100;
};
