/*
 * Tests the input manager from reported key, mouse and joystick state through to the answers of
 * the named queries, and its axes through the serialization paths. Each test gets a newly produced
 * manager holding the default axes, and many replace them with a single axis to isolate one rule.
 * The usual path is to report state, run UpdateAxes or ProcessInput, read the result, and then
 * call InputEndFrame to drop the edges. Buttons are mostly written as key names, so the tests
 * depend on the key-name map being filled before they run. The last fixture also borrows the
 * manager's context slot and puts the earlier content back.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputInjection.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Serialize/GenerateTypeTreeTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace input_manager_tests
{
// At a gravity or sensitivity of 3, one such frame moves a key axis by 3 / 60 = 0.05, the step
// behind most expected values below.
constexpr float kFrame = 1.0f / 60.0f;

// Gives 0 for "" and for an unknown name, which lets the tables below write "" for a button that
// is not set.
int Key(const char* name)
{
    return StringToKey(core::string(name));
}

core::string Name(const char* text)
{
    return core::string(text);
}

class InputManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Input = Object::Produce<InputManager>();
        ASSERT_NE(nullptr, m_Input);
    }
    void TearDown() override { DestroySingleObject(m_Input); }

    // A key axis alone in the manager, so that queries see only it.
    InputAxis& OnlyAxis(const char* name)
    {
        // The reference returned here points into the array, so it holds only until the axes are
        // cleared or the array grows.
        m_Input->GetAxes().clear();
        return m_Input->GetAxes().emplace_back(Name(name));
    }
    // Calls UpdateAxes directly, so the time step is the one passed in and not the time manager's.
    // Row 0 of the joystick table is not rebuilt on this path; tests that need the combined row
    // call ProcessInput.
    void Frame(float deltaTime = kFrame)
    {
        m_Input->UpdateAxes(deltaTime);
        m_Input->InputEndFrame();
    }

    InputManager* m_Input = nullptr;
};

TEST_F(InputManagerTest, TypeRegistration)
{
    EXPECT_EQ(13, TypeOf<InputManager>()->GetPersistentTypeID());
    EXPECT_TRUE(TypeOf<InputManager>()->IsDerivedFrom(TypeOf<GlobalGameManager>()));
    EXPECT_STREQ("InputManager", m_Input->GetName());
}

TEST_F(InputManagerTest, DefaultAxes)
{
    struct Row
    {
        const char* name;
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity;
        float dead;
        float sensitivity;
        bool snap;
        bool invert;
        int axis;
    };
    // Order matters as well as content: other tests reach axes by index, such as 0 for the key
    // "Horizontal" and 5 for the key "Jump". The first 15 rows are the default axes and the last
    // three are the ones AddGUIAxes appends. A repeated name is intended, since a query combines
    // the axes that share it.
    const Row rows[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false, 0},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false, 0},
    };
    const dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    // Must stop the test on a mismatch, because the loop indexes rows by the number of axes.
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), axes.size());
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const Row& row = rows[i];
        const InputAxis& axis = axes[i];
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " " << row.name);
        EXPECT_STREQ(row.name, axis.GetName().c_str());
        EXPECT_EQ(InputAxisNameHash(Name(row.name)), axis.GetNameHash());
        EXPECT_EQ(row.type, axis.type);
        EXPECT_EQ(Key(row.positive), axis.positiveButton);
        EXPECT_EQ(Key(row.negative), axis.negativeButton);
        EXPECT_EQ(Key(row.altPositive), axis.altPositiveButton);
        EXPECT_EQ(Key(row.altNegative), axis.altNegativeButton);
        EXPECT_EQ(row.gravity, axis.gravity);
        EXPECT_EQ(row.dead, axis.dead);
        EXPECT_EQ(row.sensitivity, axis.sensitivity);
        EXPECT_EQ(row.snap, axis.snap);
        EXPECT_EQ(row.invert, axis.invert);
        EXPECT_EQ(row.axis, axis.axis);
        EXPECT_EQ(0, axis.joyNum);
        EXPECT_TRUE(axis.descriptiveName.empty());
        EXPECT_TRUE(axis.descriptiveNegativeName.empty());
    }
    // The real buttons, not "no key", came out of the name map.
    EXPECT_EQ(275, axes[0].positiveButton);
    EXPECT_EQ(323, axes[2].altPositiveButton);
}

TEST_F(InputManagerTest, NameHashIsFnv1a)
{
    // With no bytes to mix in, the hash stays at its starting value. For "a" (0x61) the exclusive
    // or gives 0x811C9DA4, and multiplying by 0x01000193 modulo 2^32 gives 0xE40C292C.
    EXPECT_EQ(0x811C9DC5u, InputAxisNameHash(core::string()));
    EXPECT_EQ(0xE40C292Cu, InputAxisNameHash(Name("a")));
    EXPECT_EQ(0xBF9CF968u, InputAxisNameHash(Name("foobar")));
}

// One update of one key axis from a given value.
TEST_F(InputManagerTest, KeyAxisUpdateRules)
{
    struct Case
    {
        const char* what;
        float gravity;
        float sensitivity;
        bool snap;
        bool invert;
        float value; // stored before the update
        bool positive;
        bool negative;
        float expectedValue;
        float expectedRaw;
    };
    // Sensitivity and gravity are both worth 0.05 per update here. Without snap, -0.6 with the
    // positive key held gains both and reaches -0.5. From -0.02 the expected 0.03 fixes the order:
    // sensitivity is added first, and gravity then no longer applies because the value has passed
    // 0. In the inverted case the stored -0.3 is taken as 0.3, grows to 0.35 and is stored as
    // -0.35; taken as it stands, it would have snapped to 0.
    const Case cases[] = {
        {"positive from 0", 3, 3, true, false, 0.0f, true, false, 0.05f, 1},
        {"positive clamps at 1", 3, 3, true, false, 0.98f, true, false, 1.0f, 1},
        {"positive snaps a negative value to 0", 3, 3, true, false, -0.6f, true, false, 0.0f, 1},
        {"positive without snap adds gravity below 0", 3, 3, false, false, -0.6f, true, false, -0.5f, 1},
        {"positive without snap: no gravity once at or above 0", 3, 3, false, false, -0.02f, true, false, 0.03f, 1},
        {"negative from 0", 3, 3, true, false, 0.0f, false, true, -0.05f, -1},
        {"negative clamps at -1", 3, 3, true, false, -0.98f, false, true, -1.0f, -1},
        {"negative snaps a positive value to 0", 3, 3, true, false, 0.6f, false, true, 0.0f, -1},
        {"negative without snap subtracts gravity above 0", 3, 3, false, false, 0.6f, false, true, 0.5f, -1},
        {"both held: value frozen, raw 0", 3, 3, true, false, 0.4f, true, true, 0.4f, 0},
        {"neither: gravity toward 0", 3, 3, true, false, 0.6f, false, false, 0.55f, 0},
        {"neither: gravity from below", 3, 3, true, false, -0.6f, false, false, -0.55f, 0},
        {"neither: gravity stops at 0", 3, 3, true, false, -0.02f, false, false, 0.0f, 0},
        {"neither: no gravity", 0, 3, true, false, 0.6f, false, false, 0.6f, 0},
        {"inverted: stored value and raw are negated", 3, 3, true, true, -0.3f, true, false, -0.35f, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Keys held by the previous case would otherwise count in this one. It has to come before
        // the axis is set up, since it also zeroes the values of the axes present.
        m_Input->ResetInputAxes();
        InputAxis& axis = OnlyAxis("Test");
        axis.positiveButton = Key("right");
        axis.negativeButton = Key("left");
        axis.altNegativeButton = Key("a");
        axis.gravity = c.gravity;
        axis.sensitivity = c.sensitivity;
        axis.snap = c.snap;
        axis.invert = c.invert;
        axis.value = c.value;
        axis.rawValue = 0.7f; // always rewritten
        if (c.positive)
            m_Input->SetKeyState(Key("right"), true);
        // The negative direction is pressed through the alternative button and the positive one
        // through the main button, so the cases cover both kinds of binding.
        if (c.negative)
            m_Input->SetKeyState(Key("a"), true);
        m_Input->UpdateAxes(kFrame);
        EXPECT_NEAR(c.expectedValue, axis.value, 1e-6f);
        EXPECT_EQ(c.expectedRaw, axis.rawValue);
    }
}

TEST_F(InputManagerTest, JoystickAxisDeadZoneAndClamp)
{
    struct Case
    {
        float position;
        float sensitivity;
        float dead;
        bool invert;
        float expectedValue;
        float expectedRaw;
    };
    // The expected value is the scaled position with the dead zone taken off and the rest
    // stretched back over 0 to 1: 0.595 gives (0.595 - 0.19) / 0.81 = 0.5. A position of 2 would
    // give 1.81 / 0.81, about 2.23, and is clamped to 1. The raw value skips sensitivity, dead
    // zone and clamp, so it stays 2, but inversion does flip its sign.
    const Case cases[] = {
        {0.1f, 1, 0.19f, false, 0.0f, 0.1f},
        {0.19f, 1, 0.19f, false, 0.0f, 0.19f}, // exactly the dead zone
        {-0.19f, 1, 0.19f, false, 0.0f, -0.19f},
        {0.595f, 1, 0.19f, false, 0.5f, 0.595f},
        {-0.595f, 1, 0.19f, false, -0.5f, -0.595f},
        {2.0f, 1, 0.19f, false, 1.0f, 2.0f},
        {-2.0f, 1, 0.19f, false, -1.0f, -2.0f},
        {0.3f, 2, 0.19f, false, (0.6f - 0.19f) / 0.81f, 0.3f}, // sensitivity scales before the dead zone
        {0.5f, 1, 0.19f, true, -(0.31f / 0.81f), -0.5f},       // the inverted default "Vertical"
        {1.0f, 1, 1.0f, false, 0.0f, 1.0f},                    // a dead zone of 1 covers everything
        {1.0f, 1, 1.5f, false, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " dead " << c.dead);
        InputAxis& axis = OnlyAxis("Stick");
        axis.type = InputAxis::kJoystickAxis;
        axis.joyNum = 3;
        axis.axis = 5;
        axis.sensitivity = c.sensitivity;
        axis.dead = c.dead;
        axis.invert = c.invert;
        // The axis names joystick 3, so it reads row 3 directly and needs no ProcessInput to
        // combine the rows first.
        m_Input->SetJoystickPosition(3, 5, c.position);
        m_Input->UpdateAxes(kFrame);
        // With a dead zone of 1 the divisor 1 - dead is 0, and a full deflection would compute 0 /
        // 0. The check names that failure apart from an ordinary wrong value.
        EXPECT_FALSE(std::isnan(axis.value));
        EXPECT_NEAR(c.expectedValue, axis.value, 1e-5f);
        EXPECT_NEAR(c.expectedRaw, axis.rawValue, 1e-6f);
    }
}

TEST_F(InputManagerTest, MouseAxisReadsItsComponentUnclamped)
{
    // The components are x, y, horizontal scroll and vertical scroll, while axis numbers 2 and 3
    // mean vertical and horizontal. The two scroll entries therefore cross over: axis 2 reads 40
    // and axis 3 reads 30.
    m_Input->SetMouseDelta(Vector4f(10, 20, 30, 40));
    // axis 0 x, 1 y, 3 horizontal scroll, anything else vertical scroll.
    const std::pair<int, float> cases[] = {{0, 10}, {1, 20}, {2, 40}, {3, 30}, {7, 40}, {-1, 40}};
    for (const auto& c : cases)
    {
        InputAxis& axis = OnlyAxis("Mouse");
        axis.type = InputAxis::kMouseMovement;
        axis.axis = c.first;
        axis.sensitivity = 0.5f;
        // A dead zone is set to show that mouse axes ignore it: a motion of 10 at sensitivity 0.5
        // gives exactly 5, neither reduced nor clamped to 1.
        axis.dead = 0.19f;
        // Only UpdateAxes runs in the loop. InputEndFrame would clear the mouse delta, and the
        // later cases would read 0.
        m_Input->UpdateAxes(kFrame);
        EXPECT_EQ(c.second, axis.rawValue) << c.first;
        EXPECT_EQ(c.second * 0.5f, axis.value) << c.first;
    }
    EXPECT_EQ(30, m_Input->GetMouseScrollDelta().x);
    EXPECT_EQ(40, m_Input->GetMouseScrollDelta().y);
}

TEST_F(InputManagerTest, UnknownAxisTypeIsLeftUntouched)
{
    InputAxis& axis = OnlyAxis("Odd");
    // The type is a plain integer that is also read from records, so it can hold a number outside
    // the three enumerators. An update must then keep both values as they were.
    axis.type = 7;
    axis.value = 0.25f;
    axis.rawValue = 0.5f;
    m_Input->UpdateAxes(kFrame);
    EXPECT_EQ(0.25f, axis.value);
    EXPECT_EQ(0.5f, axis.rawValue);
}

TEST_F(InputManagerTest, HoldingAndReleasingRightOnTheDefaultHorizontalAxis)
{
    const InputAxis& horizontal = m_Input->GetAxes()[0];
    m_Input->SetKeyState(Key("right"), true);
    // Twenty steps of 0.05 climb from 0 to 1. The additions round, so the climb is compared with a
    // tolerance; the five extra frames let the clamp settle on exactly 1.
    for (int frame = 1; frame <= 20; ++frame)
    {
        Frame();
        EXPECT_NEAR(0.05f * float(frame), horizontal.value, 1e-5f) << frame;
    }
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(1.0f, horizontal.value);

    m_Input->SetKeyState(Key("right"), false);
    // Stops one step short of 0, where 1 - 19 * 0.05 = 0.05 is left. The frames after it show that
    // gravity halts at exactly 0 and does not swing the axis to the negative side.
    for (int frame = 1; frame <= 19; ++frame)
    {
        Frame();
        EXPECT_NEAR(1.0f - 0.05f * float(frame), horizontal.value, 1e-5f) << frame;
    }
    for (int frame = 0; frame < 5; ++frame)
        Frame();
    EXPECT_EQ(0.0f, horizontal.value);
}

TEST_F(InputManagerTest, KeyEdgesAcrossFrames)
{
    const int space = Key("space");
    m_Input->SetKeyState(space, true);
    m_Input->SetKeyState(space, true); // a repeated report makes no second edge
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKey(space));
    EXPECT_FALSE(m_Input->GetKeyUp(space));

    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKey(space));
    // The down bit was cleared at the end of the frame but the held bit was not, and the held bit
    // is what keeps this report from making a new edge.
    m_Input->SetKeyState(space, true);
    EXPECT_FALSE(m_Input->GetKeyDown(space));

    m_Input->InputEndFrame();
    m_Input->SetKeyState(space, false);
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    EXPECT_FALSE(m_Input->GetKey(space));
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetKeyUp(space));

    // Pressed and released within one frame: both edges, held for that frame only.
    m_Input->SetKeyState(space, true);
    // GetKey also looks at the down edge, so a tap shorter than a frame is still seen as held
    // until InputEndFrame. Without that, code polling GetKey once per frame would miss it.
    m_Input->SetKeyState(space, false);
    EXPECT_TRUE(m_Input->GetKeyDown(space));
    EXPECT_TRUE(m_Input->GetKeyUp(space));
    EXPECT_TRUE(m_Input->GetKey(space));
    m_Input->InputEndFrame();
    EXPECT_FALSE(m_Input->GetKey(space));

    // Releasing a key that was never held makes no edge.
    m_Input->SetKeyState(Key("tab"), false);
    EXPECT_FALSE(m_Input->GetKeyUp(Key("tab")));
}

TEST_F(InputManagerTest, CodesWithoutABitAreIgnored)
{
    // These sit around the valid range of 1 to 669: 670 is the first code past the end, and a
    // negative code would turn into a huge bit index if it were not turned away first.
    for (int code : {-1, 0, 670, 100000})
    {
        m_Input->SetKeyState(code, true);
        EXPECT_FALSE(m_Input->GetKey(code)) << code;
        EXPECT_FALSE(m_Input->GetKeyDown(code)) << code;
    }
    // Code 0 stands for an empty button: it must not press "Jump", whose other buttons are 0.
    EXPECT_FALSE(m_Input->GetButtonDown(Name("Jump")));
    m_Input->UpdateAxes(kFrame);
    // Index 5 is the key axis "Jump", bound to "space" alone. A raw value of 1 or -1 here would
    // mean that one of its empty buttons had matched code 0.
    EXPECT_EQ(0.0f, m_Input->GetAxes()[5].rawValue);
}

TEST_F(InputManagerTest, MouseButtonsAreKeyCodes323To329)
{
    m_Input->SetKeyState(kKeyMouse0 + 2, true);
    EXPECT_TRUE(m_Input->GetMouseButton(2));
    EXPECT_TRUE(m_Input->GetMouseButtonDown(2));
    EXPECT_FALSE(m_Input->GetMouseButton(1));
    // Code 323 + 7 = 330 is now held, so the range check on the button number is the only thing
    // that keeps GetMouseButton(7) from answering true.
    m_Input->SetKeyState(kKeyMouse0 + 7, true); // "joystick button 0", not a mouse button
    EXPECT_FALSE(m_Input->GetMouseButton(7));
    EXPECT_FALSE(m_Input->GetMouseButton(-1));
    m_Input->InputEndFrame();
    m_Input->SetKeyState(kKeyMouse0 + 2, false);
    EXPECT_TRUE(m_Input->GetMouseButtonUp(2));
}

TEST_F(InputManagerTest, GetButtonDownByName)
{
    // The three keys reach "Fire1" by different routes: "left ctrl" and "mouse 0" are the main and
    // alternative buttons of its first axis, and "joystick button 0" belongs to a second axis of
    // the same name.
    for (const char* key : {"mouse 0", "left ctrl", "joystick button 0"})
    {
        SCOPED_TRACE(key);
        m_Input->ResetInputAxes();
        m_Input->SetKeyState(Key(key), true);
        EXPECT_TRUE(m_Input->GetButtonDown(Name("Fire1")));
        EXPECT_FALSE(m_Input->GetButtonDown(Name("Fire2")));
        m_Input->InputEndFrame();
        // Still held, but it went down in an earlier frame.
        EXPECT_FALSE(m_Input->GetButtonDown(Name("Fire1")));
    }
    // A negative button counts too; only key axes answer; names are exact.
    m_Input->SetKeyState(Key("left"), true);
    EXPECT_TRUE(m_Input->GetButtonDown(Name("Horizontal")));
    EXPECT_FALSE(m_Input->GetButtonDown(Name("horizontal")));
    EXPECT_FALSE(m_Input->GetButtonDown(Name("Fire4")));
    EXPECT_FALSE(m_Input->GetButtonDown(core::string()));
    // "joystick button 0" is also bound to "Submit" and is still held from the loop, but its edge
    // has ended. The answer can only come from this press of "return".
    m_Input->SetKeyState(Key("return"), true);
    EXPECT_TRUE(m_Input->GetButtonDown(Name("Submit")));
}

TEST_F(InputManagerTest, GetAxisRawPicksTheLargestMagnitudeAmongAxesOfTheName)
{
    // Default "Horizontal": the key axis (raw) and the joystick axis (processed value).
    m_Input->SetJoystickPosition(1, 0, 0.4f);
    m_Input->SetKeyState(Key("left"), true);
    // The default joystick axes listen to all joysticks, that is to row 0. ProcessInput fills that
    // row from joystick 1, whereas UpdateAxes alone would leave them at 0. The key axis reads -1,
    // which outweighs the stick's (0.4 - 0.19) / 0.81, about 0.26.
    m_Input->ProcessInput();
    EXPECT_EQ(-1.0f, m_Input->GetAxisRaw(Name("Horizontal")));

    m_Input->SetKeyState(Key("left"), false);
    m_Input->InputEndFrame();
    // With the key released its raw value drops to 0 at once, whatever its smoothed value still
    // is, so the stick now has the larger magnitude.
    m_Input->ProcessInput();
    EXPECT_NEAR((0.4f - 0.19f) / 0.81f, m_Input->GetAxisRaw(Name("Horizontal")), 1e-5f);

    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(Name("Steering")));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(core::string()));

    // Equal magnitudes: the first axis keeps the choice.
    m_Input->GetAxes().clear();
    InputAxis& first = m_Input->GetAxes().emplace_back(Name("Tie"));
    first.type = InputAxis::kMouseMovement;
    first.value = 0.5f;
    // Appending may move the array, so the fields of the first axis are set before this and its
    // reference is not used afterwards.
    InputAxis& second = m_Input->GetAxes().emplace_back(Name("Tie"));
    second.type = InputAxis::kMouseMovement;
    second.value = -0.5f;
    // Mouse axes answer with their processed value; rawValue is never set here. A comparison that
    // let an equal magnitude replace the earlier one would return -0.5.
    EXPECT_EQ(0.5f, m_Input->GetAxisRaw(Name("Tie")));
}

// The named queries go through an index of the axes by name; whatever it holds,
// they must answer as a scan of the axes would.
TEST_F(InputManagerTest, NamedQueriesFollowTheAxesWhateverTheIndexHolds)
{
    // These two names have the same key in the index.
    const char* kTwinA = "Axis212127";
    const char* kTwinB = "Axis239412";
    m_Input->GetAxes().clear();
    const struct
    {
        const char* name;
        float value;
    } kAxes[] = {{kTwinA, 0.25f}, {kTwinB, -0.75f}, {kTwinA, -0.5f}, {"Other", 0.125f}};
    for (const auto& entry : kAxes)
    {
        InputAxis& axis = m_Input->GetAxes().emplace_back(Name(entry.name));
        axis.type = InputAxis::kMouseMovement;
        axis.value = entry.value;
    }
    // Axes 0 and 2 carry this name with 0.25 and -0.5, so the larger magnitude wins with its sign.
    // The other twin at index 1 shares the index key, so names must still be compared, or its
    // -0.75 would leak in.
    EXPECT_EQ(-0.5f, m_Input->GetAxisRaw(Name(kTwinA)));
    EXPECT_EQ(-0.75f, m_Input->GetAxisRaw(Name(kTwinB)));
    EXPECT_EQ(0.125f, m_Input->GetAxisRaw(Name("Other")));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(Name("Axis212128")));

    // A rename, in place or through a copy over an axis, is seen at once.
    m_Input->GetAxes()[1].SetName(Name(kTwinA));
    // Three axes now share the name, with 0.25, -0.75 and -0.5. The name that was given up has no
    // axis left and must read 0, not the old entry.
    EXPECT_EQ(-0.75f, m_Input->GetAxisRaw(Name(kTwinA)));
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(Name(kTwinB)));
    // The array keeps its address and size here, so only the name-change counter, raised by the
    // copy, tells the index that it is out of date.
    m_Input->GetAxes()[0] = m_Input->GetAxes()[3];
    EXPECT_EQ(0.125f, m_Input->GetAxisRaw(Name("Other")));
    // With the original silenced, 0.125 can only come from its copy at index 0. Writing a value
    // does not mark the index as changed, so queries must read values from the axes themselves.
    m_Input->GetAxes()[3].value = 0.0f;
    EXPECT_EQ(0.125f, m_Input->GetAxisRaw(Name("Other")));

    // More distinct names than the index has slots.
    m_Input->GetAxes().clear();
    // The index has 64 slots, so 70 different names cannot all fit, and queries must still find
    // each one. The values start at 1 so that a found axis is never confused with the 0 given for
    // an unknown name.
    for (int i = 0; i < 70; ++i)
    {
        InputAxis& axis = m_Input->GetAxes().emplace_back(Name(("Many" + std::to_string(i)).c_str()));
        axis.type = InputAxis::kMouseMovement;
        axis.value = float(i + 1);
    }
    // Picks names from both ends and from either side of the 64-slot limit.
    for (int i : {0, 31, 63, 64, 69})
        EXPECT_EQ(float(i + 1), m_Input->GetAxisRaw(Name(("Many" + std::to_string(i)).c_str()))) << i;
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(Name("Many70")));

    // Another thread scans the axes itself.
    m_Input->GetAxes().resize_initialized(2);
    float fromThread = -1.0f;
    // The thread is joined before the manager is used again, so two threads never touch the axes
    // at once. Starting from -1 makes a query that never ran visible.
    std::thread reader([&] { fromThread = m_Input->GetAxisRaw(Name("Many1")); });
    reader.join();
    EXPECT_EQ(2.0f, fromThread);
    EXPECT_EQ(2.0f, m_Input->GetAxisRaw(Name("Many1")));
    // The axis was dropped when the array shrank to two, so an index left from the longer array
    // would point past its end.
    EXPECT_EQ(0.0f, m_Input->GetAxisRaw(Name("Many2")));
}

TEST_F(InputManagerTest, ProcessInputCombinesJoysticksIntoRowZero)
{
    // If row 0 took part in its own rebuild, this 0.9 would beat the real joysticks and stay there
    // in later frames. The comparison is by magnitude with the sign kept, so joystick 2 wins at
    // -0.5 over joystick 1 at 0.3.
    m_Input->SetJoystickPosition(0, 0, 0.9f); // stale: row 0 is rebuilt
    m_Input->SetJoystickPosition(1, 0, 0.3f);
    m_Input->SetJoystickPosition(2, 0, -0.5f);
    m_Input->SetJoystickPosition(3, 0, 0.5f); // a tie: the lower row wins
    // The last row and last axis of the table, so a loop that stopped one short would leave 0
    // here.
    m_Input->SetJoystickPosition(16, 27, -0.25f);
    m_Input->ProcessInput();
    EXPECT_EQ(-0.5f, m_Input->GetJoystickPosition(0, 0));
    EXPECT_EQ(-0.25f, m_Input->GetJoystickPosition(0, 27));
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(0, 1));

    // Outside the 17 x 28 table: writes ignored, reads 0.
    m_Input->SetJoystickPosition(17, 0, 1.0f);
    // Each index needs its own bound: in the contiguous table, axis 28 of row 1 would be axis 0 of
    // row 2.
    m_Input->SetJoystickPosition(1, 28, 1.0f);
    m_Input->SetJoystickPosition(-1, 0, 1.0f);
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(17, 0));
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(1, 28));
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(-1, -1));
}

TEST_F(InputManagerTest, ResetInputAxesForgetsEverything)
{
    m_Input->SetKeyState(Key("right"), true);
    m_Input->SetJoystickPosition(4, 2, 0.8f);
    m_Input->SetMouseDelta(Vector4f(1, 2, 3, 4));
    m_Input->UpdateAxes(kFrame);
    // Makes sure there is something to forget, or the zeros checked below would prove nothing.
    ASSERT_NE(0.0f, m_Input->GetAxes()[0].value);

    // Goes through the hook that runs after loading, so it also shows that loading a record drops
    // the input state.
    m_Input->CheckConsistency();
    EXPECT_FALSE(m_Input->GetKey(Key("right"))); // until the platform reports it again
    EXPECT_EQ(0.0f, m_Input->GetJoystickPosition(4, 2));
    EXPECT_EQ(0.0f, m_Input->GetMouseDelta().w);
    for (const InputAxis& axis : m_Input->GetAxes())
    {
        EXPECT_EQ(0.0f, axis.value);
        EXPECT_EQ(0.0f, axis.rawValue);
    }
    m_Input->SetKeyState(Key("right"), true);
    // The held bit was cleared too, so a key that is still down counts as a new press when it is
    // next reported.
    EXPECT_TRUE(m_Input->GetKeyDown(Key("right")));
}

TEST_F(InputManagerTest, InputEndFrameClearsEdgesAndMouseDeltaOnly)
{
    m_Input->SetKeyState(Key("a"), true);
    m_Input->SetMouseDelta(Vector4f(1, 2, 3, 4));
    m_Input->SetMousePosition(Vector2f(5, 6));
    m_Input->InputEndFrame();
    // Held keys and the pointer position carry over between frames because they are states; edges
    // and motion belong to a single frame.
    EXPECT_TRUE(m_Input->GetKey(Key("a")));
    EXPECT_EQ(0.0f, m_Input->GetMouseDelta().x);
    EXPECT_EQ(0.0f, m_Input->GetMouseDelta().z);
    EXPECT_EQ(6.0f, m_Input->GetMousePosition().y);
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultAxes)
{
    OnlyAxis("Custom");
    m_Input->SetCompositionString(Name("kana"));
    m_Input->Reset();
    EXPECT_EQ(18u, m_Input->GetAxes().size());
    EXPECT_STREQ("Horizontal", m_Input->GetAxes()[0].GetName().c_str());
    EXPECT_TRUE(m_Input->GetCompositionString().empty());
}

// A manager with one fully set axis, written in the binary layout.
TEST_F(InputManagerTest, BinaryLayoutOfTheRecord)
{
    InputAxis& axis = OnlyAxis("Go");
    axis.descriptiveName = Name("ab");
    axis.positiveButton = Key("up");
    // Code 65 has no entry in the name table, and buttons are stored by name. The code itself is
    // therefore lost in the record and would read back as 0.
    axis.negativeButton = 65; // unnamed: written as ""
    axis.gravity = 2;
    axis.dead = 0.5f;
    axis.sensitivity = 4;
    axis.snap = true;
    axis.invert = false;
    axis.type = 2;
    axis.axis = 7;
    axis.joyNum = 3;

    std::vector<uint8_t> expected;
    auto int32 = [&](int32_t v)
    {
        uint8_t b[4];
        memcpy(b, &v, 4);
        expected.insert(expected.end(), b, b + 4);
    };
    auto real = [&](float v)
    {
        uint8_t b[4];
        memcpy(b, &v, 4);
        expected.insert(expected.end(), b, b + 4);
    };
    // A string is its length, its bytes and then zeros up to a multiple of 4: "Go" takes 4 + 2 + 2
    // = 8 bytes. The padding is measured from the start of the buffer, which works because the
    // record starts there.
    auto text = [&](const char* s)
    {
        int32(int32_t(strlen(s)));
        expected.insert(expected.end(), s, s + strlen(s));
        while (expected.size() % 4 != 0)
            expected.push_back(0);
    };
    // The count comes first, so the base class adds no bytes ahead of it. The order below is the
    // order of the calls in InputAxis::Transfer, where the negative button precedes the positive
    // one; changing it would break existing records.
    int32(1);              // m_Axes count
    text("Go");            // m_Name
    text("ab");            // descriptiveName
    text("");              // descriptiveNegativeName
    text("");              // negativeButton
    text("up");            // positiveButton
    text("");              // altNegativeButton
    text("");              // altPositiveButton
    real(2);               // gravity
    real(0.5f);            // dead
    real(4);               // sensitivity
    expected.push_back(1); // snap
    expected.push_back(0); // invert
    // The two flags take one byte each, and the Align call after them pads to 4 so that the
    // integers start on a boundary. The axis's current value and raw value are run-time state and
    // do not appear.
    expected.push_back(0);
    expected.push_back(0);
    int32(2); // type
    int32(7); // axis
    int32(3); // joyNum

    EXPECT_EQ(expected, transfer_test_support::WriteObject(*m_Input));
}

TEST_F(InputManagerTest, StreamedBinaryRoundTrip)
{
    InputAxis& custom = m_Input->GetAxes().emplace_back(Name("Custom Axis"));
    custom.descriptiveName = Name("Forward");
    custom.descriptiveNegativeName = Name("Back");
    // The four names come from different parts of the key table, with codes 669, 202, 268 and 329;
    // the first is the highest code there is.
    custom.positiveButton = Key("joystick 16 button 19");
    custom.negativeButton = Key("world 42");
    custom.altPositiveButton = Key("[*]");
    custom.altNegativeButton = Key("mouse 6");
    custom.gravity = 1.5f;
    custom.dead = 0.25f;
    custom.sensitivity = 7;
    custom.snap = true;
    custom.invert = true;
    custom.type = 2;
    custom.axis = 27;
    custom.joyNum = 16;
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*m_Input);

    InputManager* read = Object::Produce<InputManager>();
    ASSERT_NE(nullptr, read);
    // Without this the new manager would hold its own default axes, and a field the reader skipped
    // could still match by luck.
    read->GetAxes().clear();
    // The number of bytes consumed must equal the number written, which catches a read and a write
    // that disagree on layout even where the values look right.
    EXPECT_EQ(bytes.size(), transfer_test_support::ReadObject(*read, bytes));

    const dynamic_array<InputAxis>& a = m_Input->GetAxes();
    const dynamic_array<InputAxis>& b = read->GetAxes();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].GetName(), b[i].GetName());
        EXPECT_EQ(a[i].GetNameHash(), b[i].GetNameHash());
        EXPECT_EQ(a[i].descriptiveName, b[i].descriptiveName);
        EXPECT_EQ(a[i].descriptiveNegativeName, b[i].descriptiveNegativeName);
        EXPECT_EQ(a[i].positiveButton, b[i].positiveButton);
        EXPECT_EQ(a[i].negativeButton, b[i].negativeButton);
        EXPECT_EQ(a[i].altPositiveButton, b[i].altPositiveButton);
        EXPECT_EQ(a[i].altNegativeButton, b[i].altNegativeButton);
        EXPECT_EQ(a[i].gravity, b[i].gravity);
        EXPECT_EQ(a[i].dead, b[i].dead);
        EXPECT_EQ(a[i].sensitivity, b[i].sensitivity);
        EXPECT_EQ(a[i].snap, b[i].snap);
        EXPECT_EQ(a[i].invert, b[i].invert);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].axis, b[i].axis);
        EXPECT_EQ(a[i].joyNum, b[i].joyNum);
    }
    // The hash follows the name read, so lookups find the axis.
    read->SetJoystickPosition(16, 27, 1.0f);
    read->UpdateAxes(kFrame);
    // Full deflection at sensitivity 7 with a dead zone of 0.25 gives (7 - 0.25) / 0.75 = 9,
    // clamped to 1 and then negated because the axis is inverted.
    EXPECT_EQ(-1.0f, read->GetAxisRaw(Name("Custom Axis")));
    DestroySingleObject(read);
}

TEST_F(InputManagerTest, DamagedAxisCountAllocatesNothingAndLeavesNoAxes)
{
    LogCapture log;
    // The first four bytes are a count of 2147483647 with only four bytes behind it. The count has
    // to be checked against the remaining length before the array is sized.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    transfer_test_support::ReadObject(*m_Input, bytes);
    EXPECT_EQ(0u, m_Input->GetAxes().size());
    EXPECT_TRUE(log.Contains("does not fit in the rest of the record"));

    // A truncated record: the axis count says 1, its name runs past the end.
    bytes = {1, 0, 0, 0, 0x40, 0, 0, 0, 'H', 'o'};
    // The name claims 0x40 = 64 bytes and two are present. Either no axis or one partly read axis
    // is accepted; what matters is that the read ends within the buffer.
    transfer_test_support::ReadObject(*m_Input, bytes);
    EXPECT_LE(m_Input->GetAxes().size(), 1u);
}

TEST_F(InputManagerTest, ReferenceRemappingLeavesTheAxesAlone)
{
    InputAxis& axis = OnlyAxis("Remapped");
    axis.positiveButton = 65; // unnamed code
    axis.negativeButton = Key("left");
    RemapPPtrTransfer transfer(kNoTransferInstructionFlags, true);
    // This pass visits the fields without supplying new values. If it converted the button names
    // back, code 65 would go through "" and return as 0.
    m_Input->VirtualRedirectTransfer(transfer);
    ASSERT_EQ(1u, m_Input->GetAxes().size());
    EXPECT_EQ(65, m_Input->GetAxes()[0].positiveButton);
    EXPECT_EQ(Key("left"), m_Input->GetAxes()[0].negativeButton);
}

// An older record: version 1 of the manager and axes without the alternative
// buttons, read by the tolerant reader.
struct OldAxis
{
    // Reports the real class's name, so the generated type tree describes the record as an
    // InputAxis.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TRANSFER(m_Name);
        // Buttons are plain strings here, as in the stored form, so a record can carry a name that
        // the key table does not know.
        TRANSFER(negativeButton);
        TRANSFER(positiveButton);
        TRANSFER(gravity);
        TRANSFER(type);
    }
    core::string m_Name;
    core::string negativeButton;
    core::string positiveButton;
    float gravity = 0;
    int32_t type = 0;
};

// Writes version 1 of the manager's record. On reading, that version is what makes
// InputManager::Transfer append "Submit", "Submit" and "Cancel" after the stored axes.
struct OldInputManager
{
    static const char* GetTypeString() { return "InputManager"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Axes);
    }
    std::vector<OldAxis> m_Axes;
};

TEST_F(InputManagerTest, TolerantReadOfAVersion1RecordAppendsTheInterfaceAxes)
{
    OldInputManager old;
    old.m_Axes.resize(2);
    old.m_Axes[0].m_Name = Name("Steer");
    old.m_Axes[0].positiveButton = Name("q");
    old.m_Axes[0].negativeButton = Name("no such key");
    old.m_Axes[0].gravity = 9;
    old.m_Axes[1].m_Name = Name("Boost");
    old.m_Axes[1].positiveButton = Name("");
    old.m_Axes[1].negativeButton = Name("x");

    TypeTree tree(kMemTypeTree);
    // The tree holds the layout and the stream below holds the values. The tolerant reader needs
    // both, because it uses the tree to find which fields the record really has.
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &old, sizeof(old));
    generate.Transfer(old, "Base");
    BlockMemoryCacheWriter sink(kMemTempAlloc);
    StreamedBinaryWrite write;
    write.Init(kNoTransferInstructionFlags, kBuildNoTarget).InitWrite(sink);
    write.Transfer(old, "Base");
    write.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes = transfer_test_support::SinkBytes(sink);

    LogCapture log;
    // Puts the 18 default axes in place before the read. The first two are reused for the stored
    // axes, which is what makes the untouched fields visible further down.
    m_Input->Reset();
    EXPECT_EQ(bytes.size(), transfer_test_support::SafeReadObject(*m_Input, tree, bytes));
    EXPECT_EQ(0u, log.Count()); // unknown button names are not reported

    const dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    // Two axes from the record and three appended for the old version; the other defaults are
    // gone.
    ASSERT_EQ(5u, axes.size());
    const char* names[] = {"Steer", "Boost", "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(names[i], axes[i].GetName().c_str()) << i;
        EXPECT_EQ(InputAxisNameHash(Name(names[i])), axes[i].GetNameHash()) << i;
    }
    EXPECT_EQ(Key("q"), axes[0].positiveButton);
    // The record does contain this field, so its unknown name replaces the default "left" with 0.
    // Only a field that is absent leaves the earlier code in place.
    EXPECT_EQ(0, axes[0].negativeButton); // an unknown name is no key
    EXPECT_EQ(9.0f, axes[0].gravity);
    EXPECT_EQ(0, axes[1].positiveButton);
    EXPECT_EQ(Key("x"), axes[1].negativeButton);
    // Fields the record lacks keep what the array held: the reset's default "Horizontal" and "Vertical".
    EXPECT_EQ(Key("d"), axes[0].altPositiveButton);
    EXPECT_EQ(Key("a"), axes[0].altNegativeButton);
    EXPECT_EQ(Key("w"), axes[1].altPositiveButton);
    EXPECT_EQ(Key("return"), axes[2].positiveButton);
    EXPECT_EQ(Key("escape"), axes[4].positiveButton);
}

TEST_F(InputManagerTest, TolerantReadOfTheCurrentVersionAddsNothing)
{
    m_Input->GetAxes().emplace_back(Name("Extra")).positiveButton = Key("f1");
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, m_Input, sizeof(*m_Input));
    // Lets the manager describe itself, so the tree carries the current version and the current
    // fields.
    m_Input->VirtualRedirectTransfer(generate);
    const std::vector<uint8_t> bytes = transfer_test_support::WriteObject(*m_Input);

    InputManager* read = Object::Produce<InputManager>();
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(bytes.size(), transfer_test_support::SafeReadObject(*read, tree, bytes));
    // The 18 defaults and the extra axis; appending the interface axes again would make 22.
    ASSERT_EQ(19u, read->GetAxes().size());
    EXPECT_STREQ("Extra", read->GetAxes()[18].GetName().c_str());
    EXPECT_EQ(Key("f1"), read->GetAxes()[18].positiveButton);
    DestroySingleObject(read);
}

class InputManagerContextTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        m_Previous = GetManagerPtrFromContext(ManagerContext::kInputManager);
    }
    void TearDown() override
    {
        // The slot is restored before the base class destroys m_Input, so it never refers to a
        // destroyed manager.
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Previous);
        InputManagerTest::TearDown();
    }
    Object* m_Previous = nullptr;
};

TEST_F(InputManagerContextTest, InjectionReachesTheManagerInSlot1)
{
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    EXPECT_EQ(nullptr, GetInputManager());
    // With an empty slot the injection calls report failure through their result, so a caller can
    // tell that the input was dropped.
    EXPECT_FALSE(InputInjectKeyState(Key("space"), true));
    EXPECT_FALSE(InputInjectJoystickPosition(1, 0, 0.5f));
    EXPECT_FALSE(InputInjectMousePosition(Vector2f(1, 2)));
    EXPECT_FALSE(InputInjectMouseDelta(Vector4f(1, 2, 3, 4)));

    SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
    ASSERT_EQ(m_Input, GetInputManager());
    EXPECT_TRUE(InputInjectKeyState(Key("space"), true));
    EXPECT_TRUE(InputInjectJoystickPosition(1, 0, 0.5f));
    EXPECT_TRUE(InputInjectMousePosition(Vector2f(1, 2)));
    EXPECT_TRUE(InputInjectMouseDelta(Vector4f(1, 2, 3, 4)));
    EXPECT_TRUE(m_Input->GetKeyDown(Key("space")));
    EXPECT_EQ(0.5f, m_Input->GetJoystickPosition(1, 0));
    EXPECT_EQ(2.0f, m_Input->GetMousePosition().y);
    EXPECT_EQ(4.0f, m_Input->GetMouseDelta().w);

    // Another class in the slot is not an input manager.
    TagManager* tags = Object::Produce<TagManager>();
    SetManagerPtrInContext(ManagerContext::kInputManager, tags);
    // The slot is filled, so the null comes from the check on the object's class; without it a
    // TagManager would be used as an InputManager.
    EXPECT_EQ(nullptr, GetInputManager());
    EXPECT_FALSE(InputInjectKeyState(Key("space"), false));
    // Emptied before the tag manager is destroyed; the fixture then puts back what was there
    // before the test.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(tags);
}
} // namespace input_manager_tests
