/*
 * Carries out scripts' immediate graphics calls on the device. The pass a script applied is
 * remembered in file-level state; matrix calls then change the device directly, and a later
 * primitive or mesh draw reads that state, first applying the pass again if the matrices moved
 * since. The matrix stacks hold saved copies only: a push reads the device's current matrices and
 * a pop writes them back. Render target calls turn script buffers into one setup for
 * RenderTexture, with a separate check that supplies the error text. The remainder draws textures
 * and the sky, and creates or fills built-in textures.
 */
#include "Runtime/Camera/GraphicsScripting.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

// These are save slots, not the matrices in force, which live in the device. Code that wants the
// current matrix has to ask the device.
MatrixStack g_WorldMatrixStack;
MatrixStack g_ViewMatrixStack;
MatrixStack g_ProjectionMatrixStack;
MatrixStack g_MatrixStackStereo[6];

namespace
{
// The position in this array is also the slot within an eye's group of three stacks, so push and
// pop must both walk it in this order. Right-eye view, for example, is 1 * 3 + 1 = stack 4.
const BuiltinShaderMatrixParam kStereoStackParams[3] = {kShaderMatProj, kShaderMatView, BuiltinShaderMatrixParam(4)};
const MonoOrStereoscopicEye kEyes[2] = {kMonoOrStereoscopicEyeLeft, kMonoOrStereoscopicEyeRight};

bool InSinglePassStereo(const GfxDevice& device)
{
    return device.GetSinglePassStereo() != kSinglePassStereoNone;
}

Shader* s_ScriptingCurrentShader = nullptr;
// All bits set means that no pass is usable, which is also the state before the first SetPass.
// Draws test for this value, so a real channel mask must not equal it.
ShaderChannelMask s_ScriptingCurrentChannels = 0xFFFFFFFFu;
// Recorded by a different call than the shader and channels above. The two calls have to describe
// the same pass, or a reapply would bring back another material's pass.
PPtr<Material> s_ScriptingCurrentMaterial;
int s_ScriptingCurrentPassIndex = -1;

// A pass takes the built-in matrices in force when it is applied. Scripts commonly set
// the pass first and the matrices after it (SetPass, then GL.LoadOrtho), so a draw after
// such a change applies the same pass again.
void ReapplyScriptPassIfMatricesChanged()
{
    GfxDevice& device = GetGfxDevice();
    // Nothing to do while the matrices are those the pass was applied with. A failed pass is not
    // retried here.
    if (device.GetBuiltinMatrixDirty() == 0 || s_ScriptingCurrentChannels == 0xFFFFFFFFu)
        return;
    // Null when SetPass recorded no material; the index is then -1 as well.
    Material* material = s_ScriptingCurrentMaterial;
    if (material == nullptr || s_ScriptingCurrentPassIndex < 0)
        return;
    // The mask is stored again because the draw that follows hands it to the device. The
    // remembered shader stays as it was.
    s_ScriptingCurrentChannels = material->SetPassSlow(s_ScriptingCurrentPassIndex, *Tintwork::g_SharedPassContext, 0);
    // Without this, each later draw would apply the pass again even though no matrix had changed.
    device.ClearBuiltinMatrixDirty();
}
} // namespace

// Call this once the pass has been applied. Clearing the dirty state marks the present matrices as
// the ones the pass took, so only changes made after this point cause a reapply.
void SetScriptingCurrentMaterialPass(Material* material, int pass)
{
    s_ScriptingCurrentMaterial = material;
    s_ScriptingCurrentPassIndex = material != nullptr ? pass : -1;
    GetGfxDevice().ClearBuiltinMatrixDirty();
}

// Only slot 0 is written, since the other slots are filled by Push before a Pop can expose them.
void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

// Saves into the current top slot and then moves up, so the new top is not a copy of the pushed
// matrix. GetMatrix gives a saved matrix back only after the matching Pop. Starting from depth 1,
// 15 pushes fit: the 15th fills slot 14 and leaves depth 16, and the next one is refused.
void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

// Stepping down is enough to uncover the matrix saved last: after one push the depth is 2, and Pop
// makes slot 0 the top again. The depth never goes below 1, so GetMatrix has a slot to read.
void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

