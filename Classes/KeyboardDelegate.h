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
};
