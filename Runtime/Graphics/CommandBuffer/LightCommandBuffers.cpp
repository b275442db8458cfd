/*
 * Keeps one RenderEventsContext per light in a map keyed by instance id and connects it to the
 * light code through two hooks, one that executes an event and one that drops a light's lists.
 * Start-up installs the hooks; shutdown removes them and empties the map. Execution only looks
 * lists up, so a light without buffers gets no entry.
 */
#include "Runtime/Graphics/CommandBuffer/LightCommandBuffers.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <map>
#include <memory>

namespace light_command_buffers_detail
{
std::map<int, std::unique_ptr<RenderEventsContext>> g_LightEvents;

RenderEventsContext* FindLightEvents(int instanceID)
{
    auto found = g_LightEvents.find(instanceID);
    return found != g_LightEvents.end() ? found->second.get() : nullptr;
}

void ExecuteLightEvent(int instanceID, int event, uint32_t mask, Tintwork::ShaderPassContext& context)
{
    RenderEventsContext* events = FindLightEvents(instanceID);
    // An event number outside the light's lists, or an event with no buffers, returns before a
    // node queue is built.
    if (events == nullptr || event < 0 || event >= events->GetEventCount() || events->GetCommandBuffers(event).empty())
        return;
    // Mesh draws make their nodes in a queue of the event's own.
    RenderNodeQueue queue(kMemTempJobAlloc);
    events->ExecuteCommandBuffers(event, mask, context, &queue);
    queue.Cleanup();
}

void DropLightEvents(int instanceID)
{
    g_LightEvents.erase(instanceID);
}

void InitializeLightCommandBuffers(void*)
{
    InstallLightCommandBufferHooks();
}

void CleanupLightCommandBuffers(void*)
{
    UninstallLightCommandBufferHooks();
    // The hooks are already gone here, so none can look up a list while the map empties.
    g_LightEvents.clear();
}

RegisterRuntimeInitializeAndCleanup g_LightCommandBuffersRegistration(InitializeLightCommandBuffers,
                                                                      CleanupLightCommandBuffers, 0);
} // namespace light_command_buffers_detail

using namespace light_command_buffers_detail;

RenderEventsContext& GetLightRenderEvents(const Light& light)
{
    // operator[] inserts a null pointer for a new id; it is filled at once, because
    // CleanupAllLightRenderEvents dereferences each entry unchecked.
    std::unique_ptr<RenderEventsContext>& events = g_LightEvents[light.GetInstanceID()];
    if (events == nullptr)
        events.reset(new RenderEventsContext(kLightRenderEventCount));
    return *events;
}

RenderEventsContext* FindLightRenderEvents(const Light& light)
{
    return FindLightEvents(light.GetInstanceID());
}

void CleanupAllLightRenderEvents()
{
    for (auto& entry : g_LightEvents)
        entry.second->CleanupCommandBuffers();
}

void InstallLightCommandBufferHooks()
{
    SetLightRenderEventHooks(&ExecuteLightEvent, &DropLightEvents);
}

void UninstallLightCommandBufferHooks()
{
    SetLightRenderEventHooks(nullptr, nullptr);
}
