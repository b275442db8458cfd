/*
 * Turns raw key, joystick and mouse state into named axis values. Setters record state between
 * frames; ProcessInput then merges the joysticks and advances each axis, and InputEndFrame drops
 * what belongs to one frame only. Queries by name go through ForEachAxisNamed, because several
 * axes may share a name and together answer for it. That lookup uses a hash index which is rebuilt
 * when the axis table changes, with a linear scan as the fallback off the main thread or when the
 * index cannot be built.
 */
#include "Runtime/Input/InputManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/FrameClock.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Threads/Thread.h"

#include <cmath>
#include <cstring>

namespace input_manager_detail
{
// Buttons are kept as key names so that the tables can be constants; AppendAxes resolves them to
// key codes at run time.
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

// Names repeat on purpose: "Horizontal" has a key row and a joystick row, and lookups visit both.
// A sensitivity of 3 adds 0.06 in a 0.02 second frame, a gradual ramp, while 1000 would add 20 and
// so reaches the limit of 1 at once.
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
        // The reference is good only until the next append, which may move the array. Fields not
        // set below keep their constructor values; joyNum stays 0, so joystick rows read the
        // combined joystick.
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
    // The hash rejects most names cheaply; the string comparison settles collisions.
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
    // The hash must follow the name, since MatchesName rejects on the hash before it looks at the
    // text.
    nameHash = InputAxisNameHash(m_Name);
    input_manager_detail::AxisNameStamp::Bump();
}

void InputAxis::DoGravity(float deltaTime)
{
    if (gravity == 0.0f)
        return;
    // The step stops at 0 rather than crossing it: with gravity 3 and 0.02 seconds the step is
    // 0.06, so 0.5 becomes 0.44 and 0.04 becomes 0.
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
        // Beyond the dead zone the rest is stretched to start at 0 and still reach 1. With a dead
        // zone of 0.19, a scaled position of 0.595 gives 0.405 / 0.81 = 0.5. Without the stretch
        // the value would jump from 0 to 0.19 at the edge. The raw value keeps the position
        // without sensitivity or dead zone.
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
        // Axis 2, used by "Mouse ScrollWheel", takes w, as does any number other than 0, 1 and 3.
        // The result is not limited to 1, and frame time plays no part because the delta is
        // already a movement, not a rate.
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
            // With snap, reversing direction spends this frame on going to 0 and the ramp starts
            // with the next one. The raw value is 1 at once either way.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                // While the value is still on the opposite side, gravity speeds the return: from
                // -0.5 with both rates 3 and 0.02 seconds, it goes to -0.44 and then to -0.38.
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
                // Mirror image of the positive case, with -1 as the limit.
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
        // Undoes the flip at the top, so ramps and snapping work in uninverted terms. The raw
        // value needs no flip at the top because each of the three types has just set it afresh.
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
    // Has to come before the first manager is constructed, because the constructor fills the
    // default axes and looks their key names up.
    CreateKeyNameMap();
    SetupKeyNameMapping();
}

void InputManager::CleanupClass()
{
    DestroyKeyNameMap();
}

void InputManager::Reset()
{
    Super::Reset();
    // MakeDefault appends, so without this clear the 18 default axes would be added to the old
    // table.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefault();
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    // Live input is dropped along with the axis values, so held keys do not survive this call.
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
    // Row 0 stands for all joysticks together and is recomputed here, so a position set directly
    // on it lasts only until the next call. With -0.8 on joystick 1 and 0.5 on joystick 2 it
    // becomes -0.8: size decides and the sign is kept.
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
    // Must precede the axis update, which would otherwise read last frame's combined row.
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
    // Held keys and joystick positions stay, since they last until the next report. The edge bits
    // and the mouse delta would repeat in the next frame if they were not cleared.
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
    // A key that is physically down counts as newly pressed if it is reported pressed again, and
    // its release sets no up bit. The mouse position is left alone.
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
        // Only a change sets an edge, so repeated press reports give one key-down. A press and
        // release within one frame leave both edge bits set although the key is no longer held.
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
    // The unsigned casts turn negative numbers into huge ones, so one comparison per index covers
    // both ends.
    if (uint32_t(joystick) >= uint32_t(kJoystickRowCount) || uint32_t(axisIndex) >= uint32_t(kJoystickAxisCount))
        return;
    m_JoystickPositions[joystick][axisIndex] = position;
}

float InputManager::GetJoystickPosition(int joystick, int axisIndex) const
{
    // An axis with a joystick or axis number outside the table reads as centred.
    if (uint32_t(joystick) >= uint32_t(kJoystickRowCount) || uint32_t(axisIndex) >= uint32_t(kJoystickAxisCount))
        return 0.0f;
    return m_JoystickPositions[joystick][axisIndex];
}

