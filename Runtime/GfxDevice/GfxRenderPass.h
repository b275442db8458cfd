#pragma once
// A render pass with subpasses, as a caller describes it to BeginRenderPass:
//
//   RenderPassSetup pass;
//   pass.attachments.push_back({colorHandle, kGfxRTLoadActionClear, kGfxRTStoreActionStore});
//   RenderPassSetup::SubPass sub;
//   sub.colorAttachments.push_back(0);
//   pass.subPasses.push_back(sub);
//   device.BeginRenderPass(pass);   // ... NextSubPass() ... EndRenderPass()
//
// Back ends without native passes get the base device's emulation.
#include "Runtime/GfxDevice/GfxDevice.h"

#include <vector>

struct RenderPassSetup
{
    struct Attachment
    {
        RenderSurfaceHandle surface;
        GfxRTLoadAction loadAction = kGfxRTLoadActionLoad;
        GfxRTStoreAction storeAction = kGfxRTStoreActionStore;
        // Colour: r, g, b, a; depth: depth then the stencil value's bits.
        float clearColor[4] = {0, 0, 0, 0};
        // Bits 28 to 31 cube face, 20 to 27 mip level, 0 to 19 depth slice (signed fields).
        int32_t targetLevel = 0;

        float GetClearDepth() const { return clearColor[0]; }
        uint32_t GetClearStencil() const;
        void SetClearDepthStencil(float depth, uint32_t stencil);
        int GetCubeFace() const { return targetLevel >> 28; }
        int GetMipLevel() const { return static_cast<int32_t>(static_cast<uint32_t>(targetLevel) << 4) >> 24; }
        int GetDepthSlice() const { return static_cast<int32_t>(static_cast<uint32_t>(targetLevel) << 12) >> 12; }
        static int32_t PackTargetLevel(int cubeFace, int mipLevel, int depthSlice);
    };
    struct SubPass
    {
        std::vector<int> inputAttachments;
        std::vector<int> colorAttachments;
        bool readOnlyDepth = false;
    };

    std::vector<SubPass> subPasses;
    std::vector<Attachment> attachments;
    int depthAttachmentIndex = -1;
};

struct GfxDevice::SubPassActions
{
    std::vector<GfxRTLoadAction> colorLoadActions;
    std::vector<GfxRTStoreAction> colorStoreActions;
    GfxRTLoadAction depthLoadAction = kGfxRTLoadActionLoad;
    GfxRTStoreAction depthStoreAction = kGfxRTStoreActionStore;
};

struct GfxDevice::SubPassActionsList : std::vector<GfxDevice::SubPassActions>
{
};
