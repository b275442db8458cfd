/*
 * Codes typed values to or from a RakNet bit stream, either raw or against the state left by an
 * earlier message. With a new-state vector, a call takes its record from the old state, codes what
 * changed and puts the value both ends then hold into the new state. Nothing in the stream names
 * the values, so both ends must make the same calls in the same order and use matching old states.
 */
#include "Runtime/Networking/BitstreamPacker.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace bitstream_packer_detail
{
// Wire form and state-record form of each value type.
template <class T> void WireWrite(RakNet::BitStream& stream, const T& value)
{
    if constexpr (std::is_same_v<T, NetworkViewID>)
        value.Write(stream);
    else
        stream.Write(value);
}

template <class T> bool WireRead(RakNet::BitStream& stream, T& value)
{
    if constexpr (std::is_same_v<T, NetworkViewID>)
        return value.Read(stream);
    else
        return stream.Read(value);
}

// Floats match within maxDelta inclusive: with 0.01, a move from 1.0 to 1.005 counts as unchanged.
// A negative maxDelta, the header's default, can never be met by an absolute difference, so such a
// float goes out at each call.
template <class T> bool Unchanged(const T& value, const T& old, float maxDelta)
{
    if constexpr (std::is_same_v<T, float>)
    {
        const float difference = std::fabs(value - old);
        return difference <= maxDelta; // a NaN difference compares false: changed
    }
    else
        return value == old;
}
// Writes a value's record at pos of the new state (inlined where size is a constant).
inline void AppendRecord(std::vector<unsigned char>& state, int& pos, const void* data, size_t size)
{
    if (size_t(pos) + size > state.size())
        state.resize(size_t(pos) + size);
    if (size > 0)
        std::memcpy(state.data() + pos, data, size);
    pos += int(size);
}
} // namespace bitstream_packer_detail

using namespace bitstream_packer_detail;

template <class T> T BitstreamPacker::ReadOldValue()
{
    T old{};
    if (m_OldStateData != nullptr && m_OldStatePos >= 0 && m_OldStatePos + int(sizeof(T)) <= m_OldStateSize)
        std::memcpy(&old, m_OldStateData + m_OldStatePos, sizeof(T));
    // The position moves on even when the old state is missing or too short. With 6 old bytes, a
    // second 4-byte read yields zero and leaves the position at 8, so a later one-byte read cannot
    // pick up the stray bytes.
    m_OldStatePos += int(sizeof(T));
    return old;
}

void BitstreamPacker::WritePackState(const void* data, int size)
{
    AppendRecord(*m_NewState, m_NewStatePos, data, size_t(size));
}

bool BitstreamPacker::ReadPackState(std::vector<unsigned char>& block)
{
    const int length = ReadOldValue<int>();
    if (length < 0 || m_OldStateData == nullptr || m_OldStatePos + length > m_OldStateSize)
    {
        // A bad length leaves the position just after the length field and the block empty, which
        // the caller treats like an old block of zero bytes.
        block.clear();
        return false;
    }
    block.assign(m_OldStateData + m_OldStatePos, m_OldStateData + m_OldStatePos + length);
    m_OldStatePos += length;
    return true;
}

template <class T> void BitstreamPacker::SerializeValue(T& value, float maxDelta)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!WireRead(m_Stream, value))
                m_ReadOK = false;
        }
        else
        {
            WireWrite(m_Stream, value);
            m_Changed = true;
        }
        return;
    }

    const T old = ReadOldValue<T>();
    if (m_Reading)
    {
        bool changed = false;
        if (!m_Stream.ReadBit(changed))
        {
            m_ReadOK = false;
            value = old;
        }
        else if (changed)
        {
            if (!WireRead(m_Stream, value))
                m_ReadOK = false;
        }
        else
            value = old;
        // Recorded even after a failed read, so the records after it keep their places; m_ReadOK
        // carries the failure.
        WritePackState(&value, sizeof(T));
        return;
    }

    if (Unchanged(value, old, maxDelta))
    {
        m_Stream.Write0();
        // The old value is kept, as the receiver keeps it too. Recording the new one would let
        // slow drift go unsent: with maxDelta 0.1, steps from 0 to 0.06 and then 0.12 are both
        // measured against 0, and the second is sent.
        WritePackState(&old, sizeof(T));
    }
    else
    {
        m_Stream.Write1();
        WireWrite(m_Stream, value);
        WritePackState(&value, sizeof(T));
        m_Changed = true;
    }
}

void BitstreamPacker::Serialize(NetworkViewID& value)
{
    SerializeValue(value, 0.0f);
}

void BitstreamPacker::Serialize(unsigned int& value)
{
    SerializeValue(value, 0.0f);
}

void BitstreamPacker::Serialize(unsigned char& value)
{
    SerializeValue(value, 0.0f);
}

void BitstreamPacker::Serialize(float& value, float maxDelta)
{
    SerializeValue(value, maxDelta);
}

// A bool goes as its own bit with no change bit, which would cost as much as the value. When
// writing, the old one-byte record decides m_Changed; when reading, it still has to be stepped
// over.
void BitstreamPacker::Serialize(bool& value)
{
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!m_Stream.ReadBit(value))
                m_ReadOK = false;
        }
        else
        {
            m_Stream.WriteBit(value);
            m_Changed = true;
        }
        return;
    }
    const unsigned char old = ReadOldValue<unsigned char>();
    if (m_Reading)
    {
        if (!m_Stream.ReadBit(value))
            m_ReadOK = false;
        const unsigned char record = value ? 1 : 0;
        WritePackState(&record, 1);
        return;
    }
    m_Stream.WriteBit(value);
    const unsigned char record = value ? 1 : 0;
    if (record == (old != 0 ? 1 : 0))
        WritePackState(&old, 1);
    else
    {
        WritePackState(&record, 1);
        m_Changed = true;
    }
}

