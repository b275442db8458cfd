#pragma once
// A writing transfer kind that records every field it visits: name, type name,
// nesting depth, meta flags, version and the value as text. Tests use it to
// check a class's serialized fields and their order:
//
//   RecordingTransfer transfer;                    // instruction flags 0: memory image
//   object->VirtualRedirectTransfer(transfer);     // or transfer.TransferBase(*object)
//   const RecordingTransfer::Entry* layer = transfer.Find("m_Layer");
//   EXPECT_STREQ("unsigned int", layer->typeName.c_str());
//   EXPECT_STREQ("3", layer->value.c_str());
//   printf("%s", transfer.Dump().c_str());        // one indented line per field
//
// Containers record a "size" child and one "data" child per element; strings
// record their text as the value of the string node. Nothing is read back.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <type_traits>

class RecordingTransfer
{
public:
    struct Entry
    {
        explicit Entry(MemLabelId label) : name(label), typeName(label), value(label) {}

        core::string name;
        core::string typeName;
        core::string value; // empty for nodes with children
        int depth;          // 0 for the root
        uint32_t metaFlags;
        int version; // 1 unless the node's Transfer called SetVersion
    };

    explicit RecordingTransfer(uint32_t instructionFlags = kNoTransferInstructionFlags);

    uint32_t GetFlags() const { return m_Flags; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    // A writer always produces the current version.
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    void SetVersion(int version);
    // Marks the last field before it with kAlignBytesFlag.
    void Align();

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginNode(name, SerializeTraits<T>::GetTypeString(), metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndNode();
    }

    // An object's record: one "Base" node named after its registered class.
    template <class T> void TransferBase(T& object)
    {
        BeginNode(kTransferNameIdentifierBase, object.GetTypeVirtualInternal()->GetName(), kNoTransferFlags);
        object.Transfer(*this);
        EndNode();
    }

    template <class T> void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            SetValue(data ? "1" : "0");
        else if constexpr (std::is_floating_point_v<T>)
            SetFloatValue(double(data));
        else if constexpr (std::is_signed_v<T>)
            SetSignedValue(int64_t(data));
        else
            SetUnsignedValue(uint64_t(data));
    }

    template <class Storage>
    void TransferSTLStyleArray(core::basic_string<char, Storage>& data, uint32_t metaFlags = kNoTransferFlags)
    {
        (void)metaFlags;
        SetValue(data.c_str());
    }

    template <class Container> void TransferSTLStyleArray(Container& data, uint32_t metaFlags = kNoTransferFlags)
    {
        int32_t size = int32_t(data.size());
        BeginNode("Array", "Array", metaFlags);
        Transfer(size, "size");
        for (auto& element : data)
            Transfer(element, "data");
        EndNode();
    }

    template <class Map> void TransferSTLStyleMap(Map& data, uint32_t metaFlags = kNoTransferFlags)
    {
        int32_t size = int32_t(data.size());
        BeginNode("Array", "Array", metaFlags);
        Transfer(size, "size");
        for (auto& pair : data)
        {
            BeginNode("data", "pair", kNoTransferFlags);
            auto key = pair.first; // keys of sorted maps are const
            Transfer(key, "first");
            Transfer(pair.second, "second");
            EndNode();
        }
        EndNode();
    }

    // Typeless data is recorded as one node holding its byte count.
    void TransferTypeless(uint32_t* size, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginNode(name, "TypelessData", metaFlags);
        SetUnsignedValue(*size);
        EndNode();
    }
    void TransferTypelessData(uint32_t, const void*, int = 1) {}

    // Only the streaming record is visited, as in the binary kinds.
    template <class Kind, class Info, class TypePointer>
    void TransferResourceImage(Kind, const char* name, Info& info, void*, uint32_t, int, TypePointer)
    {
        Transfer(info, name);
    }

    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }
    // The first entry of that name, in visiting order; null when none.
    const Entry* Find(const char* name) const;
    // The text of the first entry of that name; empty when none.
    const char* ValueOf(const char* name) const;
    // "name (type) = value", indented by depth, one line per entry.
    core::string Dump() const;

private:
    void BeginNode(const char* name, const char* typeName, uint32_t metaFlags);
    void EndNode();
    void SetValue(const char* text);
    void SetSignedValue(int64_t value);
    void SetUnsignedValue(uint64_t value);
    void SetFloatValue(double value);

    uint32_t m_Flags;
    dynamic_array<Entry> m_Entries;
    dynamic_array<int> m_OpenNodes; // entry indices from the root to the current node
};
