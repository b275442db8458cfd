// The game clock's frame time for the game-script tests. Internal-call slots
// keep their first binding, so every test in this process that needs
// Time.deltaTime binds this one function and sets the value through it.
#pragma once

namespace game_tests
{
float& FrameTime();
float GetFrameTime(); // the bound internal call
} // namespace game_tests
