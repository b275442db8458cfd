/*
 * Runs a fixed pool of drawables. nextDrawable marks a free slot as out and gives it a texture
 * that fits the layer's current settings; presenting it leads to Presented, which frees the slot,
 * counts it and passes its texture to the observer. m_Lock guards the slots' out flags and the
 * count.
 */
#include "Platform/QuartzCore/CAMetalLayer.h"

void CAMetalDrawable::present()
{
    if (m_Layer != nullptr)
        m_Layer->Presented(*this);
}

CAMetalLayer::CAMetalLayer()
{
    for (MTLRef<CAMetalDrawable>& slot : m_Pool)
        slot = MTLRef<CAMetalDrawable>::Adopt(new CAMetalDrawable(this));
}

CAMetalLayer::~CAMetalLayer()
{
    // Drawables still held elsewhere no longer reach the layer.
    std::lock_guard<std::mutex> lock(m_Lock);
    for (MTLRef<CAMetalDrawable>& slot : m_Pool)
        slot->m_Layer = nullptr;
}

void CAMetalLayer::setDrawableSize(uint32_t width, uint32_t height)
{
    m_Width = width;
    m_Height = height;
}

MTLRef<CAMetalDrawable> CAMetalLayer::nextDrawable()
{
    if (!m_Device || m_Width == 0 || m_Height == 0)
        return MTLRef<CAMetalDrawable>();
    std::lock_guard<std::mutex> lock(m_Lock);
    for (MTLRef<CAMetalDrawable>& slot : m_Pool)
    {
        if (slot->m_Out)
            continue;
        MTLTexture* texture = slot->m_Texture.get();
        // Textures are replaced only here, when a slot is taken: after a change from 1136x640 to
        // 640x1136, a drawable already out keeps its old texture until its slot is next handed
        // out.
        if (texture == nullptr || texture->width() != m_Width || texture->height() != m_Height ||
            texture->pixelFormat() != m_PixelFormat || texture->isFramebufferOnly() != m_FramebufferOnly)
        {
            MTLTextureDescriptor desc =
                MTLTextureDescriptor::texture2DDescriptor(m_PixelFormat, m_Width, m_Height, false);
            desc.usage = 4; // render target
            slot->m_Texture = MTLRef<MTLTexture>::Adopt(m_Device->newTextureWithDescriptor(desc));
            if (slot->m_Texture)
                slot->m_Texture->setFramebufferOnly(m_FramebufferOnly);
        }
        slot->m_Out = true;
        return slot;
    }
    return MTLRef<CAMetalDrawable>();
}

int CAMetalLayer::drawablesOut() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    int out = 0;
    for (const MTLRef<CAMetalDrawable>& slot : m_Pool)
        out += slot->m_Out ? 1 : 0;
    return out;
}

int CAMetalLayer::presentedCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Presented;
}

void CAMetalLayer::Presented(CAMetalDrawable& drawable)
{
    std::function<void(MTLTexture*)> observer;
    MTLRef<MTLTexture> texture; // held: the slot may be handed out again meanwhile
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Repeating a present finds the flag already cleared, so it neither counts nor shows the
        // texture twice.
        if (!drawable.m_Out)
            return;
        drawable.m_Out = false;
        ++m_Presented;
        observer = m_Observer;
        texture = drawable.m_Texture;
    }
    // Called after the lock's scope has ended, so an observer can call nextDrawable or
    // presentedCount without deadlocking on m_Lock, which is not recursive.
    if (observer)
        observer(texture.get());
}
