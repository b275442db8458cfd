/*
 * Forwards the script-facing camera calls to native code and registers the camera, GUI and
 * mouse-event classes with a corvid image. A wrapper method fetches its binding slot through
 * CAMERA_ICALL and calls it, passing the managed object first unless the method is static.
 * Numbers, flags and enums cross by value; vectors, colours, rectangles, rays and matrices cross
 * by pointer, results included. The wrappers cache nothing, so every getter makes a fresh native
 * call. Registration ties these same methods to the names scripts look up, so a new method needs
 * its definition, its binding slot and its line in the registration.
 */
#include "Scripts/Engine/Camera/CameraClasses.h"

#include "Scripts/Engine/Input/Input.h"
#include "Scripts/Engine/Texture/TextureClasses.h"
#include "corvid/ClassBuilder.h"
#include "corvid/InternalCall.h"
#include "corvid/corvid.h"

#include <cmath>

// The managed half of every camera internal call: one binding slot per line,
// resolved by its request text on first use.
namespace camera_icalls
{
// These short names must stand before the .def include below, which expands inside this namespace
// and finds them there for its signatures.
typedef corvid::Object* Obj;
// One byte rather than a C++ bool: getters compare it with 0 and setters send 1 or 0.
typedef uint8_t Bool;
typedef int32_t I4;
typedef float R4;
typedef void Void;
// The Ref types are plain pointers to structs. The wrappers point them at locals or by-value
// parameters, so an address is good only until the native call returns.
typedef OrreryEngine::Vector3* Vector3Ref;
typedef OrreryEngine::Vector4* Vector4Ref;
typedef OrreryEngine::Color* ColorRef;
typedef OrreryEngine::Rect* RectRef;
typedef OrreryEngine::Matrix4x4* Matrix4x4Ref;
typedef OrreryEngine::Ray* RayRef;
// Turns one .def entry into one global slot object named NativeName, typed as a pointer to a
// function with the entry's return and parameter types. Class and Member are not used by this
// expansion. An entry whose NativeName is Camera_CUSTOM_Render becomes
// camera_icalls::Camera_CUSTOM_Render, which Camera::Render then calls.
#define ORRERY_ICALL(Class, Member, NativeName, Return, Parameters, Request)                                           \
    corvid::InternalCall<Return(*) Parameters> NativeName{Request};
#include "Scripts/Engine/Camera/CameraInternalCalls.def"
#undef ORRERY_ICALL
} // namespace camera_icalls

// Gives the callable function pointer of a slot. A misspelt name fails at compile time, because
// the slot is an ordinary variable.
#define CAMERA_ICALL(NativeName) camera_icalls::NativeName.Get()

