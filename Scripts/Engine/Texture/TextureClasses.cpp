/*
 * Carries script calls on textures, render textures, sprites, sprite atlases and compute buffers
 * over to the native engine, and registers those classes with the corvid runtime. Most methods are
 * thin: they fetch a bound function pointer and pass the managed object with its arguments, while
 * struct results come back through a pointer. The logic kept on this side is mip size arithmetic,
 * render texture descriptors and their validation, compute buffer disposal, and the atlas
 * delegates. The depth table and the atlas delegates are shared static state.
 * RegisterEngineTextureClasses must succeed before objects are made here, since allocation looks
 * up the registered class.
 */
#include "Scripts/Engine/Texture/TextureClasses.h"

#include "Scripts/Engine/Core/Logging.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/ManagedException.h"
#include "corvid/corvid.h"

// The managed half of every texture, sprite and compute-buffer internal call:
// one binding slot per line, resolved by its request text on first use.
namespace texture_icalls
{
typedef corvid::Object* Obj;
// One byte wide, so results of this kind are compared with 0 to make a bool, as get_packed and
// CanBindTo do.
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void* Ptr;
typedef void Void;
typedef OrreryEngine::Vector2* Vector2Ref;
typedef OrreryEngine::Vector4* Vector4Ref;
typedef OrreryEngine::Rect* RectRef;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::RenderTextureDescriptor* DescriptorRef;
typedef OrreryEngine::RenderBuffer* RenderBufferRef;
// Expands each entry of the two lists into one InternalCall variable named after the native
// function, typed by its return and parameter list and initialised with its request text. Class
// and Member are not used in this expansion. The short aliases above are in scope for the
// signatures in the lists.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Texture/ComputeBufferInternalCalls.def"
#include "Scripts/Engine/Texture/TextureInternalCalls.def"
#undef ORRERY_ICALL
} // namespace texture_icalls

// Yields the bound function pointer, so a call reads as TEXTURE_ICALL(Name)(arguments), and the
// argument types are checked against the signature in the list.
#define TEXTURE_ICALL(NativeName) texture_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace texture_detail
{
// For calls that deliver a struct through a second, pointer argument instead of returning it. The
// caller names T, while the type of the function pointer is deduced. The result is whatever the
// native side wrote into the local.
template <class T, class Get> T Read(Get get, corvid::Object* self)
{
    T value;
    get(self, &value);
    return value;
}

// Only allocates the managed object; it does not run any Construct method. Each New function here
// therefore calls Construct or ConstructWithFormat on the result before handing it out.
template <class T> T* NewManaged()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}

// Puts the parameter name on a second line, the way managed ArgumentException messages read. The
// callers have no return after it: they rely on the raise to leave the function, so it must not
// come back.
void RaiseArgument(const char* message, const char* parameter)
{
    corvid::RaiseException("System", "ArgumentException", "%s\nParameter name: %s", message, parameter);
}

// 0 for 0 or fewer bits, 1 (16-bit) up to 16, 2 (24-bit) above.
int32_t DepthFormatFromBits(int32_t bits)
{
    // The bit count is rounded up to a class: 16 gives 1, while 17, 24 and 32 all give 2. The
    // exact request is lost, so a depth of 32 reads back as 24.
    return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2);
}
} // namespace texture_detail

using namespace texture_detail;

// Texture

int32_t Texture::get_width()
{
    return TEXTURE_ICALL(Texture_CUSTOM_Internal_GetWidth)(this);
}
int32_t Texture::get_height()
{
    return TEXTURE_ICALL(Texture_CUSTOM_Internal_GetHeight)(this);
}
// Registered as virtual, so this is what a texture class without its own setter gets.
// RenderTexture replaces it with one that does set the size.
void Texture::set_width(int32_t)
{
    corvid::RaiseException("System", "Exception", "not implemented: the size of a texture is fixed at its creation");
}
void Texture::set_height(int32_t)
{
    corvid::RaiseException("System", "Exception", "not implemented: the size of a texture is fixed at its creation");
}
// The mode travels as a plain integer and is not checked against the enum here; the same holds for
// the wrap mode and the anisotropic level.
void Texture::set_filterMode(int32_t mode)
{
    TEXTURE_ICALL(Texture_Set_Custom_PropFilterMode)(this, mode);
}
void Texture::set_anisoLevel(int32_t level)
{
    TEXTURE_ICALL(Texture_Set_Custom_PropAnisoLevel)(this, level);
}
int32_t Texture::get_wrapMode()
{
    return TEXTURE_ICALL(Texture_Get_Custom_PropWrapMode)(this);
}
void Texture::set_wrapMode(int32_t mode)
{
    TEXTURE_ICALL(Texture_Set_Custom_PropWrapMode)(this, mode);
}
Vector2 Texture::get_texelSize()
{
    return Read<Vector2>(TEXTURE_ICALL(Texture_CUSTOM_INTERNAL_get_texelSize), this);
}

// Texture2D

