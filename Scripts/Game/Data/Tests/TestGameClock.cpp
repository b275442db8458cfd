/*
 * Holds one shared frame time that tests set and GetFrameTime returns.
 */
#include "Scripts/Game/Data/Tests/TestGameClock.h"

namespace game_tests
{
float& FrameTime()
{
    static float s_FrameTime = 0.0f;
    return s_FrameTime;
}

float GetFrameTime()
{
    return FrameTime();
}
} // namespace game_tests
