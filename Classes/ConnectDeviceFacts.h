#pragma once
// The shell's answers to the analytics device facts the engine below cannot
// give itself: sensors, the installed application, the graphics threading
// mode and the render loop's motion-vector and shadow checks; the engine's time
// since start-up as the clock the analytics client and its uploads wait on; and
// the player preferences as the store of the session count and user id.
//
//   InstallConnectDeviceFacts();   // at launch, before the engine starts its session
//
// Main thread.
void InstallConnectDeviceFacts();