// Only records the result of a pass applied elsewhere; nothing is sent to the device.
void SetScriptingCurrentPass(Shader* shader, ShaderChannelMask channels)
{
    s_ScriptingCurrentShader = shader;
    s_ScriptingCurrentChannels = channels;
}

Shader* GetScriptingCurrentShader()
{
    return s_ScriptingCurrentShader;
}

ShaderChannelMask GetScriptingCurrentChannels()
{
    return s_ScriptingCurrentChannels;
}

// Each push needs one GLPopMatrixScript under the same stereo mode. If the mode changed in
// between, the eye stacks would be pushed without being popped, or the reverse, and would drift
// from the three main stacks.
void GLPushMatrixScript()
{
    GfxDevice& device = GetGfxDevice();
    g_ViewMatrixStack.Push(device.GetViewMatrix());
    g_WorldMatrixStack.Push(device.GetWorldMatrix());
    g_ProjectionMatrixStack.Push(device.GetProjectionMatrix());
    if (!InSinglePassStereo(device))
        return;
    for (int eye = 0; eye < 2; eye++)
        for (int i = 0; i < 3; i++)
        {
            Matrix4x4f m;
            device.GetStereoMatrix(kEyes[eye], kStereoStackParams[i], m);
            g_MatrixStackStereo[eye * 3 + i].Push(m);
        }
}

// All stacks step down first, then their tops go to the device. With nothing pushed, Pop logs an
// error and keeps its depth, yet the bottom matrix is still set: the identity, or the matrix last
// saved in that slot.
void GLPopMatrixScript()
{
    GfxDevice& device = GetGfxDevice();
    g_WorldMatrixStack.Pop();
    g_ViewMatrixStack.Pop();
    g_ProjectionMatrixStack.Pop();
    device.SetProjectionMatrix(g_ProjectionMatrixStack.GetMatrix());
    device.SetViewMatrix(g_ViewMatrixStack.GetMatrix());
    device.SetWorldMatrix(g_WorldMatrixStack.GetMatrix());
    if (!InSinglePassStereo(device))
        return;
    for (int eye = 0; eye < 2; eye++)
        for (int i = 0; i < 3; i++)
        {
            MatrixStack& stack = g_MatrixStackStereo[eye * 3 + i];
            stack.Pop();
            device.SetStereoMatrix(kEyes[eye], kStereoStackParams[i], stack.GetMatrix());
        }
}

namespace
{
// Replaces projection and view together, so coordinates are taken straight through the given
// projection. The world matrix is not set here.
void GLLoadProjMatrixImpl(GfxDevice& device, const Matrix4x4f& matrix)
{
    device.SetProjectionMatrix(matrix);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    if (!InSinglePassStereo(device))
        return;
    for (MonoOrStereoscopicEye eye : kEyes)
    {
        // The eyes take the projection as the device reports it after the set above, so that call
        // has to come first.
        device.SetStereoMatrix(eye, kShaderMatProj, device.GetProjectionMatrix());
        device.SetStereoMatrix(eye, kShaderMatView, identity);
        device.SetStereoMatrix(eye, BuiltinShaderMatrixParam(4), identity);
    }
}
} // namespace

// Maps x and y from 0 to 1 onto the whole viewport, with near -1 and far 100: the point (0.5, 0.5)
// lands in the centre whatever the resolution.
void GLLoadOrthoScript()
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    GLLoadProjMatrixImpl(GetGfxDevice(), ortho);
}

// Resets the view only. A projection loaded earlier stays in force, as does the world matrix.
void GLLoadIdentityScript()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(identity);
    if (!InSinglePassStereo(device))
        return;
    for (MonoOrStereoscopicEye eye : kEyes)
    {
        device.SetStereoMatrix(eye, kShaderMatView, identity);
        device.SetStereoMatrix(eye, BuiltinShaderMatrixParam(4), identity);
    }
}

// Unlike GLLoadOrthoScript this keeps the view. The combined view-projection is updated after the
// new projection is in place, for the device and again for each eye; updating first would combine
// the old one.
void GLLoadProjectionMatrixScript(const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrix);
    device.UpdateViewProjectionMatrix();
    if (!InSinglePassStereo(device))
        return;
    for (MonoOrStereoscopicEye eye : kEyes)
    {
        device.SetStereoMatrix(eye, kShaderMatProj, matrix);
        device.UpdateStereoViewProjectionMatrix(eye);
    }
}