namespace OrreryEngine
{
namespace camera_detail
{
// For native getters that return a struct through an out-pointer instead of by value. The caller
// names T, while Get is deduced from the slot, so a T that doesn't match the slot's pointer type
// does not compile.
template <class T, class Get> T CameraRead(Get get, corvid::Object* self)
{
    // Value-initialised, so the result does not start as stack garbage should the native call
    // leave it unwritten.
    T value{};
    get(self, &value);
    return value;
}

// As CameraRead, with one struct going in as well. The argument type is deduced separately from T,
// so ScreenPointToRay can send a Vector3 and get a Ray back. The argument is a copy, so a native
// write to it would not reach the caller.
template <class T, class Call> T CameraConvert(Call call, corvid::Object* self, auto argument)
{
    T result{};
    // Input comes before output. When both are Vector3, as in WorldToScreenPoint, swapping the two
    // would still compile and would return the zero-initialised or untouched value.
    call(self, &argument, &result);
    return result;
}

// Runs a script callback with the camera as its single argument, synchronously on the calling
// thread.
void Fire(CameraCallback* callback, Camera* camera)
{
    // The delegate field is null while nothing is subscribed, so an event without listeners costs
    // only this test.
    if (!callback)
        return;
    // Invoke takes one untyped slot per parameter. For an object parameter the slot holds the
    // object pointer itself, not the address of a variable holding it.
    void* arguments[1] = {camera};
    callback->Invoke(arguments);
}
} // namespace camera_detail

using namespace camera_detail;

// Defines a getter and setter pair. Name forms the method names and Prop is pasted into the slot
// names: (fieldOfView, FieldOfView) gives get_fieldOfView, which calls
// Camera_Get_Custom_PropFieldOfView, and the matching setter. Values pass through without a range
// check.
#define CAMERA_FLOAT_PROPERTY(Name, Prop)                                                                              \
    float Camera::get_##Name()                                                                                         \
    {                                                                                                                  \
        return CAMERA_ICALL(Camera_Get_Custom_Prop##Prop)(this);                                                       \
    }                                                                                                                  \
    void Camera::set_##Name(float value)                                                                               \
    {                                                                                                                  \
        CAMERA_ICALL(Camera_Set_Custom_Prop##Prop)(this, value);                                                       \
    }
// Only properties with both a getter and a setter fit the macro; depth has just a getter and is
// written out below.
CAMERA_FLOAT_PROPERTY(fieldOfView, FieldOfView)
CAMERA_FLOAT_PROPERTY(nearClipPlane, NearClipPlane)
CAMERA_FLOAT_PROPERTY(farClipPlane, FarClipPlane)
CAMERA_FLOAT_PROPERTY(orthographicSize, OrthographicSize)
CAMERA_FLOAT_PROPERTY(aspect, Aspect)
#undef CAMERA_FLOAT_PROPERTY

void Camera::set_renderingPath(RenderingPath value)
{
    // Enums cross as 32-bit integers, so the enumerator values must agree with the native ones.
    CAMERA_ICALL(Camera_Set_Custom_PropRenderingPath)(this, int32_t(value));
}
bool Camera::get_hdr()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropHdr)(this) != 0;
}
bool Camera::get_orthographic()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropOrthographic)(this) != 0;
}
void Camera::set_orthographic(bool value)
{
    CAMERA_ICALL(Camera_Set_Custom_PropOrthographic)(this, value ? 1 : 0);
}
float Camera::get_depth()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropDepth)(this);
}
int32_t Camera::get_cullingMask()
{
    // The mask is passed as a signed 32-bit integer with its bits unchanged, so a mask with the
    // top bit set reads as negative.
    return CAMERA_ICALL(Camera_Get_Custom_PropCullingMask)(this);
}
void Camera::set_cullingMask(int32_t value)
{
    CAMERA_ICALL(Camera_Set_Custom_PropCullingMask)(this, value);
}
int32_t Camera::get_eventMask()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropEventMask)(this);
}
Color Camera::get_backgroundColor()
{
    return CameraRead<Color>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_get_backgroundColor), this);
}
void Camera::set_backgroundColor(Color value)
{
    // The address is that of this call's own copy of the colour, not of the script's variable.
    CAMERA_ICALL(Camera_CUSTOM_INTERNAL_set_backgroundColor)(this, &value);
}
Rect Camera::get_pixelRect()
{
    return CameraRead<Rect>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_get_pixelRect), this);
}
Texture* Camera::get_targetTexture()
{
    // The slot returns a plain Object, and static_cast does no run-time type check. A null result
    // stays null.
    return static_cast<Texture*>(CAMERA_ICALL(Camera_Get_Custom_PropTargetTexture)(this));
}
void Camera::set_targetTexture(Texture* value)
{
    // Null is passed on as it is; this wrapper gives it no special treatment.
    CAMERA_ICALL(Camera_Set_Custom_PropTargetTexture)(this, value);
}
int32_t Camera::get_pixelWidth()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropPixelWidth)(this);
}
int32_t Camera::get_pixelHeight()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropPixelHeight)(this);
}
Matrix4x4 Camera::get_worldToCameraMatrix()
{
    return CameraRead<Matrix4x4>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_get_worldToCameraMatrix), this);
}
void Camera::set_worldToCameraMatrix(Matrix4x4 value)
{
    CAMERA_ICALL(Camera_CUSTOM_INTERNAL_set_worldToCameraMatrix)(this, &value);
}
Matrix4x4 Camera::get_projectionMatrix()
{
    return CameraRead<Matrix4x4>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_get_projectionMatrix), this);
}
void Camera::set_projectionMatrix(Matrix4x4 value)
{
    CAMERA_ICALL(Camera_CUSTOM_INTERNAL_set_projectionMatrix)(this, &value);
}
CameraClearFlags Camera::get_clearFlags()
{
    // The cast does not validate: a native number without an enumerator still comes back as a
    // CameraClearFlags.
    return CameraClearFlags(CAMERA_ICALL(Camera_Get_Custom_PropClearFlags)(this));
}
void Camera::set_clearFlags(CameraClearFlags value)
{
    CAMERA_ICALL(Camera_Set_Custom_PropClearFlags)(this, int32_t(value));
}
int32_t Camera::get_targetDisplay()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropTargetDisplay)(this);
}
DepthTextureMode Camera::get_depthTextureMode()
{
    return DepthTextureMode(CAMERA_ICALL(Camera_Get_Custom_PropDepthTextureMode)(this));
}
void Camera::set_depthTextureMode(DepthTextureMode value)
{
    CAMERA_ICALL(Camera_Set_Custom_PropDepthTextureMode)(this, int32_t(value));
}

