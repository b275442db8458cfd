#pragma once
// The on-screen keyboard. There is no keyboard here, so this is the minimum
// the launch calls until the keyboard is built.
//
//   KeyboardDelegate::Initialize();       // once, at launch
//   KeyboardDelegate* keyboard = KeyboardDelegate::Instance();
//
// Main thread only.
class KeyboardDelegate
{
public:
    static void Initialize();
    // Null before Initialize.
    static KeyboardDelegate* Instance();
    // Around an interface rotation: the system's hide of the keyboard is ignored meanwhile.
    static void StartReorientation();
    static void FinishReorientation();
    bool rotating() const { return m_Rotating; }

private:
    bool m_Rotating = false;
};
