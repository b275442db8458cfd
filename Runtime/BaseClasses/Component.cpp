/*
 * Forwards a component's name, active state and messages to the game object it belongs to, reached
 * through the m_GameObject link. The forwarding methods first turn the link into a local pointer
 * and handle null, so a component without a game object can still be called. Transfer carries the
 * link itself.
 */
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GarbageCollectSharedAssets.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferKinds.h"

namespace Orrery
{
Component::Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}

Component::~Component() = default;

void Component::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
}

// The name is the game object's own, so components sharing one report the same name; without one,
// the class name is returned.
const char* Component::GetName() const
{
    GameObject* gameObject = m_GameObject;
    return gameObject != nullptr ? gameObject->GetName() : GetClassName();
}

// Renames the whole game object, which changes GetName for its other components too; without one,
// the name is dropped.
void Component::SetName(const char* name)
{
    GameObject* gameObject = m_GameObject;
    if (gameObject != nullptr)
        gameObject->SetName(name);
}

// Ignores the argument and changes no state; it only logs the warning.
void Component::SetEnabled(bool)
{
    WarningStringObject(Format("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on "
                               "this class.",
                               GetClassName())
                            .c_str(),
                        GetInstanceID());
}

int Component::GetGameObjectInstanceID() const
{
    return m_GameObject.GetInstanceID();
}

bool Component::IsActive() const
{
    // A component without a game object counts as inactive.
    GameObject* gameObject = m_GameObject;
    return gameObject != nullptr && gameObject->IsActive();
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    GameObject* gameObject = m_GameObject;
    if (gameObject != nullptr)
        gameObject->SendMessageAny(message, data);
}

void Component::MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const
{
    // Marks by instance ID, so the link is not turned into a pointer here.
    MarkInstanceIDAsRoot(m_GameObject.GetInstanceID(), state);
}
} // namespace Orrery

template <class TransferFunction> void Orrery::Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Memory images made for cloning leave the links out; the clone rebuilds them.
    if ((transfer.GetFlags() & kSkipComponentLinks) == 0)
        transfer.Transfer(m_GameObject, "m_GameObject", kStrongPPtrMask | kTransferReferenceOrStringArray);
}

IMPLEMENT_REGISTER_CLASS(Orrery::Component)
IMPLEMENT_OBJECT_SERIALIZE(Orrery::Component)
// Derived classes call Super::Transfer from their own .cpp files.
INSTANTIATE_TEMPLATE_TRANSFER(Orrery::Component)