void Texture2D::Construct(int32_t width, int32_t height)
{
    // The short constructor stands for RGBA32 with mipmaps and without the linear flag. Changing
    // these defaults changes every texture made through New(width, height).
    ConstructWithFormat(width, height, int32_t(TextureFormat::RGBA32), true, false);
}
void Texture2D::ConstructWithFormat(int32_t width, int32_t height, int32_t format, bool mipmaps, bool linear)
{
    TEXTURE_ICALL(Texture2D_CUSTOM_Internal_Create)(this, width, height, format, mipmaps, linear, nullptr);
}
// Allocation and construction are separate steps: the native create call takes the managed object
// as its first argument, so the object has to exist first.
Texture2D* Texture2D::New(int32_t width, int32_t height)
{
    Texture2D* texture = NewManaged<Texture2D>();
    texture->Construct(width, height);
    return texture;
}
Texture2D* Texture2D::NewWithFormat(int32_t width, int32_t height, int32_t format, bool mipmaps, bool linear)
{
    Texture2D* texture = NewManaged<Texture2D>();
    texture->ConstructWithFormat(width, height, format, mipmaps, linear);
    return texture;
}
Texture2D* Texture2D::get_whiteTexture()
{
    return static_cast<Texture2D*>(TEXTURE_ICALL(Texture2D_Get_Custom_PropWhiteTexture)());
}
void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
{
    // The colour is passed by address. It points at this function's own copy, which lives only
    // until the call returns.
    TEXTURE_ICALL(Texture2D_CUSTOM_INTERNAL_CALL_SetPixel)(this, x, y, &color);
}
Color Texture2D::GetPixelBilinear(float u, float v)
{
    Color result;
    TEXTURE_ICALL(Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear)(this, u, v, &result);
    return result;
}
// Works out the size of the whole mip level and asks for that block from the origin. For a 256 by
// 64 texture, level 2 gives 64 by 16.
corvid::Array* Texture2D::GetPixelsOfMip(int32_t miplevel)
{
    // Only the low five bits of the level shift, as the managed shift does.
    const int shift = miplevel & 31;
    // Masking keeps the shift defined in C++ for any level: 32 shifts by 0 and gives the full
    // size, and -1 shifts by 31. Only the size uses the masked value; the level itself is passed
    // on unmasked below.
    int32_t width = get_width() >> shift;
    int32_t height = get_height() >> shift;
    // A long, thin texture reaches zero on its short side first. At level 7, 256 by 64 shifts to 2
    // by 0, and the clamp makes it 2 by 1, since no mip level is smaller than one pixel a side.
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    return GetPixelsBlock(0, 0, width, height, miplevel);
}
corvid::Array* Texture2D::GetPixelsBlock(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                         int32_t miplevel)
{
    // The block and the level are passed on without a bounds check in this layer. The cast is
    // unchecked too, so the native call has to return an array or null.
    return static_cast<corvid::Array*>(
        TEXTURE_ICALL(Texture2D_CUSTOM_GetPixels)(this, x, y, blockWidth, blockHeight, miplevel));
}
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    TEXTURE_ICALL(Texture2D_CUSTOM_Apply)(this, updateMipmaps, makeNoLongerReadable);
}

// Texture3D

void Texture3D::Construct(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    TEXTURE_ICALL(Texture3D_CUSTOM_Internal_Create)(this, width, height, depth, format, mipmaps);
}
Texture3D* Texture3D::New(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipmaps)
{
    // The same two steps as for Texture2D: allocate, then let Construct make the native texture
    // for the new object.
    Texture3D* texture = NewManaged<Texture3D>();
    texture->Construct(width, height, depth, format, mipmaps);
    return texture;
}
void Texture3D::SetPixels(corvid::Array* colors, int32_t miplevel)
{
    TEXTURE_ICALL(Texture3D_CUSTOM_SetPixels)(this, colors, miplevel);
}
void Texture3D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    TEXTURE_ICALL(Texture3D_CUSTOM_Apply)(this, updateMipmaps, makeNoLongerReadable);
}

// RenderTextureDescriptor

corvid::ArrayOf<int32_t>* RenderTextureDescriptor::s_DepthFormatBits = nullptr;

