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

    // Empties the stream; its bytes stay as room for the next writes.
    void Reset()
    {
        m_BitsUsed = 0;
        m_ReadOffset = 0;
    }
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
    // The low count (1..56) bits of value, most significant first.
    void WriteBitsOf(uint64_t value, unsigned count)
    {
        const size_t byte = m_BitsUsed >> 3;
        const unsigned offset = unsigned(m_BitsUsed & 7);
        if (m_Data.size() < byte + 8)
            m_Data.resize(byte + 8 > 2 * m_Data.size() ? byte + 8 : 2 * m_Data.size());
        unsigned char* out = m_Data.data() + byte;
        // A 64-bit window from the current byte: the bits already written in it,
        // then the value, then clear bits (later writes OR into the last byte).
        uint64_t window = (value & (~uint64_t(0) >> (64 - count))) << (64 - offset - count);
        window |= uint64_t(out[0] & (0xFF00u >> offset)) << 56;
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
            window = __builtin_bswap64(window);
        std::memcpy(out, &window, 8);
        m_BitsUsed += count;
    }
    // A run of writes with one room check for all of them: the bits gather in a
    // register and every Put stores the whole register, so a caller choosing
    // between counts has no branch on the way. The stream is not touched
    // otherwise while a run is open; its destructor moves the write position.
    class Run
    {
    public:
        Run(BitStream& stream, size_t maxBits) : m_Stream(stream), m_Start(stream.m_BitsUsed)
        {
            const size_t byte = m_Start >> 3;
            m_Pending = unsigned(m_Start & 7);
            const size_t needed = byte + ((m_Pending + maxBits + 7) >> 3) + 8;
            if (stream.m_Data.size() < needed)
                stream.m_Data.resize(needed > 2 * stream.m_Data.size() ? needed : 2 * stream.m_Data.size());
            m_Out = stream.m_Data.data() + byte;
            m_Window = uint64_t(m_Out[0] & (0xFF00u >> m_Pending)) << 56;
        }
        ~Run() { m_Stream.m_BitsUsed = m_Start + m_Written; }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        // The low count (1..56) bits of value, most significant first; the bits
        // of value above count must be clear.
        void Put(uint64_t value, unsigned count)
        {
            m_Window |= value << (64 - m_Pending - count);
            m_Pending += count;
            uint64_t bytes = m_Window;
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                bytes = __builtin_bswap64(bytes);
            std::memcpy(m_Out, &bytes, 8);
            const unsigned whole = m_Pending & ~7u;
            m_Out += whole >> 3;
            m_Window <<= whole;
            m_Pending &= 7;
            m_Written += count;
        }

    private:
        BitStream& m_Stream;
        size_t m_Start;
        size_t m_Written = 0;
        unsigned char* m_Out;
        uint64_t m_Window;
        unsigned m_Pending; // bits of the window not yet past a whole byte
    };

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
            if constexpr (sizeof(T) <= 4)
            {
                using Bits =
                    std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
                Bits bits;
                std::memcpy(&bits, &value, sizeof(T));
                WriteBitsOf(bits, unsigned(sizeof(T) * 8));
            }
            else
            {
                static_assert(sizeof(T) == 8, "numbers of up to 64 bits");
                uint64_t bits;
                std::memcpy(&bits, &value, sizeof(T));
                WriteBitsOf(bits >> 32, 32);
                WriteBitsOf(bits & 0xFFFFFFFFu, 32);
            }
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