Vector3 Camera::WorldToScreenPoint(Vector3 position)
{
    return CameraConvert<Vector3>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_WorldToScreenPoint), this, position);
}
Vector3 Camera::WorldToViewportPoint(Vector3 position)
{
    return CameraConvert<Vector3>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_WorldToViewportPoint), this, position);
}
Vector3 Camera::ScreenToViewportPoint(Vector3 position)
{
    return CameraConvert<Vector3>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_ScreenToViewportPoint), this, position);
}
Ray Camera::ScreenPointToRay(Vector3 position)
{
    // Here the input and result types differ: the point goes in as a Vector3 and the native side
    // fills a whole Ray.
    return CameraConvert<Ray>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_ScreenPointToRay), this, position);
}
Matrix4x4 Camera::CalculateObliqueMatrix(Vector4 clipPlane)
{
    return CameraConvert<Matrix4x4>(CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_CalculateObliqueMatrix), this, clipPlane);
}
// The ray goes by address, the distance and mask by value. The returned object is not tested here,
// so callers have to allow for null.
GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    return static_cast<GameObject*>(
        CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_RaycastTry)(this, &ray, distance, layerMask));
}
GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    return static_cast<GameObject*>(
        CAMERA_ICALL(Camera_CUSTOM_INTERNAL_CALL_RaycastTry2D)(this, &ray, distance, layerMask));
}

void Camera::Render()
{
    CAMERA_ICALL(Camera_CUSTOM_Render)(this);
}
void Camera::RenderWithShader(Shader* shader, corvid::String* replacementTag)
{
    // reinterpret_cast changes no address, so this relies on the Object part lying at the very
    // start of a Shader.
    CAMERA_ICALL(Camera_CUSTOM_RenderWithShader)(this, reinterpret_cast<corvid::Object*>(shader), replacementTag);
}
void Camera::CopyFrom(Camera* other)
{
    // The receiver goes first and the other camera second. Both are Cameras, so reversing them
    // would compile unnoticed.
    CAMERA_ICALL(Camera_CUSTOM_CopyFrom)(this, other);
}

Camera* Camera::get_main()
{
    // The static queries send no object, so their slots take no self parameter.
    return static_cast<Camera*>(CAMERA_ICALL(Camera_Get_Custom_PropMain)());
}
Camera* Camera::get_current()
{
    return static_cast<Camera*>(CAMERA_ICALL(Camera_Get_Custom_PropCurrent)());
}
corvid::ArrayOf<Camera*>* Camera::get_allCameras()
{
    // The returned object is viewed as a camera array without copying or checking its element
    // type.
    return reinterpret_cast<corvid::ArrayOf<Camera*>*>(CAMERA_ICALL(Camera_Get_Custom_PropAllCameras)());
}
int32_t Camera::get_allCamerasCount()
{
    return CAMERA_ICALL(Camera_Get_Custom_PropAllCamerasCount)();
}
int32_t Camera::GetAllCameras(corvid::ArrayOf<Camera*>* cameras)
{
    // The caller supplies the array, and the native count is returned unchanged. Neither null nor
    // the array's length is checked on this side.
    return CAMERA_ICALL(Camera_CUSTOM_GetAllCameras)(reinterpret_cast<corvid::Object*>(cameras));
}

