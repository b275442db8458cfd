#pragma once
// Skinned content for the player's Data folder: a procedural tube skinned on a
// chain of bone transforms, and the skinned mesh renderer that draws it.
//
//   Mesh* tube = BuildSkinnedTubeMesh(3);                  // 3 bones, one blend-shape channel "Bulge"
//   std::vector<GameObject*> bones;
//   SkinnedMeshRenderer* r = AddSkinnedTube(*go, *tube, 3, true, bones);   // bones: children in a chain
//
// Main thread (makes objects).
#include <vector>

class GameObject;
class Mesh;
class SkinnedMeshRenderer;

// Bones one unit apart along +y; each ring of vertices on its two nearest bones.
Mesh* BuildSkinnedTubeMesh(int boneCount);
// Adds the chain "Bone0".."BoneN-1" below go and a renderer on go skinned by it.
SkinnedMeshRenderer* AddSkinnedTube(GameObject& go, Mesh& tube, int boneCount, bool updateWhenOffscreen,
                                    std::vector<GameObject*>& bones);
