#pragma once
// Runs the whole player inside a test's child process, with main()'s start-up
// order, and the test's own script assemblies registered after the engine's.
//
//   UIControlInput::postScript("wait 3\nterminate\n");
//   const int status = test_player::Run({"-applicationDir", app, "-dataRoot", root, "-virtualClock"},
//                                       [] { RegisterMyTestScripts(); });
//
// Main thread of a process that has not started the engine; call once.
#include "Classes/OrreryAppController.h"
#include "Platform/UIKit/UIApplication.h"
#include "PlatformDependent/iPhonePlayer/OrreryInterface.h"
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include <string>
#include <vector>

namespace test_player
{
// The switches follow the program name; returns UIApplicationMain's status.
inline int Run(const std::vector<std::string>& switches, void (*registerScripts)() = nullptr)
{
    // Static: start-up may keep pointers into the command line for the process.
    static std::vector<std::string> s_Args;
    static std::vector<char*> s_Argv;
    s_Args.assign(1, "player");
    s_Args.insert(s_Args.end(), switches.begin(), switches.end());
    s_Argv.clear();
    for (std::string& arg : s_Args)
        s_Argv.push_back(arg.data());
    s_Argv.push_back(nullptr);
    const int argc = int(s_Args.size());
    char** argv = s_Argv.data();

    OrreryInitApplicationDir(argc, argv);
    OrreryInitDataRoot(argc, argv);
    OrreryInitStartupTime();
    OrreryInitTrampoline();
    OrreryInitRuntime(argc, argv);
    RegisterMonoModules();
    if (registerScripts != nullptr)
        registerScripts();
    RegisterFeatures();
    return UIApplicationMain(argc, argv, nullptr, AppControllerClassName);
}
} // namespace test_player