// On an unknown mode, such as 3, nothing has been begun when this returns false, so the caller
// must not go on to vertices or GLEnd. The error text is optional and is left untouched on
// success.
bool GLBegin(int mode, core::string* error)
{
    GfxPrimitiveType topology;
    switch (mode)
    {
    case 1:
        topology = kPrimitiveLines;
        break;
    case 2:
        topology = kPrimitiveLineStrip;
        break;
    case 4:
        topology = kPrimitiveTriangles;
        break;
    case 5:
        topology = kPrimitiveTriangleStrip;
        break;
    case 7:
        topology = kPrimitiveQuads;
        break;
    default:
        if (error != nullptr)
            *error = Format("Invalid mode for GL.Begin: %i", mode);
        return false;
    }
    // Has to precede ImmediateBegin: it may apply the pass again and replace the channel mask
    // passed on the next line.
    ReapplyScriptPassIfMatricesChanged();
    GetGfxDevice().ImmediateBegin(topology, s_ScriptingCurrentChannels);
    return true;
}

void GLEnd()
{
    GetGfxDevice().ImmediateEnd();
}

// Depth and stencil share one flag, so a script cannot clear one without the other here. With both
// switches off, the clear is still issued with no flags.
void GLClear(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth)
{
    uint32_t flags = 0;
    if (clearColor)
        flags |= kGfxClearColor;
    if (clearDepth)
        flags |= kGfxClearDepthStencil;
    GraphicsHelper::Clear(GfxClearFlags(flags), color, depth, 0, *Tintwork::g_SharedPassContext);
}

// Converts a copy, leaving the caller's matrix alone. On an OpenGL clip space the
// render-to-texture switch is ignored: the device gets (true, false) there, while elsewhere a
// request for a texture gives (false, true).
Matrix4x4f GLGetGPUProjectionMatrix(const Matrix4x4f& matrix, bool renderIntoTexture)
{
    Matrix4x4f result = matrix;
    GfxDevice& device = GetGfxDevice();
    const bool openGLClipSpace = GetGraphicsCaps().m_UsesOpenGLClipSpace;
    device.CalculateDeviceProjectionMatrix(result, openGLClipSpace, openGLClipSpace ? false : renderIntoTexture);
    return result;
}

// Both checks come before the view is touched, so a refused draw leaves the device as it was. The
// camera's view is in force only for this draw.
void DrawMeshNowMatrixFromScript(Mesh& mesh, int subMesh, const Matrix4x4f& matrix)
{
    if (s_ScriptingCurrentShader == nullptr)
    {
        ErrorString("DrawMesh requires material.SetPass before!");
        return;
    }
    if (s_ScriptingCurrentChannels == 0xFFFFFFFFu)
    {
        ErrorString("DrawMesh requires a successful material.SetPass before!");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Held by value, so it still has the old view after SetViewMatrix below.
    const Matrix4x4f savedView = device.GetViewMatrix();
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr)
    {
        const Matrix4x4f view = camera->GetWorldToCameraMatrix();
        // An identical view is not set again, which avoids a needless matrix change and pass
        // reapply. The comparison is bitwise, so 0 and -0 count as different and merely cost an
        // extra set.
        if (std::memcmp(view.GetPtr(), savedView.GetPtr(), sizeof(float) * 16) != 0)
            device.SetViewMatrix(view);
    }
    // Comes after the view change so that the pass picks up the camera's view rather than the one
    // from SetPass time.
    ReapplyScriptPassIfMatricesChanged();
    DrawUtil::DrawMesh(s_ScriptingCurrentChannels, mesh, subMesh, matrix, kUniformScaleTransform);
    device.SetViewMatrix(savedView);
}

