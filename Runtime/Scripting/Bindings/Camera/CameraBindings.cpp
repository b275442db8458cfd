/*
 * Implements the native functions that the script-side camera and GUI layer calls land in. Most of
 * them resolve the managed receiver with Receiver, forward to one native method and convert the
 * answer into something a script can hold; vectors, matrices, colours and rays travel through
 * pointers supplied by the caller. One .def list is expanded twice, first to declare the functions
 * and at the end to register their addresses. Camera enumeration reads the render manager's lists
 * and picking goes through CameraRaycast. Control also runs the other way:
 * FireManagedCameraCallback invokes script methods on camera events.
 */
#include "Runtime/Scripting/Bindings/Camera/CameraBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraScriptCallbacks.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/Bindings/Camera/CameraRaycast.h"
#include "Runtime/Scripting/Bindings/Math/BindingSupport.h"
#include "Runtime/Scripting/Bridge/ScriptingClasses.h"
#include "Runtime/Scripting/Bridge/ScriptingInvocation.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <cmath>

namespace camera_bindings
{
using namespace binding_support;
typedef Vector3f* Vector3Ref;
typedef Vector4f* Vector4Ref;
typedef ColorRGBAf* ColorRef;
typedef Rectf* RectRef;
typedef Matrix4x4f* Matrix4x4Ref;
typedef Ray* RayRef;

// Declares a prototype for every line of the list, so a definition below whose return type has
// drifted from its line no longer compiles.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request) Return NativeName Parameters;
#include "Scripts/Engine/Camera/CameraInternalCalls.def"
#undef ORRERY_ICALL

// Layer 2 ("Ignore Raycast") never takes mouse events.
constexpr uint32_t kIgnoreRaycastLayerBit = 0x4;
// Shortest ray length RaycastTry accepts; zero, negative and smaller values answer null without
// asking physics.
const float kMinimumRayDistance = 1.1920929e-7f;
// A direction this short or shorter counts as having none, which keeps the normalising division
// away from zero.
const float kDirectionEpsilon = 0.00001f;

// Maps a null native pointer to a null script reference, so getters can pass on a missing object
// without testing for it themselves.
Obj Wrapper(Object* object)
{
    return object ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Unlike Receiver this raises nothing: a wrapper without a native object, or one whose object is
// of another type, yields null, and the caller decides what null means.
template <class T> T* Argument(Obj value)
{
    Object* object = Scripting::GetCachedPtrFromScriptingWrapper(value);
    return object && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Zero gives 0 rather than 1, and so does NaN because both comparisons fail.
// CalculateObliqueMatrix relies on the zero case to stay centred on an axis the plane does not
// lean along.
float Sign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// Generates a getter and setter pair whose names are pasted together from Prop: FieldOfView yields
// Camera_Get_Custom_PropFieldOfView and Camera_Set_Custom_PropFieldOfView. These names must match
// the .def entries, because registration takes the addresses by name.
#define CAMERA_FLOAT_PROPERTY(Prop, Getter, Setter)                                                                    \
    R4 Camera_Get_Custom_Prop##Prop(Obj self)                                                                          \
    {                                                                                                                  \
        return Receiver<Camera>(self).Getter();                                                                        \
    }                                                                                                                  \
    Void Camera_Set_Custom_Prop##Prop(Obj self, R4 value)                                                              \
    {                                                                                                                  \
        Receiver<Camera>(self).Setter(value);                                                                          \
    }
CAMERA_FLOAT_PROPERTY(FieldOfView, GetFov, SetFov)
CAMERA_FLOAT_PROPERTY(NearClipPlane, GetNear, SetNear)
CAMERA_FLOAT_PROPERTY(FarClipPlane, GetFar, SetFar)
CAMERA_FLOAT_PROPERTY(OrthographicSize, GetOrthographicSize, SetOrthographicSize)
CAMERA_FLOAT_PROPERTY(Aspect, GetAspect, SetAspect)
#undef CAMERA_FLOAT_PROPERTY

Void Camera_Set_Custom_PropRenderingPath(Obj self, I4 value)
{
    Receiver<Camera>(self).SetRenderingPath(value);
}
Bool Camera_Get_Custom_PropHdr(Obj self)
{
    return Receiver<Camera>(self).GetHDR() ? 1 : 0;
}
Bool Camera_Get_Custom_PropOrthographic(Obj self)
{
    return Receiver<Camera>(self).GetOrthographic() ? 1 : 0;
}
// Bool is an integer type here, so anything other than zero switches orthographic on.
Void Camera_Set_Custom_PropOrthographic(Obj self, Bool value)
{
    Receiver<Camera>(self).SetOrthographic(value != 0);
}
R4 Camera_Get_Custom_PropDepth(Obj self)
{
    return Receiver<Camera>(self).GetDepth();
}
// Scripts see the 32 layer bits as a signed integer. A mask with all bits set reads as -1, and
// writing -1 back through the setter restores 0xFFFFFFFF.
I4 Camera_Get_Custom_PropCullingMask(Obj self)
{
    return I4(Receiver<Camera>(self).GetCullingMask());
}
Void Camera_Set_Custom_PropCullingMask(Obj self, I4 value)
{
    Receiver<Camera>(self).SetCullingMask(uint32_t(value));
}
I4 Camera_Get_Custom_PropEventMask(Obj self)
{
    return I4(Receiver<Camera>(self).GetEventMask());
}
Void Camera_CUSTOM_INTERNAL_get_backgroundColor(Obj self, ColorRef value)
{
    *value = Receiver<Camera>(self).GetBackgroundColor();
}
Void Camera_CUSTOM_INTERNAL_set_backgroundColor(Obj self, ColorRef value)
{
    Receiver<Camera>(self).SetBackgroundColor(*value);
}
Void Camera_CUSTOM_INTERNAL_get_pixelRect(Obj self, RectRef value)
{
    *value = Receiver<Camera>(self).GetCameraRect(true, true);
}
Obj Camera_Get_Custom_PropTargetTexture(Obj self)
{
    return Wrapper(Receiver<Camera>(self).GetTargetTexture());
}
// Null and objects that are not render textures both reach the camera as a null target instead of
// raising.
Void Camera_Set_Custom_PropTargetTexture(Obj self, Obj value)
{
    Receiver<Camera>(self).SetTargetTexture(Argument<RenderTexture>(value));
}
// Width and height come from the same integer viewport rectangle with the same argument, so the
// two agree with each other; change them together.
I4 Camera_Get_Custom_PropPixelWidth(Obj self)
{
    return Receiver<Camera>(self).GetScreenViewportRectInt(false).width;
}
I4 Camera_Get_Custom_PropPixelHeight(Obj self)
{
    return Receiver<Camera>(self).GetScreenViewportRectInt(false).height;
}
Void Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix(Obj self, Matrix4x4Ref value)
{
    *value = Receiver<Camera>(self).GetWorldToCameraMatrix();
}
Void Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix(Obj self, Matrix4x4Ref value)
{
    Receiver<Camera>(self).SetWorldToCameraMatrix(*value);
}
Void Camera_CUSTOM_INTERNAL_get_projectionMatrix(Obj self, Matrix4x4Ref value)
{
    *value = Receiver<Camera>(self).GetProjectionMatrix();
}
Void Camera_CUSTOM_INTERNAL_set_projectionMatrix(Obj self, Matrix4x4Ref value)
{
    Receiver<Camera>(self).SetProjectionMatrix(*value);
}
I4 Camera_Get_Custom_PropClearFlags(Obj self)
{
    return I4(Receiver<Camera>(self).GetClearFlags());
}
Void Camera_Set_Custom_PropClearFlags(Obj self, I4 value)
{
    Receiver<Camera>(self).SetClearFlags(value);
}
I4 Camera_Get_Custom_PropTargetDisplay(Obj self)
{
    return Receiver<Camera>(self).GetTargetDisplay();
}
I4 Camera_Get_Custom_PropDepthTextureMode(Obj self)
{
    return I4(Receiver<Camera>(self).GetDepthTextureMode());
}
Void Camera_Set_Custom_PropDepthTextureMode(Obj self, I4 value)
{
    Receiver<Camera>(self).SetDepthTextureMode(uint32_t(value));
}

Void Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint(Obj self, Vector3Ref position, Vector3Ref result)
{
    *result = Receiver<Camera>(self).WorldToScreenPoint(*position);
}
Void Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint(Obj self, Vector3Ref position, Vector3Ref result)
{
    *result = Receiver<Camera>(self).WorldToViewportPoint(*position);
}
Void Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint(Obj self, Vector3Ref position, Vector3Ref result)
{
    *result = Receiver<Camera>(self).ScreenToViewportPoint(*position);
}
// Only x and y of the position are used; z has no influence on the ray.
Void Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay(Obj self, Vector3Ref position, RayRef result)
{
    *result = Receiver<Camera>(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

// Replaces the third row of the projection so that the near plane falls on the given plane. With
// an identity projection and plane (0, 0, 1, 0.5), q is (0, 0, 1, 1), s is 2 / 1.5 and the new row
// is (0, 0, 1.333, -0.333): a point at z = -0.5 maps to -1, the near limit, and z = 1 still maps
// to 1.
Void Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix(Obj self, Vector4Ref plane, Matrix4x4Ref result)
{
    // A local copy is edited, so the camera keeps its own projection; the caller decides whether
    // to assign the result.
    Matrix4x4f projection = Receiver<Camera>(self).GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4_Full(projection.GetPtr(), inverse.GetPtr());
    // The point that the unmodified projection sends to the far plane, at the corner the plane's x
    // and y signs lean towards.
    const Vector4f q = inverse.MultiplyVector4(Vector4f(Sign(plane->x), Sign(plane->y), 1.0f, 1.0f));
    // Scales the plane so that its product with q is 2. The fourth row times q is 1, so the new
    // third row gives 2 - 1 = 1 there and q stays on the far plane.
    const float s = 2.0f / (plane->x * q.x + plane->y * q.y + plane->z * q.z + plane->w * q.w);
    const float p[4] = {plane->x, plane->y, plane->z, plane->w};
    // Subtracting the fourth row makes depth equal -w wherever the plane equation is zero, which
    // is the near limit. The loop reads row 3 but writes only row 2, so the columns are
    // independent of each other.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = s * p[column] - projection.Get(3, column);
    *result = projection;
}

// Answers the game object under the ray, or null. The receiver is resolved before the ray is
// examined, so a destroyed camera raises even when the ray would be rejected; the last parameter
// is ignored.
Obj Camera_CUSTOM_INTERNAL_CALL_RaycastTry(Obj self, RayRef ray, R4 distance, I4)
{
    Camera& camera = Receiver<Camera>(self);
    // Phrased as a negated comparison so that a NaN distance is rejected too; distance <
    // kMinimumRayDistance would let it through.
    if (!(distance >= kMinimumRayDistance))
        return nullptr;
    const float length = Magnitude(ray->m_Direction);
    if (length <= kDirectionEpsilon)
        return nullptr;
    // A layer has to be both drawn by the camera and enabled for its events. Culling mask 0xFF
    // with event mask 0x0F leaves 0x0F, and dropping the ignored layer leaves 0x0B.
    const uint32_t mask = camera.GetCullingMask() & camera.GetEventMask() & ~kIgnoreRaycastLayerBit;
    // Dividing by the length keeps distance in world units: direction (0, 0, 2) with distance 10
    // tests 10 units, not 20.
    return Wrapper(CameraRaycast(ray->m_Origin, ray->m_Direction / length, distance, int(mask)));
}

// No 2D physics module exists here.
Obj Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D(Obj self, RayRef, R4, I4)
{
    // Resolved only for its effect: a null or destroyed camera raises here just as in the 3D
    // variant.
    Receiver<Camera>(self);
    return nullptr;
}

Void Camera_CUSTOM_Render(Obj self)
{
    Receiver<Camera>(self).StandaloneRender(Camera::kRenderFlagSetRenderTarget);
}

// A null or destroyed shader renders as Render does.
Void Camera_CUSTOM_RenderWithShader(Obj self, Obj shader, Obj replacementTag)
{
    // Resolving the camera first means that a dead receiver raises before the shader and tag are
    // looked at.
    Camera& camera = Receiver<Camera>(self);
    camera.StandaloneRender(Camera::kRenderFlagSetRenderTarget, Argument<Shader>(shader), Text(replacementTag));
}

// A missing or wrongly typed source is logged against this camera and leaves it unchanged; only a
// bad receiver raises.
Void Camera_CUSTOM_CopyFrom(Obj self, Obj other)
{
    Camera& camera = Receiver<Camera>(self);
    Camera* source = Argument<Camera>(other);
    if (source == nullptr)
    {
        ErrorStringObject("Camera to copy from must not be null", camera.GetInstanceID());
        return;
    }
    camera.CopyFrom(*source);
}

// Answers null when no main camera object is found or when that object carries no camera
// component.
Obj Camera_Get_Custom_PropMain()
{
    GameObject* go = FindMainCamera();
    return go ? Wrapper(go->QueryComponent<Camera>()) : nullptr;
}

Obj Camera_Get_Custom_PropCurrent()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager ? Wrapper(manager->GetCurrentCameraPtr()) : nullptr;
}

// Must count exactly the lists FillCameras walks, since arrays are sized and checked with this
// number. Without a render manager both treat the set as empty.
size_t CameraCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager ? manager->GetOnscreenCameras().size() + manager->GetOffscreenCameras().size() : 0;
}

// The screen cameras, then the target-texture cameras, each list by depth.
void FillCameras(ScriptingArrayPtr array)
{
    // There is no bounds check below: the array needs at least CameraCount() slots of pointer
    // size, which both callers see to beforehand.
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Runs on across both lists: with two screen cameras and one target-texture camera, slots 0
    // and 1 hold the former and slot 2 the latter.
    uintptr_t index = 0;
    for (const RenderManager::CameraList* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (const PPtr<Camera>& camera : *list)
            *static_cast<ScriptingObjectPtr*>(scripting_array_element_ptr(array, index++, sizeof(void*))) =
                Wrapper(static_cast<Camera*>(camera));
}

I4 Camera_Get_Custom_PropAllCamerasCount()
{
    return I4(CameraCount());
}

Obj Camera_Get_Custom_PropAllCameras()
{
    ScriptingArrayPtr array = scripting_array_new(GetCoreScriptingClasses().camera, sizeof(void*), CameraCount());
    FillCameras(array);
    return reinterpret_cast<Obj>(array);
}

// Fills an array the script already owns and returns how many slots were written. Slots past that
// count keep their old contents, so callers must go by the return value and not by the array
// length.
I4 Camera_CUSTOM_GetAllCameras(Obj cameras)
{
    ScriptingArrayPtr array = scripting_cast_object_to_array(cameras);
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    const size_t count = CameraCount();
    // Tested before anything is stored, so an array that is too short is left as it was.
    if (scripting_array_length(array) < count)
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of "
                                          "cameras. Use Camera.allCamerasCount to get the needed size.");
    FillCameras(array);
    return I4(count);
}

Obj GUILayer_CUSTOM_INTERNAL_CALL_HitTest(Obj self, Vector3Ref screenPosition)
{
    GUIElement* element = Receiver<GUILayer>(self).HitTest(Vector2f(screenPosition->x, screenPosition->y));
    return element != nullptr ? Scripting::ScriptingWrapperFor(element) : nullptr;
}

// Passes a camera event on to the matching static script method, with the camera's wrapper as its
// one argument.
void FireManagedCameraCallback(Camera& camera, CameraScriptEvent event)
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    // Indexed directly by the event, so the enumeration's values must stay 0, 1 and 2 in the order
    // pre-cull, pre-render, post-render.
    const ScriptingMethodPtr methods[3] = {classes.camera_FireOnPreCull, classes.camera_FireOnPreRender,
                                           classes.camera_FireOnPostRender};
    if (methods[event] == nullptr)
        return;
    ScriptingInvocation invocation(methods[event]);
    invocation.AddObject(Scripting::ScriptingWrapperFor(&camera));
    // Ties whatever the invocation logs to this camera.
    invocation.m_LogContextInstanceID = camera.GetInstanceID();
    invocation.Invoke();
}
} // namespace camera_bindings

// Binds the native addresses to their request strings and installs the camera event hook. The cast
// drops the signatures, so the compiler cannot check them against the script-side declarations.
void RegisterCameraBindings()
{
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    binding_support::AddInternalCall(Request, reinterpret_cast<const void*>(&camera_bindings::NativeName));
#include "Scripts/Engine/Camera/CameraInternalCalls.def"
#undef ORRERY_ICALL
    SetCameraScriptCallback(&camera_bindings::FireManagedCameraCallback);
}
