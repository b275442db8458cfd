#pragma once
// The animation assets the controllers play. Motion keeps the two-sided list
// through which the controllers and animators that use an asset hear of its
// changes:
//
//   clip->AddSelfToDependencies(controller->GetDependencies());   // both sides linked
//   clip->NotifyObjectUsers(kDidModifyMotion);                      // reaches the controller
//
// The clip's own data (curves, events, the muscle clip) is not here yet: until
// it is, no clip object is created and references to clips do not resolve.
// Main thread only.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Misc/UserList.h"

class Motion : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}

    UserList& GetUserList() { return m_Users; }
    void NotifyObjectUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }
    void AddSelfToDependencies(UserList& dependencies) { dependencies.AddUser(m_Users); }

private:
    UserList m_Users;
};

class AnimationClip : public Motion
{
    DECLARE_RUNTIME_CLASS(AnimationClip, Motion)
public:
    AnimationClip(MemLabelId label, ObjectCreationMode mode) : Motion(label, mode) {}
};
