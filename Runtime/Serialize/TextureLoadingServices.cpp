#include "Runtime/Serialize/TextureLoadingServices.h"

namespace texture_loading_services_detail
{
AsyncUploadManager g_NullAsyncUploadManager;
std::atomic<AsyncUploadManager*> g_AsyncUploadManager{nullptr};
std::atomic<SubstanceSystemInterface*> g_SubstanceSystem{nullptr};
} // namespace texture_loading_services_detail

AsyncUploadManager& GetAsyncUploadManager()
{
    // acquire: pairs with the release in SetAsyncUploadManager, so the loading
    // thread sees a fully built manager.
    AsyncUploadManager* manager = texture_loading_services_detail::g_AsyncUploadManager.load(std::memory_order_acquire);
    return manager != nullptr ? *manager : texture_loading_services_detail::g_NullAsyncUploadManager;
}

void SetAsyncUploadManager(AsyncUploadManager* manager)
{
    // release: publishes the manager's construction to other threads.
    texture_loading_services_detail::g_AsyncUploadManager.store(manager, std::memory_order_release);
}

SubstanceSystemInterface* GetSubstanceSystemPtr()
{
    // acquire: as in GetAsyncUploadManager.
    return texture_loading_services_detail::g_SubstanceSystem.load(std::memory_order_acquire);
}

void SetSubstanceSystemPtr(SubstanceSystemInterface* system)
{
    // release: as in SetAsyncUploadManager.
    texture_loading_services_detail::g_SubstanceSystem.store(system, std::memory_order_release);
}
