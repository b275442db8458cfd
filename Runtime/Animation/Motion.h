#pragma once
// The abstract base of the animation assets the components play. It keeps the
// two-sided list through which the controllers and animators that use an asset
// hear of its changes:
//
//   clip->AddSelfToDependencies(controller->GetDependencies());   // both sides linked
//   clip->NotifyObjectUsers(kDidModifyMotion);                      // reaches the controller
//
// Main thread only.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UserList.h"

class Motion : public NamedObject
{
    DECLARE_RUNTIME_CLASS(Motion, NamedObject)
public:
    Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}

    void MainThreadCleanup() override
    {
        m_Users.Clear();
        Super::MainThreadCleanup();
    }

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    virtual void AddSelfToDependencies(UserList& dependencies) { dependencies.AddUser(m_Users); }

    UserList& GetUserList() { return m_Users; }
    void NotifyObjectUsers(const MessageIdentifier& message) { m_Users.SendMessage(message); }

private:
    UserList m_Users;
};
