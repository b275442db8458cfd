#pragma once
// The mouse a phone does not have, made from the published touches once per
// frame: the first three active touches hold "mouse 0" to "mouse 2", their
// average position is the mouse position, and move, drag, down and up events
// go to the GUI event queue.
//
//   InputProcess();            // publishes the touches, then SimulateMouseInput(0)
//
// Main thread only.
struct InputEvent;

void SimulateMouseInput(int display);
void SimulateInputEvents(int display, const bool pressed[3]);
void CaptureEventMousePosition(int display, InputEvent& event);
void GenerateAndSendInputDownUpEvent(int display, int button, bool down);
bool IsTouchSupported();
