#pragma once
// A layer whose contents are Metal textures: it hands out drawables from a pool
// of three, each with a texture of the layer's size and format, and passes a
// presented drawable's texture to the layer's observer (the screen).
//
//   CAMetalLayer layer;
//   layer.setDevice(device);
//   layer.setDrawableSize(1136, 640);
//   MTLRef<CAMetalDrawable> drawable = layer.nextDrawable();   // null while all three are out
//   ... render into drawable->texture() ...
//   drawable->present();                                        // back to the pool
//
// The drawables are recycled; a size or format change makes new textures for
// drawables taken afterwards. Use from one thread at a time (the device
// thread); present() may come from a command buffer's completion thread.
#include "Platform/Metal/Metal.h"

#include <functional>
#include <mutex>

class CAMetalLayer;

// A colour as the layer keeps it: components in a named colour space
// ("kCGColorSpaceSRGB", "kCGColorSpaceExtendedSRGB", "kCGColorSpaceExtendedLinearSRGB").
struct CALayerColor
{
    float red = 0, green = 0, blue = 0, alpha = 0;
    const char* colorSpace = nullptr;
};

class CAMetalDrawable : public MTLDrawable
{
public:
    MTLTexture* texture() const { return m_Texture.get(); }
    CAMetalLayer* layer() const { return m_Layer; }
    // Shows the texture and returns the drawable to the pool; a second present does nothing.
    void present() override;

private:
    friend class CAMetalLayer;
    explicit CAMetalDrawable(CAMetalLayer* layer) : m_Layer(layer) {}
    CAMetalLayer* m_Layer;
    MTLRef<MTLTexture> m_Texture;
    bool m_Out = false;
};

class CAMetalLayer
{
public:
    static constexpr int kDrawableCount = 3;

    CAMetalLayer();
    ~CAMetalLayer();
    CAMetalLayer(const CAMetalLayer&) = delete;
    CAMetalLayer& operator=(const CAMetalLayer&) = delete;

    void setDevice(MTLDevice* device) { m_Device = device; }
    MTLDevice* device() const { return m_Device.get(); }
    void setPixelFormat(MTLPixelFormat format) { m_PixelFormat = format; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setDrawableSize(uint32_t width, uint32_t height);
    uint32_t drawableWidth() const { return m_Width; }
    uint32_t drawableHeight() const { return m_Height; }
    void setFramebufferOnly(bool only) { m_FramebufferOnly = only; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setPresentsWithTransaction(bool value) { m_PresentsWithTransaction = value; }
    bool presentsWithTransaction() const { return m_PresentsWithTransaction; }
    void setDrawsAsynchronously(bool value) { m_DrawsAsynchronously = value; }
    bool drawsAsynchronously() const { return m_DrawsAsynchronously; }
    void setBackgroundColor(const CALayerColor& color) { m_Background = color; }
    const CALayerColor& backgroundColor() const { return m_Background; }
    // The lock that goes with the layer object, for callers that synchronise on it.
    std::mutex& objectLock() { return m_ObjectLock; }

    // A free drawable of the pool, null when all are out or the layer has no device or size.
    MTLRef<CAMetalDrawable> nextDrawable();
    int drawablesOut() const;

    // Called with each presented texture (the screen); none by default.
    void setPresentObserver(std::function<void(MTLTexture*)> observer) { m_Observer = std::move(observer); }
    int presentedCount() const;

private:
    friend class CAMetalDrawable;
    void Presented(CAMetalDrawable& drawable);

    MTLRef<MTLDevice> m_Device;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatBGRA8Unorm;
    uint32_t m_Width = 0, m_Height = 0;
    bool m_FramebufferOnly = true;
    bool m_PresentsWithTransaction = false;
    bool m_DrawsAsynchronously = false;
    CALayerColor m_Background;
    std::mutex m_ObjectLock;
    MTLRef<CAMetalDrawable> m_Pool[kDrawableCount];
    std::function<void(MTLTexture*)> m_Observer;
    mutable std::mutex m_Lock;
    int m_Presented = 0;
};
