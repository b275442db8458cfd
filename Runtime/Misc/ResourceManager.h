#pragma once
// The table of the assets placed in the project's resource folders: their
// lower-case paths mapped to the objects, and the objects each asset needs.
// Loaded from "globalgamemanagers" into context slot 12, never changed after.
//
//   ResourceManager* resources = GetResourceManager();            // null without one
//   ResourceManager::range found = resources->GetPathRange("Fish/Trout");   // case folded
//   for (auto it = found.first; it != found.second; ++it)
//   {
//       resources->PreloadDependencies(it->second.GetInstanceID());  // scripts first, then the rest
//       Object* asset = it->second;                                 // null when it cannot load
//   }
//
// Callers convert backslashes to forward slashes first. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/Type.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <utility>
#include <vector>

// Byte-wise order of paths (unsigned bytes; a prefix sorts first).
struct ResourcePathLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(ResourceManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct Dependency
    {
        DECLARE_SERIALIZE(ResourceManager_Dependency)
    public:
        PPtr<Object> m_Object;
        std::vector<PPtr<Object>> m_Dependencies;
    };

    typedef std::multimap<core::string, PPtr<Object>, ResourcePathLess> container;
    typedef std::pair<container::const_iterator, container::const_iterator> range;

    ResourceManager(MemLabelId label, ObjectCreationMode mode);
    ~ResourceManager() override;

    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // The entries stored under the ASCII lower-case copy of path, in stored order.
    range GetPathRange(const core::string& path) const;
    // Loads what the asset needs, directly or through other dependencies: every
    // script first, then the rest depth first in stored order.
    void PreloadDependencies(int instanceID);

    // For the content tools: an entry under the lower-cased path, and a dependency
    // record (kept sorted as reading would).
    void AddResource(const core::string& path, PPtr<Object> object);
    void AddDependency(PPtr<Object> object, const std::vector<PPtr<Object>>& dependencies);

    const container& GetContainer() const { return m_Container; }
    const std::vector<Dependency>& GetDependentAssets() const { return m_DependentAssets; }

private:
    struct Visited;
    void PreloadDependenciesRecursive(int instanceID, bool scriptsOnly, Visited& visited);
    void SortDependentAssets();

    std::vector<Dependency> m_DependentAssets;
    container m_Container;
};

// The manager in context slot 12, null when none is loaded.
ResourceManager* GetResourceManager();

// What a script's resource load by path does: separators converted, each entry
// that loads has its dependencies preloaded, the first whose type derives from
// type wins; a game object entry answers with its first component of type.
// Null when nothing qualifies.
Object* LoadResourceByPath(const core::string& path, const Orrery::Type* type);
