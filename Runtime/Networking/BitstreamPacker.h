#pragma once
// Writes or reads a sequence of values through one set of Serialize calls, and
// optionally compresses against a delta state: with a new-state vector the
// packer records every value it coded (host byte order, no padding) and codes
// a value that did not change since the old state as one 0 bit.
//
//   std::vector<unsigned char> sent;                 // baseline of the next message
//   BitstreamPacker packer(stream, &fresh, sent.data(), int(sent.size()), false);
//   packer.Serialize(position, 0.00001f);           // one 0 bit when still
//   if (packer.m_Changed) send(stream), sent.swap(fresh);
//
// Reading: the same calls with reading true; m_ReadOK tells whether every read
// succeeded. Built on the stack per message, on the thread that owns the stream.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkViewID.h"

#include <cmath>
#include <cstring>
#include <vector>

class BitstreamPacker
{
public:
    BitstreamPacker(RakNet::BitStream& stream, std::vector<unsigned char>* newState, const unsigned char* oldStateData,
                    int oldStateSize, bool reading)
        : m_Stream(stream), m_OldStateData(oldStateData), m_OldStateSize(oldStateData != nullptr ? oldStateSize : 0),
          m_NewState(newState), m_Reading(reading)
    {
    }

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }

    void Serialize(NetworkViewID& value);
    void Serialize(unsigned int& value);
    void Serialize(unsigned char& value);
    void Serialize(bool& value);
    void Serialize(float& value, float maxDelta = -1.0f);
    void Serialize(Vector3f& value, float maxDelta = -1.0f) { SerializeFloats<3>(value.GetPtr(), maxDelta); }
    void Serialize(Quaternionf& value, float maxDelta = -1.0f) { SerializeFloats<4>(value.GetPtr(), maxDelta); }
    // A byte block; without a delta state (no caller needs one with it).
    void Serialize(char* value, int& length);

    RakNet::BitStream& GetStream() { return m_Stream; }

    RakNet::BitStream& m_Stream;
    int m_OldStatePos = 0;
    const unsigned char* m_OldStateData;
    int m_OldStateSize;
    std::vector<unsigned char>* m_NewState;
    int m_NewStatePos = 0;
    bool m_Changed = false;
    bool m_Reading;
    bool m_ReadOK = true;

private:
    template <class T> void SerializeValue(T& value, float maxDelta);
    template <class T> T ReadOldValue();
    // Inline: a still vector of a delta send, the commonest case of every view.
    // Anything else goes out of line.
    template <int N> void SerializeFloats(float* values, float maxDelta)
    {
        float old[N];
        if (!m_Reading && m_NewState != nullptr && m_OldStateData != nullptr && m_OldStatePos >= 0 &&
            m_OldStatePos + int(sizeof(old)) <= m_OldStateSize && size_t(m_NewStatePos) == m_NewState->size())
        {
            std::memcpy(old, m_OldStateData + m_OldStatePos, sizeof(old));
            bool allSame = true;
            for (int i = 0; i < N; ++i)
                allSame &= std::fabs(values[i] - old[i]) <= maxDelta; // a NaN difference: changed
            if (allSame)
            {
                m_OldStatePos += int(sizeof(old));
                m_NewStatePos += int(sizeof(old));
                // Appended as a copy: growing first would clear the bytes only to overwrite them.
                const unsigned char* bytes = reinterpret_cast<const unsigned char*>(old);
                m_NewState->insert(m_NewState->end(), bytes, bytes + sizeof(old));
                m_Stream.WriteBitsOf(0, N);
                return;
            }
        }
        SerializeFloatsOutOfLine<N>(values, maxDelta);
    }
    template <int N> void SerializeFloatsOutOfLine(float* values, float maxDelta);
    template <int N>
    void WriteMovedFloats(const float* current, const float* old, float maxDelta, unsigned char* record);
    void WritePackState(const void* data, int size);
    bool ReadPackState(std::vector<unsigned char>& block);
};
