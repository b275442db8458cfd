#pragma once
// The networking kit's bit stream: values written one after another at bit
// granularity, most significant bit first within each byte, numbers in network
// byte order. Reads never run past the written bits: a read that does not fit
// fails and leaves the read position where it was.
//
//   RakNet::BitStream stream;
//   stream.Write(uint8_t(131));
//   stream.Write(int32_t(1));
//   RakNet::BitStream in(stream.GetData(), stream.GetNumberOfBytesUsed(), true);
//   uint8_t id; in.Read(id);
//
// A stream is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace RakNet
{
class BitStream
{
public:
    BitStream() = default;
    // A stream over a copy of the bytes (copy false keeps the same behaviour: the
    // stand-in always owns its bytes, which keeps callers free of lifetime rules).
    BitStream(const unsigned char* data, size_t lengthInBytes, bool copy);
    BitStream(const BitStream&) = default;
    BitStream& operator=(const BitStream&) = default;

    void Reset();
    void ResetReadPointer() { m_ReadOffset = 0; }
    void ResetWritePointer() { m_BitsUsed = 0; }

    // Bits.
    void Write0() { WriteBit(false); }
    void Write1() { WriteBit(true); }
    void WriteBit(bool bit)
    {
        const size_t byte = m_BitsUsed >> 3;
        if ((m_BitsUsed & 7) == 0)
        {
            // A new byte: its other bits start clear.
            if (byte >= m_Data.size())
                m_Data.push_back(0);
            else
                m_Data[byte] = 0;
        }
        m_Data[byte] = static_cast<unsigned char>(m_Data[byte] | (unsigned(bit) << (7u - unsigned(m_BitsUsed & 7))));
        ++m_BitsUsed;
    }
    bool ReadBit(bool& bit)
    {
        if (m_ReadOffset >= m_BitsUsed)
            return false;
        bit = (m_Data[m_ReadOffset >> 3] & (0x80u >> (m_ReadOffset & 7))) != 0;
        ++m_ReadOffset;
        return true;
    }
    // numberOfBits from input; rightAligned takes the low bits of the last
    // partial byte (as a little-endian value's low bits are written).
    void WriteBits(const unsigned char* input, size_t numberOfBits, bool rightAligned = true);
    bool ReadBits(unsigned char* output, size_t numberOfBits, bool alignBitsToRight = true);
    void WriteBytes(const void* input, size_t numberOfBytes);
    bool ReadBytes(void* output, size_t numberOfBytes);
    bool IgnoreBits(size_t numberOfBits);
    bool IgnoreBytes(size_t numberOfBytes) { return IgnoreBits(numberOfBytes * 8); }
    // Pads the write position (zero bits) or skips the read position to a byte boundary.
    void AlignWriteToByteBoundary()
    {
        while (m_BitsUsed & 7)
            WriteBit(false);
    }
    bool AlignReadToByteBoundary() { return IgnoreBits((8 - (m_ReadOffset & 7)) & 7); }

    // Numbers in network byte order; bool is one bit.
    template <class T> void Write(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            WriteBit(value);
        else
        {
            static_assert(std::is_arithmetic_v<T>, "numbers only");
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, &value, sizeof(T));
            ReverseIfLittleEndian(bytes, sizeof(T));
            WriteBytes(bytes, sizeof(T));
        }
    }
    template <class T> bool Read(T& value)
    {
        if constexpr (std::is_same_v<T, bool>)
            return ReadBit(value);
        else
        {
            static_assert(std::is_arithmetic_v<T>, "numbers only");
            unsigned char bytes[sizeof(T)];
            if (!ReadBytes(bytes, sizeof(T)))
                return false;
            ReverseIfLittleEndian(bytes, sizeof(T));
            std::memcpy(&value, bytes, sizeof(T));
            return true;
        }
    }
    void Write(const BitStream& other); // every written bit of other

    size_t GetNumberOfBitsUsed() const { return m_BitsUsed; }
    size_t GetNumberOfBytesUsed() const { return (m_BitsUsed + 7) / 8; }
    size_t GetReadOffset() const { return m_ReadOffset; }
    void SetReadOffset(size_t bits) { m_ReadOffset = bits <= m_BitsUsed ? bits : m_BitsUsed; }
    size_t GetNumberOfUnreadBits() const { return m_BitsUsed - m_ReadOffset; }
    const unsigned char* GetData() const { return m_Data.data(); }
    unsigned char* GetData() { return m_Data.data(); }

private:
    void WriteUnalignedByte(unsigned char value);
    static void ReverseIfLittleEndian(unsigned char* bytes, size_t count);
    std::vector<unsigned char> m_Data;
    size_t m_BitsUsed = 0;
    size_t m_ReadOffset = 0;
};
} // namespace RakNet
