#pragma once
// Raw input turned into what game code asks for: held, pressed and released
// state per key code, joystick axis positions, the simulated mouse, and named
// virtual axes ("Horizontal", "Fire1", ...). A global manager in context slot 1.
//
//   InputManager* input = GetInputManager();             // null when not loaded
//   input->SetKeyState(StringToKey(core::string("space")), true);   // the platform reports
//   input->SetJoystickPosition(1, 0, 0.7f);              // joystick 1, axis 0
//   input->ProcessInput();                               // once per frame, before scripts
//   bool jump = input->GetButtonDown(core::string("Jump"));
//   float h = input->GetAxisRaw(core::string("Horizontal"));
//   input->InputEndFrame();                              // after scripts: edges and mouse delta cleared
//
// The axes are serialized with the global managers; everything else is run-time
// state. Main thread only, no locks.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class InputManager;

namespace input_manager_detail
{
// Counts every change of any axis's name or place (a rename, a read, a copy or
// move over an axis): the managers' name indexes are rebuilt when it moved.
// Relaxed: axes of a manager change on the thread that queries it.
extern std::atomic<uint32_t> g_AxisNameGeneration;

// A member of InputAxis whose copies and moves count as name changes.
struct AxisNameStamp
{
    static void Bump() { g_AxisNameGeneration.fetch_add(1, std::memory_order_relaxed); }
    AxisNameStamp() { Bump(); }
    AxisNameStamp(const AxisNameStamp&) { Bump(); }
    AxisNameStamp& operator=(const AxisNameStamp&)
    {
        Bump();
        return *this;
    }
};
} // namespace input_manager_detail

// 32-bit FNV-1a of the name's bytes; axes compare it before comparing names.
inline uint32_t InputAxisNameHash(const core::string& name)
{
    uint32_t hash = 0x811C9DC5u;
    const char* data = name.c_str();
    for (size_t i = 0, n = name.size(); i < n; ++i)
        hash = (hash ^ uint8_t(data[i])) * 0x01000193u;
    return hash;
}

// One named virtual axis. Several axes may share a name; the queries combine them.
class InputAxis
{
    DECLARE_SERIALIZE(InputAxis)
public:
    enum AxisType
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };

    InputAxis();
    explicit InputAxis(const core::string& name);

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name);
    uint32_t GetNameHash() const { return nameHash; }

    // One frame's update with the active clock's delta time.
    void Update(float deltaTime, const InputManager& input);
    // Moves a key axis toward 0 by gravity x deltaTime, stopping at 0.
    void DoGravity(float deltaTime);

    core::string descriptiveName;
    core::string descriptiveNegativeName;
    // Key codes; 0 is none.
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    // 0 all joysticks combined, 1 to 16 one joystick.
    int32_t joyNum;
    int32_t type;
    float value;
    float rawValue;
    // Mouse component (0 x, 1 y, 2 vertical scroll, 3 horizontal scroll) or joystick axis 0 to 27.
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    template <class TransferFunction> void TransferButton(TransferFunction& transfer, int32_t& code, const char* name);

    core::string m_Name;
    uint32_t nameHash;
    input_manager_detail::AxisNameStamp m_NameStamp;
};

class InputManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kJoystickRowCount = 17, // row 0 all joysticks combined, rows 1 to 16 one joystick each
        kJoystickAxisCount = 28
    };

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override;

    // The key-name map's lifetime (KeyNames.h) and the player loop's input steps.
    static void InitializeClass();
    static void CleanupClass();

    // Clears the axes and the composition string, then the default axes.
    void Reset() override;
    // After loading: ResetInputAxes.
    void CheckConsistency() override;

    // Appends the default axes, then AddGUIAxes.
    void MakeDefault();
    // Appends "Submit", "Submit" and "Cancel".
    void AddGUIAxes();

    // Once per frame while the world plays: joysticks combined into row 0, then
    // UpdateAxes with the time manager's delta time (0 without a time manager).
    void ProcessInput();
    void UpdateAxes(float deltaTime);
    // Clears the down and up edges and the mouse delta.
    void InputEndFrame();
    // Forgets all input: axis values, key states (held keys too), joysticks, mouse delta.
    void ResetInputAxes();

    // Repeated reports of one state make one edge. Codes outside 1 to 669 are ignored.
    void SetKeyState(int keyCode, bool pressed);
    // Held = held or went down this frame. Codes outside 1 to 669 are never held.
    bool GetKey(int keyCode) const { return TestKey(m_KeyHeld, keyCode) || TestKey(m_KeyDownThisFrame, keyCode); }
    bool GetKeyDown(int keyCode) const { return TestKey(m_KeyDownThisFrame, keyCode); }
    bool GetKeyUp(int keyCode) const { return TestKey(m_KeyUpThisFrame, keyCode); }
    // Mouse button 0 to 6; other buttons are never pressed.
    bool GetMouseButton(int button) const { return IsMouseButton(button) && GetKey(kKeyMouse0 + button); }
    bool GetMouseButtonDown(int button) const { return IsMouseButton(button) && GetKeyDown(kKeyMouse0 + button); }
    bool GetMouseButtonUp(int button) const { return IsMouseButton(button) && GetKeyUp(kKeyMouse0 + button); }

    // Rows 0 to 16, axes 0 to 27; elsewhere writes are ignored and reads give 0.
    void SetJoystickPosition(int joystick, int axisIndex, float position);
    float GetJoystickPosition(int joystick, int axisIndex) const;

    // Named queries; an unknown name gives false and 0.
    bool GetButtonDown(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;

    // Mouse motion of this frame: x, y, horizontal scroll, vertical scroll.
    const Vector4f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector4f& delta) { m_MouseDelta = delta; }
    // Screen pixels, origin bottom left.
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }
    // (horizontal scroll, vertical scroll).
    Vector2f GetMouseScrollDelta() const { return Vector2f(m_MouseDelta.z, m_MouseDelta.w); }

    const core::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const core::string& text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }

    // Requests read by the shell after each frame.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }
    bool GetShouldStop() const { return m_ShouldStop; }
    void SetShouldStop(bool stop) { m_ShouldStop = stop; }

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

