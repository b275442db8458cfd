#include "Runtime/Input/GUIEventManager.h"

void InputEvent::InitForDisplay(int display)
{
    *this = InputEvent();
    type = kIgnore;
    displayIndex = display;
}

bool GUIEventManager::PopEvent(InputEvent& event)
{
    if (m_Events.empty())
        return false;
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
