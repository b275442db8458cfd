#pragma once
// Key codes and their names. Every key, mouse button and joystick button is a
// code from 0 to 669 (0 is no key); a fixed table names each code:
//
//   int shift = StringToKey(core::string("left shift"));   // 304; 0 for an unknown or empty name
//   core::string name = KeyToString(324);                  // "mouse 1"; "" for an unnamed code
//   int pad = StringToKey(Format("joystick %d button %d", 2, 5));   // 375
//
// Names are case-sensitive ("Space" is unknown). The name-to-code map lives from
// InputManager::InitializeClass to InputManager::CleanupClass; outside that span
// StringToKey answers 0. Main thread only.
#include "Runtime/Core/Containers/String.h"

enum KeyCodeLimits
{
    kKeyNone = 0,
    kKeyCodeCount = 670,
    // Mouse button n is kKeyMouse0 + n, n from 0 to 6.
    kKeyMouse0 = 323,
    kKeyMouseButtonCount = 7,
    // A button of any joystick: kKeyJoystickButton0 + b, b from 0 to 19.
    kKeyJoystickButton0 = 330,
    kKeyJoystickButtonCount = 20,
    // Button b of joystick j (1 to 16): kKeyJoystick1Button0 + 20 * (j - 1) + b.
    kKeyJoystick1Button0 = 350,
    kKeyJoystickCount = 16
};

// 0 for an empty name (the map is not consulted) and for an unknown one.
int StringToKey(const core::string& name);
// The table name of a code below 670 (negative codes included, taken as
// unsigned); otherwise the empty string. The text is the table's own, not a copy.
core::string KeyToString(int keyCode);
// Fills the map from the table, once per map: later calls do nothing until the
// map is destroyed and created again.
void SetupKeyNameMapping();

// The map's lifetime; InputManager's class hooks call these.
void CreateKeyNameMap();
void DestroyKeyNameMap();
