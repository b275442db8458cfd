/*
 * Copies bits between callers' buffers and a byte vector, with separate write and read positions
 * counted in bits. Whole bytes take a short path: a plain copy when the position is on a byte
 * boundary, a shift across two bytes when it is not. Leftover bits go one at a time through
 * WriteBit and ReadBit. Reads compare the request with the unread bits before moving anything, so
 * a refused read changes neither the position nor the output.
 */
#include "Platform/RakNet/BitStream.h"

#include <algorithm>

namespace RakNet
{
// Every bit of the input counts as written, padding included: a 33-bit message carried in 5 bytes
// reads back as 40 bits.
BitStream::BitStream(const unsigned char* data, size_t lengthInBytes, bool)
    : m_Data(data, data + lengthInBytes), m_BitsUsed(lengthInBytes * 8)
{
}

void BitStream::ReverseIfLittleEndian(unsigned char* bytes, size_t count)
{
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        std::reverse(bytes, bytes + count);
}

// Splits the byte over two when the position is inside one. At offset 3, 0xFF puts 0x1F into the
// current byte and 0xE0 into the next. The next byte is assigned, not ORed, which wipes anything
// left there from before a reset.
void BitStream::WriteUnalignedByte(unsigned char value)
{
    const size_t byte = m_BitsUsed >> 3;
    const unsigned offset = unsigned(m_BitsUsed & 7);
    if (offset == 0)
    {
        if (byte >= m_Data.size())
            m_Data.push_back(value);
        else
            m_Data[byte] = value;
    }
    else
    {
        // The bits past the write position are clear (WriteBit keeps them so).
        m_Data[byte] = static_cast<unsigned char>(m_Data[byte] | (value >> offset));
        const unsigned char rest = static_cast<unsigned char>(value << (8 - offset));
        if (byte + 1 >= m_Data.size())
            m_Data.push_back(rest);
        else
            m_Data[byte + 1] = rest;
    }
    m_BitsUsed += 8;
}

void BitStream::WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAligned)
{
    size_t index = 0;
    for (; numberOfBits >= 8; numberOfBits -= 8)
        WriteUnalignedByte(input[index++]);
    // One to seven bits remain. For three bits 101, right-aligned input holds 0x05 and
    // left-aligned input 0xA0, which the shift by 5 turns into 0x05.
    if (numberOfBits > 0)
    {
        unsigned char value = input[index];
        if (!rightAligned)
            value = static_cast<unsigned char>(value >> (8 - numberOfBits));
        for (size_t bit = numberOfBits; bit-- > 0;)
            WriteBit((value >> bit) & 1u);
    }
}

bool BitStream::ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight)
{
    if (numberOfBits > GetNumberOfUnreadBits())
        return false;
    size_t index = 0;
    for (; numberOfBits >= 8; numberOfBits -= 8)
    {
        const size_t byte = m_ReadOffset >> 3;
        const unsigned offset = unsigned(m_ReadOffset & 7);
        unsigned value = unsigned(m_Data[byte]) << offset;
        // The byte after is within the written data: eight unread bits starting inside a byte must
        // end in the next one.
        if (offset != 0)
            value |= unsigned(m_Data[byte + 1]) >> (8 - offset);
        output[index++] = static_cast<unsigned char>(value);
        m_ReadOffset += 8;
    }
    if (numberOfBits > 0)
    {
        unsigned char value = 0;
        for (size_t bit = 0; bit < numberOfBits; ++bit)
        {
            bool one = false;
            ReadBit(one);
            value = static_cast<unsigned char>((value << 1) | (one ? 1u : 0u));
        }
        if (!alignBitsToRight)
            value = static_cast<unsigned char>(value << (8 - numberOfBits));
        output[index] = value;
    }
    return true;
}

void BitStream::WriteBytes(const void* input, size_t numberOfBytes)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(input);
    if ((m_BitsUsed & 7) == 0)
    {
        // The vector can be longer than the written bytes, since other writes leave spare room.
        // Trimming it first makes the insert land at the write position.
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
    // A stream fills its bytes from the top bit, so the leftover bits are left-aligned here.
    if (bits & 7)
        WriteBits(other.GetData() + whole, bits & 7, false);
}
} // namespace RakNet
