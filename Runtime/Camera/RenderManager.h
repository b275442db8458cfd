#pragma once
// The registry of the scene's cameras and the driver of the per-frame camera
// loops: on-screen and off-screen cameras, each list in ascending depth; for
// each camera, culling and then rendering. Changes made while a loop runs are
// queued and applied after it, removals first.
//
//   RenderManager& manager = GetRenderManager();
//   manager.AddCamera(camera);                  // by the camera when it is enabled
//   manager.RenderOffscreenCameras();           // cameras with a target texture
//   manager.RenderCameras(0, nullptr);          // display 0's on-screen cameras
//   Camera* current = manager.GetCurrentCameraPtr();
//
// Main thread only.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Camera;
class CameraStackRenderingState;

class RenderManager
{
public:
    RenderManager();

    static void InitializeClass();
    static void CleanupClass();

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void AddRemoveCamerasDelayed();

    void RenderOffscreenCameras();
    void RenderCameras(int displayIndex, void (*callback)());
    // With a scriptable pipeline in use: every on-screen then off-screen camera of the
    // display (-1: all) goes to it in one call, and true; otherwise false and nothing runs.
    bool RenderCamerasWithScriptableRenderLoop(int displayIndex);

    bool AreCamerasUsingMotionVectors() const;
    void UpdatePreviousFrameMatrices();
    // Batch mode draws no camera, so nothing else clears the intermediate renderers.
    void BatchModeUpdate();
    void OnWindowSizeHasChanged();
    static void UpdateAllRenderers();

    Camera* GetCurrentCameraPtr() const;
    void SetCurrentCamera(Camera* camera);
    // The stack being rendered (null outside a camera loop or standalone render).
    CameraStackRenderingState* GetCurrentStackState() const { return m_CurrentStackState; }
    void SetCurrentCameraAndStackState(Camera* camera, CameraStackRenderingState* state);
    bool IsInsideCameraLoop() const { return m_InsideCameraLoop; }

    typedef dynamic_array<PPtr<Camera>> CameraList;
    const CameraList& GetOnscreenCameras() const { return m_OnscreenCameras; }
    const CameraList& GetOffscreenCameras() const { return m_OffscreenCameras; }
    size_t GetProjectorCount() const { return 0; }

private:
    void RenderCameraList(const CameraList& cameras, int displayIndex, bool offscreen, void (*callback)());
    static void InsertByDepth(CameraList& list, Camera* camera);
    static void Erase(CameraList& list, Camera* camera);

    PPtr<Camera> m_CurrentCamera;
    CameraStackRenderingState* m_CurrentStackState = nullptr;
    CameraList m_OnscreenCameras;
    CameraList m_OffscreenCameras;
    CameraList m_CamerasToAdd;
    CameraList m_CamerasToRemove;
    bool m_InsideCameraLoop;
};

// Valid between InitializeClass and CleanupClass.
RenderManager& GetRenderManager();
RenderManager* GetRenderManagerPtr();