bool CheckRenderBuffersFromScript(int colorCount, const ScriptingRenderBuffer* colors,
                                  const ScriptingRenderBuffer* depth, core::string* error)
{
    // Holds the first failure. The loop below runs only while it is null, which is what guarantees
    // that the colour array and the depth surface exist when they are read.
    const char* failure = nullptr;
    if (colorCount <= 0 || colors == nullptr)
        failure = "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    else if (depth == nullptr || depth->surface == nullptr)
        failure = "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    // Looks at no more than the 8 entries that SetRenderTargetFromScript binds. Entry 0 is
    // compared with itself, so only a null surface or a mismatch with depth can fail it; later
    // entries must also match entry 0. A screen colour buffer with a render texture's depth gives
    // the "color RenderBuffer from screen" text.
    for (int i = 0; failure == nullptr && i < colorCount && i < 8; i++)
    {
        const RenderSurfaceBase* surface = colors[i].surface;
        if (surface == nullptr)
            failure = "Graphics.SetRenderTarget called with bad color RenderBuffer.";
        else if (colors[0].surface != nullptr && surface->backBuffer != colors[0].surface->backBuffer)
            failure = "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and "
                      "from-Screen RenderBuffers.";
        else if (surface->backBuffer != depth->surface->backBuffer)
            failure = surface->backBuffer != 0 ? "Graphics.SetRenderTarget called with color RenderBuffer from screen "
                                                 "and depth RenderBuffer from RenderTexture"
                                               : "Graphics.SetRenderTarget called with depth RenderBuffer from screen "
                                                 "and color RenderBuffer from RenderTexture";
    }
    if (failure != nullptr && error != nullptr)
        *error = failure;
    return failure == nullptr;
}

namespace graphics_scripting_detail
{
// An absent surface counts as not memoryless, so an empty slot passes the action checks.
bool IsMemoryless(const RenderSurfaceBase* surface)
{
    return surface != nullptr && (surface->flags & kSurfaceCreateMemoryless) != 0;
}
} // namespace graphics_scripting_detail

void SetRenderTargetFromScript(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                               int mipLevel, int face, int depthSlice, const uint8_t* colorLoadActions,
                               const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction)
{
    using graphics_scripting_detail::IsMemoryless;
    // Extra entries are dropped without a message: 10 colours bind the first 8. Both action arrays
    // need an entry for each colour that is bound.
    const int count = colorCount < 8 ? colorCount : 8;
    // Memoryless surfaces have no backing memory to load from or store to, so action 0 on either
    // side is refused: load 0 with store 1 fails just as 0 and 0 does. All checks finish before
    // the setup is built, so a refusal leaves the active target unchanged.
    for (int i = 0; i < count; i++)
        if (IsMemoryless(colors[i].surface) && (colorLoadActions[i] == 0 || colorStoreActions[i] == 0))
        {
            WarningString(
                Format("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i).c_str());
            return;
        }
    if (IsMemoryless(depth.surface) && (depthLoadAction == 0 || depthStoreAction == 0))
    {
        WarningString("Memoryless depth RenderBuffer can't be used with load/store action.");
        return;
    }
    GfxRenderTargetSetup setup;
    // Runs parallel to the colour surfaces in the setup; slots from count upwards stay null.
    RenderTexture* textures[8] = {};
    setup.colorCount = count;
    for (int i = 0; i < count; i++)
    {
        textures[i] = PPtr<RenderTexture>(colors[i].instanceID);
        setup.color[i] = RenderSurfaceHandle(colors[i].surface);
        setup.colorLoadAction[i] = colorLoadActions[i];
        setup.colorStoreAction[i] = colorStoreActions[i];
    }
    setup.depth = RenderSurfaceHandle(depth.surface);
    setup.mipLevel = mipLevel;
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.depthLoadAction = depthLoadAction;
    setup.depthStoreAction = depthStoreAction;
    RenderTexture::SetActive(setup, textures, 0);
}

// Takes the actions waiting on the surfaces and passes them to the overload above. They serve one
// call only: the surfaces are back at 0 afterwards, even if that overload refuses the bind.
void SetRenderTargetFromScript(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                               int mipLevel, int face, int depthSlice)
{
    const int count = colorCount < 8 ? colorCount : 8;
    // Zero is load and store, which is what a slot without a surface keeps.
    uint8_t loads[8] = {}, stores[8] = {};
    for (int i = 0; i < count; i++)
        if (RenderSurfaceBase* surface = colors[i].surface)
        {
            loads[i] = surface->loadAction;
            stores[i] = surface->storeAction;
            // Reset while still in the loop, so a surface listed twice gives its actions to the
            // first entry and 0 to the second.
            surface->loadAction = surface->storeAction = 0;
        }
    uint8_t depthLoad = 0, depthStore = 0;
    if (RenderSurfaceBase* surface = depth.surface)
    {
        depthLoad = surface->loadAction;
        depthStore = surface->storeAction;
        surface->loadAction = surface->storeAction = 0;
    }
    SetRenderTargetFromScript(colorCount, colors, depth, mipLevel, face, depthSlice, loads, stores, depthLoad,
                              depthStore);
}

// Border scale is fixed at 1, so a script's border sizes are used unscaled.
void DrawTextureFromScript(const DrawTextureArguments& arguments)
{
    DrawGUITexture(arguments.screenRect, arguments.texture, arguments.sourceRect, arguments.leftBorder,
                   arguments.rightBorder, arguments.topBorder, arguments.bottomBorder, 1.0f, arguments.color,
                   arguments.borderWidths, arguments.cornerRadiuses, arguments.material, arguments.pass);
}

void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    // A null camera also ends up as a null sky, so the single test below covers both and the
    // camera can be used after it. Returning there skips the depth clear too, even when it was
    // asked for.
    Material* sky = camera != nullptr ? camera->GetSkyboxMaterial() : nullptr;
    if (sky == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), projection);
    // The sky needs its own projection, built from the camera's near plane. Neither this nor the
    // view is restored here, so a caller that needs its earlier matrices has to save them.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    if (clearDepth)
        GraphicsHelper::Clear(kGfxClearDepthStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0,
                              *Tintwork::g_SharedPassContext);
    Skybox::RenderSkybox(sky, *camera);
}

