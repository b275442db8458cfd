/*
 * Puts a quad across the camera's view and writes the records it needs into two files. Add changes
 * the live camera and cube, creates the objects and writes the quad to the level; AddTo then
 * writes the shader and material to the shared assets. Add has to come first, because AddTo writes
 * nothing without the material. The level names the material only by file and local id, so both
 * steps must use the same id constants.
 */
#include "Tools/DataBuilder/MotionVectorFixture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <vector>

// Members stay null until Add creates them, so an Add that stopped partway is cleaned up too.
// Users go before what they refer to: quad, material, shader.
SceneMotionView::~SceneMotionView()
{
    if (quad != nullptr)
        DestroyObjectHighLevel(quad);
    if (material != nullptr)
        DestroySingleObject(material);
    if (shader != nullptr)
        DestroySingleObject(shader);
}

bool SceneMotionView::Add(SerializedFileWriter& level, GameObject& cameraObject, GameObject& cube, Mesh* quadMesh,
                          int64_t& id)
{
    Camera* camera = cameraObject.QueryComponent<Camera>();
    if (camera == nullptr || quadMesh == nullptr)
        return false;
    camera->SetDepthTextureMode(kDepthTexDepthBit | kDepthTexMotionVectorsBit);
    // Only the height changes; the cube keeps its x and z.
    Vector3f start = cube.QueryTransform()->GetLocalPosition();
    start.y = kSceneMotionCubeStartHeight;
    cube.QueryTransform()->SetLocalPosition(start);

    // A placeholder of the record AddTo writes, so the material can name it.
    shader = Object::Produce<Shader>();
    material = Object::Produce<Material>();
    if (shader == nullptr || material == nullptr)
        return false;
    material->SetName("Motion View");
    material->SetShader(shader);
    // Must precede the renderer's record at the end, whose material reference resolves through
    // this mapping.
    level.MapExternalObject(material->GetInstanceID(), level.AddExternal("sharedassets0.assets"),
                            kSceneMotionViewMaterialLocalID);

    // Facing the camera one unit in front of it, wider than the view there.
    Transform& view = *cameraObject.QueryTransform();
    quad = CreateGameObject("Motion View", "Transform", nullptr);
    if (quad == nullptr)
        return false;
    // Turning (0, 0, 1) by the camera's rotation gives its forward direction.
    quad->QueryTransform()->SetPosition(view.GetPosition() + RotateVectorByQuat(view.GetRotation(), Vector3f(0.0f, 0.0f, 1.0f)));
    quad->QueryTransform()->SetRotation(view.GetRotation());
    // With a mesh one unit across, the edges lie 2 units off the axis at distance 1, enough for a
    // field of view of about 127 degrees.
    quad->QueryTransform()->SetLocalScale(Vector3f(4.0f, 4.0f, 1.0f));
    MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*quad, TypeOf<MeshFilter>()));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*quad, TypeOf<MeshRenderer>()));
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(PPtr<Mesh>(quadMesh));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // The chain stops at the first refused record; on success id has moved on by four.
    return level.AddObject(id++, *quad) && level.AddObject(id++, *quad->QueryTransform()) &&
           level.AddObject(id++, *filter) && level.AddObject(id++, *renderer);
}

bool SceneMotionView::AddTo(SerializedFileWriter& assets) const
{
    if (material == nullptr)
        return true;
    std::vector<uint8_t> record;
    if (!BuildBuiltinShaderRecord("MotionVectorsView.shader", record) ||
        !assets.AddRawObject(kSceneMotionViewShaderLocalID, TypeOf<Shader>()->GetPersistentTypeID(), record.data(),
                             record.size()))
        return false;
    // The shader object is empty and its record was written raw, so this ties the object to that
    // record in the same file before the material naming it is written.
    assets.MapExternalObject(shader->GetInstanceID(), 0, kSceneMotionViewShaderLocalID);
    return assets.AddObject(kSceneMotionViewMaterialLocalID, *material);
}