std::atomic<uint32_t> input_manager_detail::g_AxisNameGeneration{0};

namespace input_manager_detail
{
// The index's own key: a few word operations instead of the byte-serial name
// hash. Equal names give equal keys; a slot's name itself decides.
inline uint32_t IndexKey(const core::string& name)
{
    const char* data = name.c_str();
    const size_t n = name.size();
    uint64_t head = 0, tail = 0;
    // The two loads overlap for lengths that do not fill them: a 10-byte name gives bytes 0 to 7
    // and 2 to 9. Beyond 16 bytes the middle is not read, so long names may share a key. memcpy is
    // used because the addresses need not be aligned.
    if (n >= 8)
    {
        memcpy(&head, data, 8);
        memcpy(&tail, data + n - 8, 8);
    }
    else if (n >= 4)
    {
        uint32_t first, last;
        memcpy(&first, data, 4);
        memcpy(&last, data + n - 4, 4);
        head = first;
        tail = last;
    }
    else if (n > 0)
    {
        // First, middle and last byte cover each name of up to three bytes. "a" and "aa" give the
        // same head, and only the length mixed in below tells them apart.
        head = (uint64_t(uint8_t(data[0])) << 16) | (uint64_t(uint8_t(data[n / 2])) << 8) | uint8_t(data[n - 1]);
    }
    const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ ((tail + n) * 0xC2B2AE3D27D4EB4Full);
    // The upper half is folded in because slots are chosen from the low bits.
    return uint32_t(mixed >> 32) ^ uint32_t(mixed);
}

// Name equality in word loads: the names are short and a library call would cost more.
inline bool SameName(const core::string& a, const core::string& b)
{
    const size_t n = a.size();
    // Equal lengths are required before the loads below, which stay within n bytes of both
    // strings.
    if (n != b.size())
        return false;
    const char* x = a.c_str();
    const char* y = b.c_str();
    if (n >= 8)
    {
        uint64_t u, v;
        for (size_t i = 0; i + 8 <= n; i += 8)
        {
            memcpy(&u, x + i, 8);
            memcpy(&v, y + i, 8);
            if (u != v)
                return false;
        }
        // Covers the remainder by reloading the last 8 bytes: for length 10 the loop checks bytes
        // 0 to 7 and this checks 2 to 9.
        memcpy(&u, x + n - 8, 8);
        memcpy(&v, y + n - 8, 8);
        return u == v;
    }
    if (n >= 4)
    {
        uint32_t u0, v0, u1, v1;
        memcpy(&u0, x, 4);
        memcpy(&v0, y, 4);
        memcpy(&u1, x + n - 4, 4);
        memcpy(&v1, y + n - 4, 4);
        return u0 == v0 && u1 == v1;
    }
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return false;
    return true;
}
} // namespace input_manager_detail

inline const InputManager::NameIndex* InputManager::GetNameIndex() const
{
    // The index is a cache written without a lock, so other threads get null and scan the table
    // instead. The size limit keeps each axis number below kMaxAxes, which serves as the end mark.
    if (m_Axes.size() > NameIndex::kMaxAxes || !CurrentThreadIsMainThread())
        return nullptr;
    const NameIndex& index = m_NameIndex;
    // Relaxed: see g_AxisNameGeneration.
    const uint32_t generation = input_manager_detail::g_AxisNameGeneration.load(std::memory_order_relaxed);
    // Address and size catch a table that moved or changed length; a rename in place alters
    // neither, which is why the generation must match too.
    if (index.valid && index.data == m_Axes.data() && index.size == m_Axes.size() && index.generation == generation)
        return &index;
    return RebuildNameIndex(generation);
}

