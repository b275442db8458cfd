#pragma once
// The list of objects to load before a scene or an asset file: the file's
// PreloadData (local id 1 of a shared-assets file) names every asset the file's
// objects need, and the asset bundles that may hold them.
//
//   PreloadData* preload = PPtr<PreloadData>(preloadID);
//   dynamic_array<int> ids(kMemTempAlloc);
//   preload->GetInstanceIDArray(ids);         // then PersistentManager::LoadObjectsThreaded
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/ConstantString.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class PreloadData : public NamedObject
{
    DECLARE_RUNTIME_CLASS(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, ObjectCreationMode mode);
    ~PreloadData() override;

    static const ConstVariantRef* GetTypeAttributes(size_t& count)
    {
        return TypeAttributeList<HasNoReferencesAttribute>(count);
    }
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // Appends the instance id of every asset, in order.
    void GetInstanceIDArray(dynamic_array<int>& instanceIDs) const;

    dynamic_array<PPtr<Object>> m_Assets;
    // Names of the asset bundles that may hold the assets.
    dynamic_array<ConstantString> m_Dependencies;
};
