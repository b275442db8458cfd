#pragma once
// The order in which the deferred G-buffer pass and the prepass loop draw
// their opaque objects: static batches kept together, then few state changes.
//
//   std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
//       return DeferredObjectComesFirst(objects[a], queue.GetNode(objects[a].nodeIndex), objects[b],
//                                       queue.GetNode(objects[b].nodeIndex), sortByDistance, false);
//   });
//
// Plain values: any thread.
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"

// The sort-by-distance rule of both loops from the camera's opaque sort mode (0 default, 1 by
// distance, 2 none): the default sorts only where the GPU does not remove hidden surfaces itself.
bool DeferredSortByDistance(int opaqueSortMode, bool gpuRemovesHiddenSurfaces);

// True when a is drawn before b. With `prepass` equal objects are ordered further by the
// larger sort distance and then the larger canvas sort value.
bool DeferredObjectComesFirst(const RenderObjectData& a, const RenderNode& na, const RenderObjectData& b,
                              const RenderNode& nb, bool sortByDistance, bool prepass);