const InputManager::NameIndex* InputManager::RebuildNameIndex(uint32_t generation) const
{
    NameIndex& index = m_NameIndex;
    index.data = m_Axes.data();
    index.size = m_Axes.size();
    index.generation = generation;
    // Stays false until the build completes, so an early return cannot leave a half-filled index
    // in use. The next lookup then tries again.
    index.valid = false;
    index.next.resize_initialized(m_Axes.size());
    // If the array could not be sized, the caller falls back to the scan.
    if (index.next.size() != m_Axes.size())
        return nullptr;
    for (int slot = 0; slot < NameIndex::kSlots; ++slot)
        index.slotFirst[slot] = NameIndex::kMaxAxes;
    // One slot per distinct name; axes are linked back to front, so that every
    // chain runs in axis order.
    uint16_t last[NameIndex::kSlots];
    for (size_t i = 0; i < m_Axes.size(); ++i)
    {
        const core::string& name = m_Axes[i].GetName();
        const uint32_t hash = input_manager_detail::IndexKey(name);
        index.next[i] = NameIndex::kMaxAxes;
        // The mask works as a remainder only while kSlots is a power of two.
        int slot = int(hash & (NameIndex::kSlots - 1));
        int probes = 0;
        // Steps past slots taken by other names and stops at a free slot or at the one that
        // already holds this name.
        while (index.slotFirst[slot] != NameIndex::kMaxAxes &&
               (index.slotHash[slot] != hash ||
                !input_manager_detail::SameName(m_Axes[index.slotFirst[slot]].GetName(), name)))
        {
            slot = (slot + 1) & (NameIndex::kSlots - 1);
            if (++probes == NameIndex::kSlots)
                return nullptr; // more distinct names than slots
        }
        // The first axis of a name claims the slot, and later ones are hooked onto the chain's
        // end. In the default table "Horizontal" sits at 0 and 9, so slotFirst is 0, next[0] is 9
        // and next[9] is the end mark. last[slot] is read only for claimed slots, so it needs no
        // initial value.
        if (index.slotFirst[slot] == NameIndex::kMaxAxes)
        {
            index.slotHash[slot] = hash;
            index.slotFirst[slot] = uint16_t(i);
        }
        else
        {
            index.next[last[slot]] = uint16_t(i);
        }
        last[slot] = uint16_t(i);
    }
    index.valid = true;
    return &index;
}

// Calls visit for every axis of that name, in axis order, until it returns false.
template <class Visit> void InputManager::ForEachAxisNamed(const core::string& name, Visit visit) const
{
    if (const NameIndex* index = GetNameIndex())
    {
        const uint32_t hash = input_manager_detail::IndexKey(name);
        int slot = int(hash & (NameIndex::kSlots - 1));
        // Follows the same probe order as the build. Slots are not freed singly, so a free one
        // proves that the name is absent; the probe count ends the search when the index is full.
        for (int probes = 0; probes < NameIndex::kSlots && index->slotFirst[slot] != NameIndex::kMaxAxes; ++probes)
        {
            const uint16_t first = index->slotFirst[slot];
            if (index->slotHash[slot] == hash && input_manager_detail::SameName(m_Axes[first].GetName(), name))
            {
                // Every axis of the chain has this name.
                for (uint16_t i = first; i != NameIndex::kMaxAxes; i = index->next[i])
                    if (!visit(m_Axes[i]))
                        return;
                return;
            }
            slot = (slot + 1) & (NameIndex::kSlots - 1);
        }
        // The index covers the whole table, so a miss here needs no scan.
        return;
    }
    // The scan compares the hash stored in each axis, which is a different function from IndexKey;
    // the two must not be mixed.
    const uint32_t hash = InputAxisNameHash(name);
    for (const InputAxis& axis : m_Axes)
        if (input_manager_detail::MatchesName(axis, hash, name) && !visit(axis))
            return;
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    bool down = false;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         // Joystick and mouse axes have no button state to offer, so the search
                         // moves on to the next axis of the name.
                         if (axis.type != InputAxis::kKeyOrMouseButton)
                             return true;
                         down = GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                                GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton);
                         // Stops at the first axis with a pressed button, so a later one cannot
                         // overwrite the result with false.
                         return !down;
                     });
    return down;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    bool found = false;
    float best = 0.0f;
    ForEachAxisNamed(name,
                     [&](const InputAxis& axis)
                     {
                         // Only key axes give their raw -1, 0 or 1. Joystick and mouse axes give
                         // the processed value, with sensitivity and, for joysticks, the dead zone
                         // applied.
                         const float candidate = axis.type == InputAxis::kKeyOrMouseButton ? axis.rawValue : axis.value;
                         // The largest deflection wins, and a tie keeps the earlier axis: a key at
                         // -1 beats a stick at 0.5. An unknown name leaves the result at 0.
                         if (!found || std::fabs(candidate) > std::fabs(best))
                         {
                             best = candidate;
                             found = true;
                         }
                         return true;
                     });
    return best;
}

InputManager* GetInputManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kInputManager);
    // The type is checked first because the static_cast below does no checking of its own.
    if (manager == nullptr || !manager->Is<InputManager>())
        return nullptr;
    return static_cast<InputManager*>(manager);
}

IMPLEMENT_REGISTER_CLASS(InputManager)
IMPLEMENT_OBJECT_SERIALIZE(InputManager)
