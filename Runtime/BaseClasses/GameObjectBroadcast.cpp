/*
 * Sends one message to each game object that is active when its turn comes. The instance IDs are
 * gathered before the first delivery, so a game object created by a receiver during the walk does
 * not get the message.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObjectUtilityDetail.h"
#include "Runtime/BaseClasses/MessageHandler.h"

// Broadcast ------------------------------------------------------------------

void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data)
{
    using namespace gameobject_utility_detail;
    dynamic_array<int> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int id : ids)
    {
        // Looked up without loading: receivers may have destroyed later ones.
        GameObject* gameObject = AsGameObject(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}
