#pragma once
// The native half of the animation classes' internal calls
// (Scripts/Engine/Animation/AnimationInternalCalls.def): the Animator's triggers,
// speed, playback and state queries, and the legacy Animation's states.
//
//   RegisterAnimationInternalCalls();   // once, with the other internal calls
//
// Main thread.

void RegisterAnimationInternalCalls();
