#pragma once
// The shell's answers to the analytics device facts the engine below cannot
// give itself: sensors, the installed application, the graphics threading
// mode and the render loop's motion-vector and shadow checks.
//
//   InstallConnectDeviceFacts();   // at launch, before the engine starts its session
//
// Main thread.
void InstallConnectDeviceFacts();
