#pragma once
// The global manager of the cloud services (slot 19): makes one handler per
// service type on request and runs the per-frame work of the initialised ones
// from the EarlyUpdate step "CloudWebServicesUpdate".
//
//   CloudServiceHandler* analytics = GetCloudWebServicesManager().GetCloudService(CloudServiceHandler::kAnalytics);
//
// Main thread. It serializes nothing beyond its base.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/CloudWebServices/CloudServiceHandler.h"

#include <map>

class CloudWebServicesManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(CloudWebServicesManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef OrreryEngine::CloudWebService::CloudServiceHandler CloudServiceHandler;

    CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // The handler of the type, made on first request for the analytics and editor types; else null.
    CloudServiceHandler* GetCloudService(CloudServiceHandler::ServiceType type);
    void RemoveCloudServiceHandler(CloudServiceHandler* handler);
    // Runs each initialised handler's frame work; a handler that asks to be dropped leaves the list.
    void PlayerLoopHandler();

    // The handlers' own calls from Initialize and CloseService.
    void AddToPlayerLoop(CloudServiceHandler* handler);
    void RemoveFromPlayerLoop(CloudServiceHandler* handler);
    size_t GetPlayerLoopHandlerCount() const { return m_PlayerLoop.size(); }

private:
    void ReleaseHandlers();

    std::map<int, CloudServiceHandler*> m_Handlers;
    dynamic_array<CloudServiceHandler*> m_PlayerLoop{kMemCloudService};
};

CloudWebServicesManager& GetCloudWebServicesManager();
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
// The EarlyUpdate step: the manager's frame work when slot 19 holds one.
void CloudWebServicesUpdate();
