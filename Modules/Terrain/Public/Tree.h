#pragma once
// The component on tree game objects (scene trees and the prefabs terrains
// instance): it names the wind asset whose wind bends the tree.
//
//   Tree* tree = AddComponent(*go, TypeOf<Tree>());
//   tree->GetWindAssetInstanceID();          // 0: the tree takes the plain "_Wind" vector
//
// No wind asset class is registered, so the reference never resolves here and
// trees take the plain "_Wind" vector; the wind-model path is reached through
// ComputeSpeedTreeWindProperties with an asset of the caller's.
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
    static const std::vector<Tree*>& GetVisibleTrees() { return s_VisibleTrees; }
    const SpeedTreeWindTimes& GetWindTimes() const { return m_WindTimes; }
    const SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }

    int GetWindAssetInstanceID() const { return m_SpeedTreeWindAsset; }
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
