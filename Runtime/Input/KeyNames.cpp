/*
 * Translates between key codes and key names in both directions, from one table built at compile
 * time. Going from code to name is an index into that table; going from name to code is a lookup
 * in a map whose keys point at the table's text. The map needs CreateKeyNameMap and then
 * SetupKeyNameMapping before a lookup can find a name, while KeyToString works without it. The map
 * pointer and the filled flag are plain globals without a lock, so these calls belong on one
 * thread.
 */
#include "Runtime/Input/KeyNames.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/StlAllocator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace key_names_detail
{
// The longest name, "joystick 16 button 19", has 21 characters.
constexpr size_t kNameCapacity = 24;

struct KeyNameTable
{
    char names[kKeyCodeCount][kNameCapacity];
};

// Appends to one table entry at compile time.
struct NameWriter
{
    char* out;
    size_t length;

    constexpr NameWriter& Text(const char* text)
    {
        // One byte is kept back for the terminator, so a row takes at most 23 characters and a
        // longer text is cut instead of running into the next code's row.
        while (*text != '\0' && length + 1 < kNameCapacity)
            out[length++] = *text++;
        out[length] = '\0';
        return *this;
    }
    constexpr NameWriter& Char(char c)
    {
        const char text[2] = {c, '\0'};
        return Text(text);
    }
    constexpr NameWriter& Number(int value)
    {
        char digits[12] = {};
        int count = 0;
        // Digits come out lowest first and are then written in reverse: 16 is stored as '6', '1'
        // and written as "16". Testing after the first pass lets 0 give one digit.
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 11);
        while (count > 0)
            Char(digits[--count]);
        return *this;
    }
};

constexpr NameWriter Entry(KeyNameTable& table, int code)
{
    return NameWriter{table.names[code], 0};
}

constexpr void Names(KeyNameTable& table, int firstCode, std::initializer_list<const char*> names)
{
    int code = firstCode;
    for (const char* name : names)
        Entry(table, code++).Text(name);
}

constexpr KeyNameTable MakeKeyNameTable()
{
    // The zeroed table leaves the empty name on codes that get no entry below, such as 37 or 65.
    KeyNameTable table{};
    Entry(table, 8).Text("backspace");
    Entry(table, 9).Text("tab");
    Entry(table, 12).Text("clear");
    Entry(table, 13).Text("return");
    Entry(table, 19).Text("pause");
    Entry(table, 27).Text("escape");
    Entry(table, 32).Text("space");
    // Printable ASCII: "!" to "@" without "%", "[" to "`", "a" to "z".
    for (int code = 33; code <= 64; ++code)
        if (code != 37)
            Entry(table, code).Char(char(code));
    for (int code = 91; code <= 96; ++code)
        Entry(table, code).Char(char(code));
    for (int code = 97; code <= 122; ++code)
        Entry(table, code).Char(char(code));
    Entry(table, 127).Text("delete");
    for (int n = 0; n < 96; ++n)
        Entry(table, 160 + n).Text("world ").Number(n);
    for (int n = 0; n < 10; ++n)
        Entry(table, 256 + n).Char('[').Number(n).Char(']');
    Names(table, 266, {"[.]", "[/]", "[*]", "[-]", "[+]", "enter", "equals"});
    Names(table, 273, {"up", "down", "right", "left", "insert", "home", "end", "page up", "page down"});
    for (int n = 1; n <= 15; ++n)
        Entry(table, 281 + n).Char('f').Number(n);
    // The 23 names run from 300 ("numlock") to 322 ("undo") and end just below kKeyMouse0 at 323;
    // a further name here would be overwritten by "mouse 0".
    Names(table, 300, {"numlock",     "caps lock", "scroll lock", "right shift", "left shift",   "right ctrl",
                       "left ctrl",   "right alt", "left alt",    "right cmd",   "left cmd",     "left super",
                       "right super", "alt gr",    "compose",     "help",        "print screen", "sys req",
                       "break",       "menu",      "power",       "euro",        "undo"});
    for (int n = 0; n < kKeyMouseButtonCount; ++n)
        Entry(table, kKeyMouse0 + n).Text("mouse ").Number(n);
    for (int b = 0; b < kKeyJoystickButtonCount; ++b)
        Entry(table, kKeyJoystickButton0 + b).Text("joystick button ").Number(b);
    for (int j = 1; j <= kKeyJoystickCount; ++j)
        for (int b = 0; b < kKeyJoystickButtonCount; ++b)
            Entry(table, kKeyJoystick1Button0 + kKeyJoystickButtonCount * (j - 1) + b)
                .Text("joystick ")
                .Number(j)
                .Text(" button ")
                .Number(b);
    return table;
}

constexpr KeyNameTable kKeyNameTable = MakeKeyNameTable();

// Button 19 of joystick 16 lands on 350 + 20 * 15 + 19 = 669, and its 21-character name has '9' at
// index 20.
static_assert(kKeyNameTable.names[669][0] == 'j' && kKeyNameTable.names[670 - 1][20] == '9',
              "the last joystick button closes the table");

// Keys are external strings over the table, so filling the map copies no text.
typedef std::map<core::string, int, std::less<core::string>,
                 stl_allocator<std::pair<const core::string, int>, kMemInput>>
    KeyNameMap;

KeyNameMap* s_KeyNameMap = nullptr;
bool s_KeyNameMapFilled = false;
} // namespace key_names_detail

int StringToKey(const core::string& name)
{
    using namespace key_names_detail;
    // The filled map does hold "", under 299, the last unnamed code, so an empty name must be
    // answered before the lookup.
    if (name.empty() || s_KeyNameMap == nullptr)
        return kKeyNone;
    KeyNameMap::const_iterator it = s_KeyNameMap->find(name);
    return it != s_KeyNameMap->end() ? it->second : kKeyNone;
}

core::string KeyToString(int keyCode)
{
    // The unsigned comparison covers both ends: -1 becomes 4294967295 and is turned away just as
    // 670 is.
    if (uint32_t(keyCode) >= uint32_t(kKeyCodeCount))
        return core::string();
    return core::string::create_from_external(key_names_detail::kKeyNameTable.names[keyCode]);
}

void SetupKeyNameMapping()
{
    using namespace key_names_detail;
    // The one-time flag belongs to the map: a map created again after a clean-up
    // is filled again instead of staying empty.
    if (s_KeyNameMap == nullptr || s_KeyNameMapFilled)
        return;
    s_KeyNameMapFilled = true;
    s_KeyNameMap->clear();
    // In code order, so a repeated name keeps its last code (only "" repeats).
    for (int code = 0; code < kKeyCodeCount; ++code)
        (*s_KeyNameMap)[core::string::create_from_external(kKeyNameTable.names[code])] = code;
}

// A new map is empty: until SetupKeyNameMapping runs, StringToKey answers 0 for every name. An
// existing map is kept with its contents, so a second call changes nothing.
void CreateKeyNameMap()
{
    using namespace key_names_detail;
    if (s_KeyNameMap != nullptr)
        return;
    s_KeyNameMap = ORRERY_NEW(KeyNameMap, kMemInput)();
    s_KeyNameMapFilled = false;
}

void DestroyKeyNameMap()
{
    using namespace key_names_detail;
    ORRERY_DELETE(s_KeyNameMap, kMemInput);
    s_KeyNameMapFilled = false;
}
