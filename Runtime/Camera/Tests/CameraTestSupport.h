#pragma once
// A small world for the camera tests: an 800 x 600 screen, cameras, cubes with a
// mesh filter and mesh renderer, and a listener component that records the
// rendering messages its game object receives:
//
//   camera_tests::CameraWorld world;
//   Camera& camera = world.MakeCamera(Vector3f(0, 0, -10));
//   GameObject& cube = world.MakeCube(Vector3f(0, 0, 0));
//   camera_tests::Listener& listener = world.Listen(cube);
//   world.RenderFrame();                          // invisible notices, renderer update, camera loop
//   listener.Count("OnWillRenderObject");         // 1
//
// Main thread only.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Messages.h"
#include "Runtime/BaseClasses/Tests/GameObjectTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"

#include <string>
#include <vector>

namespace camera_tests
{
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    void ReapplyRequestedResolution() override { reapplied++; }
    int width = 800;
    int height = 600;
    int reapplied = 0;
};

// Records the rendering messages sent to its game object (a component type with no class of its own).
class Listener : public gameobject_tests::FakeComponent
{
public:
    Listener(MemLabelId label, ObjectCreationMode mode)
        : FakeComponent(label, mode, kRuntimeTypeDecl_TextMesh, "listener")
    {
    }
    size_t Count(const char* message) const
    {
        size_t n = 0;
        for (const std::string& m : messages)
            n += m == message;
        return n;
    }
    std::vector<std::string> messages;
    std::function<void()> onMessage;
};

inline void RecordMessage(Object* receiver, int messageID, MessageData&)
{
    Listener& listener = *static_cast<Listener*>(receiver);
    for (MessageIdentifier* m : {&kPreCull, &kOnWillRenderObject, &kBecameVisible, &kBecameInvisible})
        if (m->messageID == messageID)
            listener.messages.push_back(m->messageName);
    if (listener.onMessage)
        listener.onMessage();
}

class CameraWorld
{
public:
    CameraWorld()
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            const Orrery::Type* type = GetRuntimeTypeStorage(kRuntimeTypeDecl_TextMesh);
            for (MessageIdentifier* m : {&kPreCull, &kOnWillRenderObject, &kBecameVisible, &kBecameInvisible})
                MessageHandler::Get().RegisterMessageCallback(type, *m, &RecordMessage, nullptr);
            MessageHandler::Get().ResolveCallbacks();
            s_Registered = true;
        }
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManagerPtr(&screen);
        cube = BuildProceduralMesh("Cube.fbx");
    }
    ~CameraWorld()
    {
        // The tests' handlers capture their locals, which are gone by now.
        for (int id : m_Listeners)
            if (Object* listener = Object::IDToPointer(id))
                static_cast<Listener*>(listener)->onMessage = nullptr;
        for (int id : m_Objects)
            if (Object* go = Object::IDToPointer(id))
                DestroyObjectHighLevel(go);
        GetRendererScene().ApplyPendingAddRemoveNodes();
        if (Object::IDToPointer(m_CubeID) != nullptr)
            DestroySingleObject(cube);
        SetScreenManagerPtr(m_PreviousScreen);
    }
    CameraWorld(const CameraWorld&) = delete;
    CameraWorld& operator=(const CameraWorld&) = delete;

    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryTransform()->SetPosition(position);
        m_Objects.push_back(go->GetInstanceID());
        if (cube != nullptr)
            m_CubeID = cube->GetInstanceID();
        return *go;
    }

    Camera& MakeCamera(const Vector3f& position, float depth = 0.0f)
    {
        GameObject& go = MakeObject("Camera", position);
        Camera* camera = static_cast<Camera*>(AddComponent(go, TypeOf<Camera>()));
        camera->SetDepth(depth);
        return *camera;
    }

    GameObject& MakeCube(const Vector3f& position)
    {
        GameObject& go = MakeObject("Cube", position);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(go, TypeOf<MeshFilter>()));
        AddComponent(go, TypeOf<MeshRenderer>());
        filter->SetSharedMesh(PPtr<Mesh>(cube));
        return go;
    }

    Listener& Listen(GameObject& go)
    {
        Listener* listener = gameobject_tests::NewObject<Listener>();
        go.AddComponentInternal(listener);
        go.GetSupportedMessagesRecalculate();
        m_Listeners.push_back(listener->GetInstanceID());
        // The renderer reads the will-render bit when it enters the scene.
        if (MeshRenderer* renderer = go.QueryComponent<MeshRenderer>())
            renderer->SupportedMessagesDidChange(go.GetSupportedMessages());
        return *listener;
    }

    // What the player loop does for rendering, in its order.
    void RenderFrame()
    {
        GetRendererScene().NotifyInvisible();
        RenderManager::UpdateAllRenderers();
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
    }

    TestScreen screen;
    Mesh* cube = nullptr;

private:
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<int> m_Objects;
    std::vector<int> m_Listeners;
    int m_CubeID = 0;
};
} // namespace camera_tests
