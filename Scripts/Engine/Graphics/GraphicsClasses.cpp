/*
 * Forwards the static drawing calls of Graphics, GL and Gizmos to the engine through typed
 * internal-call slots and publishes those classes to scripts. Convenience overloads fill in
 * defaults and hand on to a fuller method, which makes the native call. On the way, flags become
 * bytes and structs travel by address. Apart from the slots, the state kept here is one cached
 * instance limit; matrices, targets and colours are left to the engine.
 * RegisterEngineGraphicsClasses ties script-visible names to these methods.
 */
#include "Scripts/Engine/Graphics/GraphicsClasses.h"

#include "Scripts/Engine/Camera/CameraClasses.h"
#include "Scripts/Engine/Material/MaterialClasses.h"
#include "Scripts/Engine/Mesh/MeshClasses.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

// The managed half of every Graphics, GL and Gizmos internal call: one binding
// slot per line, resolved by its request text on first use.
namespace graphics_icalls
{
// Short names in scope while the .def is expanded below. Bool is one byte, hence the 1/0
// conversions in the wrappers, and the Ref names are plain pointers, hence the addresses they
// pass.
typedef corvid::Object* Obj;
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
typedef OrreryEngine::Vector2* Vector2Ref;
typedef OrreryEngine::Vector3* Vector3Ref;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Matrix4x4* Matrix4x4Ref;
typedef OrreryEngine::Internal_DrawTextureArguments* DrawTextureArgumentsRef;
typedef OrreryEngine::RenderBuffer* RenderBufferRef;
// Turns an entry into a variable called NativeName, typed with the native function's signature and
// initialised with Request. Class and Member go unused in this expansion.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Graphics/GraphicsInternalCalls.def"
#undef ORRERY_ICALL
} // namespace graphics_icalls

#define GRAPHICS_ICALL(NativeName) graphics_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace graphics_detail
{
// Negative means the engine has not been asked yet.
int32_t s_MaxDrawMeshInstanceCount = -1;

// A compute buffer's native buffer: its first field.
void* NativeBufferOf(corvid::Object* buffer)
{
    // Steps over the object header and reads one pointer. Nothing checks the object's type, so the
    // caller must pass a non-null object whose first field really is the native pointer.
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(buffer) + corvid::kObjectHeaderSize);
}
} // namespace graphics_detail

using namespace graphics_detail;

int32_t Graphics::get_maxDrawMeshInstanceCount()
{
    // An answer of 500, say, is stored and returned from then on without another native call. A
    // negative answer would not count as cached and would be asked for again.
    if (s_MaxDrawMeshInstanceCount < 0)
        s_MaxDrawMeshInstanceCount = GRAPHICS_ICALL(Graphics_CUSTOM_Internal_GetMaxDrawMeshInstanceCount)();
    return s_MaxDrawMeshInstanceCount;
}

void Graphics::Blit(Texture* source, Texture* destination)
{
    GRAPHICS_ICALL(Graphics_CUSTOM_Blit)(source, destination);
}
void Graphics::BlitMaterial(Texture* source, Texture* destination, Material* material)
{
    // The -1 stands for "no pass named" and reaches the native call unchanged.
    BlitMaterialPass(source, destination, material, -1);
}
void Graphics::BlitMaterialPass(Texture* source, Texture* destination, Material* material, int32_t pass)
{
    // Scale one and offset zero are neutral: a coordinate of 0.25 stays 0.25 * 1 + 0 = 0.25.
    Internal_BlitMaterial(source, destination, material, pass, true, Vector2(1.0f, 1.0f), Vector2(0.0f, 0.0f));
}
void Graphics::Internal_BlitMaterial(Texture* source, Texture* destination, Material* material, int32_t pass,
                                     bool setRT, Vector2 scale, Vector2 offset)
{
    // The addresses of scale and offset point at this call's own copies, which last only until it
    // returns.
    GRAPHICS_ICALL(Graphics_CUSTOM_INTERNAL_CALL_Internal_BlitMaterial)
    (source, destination, material, pass, setRT ? 1 : 0, &scale, &offset);
}

void Graphics::DrawMeshNow(Mesh* mesh, Matrix4x4 matrix)
{
    DrawMeshNowIndex(mesh, matrix, -1);
}
void Graphics::DrawMeshNowIndex(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex)
{
    // The engine's equality also treats a destroyed mesh as null, which a plain pointer test would
    // miss. The draw below relies on the exception leaving this method.
    if (OrreryEngine::Object::op_Equality(mesh, nullptr))
        corvid::RaiseException("System", "ArgumentNullException", "mesh");
    Internal_DrawMeshNow2(mesh, materialIndex, matrix);
}
// Does no mesh check of its own; that is done in DrawMeshNowIndex. Note that the index comes
// before the matrix here.
void Graphics::Internal_DrawMeshNow2(Mesh* mesh, int32_t materialIndex, Matrix4x4 matrix)
{
    GRAPHICS_ICALL(Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2)(mesh, materialIndex, &matrix);
}

