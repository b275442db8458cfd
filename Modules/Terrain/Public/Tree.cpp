#include "Modules/Terrain/Public/Tree.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <type_traits>

namespace tree_detail
{
// The reference to a wind asset, stored under its own type name although no
// class of that name exists here.
struct WindAssetReference
{
    DECLARE_SERIALIZE(PPtr<SpeedTreeWindAsset>)
    int instanceID = 0;
};
template <class TransferFunction> void WindAssetReference::Transfer(TransferFunction& transfer)
{
    pptr_detail::TransferInstanceID(transfer, instanceID, kPPtrFieldFlags);
}
} // namespace tree_detail

Tree::Tree(MemLabelId label, ObjectCreationMode mode) : Orrery::Component(label, mode) {}

Tree::~Tree() {}

template <class TransferFunction> void Tree::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        PPtr<Object> asset(m_SpeedTreeWindAsset);
        transfer.Transfer(asset, "m_SpeedTreeWindAsset");
        m_SpeedTreeWindAsset = asset.GetInstanceID();
        return;
    }
    tree_detail::WindAssetReference reference;
    reference.instanceID = m_SpeedTreeWindAsset;
    transfer.Transfer(reference, "m_SpeedTreeWindAsset");
    m_SpeedTreeWindAsset = reference.instanceID;
}

IMPLEMENT_REGISTER_CLASS(Tree)
IMPLEMENT_OBJECT_SERIALIZE(Tree)
