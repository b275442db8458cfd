#include "Platform/RakNet/BitStream.h"

#include <algorithm>

namespace RakNet
{
BitStream::BitStream(const unsigned char* data, size_t lengthInBytes, bool)
    : m_Data(data, data + lengthInBytes), m_BitsUsed(lengthInBytes * 8)
{
}

void BitStream::Reset()
{
    m_Data.clear();
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

void BitStream::ReverseIfLittleEndian(unsigned char* bytes, size_t count)
{
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        std::reverse(bytes, bytes + count);
}

void BitStream::WriteBit(bool bit)
{
    const size_t byte = m_BitsUsed >> 3;
    if (byte >= m_Data.size())
        m_Data.push_back(0);
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (m_BitsUsed & 7));
    if (bit)
        m_Data[byte] |= mask;
    else
        m_Data[byte] &= static_cast<unsigned char>(~mask);
    ++m_BitsUsed;
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    bit = (m_Data[m_ReadOffset >> 3] & (0x80u >> (m_ReadOffset & 7))) != 0;
    ++m_ReadOffset;
    return true;
}

void BitStream::WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAligned)
{
    size_t index = 0;
    while (numberOfBits > 0)
    {
        const size_t take = numberOfBits >= 8 ? 8 : numberOfBits;
        unsigned char value = input[index++];
        if (take < 8 && !rightAligned)
            value = static_cast<unsigned char>(value >> (8 - take));
        for (size_t bit = take; bit-- > 0;)
            WriteBit((value >> bit) & 1u);
        numberOfBits -= take;
    }
}

bool BitStream::ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    size_t index = 0;
    while (numberOfBits > 0)
    {
        const size_t take = numberOfBits >= 8 ? 8 : numberOfBits;
        unsigned char value = 0;
        for (size_t bit = 0; bit < take; ++bit)
        {
            bool one = false;
            ReadBit(one);
            value = static_cast<unsigned char>((value << 1) | (one ? 1u : 0u));
        }
        if (take < 8 && !alignBitsToRight)
            value = static_cast<unsigned char>(value << (8 - take));
        output[index++] = value;
        numberOfBits -= take;
    }
    return true;
}

void BitStream::WriteBytes(const void* input, size_t numberOfBytes)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(input);
    if ((m_BitsUsed & 7) == 0)
    {
        m_Data.resize(m_BitsUsed / 8);
        m_Data.insert(m_Data.end(), bytes, bytes + numberOfBytes);
        m_BitsUsed += numberOfBytes * 8;
        return;
    }
    WriteBits(bytes, numberOfBytes * 8, true);
}

bool BitStream::ReadBytes(void* output, size_t numberOfBytes)
{
    if (numberOfBytes * 8 > GetNumberOfUnreadBits())
        return false;
    unsigned char* bytes = static_cast<unsigned char*>(output);
    if ((m_ReadOffset & 7) == 0)
    {
        if (numberOfBytes > 0)
            std::memcpy(bytes, m_Data.data() + m_ReadOffset / 8, numberOfBytes);
        m_ReadOffset += numberOfBytes * 8;
        return true;
    }
    return ReadBits(bytes, numberOfBytes * 8, true);
}

bool BitStream::IgnoreBits(size_t numberOfBits)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    m_ReadOffset += numberOfBits;
    return true;
}

void BitStream::Write(const BitStream& other)
{
    const size_t bits = other.GetNumberOfBitsUsed();
    const size_t whole = bits / 8;
    WriteBytes(other.GetData(), whole);
    if (bits & 7)
        WriteBits(other.GetData() + whole, bits & 7, false);
}
} // namespace RakNet