// Hands over the caller's record itself, not a copy, so it must stay valid for the whole call.
void Graphics::Internal_DrawTexture(Internal_DrawTextureArguments* arguments)
{
    GRAPHICS_ICALL(Graphics_CUSTOM_Internal_DrawTexture)(arguments);
}

void Graphics::DrawProceduralIndirect(MeshTopology topology, corvid::Object* bufferWithArgs, int32_t argsOffset)
{
    GRAPHICS_ICALL(Graphics_CUSTOM_DrawProceduralIndirect)(int32_t(topology), bufferWithArgs, argsOffset);
}

void Graphics::SetRenderTargetImpl(RenderTexture* renderTexture, int32_t mipLevel, int32_t face, int32_t depthSlice)
{
    // Covers null and destroyed textures before the buffer getters are called on them. On this
    // path mipLevel, face and depthSlice are dropped.
    if (!OrreryEngine::Object::op_Implicit(renderTexture))
    {
        Internal_SetNullRT();
        return;
    }
    // Both are filled by the texture's getters, so colour and depth come from the same texture.
    RenderBuffer color, depth;
    renderTexture->GetColorBuffer(color);
    renderTexture->GetDepthBuffer(depth);
    SetRenderTargetBuffers(color, depth, mipLevel, face, depthSlice);
}
void Graphics::SetRenderTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int32_t mipLevel,
                                      int32_t face, int32_t depthSlice)
{
    GRAPHICS_ICALL(Graphics_CUSTOM_Internal_SetRTSimple)(&colorBuffer, &depthBuffer, mipLevel, face, depthSlice);
}

void Graphics::Internal_SetNullRT()
{
    GRAPHICS_ICALL(Graphics_CUSTOM_Internal_SetNullRT)();
}

void Graphics::SetRandomWriteTarget(int32_t index, corvid::Object* buffer)
{
    SetRandomWriteTargetPreserve(index, buffer, false);
}
void Graphics::SetRandomWriteTargetPreserve(int32_t index, corvid::Object* buffer, bool preserveCounterValue)
{
    // A plain pointer test is enough for null; a released buffer is still a live object and is
    // caught by the next check.
    if (!buffer)
        corvid::RaiseException("System", "ArgumentNullException", "uav");
    // Must follow the null check, because NativeBufferOf dereferences the object.
    if (!NativeBufferOf(buffer))
        corvid::RaiseException("System", "ObjectDisposedException", "uav");
    // The managed object is passed, not the native pointer just tested.
    GRAPHICS_ICALL(Graphics_CUSTOM_Internal_SetRandomWriteTargetBuffer)(index, buffer, preserveCounterValue ? 1 : 0);
}
void Graphics::ClearRandomWriteTargets()
{
    GRAPHICS_ICALL(Graphics_CUSTOM_ClearRandomWriteTargets)();
}

void GL::Begin(int32_t mode)
{
    GRAPHICS_ICALL(GL_CUSTOM_Begin)(mode);
}
void GL::End()
{
    GRAPHICS_ICALL(GL_CUSTOM_End)();
}
// Vertices belong between Begin and End; GL::Vertex also ends up here.
void GL::Vertex3(float x, float y, float z)
{
    GRAPHICS_ICALL(GL_CUSTOM_Vertex3)(x, y, z);
}
void GL::TexCoord3(float x, float y, float z)
{
    GRAPHICS_ICALL(GL_CUSTOM_TexCoord3)(x, y, z);
}
void GL::MultiTexCoord3(int32_t unit, float x, float y, float z)
{
    GRAPHICS_ICALL(GL_CUSTOM_MultiTexCoord3)(unit, x, y, z);
}
// Pair with PopMatrix around calls such as LoadOrtho, so that the caller's matrices come back
// afterwards.
void GL::PushMatrix()
{
    GRAPHICS_ICALL(GL_CUSTOM_PushMatrix)();
}
void GL::PopMatrix()
{
    GRAPHICS_ICALL(GL_CUSTOM_PopMatrix)();
}
void GL::LoadIdentity()
{
    GRAPHICS_ICALL(GL_CUSTOM_LoadIdentity)();
}
// Screen corners then run from 0 to 1: on a 640-pixel-wide target, x = 0.5 lands at pixel 320.
void GL::LoadOrtho()
{
    GRAPHICS_ICALL(GL_CUSTOM_LoadOrtho)();
}
void GL::LoadProjectionMatrix(Matrix4x4 matrix)
{
    GRAPHICS_ICALL(GL_CUSTOM_LoadProjectionMatrix_Injected)(&matrix);
}
Matrix4x4 GL::GetGPUProjectionMatrix(Matrix4x4 matrix, bool renderIntoTexture)
{
    Matrix4x4 result;
    // The matrix comes back through the last pointer rather than as a return value.
    GRAPHICS_ICALL(GL_CUSTOM_GetGPUProjectionMatrix_Injected)(&matrix, renderIntoTexture ? 1 : 0, &result);
    return result;
}
bool GL::get_invertCulling()
{
    return GRAPHICS_ICALL(GL_Get_Custom_PropInvertCulling)() != 0;
}
void GL::set_invertCulling(bool value)
{
    GRAPHICS_ICALL(GL_Set_Custom_PropInvertCulling)(value ? 1 : 0);
}
// GL::Clear arrives here with a depth of 1.
void GL::GLClear(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    GRAPHICS_ICALL(GL_CUSTOM_GLClear_Injected)(clearDepth ? 1 : 0, clearColor ? 1 : 0, &backgroundColor, depth);
}