// Reads, raw writes and an old state that ends inside the vector go value by value. The block path
// must produce the same bits, because the reader decodes each float through SerializeValue.
template <int N> void BitstreamPacker::SerializeFloatsOutOfLine(float* values, float maxDelta)
{
    float old[N];
    const bool wholeOldRecord =
        m_OldStateData != nullptr && m_OldStatePos >= 0 && m_OldStatePos + int(sizeof(old)) <= m_OldStateSize;
    if (m_Reading || m_NewState == nullptr || !wholeOldRecord)
    {
        for (int i = 0; i < N; ++i)
            SerializeValue(values[i], maxDelta);
        return;
    }
    // Writing against a delta state, the common case of every view's send: the
    // old records read at once and the new ones written in one stretch.
    std::memcpy(old, m_OldStateData + m_OldStatePos, sizeof(old));
    m_OldStatePos += int(sizeof(old));
    float current[N];
    std::memcpy(current, values, sizeof(current));
    bool allSame = true;
    for (int i = 0; i < N; ++i)
        allSame &= Unchanged(current[i], old[i], maxDelta);
    const size_t at = size_t(m_NewStatePos);
    m_NewStatePos += int(sizeof(old));
    // Each record goes straight to its place (a local copy read back whole
    // stalls on the stores).
    if (at + sizeof(old) > m_NewState->size())
        m_NewState->resize(at + sizeof(old));
    unsigned char* record = m_NewState->data() + at;
    if (allSame) // a still vector not at the end of the new state
    {
        std::memcpy(record, old, sizeof(old));
        m_Stream.WriteBitsOf(0, N);
        return;
    }
    WriteMovedFloats<N>(current, old, maxDelta, record);
    m_Changed = true;
}

// Kept out of the still path above so that it stays short.
template <int N>
__attribute__((noinline)) void BitstreamPacker::WriteMovedFloats(const float* current, const float* old, float maxDelta,
                                                                 unsigned char* record)
{
    // Whether a value moved is data, half of them either way in a busy scene:
    // the choice is made with masks, not branches.
    RakNet::BitStream::Run run(m_Stream, N * 33);
    for (int i = 0; i < N; ++i)
    {
        const uint32_t same = Unchanged(current[i], old[i], maxDelta) ? 1u : 0u;
        // With same at 1 this is all ones and picks the old bits for the record; with same at 0 it
        // is zero and picks the new ones.
        const uint32_t keep = 0u - same;
        uint32_t oldBits, newBits;
        std::memcpy(&oldBits, &old[i], sizeof(oldBits));
        std::memcpy(&newBits, &current[i], sizeof(newBits));
        const uint32_t bits = (oldBits & keep) | (newBits & ~keep);
        std::memcpy(record + i * sizeof(float), &bits, sizeof(bits));
        // Unchanged: one 0 bit. Changed: a 1 bit and the number.
        const uint64_t payload = ((uint64_t(1) << 32) | newBits) & ~uint64_t(0u - uint64_t(same));
        run.Put(payload, 33u - 32u * same);
    }
}

// The header's inline SerializeFloats calls this template from other source files, which do not
// see its body; a further vector size needs its own line here.
template void BitstreamPacker::SerializeFloatsOutOfLine<3>(float* values, float maxDelta);
template void BitstreamPacker::SerializeFloatsOutOfLine<4>(float* values, float maxDelta);

// The length is the caller's and does not travel in the stream, so both ends must know it
// beforehand. A negative one codes nothing, and counts as a failure only when reading.
void BitstreamPacker::Serialize(char* value, int& length)
{
    if (length < 0)
    {
        m_ReadOK = m_ReadOK && !m_Reading;
        return;
    }
    if (m_NewState == nullptr)
    {
        if (m_Reading)
        {
            if (!m_Stream.ReadBytes(value, size_t(length)))
                m_ReadOK = false;
        }
        else
        {
            m_Stream.WriteBytes(value, size_t(length));
            m_Changed = true;
        }
        return;
    }
    // With a delta state: a change bit, then the bytes; the record is the length and the bytes.
    std::vector<unsigned char> old;
    ReadPackState(old);
    if (m_Reading)
    {
        bool changed = false;
        if (!m_Stream.ReadBit(changed))
            m_ReadOK = false;
        else if (changed)
        {
            if (!m_Stream.ReadBytes(value, size_t(length)))
                m_ReadOK = false;
        }
        else if (old.size() == size_t(length))
            std::memcpy(value, old.data(), old.size());
        else
            std::memset(value, 0, size_t(length));
    }
    else
    {
        // An empty block skips memcmp, whose pointers may be null, and equals a missing old
        // record, so it costs one bit.
        const bool same =
            old.size() == size_t(length) && (length == 0 || std::memcmp(old.data(), value, old.size()) == 0);
        m_Stream.WriteBit(!same);
        if (!same)
        {
            m_Stream.WriteBytes(value, size_t(length));
            m_Changed = true;
        }
    }
    WritePackState(&length, sizeof(int));
    WritePackState(value, length);
}