// Reset has to run before AwakeFromLoad, so that the object wakes with default values in its
// fields. A failed Produce is passed on as null, which callers must check.
template <class T> T* CreateObjectFromCode(int awakeMode, MemLabelId label)
{
    T* object = Object::Produce<T>(0, label);
    if (object == nullptr)
        return nullptr;
    object->Reset();
    object->AwakeFromLoad(AwakeFromLoadMode(awakeMode));
    return object;
}
// The template's body is visible only in this source file, so a new type used elsewhere needs its
// own line here or it will not link.
template Cubemap* CreateObjectFromCode<Cubemap>(int, MemLabelId);
template Texture2DArray* CreateObjectFromCode<Texture2DArray>(int, MemLabelId);
template CubemapArray* CreateObjectFromCode<CubemapArray>(int, MemLabelId);

void GenerateTexture(Texture2D& texture, Texel16Generator generate)
{
    // Must come before the data pointer is fetched: unsharing may replace the data, and writing to
    // shared data would change other textures as well.
    texture.UnshareTextureData();
    SharedTextureData* data = texture.GetTextureData();
    if (data == nullptr || generate == nullptr)
        return;
    // The format of the data itself wins; the texture's own format and then a fixed one are used
    // only when the one before is none.
    TextureFormat format = data->m_Format;
    if (format == kTexFormatNone)
        format = texture.GetTextureFormat();
    if (format == kTexFormatNone)
        format = TextureFormat(5);
    const int texelSize = GetBytesFromTextureFormat(format);
    // The size test multiplies in 64 bits because large sizes would wrap in 32: 65536 by 65536 at
    // 4 bytes is 2^34, which would come out as 0 and pass.
    const int width = data->m_Width, height = data->m_Height;
    // Never past the first image, whatever the format claims.
    if (texelSize < 2 || width <= 0 || height <= 0 ||
        uint64_t(width) * uint64_t(height) * uint64_t(texelSize) > data->m_ImageSize || data->m_ImageCount < 1)
        return;
    // Rows are packed without padding. At width 4 and 2 bytes a texel, a row is 8 bytes and texel
    // (1, 2) starts at 2 * 8 + 2 = 18. For wider texels the generator gets a pointer to the first
    // 16 bits, and the step still covers the whole texel.
    uint8_t* row = data->GetImagePointer(0);
    for (int y = 0; y < height; y++, row += size_t(width) * size_t(texelSize))
        for (int x = 0; x < width; x++)
            generate(reinterpret_cast<uint16_t*>(row + size_t(x) * size_t(texelSize)), x, y, width, height);
}