// The three Fire methods read their static field at the moment of the call, so a callback set or
// cleared by a script counts from the next firing.
void Camera::FireOnPreCull(Camera* camera)
{
    Fire(s_OnPreCull, camera);
}
void Camera::FireOnPreRender(Camera* camera)
{
    Fire(s_OnPreRender, camera);
}
void Camera::FireOnPostRender(Camera* camera)
{
    Fire(s_OnPostRender, camera);
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    return static_cast<GUIElement*>(CAMERA_ICALL(GUILayer_CUSTOM_INTERNAL_CALL_HitTest)(this, &screenPosition));
}

// Each step runs only if all before it succeeded, because && stops at the first false. After a
// refusal nothing more is registered, while classes registered earlier are not undone here.
bool RegisterEngineCameraClasses(corvid::Image* image)
{
    using namespace corvid;
    const char* ns = "OrreryEngine";
    bool ok = CORVID_CLASS(image, RenderingPath, ns, "RenderingPath").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, CameraClearFlags, ns, "CameraClearFlags").Register() != nullptr;
    ok = ok && CORVID_CLASS(image, DepthTextureMode, ns, "DepthTextureMode").Register() != nullptr;
    // The strings are the names under which the members are registered, and they can differ from
    // the C++ ones: s_OnPreCull is registered as onPreCull. Renaming a C++ method therefore leaves
    // its script name alone unless the string changes too.
    ok = ok && CORVID_CLASS(image, Camera, ns, "Camera")
                       .Parent<Behaviour>()
                       .Sealed()
                       .StaticField("onPreCull", &Camera::s_OnPreCull)
                       .StaticField("onPreRender", &Camera::s_OnPreRender)
                       .StaticField("onPostRender", &Camera::s_OnPostRender)
                       .Method<&Camera::get_fieldOfView>("get_fieldOfView")
                       .Method<&Camera::set_fieldOfView>("set_fieldOfView")
                       .Method<&Camera::get_nearClipPlane>("get_nearClipPlane")
                       .Method<&Camera::set_nearClipPlane>("set_nearClipPlane")
                       .Method<&Camera::get_farClipPlane>("get_farClipPlane")
                       .Method<&Camera::set_farClipPlane>("set_farClipPlane")
                       .Method<&Camera::set_renderingPath>("set_renderingPath")
                       .Method<&Camera::get_hdr>("get_hdr")
                       .Method<&Camera::get_orthographicSize>("get_orthographicSize")
                       .Method<&Camera::set_orthographicSize>("set_orthographicSize")
                       .Method<&Camera::get_orthographic>("get_orthographic")
                       .Method<&Camera::set_orthographic>("set_orthographic")
                       .Method<&Camera::get_depth>("get_depth")
                       .Method<&Camera::get_aspect>("get_aspect")
                       .Method<&Camera::set_aspect>("set_aspect")
                       .Method<&Camera::get_cullingMask>("get_cullingMask")
                       .Method<&Camera::set_cullingMask>("set_cullingMask")
                       .Method<&Camera::get_eventMask>("get_eventMask")
                       .Method<&Camera::get_backgroundColor>("get_backgroundColor")
                       .Method<&Camera::set_backgroundColor>("set_backgroundColor")
                       .Method<&Camera::get_pixelRect>("get_pixelRect")
                       .Method<&Camera::get_targetTexture>("get_targetTexture")
                       .Method<&Camera::set_targetTexture>("set_targetTexture")
                       .Method<&Camera::get_pixelWidth>("get_pixelWidth")
                       .Method<&Camera::get_pixelHeight>("get_pixelHeight")
                       .Method<&Camera::get_worldToCameraMatrix>("get_worldToCameraMatrix")
                       .Method<&Camera::set_worldToCameraMatrix>("set_worldToCameraMatrix")
                       .Method<&Camera::get_projectionMatrix>("get_projectionMatrix")
                       .Method<&Camera::set_projectionMatrix>("set_projectionMatrix")
                       .Method<&Camera::get_clearFlags>("get_clearFlags")
                       .Method<&Camera::set_clearFlags>("set_clearFlags")
                       .Method<&Camera::get_targetDisplay>("get_targetDisplay")
                       .Method<&Camera::get_depthTextureMode>("get_depthTextureMode")
                       .Method<&Camera::set_depthTextureMode>("set_depthTextureMode")
                       .Method<&Camera::WorldToScreenPoint>("WorldToScreenPoint")
                       .Method<&Camera::WorldToViewportPoint>("WorldToViewportPoint")
                       .Method<&Camera::ScreenToViewportPoint>("ScreenToViewportPoint")
                       .Method<&Camera::ScreenPointToRay>("ScreenPointToRay")
                       .Method<&Camera::CalculateObliqueMatrix>("CalculateObliqueMatrix")
                       .Method<&Camera::RaycastTry>("RaycastTry")
                       .Method<&Camera::RaycastTry2D>("RaycastTry2D")
                       .Method<&Camera::Render>("Render")
                       .Method<&Camera::RenderWithShader>("RenderWithShader")
                       .Method<&Camera::CopyFrom>("CopyFrom")
                       .Method<&Camera::get_main>("get_main")
                       .Method<&Camera::get_current>("get_current")
                       .Method<&Camera::get_allCameras>("get_allCameras")
                       .Method<&Camera::get_allCamerasCount>("get_allCamerasCount")
                       .Method<&Camera::GetAllCameras>("GetAllCameras")
                       .Method<&Camera::FireOnPreCull>("FireOnPreCull")
                       .Method<&Camera::FireOnPreRender>("FireOnPreRender")
                       .Method<&Camera::FireOnPostRender>("FireOnPostRender")
                       .Register() != nullptr;
    // Must follow Camera, since NestedIn asks for Camera's registered class. The && chain ensures
    // this line is reached only after that registration succeeded.
    ok = ok && CORVID_CLASS(image, CameraCallback, ns, "CameraCallback")
                       .Parent<MulticastDelegate>()
                       .Sealed()
                       .NestedIn(ClassOf<Camera>::Get())
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, GUIElement, ns, "GUIElement").Parent<Behaviour>().Register() != nullptr;
    // HitTest is the only method registered for the layer; it returns the GUIElement registered
    // just above.
    ok = ok && CORVID_CLASS(image, GUILayer, ns, "GUILayer")
                       .Parent<Behaviour>()
                       .Sealed()
                       .Method<&GUILayer::HitTest>("HitTest")
                       .Register() != nullptr;
    ok = ok && CORVID_CLASS(image, HitInfo, ns, "HitInfo")
                       .Field("target", &HitInfo::target)
                       .Field("camera", &HitInfo::camera)
                       .Register() != nullptr;
    // Four of the five static fields are registered with an m_ prefix although their C++ names
    // start with s_. A lookup by name needs the registered form, such as m_LastHit for s_LastHit.
    ok = ok && CORVID_CLASS(image, SendMouseEvents, ns, "SendMouseEvents")
                       .Sealed()
                       .StaticField("s_MouseUsed", &SendMouseEvents::s_MouseUsed, kFieldPrivate)
                       .StaticField("m_LastHit", &SendMouseEvents::s_LastHit, kFieldPrivate)
                       .StaticField("m_MouseDownHit", &SendMouseEvents::s_MouseDownHit, kFieldPrivate)
                       .StaticField("m_CurrentHit", &SendMouseEvents::s_CurrentHit, kFieldPrivate)
                       .StaticField("m_Cameras", &SendMouseEvents::s_Cameras, kFieldPrivate)
                       .Method<&SendMouseEvents::DoSendMouseEvents>("DoSendMouseEvents")
                       .Method<&SendMouseEvents::SetMouseMoved>("SetMouseMoved")
                       .Register() != nullptr;
    // True only when every class above was accepted.
    return ok;
}
} // namespace OrreryEngine

#undef CAMERA_ICALL
