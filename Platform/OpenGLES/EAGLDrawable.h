#pragma once
// What can give a colour renderbuffer its storage (the layer of a view): its
// size in pixels and the drawable properties the shell sets on it.
//
//   class MyLayer : public EAGLDrawable { bool drawablePixelSize(int& w, int& h) const override; };
//   layer.drawableProperties().retainedBacking = false;
//   context->renderbufferStorage(GL_RENDERBUFFER, &layer);   // storage of the layer's size
//   context->renderbufferStorage(GL_RENDERBUFFER, nullptr);  // storage detached
//
// Main thread, as the layers it stands for.

// kEAGLColorFormatRGBA8, kEAGLColorFormatRGB565 and kEAGLColorFormatSRGBA8.
constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
constexpr const char* kEAGLColorFormatSRGBA8 = "EAGLColorFormatSRGBA8";

struct EAGLDrawableProperties
{
    bool retainedBacking = false;
    const char* colorFormat = kEAGLColorFormatRGBA8;
};

class EAGLDrawable
{
public:
    virtual ~EAGLDrawable() = default;
    // The storage size in pixels; false when the drawable has none to give.
    virtual bool drawablePixelSize(int& width, int& height) const = 0;

    EAGLDrawableProperties& drawableProperties() { return m_Properties; }
    const EAGLDrawableProperties& drawableProperties() const { return m_Properties; }

private:
    EAGLDrawableProperties m_Properties;
};
