/*
 * Implements the native functions behind script calls for drawing, blitting, render targets,
 * compute buffers and immediate-mode GL. Script values arrive as raw object references, numbers
 * and pointers to structs; each function turns them into engine objects, checks some of them, and
 * hands the work to the device or an engine helper. State lives elsewhere: in the graphics device,
 * the shared pass context, and the native pointer inside each script ComputeBuffer. The same two
 * call lists are expanded twice, first to declare the functions and finally, in
 * RegisterGraphicsBindings, to bind each one to its request string.
 */
#include "Runtime/Scripting/Bindings/Graphics/GraphicsBindings.h"

#include "Runtime/Camera/GraphicsScripting.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"

#include <cstddef>

namespace graphics_bindings
{
using namespace binding_support;
// Structs cross from script as pointers to the caller's storage, so a function reads its inputs
// through them and can also write a result back.
typedef Vector2f* Vector2Ref;
typedef Vector3f* Vector3Ref;
typedef ColorRGBAf* ColorRef;
typedef Matrix4x4f* Matrix4x4Ref;

// The script's Internal_DrawTextureArguments as this side reads it.
struct ScriptDrawTextureArguments
{
    // Field order and types are a binary contract with the script struct. Inserting or resizing a
    // field here alone shifts everything after it.
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    Vector4f borderWidths;
    Vector4f cornerRadiuses;
    int32_t pass;
    Obj texture;
    Obj material;
};
typedef ScriptDrawTextureArguments* DrawTextureArgumentsRef;
// A script's RenderBuffer is the instance id, then the surface at byte 8.
typedef ScriptingRenderBuffer* RenderBufferRef;
// These checks stop the build when the two sides drift apart. They compare total sizes and a few
// offsets, so swapping two fields of equal size, such as leftBorder and rightBorder, would still
// compile and must be avoided by hand.
static_assert(sizeof(ScriptingRenderBuffer) == sizeof(OrreryEngine::RenderBuffer));
static_assert(offsetof(ScriptingRenderBuffer, surface) == offsetof(OrreryEngine::RenderBuffer, m_BufferPtr));
static_assert(sizeof(ScriptDrawTextureArguments) == sizeof(OrreryEngine::Internal_DrawTextureArguments));
static_assert(offsetof(ScriptDrawTextureArguments, color) ==
              offsetof(OrreryEngine::Internal_DrawTextureArguments, color));
static_assert(offsetof(ScriptDrawTextureArguments, texture) ==
              offsetof(OrreryEngine::Internal_DrawTextureArguments, texture));

// Declares every listed function before its definition. A definition whose return type differs
// then fails to compile, and one whose parameters differ becomes an overload, which makes the
// address taken at registration ambiguous.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Graphics/GraphicsInternalCalls.def"
#include "Scripts/Engine/Texture/ComputeBufferInternalCalls.def"
#undef ORRERY_ICALL

// One instanced draw takes at most this many instances (the per-draw constant limit).
constexpr int kMaxDrawMeshInstanceCount = 1023;

// Looks up the engine object behind a script reference and tests its type before casting. A
// missing object and one of the wrong type both give nullptr, so callers cannot tell the two
// apart.
template <class T> T* Argument(Obj value)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// A ComputeBuffer's native buffer: its first field.
ComputeBuffer* NativeBufferOrNull(Obj buffer)
{
    // The field sits directly after the object header, and the address is computed from the
    // reference itself, so callers must rule out a null buffer first.
    return *reinterpret_cast<ComputeBuffer**>(reinterpret_cast<char*>(buffer) + kScriptingObjectHeaderSize);
}

// A ComputeBuffer's native buffer, or NullReferenceException "GetRef".
ComputeBuffer& NativeBuffer(Obj buffer)
{
    ComputeBuffer* native = buffer ? NativeBufferOrNull(buffer) : nullptr;
    // A null reference and a live object whose native field is null end in the same exception. The
    // dereference below relies on the raise not returning.
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *native;
}

I4 Graphics_CUSTOM_Internal_GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

Void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(Obj mesh, I4 materialIndex, Matrix4x4Ref matrix)
{
    DrawMeshNowMatrixFromScript(Receiver<Mesh>(mesh), materialIndex, *matrix);
}

Void Graphics_CUSTOM_Blit(Obj source, Obj destination)
{
    // Scale (1, 1) and offset (0, 0) leave the source coordinates unchanged.
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, Argument<Texture>(source), Argument<RenderTexture>(destination),
                       0, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

Void Graphics_CUSTOM_INTERNAL_CALL_Internal_BlitMaterial(Obj source, Obj destination, Obj material, I4 pass, Bool setRT,
                                                         Vector2Ref scale, Vector2Ref offset)
{
    Material* blitMaterial = Argument<Material>(material);
    // A material of the wrong type gets this message too, because Argument has already reduced it
    // to nullptr.
    if (blitMaterial == nullptr)
        Scripting::RaiseArgumentException("material is null");
    Texture* sourceTexture = Argument<Texture>(source);
    // A 2D array source passes slice -1; every other source, including a null one, passes 0.
    const int slice = sourceTexture != nullptr && sourceTexture->GetDimension() == kTexDim2DArray ? -1 : 0;
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, sourceTexture, Argument<RenderTexture>(destination), slice,
                       blitMaterial, pass, setRT ? ImageFilters::kBlitSetRT : 0u, -1, *scale, *offset);
}

Void Graphics_CUSTOM_Internal_DrawTexture(DrawTextureArgumentsRef arguments)
{
    const ScriptDrawTextureArguments& a = *arguments;
    // Plain values are copied across as they are; only the texture and material need resolving,
    // and either may end up nullptr.
    DrawTextureFromScript(DrawTextureArguments{a.screenRect, a.sourceRect, a.leftBorder, a.rightBorder, a.topBorder,
                                               a.bottomBorder, a.color, a.borderWidths, a.cornerRadiuses, a.pass,
                                               Argument<Texture>(a.texture), Argument<Material>(a.material)});
}

Void Graphics_CUSTOM_DrawProceduralIndirect(I4 topology, Obj bufferWithArgs, I4 argsOffset)
{
    // Unlike NativeBuffer, this path logs an error and returns, so the calling script carries on
    // without the draw.
    ComputeBuffer* native = bufferWithArgs ? NativeBufferOrNull(bufferWithArgs) : nullptr;
    if (native == nullptr)
    {
        ErrorString("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawUtil::DrawProceduralIndirect(GfxPrimitiveType(topology), native->GetBufferHandle(), uint32_t(argsOffset));
}

Void Graphics_CUSTOM_Internal_SetRTSimple(RenderBufferRef color, RenderBufferRef depth, I4 mip, I4 face, I4 depthSlice)
{
    core::string error;
    // The check comes before the target is set, so a refused pair leaves the current target alone.
    // The text goes through "%s" so that a percent sign in it is not taken as a format.
    if (!CheckRenderBuffersFromScript(1, color, depth, &error))
        Scripting::RaiseArgumentException("%s", error.c_str());
    SetRenderTargetFromScript(1, color, *depth, mip, face, depthSlice);
}

Void Graphics_CUSTOM_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
}

Void Graphics_CUSTOM_ClearRandomWriteTargets()
{
    GetGfxDevice().ClearRandomWriteTargets();
}

Void Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer(I4 index, Obj buffer, Bool preserveCounterValue)
{
    // Valid slots run from 0 to the device limit minus one: with a limit of 8, index 7 passes and
    // 8 raises.
    if (index < 0)
        Scripting::RaiseOutOfRangeException("index must be positive");
    const int targets = GetGraphicsCaps().m_MaxRandomWriteTargets;
    if (index >= targets)
        Scripting::RaiseOutOfRangeException("index (%d) must be less than the number of random write targets (%d)",
                                            index, targets);
    ComputeBuffer& native = NativeBuffer(buffer);
    // The counter is reset before binding and only after the index and buffer have passed, so a
    // rejected call changes nothing.
    if (preserveCounterValue == 0)
        native.SetCounterValue(0);
    GetGfxDevice().SetRandomWriteTargetBuffer(index, native.GetBufferHandle());
}

// Same slot as NativeBufferOrNull, but returned by reference so that InitBuffer can store into it.
// The caller must check for null first.
ComputeBuffer*& NativeBufferField(Obj buffer)
{
    return *reinterpret_cast<ComputeBuffer**>(reinterpret_cast<char*>(buffer) + kScriptingObjectHeaderSize);
}

// The script object's field holds the pointer to the buffer allocated here, and DestroyBuffer
// later frees it. The unsigned conversions depend on the managed checks: a count of -1 would turn
// into a huge size.
Void ComputeBuffer_CUSTOM_InitBuffer(Obj self, I4 count, I4 stride, I4 type)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The managed constructor refused a count below 1 and a negative stride.
    NativeBufferField(self) = new ComputeBuffer(uint64_t(count), uint64_t(stride), ComputeBufferFlags(type));
}

// Deleting a null field does nothing, so an object without a buffer is accepted. Afterwards the
// field still holds the freed address until it is cleared, so no other call may use the object
// before then.
Void ComputeBuffer_CUSTOM_DestroyBuffer(Obj self)
{
    // The field is the managed side's to clear.
    if (self != nullptr)
        delete NativeBufferOrNull(self);
}

Void ComputeBuffer_CUSTOM_InternalSetData(Obj self, Obj data, I4 managedBufferStartIndex, I4 computeBufferStartIndex,
                                          I4 count, I4 elementSize)
{
    ComputeBuffer& native = NativeBuffer(self);
    ScriptingArrayPtr array = scripting_cast_object_to_array(data);
    if (array == nullptr)
        Scripting::RaiseNullException("data");
    // Every byte read must lie inside the array, whatever element size the caller names.
    const int64_t arrayBytes = int64_t(scripting_array_length_safe(array)) * scripting_array_element_size(array);
    // Indices and count are in units of elementSize. For ten 4-byte elements (40 bytes), start 4
    // with count 6 ends at 40 and passes; count 7 ends at 44 and raises. Widening to 64 bits
    // before the addition keeps large values from wrapping past the test, and the sign tests keep
    // a negative start from hiding behind a large count.
    if (managedBufferStartIndex < 0 || computeBufferStartIndex < 0 || count < 0 || elementSize < 0 ||
        (int64_t(managedBufferStartIndex) + count) * elementSize > arrayBytes)
        Scripting::RaiseArgumentException("Bad indices/count arguments (managedBufferStartIndex:%d "
                                          "computeBufferStartIndex:%d count:%d)",
                                          managedBufferStartIndex, computeBufferStartIndex, count);
    // Placed after the range check, so an empty copy with a bad start index still raises.
    if (count == 0 || elementSize == 0)
        return;
    const char* bytes = static_cast<const char*>(scripting_array_element_ptr(array, 0, 1));
    // All three values are now bytes: start 4, count 6, compute start 2 and size 4 give source
    // offset 16, length 24 and destination offset 8.
    native.SetData(bytes + size_t(managedBufferStartIndex) * size_t(elementSize), size_t(count) * size_t(elementSize),
                   size_t(computeBufferStartIndex) * size_t(elementSize));
}

Void ComputeBuffer_CUSTOM_CopyCount(Obj source, Obj destination, I4 destinationOffset)
{
    // Each reference is tested before its field is read; a null on either side is passed on as
    // nullptr for CopyCount to handle.
    ComputeBuffer::CopyCount(source ? NativeBufferOrNull(source) : nullptr,
                             destination ? NativeBufferOrNull(destination) : nullptr, uint32_t(destinationOffset));
}

Void GL_CUSTOM_Vertex3(R4 x, R4 y, R4 z)
{
    GetGfxDevice().ImmediateVertex(x, y, z);
}
Void GL_CUSTOM_TexCoord3(R4 x, R4 y, R4 z)
{
    GetGfxDevice().ImmediateTexCoordAll(x, y, z);
}
Void GL_CUSTOM_MultiTexCoord3(I4 unit, R4 x, R4 y, R4 z)
{
    GetGfxDevice().ImmediateTexCoord(unit, x, y, z);
}
Bool GL_Get_Custom_PropInvertCulling()
{
    // Booleans cross as numbers: getters produce exactly 1 or 0, and setters treat any nonzero
    // value as true.
    return GetGfxDevice().GetUserBackfaceMode() ? 1 : 0;
}
Void GL_Set_Custom_PropInvertCulling(Bool value)
{
    GetGfxDevice().SetUserBackfaceMode(value != 0);
}
Void GL_CUSTOM_PushMatrix()
{
    // Nothing here counts pushes, so the script has to match each one with a PopMatrix.
    GLPushMatrixScript();
}
Void GL_CUSTOM_PopMatrix()
{
    GLPopMatrixScript();
}
Void GL_CUSTOM_LoadIdentity()
{
    GLLoadIdentityScript();
}
Void GL_CUSTOM_LoadOrtho()
{
    GLLoadOrthoScript();
}
Void GL_CUSTOM_LoadProjectionMatrix_Injected(Matrix4x4Ref matrix)
{
    GLLoadProjectionMatrixScript(*matrix);
}
Void GL_CUSTOM_GetGPUProjectionMatrix_Injected(Matrix4x4Ref matrix, Bool renderIntoTexture, Matrix4x4Ref result)
{
    *result = GLGetGPUProjectionMatrix(*matrix, renderIntoTexture != 0);
}
Void GL_CUSTOM_Begin(I4 mode)
{
    core::string error;
    // A mode that GLBegin refuses reaches the script as an argument exception carrying GLBegin's
    // own text.
    if (!GLBegin(mode, &error))
        Scripting::RaiseArgumentException("%s", error.c_str());
}
Void GL_CUSTOM_End()
{
    GLEnd();
}
Void GL_CUSTOM_GLClear_Injected(Bool clearDepth, Bool clearColor, ColorRef backgroundColor, R4 depth)
{
    GLClear(clearDepth != 0, clearColor != 0, *backgroundColor, depth);
}

Void GL_CUSTOM_ClearWithSkybox(Bool clearDepth, Obj camera)
{
    // A camera reference of the wrong type arrives as nullptr, just like a missing one.
    ClearWithSkybox(clearDepth != 0, Argument<Camera>(camera));
}

// Scene-view lines: the player has no scene view.
Void Gizmos_CUSTOM_INTERNAL_CALL_DrawLine(Vector3Ref, Vector3Ref) {}
// The colour is accepted and discarded; nothing reads the parameter.
Void Gizmos_CUSTOM_INTERNAL_set_color(ColorRef) {}
} // namespace graphics_bindings

void RegisterGraphicsBindings()
{
// This expansion uses only the request string and the function name. The cast drops the function's
// type, so the script declaration must agree with the listed parameters; a mismatch would not be
// caught here.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&graphics_bindings::NativeName));
#include "Scripts/Engine/Graphics/GraphicsInternalCalls.def"
#include "Scripts/Engine/Texture/ComputeBufferInternalCalls.def"
#undef ORRERY_ICALL
}
