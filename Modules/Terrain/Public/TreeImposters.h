#pragma once
// The imposter atlas of a tree renderer: one rectangle per tree prototype in a
// strip 256 texels high, the rotation test that decides when the pictures are
// drawn again (every turn of the camera; once more, mip-mapped, after 16 still
// updates), and the two pitch values that shape the billboards.
//
//   ImposterRenderTexture atlas(database);
//   const Rectf& rect = atlas.GetImposterRects()[prototypeIndex];   // normalised atlas coordinates
//   if (atlas.UpdateImposters(pitch, yaw)) ...                       // the current texture changed
//   float a, b; atlas.GetBillboardParams(a, b);
//
// The atlas is two render textures (plain, redrawn while the camera turns; mip-mapped, drawn once
// it is still) filled by a hidden orthographic "Imposter Camera" placed per prototype, which
// draws each prototype's mesh with its imposter materials (or calls a hook that does instead).
// Main thread only; the device must be inside a frame.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Camera;
class GameObject;
class RenderTexture;
class TreeDatabase;

class ImposterRenderTexture
{
public:
    // Draws one prototype (by index) with the imposter camera as placed for it, in place of the
    // imposter materials; none (the default) draws them.
    using DrawHook = void (*)(ImposterRenderTexture& atlas, int prototype);
    static void SetDrawHook(DrawHook hook);

    explicit ImposterRenderTexture(const TreeDatabase& database);
    virtual ~ImposterRenderTexture();

    // True when the current texture changed and billboard materials must take it.
    bool UpdateImposters(float angleX, float angleY);
    void GetBillboardParams(float& a, float& b) const;

    const std::vector<Rectf>& GetImposterRects() const { return m_ImposterRects; }
    int GetAtlasWidth() const { return m_AtlasWidth; }
    int GetAtlasHeight() const { return m_AtlasHeight; }
    bool UsesMipmappedTexture() const { return m_UseMipmappedTexture; }
    int GetSteadyFrames() const { return m_SteadyFrames; }
    const Matrix4x4f& GetImposterCameraToWorld() const { return m_ImposterCameraToWorld; }
    const TreeDatabase& GetDatabase() const { return *m_Database; }
    RenderTexture* GetCurrentTexture() const { return m_UseMipmappedTexture ? m_MipmappedTexture : m_PlainTexture; }
    RenderTexture* GetPlainTexture() const { return m_PlainTexture; }
    RenderTexture* GetMipmappedTexture() const { return m_MipmappedTexture; }
    Camera* GetImposterCamera() const { return m_ImposterCamera; }

private:
    void Render(float angleX, float angleY);
    void UpdateImposter(const Rectf& rect, int prototype);
    static RenderTexture* CreateImposterRT(int width, int height, bool mipmaps);

    const TreeDatabase* m_Database;
    std::vector<Rectf> m_ImposterRects;
    Camera* m_ImposterCamera = nullptr;
    GameObject* m_ImposterCameraObject = nullptr;
    RenderTexture* m_PlainTexture = nullptr;
    RenderTexture* m_MipmappedTexture = nullptr;
    float m_LastAngleX;
    float m_LastAngleY;
    bool m_UseMipmappedTexture = true;
    int m_SteadyFrames = 0;
    int m_AtlasHeight = 256;
    int m_MaxAtlasWidth = 2048;
    int m_AtlasWidth = 0;
    Matrix4x4f m_ImposterCameraToWorld = Matrix4x4f::identity;
};
