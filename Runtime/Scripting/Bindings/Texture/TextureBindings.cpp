/*
 * Implements the engine calls behind the script texture, render-texture, sprite and sprite-atlas
 * classes, and carries the atlas manager's requests back into managed code. A call turns its
 * managed object into a native one first: receivers raise when there is none, while optional
 * arguments become null. Pixel access also passes a readability check before it touches the data.
 * Results go back as wrappers, new arrays or values written through pointers supplied by the
 * caller. RegisterTextureBindings publishes the functions by name and installs the two atlas
 * hooks, so it has to run before scripts make these calls.
 */
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingBackend.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingExceptions.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"

#include <cstdint>

namespace texture_bindings
{
using binding_support::Bool;
using binding_support::I4;
using binding_support::Obj;
using binding_support::Ptr;
using binding_support::R4;
using binding_support::Void;
// Pointers to values owned by the caller, used for structs passed in or filled as results. The
// parameter lists in the .def are pasted into this namespace, so the type names they use must be
// declared above the include.
typedef Vector2f* Vector2Ref;
typedef Vector4f* Vector4Ref;
typedef Rectf* RectRef;
typedef ColorRGBAf* ColorRef;
typedef RenderTextureDesc* DescriptorRef;

// What a managed RenderBuffer holds: the texture's id, then its surface.
struct ScriptingRenderBuffer
{
    int32_t instanceID;
    RenderSurfaceBase* surface;
};
// 4 bytes of id, 4 of padding and an 8-byte pointer make 16. The managed struct is written through
// this layout, so field order and size must agree on both sides. With 4-byte pointers the total
// would be 8 and the build would stop here.
static_assert(sizeof(ScriptingRenderBuffer) == 16, "the surface sits at the next 8-byte boundary");
typedef ScriptingRenderBuffer* RenderBufferRef;

// First of two expansions of the list: here it declares each function, and in
// RegisterTextureBindings it takes the address of each. A definition below whose return type
// differs from its entry won't compile, and an entry with no definition fails to link.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Texture/TextureInternalCalls.def"
#undef ORRERY_ICALL

using binding_support::Receiver;

// The %s takes the texture's name.
const char* const kNotReadable = "Texture '%s' is not readable, the texture memory can not be accessed from scripts. "
                                 "You can make the texture readable in the Texture Import Settings.";
const char* const kInvalidParameters = "Failed to create texture because of invalid parameters.";

// For arguments that may be missing: a null or destroyed object, or one of another type, becomes
// null and nothing is raised. Receiver is the counterpart for objects a call can't do without.
template <class T> T* Argument(Obj object)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(object);
    return native && native->Is<T>() ? static_cast<T*>(native) : nullptr;
}

// Keeps null as null, so a script sees a missing object rather than a wrapper with nothing behind
// it.
Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Gate for pixel access. Callers use the returned reference at once, so they rely on the raise not
// coming back here when the texture is unreadable.
template <class T> T& Readable(Obj self)
{
    T& texture = Receiver<T>(self);
    if (!texture.GetIsReadable())
        Scripting::RaiseMonoException(kNotReadable, texture.GetName());
    return texture;
}