// Fills the table that turns a depth class back into bits: index 0 is 0, 1 is 16 and 2 is 24. It
// must stay the inverse of DepthFormatFromBits, or a descriptor would read back another depth than
// it was given.
void RenderTextureDescriptor::StaticInitialize()
{
    s_DepthFormatBits = corvid::NewArray<int32_t>(3);
    s_DepthFormatBits->Data()[0] = 0;
    s_DepthFormatBits->Data()[1] = 16;
    s_DepthFormatBits->Data()[2] = 24;
}
// Stands for the default colour format and no depth buffer.
void RenderTextureDescriptor::Construct(int32_t inWidth, int32_t inHeight)
{
    ConstructWithFormat(inWidth, inHeight, int32_t(RenderTextureFormat::Default), 0);
}
// Starts by assigning a fresh descriptor, so nothing from an earlier use survives and the fields
// not set below take their default values. That reset has to come first, or it would wipe the size
// and format again.
void RenderTextureDescriptor::ConstructWithFormat(int32_t inWidth, int32_t inHeight, int32_t format,
                                                  int32_t depthBufferBits)
{
    *this = RenderTextureDescriptor();
    width = inWidth;
    height = inHeight;
    colorFormat = format;
    set_depthBufferBits(depthBufferBits);
}
// Turns the stored class into bits. The field is also visible to the runtime as a plain integer,
// so its range is checked before it is used as an index; values outside 0 to 2 raise the exception
// a managed array access would.
int32_t RenderTextureDescriptor::get_depthBufferBits()
{
    if (depthBufferFormat < 0 || depthBufferFormat > 2)
        corvid::RaiseException("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    // Until StaticInitialize has made the table, the formula gives the same answers: class 0 is 0,
    // class 1 is 8 + 8 = 16, class 2 is 16 + 8 = 24.
    return s_DepthFormatBits ? s_DepthFormatBits->Data()[depthBufferFormat]
                             : depthBufferFormat * 8 + 8 * (depthBufferFormat > 0);
}
// Stores the class and not the bits, so setting 20 reads back as 24, and a negative count reads
// back as 0.
void RenderTextureDescriptor::set_depthBufferBits(int32_t bits)
{
    depthBufferFormat = DepthFormatFromBits(bits);
}
// Touches only the bits named in flags. With creationFlags at 0x82 and flags at 0x02, set leaves
// 0x82 and clear leaves 0x80. Several bits can be changed in one call.
void RenderTextureDescriptor::SetOrClearRenderTextureCreationFlag(bool set, int32_t flags)
{
    creationFlags = set ? (creationFlags | flags) : (creationFlags & ~flags);
}

// RenderTexture

void RenderTexture::Construct(int32_t width, int32_t height, int32_t depth, int32_t format)
{
    // Must come first: the setters below act on the native render texture that this call creates
    // for the object.
    Internal_CreateRenderTexture(this);
    // Through the virtual setters, as the managed constructor does.
    set_width(width);
    set_height(height);
    set_depth(depth);
    set_format(format);
    // The sRGB switch is turned on only when the active colour space reads 1; for other values the
    // call is not made and the texture keeps the setting it was created with.
    if (TEXTURE_ICALL(QualitySettings_Get_Custom_PropActiveColorSpace)() == 1)
        Internal_SetSRGBReadWrite(this, true);
}
// For a render texture owned by the caller. GetTemporary is the other way to obtain one, and its
// textures are handed back through ReleaseTemporary.
RenderTexture* RenderTexture::New(int32_t width, int32_t height, int32_t depth, int32_t format)
{
    RenderTexture* texture = NewManaged<RenderTexture>();
    texture->Construct(width, height, depth, format);
    return texture;
}
// Gathers the loose GetTemporary arguments into one descriptor. Nothing is checked here: a width
// of 0 or a sample count of 3 is stored as it is and rejected later by ValidateRenderTextureDesc.
RenderTextureDescriptor RenderTexture::MakeTemporaryDescriptor(int32_t width, int32_t height, int32_t depthBuffer,
                                                               int32_t format, int32_t readWrite, int32_t antiAliasing,
                                                               int32_t memorylessMode, int32_t vrUsage,
                                                               bool useDynamicScale)
{
    RenderTextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.msaaSamples = antiAliasing;
    // Has to be above 0, because validation refuses a descriptor without volume depth.
    descriptor.volumeDepth = 1;
    descriptor.bindTextureMS = 0;
    descriptor.colorFormat = format;
    // The argument is in bits and the field holds the class, so 24 is stored as 2. This matches
    // what set_depthBufferBits would store.
    descriptor.depthBufferFormat = DepthFormatFromBits(depthBuffer);
    descriptor.dimension = 2;
    descriptor.shadowSamplingMode = 2;
    descriptor.vrUsage = vrUsage;
    descriptor.memoryless = memorylessMode;
    // The starting flags for every temporary texture. The conditions below only add bits to them,
    // so this assignment has to stay ahead of both.
    descriptor.creationFlags = 0x82;
    // Every readWrite value except Linear asks for sRGB, so an unknown value is treated as sRGB
    // too.
    if (readWrite != int32_t(RenderTextureReadWrite::Linear))
        descriptor.creationFlags |= RenderTextureDescriptor::kSRGB;
    if (useDynamicScale)
        descriptor.creationFlags |= RenderTextureDescriptor::kUseDynamicScale;
    return descriptor;
}
// Takes the same path as a caller with a ready descriptor, so both forms get the same validation
// and the same created-from-script flag.
RenderTexture* RenderTexture::GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format,
                                           int32_t readWrite, int32_t antiAliasing, int32_t memorylessMode,
                                           int32_t vrUsage, bool useDynamicScale)
{
    return GetTemporaryFromDescriptor(MakeTemporaryDescriptor(width, height, depthBuffer, format, readWrite,
                                                              antiAliasing, memorylessMode, vrUsage, useDynamicScale));
}
// Validation comes first and raises on a bad descriptor, so an invalid one never gets from here to
// the native call.
RenderTexture* RenderTexture::GetTemporaryFromDescriptor(RenderTextureDescriptor descriptor)
{
    // By value: the caller's descriptor keeps its flags.
    ValidateRenderTextureDesc(descriptor);
    descriptor.creationFlags |= RenderTextureDescriptor::kCreatedFromScript;
    return GetTemporary_Internal(descriptor);
}
// The last step, with no checks of its own: a caller that comes straight here skips the validation
// and the created-from-script flag. The native side receives the address of this function's copy,
// valid for the length of the call.
RenderTexture* RenderTexture::GetTemporary_Internal(RenderTextureDescriptor descriptor)
{
    return static_cast<RenderTexture*>(
        TEXTURE_ICALL(RenderTexture_CUSTOM_INTERNAL_CALL_GetTemporary_Internal)(&descriptor));
}
void RenderTexture::ReleaseTemporary(RenderTexture* texture)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_ReleaseTemporary)(texture);
}
// Stops at the first rule broken, in the order size, volume depth, samples, depth. A descriptor
// with width 0 and 3 samples therefore reports only the width. The reported names start with
// "desc.", after the managed parameter, not the C++ one.
void RenderTexture::ValidateRenderTextureDesc(RenderTextureDescriptor descriptor)
{
    if (descriptor.width <= 0)
        RaiseArgument("RenderTextureDesc width must be greater than zero.", "desc.width");
    if (descriptor.height <= 0)
        RaiseArgument("RenderTextureDesc height must be greater than zero.", "desc.height");
    if (descriptor.volumeDepth <= 0)
        RaiseArgument("RenderTextureDesc volumeDepth must be greater than zero.", "desc.volumeDepth");
    // The accepted counts are listed one by one, so 0 is refused as well; a caller who wants no
    // multisampling has to pass 1.
    const int32_t samples = descriptor.msaaSamples;
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
        RaiseArgument("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "desc.msaaSamples");
    // The getter itself raises IndexOutOfRangeException for a class outside 0 to 2, so such a
    // descriptor fails with that exception and not with the ArgumentException below.
    const int32_t bits = descriptor.get_depthBufferBits();
    if (bits != 0 && bits != 16 && bits != 24)
        RaiseArgument("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "desc.depthBufferBits");
}
// Render textures have their own native size calls, apart from those of Texture. Being virtual,
// this one is also used when script code holds the object as a plain Texture.
int32_t RenderTexture::get_width()
{
    return TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_GetWidth)(this);
}
// Unlike the base setter, this one does not raise, and Construct depends on that to set the size
// after creation.
void RenderTexture::set_width(int32_t value)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_SetWidth)(this, value);
}
int32_t RenderTexture::get_height()
{
    return TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_GetHeight)(this);
}
void RenderTexture::set_height(int32_t value)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_SetHeight)(this, value);
}
// Takes bits, as Construct received them, and leaves any rounding to the native side; the class
// numbers of RenderTextureDescriptor do not belong here.
void RenderTexture::set_depth(int32_t bits)
{
    TEXTURE_ICALL(RenderTexture_Set_Custom_PropDepth)(this, bits);
}
int32_t RenderTexture::get_format()
{
    return TEXTURE_ICALL(RenderTexture_Get_Custom_PropFormat)(this);
}
void RenderTexture::set_format(int32_t format)
{
    TEXTURE_ICALL(RenderTexture_Set_Custom_PropFormat)(this, format);
}
void RenderTexture::set_isPowerOfTwo(bool value)
{
    TEXTURE_ICALL(RenderTexture_Set_Custom_PropIsPowerOfTwo)(this, value);
}
void RenderTexture::DiscardContents()
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_INTERNAL_CALL_DiscardContents)(this);
}
void RenderTexture::MarkRestoreExpected()
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_INTERNAL_CALL_MarkRestoreExpected)(this);
}
// Fills the caller's struct in place. get_colorBuffer wraps it for callers that want a value back,
// and the depth pair works the same way.
void RenderTexture::GetColorBuffer(RenderBuffer& result)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_GetColorBuffer)(this, &result);
}
void RenderTexture::GetDepthBuffer(RenderBuffer& result)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_GetDepthBuffer)(this, &result);
}
RenderBuffer RenderTexture::get_colorBuffer()
{
    RenderBuffer buffer;
    GetColorBuffer(buffer);
    return buffer;
}
RenderBuffer RenderTexture::get_depthBuffer()
{
    RenderBuffer buffer;
    GetDepthBuffer(buffer);
    return buffer;
}
// Static, because the active target is one setting for the engine and not a property of a texture.
// A null texture is passed on as it is.
void RenderTexture::set_active(RenderTexture* texture)
{
    TEXTURE_ICALL(RenderTexture_Set_Custom_PropActive)(texture);
}
void RenderTexture::Internal_CreateRenderTexture(RenderTexture* texture)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_CreateRenderTexture)(texture);
}
void RenderTexture::Internal_SetSRGBReadWrite(RenderTexture* texture, bool sRGB)
{
    TEXTURE_ICALL(RenderTexture_CUSTOM_Internal_SetSRGBReadWrite)(texture, sRGB);
}

