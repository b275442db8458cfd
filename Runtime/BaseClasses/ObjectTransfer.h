#pragma once
// How a class serializes: one Transfer template, instantiated for every transfer
// kind (TransferKinds.def), reached through one virtual entry point per kind.
//
// Header of an engine class:
//
//   class Light : public Behaviour
//   {
//       DECLARE_RUNTIME_CLASS(Light, Behaviour)      // type record (BaseObject.h)
//       DECLARE_OBJECT_SERIALIZE()                   // Transfer + one override per kind
//   public:
//       Light(MemLabelId label, ObjectCreationMode mode);
//   private:
//       float m_Range;
//       PPtr<Texture> m_Cookie;
//   };
//
// Its .cpp, at global scope:
//
//   #include "Runtime/Serialize/TransferKinds.h"   // complete kinds, before the Transfer body
//
//   template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);                   // base fields first
//       transfer.SetVersion(2);                      // the class's version; 1 when not called
//       TRANSFER(m_Range);                           // transfer.Transfer(m_Range, "m_Range")
//       transfer.Transfer(m_Cookie, "m_Cookie", kStrongPPtrMask);
//       transfer.Align();                            // pad to 4 after byte-sized fields
//   }
//   IMPLEMENT_REGISTER_CLASS(Light)
//   IMPLEMENT_OBJECT_SERIALIZE(Light)
//
// Each override calls `transfer.TransferBase(*this)`, so the kind decides how an
// object's record is opened (exact-layout kinds call Transfer directly, the
// tree-building kind wraps it in a "Base" node, ...). A class without serialized
// fields of its own declares nothing: its base's entry points serve it.
//
// Plain structures inside objects declare DECLARE_SERIALIZE(TypeName) and define
// their Transfer the same way (no Super, no IMPLEMENT_OBJECT_SERIALIZE); when the
// Transfer is defined in a .cpp but used from others, add
// INSTANTIATE_TEMPLATE_TRANSFER(TypeName) after it. Field types are described by
// SerializeTraits (SerializeTraits.h); a value type from elsewhere (math types)
// gets a SerializeTraits specialization instead of a member.
//
// Transfer bodies only use the kind's common operations: Transfer (field, name,
// meta flags), TransferBasicData, TransferSTLStyleArray, TransferSTLStyleMap,
// Align, SetVersion, IsCurrentVersion, IsOldVersion, IsVersionSmallerOrEqual,
// TransferTypeless with TransferTypelessData, TransferResourceImage, GetFlags,
// IsReading, IsWriting. Version queries answer against the stored record, which
// only the tolerant kind (SafeBinaryRead) can see as older.
#include <cstdint>

// The name of an object's root field.
constexpr const char kTransferNameIdentifierBase[] = "Base";

// Per-field flags, stored in type trees; a child inherits its parent's except 0x8000.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    // Object-reference fields and a string's "Array" node.
    kTransferReferenceOrStringArray = 0x1,
    // A strong dependency: collecting references follows it.
    kStrongPPtrMask = 0x40,
    // No field index when generating a tree with kNoFieldIndexForFlaggedFields.
    kNoFieldIndexMask = 0x1000,
    // Pad the record to 4 bytes after this field.
    kAlignBytesFlag = 0x4000,
    // Some descendant aligns.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    // Small value-type nodes (colours, 2-component vectors).
    kTransferSmallValueTypeMask = 0x200000,
    // Object-reference fields.
    kTransferPPtrMask = 0x800000,
    // The meta flags of a PPtr's two fields.
    kPPtrFieldFlags = kTransferPPtrMask | kTransferReferenceOrStringArray
};

// Per-pass flags, the first member of every transfer kind.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    // References are translated between instance ids and (file id, path id).
    kReadWriteFromSerializedFile = 0x1,
    kNoFieldIndexForFlaggedFields = 0x20,
    kSerializedFilePass = 0x100,
    kSwapEndianess = 0x200,
    kGenerateTreeForComparison = 0x2000,
    // Game objects and components leave out their links to each other.
    kSkipComponentLinks = 0x4000,
    // Object reads made on the loading thread (creation mode 1).
    kThreadedSerialization = 0x800000,
    kIsBuiltinResourcesFile = 0x1000000
};

// Forward declarations of the kinds.
#include "Runtime/BaseClasses/TransferKinds.def"
#define ORRERY_TRANSFER_KIND_FORWARD(Context, Type, ...) __VA_ARGS__;
ORRERY_TRANSFER_KINDS(ORRERY_TRANSFER_KIND_FORWARD, _)
#undef ORRERY_TRANSFER_KIND_FORWARD

// The virtual entry points: Object declares them, a serializing class overrides them.
#define ORRERY_TRANSFER_REDIRECT_VIRTUAL(Context, Type, ...) virtual void VirtualRedirectTransfer(Type& transfer);
#define ORRERY_TRANSFER_REDIRECT_OVERRIDE(Context, Type, ...) void VirtualRedirectTransfer(Type& transfer) override;
#define ORRERY_TRANSFER_REDIRECT_DEFINITION(ClassType, Type, ...)                                                      \
    void ClassType::VirtualRedirectTransfer(Type& transfer)                                                            \
    {                                                                                                                  \
        transfer.TransferBase(*this);                                                                                  \
    }
#define ORRERY_TRANSFER_INSTANTIATION(TypeName, Type, ...) template void TypeName::Transfer(Type& transfer);

#define DECLARE_OBJECT_SERIALIZE()                                                                                     \
public:                                                                                                                \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);                                       \
    ORRERY_TRANSFER_KINDS(ORRERY_TRANSFER_REDIRECT_OVERRIDE, _)                                                        \
                                                                                                                       \
private:

// In the class's .cpp, at global scope, after TransferKinds.h and the Transfer body.
#define IMPLEMENT_OBJECT_SERIALIZE(ClassType) ORRERY_TRANSFER_KINDS(ORRERY_TRANSFER_REDIRECT_DEFINITION, ClassType)

#define DECLARE_SERIALIZE(TypeName)                                                                                    \
public:                                                                                                                \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return #TypeName;                                                                                              \
    }                                                                                                                  \
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

#define INSTANTIATE_TEMPLATE_TRANSFER(TypeName) ORRERY_TRANSFER_KINDS(ORRERY_TRANSFER_INSTANTIATION, TypeName)

#define TRANSFER(field) transfer.Transfer(field, #field)
