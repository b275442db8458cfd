#pragma once
// Interned shader property names: a 32-bit id per distinct name. Built-in names
// (the device's vector, matrix and texture tables) get (kind << 30) | index with
// kinds 1 vector, 2 matrix, 3 texture; "<noninit>" and an unset name are -1.
//
//   Tintwork::FastPropertyName color;
//   color.Init("_Color");                 // the same id for every "_Color"
//   color.IsBuiltin();                    // false
//   color.GetName();                      // "_Color"
//
// The table starts with "" (plain id 0); plain ids follow in order of first
// registration. Init, GetName and the hash lookups may be called from any thread.
#include <cstdint>

namespace Tintwork
{
struct FastPropertyName
{
    int32_t index = -1;

    constexpr FastPropertyName() = default;
    constexpr explicit FastPropertyName(int32_t id) : index(id) {}

    void Init(const char* name);
    const char* GetName() const;
    // The id of the registered name whose 28-bit hash is the argument; when two
    // names share the hash the one last in byte order wins; none leaves -1.
    void InitBy28BitHash(uint32_t hash);

    constexpr bool IsValid() const { return index != -1; }
    // Not -1 and with a kind in the top two bits.
    constexpr bool IsBuiltin() const { return index != -1 && (static_cast<uint32_t>(index) >> 30) != 0; }
    constexpr uint32_t BuiltinKind() const { return static_cast<uint32_t>(index) >> 30; }
    constexpr int32_t BuiltinIndex() const { return index & 0x3FFFFFFF; }
    constexpr bool operator==(const FastPropertyName& o) const { return index == o.index; }
    constexpr bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    constexpr bool operator<(const FastPropertyName& o) const { return index < o.index; }
};

constexpr uint32_t kBuiltinKindVector = 1;
constexpr uint32_t kBuiltinKindMatrix = 2;
constexpr uint32_t kBuiltinKindTexEnv = 3;

// CRC-32 of the text masked to its low 28 bits ("_MainTex" gives 0x0D6A83C9).
uint32_t GenerateFastPropertyName28BitHash(const char* name);
// The id Init gives the text.
int32_t GetFastPropertyIndexByName(const char* name);

// Forgets every interned name (tests and shut-down).
void CleanupFastPropertyNames();
} // namespace Tintwork