// ComputeBuffer

void ComputeBuffer::Construct(int32_t count, int32_t stride, int32_t type)
{
    // Both checks run before any native work, so a refused buffer has nothing to release. A stride
    // of 0 gets through here; only negative ones are refused.
    if (count <= 0)
        RaiseArgument("Attempting to create a zero length compute buffer", "count");
    if (stride < 0)
        RaiseArgument("Attempting to create a compute buffer with a negative stride", "stride");
    // Cleared before creation so that, if the native call raises without having set it, the
    // finaliser sees null and does not warn about a buffer that never existed.
    m_Ptr = corvid::IntPtr();
    TEXTURE_ICALL(ComputeBuffer_CUSTOM_InitBuffer)(this, count, stride, type);
}
ComputeBuffer* ComputeBuffer::New(int32_t count, int32_t stride, int32_t type)
{
    ComputeBuffer* buffer = NewManaged<ComputeBuffer>();
    buffer->Construct(count, stride, type);
    return buffer;
}
void ComputeBuffer::Dispose()
{
    // With the pointer cleared the finaliser's step finds nothing to report.
    DisposeBuffer(true);
}
// Two callers, two paths: Dispose passes true and destroys the native buffer, the finaliser passes
// false and only logs a leak. The native call takes the whole object, so m_Ptr may be cleared only
// after it.
void ComputeBuffer::DisposeBuffer(bool disposing)
{
    if (disposing)
        TEXTURE_ICALL(ComputeBuffer_CUSTOM_DestroyBuffer)(this);
    else if (m_Ptr.value != nullptr)
        Debug::LogWarning(corvid::NewString("GarbageCollector disposing of ComputeBuffer. Please use "
                                            "ComputeBuffer.Release() or .Dispose() to manually release the buffer."));
    // Marks the buffer as released on both paths. A second Dispose still makes the native call,
    // but with a null m_Ptr in the object.
    m_Ptr = corvid::IntPtr();
}
void ComputeBuffer::SetData(corvid::Array* data)
{
    // Needed before the call below, which reads the length and class out of the array header.
    if (data == nullptr)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: data");
    // The count and element size come from the array itself: 12 elements of 4 bytes each are sent
    // as 12 and 4. They are not compared here with the count and stride the buffer was made with.
    TEXTURE_ICALL(ComputeBuffer_CUSTOM_InternalSetData)
    (this, data, 0, 0, int32_t(data->length), int32_t(data->klass->elementSize));
}
void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, int32_t destinationOffset)
{
    TEXTURE_ICALL(ComputeBuffer_CUSTOM_CopyCount)(source, destination, destinationOffset);
}

