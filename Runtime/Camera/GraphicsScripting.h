#pragma once
// The native side of the scripts' immediate graphics calls: the GL-style
// matrix stacks, immediate primitives, clears, the projection helper, and
// drawing a mesh at once with the pass a script set last.
//
//   SetScriptingCurrentPass(shader, channels);          // Material.SetPass
//   GLPushMatrixScript(); GLLoadOrthoScript();
//   core::string error;
//   if (!GLBegin(7, &error)) Raise(error);               // "Invalid mode for GL.Begin: 3"
//   GLVertex...; GLEnd(); GLPopMatrixScript();
//   DrawMeshNowMatrixFromScript(*mesh, -1, matrix);       // logs without a successful SetPass
//
// On the thread that submits rendering (the main thread).
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class Camera;
class Material;
class Mesh;
class Shader;
class Texture;
struct RenderSurfaceBase;

// 16 matrices; depth 1 holds the identity after Reset.
class MatrixStack
{
public:
    enum
    {
        kCapacity = 16
    };
    MatrixStack() { Reset(); }
    void Reset();
    // "Matrix stack full depth reached" at depth 16, unchanged.
    void Push(const Matrix4x4f& matrix);
    // "Matrix stack empty" at depth 1, unchanged.
    void Pop();
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kCapacity];
    int m_Depth = 1;
};

extern MatrixStack g_WorldMatrixStack;
extern MatrixStack g_ViewMatrixStack;
extern MatrixStack g_ProjectionMatrixStack;
// Per eye (0, 1), the eye's built-in matrices 0, 1 and 4, pushed and popped under single-pass stereo.
extern MatrixStack g_MatrixStackStereo[6];

// The pass Material.SetPass applied: its shader and the channels its programs
// read (0xFFFFFFFF after a failed pass).
void SetScriptingCurrentPass(Shader* shader, ShaderChannelMask channels);
Shader* GetScriptingCurrentShader();
// The material and pass of the last Material.SetPass (null: none), applied again by a
// later draw when the device's view or projection matrix changed after it.
void SetScriptingCurrentMaterialPass(Material* material, int pass);
ShaderChannelMask GetScriptingCurrentChannels();

void GLPushMatrixScript();
void GLPopMatrixScript();
void GLLoadOrthoScript();
void GLLoadIdentityScript();
void GLLoadProjectionMatrixScript(const Matrix4x4f& matrix);
// Modes 1, 2, 4, 5 and 7 (lines, line strip, triangles, triangle strip, quads);
// false with the exception text in error for any other.
bool GLBegin(int mode, core::string* error);
void GLEnd();
void GLClear(bool clearDepth, bool clearColor, const ColorRGBAf& color, float depth);
Matrix4x4f GLGetGPUProjectionMatrix(const Matrix4x4f& matrix, bool renderIntoTexture);

// With the current camera's view when a camera is current; logs without a pass.
void DrawMeshNowMatrixFromScript(Mesh& mesh, int subMesh, const Matrix4x4f& matrix);

// A script's RenderBuffer: its render texture and one of its surfaces (null: none).
struct ScriptingRenderBuffer
{
    int32_t instanceID;
    RenderSurfaceBase* surface;
};

// The first failing check as the ArgumentException text; true when all pass.
bool CheckRenderBuffersFromScript(int colorCount, const ScriptingRenderBuffer* colors,
                                  const ScriptingRenderBuffer* depth, core::string* error);
// Binds at most 8 colour surfaces and the depth surface with the given actions;
// a memoryless surface that would be loaded or stored is refused with a warning.
void SetRenderTargetFromScript(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                               int mipLevel, int face, int depthSlice, const uint8_t* colorLoadActions,
                               const uint8_t* colorStoreActions, uint8_t depthLoadAction, uint8_t depthStoreAction);
// The surfaces' pending actions, which are reset to 0 (load and store).
void SetRenderTargetFromScript(int colorCount, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer& depth,
                               int mipLevel, int face, int depthSlice);

// Graphics.DrawTexture's record, with the texture and material already resolved.
struct DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBA32 color;
    Vector4f borderWidths;
    Vector4f cornerRadiuses;
    int pass;
    Texture* texture;
    Material* material;
};
void DrawTextureFromScript(const DrawTextureArguments& arguments);

// Fills the current target with the camera's sky (its skybox component's material,
// else the scene's), clearing depth and stencil to 1 first when asked. Without a
// camera or a sky material nothing is drawn.
void ClearWithSkybox(bool clearDepth, Camera* camera);

// Built-in texture generation: a texture object made from code (allocated under the label,
// given an instance id, reset, then awoken with the mode). Made for Cubemap, Texture2DArray
// and CubemapArray.
template <class T> T* CreateObjectFromCode(int awakeMode, MemLabelId label);

// Calls the function for every texel of the texture's first image, row 0 first and left to
// right, after making its data its own; formats of fewer than 2 bytes a texel and a texture
// without data get no calls.
typedef void (*Texel16Generator)(uint16_t* texel, int x, int y, int width, int height);
class Texture2D;
void GenerateTexture(Texture2D& texture, Texel16Generator generate);