void GL::ClearWithSkybox(bool clearDepth, Camera* camera)
{
    // The cast changes only the pointer's type, to match the slot's generic object parameter.
    GRAPHICS_ICALL(GL_CUSTOM_ClearWithSkybox)(clearDepth ? 1 : 0, reinterpret_cast<corvid::Object*>(camera));
}

void Gizmos::DrawLine(Vector3 from, Vector3 to)
{
    GRAPHICS_ICALL(Gizmos_CUSTOM_INTERNAL_CALL_DrawLine)(&from, &to);
}
void Gizmos::set_color(Color value)
{
    GRAPHICS_ICALL(Gizmos_CUSTOM_INTERNAL_set_color)(&value);
}

// Returns false as soon as one class is refused; classes registered before that are not withdrawn
// here.
bool RegisterEngineGraphicsClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    // Overloads have distinct C++ names so that each address is unambiguous, yet share one script
    // name. The three Blit entries differ by taking two, three and four parameters, and the two
    // SetRenderTargetImpl entries by taking four and five.
    bool ok = CORVID_CLASS(image, Graphics, ns, "Graphics")
                  .Sealed()
                  .Method<&Graphics::get_maxDrawMeshInstanceCount>("get_maxDrawMeshInstanceCount")
                  .Method<&Graphics::Blit>("Blit")
                  .Method<&Graphics::BlitMaterial>("Blit")
                  .Method<&Graphics::BlitMaterialPass>("Blit")
                  .Method<&Graphics::Internal_BlitMaterial>("Internal_BlitMaterial")
                  .Method<&Graphics::DrawMeshNow>("DrawMeshNow")
                  .Method<&Graphics::DrawMeshNowIndex>("DrawMeshNow")
                  .Method<&Graphics::SetRandomWriteTarget>("SetRandomWriteTarget")
                  .Method<&Graphics::SetRandomWriteTargetPreserve>("SetRandomWriteTarget")
                  .Method<&Graphics::ClearRandomWriteTargets>("ClearRandomWriteTargets")
                  .Method<&Graphics::DrawProceduralIndirect>("DrawProceduralIndirect")
                  .Method<&Graphics::SetRenderTarget>("SetRenderTarget")
                  .Method<&Graphics::SetRenderTargetImpl>("SetRenderTargetImpl")
                  .Method<&Graphics::SetRenderTargetBuffers>("SetRenderTargetImpl")
                  .Method<&Graphics::Internal_SetNullRT>("Internal_SetNullRT")
                  .Register() != nullptr;
    // The short-circuit skips this registration if Graphics was refused, and likewise Gizmos after
    // GL.
    ok = ok && CORVID_CLASS(image, GL, ns, "GL")
                       .Sealed()
                       .Method<&GL::Begin>("Begin")
                       .Method<&GL::End>("End")
                       .Method<&GL::Vertex3>("Vertex3")
                       .Method<&GL::Vertex>("Vertex")
                       .Method<&GL::TexCoord3>("TexCoord3")
                       .Method<&GL::TexCoord2>("TexCoord2")
                       .Method<&GL::MultiTexCoord3>("MultiTexCoord3")
                       .Method<&GL::MultiTexCoord2>("MultiTexCoord2")
                       .Method<&GL::PushMatrix>("PushMatrix")
                       .Method<&GL::PopMatrix>("PopMatrix")
                       .Method<&GL::LoadIdentity>("LoadIdentity")
                       .Method<&GL::LoadOrtho>("LoadOrtho")
                       .Method<&GL::LoadProjectionMatrix>("LoadProjectionMatrix")
                       .Method<&GL::GetGPUProjectionMatrix>("GetGPUProjectionMatrix")
                       .Method<&GL::get_invertCulling>("get_invertCulling")
                       .Method<&GL::set_invertCulling>("set_invertCulling")
                       .Method<&GL::Clear>("Clear")
                       .Method<&GL::GLClear>("GLClear")
                       .Method<&GL::ClearWithSkybox>("ClearWithSkybox")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, Gizmos, ns, "Gizmos")
                       .Sealed()
                       .Method<&Gizmos::DrawLine>("DrawLine")
                       .Method<&Gizmos::set_color>("set_color")
                       .Register() != nullptr;
    return ok;
}
} // namespace OrreryEngine

#undef GRAPHICS_ICALL
