#pragma once
// Byte order helpers shared by the exact-layout kinds:
//
//   transfer_swap::SwapBytes(value);    // reverses the bytes of an arithmetic value in place
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace transfer_swap
{
template <class T>
requires std::is_arithmetic_v<T>
[[gnu::always_inline]] inline void SwapBytes(T& value)
{
    // Through an unsigned word of the same width: the value stays in a register.
    if constexpr (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8)
    {
        using Word =
            std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>;
        Word word;
        memcpy(&word, &value, sizeof(T));
        if constexpr (sizeof(T) == 2)
            word = __builtin_bswap16(word);
        else if constexpr (sizeof(T) == 4)
            word = __builtin_bswap32(word);
        else
            word = __builtin_bswap64(word);
        memcpy(&value, &word, sizeof(T));
    }
    else if constexpr (sizeof(T) > 1)
    {
        uint8_t bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        for (size_t i = 0; i < sizeof(T) / 2; i++)
        {
            const uint8_t b = bytes[i];
            bytes[i] = bytes[sizeof(T) - 1 - i];
            bytes[sizeof(T) - 1 - i] = b;
        }
        memcpy(&value, bytes, sizeof(T));
    }
}
} // namespace transfer_swap
