// External game controllers polled by the shell into the input manager's
// joystick keys and axes, as scripts read them.
#include "Classes/Joysticks.h"
#include "Platform/GameController/GCController.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Mono/Tests/ScriptingTestFixture.h"

#include <gtest/gtest.h>

namespace joystick_input_tests
{
class JoystickInputTest : public ScriptingFixture
{
protected:
    void SetUp() override
    {
        ScriptingFixture::SetUp();
        m_Input = Object::Produce<InputManager>();
        ASSERT_NE(m_Input, nullptr);
        m_Input->MakeDefault();
        // OrreryUpdateJoystickData takes no manager, so the one under test is put in the context,
        // where the poll can find it.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        GCController::disconnectAll();
        GCController::setFrameworkAvailable(true);
    }
    void TearDown() override
    {
        GCController::disconnectAll();
        GCController::setFrameworkAvailable(true);
        OrreryUpdateJoystickData(); // nothing held over for the next test
        // Cleared after the last poll, which still needs the manager, and before the object is
        // destroyed, so the context is not left pointing at a dead one.
        SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
        ScriptingFixture::TearDown();
    }
    // One frame: last frame's edges cleared, the shell's poll, then the frame's input.
    void Poll()
    {
        m_Input->InputEndFrame();
        OrreryUpdateJoystickData();
        m_Input->ProcessInput();
    }
    // Reads the held state, not the edge. "joystick 2 button 14" names one controller, "joystick
    // button 14" is down when any controller holds it.
    bool Key(const char* name) { return m_Input->GetKey(StringToKey(core::string(name))); }
    float Axis(int joystick, int axis) { return m_Input->GetJoystickPosition(joystick, axis); }

