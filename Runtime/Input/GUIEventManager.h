#pragma once
// The GUI's queue of input events, oldest first: the platform's simulated mouse
// appends, the GUI and scripts read and remove during the frame, and the
// player loop clears it at the frame's end.
//
//   InputEvent e;
//   e.Init(0);
//   GetGUIEventManager().QueueEvent(e);
//   while (GetGUIEventManager().PopEvent(e)) ...
//   GetGUIEventManager().ClearEvents();          // PostLateUpdate
//
// Main thread only.
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <deque>

struct InputEvent
{
    enum Type
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kIgnore = 11
    };
    int type = kIgnore;
    Vector2f mousePosition = Vector2f(0, 0); // origin top left, y down
    Vector2f delta = Vector2f(0, 0);
    int button = 0;
    float pressure = 0;
    int clickCount = 0;
    int keyCode = 0;
    uint16_t character = 0;
    int modifiers = 0;
    int displayIndex = 0;
    // Owned exclusively (array new), null when the event carries none: copies
    // take their own, so events queue and pop by value.
    char* commandName = nullptr;

    InputEvent() = default;
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Type ignore on `display`, zero or null everywhere else.
    void Init(int display);
};

class GUIEventManager
{
public:
    void QueueEvent(const InputEvent& event) { m_Events.push_back(event); }
    // False, with `event` untouched, when the queue is empty.
    bool PopEvent(InputEvent& event);
    void ClearEvents() { m_Events.clear(); }
    size_t GetEventCount() const { return m_Events.size(); }
    // Indices below the count; others are refused (null, nothing removed).
    const InputEvent* GetEventAtIndex(size_t index) const;
    void RemoveEventAtIndex(size_t index);
    // The newest event of `display`; null when there is none.
    const InputEvent* GetLastEventForDisplay(int display) const;

private:
    std::deque<InputEvent> m_Events;
};

GUIEventManager& GetGUIEventManager();
