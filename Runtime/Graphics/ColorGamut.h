#pragma once
// The display colour gamut the player renders for: the first of the player
// settings' preferred gamuts that the platform supports, computed once a frame.
// The platform layer installs the queries (the settings' choice and the frame
// stamp); until it does, sRGB (0) is answered.
//
//   SetColorGamutQueries(ChooseGamutFromSettings, CurrentFrameOrMinusOne);
//   bool wide = GetActiveColorGamut() == kActiveColorGamutDisplayP3;
//
// Main thread.

constexpr int kActiveColorGamutSRGB = 0;
constexpr int kActiveColorGamutDisplayP3 = 3;

typedef int (*ColorGamutChoiceQuery)();
// The frame the answer is for; -1 while there is no time manager.
typedef int (*ColorGamutFrameQuery)();

// Null queries restore sRGB with no frames; the cache is cleared.
void SetColorGamutQueries(ColorGamutChoiceQuery choice, ColorGamutFrameQuery frame);
int GetActiveColorGamutNonCached();
// Cached per frame stamp: before any frame (stamp -1) the initial sRGB is answered.
int GetActiveColorGamut();
