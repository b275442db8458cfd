#include "Runtime/CloudWebServices/CloudWebServicesManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>

CloudWebServicesManager::CloudWebServicesManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    ReleaseHandlers();
}

void CloudWebServicesManager::ReleaseHandlers()
{
    // A handler's last release removes it from the map, so release a copy.
    dynamic_array<CloudServiceHandler*> handlers(kMemCloudService);
    for (const auto& entry : m_Handlers)
        handlers.push_back(entry.second);
    for (CloudServiceHandler* handler : handlers)
    {
        handler->ForgetManager();
        handler->Release();
    }
    m_Handlers.clear();
    m_PlayerLoop.clear();
}

CloudWebServicesManager::CloudServiceHandler*
CloudWebServicesManager::GetCloudService(CloudServiceHandler::ServiceType type)
{
    const auto found = m_Handlers.find(int(type));
    if (found != m_Handlers.end())
        return found->second;
    if (type != CloudServiceHandler::kAnalytics && type != CloudServiceHandler::kEditor)
        return nullptr;
    CloudServiceHandler* handler = ORRERY_NEW(CloudServiceHandler, kMemCloudService)(this, type);
    m_Handlers[int(type)] = handler;
    return handler;
}

void CloudWebServicesManager::RemoveCloudServiceHandler(CloudServiceHandler* handler)
{
    const auto found = m_Handlers.find(int(handler->GetServiceType()));
    if (found != m_Handlers.end() && found->second == handler)
        m_Handlers.erase(found);
}

void CloudWebServicesManager::AddToPlayerLoop(CloudServiceHandler* handler)
{
    if (std::find(m_PlayerLoop.begin(), m_PlayerLoop.end(), handler) == m_PlayerLoop.end())
        m_PlayerLoop.push_back(handler);
}

void CloudWebServicesManager::RemoveFromPlayerLoop(CloudServiceHandler* handler)
{
    CloudServiceHandler** found = std::find(m_PlayerLoop.begin(), m_PlayerLoop.end(), handler);
    if (found != m_PlayerLoop.end())
        m_PlayerLoop.erase(found);
}

void CloudWebServicesManager::PlayerLoopHandler()
{
    for (size_t i = 0; i < m_PlayerLoop.size();)
    {
        if (m_PlayerLoop[i]->PlayerLoopHandler())
            m_PlayerLoop.erase(m_PlayerLoop.begin() + i);
        else
            ++i;
    }
}

template <class TransferFunction> void CloudWebServicesManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kCloudWebServicesManager);
    if (manager == nullptr || !manager->Is<CloudWebServicesManager>())
        return nullptr;
    return static_cast<CloudWebServicesManager*>(manager);
}

CloudWebServicesManager& GetCloudWebServicesManager()
{
    return *GetCloudWebServicesManagerPtr();
}

void CloudWebServicesUpdate()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->PlayerLoopHandler();
}

IMPLEMENT_REGISTER_CLASS(CloudWebServicesManager)
IMPLEMENT_OBJECT_SERIALIZE(CloudWebServicesManager)
