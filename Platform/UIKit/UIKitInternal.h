#pragma once
// Between UIApplicationMain and the control input; not for other callers.
//
//   uikit::StartSystemInput(path, loop);   // SIGTERM handler, reader thread
//   uikit::ApplicationDidLaunch();         // pending commands start to run
//   ...loop runs...
//   uikit::ApplicationDidEnd();
//   uikit::StopSystemInput();
class NSRunLoop;

namespace uikit
{
// Installs the SIGTERM handler and starts the thread that reads the control
// input at `controlInputPath` ("-" for standard input; null for none) and
// watches for the signal, and the watchdog that ends the process when the
// main thread does not act on the signal in time. Events go to `loop`. False (logged) when the
// handler or its pipe could not be set up; a control input that cannot be
// opened is logged and left out.
bool StartSystemInput(const char* controlInputPath, NSRunLoop* loop);
// Stops the thread and restores the previous SIGTERM disposition.
void StopSystemInput();

void ApplicationDidLaunch();
// Drops pending commands and any wait in progress.
void ApplicationDidEnd();
} // namespace uikit