// Made from a script: a fresh object reset, initialised by `init`; a refusal
// destroys it and raises, success ties it to the managed object under construction.
template <class T, class Init> void CreateFromScript(Obj self, Init&& init)
{
    // The managed object stays untied until `init` has accepted the parameters, so a refused one
    // never points to a native texture.
    T* texture = Object::Produce<T>();
    texture->Reset();
    if (!init(*texture))
    {
        // Must come before the raise, since nothing after the raise runs and the half-made texture
        // would stay alive.
        DestroySingleObject(texture);
        // The text is passed through "%s" so that it is never read as a format string itself.
        Scripting::RaiseMonoException("%s", kInvalidParameters);
    }
    // Tied before waking, so code that asks for this texture's wrapper during AwakeFromLoad finds
    // the object under construction.
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Texture

I4 Texture_CUSTOM_Internal_GetWidth(Obj self)
{
    return Receiver<Texture>(self).GetDataWidth();
}
I4 Texture_CUSTOM_Internal_GetHeight(Obj self)
{
    return Receiver<Texture>(self).GetDataHeight();
}
Void Texture_Set_Custom_PropFilterMode(Obj self, I4 mode)
{
    Receiver<Texture>(self).SetFilterMode(mode);
}
Void Texture_Set_Custom_PropAnisoLevel(Obj self, I4 level)
{
    Receiver<Texture>(self).SetAnisoLevel(level);
}
I4 Texture_Get_Custom_PropWrapMode(Obj self)
{
    // Reports the U axis alone, although the setter below hands its mode to SetWrapMode for the
    // texture as a whole. If the axes differ, scripts see U.
    return Receiver<Texture>(self).GetSettings().m_WrapU;
}
Void Texture_Set_Custom_PropWrapMode(Obj self, I4 mode)
{
    Receiver<Texture>(self).SetWrapMode(mode);
}
Void Texture_CUSTOM_INTERNAL_get_texelSize(Obj self, Vector2Ref value)
{
    *value = Receiver<Texture>(self).GetNpotTexelSize();
}

// Texture2D

Void Texture2D_CUSTOM_Internal_Create(Obj self, I4 width, I4 height, I4 format, Bool mipmaps, Bool linear,
                                      Ptr nativeTexture)
{
    // Returning false from the lambda makes CreateFromScript destroy the texture and raise, so the
    // lambda itself neither cleans up nor reports.
    CreateFromScript<Texture2D>(self,
                                [&](Texture2D& texture)
                                {
                                    const Texture2D::EInitFlags flags =
                                        mipmaps ? Texture2D::kMipmapMask : Texture2D::kNoMipmap;
                                    if (!texture.InitTexture(width, height, TextureFormat(format), flags, 1, -1,
                                                             intptr_t(nativeTexture), kTexDim2D))
                                        return false;
                                    // Set once InitTexture has succeeded. A texture made from
                                    // width and height alone passes linear as 0 and ends up as
                                    // sRGB.
                                    texture.SetStoredColorSpace(linear ? kTexColorSpaceLinear : kTexColorSpaceSRGB);
                                    return true;
                                });
}
Obj Texture2D_Get_Custom_PropWhiteTexture()
{
    return Wrapper(builtintex::GetWhiteTexture());
}
Void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(Obj self, I4 x, I4 y, ColorRef color)
{
    Readable<Texture2D>(self).SetPixel(0, x, y, *color);
}
Void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(Obj self, R4 u, R4 v, ColorRef result)
{
    *result = Readable<Texture2D>(self).GetPixelBilinear(0, u, v);
}
// Looks in the core module first and falls back to the engine assembly, so the class is found
// wherever the loaded scripts define it. The result is null if neither has it.
ScriptingClassPtr ColorClass()
{
    ScriptingClassPtr klass = scripting_class_from_fullname(kEngineCoreModuleName, "OrreryEngine", "Color");
    return klass ? klass : scripting_class_from_fullname(kEngineAssemblyName, "OrreryEngine", "Color");
}
Obj Texture2D_CUSTOM_GetPixels(Obj self, I4 x, I4 y, I4 blockWidth, I4 blockHeight, I4 miplevel)
{
    Texture2D& texture = Readable<Texture2D>(self);
    // In 64 bits: a 32-bit product would overflow before any test could see it.
    const int64_t count = int64_t(blockWidth) * int64_t(blockHeight);
    // The signs are tested separately because two negatives multiply to a positive: -2 by -2 gives
    // 4. A block of 65536 by 65536 gives 4294967296, above INT32_MAX, and returns null without
    // allocating.
    if (blockWidth < 0 || blockHeight < 0 || count > INT32_MAX)
        return nullptr;
    // The element size is that of the native colour, since GetPixels writes native colours
    // straight into the managed array. Both colour types must therefore have the same layout.
    ScriptingArrayPtr array = scripting_array_new(ColorClass(), int(sizeof(ColorRGBAf)), uintptr_t(count));
    if (array == nullptr)
        return nullptr;
    // An empty block has no element 0 to point at, so the copy is skipped and the script gets an
    // array of length 0, not null.
    if (count > 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, miplevel,
                          static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))), 0);
    return reinterpret_cast<Obj>(array);
}
Void Texture2D_CUSTOM_Apply(Obj self, Bool updateMipmaps, Bool makeNoLongerReadable)
{
    // Applying needs a readable texture too. Once a call has passed makeNoLongerReadable, a later
    // Apply raises.
    Readable<Texture2D>(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}

// Texture3D

Void Texture3D_CUSTOM_Internal_Create(Obj self, I4 width, I4 height, I4 depth, I4 format, Bool mipmaps)
{
    // InitTexture's result decides on its own. Unlike the 2D case, no colour space is set
    // afterwards.
    CreateFromScript<Texture3D>(
        self, [&](Texture3D& texture)
        { return texture.InitTexture(width, height, depth, TextureFormat(format), mipmaps != 0); });
}
Void Texture3D_CUSTOM_SetPixels(Obj self, Obj colors, I4 miplevel)
{
    // Readability is checked before the array, so an unreadable texture given null colours raises
    // the readability message.
    Texture3D& texture = Readable<Texture3D>(self);
    if (colors == nullptr)
        Scripting::RaiseArgumentNullException("colors");
    ScriptingArrayPtr array = scripting_cast_object_to_array(colors);
    const uintptr_t length = scripting_array_length_safe(array);
    // An empty array passes length 0 with a null pointer, because there is no first element whose
    // address could be taken. The length goes along so that SetPixels knows how many colours it
    // was given.
    texture.SetPixels(int(length),
                      length ? static_cast<const ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf)))
                             : nullptr,
                      miplevel);
}
Void Texture3D_CUSTOM_Apply(Obj self, Bool updateMipmaps, Bool makeNoLongerReadable)
{
    Texture3D& texture = Readable<Texture3D>(self);
    // Cleared before the update, so UpdateImageData already sees the texture as unreadable. The
    // check above has passed by then, which lets this last call through while the next one raises.
    if (makeNoLongerReadable)
        texture.SetIsReadable(false);
    texture.UpdateImageData(updateMipmaps != 0);
}

