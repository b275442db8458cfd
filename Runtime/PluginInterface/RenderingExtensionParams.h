#pragma once
// Records the device hands to a native plug-in's rendering callbacks. A texture
// update: the plug-in's callback gets the begin event with the texture's shape
// filled in and sets the pixels; the device uploads them as level 0 and sends
// the end event, after which the plug-in may free them:
//
//   void OnTextureUpdate(int eventId, void* data)
//   {
//       auto* params = static_cast<OrreryRenderingExtTextureUpdateParams*>(data);
//       if (eventId == kOrreryRenderingExtEventUpdateTextureBegin)
//           params->texData = FillPixels(params->width, params->height, params->bpp);
//       else if (eventId == kOrreryRenderingExtEventUpdateTextureEnd)
//           FreePixels(params->texData);
//   }
//   OrreryRenderingExtTextureUpdateParams params = {};
//   params.textureID = textureId;
//   device.InsertPluginTextureUpdateCallback(OnTextureUpdate, params);
//
// Plain C layouts: plug-ins are built apart from the engine. The callbacks run
// on the thread that renders.
#include <cstdint>

enum OrreryRenderingExtEventId : int
{
    kOrreryRenderingExtEventUpdateTextureBegin = 7,
    kOrreryRenderingExtEventUpdateTextureEnd = 8
};

// 32 bytes, 8-aligned. The device fills every field but the texture id and the
// user data before the begin event; texData is null until the plug-in sets it.
struct OrreryRenderingExtTextureUpdateParams
{
    void* texData;      // the plug-in's pixels: width x height, bpp bytes each, rows packed
    uint32_t textureID; // the engine texture to update
    uint32_t format;    // the texture's GraphicsFormat
    uint32_t width;
    uint32_t height;
    uint32_t bpp;      // bytes per pixel
    uint32_t userData; // the plug-in's own, passed through
};
static_assert(sizeof(OrreryRenderingExtTextureUpdateParams) == 32 &&
                  alignof(OrreryRenderingExtTextureUpdateParams) == 8,
              "plug-ins rely on this layout");

// 32 bytes, 8-aligned: a plug-in's blit, handed to its callback with event 6.
struct OrreryRenderingExtCustomBlitParams
{
    uint32_t source;       // the source texture's id, or 0
    void* destination;     // the destination's colour surface, or null
    uint32_t command;      // the plug-in's own command,
    uint32_t commandParam; // its parameter
    uint32_t commandFlags; // and flags
};
static_assert(sizeof(OrreryRenderingExtCustomBlitParams) == 32 && alignof(OrreryRenderingExtCustomBlitParams) == 8,
              "plug-ins rely on this layout");
