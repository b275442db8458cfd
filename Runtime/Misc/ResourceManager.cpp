#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/RuntimeTypes.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

bool ResourcePathLess::operator()(const core::string& a, const core::string& b) const
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

struct ResourceManager::Visited
{
    Visited() : ids(kMemTempAlloc) {}
    core::hash_map<int, bool> ids;
};

namespace resource_manager_detail
{
bool DependencyLess(const ResourceManager::Dependency& a, const ResourceManager::Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

// The type without loading the object when its file can tell.
const Orrery::Type* TypeOfWithoutLoading(int instanceID)
{
    if (Object* loaded = Object::IDToPointer(instanceID))
        return loaded->GetType();
    PersistentManager* persistent = GetPersistentManager();
    return persistent != nullptr ? persistent->GetSerializedType(instanceID) : nullptr;
}
} // namespace resource_manager_detail

template <class TransferFunction> void ResourceManager::Dependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Object, "m_Object");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
}

ResourceManager::ResourceManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

ResourceManager::~ResourceManager() = default;

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading())
        m_Container.clear();
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    transfer.Align();
    if (transfer.IsReading())
        SortDependentAssets();
}

void ResourceManager::SortDependentAssets()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), resource_manager_detail::DependencyLess);
}

ResourceManager::range ResourceManager::GetPathRange(const core::string& path) const
{
    return m_Container.equal_range(ToLowerASCII(path));
}

void ResourceManager::AddResource(const core::string& path, PPtr<Object> object)
{
    m_Container.insert(std::make_pair(ToLowerASCII(path), object));
}

void ResourceManager::AddDependency(PPtr<Object> object, const std::vector<PPtr<Object>>& dependencies)
{
    Dependency dependency;
    dependency.m_Object = object;
    dependency.m_Dependencies = dependencies;
    m_DependentAssets.push_back(dependency);
    SortDependentAssets();
}

void ResourceManager::PreloadDependencies(int instanceID)
{
    for (bool scriptsOnly : {true, false})
    {
        Visited visited;
        PreloadDependenciesRecursive(instanceID, scriptsOnly, visited);
    }
}

void ResourceManager::PreloadDependenciesRecursive(int instanceID, bool scriptsOnly, Visited& visited)
{
    if (visited.ids.find(instanceID) != visited.ids.end())
        return;
    Dependency key;
    key.m_Object.SetInstanceID(instanceID);
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), key,
                                  resource_manager_detail::DependencyLess);
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != instanceID)
        return;
    visited.ids.insert(instanceID, true);
    const Orrery::Type* scriptType = GetRuntimeTypeStorage(kRuntimeTypeDecl_MonoScript);
    // Indices, not iterators: loading can run code that reads this table.
    const size_t entry = size_t(found - m_DependentAssets.begin());
    for (size_t i = 0; i < m_DependentAssets[entry].m_Dependencies.size(); ++i)
    {
        const PPtr<Object> dependency = m_DependentAssets[entry].m_Dependencies[i];
        const int id = dependency.GetInstanceID();
        if (!scriptsOnly || resource_manager_detail::TypeOfWithoutLoading(id) == scriptType)
            (void)static_cast<Object*>(dependency);
        PreloadDependenciesRecursive(id, scriptsOnly, visited);
    }
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kResourceManager);
    if (manager == nullptr || !manager->Is<ResourceManager>())
        return nullptr;
    return static_cast<ResourceManager*>(manager);
}

Object* LoadResourceByPath(const core::string& path, const Orrery::Type* type)
{
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr || type == nullptr)
        return nullptr;
    core::string forward(path);
    std::replace(forward.begin(), forward.end(), '\\', '/');
    const ResourceManager::range found = resources->GetPathRange(forward);
    for (auto it = found.first; it != found.second; ++it)
    {
        const int id = it->second.GetInstanceID();
        if (static_cast<Object*>(it->second) == nullptr)
            continue;
        resources->PreloadDependencies(id);
        // Preloading can run code that unloads; read the object again.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        if (object->IsDerivedFrom(type))
            return object;
        if (object->Is<GameObject>())
            if (Orrery::Component* component = static_cast<GameObject*>(object)->QueryComponentByType(type))
                return component;
    }
    return nullptr;
}

IMPLEMENT_REGISTER_CLASS(ResourceManager)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)
