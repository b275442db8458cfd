/*
 * Hashes a byte range with XXH32 under one fixed seed.
 */
#include "Runtime/Core/Containers/HashFunctions.h"

#include <xxhash.h>

namespace core
{
uint32_t HashStringBytes(const void* data, size_t length)
{
    return XXH32(data, length, 0x8F37154B);
}
} // namespace core
