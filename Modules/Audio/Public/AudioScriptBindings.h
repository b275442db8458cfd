#pragma once
// The native half of the audio classes' internal calls
// (Scripts/Engine/Audio/AudioInternalCalls.def): each entry resolves the
// managed wrapper to its native object, raising NullReferenceException for a
// null or destroyed receiver, and forwards to the component.
//
//   RegisterAudioInternalCalls();   // from the module's internal-call registrar
//
// Script calls arrive on the main thread.
void RegisterAudioInternalCalls();
