#pragma once
// The component on tree game objects (scene trees and the prefabs terrains
// instance): it names the wind asset whose wind bends the tree.
//
//   Tree* tree = AddComponent(*go, TypeOf<Tree>());
//   tree->GetWindAssetInstanceID();          // 0: the tree takes the plain "_Wind" vector
//
// No wind asset class is registered, so the reference never resolves here.
// Main thread only.
#include "Runtime/BaseClasses/Component.h"

class Tree : public Orrery::Component
{
    DECLARE_RUNTIME_CLASS(Tree, Orrery::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Tree(MemLabelId label, ObjectCreationMode mode);
    ~Tree() override;

    int GetWindAssetInstanceID() const { return m_SpeedTreeWindAsset; }
    float GetLastWindTime() const { return m_LastWindTime; }
    int GetLastWindFrame() const { return m_LastWindFrame; }

private:
    int m_SpeedTreeWindAsset = 0;
    float m_LastWindTime = -1.0f;
    int m_LastWindFrame = -1;
};
