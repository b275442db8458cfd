/*
 * Renders a mirrored view of the scene for a water surface and puts it in the shared material. A
 * WaterTile about to be drawn reports the current camera to PlanarReflection, which creates its
 * reflection camera on first need, sets up mirrored view and clipped projection matrices, and
 * renders. The renderedCameras dictionary lets the further tiles of the same camera reuse that
 * result until LateUpdate clears it. Start must have fetched the material before the texture can
 * be handed over.
 */
#include "Scripts/Game/Effects/PlanarReflection.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Geometry.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ManagedException.h"
#include "corvid/Toolkit/Ptr.h"

#include <cmath>
#include <string>

namespace OrreryEngine
{
using effects_detail::Alive;
using effects_detail::New;

namespace
{
// Removes the excluded layer from the configured mask, so objects on it are left out of the mirror
// whatever reflectionMask says. The layer is looked up by name on each call.
int32_t ReflectionCullingMask(LayerMask mask)
{
    const int32_t excluded = LayerMask::NameToLayer(effect_names::Text(effect_names::kNamePlanarExcludedLayer));
    return water_detail::WithoutLayer(mask.m_Mask, excluded);
}

// Only a null name falls back to the default property; an empty string is used as given.
corvid::String* ReflectionPropertyName(corvid::String* configured)
{
    return configured ? configured : effect_names::Text(effect_names::kNameReflectionTexture);
}
} // namespace

void PlanarReflection::Construct()
{
    reflectionTextureProperty = effect_names::Text(effect_names::kNameReflectionTexture);
}

// Takes the material once, so a later change of the material in WaterBase does not reach this
// object. Until this has run sharedMaterial is null, which the users below test for.
void PlanarReflection::Start()
{
    WaterBase* base = GetComponentOfType<WaterBase>();
    sharedMaterial = corvid::Ptr<WaterBase>(base)->sharedMaterial;
}

// The two keywords are switched as a pair, on the Shader class and not on one material. OnDisable
// makes the opposite switch, so a change to one method needs its counterpart in the other.
void PlanarReflection::OnEnable()
{
    Shader::EnableKeyword(effect_names::Text(effect_names::kNameWaterReflective));
    Shader::DisableKeyword(effect_names::Text(effect_names::kNameWaterSimple));
}

void PlanarReflection::OnDisable()
{
    Shader::EnableKeyword(effect_names::Text(effect_names::kNameWaterSimple));
    Shader::DisableKeyword(effect_names::Text(effect_names::kNameWaterReflective));
}

// Forgetting the cameras allows each of them one new reflection. The dictionary does not exist
// until the first tile has been drawn.
void PlanarReflection::LateUpdate()
{
    if (renderedCameras)
        renderedCameras->Clear();
}

// The texture is handed over on each call, even when RenderHelpCameras found this camera already
// served. The tile itself does not matter, as the mirror plane comes from this object's own
// transform.
void PlanarReflection::WaterTileBeingRendered(Transform*, Camera* currentCam)
{
    RenderHelpCameras(currentCam);
    if (Alive(reflectionCamera) && Alive(sharedMaterial))
        sharedMaterial->SetTexture(ReflectionPropertyName(reflectionTextureProperty),
                                   reflectionCamera->get_targetTexture());
}

// A stored false means the camera is known but not yet served, true that its reflection is done.
// With nine tiles in view of one camera, the first renders and the other eight return early.
void PlanarReflection::RenderHelpCameras(Camera* currentCam)
{
    if (!renderedCameras)
        renderedCameras = corvid::Dictionary<Camera*, bool>::New();
    if (!renderedCameras->ContainsKey(currentCam))
        renderedCameras->Add(currentCam, false);
    if (renderedCameras->Get(currentCam))
        return;
    if (!Alive(reflectionCamera))
        reflectionCamera = CreateReflectionCameraFor(currentCam);
    RenderReflectionFor(currentCam, reflectionCamera);
    // Set only after the render returns, so an exception leaves the entry false and the next tile
    // tries again.
    renderedCameras->Set(currentCam, true);
}

// Looks for an object with the combined name before making one, so a camera left from earlier is
// taken up again when the field has been lost. A found object may lack a Camera, which is then
// added.
Camera* PlanarReflection::CreateReflectionCameraFor(Camera* camera)
{
    const std::string name = effects_detail::Utf8(get_gameObject()->get_name()) +
                             effect_names::kNamePlanarReflectionSeparator +
                             effects_detail::Utf8(corvid::Ptr<Camera>(camera)->get_name());
    corvid::String* text = effects_detail::Text(name.c_str());
    GameObject* object = GameObject::Find(text);
    if (!Alive(object))
    {
        corvid::ArrayOf<corvid::ReflectionType*>* types = corvid::NewArray<corvid::ReflectionType*>(1);
        types->Data()[0] = TypeOf<Camera>();
        object = New<GameObject>();
        object->ConstructWithComponents(text, types->AsArray());
    }
    Camera* reflect = object->GetComponentOfType<Camera>();
    if (!Alive(reflect))
        reflect = static_cast<Camera*>(object->AddComponent(TypeOf<Camera>()));
    reflect->set_backgroundColor(clearColor);
    reflect->set_clearFlags(reflectSkybox ? CameraClearFlags::Skybox : CameraClearFlags::SolidColor);
    // This call replaces the background colour set above with black; RenderReflectionFor puts
    // clearColor back before it renders.
    SetStandardCameraParameter(reflect, reflectionMask);
    // The texture is made once, at half the size of the camera that first needed it, and is then
    // shared with cameras of other sizes.
    if (!Alive(reflect->get_targetTexture()))
        reflect->set_targetTexture(CreateTextureFor(camera));
    return reflect;
}

void PlanarReflection::SetStandardCameraParameter(Camera* camera, LayerMask mask)
{
    corvid::Ptr<Camera> checked = camera;
    checked->set_cullingMask(ReflectionCullingMask(mask));
    checked->set_backgroundColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    // A disabled camera does not render on its own; the explicit Render call in
    // RenderReflectionFor is what draws it.
    checked->set_enabled(false);
}

RenderTexture* PlanarReflection::CreateTextureFor(Camera* camera)
{
    corvid::Ptr<Camera> checked = camera;
    const int32_t width = int32_t(std::floor(float(checked->get_pixelWidth()) * 0.5f));
    const int32_t height = int32_t(std::floor(float(checked->get_pixelHeight()) * 0.5f));
    RenderTexture* texture = RenderTexture::New(width, height, 24, 7);
    texture->set_hideFlags(kEffectHideFlags);
    return texture;
}

// Resets the camera to plain forward rendering without a depth texture. The colour and clear flags
// are only a starting point that the caller overwrites, so this must run before those settings.
void PlanarReflection::SaneCameraSettings(Camera* camera)
{
    corvid::Ptr<Camera> checked = camera;
    checked->set_depthTextureMode(DepthTextureMode::None);
    checked->set_backgroundColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
    checked->set_clearFlags(CameraClearFlags::SolidColor);
    checked->set_renderingPath(RenderingPath::Forward);
}

// Mirrors the camera in the plane through this object at right angles to its up axis, then
// renders. The order matters: view matrix first, then the clip plane in the reflection camera's
// space, then the projection built from that plane.
void PlanarReflection::RenderReflectionFor(Camera* camera, Camera* reflectCamera)
{
    if (!Alive(reflectCamera))
        return;
    // If the material does not have the texture property, nothing could show the result, so the
    // render is spared.
    if (Alive(sharedMaterial) && !sharedMaterial->HasProperty(ReflectionPropertyName(reflectionTextureProperty)))
        return;
    corvid::Ptr<Camera> cam = camera;
    reflectCamera->set_cullingMask(ReflectionCullingMask(reflectionMask));
    SaneCameraSettings(reflectCamera);
    reflectCamera->set_backgroundColor(clearColor);
    reflectCamera->set_clearFlags(reflectSkybox ? CameraClearFlags::Skybox : CameraClearFlags::SolidColor);
    if (reflectSkybox)
    {
        Skybox* sky = cam->get_gameObject()->GetComponentOfType<Skybox>();
        if (Alive(sky))
        {
            Skybox* reflectedSky = reflectCamera->get_gameObject()->GetComponentOfType<Skybox>();
            if (!Alive(reflectedSky))
                reflectedSky = static_cast<Skybox*>(reflectCamera->get_gameObject()->AddComponent(TypeOf<Skybox>()));
            reflectedSky->set_material(sky->get_material());
        }
    }
    // Mirroring reverses the winding of triangles, so without this the front faces would be culled
    // and the back faces drawn.
    GL::set_invertCulling(true);
    corvid::Ptr<Transform> reflectTransform = reflectCamera->get_transform();
    corvid::Ptr<Transform> cameraTransform = cam->get_transform();
    Vector3 euler = cameraTransform->get_eulerAngles();
    reflectTransform->set_eulerAngles(Vector3(-euler.x, euler.y, euler.z));
    reflectTransform->set_position(cameraTransform->get_position());
    corvid::Ptr<Transform> own = get_transform();
    const Vector3 position = own->get_position();
    const Vector3 normal = own->get_up();
    // The offset lifts the plane along the normal. With up (0, 1, 0), a height of 2 and an offset
    // of 0.07, d is -2.07 and the mirror lies at 2.07, so a camera at height 5 is reflected to
    // -0.86.
    const float d = -Vector3::Dot(normal, position) - clipPlaneOffset;
    const Vector4 plane(normal.x, normal.y, normal.z, d);
    const Matrix4x4 mirror = CalculateReflectionMatrix(Matrix4x4::get_zero(), plane);
    const Vector3 newPosition = mirror.MultiplyPoint(cameraTransform->get_position());
    // World points are mirrored first and then go through the camera's ordinary view.
    reflectCamera->set_worldToCameraMatrix(Matrix4x4::op_Multiply(cam->get_worldToCameraMatrix(), mirror));
    const Vector4 clipPlane = CameraSpacePlane(reflectCamera, position, normal, 1.0f);
    // Starts from the viewing camera's projection each time, so the clipping of earlier renders
    // does not add up.
    reflectCamera->set_projectionMatrix(CalculateObliqueMatrix(cam->get_projectionMatrix(), clipPlane));
    // The transform moves to the mirrored position as well, with the pitch negated: a camera
    // looking 30 degrees down gets a reflection looking 30 degrees up.
    reflectTransform->set_position(newPosition);
    euler = cameraTransform->get_eulerAngles();
    reflectTransform->set_eulerAngles(Vector3(-euler.x, euler.y, euler.z));
    try
    {
        reflectCamera->Render();
    }
    catch (const corvid::ManagedException&)
    {
        // Inverted culling is global state, so it has to be restored before the exception travels
        // on, or later drawing would be culled the wrong way.
        GL::set_invertCulling(false);
        throw;
    }
    GL::set_invertCulling(false);
}

// The first parameter is ignored; the result depends on the plane alone.
Matrix4x4 PlanarReflection::CalculateReflectionMatrix(Matrix4x4, Vector4 plane)
{
    return water_detail::ReflectionMatrix(plane);
}

Vector4 PlanarReflection::CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign)
{
    return water_detail::CameraSpacePlane(camera, position, normal, sideSign, clipPlaneOffset);
}

