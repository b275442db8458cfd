#pragma once
// What the engine side of the shell entry points offers beside the C interface
// of OrreryInterface.h, for other engine code and tests:
//
//   OrreryPlayerLoopImpl(true);                 // a frame in batch mode, which then holds
//   int apis[3];
//   int n = TranslateRenderingAPIs(list, listCount, 3, apis);   // {16, 11} -> {4, 3}
//   long limit = GetPlayerFrameLimit();         // "--frames N", -1 without one
//
// Main thread only.
#include <cstdint>

// One frame in the given mode (OrreryPlayerLoop runs it in the mode the player
// started in); after it a quit request cleans up and quits, a stop request
// cleans up and stops the display link. Nothing once the engine is cleaned up.
void OrreryPlayerLoopImpl(bool batchMode);

// The build's GfxDeviceRenderer numbers (16 Metal, 11 OpenGL ES 3, 8 OpenGL ES 2)
// as shell rendering APIs, in order, from the first min(count, maximum) entries;
// OpenGL ES 2 alone when none translates. Writes at most `maximum` entries: 0
// (nothing written) for a maximum below 1 or a null output.
int TranslateRenderingAPIs(const int32_t* renderers, int count, int maximum, int* apis);

// The frame limit of a headless run: "--frames N" on the command line or the boot
// setting "frames"; -1 when there is none. Set by OrreryInitRuntime.
long GetPlayerFrameLimit();
// Parses a frame count: digits only, 0 or more. False for anything else.
bool ParsePlayerFrameCount(const char* text, long& frames);
// How many frames OrreryPlayerLoop has run.
long GetPlayerFramesRun();
// Whether OrreryCleanup has run; later calls do nothing.
bool IsOrreryCleanedUp();