namespace texture_detail
{
// Registered as the finaliser of ComputeBuffer. Making the text or logging it can raise a managed
// exception, and there is no script caller here to receive it, so it is dropped; in that case the
// pointer is not cleared. Exceptions of other types still pass through.
void FinalizeComputeBuffer(corvid::Object* object)
{
    // Only warns and clears: the native buffer is never touched off the main thread.
    try
    {
        static_cast<ComputeBuffer*>(object)->DisposeBuffer(false);
    }
    catch (const corvid::ManagedException&)
    {
    }
}
} // namespace texture_detail

// Sprite and DataUtility

Rect Sprite::get_rect()
{
    return Read<Rect>(TEXTURE_ICALL(Sprite_CUSTOM_INTERNAL_get_rect), this);
}
Texture2D* Sprite::get_texture()
{
    return static_cast<Texture2D*>(TEXTURE_ICALL(Sprite_Get_Custom_PropTexture)(this));
}
Texture2D* Sprite::get_associatedAlphaSplitTexture()
{
    return static_cast<Texture2D*>(TEXTURE_ICALL(Sprite_Get_Custom_PropAssociatedAlphaSplitTexture)(this));
}
Rect Sprite::get_textureRect()
{
    return Read<Rect>(TEXTURE_ICALL(Sprite_CUSTOM_INTERNAL_get_textureRect), this);
}
bool Sprite::get_packed()
{
    return TEXTURE_ICALL(Sprite_Get_Custom_PropPacked)(this) != 0;
}
Vector4 Sprite::get_border()
{
    return Read<Vector4>(TEXTURE_ICALL(Sprite_CUSTOM_INTERNAL_get_border), this);
}
float Sprite::get_pixelsPerUnit()
{
    return TEXTURE_ICALL(Sprite_Get_Custom_PropPixelsPerUnit)(this);
}
// The DataUtility functions are static, so the sprite takes the place of the object in Read. A
// null sprite is not stopped here.
Vector4 DataUtility::GetInnerUV(Sprite* sprite)
{
    return Read<Vector4>(TEXTURE_ICALL(DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV), sprite);
}
Vector4 DataUtility::GetOuterUV(Sprite* sprite)
{
    return Read<Vector4>(TEXTURE_ICALL(DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV), sprite);
}
Vector4 DataUtility::GetPadding(Sprite* sprite)
{
    return Read<Vector4>(TEXTURE_ICALL(DataUtility_CUSTOM_INTERNAL_CALL_GetPadding), sprite);
}
Vector2 DataUtility::GetMinSize(Sprite* sprite)
{
    return Read<Vector2>(TEXTURE_ICALL(DataUtility_CUSTOM_Internal_GetMinSize), sprite);
}

// SpriteAtlas and SpriteAtlasManager

bool SpriteAtlas::CanBindTo(Sprite* sprite)
{
    return TEXTURE_ICALL(SpriteAtlas_CUSTOM_CanBindTo)(this, sprite) != 0;
}

// s_AtlasRequested is called when an atlas is wanted, s_AtlasRegistered when one has been
// registered, and s_RegisterCallback caches the delegate handed to the request handlers.
// Registration exposes all three as static fields of the managed class.
RequestAtlasCallback* SpriteAtlasManager::s_AtlasRequested = nullptr;
SpriteAtlasAction* SpriteAtlasManager::s_AtlasRegistered = nullptr;
SpriteAtlasAction* SpriteAtlasManager::s_RegisterCallback = nullptr;

// Leaves s_RegisterCallback alone: it is a cache that RequestAtlas fills on demand and does not
// depend on which handlers are attached.
void SpriteAtlasManager::StaticInitialize()
{
    s_AtlasRequested = nullptr;
    s_AtlasRegistered = nullptr;
}

