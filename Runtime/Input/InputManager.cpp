#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Interfaces/PlayerLoopServices.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <cmath>

namespace input_manager_detail
{
struct DefaultAxis
{
    const char* name;
    int32_t type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int32_t axis;
};

// The dead zone of a new axis, for the rows that leave it blank.
constexpr float kDead = 0.001f;

constexpr DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3, kDead, 3, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3, kDead, 3, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, kDead, 1000, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, kDead, 1000, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, kDead, 1000, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000, kDead, 1000, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000, kDead, 1000, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000, kDead, 1000, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000, kDead, 1000, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000, kDead, 1000, false, false, 0},
};

constexpr DefaultAxis kGUIAxes[] = {
    {"Submit", 0, "return", "", "joystick button 0", "", 1000, kDead, 1000, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000, kDead, 1000, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, kDead, 1000, false, false, 0},
};

void AppendAxes(dynamic_array<InputAxis>& axes, const DefaultAxis* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const DefaultAxis& row = rows[i];
        InputAxis& axis = axes.emplace_back(core::string(row.name));
        axis.type = row.type;
        // Looked up when the table is built: a name the map lacks gives no key.
        axis.positiveButton = StringToKey(core::string::create_from_external(row.positive));
        axis.negativeButton = StringToKey(core::string::create_from_external(row.negative));
        axis.altPositiveButton = StringToKey(core::string::create_from_external(row.altPositive));
        axis.altNegativeButton = StringToKey(core::string::create_from_external(row.altNegative));
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
    }
}

bool MatchesName(const InputAxis& axis, uint32_t hash, const core::string& name)
{
    return axis.GetNameHash() == hash && axis.GetName() == name;
}
} // namespace input_manager_detail

// InputAxis

InputAxis::InputAxis()
    : positiveButton(kKeyNone), negativeButton(kKeyNone), altPositiveButton(kKeyNone), altNegativeButton(kKeyNone),
      joyNum(0), type(kKeyOrMouseButton), value(0), rawValue(0), axis(0), gravity(0), dead(input_manager_detail::kDead),
      sensitivity(0.1f), snap(false), invert(false), nameHash(InputAxisNameHash(m_Name))
{
}

InputAxis::InputAxis(const core::string& name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    nameHash = InputAxisNameHash(m_Name);
}

void InputAxis::DoGravity(float deltaTime)
{
    if (gravity == 0.0f)
        return;
    const float step = gravity * deltaTime;
    if (value > 0.0f)
        value = value - step > 0.0f ? value - step : 0.0f;
    else if (value < 0.0f)
        value = value + step < 0.0f ? value + step : 0.0f;
}

void InputAxis::Update(float deltaTime, const InputManager& input)
{
    // The stored value of an inverted axis is the inverted one.
    if (invert)
        value = -value;

    switch (type)
    {
    case kJoystickAxis:
    {
        const float position = input.GetJoystickPosition(joyNum, axis);
        const float v = position * sensitivity;
        rawValue = position;
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (-dead < v && v < dead)
            value = 0.0f;
        else if (1.0f - dead <= 0.0f)
            value = 0.0f; // a dead zone of 1 or more covers every value up to 1: no division by 0
        else if (v > 0.0f)
            value = (v - dead) / (1.0f - dead);
        else
            value = (v + dead) / (1.0f - dead);
        break;
    }
    case kMouseMovement:
    {
        const Vector4f& delta = input.GetMouseDelta();
        const float m = axis == 0 ? delta.x : axis == 1 ? delta.y : axis == 3 ? delta.z : delta.w;
        rawValue = m;
        value = m * sensitivity;
        break;
    }
    case kKeyOrMouseButton:
    {
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        if (positive && negative)
            break; // the value holds still
        if (positive)
        {
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += deltaTime * sensitivity;
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            if (value > 1.0f)
                value = 1.0f;
            rawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            if (value < -1.0f)
                value = -1.0f;
            rawValue = -1.0f;
        }
        else
            DoGravity(deltaTime);
        break;
    }
    default:
        break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// InputManager

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Axes(label), m_MouseDelta(0, 0, 0, 0),
      m_MousePosition(0, 0), m_JoystickPositions{}, m_CompositionCursorPos(0, 0), m_TextFieldInput(false),
      m_IMECompositionMode(0), m_ShouldStop(false), m_ShouldQuit(false)
{
    MakeDefault();
}

InputManager::~InputManager() {}

void InputManager::InitializeClass()
{
    CreateKeyNameMap();
    SetupKeyNameMapping();

    // The frame reaches the manager through the player loop's service slots.
    gPlayerLoopServices.InputProcessInput = []
    {
        if (InputManager* input = GetInputManager())
            input->ProcessInput();
    };
    gPlayerLoopServices.InputGetTextFieldInput = []
    {
        const InputManager* input = GetInputManager();
        return input != nullptr && input->GetTextFieldInput();
    };
    gPlayerLoopServices.InputResetInputAxes = []
    {
        if (InputManager* input = GetInputManager())
            input->ResetInputAxes();
    };
    gPlayerLoopServices.InputEndFrame = []
    {
        if (InputManager* input = GetInputManager())
            input->InputEndFrame();
    };
}

void InputManager::CleanupClass()
{
    gPlayerLoopServices.InputProcessInput = nullptr;
    gPlayerLoopServices.InputGetTextFieldInput = nullptr;
    gPlayerLoopServices.InputResetInputAxes = nullptr;
    gPlayerLoopServices.InputEndFrame = nullptr;
    DestroyKeyNameMap();
}

void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefault();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::MakeDefault()
{
    using namespace input_manager_detail;
    AppendAxes(m_Axes, kDefaultAxes, sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]));
    AddGUIAxes();
}

