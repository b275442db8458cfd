#pragma once
// Camera stacks: neighbouring cameras (in depth order) that draw into the same
// viewport of the same target render as one stack, which decides once where
// its cameras draw (an intermediate stack texture, the camera's own target or
// the back buffer straight).
//
//   std::vector<CameraStack> stacks;
//   FindCameraStacks(manager.GetOnscreenCameras(), stacks);
//   CameraStackRenderingState state;
//   state.BeginRenderingStack(stacks[0], true);
//   RenderTexture* target = state.GetTargetTexture();   // null: the back buffer
//   ...
//   state.ReleaseResources();
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"

#include <vector>

class Camera;
class RenderTexture;

enum CameraTargetType : int32_t
{
    kCameraTargetStackTexture = 0,
    kCameraTargetOwnTarget = 1,
    kCameraTargetBackBuffer = 2
};

struct CameraTargetsAndRect
{
    Rectf viewportRect;
    RenderTexture* targetTexture = nullptr;
    int32_t targetDisplay = 0;
    int32_t colorSurfaceCount = 0;
    bool stereo = false;

    bool operator==(const CameraTargetsAndRect& other) const;
    bool operator!=(const CameraTargetsAndRect& other) const { return !(*this == other); }
};

struct CameraStack
{
    dynamic_array<PPtr<Camera>> cameras{kMemRenderer};
    CameraTargetsAndRect targets;
    bool hasImageFilters = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

void GetTargetsFromCamera(const Camera& camera, CameraTargetsAndRect& out);
// Stacks of the enabled cameras of the list, in list order; only neighbours join.
void FindCameraStacks(const dynamic_array<PPtr<Camera>>& cameras, std::vector<CameraStack>& out);
// 1 when the device cannot multisample render textures, else the quality level's anti-aliasing in 1..8.
int CalculateDesiredAntiAliasingForStack();

class CameraStackRenderingState
{
public:
    CameraStackRenderingState() = default;
    ~CameraStackRenderingState();
    CameraStackRenderingState(const CameraStackRenderingState&) = delete;
    CameraStackRenderingState& operator=(const CameraStackRenderingState&) = delete;

    void BeginRenderingStack(const CameraStack& stack, bool firstStack);
    void BeginRenderingOneCamera(Camera& camera);
    void SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera; }
    Camera* GetCurrentCamera() const { return m_CurrentCamera; }
    bool IsRenderingLastCamera() const { return m_CurrentCamera == m_LastCamera; }
    bool IsFirstCamera(const Camera* camera) const { return camera == m_FirstCamera; }
    int CalculateCameraTargetType() const;
    int GetTargetType() const { return m_TargetType; }
    // Type 1 the target texture, type 2 none; type 0 the stack texture, taken from the pool on first use.
    RenderTexture* GetTargetTexture();
    void UpdateCameraTargetTexture(RenderTexture* texture) { m_Targets.targetTexture = texture; }
    // What image filters read and write (null: the back buffer). The stack's last
    // camera writes its own target, the cameras before it the stack texture.
    RenderTexture* GetSrcTextureForImageFilters() { return GetImageEffectTexture(true); }
    RenderTexture* GetDstTextureForImageFilters() { return GetImageEffectTexture(false); }
    // Where the current camera draws after the stack's last filter: its own target.
    RenderTexture* GetAfterFinalCameraTarget() const;
    void ReleaseResources();
    bool IsFirstStack() const { return m_FirstStack; }

private:
    void CopyFlags(const CameraStack& stack);
    RenderTexture* GetImageEffectTexture(bool source);
    RenderTexture* m_StackTexture = nullptr;
    int32_t m_TargetType = kCameraTargetBackBuffer;
    Camera* m_CurrentCamera = nullptr;
    Camera* m_FirstCamera = nullptr;
    Camera* m_LastCamera = nullptr;
    CameraTargetsAndRect m_Targets;
    bool m_HasImageFilters = false;
    bool m_HDR = false;
    bool m_Deferred = false;
    bool m_MSAA = false;
    bool m_DynamicResolution = false;
    bool m_FirstStack = true;
    bool m_HasCommandBuffers = false;
};

// Makes a one-camera stack state current for a render outside the camera loop;
// the previous camera and state come back at the end of the scope.
class AutoScopedCameraStackRenderingState
{
public:
    explicit AutoScopedCameraStackRenderingState(Camera& camera);
    ~AutoScopedCameraStackRenderingState();
    AutoScopedCameraStackRenderingState(const AutoScopedCameraStackRenderingState&) = delete;
    AutoScopedCameraStackRenderingState& operator=(const AutoScopedCameraStackRenderingState&) = delete;

private:
    Camera* m_PreviousCamera;
    CameraStackRenderingState* m_PreviousState;
    CameraStackRenderingState m_State;
};
