/*
 * Keeps a context of command buffers for each camera, keyed by instance ID, and runs it from hooks
 * installed on Camera. Contexts are made on first request by GetCameraRenderEvents; the event hook
 * only looks them up and executes them, and the cleanup hook tidies them or, for a destroyed
 * camera, drops them. The static registration object ties installing and removing the hooks to
 * runtime start and shutdown.
 */
#include "Runtime/Graphics/CommandBuffer/CameraCommandBuffers.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/CommandBuffer/LightCommandBuffers.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <map>
#include <memory>

namespace camera_command_buffers_detail
{
std::map<int, std::unique_ptr<RenderEventsContext>> g_CameraEvents;

RenderEventsContext* Find(int instanceID)
{
    auto found = g_CameraEvents.find(instanceID);
    return found != g_CameraEvents.end() ? found->second.get() : nullptr;
}

void ExecuteCameraEvent(Camera& camera, int event, Tintwork::ShaderPassContext& context, RenderNodeQueue& queue)
{
    // Looks up without creating, so cameras that never had a buffer attached get no map entry by
    // rendering.
    if (RenderEventsContext* events = Find(camera.GetInstanceID()))
        events->ExecuteCommandBuffers(event, ~0u, context, &queue);
}

void CleanupCameraEvents(Camera& camera, bool destroyed)
{
    // Lights' buffers ran inside this camera's render: their temporaries go back too.
    CleanupAllLightRenderEvents();
    auto found = g_CameraEvents.find(camera.GetInstanceID());
    if (found == g_CameraEvents.end())
        return;
    // Runs before the erase, while the context still exists. A camera that lives on keeps its
    // context for later renders; for a destroyed one, references from GetCameraRenderEvents end
    // here.
    found->second->CleanupCommandBuffers();
    if (destroyed)
        g_CameraEvents.erase(found);
}

void InitializeCameraCommandBuffers(void*)
{
    InstallCameraCommandBufferHooks();
}

void CleanupCameraCommandBuffers(void*)
{
    // Unhooked first, so that Camera no longer calls in here once the contexts are gone.
    UninstallCameraCommandBufferHooks();
    g_CameraEvents.clear();
}

RegisterRuntimeInitializeAndCleanup g_CameraCommandBuffersRegistration(InitializeCameraCommandBuffers,
                                                                       CleanupCameraCommandBuffers, 0);
} // namespace camera_command_buffers_detail

using namespace camera_command_buffers_detail;

RenderEventsContext& GetCameraRenderEvents(const Camera& camera)
{
    // Indexing inserts a null pointer for a new camera, which is filled just below. The context
    // sits on the heap, so the returned reference survives other cameras being added or removed.
    std::unique_ptr<RenderEventsContext>& events = g_CameraEvents[camera.GetInstanceID()];
    if (events == nullptr)
        events.reset(new RenderEventsContext(kCameraRenderEventCount));
    return *events;
}

RenderEventsContext* FindCameraRenderEvents(const Camera& camera)
{
    return Find(camera.GetInstanceID());
}

void InstallCameraCommandBufferHooks()
{
    Camera::SetRenderEventHook(&ExecuteCameraEvent);
    Camera::SetRenderEventsCleanupHook(&CleanupCameraEvents);
}

void UninstallCameraCommandBufferHooks()
{
    Camera::SetRenderEventHook(nullptr);
    Camera::SetRenderEventsCleanupHook(nullptr);
}
