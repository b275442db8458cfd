/*
 * Both directions count the terminating zero in the caller's limit though it never travels, so a
 * limit of 4096 passes at most 4095 characters.
 */
#include "Platform/RakNet/StringCompressor.h"

#include <cstring>
#include <vector>

namespace RakNet
{
StringCompressor* StringCompressor::Instance()
{
    static StringCompressor s_Instance;
    return &s_Instance;
}

void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output)
{
    size_t length = input != nullptr ? std::strlen(input) : 0;
    const size_t limit = maxCharsToWrite > 0 ? static_cast<size_t>(maxCharsToWrite - 1) : 0;
    if (length > limit)
        length = limit;
    // The length field has 16 bits: uncapped, 65536 characters would be announced as 0 and still
    // follow.
    if (length > 0xFFFF)
        length = 0xFFFF;
    output->Write(static_cast<uint16_t>(length));
    output->WriteBytes(input, length);
}

bool StringCompressor::DecodeString(char* output, int maxCharsToRead, BitStream* input)
{
    if (maxCharsToRead <= 0)
        return false;
    output[0] = 0;
    uint16_t length = 0;
    // Checked before allocating: a claimed length of 50 needs 400 unread bits. A refusal leaves
    // the length field consumed.
    if (!input->Read(length) || size_t(length) * 8 > input->GetNumberOfUnreadBits())
        return false;
    std::vector<char> text(length);
    input->ReadBytes(text.data(), length);
    const size_t keep = length < size_t(maxCharsToRead - 1) ? length : size_t(maxCharsToRead - 1);
    std::memcpy(output, text.data(), keep);
    output[keep] = 0;
    return true;
}
} // namespace RakNet
