#include "Runtime/Camera/GraphicsScripting.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ImmediateDrawing/DrawUtil.h"
#include "Runtime/Graphics/ImmediateDrawing/GraphicsHelper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Shaders/ShaderPassContext.h"

MatrixStack g_WorldMatrixStack;
MatrixStack g_ViewMatrixStack;
MatrixStack g_ProjectionMatrixStack;

namespace
{
Shader* s_ScriptingCurrentShader = nullptr;
ShaderChannelMask s_ScriptingCurrentChannels = 0xFFFFFFFFu;
} // namespace

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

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

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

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

void GLPushMatrixScript()
{
    GfxDevice& device = GetGfxDevice();
    g_ViewMatrixStack.Push(device.GetViewMatrix());
    g_WorldMatrixStack.Push(device.GetWorldMatrix());
    g_ProjectionMatrixStack.Push(device.GetProjectionMatrix());
}

void GLPopMatrixScript()
{
    GfxDevice& device = GetGfxDevice();
    g_WorldMatrixStack.Pop();
    g_ViewMatrixStack.Pop();
    g_ProjectionMatrixStack.Pop();
    device.SetProjectionMatrix(g_ProjectionMatrixStack.GetMatrix());
    device.SetViewMatrix(g_ViewMatrixStack.GetMatrix());
    device.SetWorldMatrix(g_WorldMatrixStack.GetMatrix());
}

namespace
{
void GLLoadProjMatrixImpl(GfxDevice& device, const Matrix4x4f& matrix)
{
    device.SetProjectionMatrix(matrix);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}
} // namespace

void GLLoadOrthoScript()
{
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    GLLoadProjMatrixImpl(GetGfxDevice(), ortho);
}

void GLLoadIdentityScript()
{
    Matrix4x4f identity;
    identity.SetIdentity();
    GetGfxDevice().SetViewMatrix(identity);
}

void GLLoadProjectionMatrixScript(const Matrix4x4f& matrix)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(matrix);
    device.UpdateViewProjectionMatrix();
}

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
    GetGfxDevice().ImmediateBegin(topology, s_ScriptingCurrentChannels);
    return true;
}

void GLEnd()
{
    GetGfxDevice().ImmediateEnd();
}

void GLClear(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth)
{
    uint32_t flags = 0;
    if (clearColor)
        flags |= kGfxClearColor;
    if (clearDepth)
        flags |= kGfxClearDepthStencil;
    GraphicsHelper::Clear(GfxClearFlags(flags), color, depth, 0, *Tintwork::g_SharedPassContext);
}

Matrix4x4f GLGetGPUProjectionMatrix(const Matrix4x4f& matrix, bool renderIntoTexture)
{
    Matrix4x4f result = matrix;
    GfxDevice& device = GetGfxDevice();
    const bool openGLClipSpace = GetGraphicsCaps().m_UsesOpenGLClipSpace;
    device.CalculateDeviceProjectionMatrix(result, openGLClipSpace, openGLClipSpace ? false : renderIntoTexture);
    return result;
}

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
    const Matrix4x4f savedView = device.GetViewMatrix();
    RenderManager* manager = GetRenderManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr)
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    DrawUtil::DrawMesh(s_ScriptingCurrentChannels, mesh, subMesh, matrix, kUniformScaleTransform);
    device.SetViewMatrix(savedView);
}
