/*
 * Holds input events in one shared queue and gives each event a private copy of its command name.
 * Queueing and popping both go through the copy operations below, so the caller's event and the
 * queued one can be destroyed independently. Pointers handed out by the lookups refer to elements
 * inside the queue and must not be kept across a removal or a clear.
 */
#include "Runtime/Input/GUIEventManager.h"

#include <cstring>

namespace
{
char* CopyCommandName(const char* text)
{
    if (!text)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}
} // namespace

// The fields are listed once, in the assignment; the name starts null.
InputEvent::InputEvent(const InputEvent& other)
{
    *this = other;
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    // Copied before the old name is freed, so a failed allocation leaves this event intact.
    char* copy = CopyCommandName(other.commandName);
    delete[] commandName;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    pressure = other.pressure;
    clickCount = other.clickCount;
    keyCode = other.keyCode;
    character = other.character;
    modifiers = other.modifiers;
    displayIndex = other.displayIndex;
    commandName = copy;
    return *this;
}

InputEvent::~InputEvent()
{
    delete[] commandName;
}

void InputEvent::Init(int display)
{
    *this = InputEvent();
    type = kIgnore;
    displayIndex = display;
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
    // The assignment duplicates the name; pop_front then frees the queue's own.
    event = m_Events.front();
    m_Events.pop_front();
    return true;
}

const InputEvent* GUIEventManager::GetEventAtIndex(size_t index) const
{
    return index < m_Events.size() ? &m_Events[index] : nullptr;
}

void GUIEventManager::RemoveEventAtIndex(size_t index)
{
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + long(index));
}

const InputEvent* GUIEventManager::GetLastEventForDisplay(int display) const
{
    // Walks from the back, where the newest events are.
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    static GUIEventManager s_Manager;
    return s_Manager;
}