    InputManager* m_Input = nullptr;
};

TEST_F(JoystickInputTest, ButtonsReachTheirJoystickAndTheAnyControllerKey)
{
    // Joystick numbers start at 1 in order of connection, so "second" is joystick 2. The idle
    // first controller shows that input is not credited to the wrong one.
    GCController::connect("first", true, false);
    std::shared_ptr<GCController> second = GCController::connect("second", true, false);
    second->extendedGamepad()->buttonA.setValue(1);
    second->extendedGamepad()->leftThumbstick.setValue(0.5f, 0.25f);
    Poll();
    EXPECT_TRUE(Key("joystick button 14")) << "A on any controller";
    EXPECT_TRUE(Key("joystick 2 button 14"));
    EXPECT_FALSE(Key("joystick 1 button 14"));
    EXPECT_FLOAT_EQ(Axis(2, 14), 1.0f) << "the button's analogue value on its own axis";
    EXPECT_FLOAT_EQ(Axis(2, 0), 0.5f);
    EXPECT_FLOAT_EQ(Axis(2, 1), -0.25f) << "stick y is negated";

    second->extendedGamepad()->buttonA.setValue(0);
    Poll();
    EXPECT_FALSE(Key("joystick button 14"));
    EXPECT_FALSE(Key("joystick 2 button 14"));
}

TEST_F(JoystickInputTest, PauseTogglesAndOnlyTheFirstFourControllersHaveIt)
{
    std::vector<std::shared_ptr<GCController>> controllers;
    for (const char* id : {"c1", "c2", "c3", "c4", "c5"})
        controllers.push_back(GCController::connect(id, false, false));
    Poll(); // installs the pause handlers
    // Each press flips a pending state that the next poll reads: one press leaves joystick 1 down,
    // two bring joystick 2 back to up.
    controllers[0]->pressPause();
    controllers[1]->pressPause();
    controllers[1]->pressPause(); // twice before the poll: released
    controllers[4]->pressPause();
    // Button B proves that the fifth controller is polled at all, so its missing pause is not just
    // a controller being ignored.
    controllers[4]->gamepad()->buttonB.setValue(1);
    Poll();
    EXPECT_TRUE(Key("joystick 1 button 0"));
    EXPECT_FALSE(Key("joystick 2 button 0"));
    EXPECT_FALSE(Key("joystick 5 button 0")) << "a fifth controller has no pause";
    EXPECT_TRUE(Key("joystick 5 button 13"));
    Poll();
    EXPECT_FALSE(Key("joystick 1 button 0")) << "one press is one frame";
}

TEST_F(JoystickInputTest, ProfilesAndMotionTakeTheirAxes)
{
    // The two flags choose the extended profile and motion: "pad" has neither and is driven
    // through gamepad(), "motion" has both.
    std::shared_ptr<GCController> pad = GCController::connect("pad", false, false);
    std::shared_ptr<GCController> motion = GCController::connect("motion", true, true);
    // Left and up. The x of -1 arrives on axis 0 as it is, the y of 1 is negated to -1 on axis 1,
    // and the same push also holds buttons 7 and 4.
    pad->gamepad()->dpad.setValue(-1, 1);
    // X also writes its value of 1 to axis 15, where gravity x lands later in the same poll. The
    // key stays down while the axis ends at 0.25.
    motion->extendedGamepad()->buttonX.setValue(1);
    motion->motion()->gravity = CMAcceleration{0.25, -1, 0};
    motion->motion()->attitude = CMQuaternion{0, 0, 0.6, 0.8};
    Poll();
    EXPECT_FLOAT_EQ(Axis(1, 0), -1.0f) << "a gamepad's d-pad is its stick";
    EXPECT_FLOAT_EQ(Axis(1, 1), -1.0f);
    EXPECT_TRUE(Key("joystick 1 button 4")) << "d-pad up";
    EXPECT_TRUE(Key("joystick 1 button 7")) << "d-pad left";
    for (int axis : {2, 3, 10, 11})
        EXPECT_EQ(Axis(1, axis), 0.0f) << axis;
    EXPECT_TRUE(Key("joystick 2 button 15"));
    EXPECT_FLOAT_EQ(Axis(2, 15), 0.25f) << "motion after the buttons: gravity x, not X";
    EXPECT_FLOAT_EQ(Axis(2, 16), -1.0f);
    EXPECT_FLOAT_EQ(Axis(2, 26), 0.6f);
    EXPECT_FLOAT_EQ(Axis(2, 27), 0.8f);

    // A motion profile without attitude derives it from gravity: straight down is no rotation.
    motion->motion()->hasAttitudeAndRotationRate = false;
    motion->motion()->gravity = CMAcceleration{0, 0, -1};
    Poll();
    // Axes 24 to 27 carry the attitude as x, y, z, w, so no rotation reads as w = 1 and x = 0. The
    // attitude set earlier had w = 0.8, so a 1 here cannot come from it.
    EXPECT_NEAR(Axis(2, 27), 1.0f, 1e-6f);
    EXPECT_NEAR(Axis(2, 24), 0.0f, 1e-6f);
}

TEST_F(JoystickInputTest, ControllersThatVanishOrAFrameworkThatIsMissingReportNothing)
{
    std::shared_ptr<GCController> c = GCController::connect("gone", true, false);
    c->extendedGamepad()->buttonY.setValue(1);
    Poll();
    // Asserted because the checks after the disconnect would also pass if the button had never
    // been down.
    ASSERT_TRUE(Key("joystick button 12"));
    // The test still holds c with Y pressed, so the release must come from the controller leaving
    // the list, not from its destruction or a changed value.
    GCController::disconnect("gone");
    Poll();
    EXPECT_FALSE(Key("joystick button 12")) << "the any-controller keys are released every poll";
    EXPECT_FALSE(Key("joystick 1 button 12")) << "a vanished controller's buttons are let go";

    // Y is held on a connected controller before the framework goes away, so the keys stay up only
    // because the poll reads no controllers.
    GCController::connect("again", true, false)->extendedGamepad()->buttonY.setValue(1);
    GCController::setFrameworkAvailable(false);
    Poll();
    EXPECT_FALSE(Key("joystick button 12"));
    EXPECT_FALSE(Key("joystick 1 button 12"));
    EXPECT_EQ(GCController::controllers(), nullptr);
}
} // namespace joystick_input_tests