// RenderTexture

Void RenderTexture_CUSTOM_Internal_CreateRenderTexture(Obj self)
{
    // Doesn't use CreateFromScript because there are no parameters to refuse: size and formats
    // arrive later through the setters.
    RenderTexture* texture = Object::Produce<RenderTexture>();
    texture->Reset();
    // This is a copy, so the added flag takes effect only when the descriptor is set back on the
    // texture.
    RenderTextureDesc desc = texture->GetDescriptor();
    desc.flags |= kRTFlagCreatedFromScript;
    texture->SetRenderTextureDesc(desc);
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
Obj RenderTexture_CUSTOM_INTERNAL_CALL_GetTemporary_Internal(DescriptorRef descriptor)
{
    // The descriptor goes to the pool as received. The created-from-script mark isn't added here,
    // so the managed caller has to set it beforehand.
    return Wrapper(GetRenderBufferManager().GetTempBuffer(*descriptor));
}
Void RenderTexture_CUSTOM_ReleaseTemporary(Obj texture)
{
    // Takes a null or destroyed texture without raising and passes null on to the pool.
    GetRenderBufferManager().ReleaseTempBuffer(Argument<RenderTexture>(texture));
}
I4 RenderTexture_CUSTOM_Internal_GetWidth(Obj self)
{
    return Receiver<RenderTexture>(self).GetWidth();
}
Void RenderTexture_CUSTOM_Internal_SetWidth(Obj self, I4 width)
{
    Receiver<RenderTexture>(self).SetWidth(width);
}
I4 RenderTexture_CUSTOM_Internal_GetHeight(Obj self)
{
    return Receiver<RenderTexture>(self).GetHeight();
}
Void RenderTexture_CUSTOM_Internal_SetHeight(Obj self, I4 height)
{
    Receiver<RenderTexture>(self).SetHeight(height);
}
Void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(Obj self, Bool sRGB)
{
    Receiver<RenderTexture>(self).SetSRGBReadWrite(sRGB != 0);
}
Void RenderTexture_Set_Custom_PropDepth(Obj self, I4 bits)
{
    // Rounds a bit count up to a supported format: 0 and -8 give none, 1 to 16 give 16 bits
    // without stencil, and 17 or more, such as 24 or 32, give 24 bits with stencil.
    const DepthBufferFormat format =
        bits <= 0 ? kDepthFormatNone : (bits <= 16 ? kDepthFormatMin16bits_NoStencil : kDepthFormatMin24bits_Stencil);
    Receiver<RenderTexture>(self).SetDepthFormat(format);
}
Void RenderTexture_Set_Custom_PropIsPowerOfTwo(Obj self, Bool)
{
    // The value is ignored. The receiver is still resolved so that a null or destroyed texture
    // raises as it does for the other properties.
    Receiver<RenderTexture>(self);
}
I4 RenderTexture_Get_Custom_PropFormat(Obj self)
{
    return Receiver<RenderTexture>(self).GetColorFormat();
}
Void RenderTexture_Set_Custom_PropFormat(Obj self, I4 format)
{
    Receiver<RenderTexture>(self).SetColorFormat(RenderTextureFormat(format));
}
Void RenderTexture_CUSTOM_INTERNAL_CALL_DiscardContents(Obj self)
{
    Receiver<RenderTexture>(self).DiscardContents();
}
Void RenderTexture_CUSTOM_INTERNAL_CALL_MarkRestoreExpected(Obj self)
{
    Receiver<RenderTexture>(self).MarkRestoreExpected();
}
// A released or destroyed texture answers id 0 and no surface; any other is created first.
void WriteRenderBuffer(Obj self, RenderBufferRef result, bool color)
{
    // Uses Argument and not Receiver so that a dead texture gives an empty buffer instead of an
    // exception.
    RenderTexture* texture = Argument<RenderTexture>(self);
    if (texture == nullptr)
    {
        *result = ScriptingRenderBuffer{0, nullptr};
        return;
    }
    result->instanceID = texture->GetInstanceID();
    // Runs before the handles are read, because a texture that hasn't been created yet may have no
    // surfaces to report.
    texture->Create();
    result->surface = color ? texture->GetColorSurfaceHandle().object : texture->GetDepthSurfaceHandle().object;
}
Void RenderTexture_CUSTOM_GetColorBuffer(Obj self, RenderBufferRef result)
{
    WriteRenderBuffer(self, result, true);
}
Void RenderTexture_CUSTOM_GetDepthBuffer(Obj self, RenderBufferRef result)
{
    WriteRenderBuffer(self, result, false);
}
Void RenderTexture_Set_Custom_PropActive(Obj texture)
{
    // A null or destroyed texture is passed on as null rather than raising, so scripts can assign
    // null.
    RenderTexture::SetActive(Argument<RenderTexture>(texture), 0, -1, 0, 0);
}

// Sprites

Void Sprite_CUSTOM_INTERNAL_get_rect(Obj self, RectRef value)
{
    *value = Receiver<Sprite>(self).GetRect();
}
Obj Sprite_Get_Custom_PropTexture(Obj self)
{
    // The cast turns the stored reference into a pointer; a sprite without a texture gives null,
    // which Wrapper passes through.
    return Wrapper(static_cast<Texture2D*>(Receiver<Sprite>(self).GetRenderData(kSpriteRenderDataDefault).texture));
}
Obj Sprite_Get_Custom_PropAssociatedAlphaSplitTexture(Obj self)
{
    return Wrapper(
        static_cast<Texture2D*>(Receiver<Sprite>(self).GetRenderData(kSpriteRenderDataDefault).alphaTexture));
}
Void Sprite_CUSTOM_INTERNAL_get_textureRect(Obj self, RectRef value)
{
    // The mask keeps the packed and rectangle bits. Packed alone raises, while both bits together,
    // or neither, return the stored rectangle.
    const SpriteRenderData& rd = Receiver<Sprite>(self).GetRenderData(kSpriteRenderDataDefault);
    // Packed tightly (packed, not rectangle packing): the rectangle means nothing.
    if ((rd.settingsRaw & 3u) == kSpriteSettingsPacked)
        Scripting::RaiseMonoException("%s", "Sprite is not rectangle-packed. TextureRect is invalid.");
    *value = rd.textureRect;
}
Bool Sprite_Get_Custom_PropPacked(Obj self)
{
    // Reads the alternate render data, whereas textureRect reads the default one. The packed bit
    // is enough here, so tight and rectangle packing both answer true.
    return (Receiver<Sprite>(self).GetRenderData(kSpriteRenderDataAlternate).settingsRaw & kSpriteSettingsPacked) != 0;
}
Void Sprite_CUSTOM_INTERNAL_get_border(Obj self, Vector4Ref value)
{
    *value = Receiver<Sprite>(self).GetBorder();
}
R4 Sprite_Get_Custom_PropPixelsPerUnit(Obj self)
{
    return Receiver<Sprite>(self).GetPixelsToUnits();
}
// The sprite is an ordinary argument in the script call but is resolved as a receiver, so passing
// null raises. The other DataUtility calls below do the same.
Void DataUtility_CUSTOM_INTERNAL_CALL_GetInnerUV(Obj sprite, Vector4Ref result)
{
    *result = Receiver<Sprite>(sprite).GetInnerUVs(kSpriteRenderDataDefault);
}
Void DataUtility_CUSTOM_INTERNAL_CALL_GetOuterUV(Obj sprite, Vector4Ref result)
{
    *result = Receiver<Sprite>(sprite).GetOuterUVs(kSpriteRenderDataDefault);
}
Void DataUtility_CUSTOM_INTERNAL_CALL_GetPadding(Obj sprite, Vector4Ref result)
{
    *result = Receiver<Sprite>(sprite).GetPadding(kSpriteRenderDataDefault);
}
Void DataUtility_CUSTOM_Internal_GetMinSize(Obj sprite, Vector2Ref result)
{
    // Opposite borders are added per axis: a border of (4, 2, 6, 8) gives 4 + 6 = 10 wide and 2 +
    // 8 = 10 high.
    const Vector4f& border = Receiver<Sprite>(sprite).GetBorder();
    *result = Vector2f(border.x + border.z, border.y + border.w);
}
Bool SpriteAtlas_CUSTOM_CanBindTo(Obj self, Obj sprite)
{
    // A missing atlas raises, while a missing sprite goes on as null and gets the answer false.
    return Receiver<SpriteAtlas>(self).CanBindTo(Argument<Sprite>(sprite)) ? 1 : 0;
}
Void SpriteAtlasManager_CUSTOM_Register(Obj atlas)
{
    // The atlas is registered by instance id. A null or destroyed one becomes id 0, a reference to
    // nothing, and the manager is still called.
    SpriteAtlas* native = Argument<SpriteAtlas>(atlas);
    GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(native != nullptr ? native->GetInstanceID() : 0));
}
I4 QualitySettings_Get_Custom_PropActiveColorSpace()
{
    return GetActiveColorSpace();
}