private:
    typedef std::bitset<kKeyCodeCount> KeyBits;

    static bool TestKey(const KeyBits& bits, int keyCode)
    {
        return keyCode > kKeyNone && keyCode < kKeyCodeCount && bits.test(size_t(keyCode));
    }
    static bool IsMouseButton(int button) { return button >= 0 && button < kKeyMouseButtonCount; }
    void CombineJoysticks();

    // The axes by name hash, for the named queries on the main thread: rebuilt
    // when the axes moved, resized or any axis name changed since.
    struct NameIndex
    {
        enum
        {
            kSlots = 64,
            kMaxAxes = 0xFFFF
        };
        const InputAxis* data = nullptr;
        size_t size = 0;
        uint32_t generation = 0;
        bool valid = false;
        // Open addressing on a key of the name; each slot holds one name and starts
        // the chain of the axes of that name, in axis order.
        uint32_t slotHash[kSlots];
        uint16_t slotFirst[kSlots];
        dynamic_array<uint16_t> next{kMemInput};
    };
    // Null when the index cannot serve (another thread, too many axes): then the axes are scanned.
    const NameIndex* GetNameIndex() const;
    const NameIndex* RebuildNameIndex(uint32_t generation) const;
    template <class Visit> void ForEachAxisNamed(const core::string& name, Visit visit) const;

    dynamic_array<InputAxis> m_Axes;
    mutable NameIndex m_NameIndex;
    KeyBits m_KeyHeld;
    KeyBits m_KeyDownThisFrame;
    KeyBits m_KeyUpThisFrame;
    Vector4f m_MouseDelta;
    Vector2f m_MousePosition;
    float m_JoystickPositions[kJoystickRowCount][kJoystickAxisCount];
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput;
    int32_t m_IMECompositionMode;
    bool m_ShouldStop;
    bool m_ShouldQuit;
};

// The input manager in context slot 1; null when the slot is empty or holds another class.
InputManager* GetInputManager();

// Every transfer kind, tests' and tools' included, instantiates these bodies.
template <class TransferFunction>
void InputAxis::TransferButton(TransferFunction& transfer, int32_t& code, const char* name)
{
    // Stored as the key's name. The reference-remapping pass reads nothing back,
    // so it must leave the code alone (an unnamed code would otherwise become 0).
    core::string keyName = KeyToString(code);
    transfer.Transfer(keyName, name);
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        if (!transfer.IsReading())
            return;
        if constexpr (requires { transfer.DidReadLastTransfer(); })
        {
            // The tolerant reader leaves a field missing from the stored record alone.
            if (!transfer.DidReadLastTransfer())
                return;
        }
        code = StringToKey(keyName);
    }
}

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    nameHash = InputAxisNameHash(m_Name);
    input_manager_detail::AxisNameStamp::Bump();
    TRANSFER(descriptiveName);
    TRANSFER(descriptiveNegativeName);
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    TRANSFER(gravity);
    TRANSFER(dead);
    TRANSFER(sensitivity);
    TRANSFER(snap);
    TRANSFER(invert);
    transfer.Align();
    TRANSFER(type);
    TRANSFER(axis);
    TRANSFER(joyNum);
}

template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Axes, "m_Axes");
    // Records of version 1 predate the interface axes.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddGUIAxes();
    transfer.Align();
}
