#pragma once
// Builds a class's TypeTree by visiting its Transfer: one node per field with its
// name, type name, meta flags, version, byte size, index and byte offset.
//
//   TypeTree tree(kMemTypeTree);
//   GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, object, sizeof(*object));
//   object->VirtualRedirectTransfer(transfer);      // root "Base" of the class's registered name
//   tree.Root().Children() ...
//
// Field offsets are recorded for fields inside the native object, and with
// 0x80000000 added for fields inside the script instance (SetScriptingObject).
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TypeTree.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

class GenerateTypeTreeTransfer
{
public:
    GenerateTypeTreeTransfer(TypeTree& tree, uint32_t flags, const void* objectPtr, size_t objectSize);
    void SetScriptingObject(const void* instance, size_t instanceSize);

    uint32_t GetFlags() const { return m_Flags; }
    bool IsReading() const { return false; }
    bool IsWriting() const { return true; }
    // A generated tree describes the running class, always current.
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }
    void SetVersion(int version);
    void Align();

    template <class T> void TransferBase(T& object)
    {
        BeginTransfer(kTransferNameIdentifierBase, object.GetTypeVirtualInternal()->GetName(), &object,
                      kNoTransferFlags);
        object.Transfer(*this);
        EndTransfer();
    }

    template <class T> void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags | SerializeTraits<T>::kNodeMetaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template <class T> void TransferBasicData(T&) { SetActiveByteSize(int32_t(sizeof(T))); }

    template <class Container> void TransferSTLStyleArray(Container&, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename Container::value_type Element;
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        // A stand-in element describes the element type; its address is outside the object.
        Element element = Element();
        Transfer(element, "data");
        EndArrayTransfer();
    }

    template <class Map> void TransferSTLStyleMap(Map&, uint32_t metaFlags = kNoTransferFlags)
    {
        int32_t size = 0;
        BeginArrayTransfer("Array", "Array", size, metaFlags);
        typename Map::key_type key = typename Map::key_type();
        typename Map::mapped_type value = typename Map::mapped_type();
        BeginTransfer("data", "pair", nullptr, kNoTransferFlags);
        Transfer(key, "first");
        Transfer(value, "second");
        EndTransfer();
        EndArrayTransfer();
    }

    void TransferTypeless(uint32_t* size, const char* name, uint32_t metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t, const void*, int = 1) {}

    // A "StreamingInfo" node: the bytes stay in the resource file.
    void TransferResourceImage(ResourceImageKind, const char* name, StreamingInfo& info, void*, uint32_t, int,
                               const Orrery::Type*)
    {
        Transfer(info, name);
    }

    void BeginTransfer(const char* name, const char* typeName, const void* fieldAddress, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& size, uint32_t metaFlags);
    void EndArrayTransfer();

private:
    void SetActiveByteSize(int32_t size);

    uint32_t m_Flags;
    TypeTree& m_Tree;
    TypeTreeIterator m_ActiveFather; // null before the root is opened and after it is closed
    const uint8_t* m_ObjectPtr;
    size_t m_ObjectSize;
    const uint8_t* m_ScriptingObjectPtr;
    size_t m_ScriptingObjectSize;
    int32_t m_Index;
    int m_SkippedDepth; // nodes the tree refused (too deep), closed without touching it
};
