#pragma once
// Every light's 6-event command-buffer lists, kept here (above the lights) under the
// light's instance id and reached from the shadow code through the light event hooks
// (installed at start-up; tests install them with InstallLightCommandBufferHooks).
//
//   GetLightRenderEvents(light).AddCommandBuffer(4, buffer, 1u << 2);   // before face 2's pass
//   ...the light's shadow map renders: the buffer runs before that face's casters;
//   the light's clean-up drops its references.
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

class Light;

enum
{
    kLightRenderEventCount = 6
};

// The light's lists, made empty on first use.
RenderEventsContext& GetLightRenderEvents(const Light& light);
// The light's lists, or null when they were never made.
RenderEventsContext* FindLightRenderEvents(const Light& light);
// Temporaries of every light's buffers back to the pool (after each camera's render).
void CleanupAllLightRenderEvents();

void InstallLightCommandBufferHooks();
void UninstallLightCommandBufferHooks();
