#pragma once
// Direct drawing for scripts: Graphics (blits, meshes drawn at once, render
// targets, random-write targets), GL (immediate primitives, the matrix stack,
// clears) and Gizmos (scene-view lines, which draw nothing in the player).
//
//   material->SetPass(0);
//   Graphics::DrawMeshNow(mesh, matrix);          // ArgumentNullException for a destroyed mesh
//   GL::PushMatrix(); GL::LoadOrtho();
//   GL::Begin(GL::QUADS); GL::Vertex3(0, 0, 0); ...; GL::End();   // ArgumentException for mode 3
//   GL::PopMatrix();
//
// Members reach the engine only through GraphicsInternalCalls.def. Main
// thread, inside rendering callbacks or script updates.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"

#include <cstdint>

namespace OrreryEngine
{
class Camera;
class Material;
class Mesh;
class RenderTexture;
class Texture;
struct RenderBuffer;
enum class MeshTopology : int32_t;

// GUI.DrawTexture's record, filled by its caller and passed by reference to
// Graphics::Internal_DrawTexture; the native half reads it as plain memory.
struct Internal_DrawTextureArguments
{
    Rect screenRect;
    Rect sourceRect; // texture coordinates 0..1
    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;
    Color32 color;
    Vector4 borderWidths;
    Vector4 cornerRadiuses;
    int32_t pass = 0;
    Texture* texture = nullptr;
    Material* material = nullptr;
};

class Graphics : public corvid::Object
{
public:
    // One textured screen rectangle; the GUI calls it in repaint events.
    static void Internal_DrawTexture(Internal_DrawTextureArguments* arguments);
    // Read from the engine once, on first use.
    static int32_t get_maxDrawMeshInstanceCount();

    static void Blit(Texture* source, Texture* destination);
    static void BlitMaterial(Texture* source, Texture* destination, Material* material);
    static void BlitMaterialPass(Texture* source, Texture* destination, Material* material, int32_t pass);
    static void Internal_BlitMaterial(Texture* source, Texture* destination, Material* material, int32_t pass,
                                      bool setRT, Vector2 scale, Vector2 offset);
    static void DrawMeshNow(Mesh* mesh, Matrix4x4 matrix);
    static void DrawMeshNowIndex(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex);
    static void Internal_DrawMeshNow2(Mesh* mesh, int32_t materialIndex, Matrix4x4 matrix);
    // Draw counts read from the buffer at the byte offset; a null or released buffer logs and draws nothing.
    static void DrawProceduralIndirect(MeshTopology topology, corvid::Object* bufferWithArgs, int32_t argsOffset);
    // A null or destroyed texture makes the screen the target.
    static void SetRenderTarget(RenderTexture* renderTexture) { SetRenderTargetImpl(renderTexture, 0, -1, 0); }
    static void SetRenderTargetImpl(RenderTexture* renderTexture, int32_t mipLevel, int32_t face, int32_t depthSlice);
    static void SetRenderTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int32_t mipLevel,
                                       int32_t face, int32_t depthSlice);
    static void Internal_SetNullRT();
    // buffer: a ComputeBuffer (its native buffer in the first field).
    static void SetRandomWriteTarget(int32_t index, corvid::Object* buffer);
    static void SetRandomWriteTargetPreserve(int32_t index, corvid::Object* buffer, bool preserveCounterValue);
    static void ClearRandomWriteTargets();
};

class GL : public corvid::Object
{
public:
    static constexpr int32_t LINES = 1;
    static constexpr int32_t LINE_STRIP = 2;
    static constexpr int32_t TRIANGLES = 4;
    static constexpr int32_t TRIANGLE_STRIP = 5;
    static constexpr int32_t QUADS = 7;

    static void Begin(int32_t mode);
    static void End();
    static void Vertex3(float x, float y, float z);
    static void Vertex(Vector3 v) { Vertex3(v.x, v.y, v.z); }
    static void TexCoord3(float x, float y, float z);
    static void TexCoord2(float x, float y) { TexCoord3(x, y, 0.0f); }
    static void MultiTexCoord3(int32_t unit, float x, float y, float z);
    static void MultiTexCoord2(int32_t unit, float x, float y) { MultiTexCoord3(unit, x, y, 0.0f); }
    static void PushMatrix();
    static void PopMatrix();
    static void LoadIdentity();
    static void LoadOrtho();
    static void LoadProjectionMatrix(Matrix4x4 matrix);
    static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 matrix, bool renderIntoTexture);
    static bool get_invertCulling();
    static void set_invertCulling(bool value);
    static void Clear(bool clearDepth, bool clearColor, Color backgroundColor)
    {
        GLClear(clearDepth, clearColor, backgroundColor, 1.0f);
    }
    static void GLClear(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    static void ClearWithSkybox(bool clearDepth, Camera* camera);
};

class Gizmos : public corvid::Object
{
public:
    static void DrawLine(Vector3 from, Vector3 to);
    static void set_color(Color value);
};

// Registers the three classes into the engine's core assembly. False when one is refused.
bool RegisterEngineGraphicsClasses(corvid::Image* image);
} // namespace OrreryEngine
