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
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;
class Shader;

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

// The pass Material.SetPass applied: its shader and the channels its programs
// read (0xFFFFFFFF after a failed pass).
void SetScriptingCurrentPass(Shader* shader, ShaderChannelMask channels);
Shader* GetScriptingCurrentShader();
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
