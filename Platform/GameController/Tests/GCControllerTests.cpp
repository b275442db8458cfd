// Controllers from control-input lines: what is refused when read, and what
// an applied line changes.
#include "Platform/GameController/GCController.h"
#include "Platform/UIKit/UIControlInput.h"

#include <gtest/gtest.h>

#include <string>

namespace gccontroller_tests
{
// Runs one line as the main run loop would, straight after reading it.
bool RunLine(const char* line)
{
    UIControlCommand command;
    std::string error;
    // True only says that the line was read as a command. A line that applies but merely logs,
    // such as connecting an ID that is already there, also gives true, so the state has to be
    // checked separately.
    if (UIControlInput::parseLine(line, &command, &error) != UIControlInput::kParsedCommand)
        return false;
    command.family->apply(command.arguments);
    return true;
}

TEST(GCControllerControlTest, MalformedLinesAreRefusedWhenRead)
{
    // Each line has a missing or a wrong word: "attitude 0 0 0" lacks its W, "a lots" has no
    // number as its value, and nan is refused where a merely large value would be clamped.
    for (const char* line :
         {"controller", "controller connect pad", "controller connect pad joystick",
          "controller connect pad gamepad tilt", "controller button pad a", "controller button pad a lots",
          "controller stick pad middle 0 0", "controller stick pad left nan 0", "controller motion pad gravity 0 0",
          "controller motion pad attitude 0 0 0", "controller motion pad spin 1 2 3", "controller wiggle pad"})
    {
        UIControlCommand command;
        std::string error;
        EXPECT_EQ(UIControlInput::parseLine(line, &command, &error), UIControlInput::kParseError) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(GCControllerControlTest, LinesConnectPressMoveAndDisconnect)
{
    // The controller list is static and shared by the whole process, so the count of 2 below holds
    // only from an empty list.
    GCController::disconnectAll();
    ASSERT_TRUE(RunLine("controller connect pad extended motion"));
    ASSERT_TRUE(RunLine("controller connect mini gamepad"));
    ASSERT_TRUE(RunLine("controller connect pad gamepad")); // already there: logged, kept
    ASSERT_EQ(GCController::controllers()->size(), 2u);
    GCController* pad = GCController::find("pad");
    ASSERT_NE(pad, nullptr);
    RunLine("controller button pad a 1");
    RunLine("controller button pad right-trigger 7"); // clamped
    // Y is clamped from -2 to -1, while X is already in range.
    RunLine("controller stick pad right 0.5 -2");
    // Attitude takes four numbers in the order X Y Z W, so 0.8 is w.
    RunLine("controller motion pad attitude 0 0 0.6 0.8");
    EXPECT_TRUE(pad->extendedGamepad()->buttonA.isPressed());
    EXPECT_EQ(pad->extendedGamepad()->rightTrigger.value(), 1.0f);
    EXPECT_EQ(pad->extendedGamepad()->rightThumbstick.yAxis.value(), -1.0f);
    EXPECT_DOUBLE_EQ(pad->motion()->attitude.w, 0.8);

    GCController* mini = GCController::find("mini");
    RunLine("controller stick mini left 1 0"); // no thumbsticks: logged
    RunLine("controller stick mini dpad 0 1");
    RunLine("controller button mini left-trigger 1"); // no triggers: logged
    EXPECT_TRUE(mini->gamepad()->dpad.up.isPressed());
    EXPECT_EQ(mini->extendedGamepad(), nullptr);

    int paused = 0;
    pad->setControllerPausedHandler([&](GCController*) { ++paused; });
    RunLine("controller pause pad");
    EXPECT_EQ(paused, 1);
    // From here on pad is not used again: it is a bare pointer, and the list may have held the
    // last reference to the controller.
    RunLine("controller disconnect pad");
    RunLine("controller button pad a 0"); // gone: logged
    RunLine("controller disconnect pad");
    EXPECT_EQ(GCController::controllers()->size(), 1u);
    GCController::disconnectAll();
}
} // namespace gccontroller_tests