void InputManager::AddGUIAxes()
{
    using namespace input_manager_detail;
    AppendAxes(m_Axes, kGUIAxes, sizeof(kGUIAxes) / sizeof(kGUIAxes[0]));
}

void InputManager::CombineJoysticks()
{
    float* combined = m_JoystickPositions[0];
    for (int a = 0; a < kJoystickAxisCount; ++a)
        combined[a] = 0.0f;
    // Strictly larger replaces, so the lower joystick wins ties.
    for (int row = 1; row < kJoystickRowCount; ++row)
        for (int a = 0; a < kJoystickAxisCount; ++a)
            if (std::fabs(m_JoystickPositions[row][a]) > std::fabs(combined[a]))
                combined[a] = m_JoystickPositions[row][a];
}

void InputManager::ProcessInput()
{
    CombineJoysticks();
    UpdateAxes(ReadTimeManagerDeltaTime());
}

void InputManager::UpdateAxes(float deltaTime)
{
    for (InputAxis& axis : m_Axes)
        axis.Update(deltaTime, *this);
}

void InputManager::InputEndFrame()
{
    m_KeyDownThisFrame.reset();
    m_KeyUpThisFrame.reset();
    m_MouseDelta = Vector4f(0, 0, 0, 0);
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& axis : m_Axes)
    {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    m_KeyHeld.reset();
    m_KeyDownThisFrame.reset();
    m_KeyUpThisFrame.reset();
    for (int row = 0; row < kJoystickRowCount; ++row)
        for (int a = 0; a < kJoystickAxisCount; ++a)
            m_JoystickPositions[row][a] = 0.0f;
    m_MouseDelta = Vector4f(0, 0, 0, 0);
}

void InputManager::SetKeyState(int keyCode, bool pressed)
{
    // Code 0 is no key: an unnamed button reported by the platform must not hold
    // every axis button that is left empty.
    if (keyCode <= kKeyNone || keyCode >= kKeyCodeCount)
        return;
    const size_t bit = size_t(keyCode);
    if (pressed)
    {
        if (!m_KeyHeld.test(bit))
            m_KeyDownThisFrame.set(bit);
        m_KeyHeld.set(bit);
    }
    else
    {
        if (m_KeyHeld.test(bit))
            m_KeyUpThisFrame.set(bit);
        m_KeyHeld.reset(bit);
    }
}

void InputManager::SetJoystickPosition(int joystick, int axisIndex, float position)
{
    if (uint32_t(joystick) >= uint32_t(kJoystickRowCount) || uint32_t(axisIndex) >= uint32_t(kJoystickAxisCount))
        return;
    m_JoystickPositions[joystick][axisIndex] = position;
}

float InputManager::GetJoystickPosition(int joystick, int axisIndex) const
{
    if (uint32_t(joystick) >= uint32_t(kJoystickRowCount) || uint32_t(axisIndex) >= uint32_t(kJoystickAxisCount))
        return 0.0f;
    return m_JoystickPositions[joystick][axisIndex];
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name);
    for (const InputAxis& axis : m_Axes)
    {
        if (axis.type != InputAxis::kKeyOrMouseButton || !input_manager_detail::MatchesName(axis, hash, name))
            continue;
        if (GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) || GetKeyDown(axis.altPositiveButton) ||
            GetKeyDown(axis.altNegativeButton))
            return true;
    }
    return false;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    const uint32_t hash = InputAxisNameHash(name);
    bool found = false;
    float best = 0.0f;
    for (const InputAxis& axis : m_Axes)
    {
        if (!input_manager_detail::MatchesName(axis, hash, name))
            continue;
        const float candidate = axis.type == InputAxis::kKeyOrMouseButton ? axis.rawValue : axis.value;
        if (!found || std::fabs(candidate) > std::fabs(best))
        {
            best = candidate;
            found = true;
        }
    }
    return best;
}

InputManager* GetInputManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kInputManager);
    if (manager == nullptr || !manager->Is<InputManager>())
        return nullptr;
    return static_cast<InputManager*>(manager);
}

IMPLEMENT_REGISTER_CLASS(InputManager)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)
