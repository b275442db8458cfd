#pragma once
// Scene 0's motion-vector view (DataBuilderOptions::motionVectorView): the camera
// asks for depth and motion vectors (depth texture mode 5), the cube starts above
// the plane and falls onto it under its rigid body, and a quad just in front of the
// camera covers the view with "Hidden/MotionVectorsView", so each frame shows the
// camera's "_CameraMotionVectorsTexture" (black where nothing moved).
//
//   SceneMotionView view;
//   view.Add(level, *cameraObject, *cube, builtinMesh("Quad.fbx"), id);   // the scene's records
//   view.AddTo(sharedAssetsWriter);                                        // shader and material
#include <cstdint>

class GameObject;
class Material;
class Mesh;
class SerializedFileWriter;
class Shader;

// Local ids in "sharedassets0.assets".
constexpr int64_t kSceneMotionViewShaderLocalID = 13;
constexpr int64_t kSceneMotionViewMaterialLocalID = 14;
// The height the cube's centre starts at (it rests at 0.5).
constexpr float kSceneMotionCubeStartHeight = 2.0f;

struct SceneMotionView
{
    Shader* shader = nullptr;
    Material* material = nullptr;
    GameObject* quad = nullptr;
    SceneMotionView() = default;
    SceneMotionView(const SceneMotionView&) = delete;
    SceneMotionView& operator=(const SceneMotionView&) = delete;
    ~SceneMotionView();
    // The camera's mode, the cube's start and the quad's records; false when a part is missing.
    bool Add(SerializedFileWriter& level, GameObject& cameraObject, GameObject& cube, Mesh* quadMesh, int64_t& id);
    // The view shader's record and its material (nothing before Add).
    bool AddTo(SerializedFileWriter& assets) const;
};
