#include "Classes/KeyboardDelegate.h"

namespace orrery_keyboard
{
KeyboardDelegate* s_Instance = nullptr;
} // namespace orrery_keyboard

void KeyboardDelegate::Initialize()
{
    // Lives for the process, as the keyboard's view does.
    if (orrery_keyboard::s_Instance == nullptr)
        orrery_keyboard::s_Instance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    return orrery_keyboard::s_Instance;
}

void KeyboardDelegate::StartReorientation()
{
    if (orrery_keyboard::s_Instance != nullptr)
        orrery_keyboard::s_Instance->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (orrery_keyboard::s_Instance != nullptr)
        orrery_keyboard::s_Instance->m_Rotating = false;
}