// The atlas manager's calls into the managed SpriteAtlasManager; a missing
// method (no runtime, or a runtime without the class) counts as not listened to.
SpriteAtlasRequestResult RequestAtlas(const char* tag)
{
    // The runtime is tested first, so the class table isn't consulted when there is no runtime to
    // fill it.
    ScriptingMethodPtr method =
        GetMonoManagerPtr() ? GetCoreScriptingClasses().spriteAtlasManager_RequestAtlas : nullptr;
    if (method == nullptr)
        return kSpriteAtlasRequestNotListened;
    ScriptingInvocation invocation(method);
    invocation.AddString(tag);
    // Turned off because the exception is logged below with its own prefix; leaving it on would
    // report the same failure twice.
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    const bool listened = invocation.InvokeBool(&exception);
    // Tested before `listened`, whose value means nothing once the call has thrown. The manager
    // can thus tell a failed request from one nobody listened to.
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0, kSpriteAtlasRequestExceptionPrefix);
        return kSpriteAtlasRequestFailed;
    }
    return listened ? kSpriteAtlasRequestListened : kSpriteAtlasRequestNotListened;
}
void PostRegisteredAtlas(SpriteAtlas* atlas)
{
    // Same lookup as in RequestAtlas, but a missing method just ends the call, since there is no
    // answer to give back.
    ScriptingMethodPtr method =
        GetMonoManagerPtr() ? GetCoreScriptingClasses().spriteAtlasManager_PostRegisteredAtlas : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(Wrapper(atlas));
    invocation.m_LogException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // Logs with the atlas's instance id, which ties the message to that object. RequestAtlas has
    // only a tag at hand and passes 0.
    if (exception != nullptr)
        Scripting::LogException(exception, atlas->GetInstanceID(), kSpriteAtlasRegisteredExceptionPrefix);
}
// The atlas manager is given this table's address, so it needs static lifetime and can't be a
// local of the registering function.
const SpriteAtlasScriptHooks kManagedHooks = {&RequestAtlas, &PostRegisteredAtlas};
} // namespace texture_bindings

void RegisterTextureBindings()
{
// Second expansion of the list: each entry's Request is the name and its native function the
// address, so a call added to the .def is registered without a change here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&texture_bindings::NativeName));
#include "Scripts/Engine/Texture/TextureInternalCalls.def"
#undef ORRERY_ICALL
    SetSpriteAtlasScriptHooks(&texture_bindings::kManagedHooks);
}
