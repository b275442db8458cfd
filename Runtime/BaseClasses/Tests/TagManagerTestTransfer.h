#pragma once
// A reading transfer kind for tests: replays a tape of (field name, value text)
// leaves in visiting order, the way an exact-layout reader consumes a record.
// Containers read a "size" leaf and then their elements as "data"; strings are
// one leaf holding their text.
//
//   TagManagerTestTransfer::Tape tape;
//   TagManagerTestTransfer::AppendStrings(tape, {"Enemy", "Pickup"});   // "size", "data", "data"
//   TagManagerTestTransfer::TapeReadTransfer reader(tape);
//   reader.TransferBase(*manager);
//   EXPECT_TRUE(reader.ConsumedExactly()) << reader.Errors();
//
// A tape can also be taken from what a RecordingTransfer wrote (TapeFromRecording),
// which gives a round trip through the class's own Transfer.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/RecordingTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace TagManagerTestTransfer
{
struct Leaf
{
    std::string name;
    std::string value;
};
typedef std::vector<Leaf> Tape;

inline void AppendStrings(Tape& tape, std::initializer_list<const char*> texts)
{
    tape.push_back({"size", std::to_string(texts.size())});
    for (const char* text : texts)
        tape.push_back({"data", text});
}

inline void AppendStrings(Tape& tape, const std::vector<std::string>& texts)
{
    tape.push_back({"size", std::to_string(texts.size())});
    for (const std::string& text : texts)
        tape.push_back({"data", text});
}

// The leaves of a recording (entries without children), in visiting order.
inline Tape TapeFromRecording(const RecordingTransfer& recording)
{
    Tape tape;
    const dynamic_array<RecordingTransfer::Entry>& entries = recording.GetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const bool hasChildren = i + 1 < entries.size() && entries[i + 1].depth > entries[i].depth;
        if (!hasChildren)
            tape.push_back({entries[i].name.c_str(), entries[i].value.c_str()});
    }
    return tape;
}

class TapeReadTransfer
{
public:
    explicit TapeReadTransfer(Tape tape, int storedVersion = 2, uint32_t flags = kNoTransferInstructionFlags)
        : m_Tape(std::move(tape)), m_StoredVersion(storedVersion), m_Flags(flags)
    {
    }

    uint32_t GetFlags() const { return m_Flags; }
    bool IsReading() const { return true; }
    bool IsWriting() const { return false; }
    // One stored version for the whole record is enough for these tests.
    bool IsCurrentVersion() const { return m_StoredVersion == m_CurrentVersion; }
    bool IsOldVersion(int version) const { return m_StoredVersion == version; }
    bool IsVersionSmallerOrEqual(int version) const { return m_StoredVersion <= version; }
    void SetVersion(int version) { m_CurrentVersion = version; }
    void Align() {}

    template <class T> void TransferBase(T& object) { object.Transfer(*this); }

    template <class T> void Transfer(T& data, const char* name, uint32_t = kNoTransferFlags)
    {
        m_Names.push_back(name);
        SerializeTraits<T>::Transfer(data, *this);
        m_Names.pop_back();
    }

    template <class T> void TransferBasicData(T& data)
    {
        const Leaf* leaf = Next();
        if (leaf == nullptr)
            return;
        if constexpr (std::is_same_v<T, bool>)
            data = leaf->value == "1";
        else if constexpr (std::is_floating_point_v<T>)
            data = T(std::strtod(leaf->value.c_str(), nullptr));
        else if constexpr (std::is_signed_v<T>)
            data = T(std::strtoll(leaf->value.c_str(), nullptr, 10));
        else
            data = T(std::strtoull(leaf->value.c_str(), nullptr, 10));
    }

    template <class Storage> void TransferSTLStyleArray(core::basic_string<char, Storage>& data, uint32_t = 0)
    {
        const Leaf* leaf = Next();
        if (leaf != nullptr)
            data.assign(leaf->value.c_str(), leaf->value.size());
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t = 0)
    {
        int32_t size = 0;
        Transfer(size, "size");
        if (size < 0)
            size = 0;
        data.resize_initialized(size_t(size));
        for (auto& element : data)
            Transfer(element, "data");
    }

    bool ConsumedExactly() const { return m_Errors.empty() && m_Position == m_Tape.size(); }
    std::string Errors() const
    {
        std::string text = m_Errors;
        if (m_Position != m_Tape.size())
            text += "consumed " + std::to_string(m_Position) + " of " + std::to_string(m_Tape.size()) + " leaves\n";
        return text;
    }

private:
    const Leaf* Next()
    {
        const std::string expected = m_Names.empty() ? std::string() : std::string(m_Names.back());
        if (m_Position >= m_Tape.size())
        {
            m_Errors += "read past the tape at \"" + expected + "\"\n";
            return nullptr;
        }
        const Leaf& leaf = m_Tape[m_Position++];
        if (leaf.name != expected)
            m_Errors += "leaf " + std::to_string(m_Position - 1) + " is \"" + leaf.name + "\", the reader wanted \"" +
                        expected + "\"\n";
        return &leaf;
    }

    Tape m_Tape;
    size_t m_Position = 0;
    int m_StoredVersion;
    int m_CurrentVersion = 1;
    uint32_t m_Flags;
    std::vector<const char*> m_Names;
    std::string m_Errors;
};
} // namespace TagManagerTestTransfer
