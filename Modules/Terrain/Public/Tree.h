#pragma once
// The component on tree game objects (scene trees and the prefabs terrains
// instance): it names the wind asset whose wind bends the tree.
//
//   Tree* tree = AddComponent(*go, TypeOf<Tree>());
//   tree->GetWindAssetInstanceID();          // 0: the tree takes the plain "_Wind" vector
//
// No wind asset class is registered, so the reference resolves only through a
// resolver a caller installs (SetWindAssetResolver); without one trees take the
// plain "_Wind" vector.
//
//   tree->OnBecameVisible();                               // listed, wind computed now
//   Tree::ComputeWindPropertiesForAllVisible(nullptr);     // every listed tree once a frame
//
// Main thread only.
#include "Modules/Terrain/Public/SpeedTreeWindManager.h"
#include "Runtime/BaseClasses/Component.h"

#include <vector>

class Camera;

class Tree : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Tree, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelId label, ObjectCreationMode mode);
    ~Tree() override;

    static void InitializeClass();
    static void CleanupClass();

    void WillDestroyComponent() override;
    void ComputeWindProperties();
    // True when the renderer draws with the asset's (or a local) wind model.
    bool ComputeSpeedTreeWindProperties(const SpeedTreeWindAsset& asset);
    void OnBecameVisible();
    void OnBecameInvisible();
    static void ComputeWindPropertiesForAllVisible(const Camera* camera);
    // Wind assets are no engine objects here: the resolver turns a reference's instance id
    // into the asset, or none (the default, with no resolver). Trees and LOD-group trees ask it.
    using WindAssetResolver = const SpeedTreeWindAsset* (*)(int instanceID);
    static void SetWindAssetResolver(WindAssetResolver resolver);
    static const SpeedTreeWindAsset* ResolveWindAsset(int instanceID);
    static const std::vector<Tree*>& GetVisibleTrees() { return s_VisibleTrees; }
    const SpeedTreeWindTimes& GetWindTimes() const { return m_WindTimes; }
    const SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }

    int GetWindAssetInstanceID() const { return m_SpeedTreeWindAsset; }
    void SetWindAssetInstanceID(int instanceID) { m_SpeedTreeWindAsset = instanceID; }
    float GetLastWindTime() const { return m_LastWindTime; }
    int GetLastWindFrame() const { return m_LastWindFrame; }

private:
    void Unlink();

    // In the order the trees became visible.
    static std::vector<Tree*> s_VisibleTrees;

    int m_SpeedTreeWindAsset = 0;
    float m_LastWindTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    SpeedTreeWindTimes m_WindTimes;
    int m_LastWindFrame = -1;
};
