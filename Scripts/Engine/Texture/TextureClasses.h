#pragma once
// The managed faces of textures, render textures, compute buffers and sprites:
// Texture, Texture2D and Texture3D (created from scripts, sampler settings,
// pixel access), RenderTexture with RenderTextureDescriptor and RenderBuffer
// (script-made and temporary targets), ComputeBuffer (a GPU buffer the script
// owns), Sprite with Sprites.DataUtility, and the atlas classes
// Z2A.SpriteAtlas and Z2A.SpriteAtlasManager.
//
//   Texture2D* lookup = Texture2D::New(16, 16);                 // RGBA32 with mipmaps, sRGB
//   lookup->SetPixel(0, 0, Color(1, 0, 0, 1));
//   lookup->Apply();
//   RenderTexture* buffer = RenderTexture::GetTemporary(256, 256);   // from the engine's pool
//   RenderTexture::ReleaseTemporary(buffer);
//   Vector4 uv = DataUtility::GetOuterUV(sprite);
//
// Members reach the engine only through TextureInternalCalls.def (and
// ComputeBufferInternalCalls.def). Main thread, except ComputeBuffer's
// finaliser (it only logs and clears the pointer) and the lock-free
// atlasRegistered event.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
enum class FilterMode : int32_t
{
    Point = 0,
    Bilinear = 1,
    Trilinear = 2
};
enum class TextureWrapMode : int32_t
{
    Repeat = 0,
    Clamp = 1
};
// The texture formats scripts name; 4 is RGBA32, four bytes a pixel.
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5
};
enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Default = 7,
    DefaultHDR = 9
};
enum class RenderTextureReadWrite : int32_t
{
    Default = 0,
    Linear = 1,
    sRGB = 2
};
enum class ComputeBufferType : int32_t
{
    Default = 0
};

class Texture : public Object
{
public:
    virtual int32_t get_width();
    virtual void set_width(int32_t value);
    virtual int32_t get_height();
    virtual void set_height(int32_t value);
    void set_filterMode(int32_t mode);
    void set_anisoLevel(int32_t level);
    int32_t get_wrapMode();
    void set_wrapMode(int32_t mode);
    Vector2 get_texelSize();
};

class Texture2D : public Texture
{
public:
    void Construct(int32_t width, int32_t height);
    void ConstructWithFormat(int32_t width, int32_t height, int32_t format, bool mipmaps, bool linear);
    // A managed allocation run through the constructor, as `new Texture2D(...)`.
    static Texture2D* New(int32_t width, int32_t height);
    static Texture2D* NewWithFormat(int32_t width, int32_t height, int32_t format, bool mipmaps, bool linear);

    static Texture2D* get_whiteTexture();
    void SetPixel(int32_t x, int32_t y, Color color);
    Color GetPixelBilinear(float u, float v);
    corvid::Array* GetPixelsAll() { return GetPixelsOfMip(0); }
    corvid::Array* GetPixelsOfMip(int32_t miplevel);
    corvid::Array* GetPixelsBlock(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    void ApplyAll() { Apply(true, false); }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
};

class Texture3D : public Texture
{
public:
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    static Texture3D* New(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps);
    void SetPixelsAll(corvid::Array* colors) { SetPixels(colors, 0); }
    void SetPixels(corvid::Array* colors, int32_t miplevel);
    void ApplyAll() { Apply(true, false); }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
};

// Laid out as the engine's render-texture description that the pool receives.
struct RenderTextureDescriptor
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t msaaSamples = 1;
    int32_t volumeDepth = 1;
    int32_t bindTextureMS = 0;
    int32_t colorFormat = 7;
    int32_t depthBufferFormat = 0;
    int32_t dimension = 2;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    int32_t creationFlags = 0x82;
    int32_t memoryless = 0;

    enum : int32_t
    {
        kSRGB = 0x4,
        kCreatedFromScript = 0x20,
        kUseDynamicScale = 0x400
    };

    // The depth bits of each format, built by the type's initialiser.
    static corvid::ArrayOf<int32_t>* s_DepthFormatBits;

    void Construct(int32_t inWidth, int32_t inHeight);
    void ConstructWithFormat(int32_t inWidth, int32_t inHeight, int32_t format, int32_t depthBufferBits);
    int32_t get_depthBufferBits();
    void set_depthBufferBits(int32_t bits);
    bool get_sRGB() { return (creationFlags & kSRGB) != 0; }
    void set_sRGB(bool value) { SetOrClearRenderTextureCreationFlag(value, kSRGB); }
    bool get_createdFromScript() { return (creationFlags & kCreatedFromScript) != 0; }
    void set_createdFromScript(bool value) { SetOrClearRenderTextureCreationFlag(value, kCreatedFromScript); }
    bool get_useDynamicScale() { return (creationFlags & kUseDynamicScale) != 0; }
    void set_useDynamicScale(bool value) { SetOrClearRenderTextureCreationFlag(value, kUseDynamicScale); }
    void SetOrClearRenderTextureCreationFlag(bool set, int32_t flags);
    static void StaticInitialize();
};
static_assert(sizeof(RenderTextureDescriptor) == 48, "RenderTextureDescriptor crosses as twelve 32-bit fields");

