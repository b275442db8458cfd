#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <type_traits>

// The reference-remapping kind; only its name is needed here.
class RemapPPtrTransfer;

namespace behaviour_detail
{
// "m_Enabled" is stored with these meta flags.
constexpr uint32_t kEnabledFieldMetaFlags = 0x101;
} // namespace behaviour_detail

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode)
    // A behaviour made from code starts enabled; loaded ones read the switch.
    : Component(label, mode), m_Enabled(1), m_IsAdded(0)
{
}

Behaviour::~Behaviour()
{
    ThreadedCleanup();
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateEnabledState(IsActive());
}

void Behaviour::Deactivate(DeactivateOperation)
{
    if (m_IsAdded == 0)
        return;
    m_IsAdded = 0;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool shouldBeAdded = active && m_Enabled != 0;
    // The flag changes before the call, so a call that re-enters sees the new state.
    if (shouldBeAdded && m_IsAdded == 0)
    {
        m_IsAdded = 1;
        AddToManager();
    }
    else if (!shouldBeAdded && m_IsAdded != 0)
    {
        m_IsAdded = 0;
        RemoveFromManager();
    }
}

template <class TransferFunction> void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The enabled switch holds no reference, so remapping has nothing to visit.
    if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        transfer.Transfer(m_Enabled, "m_Enabled", behaviour_detail::kEnabledFieldMetaFlags);
        transfer.Align();
    }
}

IMPLEMENT_REGISTER_CLASS(Behaviour)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
// Derived classes call Super::Transfer from their own .cpp files.
INSTANTIATE_TEMPLATE_TRANSFER(Behaviour)