// Replaces the near plane of the projection with clipPlane, so that geometry behind the water
// surface is cut away. It works on a copy, and only the third row changes.
Matrix4x4 PlanarReflection::CalculateObliqueMatrix(Matrix4x4 projection, Vector4 clipPlane)
{
    // q is the view-space point that the projection takes to the far plane, at the corner on the
    // side the clip plane faces.
    const Vector4 q = Matrix4x4::op_MultiplyVector4(projection.get_inverse(),
                                                    Vector4(Sgn(clipPlane.x), Sgn(clipPlane.y), 1.0f, 1.0f));
    // Scaled so that the dot product of c and q is 2. The new third row is c minus the fourth: on
    // the clip plane c gives 0, so z = -w, the near limit, and at q it gives 2 - 1 = 1, the far
    // limit.
    const Vector4 c = clipPlane * (2.0f / Vector4::Dot(clipPlane, q));
    projection.m20 = c.x - projection.m30;
    projection.m21 = c.y - projection.m31;
    projection.m22 = c.z - projection.m32;
    projection.m23 = c.w - projection.m33;
    return projection;
}

// Zero stays zero, so a plane with no x or y part picks the middle of the far plane along that
// axis instead of a corner.
float PlanarReflection::Sgn(float a)
{
    if (a > 0.0f)
        return 1.0f;
    if (a < 0.0f)
        return -1.0f;
    return 0.0f;
}