// One colour or depth surface of a render texture, only handed back to native calls.
struct RenderBuffer
{
    int32_t m_RenderTextureInstanceID = 0;
    corvid::IntPtr m_BufferPtr;
};
static_assert(sizeof(RenderBuffer) == 16, "RenderBuffer: the instance id, then the surface at byte 8");

class RenderTexture : public Texture
{
public:
    void Construct(int32_t width, int32_t height, int32_t depth, int32_t format);
    void ConstructDefaultFormat(int32_t width, int32_t height, int32_t depth) { Construct(width, height, depth, 7); }
    static RenderTexture* New(int32_t width, int32_t height, int32_t depth, int32_t format);

    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                       int32_t readWrite, int32_t antiAliasing, int32_t memorylessMode, int32_t vrUsage,
                                       bool useDynamicScale);
    // The descriptor the full form of GetTemporary lends from, before it is checked and marked.
    static RenderTextureDescriptor MakeTemporaryDescriptor(int32_t width, int32_t height, int32_t depthBuffer,
                                                           int32_t format, int32_t readWrite, int32_t antiAliasing,
                                                           int32_t memorylessMode, int32_t vrUsage,
                                                           bool useDynamicScale);
    static RenderTexture* GetTemporaryWithFormat(int32_t width, int32_t height, int32_t depthBuffer, int32_t format)
    {
        return GetTemporary(width, height, depthBuffer, format, 0, 1, 0, 0, false);
    }
    static RenderTexture* GetTemporaryWithDepth(int32_t width, int32_t height, int32_t depthBuffer)
    {
        return GetTemporaryWithFormat(width, height, depthBuffer, 7);
    }
    static RenderTexture* GetTemporarySized(int32_t width, int32_t height)
    {
        return GetTemporaryWithFormat(width, height, 0, 7);
    }
    static RenderTexture* GetTemporaryFromDescriptor(RenderTextureDescriptor descriptor);
    static RenderTexture* GetTemporary_Internal(RenderTextureDescriptor descriptor);
    static void ReleaseTemporary(RenderTexture* texture);
    static void ValidateRenderTextureDesc(RenderTextureDescriptor descriptor);

    int32_t get_width() override;
    void set_width(int32_t value) override;
    int32_t get_height() override;
    void set_height(int32_t value) override;
    void set_depth(int32_t bits);
    int32_t get_format();
    void set_format(int32_t format);
    void set_isPowerOfTwo(bool value);
    void DiscardContents();
    void MarkRestoreExpected();
    void GetColorBuffer(RenderBuffer& result);
    void GetDepthBuffer(RenderBuffer& result);
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();
    static void set_active(RenderTexture* texture);
    static void Internal_CreateRenderTexture(RenderTexture* texture);
    static void Internal_SetSRGBReadWrite(RenderTexture* texture, bool sRGB);
};

// A GPU buffer owned by the script; its native pointer is its first field.
class ComputeBuffer : public corvid::Object
{
public:
    corvid::IntPtr m_Ptr;

    void Construct(int32_t count, int32_t stride, int32_t type);
    static ComputeBuffer* New(int32_t count, int32_t stride, int32_t type);
    void Release() { Dispose(); }
    void Dispose();
    void SetData(corvid::Array* data);
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffset);
    // The disposing step: true frees the native buffer, false (the finaliser) only warns.
    void DisposeBuffer(bool disposing);
};

class Sprite : public Object
{
public:
    Rect get_rect();
    Texture2D* get_texture();
    Texture2D* get_associatedAlphaSplitTexture();
    Rect get_textureRect();
    bool get_packed();
    Vector4 get_border();
    float get_pixelsPerUnit();
};

class DataUtility : public corvid::Object
{
public:
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    static Vector2 GetMinSize(Sprite* sprite);
};

class SpriteAtlas : public Object
{
public:
    bool CanBindTo(Sprite* sprite);
};

// Action<SpriteAtlas>: the registration callback and the atlasRegistered event.
class SpriteAtlasAction : public corvid::MulticastDelegate
{
};
// (tag, Action<SpriteAtlas>): asks a listener to load the atlas of a tag.
class RequestAtlasCallback : public corvid::MulticastDelegate
{
};

class SpriteAtlasManager : public corvid::Object
{
public:
    static RequestAtlasCallback* s_AtlasRequested;
    static SpriteAtlasAction* s_AtlasRegistered;
    static SpriteAtlasAction* s_RegisterCallback;

    static void add_atlasRegistered(SpriteAtlasAction* handler);
    static void remove_atlasRegistered(SpriteAtlasAction* handler);
    // True when a listener was called with the tag and the registering callback.
    static bool RequestAtlas(corvid::String* tag);
    static void PostRegisteredAtlas(SpriteAtlas* atlas);
    static void Register(SpriteAtlas* atlas);
    static void StaticInitialize();
};

// Registers the classes in the image ("OrreryEngine.CoreModule.dll"). False when one is refused.
bool RegisterEngineTextureClasses(corvid::Image* image);
} // namespace OrreryEngine
