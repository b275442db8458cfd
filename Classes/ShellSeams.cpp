#include "Classes/ShellSeams.h"

// Until full-screen video playback exists nothing plays.
bool OrreryIsFullScreenPlaying()
{
    return false;
}

bool TryResumeFullScreenVideo()
{
    return false;
}