namespace texture_detail
{
// Combines or removes the handler, then publishes the result with a
// compare-and-swap against the value read; another thread's change in between
// makes it start again from that value.
template <class Change> void UpdateRegisteredHandlers(Change&& change)
{
    SpriteAtlasAction** field = &SpriteAtlasManager::s_AtlasRegistered;
    // Acquire: the delegate another thread published is read whole.
    SpriteAtlasAction* seen = __atomic_load_n(field, __ATOMIC_ACQUIRE);
    // A failed exchange writes the current value into seen, so the next round needs no new load.
    // If two threads add to an empty list, the loser finds the winner's delegate in seen and
    // combines with that, so neither handler is lost. The change may therefore run several times
    // and must have no other side effects.
    for (;;)
    {
        corvid::Delegate* combined = change(seen);
        // Combining and removing work on the delegate base type, so the exact class is checked
        // before the cast. Null is accepted and means no handlers are left. A mismatch raises
        // before the exchange, which leaves the published list as it was.
        if (combined && combined->klass != corvid::ClassOf<SpriteAtlasAction>::Get())
            corvid::RaiseException("System", "InvalidCastException", "Specified cast is not valid.");
        SpriteAtlasAction* next = static_cast<SpriteAtlasAction*>(combined);
        // Release on success: the new delegate is complete before others see it.
        if (__atomic_compare_exchange_n(field, &seen, next, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return;
    }
}
} // namespace texture_detail

// The lambda works on the value it is given and does not read the field itself; otherwise a retry
// could combine with a list other than the one the exchange compares against.
void SpriteAtlasManager::add_atlasRegistered(SpriteAtlasAction* handler)
{
    UpdateRegisteredHandlers([&](SpriteAtlasAction* current)
                             { return corvid::Delegate::Combine(static_cast<corvid::Delegate*>(current), handler); });
}
void SpriteAtlasManager::remove_atlasRegistered(SpriteAtlasAction* handler)
{
    UpdateRegisteredHandlers([&](SpriteAtlasAction* current)
                             { return corvid::Delegate::Remove(static_cast<corvid::Delegate*>(current), handler); });
}
// False means that nobody listens. True means only that the handlers were called, not that any of
// them supplied an atlas; they do that by calling the callback they are given, at once or later.
bool SpriteAtlasManager::RequestAtlas(corvid::String* tag)
{
    if (s_AtlasRequested == nullptr)
        return false;
    // Made on the first request and then reused. The target is null because Register is static.
    // The method is looked up by its managed name and one parameter, so its registration below
    // must keep the name "Register" and that parameter count.
    if (s_RegisterCallback == nullptr)
        s_RegisterCallback = corvid::Delegate::Create<SpriteAtlasAction>(
            nullptr, corvid_class_get_method_from_name(
                         const_cast<corvid::Class*>(corvid::ClassOf<SpriteAtlasManager>::Get()), "Register", 1));
    // The order follows the delegate's parameters: first the tag, then the callback. Both are
    // references, so the object pointers themselves go into the array.
    void* arguments[2] = {tag, s_RegisterCallback};
    s_AtlasRequested->Invoke(arguments);
    return true;
}
void SpriteAtlasManager::PostRegisteredAtlas(SpriteAtlas* atlas)
{
    // Read once into a local, so the null check and the call use the same list even if another
    // thread removes the last handler in between.
    SpriteAtlasAction* handlers = __atomic_load_n(&s_AtlasRegistered, __ATOMIC_ACQUIRE);
    if (handlers == nullptr)
        return;
    void* arguments[1] = {atlas};
    handlers->Invoke(arguments);
}
// The target of the callback that RequestAtlas hands out, through which a handler delivers its
// atlas to the native side. It does not call the atlasRegistered handlers; PostRegisteredAtlas
// does.
void SpriteAtlasManager::Register(SpriteAtlas* atlas)
{
    TEXTURE_ICALL(SpriteAtlasManager_CUSTOM_Register)(atlas);
}

// Registers the classes one after another and stops at the first failure: every later step is
// skipped by the short circuit and the result is false. Classes registered before the failure are
// not withdrawn here. Parents and enclosing classes come before the classes that refer to them,
// and new entries should keep to that order.
bool RegisterEngineTextureClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, FilterMode, ns, "FilterMode").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, TextureWrapMode, ns, "TextureWrapMode").Register();
    ok = ok && CORVID_CLASS(image, TextureFormat, ns, "TextureFormat").Register();
    ok = ok && CORVID_CLASS(image, RenderTextureFormat, ns, "RenderTextureFormat").Register();
    ok = ok && CORVID_CLASS(image, RenderTextureReadWrite, ns, "RenderTextureReadWrite").Register();
    ok = ok && CORVID_CLASS(image, ComputeBufferType, ns, "ComputeBufferType").Register();
    // Only the size accessors are virtual, because RenderTexture supplies its own. The other
    // methods serve every texture class as they are.
    ok = ok && CORVID_CLASS(image, Texture, ns, "Texture")
                   .Parent<Object>()
                   .Method<&Texture::get_width>("get_width", kMethodVirtual)
                   .Method<&Texture::set_width>("set_width", kMethodVirtual)
                   .Method<&Texture::get_height>("get_height", kMethodVirtual)
                   .Method<&Texture::set_height>("set_height", kMethodVirtual)
                   .Method<&Texture::set_filterMode>("set_filterMode")
                   .Method<&Texture::set_anisoLevel>("set_anisoLevel")
                   .Method<&Texture::get_wrapMode>("get_wrapMode")
                   .Method<&Texture::set_wrapMode>("set_wrapMode")
                   .Method<&Texture::get_texelSize>("get_texelSize")
                   .Register();
    // Several C++ methods share one managed name, such as the three GetPixels. C++ needs no
    // overloads for this, but their parameter lists have to differ for the runtime to tell them
    // apart.
    ok = ok && CORVID_CLASS(image, Texture2D, ns, "Texture2D")
                   .Parent<Texture>()
                   .Sealed()
                   .Method<&Texture2D::Construct>(".ctor", kMethodConstructor)
                   .Method<&Texture2D::ConstructWithFormat>(".ctor", kMethodConstructor)
                   .Method<&Texture2D::get_whiteTexture>("get_whiteTexture")
                   .Method<&Texture2D::SetPixel>("SetPixel")
                   .Method<&Texture2D::GetPixelBilinear>("GetPixelBilinear")
                   .Method<&Texture2D::GetPixelsAll>("GetPixels")
                   .Method<&Texture2D::GetPixelsOfMip>("GetPixels")
                   .Method<&Texture2D::GetPixelsBlock>("GetPixels")
                   .Method<&Texture2D::ApplyAll>("Apply")
                   .Method<&Texture2D::Apply>("Apply")
                   .Register();
    ok = ok && CORVID_CLASS(image, Texture3D, ns, "Texture3D")
                   .Parent<Texture>()
                   .Sealed()
                   .Method<&Texture3D::Construct>(".ctor", kMethodConstructor)
                   .Method<&Texture3D::SetPixelsAll>("SetPixels")
                   .Method<&Texture3D::SetPixels>("SetPixels")
                   .Method<&Texture3D::ApplyAll>("Apply")
                   .Method<&Texture3D::Apply>("Apply")
                   .Register();
    // The field names are the managed ones and do not always match the C++ members. Note that
    // "_depthBufferBits" holds the depth class 0 to 2, so code reading it by name does not get
    // bits.
    ok = ok &&
         CORVID_CLASS(image, RenderTextureDescriptor, ns, "RenderTextureDescriptor")
             .Field("<width>k__BackingField", &RenderTextureDescriptor::width, kFieldPrivate)
             .Field("<height>k__BackingField", &RenderTextureDescriptor::height, kFieldPrivate)
             .Field("<msaaSamples>k__BackingField", &RenderTextureDescriptor::msaaSamples, kFieldPrivate)
             .Field("<volumeDepth>k__BackingField", &RenderTextureDescriptor::volumeDepth, kFieldPrivate)
             .Field("_bindMS", &RenderTextureDescriptor::bindTextureMS, kFieldPrivate)
             .Field("<colorFormat>k__BackingField", &RenderTextureDescriptor::colorFormat, kFieldPrivate)
             .Field("_depthBufferBits", &RenderTextureDescriptor::depthBufferFormat, kFieldPrivate)
             .Field("<dimension>k__BackingField", &RenderTextureDescriptor::dimension, kFieldPrivate)
             .Field("<shadowSamplingMode>k__BackingField", &RenderTextureDescriptor::shadowSamplingMode, kFieldPrivate)
             .Field("<vrUsage>k__BackingField", &RenderTextureDescriptor::vrUsage, kFieldPrivate)
             .Field("_flags", &RenderTextureDescriptor::creationFlags, kFieldPrivate)
             .Field("<memoryless>k__BackingField", &RenderTextureDescriptor::memoryless, kFieldPrivate)
             .StaticField("depthFormatBits", &RenderTextureDescriptor::s_DepthFormatBits, kFieldPrivate)
             .Method<&RenderTextureDescriptor::Construct>(".ctor", kMethodConstructor)
             .Method<&RenderTextureDescriptor::ConstructWithFormat>(".ctor", kMethodConstructor)
             .Method<&RenderTextureDescriptor::get_depthBufferBits>("get_depthBufferBits")
             .Method<&RenderTextureDescriptor::set_depthBufferBits>("set_depthBufferBits")
             .Method<&RenderTextureDescriptor::get_sRGB>("get_sRGB")
             .Method<&RenderTextureDescriptor::set_sRGB>("set_sRGB")
             .Method<&RenderTextureDescriptor::get_createdFromScript>("get_createdFromScript")
             .Method<&RenderTextureDescriptor::set_createdFromScript>("set_createdFromScript")
             .Method<&RenderTextureDescriptor::get_useDynamicScale>("get_useDynamicScale")
             .Method<&RenderTextureDescriptor::set_useDynamicScale>("set_useDynamicScale")
             .Method<&RenderTextureDescriptor::SetOrClearRenderTextureCreationFlag>(
                 "SetOrClearRenderTextureCreationFlag")
             .Register();
    ok = ok && CORVID_CLASS(image, RenderBuffer, ns, "RenderBuffer")
                   .Field("m_RenderTextureInstanceID", &RenderBuffer::m_RenderTextureInstanceID, kFieldPrivate)
                   .Field("m_BufferPtr", &RenderBuffer::m_BufferPtr, kFieldPrivate)
                   .Register();
    // The four size accessors repeat the names and virtual flag used for Texture, so that they
    // take the place of the base versions, two of which raise.
    ok = ok && CORVID_CLASS(image, RenderTexture, ns, "RenderTexture")
                   .Parent<Texture>()
                   .Sealed()
                   .Method<&RenderTexture::Construct>(".ctor", kMethodConstructor)
                   .Method<&RenderTexture::ConstructDefaultFormat>(".ctor", kMethodConstructor)
                   .Method<&RenderTexture::GetTemporary>("GetTemporary")
                   .Method<&RenderTexture::GetTemporaryWithFormat>("GetTemporary")
                   .Method<&RenderTexture::GetTemporaryWithDepth>("GetTemporary")
                   .Method<&RenderTexture::GetTemporarySized>("GetTemporary")
                   .Method<&RenderTexture::GetTemporaryFromDescriptor>("GetTemporary")
                   .Method<&RenderTexture::GetTemporary_Internal>("GetTemporary_Internal")
                   .Method<&RenderTexture::ReleaseTemporary>("ReleaseTemporary")
                   .Method<&RenderTexture::ValidateRenderTextureDesc>("ValidateRenderTextureDesc")
                   .Method<&RenderTexture::get_width>("get_width", kMethodVirtual)
                   .Method<&RenderTexture::set_width>("set_width", kMethodVirtual)
                   .Method<&RenderTexture::get_height>("get_height", kMethodVirtual)
                   .Method<&RenderTexture::set_height>("set_height", kMethodVirtual)
                   .Method<&RenderTexture::set_depth>("set_depth")
                   .Method<&RenderTexture::get_format>("get_format")
                   .Method<&RenderTexture::set_format>("set_format")
                   .Method<&RenderTexture::set_isPowerOfTwo>("set_isPowerOfTwo")
                   .Method<&RenderTexture::DiscardContents>("DiscardContents")
                   .Method<&RenderTexture::MarkRestoreExpected>("MarkRestoreExpected")
                   .Method<&RenderTexture::GetColorBuffer>("GetColorBuffer")
                   .Method<&RenderTexture::GetDepthBuffer>("GetDepthBuffer")
                   .Method<&RenderTexture::get_colorBuffer>("get_colorBuffer")
                   .Method<&RenderTexture::get_depthBuffer>("get_depthBuffer")
                   .Method<&RenderTexture::set_active>("set_active")
                   .Method<&RenderTexture::Internal_CreateRenderTexture>("Internal_CreateRenderTexture")
                   .Method<&RenderTexture::Internal_SetSRGBReadWrite>("Internal_SetSRGBReadWrite")
                   .Register();
    // The finaliser is the safety net for buffers that were never disposed. Dispose is virtual
    // because it also fulfils the IDisposable interface.
    ok = ok && CORVID_CLASS(image, ComputeBuffer, ns, "ComputeBuffer")
                   .Sealed()
                   .Implements(ClassOf<IDisposable>::Get())
                   .Field("m_Ptr", &ComputeBuffer::m_Ptr, kFieldPrivate)
                   .Finalizer(&FinalizeComputeBuffer)
                   .Method<&ComputeBuffer::Construct>(".ctor", kMethodConstructor)
                   .Method<&ComputeBuffer::Release>("Release")
                   .Method<&ComputeBuffer::Dispose>("Dispose", kMethodVirtual)
                   .Method<&ComputeBuffer::SetData>("SetData")
                   .Method<&ComputeBuffer::CopyCount>("CopyCount")
                   .Register();
    ok = ok && CORVID_CLASS(image, Sprite, ns, "Sprite")
                   .Parent<Object>()
                   .Sealed()
                   .Method<&Sprite::get_rect>("get_rect")
                   .Method<&Sprite::get_texture>("get_texture")
                   .Method<&Sprite::get_associatedAlphaSplitTexture>("get_associatedAlphaSplitTexture")
                   .Method<&Sprite::get_textureRect>("get_textureRect")
                   .Method<&Sprite::get_packed>("get_packed")
                   .Method<&Sprite::get_border>("get_border")
                   .Method<&Sprite::get_pixelsPerUnit>("get_pixelsPerUnit")
                   .Register();
    ok = ok && CORVID_CLASS(image, DataUtility, "OrreryEngine.Sprites", "DataUtility")
                   .Sealed()
                   .Method<&DataUtility::GetInnerUV>("GetInnerUV")
                   .Method<&DataUtility::GetOuterUV>("GetOuterUV")
                   .Method<&DataUtility::GetPadding>("GetPadding")
                   .Method<&DataUtility::GetMinSize>("GetMinSize")
                   .Register();
    ok = ok && CORVID_CLASS(image, SpriteAtlas, "OrreryEngine.Z2A", "SpriteAtlas")
                   .Parent<Object>()
                   .Sealed()
                   .Method<&SpriteAtlas::CanBindTo>("CanBindTo")
                   .Register();
    // "Register" is more than a script entry point: RequestAtlas finds it by this name to build
    // its callback.
    ok = ok && CORVID_CLASS(image, SpriteAtlasManager, "OrreryEngine.Z2A", "SpriteAtlasManager")
                   .Sealed()
                   .StaticField("atlasRequested", &SpriteAtlasManager::s_AtlasRequested, kFieldPrivate)
                   .StaticField("atlasRegistered", &SpriteAtlasManager::s_AtlasRegistered, kFieldPrivate)
                   .StaticField("registerCallback", &SpriteAtlasManager::s_RegisterCallback, kFieldPrivate)
                   .Method<&SpriteAtlasManager::add_atlasRegistered>("add_atlasRegistered")
                   .Method<&SpriteAtlasManager::remove_atlasRegistered>("remove_atlasRegistered")
                   .Method<&SpriteAtlasManager::RequestAtlas>("RequestAtlas")
                   .Method<&SpriteAtlasManager::PostRegisteredAtlas>("PostRegisteredAtlas")
                   .Method<&SpriteAtlasManager::Register>("Register")
                   .Register();
    ok = ok && CORVID_CLASS(image, SpriteAtlasAction, "OrreryEngine.Z2A", "SpriteAtlasAction")
                   .Parent<MulticastDelegate>()
                   .Sealed()
                   .Register();
    // Comes after SpriteAtlasManager because the nesting needs that class to be registered
    // already.
    ok = ok && CORVID_CLASS(image, RequestAtlasCallback, "OrreryEngine.Z2A", "RequestAtlasCallback")
                   .Parent<MulticastDelegate>()
                   .Sealed()
                   .NestedIn(ClassOf<SpriteAtlasManager>::Get())
                   .Register();
    // The static setup runs only when all classes exist, as it allocates a managed array. After a
    // failure the depth table stays null and get_depthBufferBits falls back to its formula.
    if (ok)
    {
        RenderTextureDescriptor::StaticInitialize();
        SpriteAtlasManager::StaticInitialize();
    }
    return ok;
}
} // namespace OrreryEngine

#undef TEXTURE_ICALL
