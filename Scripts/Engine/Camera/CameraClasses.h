#pragma once
// The script-facing camera: projection, clearing, masks and target, point
// conversions, rendering on demand, the camera lists and the three static
// per-camera callbacks; the legacy GUI layer's hit test; and the per-frame
// mouse-event pass over the cameras.
//
//   OrreryEngine::Camera* camera = OrreryEngine::Camera::get_main();
//   camera->set_fieldOfView(40.0f);
//   Vector3 onScreen = camera->WorldToScreenPoint(Vector3(0, 0, 5));
//   Camera::s_OnPreRender = corvid::Delegate::Combine(Camera::s_OnPreRender, handler);   // runs in order added
//
// Members reach the engine only through CameraInternalCalls.def; a destroyed
// camera raises NullReferenceException. Main thread.
#include "Scripts/Engine/EngineClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/QuaternionMatrix.h"
#include "Scripts/Engine/Math/Vectors.h"
#include "corvid/Toolkit/Delegate.h"

#include <cstdint>

namespace OrreryEngine
{
class Texture;
class Shader;

// Passed through as the native camera's values.
enum class RenderingPath : int32_t
{
    UsePlayerSettings = -1,
    VertexLit = 0,
    Forward = 1,
    DeferredLighting = 2,
    DeferredShading = 3
};
enum class CameraClearFlags : int32_t
{
    Skybox = 1,
    SolidColor = 2,
    Depth = 3,
    Nothing = 4
};
enum class DepthTextureMode : int32_t
{
    None = 0,
    Depth = 1,
    DepthNormals = 2,
    MotionVectors = 4
};

class Camera;
// void(Camera).
class CameraCallback : public corvid::MulticastDelegate
{
};

class Camera : public Behaviour
{
public:
    // Scripts combine handlers into these; only the Fire methods read them.
    static inline CameraCallback* s_OnPreCull = nullptr;
    static inline CameraCallback* s_OnPreRender = nullptr;
    static inline CameraCallback* s_OnPostRender = nullptr;

    float get_fieldOfView();
    void set_fieldOfView(float value);
    float get_nearClipPlane();
    void set_nearClipPlane(float value);
    float get_farClipPlane();
    void set_farClipPlane(float value);
    void set_renderingPath(RenderingPath value);
    bool get_hdr();
    float get_orthographicSize();
    void set_orthographicSize(float value);
    bool get_orthographic();
    void set_orthographic(bool value);
    float get_depth();
    float get_aspect();
    void set_aspect(float value);
    int32_t get_cullingMask();
    void set_cullingMask(int32_t value);
    int32_t get_eventMask();
    Color get_backgroundColor();
    void set_backgroundColor(Color value);
    Rect get_pixelRect();
    // The render texture (a Texture subclass) or null.
    Texture* get_targetTexture();
    void set_targetTexture(Texture* value);
    int32_t get_pixelWidth();
    int32_t get_pixelHeight();
    Matrix4x4 get_worldToCameraMatrix();
    void set_worldToCameraMatrix(Matrix4x4 value);
    Matrix4x4 get_projectionMatrix();
    void set_projectionMatrix(Matrix4x4 value);
    CameraClearFlags get_clearFlags();
    void set_clearFlags(CameraClearFlags value);
    int32_t get_targetDisplay();
    DepthTextureMode get_depthTextureMode();
    void set_depthTextureMode(DepthTextureMode value);

    Vector3 WorldToScreenPoint(Vector3 position);
    Vector3 WorldToViewportPoint(Vector3 position);
    Vector3 ScreenToViewportPoint(Vector3 position);
    Ray ScreenPointToRay(Vector3 position);
    Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane);
    GameObject* RaycastTry(Ray ray, float distance, int32_t layerMask);
    GameObject* RaycastTry2D(Ray ray, float distance, int32_t layerMask);

    void Render();
    void RenderWithShader(Shader* shader, corvid::String* replacementTag);
    void CopyFrom(Camera* other);

    static Camera* get_main();
    static Camera* get_current();
    static corvid::ArrayOf<Camera*>* get_allCameras();
    static int32_t get_allCamerasCount();
    static int32_t GetAllCameras(corvid::ArrayOf<Camera*>* cameras);

    // Called by native code around culling and drawing, with the camera concerned.
    static void FireOnPreCull(Camera* camera);
    static void FireOnPreRender(Camera* camera);
    static void FireOnPostRender(Camera* camera);
};

class GUIElement : public Behaviour
{
};

// The camera component that owns the legacy screen-space elements of its view.
class GUILayer : public Behaviour
{
public:
    GUIElement* HitTest(Vector3 screenPosition);
};

// What the pointer is over in one slot: the target and the camera that found it.
struct HitInfo
{
    GameObject* target = nullptr;
    Camera* camera = nullptr;

    // Both a live target and a live camera.
    bool IsHit() const;
    static bool Compare(const HitInfo& a, const HitInfo& b);
    void SendMessage(const char* name) const;
};

// Turns the pointer and mouse button 0 into per-object messages once a frame.
class SendMouseEvents : public corvid::Object
{
public:
    static constexpr int kHitSlots = 3;
    static inline bool s_MouseUsed = false;
    // Three slots each (legacy GUI, 3D, 2D), made on first use.
    static inline corvid::ArrayOf<HitInfo>* s_LastHit = nullptr;
    static inline corvid::ArrayOf<HitInfo>* s_MouseDownHit = nullptr;
    static inline corvid::ArrayOf<HitInfo>* s_CurrentHit = nullptr;
    static inline corvid::ArrayOf<Camera*>* s_Cameras = nullptr;

    static void SetMouseMoved() { s_MouseUsed = true; }
    static void DoSendMouseEvents(int32_t skipRTCameras);
    static void HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo& hitInfo);
    static void SendEvents(int32_t slot, HitInfo hit);
};

// Registers the camera classes into the engine's core assembly. False when one is refused.
bool RegisterEngineCameraClasses(corvid::Image* image);
} // namespace OrreryEngine
