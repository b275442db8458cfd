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
inline void SwapBytes(T& value)
{
    if constexpr (sizeof(T) > 1)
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