void WaterTile::Start()
{
    AcquireComponents();
}

// Looks on the parent, or on the tile itself when it has none. Only null fields are filled, so
// references assigned beforehand are kept.
void WaterTile::AcquireComponents()
{
    corvid::Ptr<Transform> own = get_transform();
    Transform* parent = own->get_parent();
    Component* holder = Alive(parent) ? static_cast<Component*>(parent) : static_cast<Component*>(own.Get());
    if (!reflection)
        reflection = holder->GetComponentOfType<PlanarReflection>();
    if (!waterBase)
        waterBase = holder->GetComponentOfType<WaterBase>();
}

// Runs for each camera about to draw the tile. Either component may be absent, and the reflection
// is brought up to date before WaterBase is told.
void WaterTile::OnWillRenderObject()
{
    if (Alive(reflection))
        reflection->WaterTileBeingRendered(get_transform(), Camera::get_current());
    if (Alive(waterBase))
        waterBase->WaterTileBeingRendered(get_transform(), Camera::get_current());
}

void RegisterPlanarReflectionScripts(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    // RequireComponent pairs this class with a WaterBase on the same object, which Start reads
    // from. Construct is registered as the constructor and supplies the default property name.
    CORVID_CLASS(image, PlanarReflection, "", "PlanarReflection")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<WaterBase>::Get()))
        .Field("reflectionMask", &PlanarReflection::reflectionMask)
        .Field("reflectSkybox", &PlanarReflection::reflectSkybox)
        .Field("clearColor", &PlanarReflection::clearColor)
        .Field("reflectionTextureProperty", &PlanarReflection::reflectionTextureProperty)
        .Field("clipPlaneOffset", &PlanarReflection::clipPlaneOffset)
        .Field("reflectionCamera", &PlanarReflection::reflectionCamera, kFieldPrivate)
        .Field("sharedMaterial", &PlanarReflection::sharedMaterial, kFieldPrivate)
        .Field("renderedCameras", &PlanarReflection::renderedCameras, kFieldPrivate)
        .Constructor<&PlanarReflection::Construct>()
        .Method<&PlanarReflection::Start>("Start")
        .Method<&PlanarReflection::OnEnable>("OnEnable")
        .Method<&PlanarReflection::OnDisable>("OnDisable")
        .Method<&PlanarReflection::LateUpdate>("LateUpdate")
        .Method<&PlanarReflection::WaterTileBeingRendered>("WaterTileBeingRendered")
        .Method<&PlanarReflection::RenderHelpCameras>("RenderHelpCameras")
        .Method<&PlanarReflection::CreateReflectionCameraFor>("CreateReflectionCameraFor")
        .Method<&PlanarReflection::SetStandardCameraParameter>("SetStandardCameraParameter")
        .Method<&PlanarReflection::CreateTextureFor>("CreateTextureFor")
        .Method<&PlanarReflection::RenderReflectionFor>("RenderReflectionFor")
        .Method<&PlanarReflection::SaneCameraSettings>("SaneCameraSettings")
        .Method<&PlanarReflection::CalculateReflectionMatrix>("CalculateReflectionMatrix")
        .Method<&PlanarReflection::CameraSpacePlane>("CameraSpacePlane")
        .Method<&PlanarReflection::CalculateObliqueMatrix>("CalculateObliqueMatrix")
        .Method<&PlanarReflection::Sgn>("Sgn")
        .Register();
    CORVID_CLASS(image, WaterTile, "", "WaterTile")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .Field("reflection", &WaterTile::reflection)
        .Field("waterBase", &WaterTile::waterBase)
        .Method<&WaterTile::Start>("Start")
        .Method<&WaterTile::AcquireComponents>("AcquireComponents")
        .Method<&WaterTile::OnWillRenderObject>("OnWillRenderObject")
        .Register();
}
} // namespace OrreryEngine
