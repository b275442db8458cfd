#pragma once
// The shell's calls into services that are not built yet: full-screen video
// playback. Each answers as a device without that
// service would, so the lifecycle code calls them at their proper places.
//
//   if (OrreryAppController::_wasPausedExternal && OrreryIsFullScreenPlaying())
//       TryResumeFullScreenVideo();
//
// Main thread only.

// True while a full-screen video plays; no player exists yet, so never.
bool OrreryIsFullScreenPlaying();
// Resumes a paused full-screen video; true when one was resumed.
bool TryResumeFullScreenVideo();
