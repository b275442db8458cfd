/*
 * Draws water by rendering extra views of the scene just before a camera draws the surface.
 * OnWillRenderObject takes a static guard and calls RenderHelpers, which settles the mode, fetches
 * a hidden camera for each viewing camera, renders the mirrored and the see-through view into
 * textures and binds them to the shared material. Update separately scrolls the waves on that
 * material, and OnDisable destroys the textures and hidden cameras, which the next render makes
 * again. Pixel light count, culling direction and shader keywords are global, so the first two are
 * put back after use, even when a render throws. The remaining scripts set shader detail, depth
 * and displacement variants, pass on a light direction and write mesh arrays back.
 */
#include "Scripts/Game/Effects/Water.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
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

namespace water_detail
{
// Builds the identity minus twice the outer product of the normal, with -2 * w * normal as
// translation. The normal must have unit length, or the result also scales. For the plane y = 2,
// given as (0, 1, 0, -2), m11 is -1 and m13 is 4, so a point at y = 5 lands at -5 + 4 = -1,
// equally far below.
Matrix4x4 ReflectionMatrix(Vector4 plane)
{
    Matrix4x4 m;
    m.m00 = 1.0f - 2.0f * plane.x * plane.x;
    m.m01 = -2.0f * plane.x * plane.y;
    m.m02 = -2.0f * plane.x * plane.z;
    m.m03 = -2.0f * plane.w * plane.x;
    m.m10 = -2.0f * plane.y * plane.x;
    m.m11 = 1.0f - 2.0f * plane.y * plane.y;
    m.m12 = -2.0f * plane.y * plane.z;
    m.m13 = -2.0f * plane.w * plane.y;
    m.m20 = -2.0f * plane.z * plane.x;
    m.m21 = -2.0f * plane.z * plane.y;
    m.m22 = 1.0f - 2.0f * plane.z * plane.z;
    m.m23 = -2.0f * plane.w * plane.z;
    m.m30 = 0.0f;
    m.m31 = 0.0f;
    m.m32 = 0.0f;
    m.m33 = 1.0f;
    return m;
}

// Moves the point along the unflipped normal, then takes point and normal into camera space; w is
// chosen so that the plane equation is zero at the moved point. The offset therefore does not
// depend on sideSign. With an identity view, height 1, an upward normal and offset 0.07, sign 1
// gives (0, 1, 0, -1.07) and sign -1 gives (0, -1, 0, 1.07).
Vector4 CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign, float offset)
{
    const Vector3 offsetPosition = position + normal * offset;
    const Matrix4x4 m = corvid::Ptr<Camera>(camera)->get_worldToCameraMatrix();
    const Vector3 cameraPosition = m.MultiplyPoint(offsetPosition);
    const Vector3 cameraNormal = m.MultiplyVector(normal).get_normalized() * sideSign;
    return Vector4(cameraNormal.x, cameraNormal.y, cameraNormal.z, -Vector3::Dot(cameraPosition, cameraNormal));
}

void SelectModeKeywords(WaterMode mode)
{
    using namespace effect_names;
    const bool simple = mode == WaterMode::Simple;
    const bool reflective = mode == WaterMode::Reflective;
    const char* const names[3] = {kNameWaterSimple, kNameWaterReflective, kNameWaterRefractive};
    // Whatever is neither simple nor reflective counts as refractive, so one keyword is on even
    // for a value outside the enum.
    const bool on[3] = {simple, reflective, !simple && !reflective};
    for (int i = 0; i < 3; ++i)
    {
        if (on[i])
            Shader::EnableKeyword(Text(names[i]));
        else
            Shader::DisableKeyword(Text(names[i]));
    }
}

Vector4 ScrollOffsets(Vector4 speed, Vector4 scale4, double t)
{
    const float products[4] = {speed.x * scale4.x, speed.y * scale4.y, speed.z * scale4.z, speed.w * scale4.w};
    float offsets[4];
    // Dropping whole periods leaves a repeating texture looking the same and keeps the offset
    // small however long the level runs. The product with time is taken in double so that the
    // fraction survives the narrowing to float. A product of 0.5 at t = 3.4 is 1.7, whose nearest
    // integer is 2, so the offset is -0.3.
    for (int i = 0; i < 4; ++i)
        offsets[i] = float(std::remainder(double(products[i]) * t, 1.0));
    return Vector4(offsets[0], offsets[1], offsets[2], offsets[3]);
}

int32_t WithoutLayer(int32_t mask, int32_t layer)
{
    // Unsigned arithmetic keeps the shift defined for bit 31, and the mask does so for layers
    // outside 0 to 31. Mask -1 without layer 4 becomes -17.
    const uint32_t bit = uint32_t(1) << (uint32_t(layer) & 31u);
    return int32_t(uint32_t(mask) & ~bit);
}
} // namespace water_detail

namespace
{
std::string Decimal(int32_t value)
{
    return std::to_string(value);
}

Vector3 Euler(Transform* transform)
{
    return corvid::Ptr<Transform>(transform)->get_eulerAngles();
}

// The helper's render texture, made again when missing or resized.
void EnsureTexture(RenderTexture*& texture, int32_t& oldSize, int32_t size, const char* prefix, int32_t ownerId)
{
    // Both conditions matter: OnDisable clears the pointer but leaves the old size, so a matching
    // size alone does not prove that a texture exists.
    if (texture && oldSize == size)
        return;
    if (texture)
        Object::DestroyImmediate(texture, false);
    texture = RenderTexture::New(size, size, 16, 7);
    texture->set_name(effects_detail::Text((std::string(prefix) + Decimal(ownerId)).c_str()));
    texture->set_isPowerOfTwo(true);
    texture->set_hideFlags(kEffectHideFlags);
    // Remembering the size is what lets the next call keep this texture.
    oldSize = size;
}

// The helper camera of `current` in `cameras`, made with its hidden object when missing or destroyed.
Camera* EnsureHelperCamera(corvid::Dictionary<Camera*, Camera*>* cameras, Camera* current, Transform* water,
                           const char* prefix, int32_t ownerId)
{
    Camera* helper = nullptr;
    // A missing entry leaves null, and an entry may also hold a camera destroyed elsewhere; both
    // fall through to the creation below, where Set stores the new camera under the same key.
    cameras->TryGetValue(current, helper);
    if (Alive(helper))
        return helper;
    const std::string name =
        std::string(prefix) + Decimal(ownerId) + effect_names::kNameHelperSeparator + Decimal(current->GetInstanceID());
    // The Skybox is created along with the camera because UpdateCameraModes looks for one on the
    // helper to mirror the source's sky.
    corvid::ArrayOf<corvid::ReflectionType*>* types = corvid::NewArray<corvid::ReflectionType*>(2);
    types->Data()[0] = TypeOf<Camera>();
    types->Data()[1] = TypeOf<Skybox>();
    GameObject* object = New<GameObject>();
    object->ConstructWithComponents(effects_detail::Text(name.c_str()), types->AsArray());
    helper = object->GetComponentOfType<Camera>();
    // A disabled camera is not drawn by the engine on its own; it renders only through the
    // explicit Render calls in RenderHelpers.
    corvid::Ptr<Camera>(helper)->set_enabled(false);
    corvid::Ptr<Transform> helperTransform = helper->get_transform();
    // This is only a starting pose; RenderHelpers places the helper anew before each render.
    helperTransform->set_position(water->get_position());
    helperTransform->set_rotation(water->get_rotation());
    // Lens flares of the helper's view: added where the engine offers the component.
    if (corvid::ReflectionType* flare = effects_detail::EngineType("FlareLayer"))
        object->AddComponent(flare);
    object->set_hideFlags(kHelperObjectHideFlags);
    cameras->Set(current, helper);
    return helper;
}

// Walks the dictionary's slots directly and destroys the whole hidden object of each live helper,
// not just its camera component. Clearing afterwards drops the stale pointers, so the dictionary
// can be filled again.
void DestroyHelpers(corvid::Dictionary<Camera*, Camera*>* cameras)
{
    if (!cameras)
        return;
    for (int32_t i = 0; i < cameras->m_Count; ++i)
    {
        if (cameras->m_Links->Data()[2 * i] < 0)
            continue; // a removed entry
        Camera* helper = cameras->m_Values->Data()[i];
        if (Alive(helper))
            Object::DestroyImmediate(helper->get_gameObject(), false);
    }
    cameras->Clear();
}
} // namespace

// CreateWaterObjects makes either dictionary again if it finds it null, so it does not rely on
// this having run.
void Water::Construct()
{
    reflectionCameras = corvid::Dictionary<Camera*, Camera*>::New();
    refractionCameras = corvid::Dictionary<Camera*, Camera*>::New();
}

// Finds the highest mode this object can show. Missing render texture support, renderer or
// material, or an unknown tag, ends in Simple, the mode that needs no helper cameras.
WaterMode Water::FindHardwareWaterSupport()
{
    if (!SystemInfo::get_supportsRenderTextures())
        return WaterMode::Simple;
    Renderer* renderer = GetComponentOfType<Renderer>();
    if (!Alive(renderer))
        return WaterMode::Simple;
    Material* material = renderer->get_sharedMaterial();
    if (!Alive(material))
        return WaterMode::Simple;
    corvid::String* mode = material->GetTagDefault(effect_names::Text(effect_names::kNameWaterModeTag), false);
    if (effects_detail::Equals(mode, effect_names::kNameWaterModeRefractive))
        return WaterMode::Refractive;
    if (effects_detail::Equals(mode, effect_names::kNameWaterModeReflective))
        return WaterMode::Reflective;
    return WaterMode::Simple;
}

// Returns the lower of the wanted and the supported mode, which relies on the enum values rising
// with cost. Refractive (2) wanted with Reflective (1) supported gives Reflective. The supported
// mode is a stored value, so FindHardwareWaterSupport has to refresh it first.
WaterMode Water::GetWaterMode()
{
    return int32_t(hardwareWaterSupport) < int32_t(waterMode) ? hardwareWaterSupport : waterMode;
}

// Supplies what the current mode needs: nothing for Simple, the reflection pair for Reflective,
// both pairs for Refractive. A camera that is not needed comes back null. Helpers are kept per
// viewing camera, while the two textures are shared by all of them and hold the view rendered
// last.
void Water::CreateWaterObjects(Camera* currentCamera, Camera*& reflectionCamera, Camera*& refractionCamera)
{
    const WaterMode mode = GetWaterMode();
    reflectionCamera = nullptr;
    refractionCamera = nullptr;
    if (int32_t(mode) < int32_t(WaterMode::Reflective))
        return;
    if (!reflectionCameras)
        reflectionCameras = corvid::Dictionary<Camera*, Camera*>::New();
    if (!refractionCameras)
        refractionCameras = corvid::Dictionary<Camera*, Camera*>::New();
    const int32_t ownerId = GetInstanceID();
    Transform* water = get_transform();
    EnsureTexture(reflectionTexture, oldReflectionTextureSize, textureSize, effect_names::kNameReflectionTexturePrefix,
                  ownerId);
    reflectionCamera =
        EnsureHelperCamera(reflectionCameras, currentCamera, water, effect_names::kNameReflectionCameraPrefix, ownerId);
    if (int32_t(mode) < int32_t(WaterMode::Refractive))
        return;
    EnsureTexture(refractionTexture, oldRefractionTextureSize, textureSize, effect_names::kNameRefractionTexturePrefix,
                  ownerId);
    refractionCamera =
        EnsureHelperCamera(refractionCameras, currentCamera, water, effect_names::kNameRefractionCameraPrefix, ownerId);
}

void Water::UpdateCameraModes(Camera* source, Camera* destination)
{
    // RenderHelpers passes null for a helper that the mode does not use, so this return is a
    // normal path.
    if (!Alive(destination))
        return;
    corvid::Ptr<Camera> src = source;
    destination->set_clearFlags(src->get_clearFlags());
    destination->set_backgroundColor(src->get_backgroundColor());
    if (src->get_clearFlags() == CameraClearFlags::Skybox)
    {
        Skybox* sky = src->GetComponentOfType<Skybox>();
        Skybox* destinationSky = destination->GetComponentOfType<Skybox>();
        if (Alive(destinationSky))
        {
            // A source that clears to the skybox without a component or material of its own must
            // not leave the helper showing a sky copied earlier.
            if (!Alive(sky) || !Alive(sky->get_material()))
                destinationSky->set_enabled(false);
            else
            {
                destinationSky->set_enabled(true);
                destinationSky->set_material(sky->get_material());
            }
        }
    }
    destination->set_farClipPlane(src->get_farClipPlane());
    destination->set_nearClipPlane(src->get_nearClipPlane());
    destination->set_orthographic(src->get_orthographic());
    destination->set_fieldOfView(src->get_fieldOfView());
    destination->set_aspect(src->get_aspect());
    destination->set_orthographicSize(src->get_orthographicSize());
}

// Overwrites every element, so the matrix passed in needs no particular content.
void Water::CalculateReflectionMatrix(Matrix4x4& reflectionMat, Vector4 plane)
{
    reflectionMat = water_detail::ReflectionMatrix(plane);
}

Vector4 Water::CameraSpacePlane(Camera* camera, Vector3 position, Vector3 normal, float sideSign)
{
    return water_detail::CameraSpacePlane(camera, position, normal, sideSign, clipPlaneOffset);
}

// Runs the helper renders for the current camera if this component, its renderer and its material
// are usable. The guard and the light count are restored on both the normal and the failing path.
void Water::OnWillRenderObject()
{
    if (!get_enabled())
        return;
    Renderer* renderer = GetComponentOfType<Renderer>();
    if (!Alive(renderer) || !Alive(renderer->get_sharedMaterial()) || !renderer->get_enabled())
        return;
    Camera* camera = Camera::get_current();
    if (!Alive(camera))
        return;
    // The flag is static, so while one water renders its helpers, other waters seen by those
    // helpers return here as well. Without it two waters could trigger each other endlessly.
    if (insideWater)
        return;
    insideWater = true;
    // Read before the try block because RenderHelpers may already have set the count to zero when
    // it throws. On success RenderHelpers puts the count back itself.
    const int32_t oldPixelLightCount = QualitySettings::get_pixelLightCount();
    try
    {
        RenderHelpers(camera, renderer);
    }
    catch (const corvid::ManagedException&)
    {
        // A failed helper render must not leave every water switched off for good.
        if (disablePixelLights)
            QualitySettings::set_pixelLightCount(oldPixelLightCount);
        insideWater = false;
        // Passed on after the clean-up, so the caller still learns of the failure.
        throw;
    }
    insideWater = false;
}

// Prepares helpers and camera settings, renders reflection and then refraction as the mode asks,
// and finally selects the keywords for the surface about to be drawn. Must run under the guard set
// by OnWillRenderObject, which also restores the light count if a render throws.
void Water::RenderHelpers(Camera* camera, Renderer* renderer)
{
    // Refreshed before every render, so a changed material or shader tag takes effect and
    // GetWaterMode sees a current limit.
    hardwareWaterSupport = FindHardwareWaterSupport();
    const WaterMode mode = GetWaterMode();
    Camera* reflectionCamera = nullptr;
    Camera* refractionCamera = nullptr;
    CreateWaterObjects(camera, reflectionCamera, refractionCamera);
    corvid::Ptr<Transform> water = get_transform();
    const Vector3 position = water->get_position();
    const Vector3 normal = water->get_up();
    const int32_t oldPixelLightCount = QualitySettings::get_pixelLightCount();
    if (disablePixelLights)
        QualitySettings::set_pixelLightCount(0);
    UpdateCameraModes(camera, reflectionCamera);
    UpdateCameraModes(camera, refractionCamera);
    Material* material = renderer->get_sharedMaterial();
    if (int32_t(mode) >= int32_t(WaterMode::Reflective))
    {
        corvid::Ptr<Camera> reflection = reflectionCamera;
        // Subtracting the offset raises the mirror plane along the normal by that amount. For
        // water at height 1 with offset 0.07, d is -1.07, and a camera at height 5 is mirrored to
        // -5 + 2.14 = -2.86.
        const float d = -Vector3::Dot(normal, position) - clipPlaneOffset;
        const Vector4 plane(normal.x, normal.y, normal.z, d);
        Matrix4x4 mirror = Matrix4x4::get_zero();
        CalculateReflectionMatrix(mirror, plane);
        const Vector3 oldPosition = corvid::Ptr<Transform>(camera->get_transform())->get_position();
        const Vector3 newPosition = mirror.MultiplyPoint(oldPosition);
        // The mirror stands on the right, so world points are reflected first and then seen
        // through the viewing camera. This must come before the clip plane below, which is
        // computed from the helper's view matrix.
        reflection->set_worldToCameraMatrix(Matrix4x4::op_Multiply(camera->get_worldToCameraMatrix(), mirror));
        // Sign 1 keeps the side the normal points to, so geometry under the surface does not show
        // up in the reflection.
        const Vector4 clipPlane = CameraSpacePlane(reflection.Get(), position, normal, 1.0f);
        // The near plane of the viewing camera's projection is tilted onto the water plane, which
        // clips there without extra shader work.
        reflection->set_projectionMatrix(camera->CalculateObliqueMatrix(clipPlane));
        reflection->set_cullingMask(water_detail::WithoutLayer(reflectLayers.m_Mask, kWaterLayer));
        reflection->set_targetTexture(reflectionTexture);
        const bool oldCulling = GL::get_invertCulling();
        // Mirroring reverses the winding of triangles, so front and back faces would swap.
        // Toggling instead of setting true also works when culling is already inverted.
        GL::set_invertCulling(!oldCulling);
        corvid::Ptr<Transform> helperTransform = reflection->get_transform();
        helperTransform->set_position(newPosition);
        const Vector3 euler = Euler(camera->get_transform());
        // Negating the pitch turns a camera looking down by 30 degrees into one looking up by 30,
        // as a level surface mirrors it.
        helperTransform->set_eulerAngles(Vector3(-euler.x, euler.y, euler.z));
        try
        {
            reflection->Render();
        }
        catch (const corvid::ManagedException&)
        {
            // Culling direction is global; left inverted, it would swap the faces of everything
            // drawn later. The light count is left to the catch in OnWillRenderObject.
            GL::set_invertCulling(oldCulling);
            throw;
        }
        helperTransform->set_position(oldPosition);
        GL::set_invertCulling(oldCulling);
        material->SetTexture(effect_names::Text(effect_names::kNameReflectionTexture), reflectionTexture);
    }
    if (int32_t(mode) >= int32_t(WaterMode::Refractive))
    {
        corvid::Ptr<Camera> refraction = refractionCamera;
        // Refraction looks straight through the surface, so the view is used unmirrored and
        // culling needs no change. It is set before the clip plane, which reads it back from the
        // helper.
        refraction->set_worldToCameraMatrix(camera->get_worldToCameraMatrix());
        // Sign -1 keeps the side below. The offset still points along the normal, so with water at
        // height 1 and offset 0.07 everything under 1.07 is kept, a thin strip above the surface
        // included.
        const Vector4 clipPlane = CameraSpacePlane(refraction.Get(), position, normal, -1.0f);
        refraction->set_projectionMatrix(camera->CalculateObliqueMatrix(clipPlane));
        refraction->set_cullingMask(water_detail::WithoutLayer(refractLayers.m_Mask, kWaterLayer));
        refraction->set_targetTexture(refractionTexture);
        corvid::Ptr<Transform> helperTransform = refraction->get_transform();
        corvid::Ptr<Transform> cameraTransform = camera->get_transform();
        helperTransform->set_position(cameraTransform->get_position());
        helperTransform->set_rotation(cameraTransform->get_rotation());
        refraction->Render();
        material->SetTexture(effect_names::Text(effect_names::kNameRefractionTexture), refractionTexture);
    }
    // Restored only after both helper renders, since both are meant to run with the reduced count.
    if (disablePixelLights)
        QualitySettings::set_pixelLightCount(oldPixelLightCount);
    water_detail::SelectModeKeywords(mode);
}

// Recomputes the wave scale and scroll offsets from the material's own speed and scale. It derives
// them from the time since the level loaded rather than adding up steps, so frame rate and skipped
// frames cause no drift.
void Water::Update()
{
    Renderer* renderer = GetComponentOfType<Renderer>();
    if (!Alive(renderer))
        return;
    Material* material = renderer->get_sharedMaterial();
    if (!Alive(material))
        return;
    const Vector4 speed = material->GetVector(effect_names::Text(effect_names::kNameWaveSpeed));
    const float scale = material->GetFloat(effect_names::Text(effect_names::kNameWaveScale));
    // The second pair of components gets smaller factors, so a scale of 0.1 yields (0.1, 0.1,
    // 0.04, 0.045) and the two layers do not move in step.
    const Vector4 scale4(scale, scale, scale * 0.4f, scale * 0.45f);
    // Time is slowed twentyfold: 60 seconds give t = 3.
    const double t = double(Time::get_timeSinceLevelLoad()) / 20.0;
    material->SetVector(effect_names::Text(effect_names::kNameWaveOffset),
                        water_detail::ScrollOffsets(speed, scale4, t));
    material->SetVector(effect_names::Text(effect_names::kNameWaveScale4), scale4);
}

// Frees all that CreateWaterObjects made. Null texture pointers and emptied dictionaries are the
// state from which the next render rebuilds everything.
void Water::OnDisable()
{
    if (reflectionTexture)
    {
        Object::DestroyImmediate(reflectionTexture, false);
        reflectionTexture = nullptr;
    }
    if (refractionTexture)
    {
        Object::DestroyImmediate(refractionTexture, false);
        refractionTexture = nullptr;
    }
    DestroyHelpers(reflectionCameras);
    DestroyHelpers(refractionCameras);
}

// Applies quality and depth settings. It dereferences the shared material without a check, so
// callers have to test it first, as Update does.
void WaterBase::UpdateShader()
{
    // High gives 501, Medium 301 and anything lower 201. The limit is set on the shader, so it
    // affects every material that uses it.
    const int32_t lod = int32_t(waterQuality) >= 2 ? 501 : (int32_t(waterQuality) == 1 ? 301 : 201);
    corvid::Ptr<Material>(sharedMaterial)->get_shader()->set_maximumLOD(lod);
    // This clears the field itself, so the depth variant stays off, also for
    // WaterTileBeingRendered, until something sets the field again.
    if (!SystemInfo::SupportsRenderTextureFormat(1))
        useDepthTexture = false;
    using namespace effect_names;
    // The two keywords are switched as a pair so that exactly one is on. The depth bit is added
    // with an OR, which keeps other depth modes the main camera already has.
    if (useDepthTexture)
    {
        Shader::EnableKeyword(Text(kNameWaterDepthOn));
        Shader::DisableKeyword(Text(kNameWaterDepthOff));
        Camera* main = Camera::get_main();
        if (Alive(main))
            main->set_depthTextureMode(DepthTextureMode(int32_t(main->get_depthTextureMode()) | 1));
    }
    else
    {
        Shader::EnableKeyword(Text(kNameWaterDepthOff));
        Shader::DisableKeyword(Text(kNameWaterDepthOn));
    }
}

// UpdateShader covers only the main camera; this requests the depth texture for whichever camera
// is drawing a tile.
void WaterBase::WaterTileBeingRendered(Transform*, Camera* camera)
{
    if (Alive(camera) && useDepthTexture)
        camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));
}

// Runs every frame, so changes to quality or the depth setting apply without an explicit call.
void WaterBase::Update()
{
    if (Alive(sharedMaterial))
        UpdateShader();
}

void SpecularLighting::Start()
{
    waterBase = GetComponentOfType<WaterBase>();
}

void SpecularLighting::Update()
{
    // Looks the component up again if it was replaced or destroyed, or if Start has not run.
    if (!Alive(waterBase))
        waterBase = GetComponentOfType<WaterBase>();
    if (Alive(specularLight) && Alive(waterBase) && Alive(waterBase->sharedMaterial))
    {
        const Vector3 forward = specularLight->get_forward();
        // A w of 0 marks the vector as a direction rather than a position.
        waterBase->sharedMaterial->SetVector(effect_names::Text(effect_names::kNameSpecularDirection),
                                             Vector4(forward.x, forward.y, forward.z, 0.0f));
    }
}

// Brings the keywords in line with the enabled state at once. Running OnEnable again later does no
// harm, as it sets the same two keywords.
void Displace::Awake()
{
    if (get_enabled())
        OnEnable();
    else
        OnDisable();
}

// The keywords are global, so the component that switched last decides for all water. OnDisable
// makes the opposite switch, and each enables one keyword and disables the other so that the pair
// stays exclusive.
void Displace::OnEnable()
{
    Shader::EnableKeyword(effect_names::Text(effect_names::kNameWaterDisplaceOn));
    Shader::DisableKeyword(effect_names::Text(effect_names::kNameWaterDisplaceOff));
}

void Displace::OnDisable()
{
    Shader::EnableKeyword(effect_names::Text(effect_names::kNameWaterDisplaceOff));
    Shader::DisableKeyword(effect_names::Text(effect_names::kNameWaterDisplaceOn));
}

// Takes the arrays from the mesh once; edits made to them afterwards are written to the mesh by
// Update. The source is read right away, so it must be a usable mesh.
void MeshContainer::Construct(Mesh* source)
{
    mesh = source;
    corvid::Ptr<Mesh> checked = source;
    vertices = checked->get_vertices();
    normals = checked->get_normals();
}

// Positions are written first because a mesh expects its normals to match its vertex count.
void MeshContainer::Update()
{
    corvid::Ptr<Mesh> checked = mesh;
    checked->set_vertices(vertices);
    checked->set_normals(normals);
}

// Registers the enums before the classes whose fields use them, and Displace before
// GerstnerDisplace, which names it as parent. RenderHelpers, CreateWaterObjects and
// CalculateReflectionMatrix are not listed, so they are not published through this table.
void RegisterWaterScripts(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, WaterMode, "", "WaterMode")
        .EnumValue("Simple", WaterMode::Simple)
        .EnumValue("Reflective", WaterMode::Reflective)
        .EnumValue("Refractive", WaterMode::Refractive)
        .Register();
    CORVID_CLASS(image, WaterQuality, "", "WaterQuality")
        .EnumValue("Low", WaterQuality::Low)
        .EnumValue("Medium", WaterQuality::Medium)
        .EnumValue("High", WaterQuality::High)
        .Register();
    CORVID_CLASS(image, Water, "", "Water")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .Field("waterMode", &Water::waterMode)
        .Field("disablePixelLights", &Water::disablePixelLights)
        .Field("textureSize", &Water::textureSize)
        .Field("clipPlaneOffset", &Water::clipPlaneOffset)
        .Field("reflectLayers", &Water::reflectLayers)
        .Field("refractLayers", &Water::refractLayers)
        .Field("reflectionCameras", &Water::reflectionCameras, kFieldPrivate)
        .Field("refractionCameras", &Water::refractionCameras, kFieldPrivate)
        .Field("reflectionTexture", &Water::reflectionTexture, kFieldPrivate)
        .Field("refractionTexture", &Water::refractionTexture, kFieldPrivate)
        .Field("hardwareWaterSupport", &Water::hardwareWaterSupport, kFieldPrivate)
        .Field("oldReflectionTextureSize", &Water::oldReflectionTextureSize, kFieldPrivate)
        .Field("oldRefractionTextureSize", &Water::oldRefractionTextureSize, kFieldPrivate)
        .StaticField("insideWater", &Water::insideWater, kFieldPrivate)
        .Constructor<&Water::Construct>()
        .Method<&Water::OnWillRenderObject>("OnWillRenderObject")
        .Method<&Water::Update>("Update")
        .Method<&Water::OnDisable>("OnDisable")
        .Method<&Water::FindHardwareWaterSupport>("FindHardwareWaterSupport")
        .Method<&Water::GetWaterMode>("GetWaterMode")
        .Method<&Water::UpdateCameraModes>("UpdateCameraModes")
        .Method<&Water::CameraSpacePlane>("CameraSpacePlane")
        .Register();
    CORVID_CLASS(image, WaterBase, "", "WaterBase")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .Field("sharedMaterial", &WaterBase::sharedMaterial)
        .Field("waterQuality", &WaterBase::waterQuality)
        .Field("useDepthTexture", &WaterBase::useDepthTexture)
        .Method<&WaterBase::UpdateShader>("UpdateShader")
        .Method<&WaterBase::WaterTileBeingRendered>("WaterTileBeingRendered")
        .Method<&WaterBase::Update>("Update")
        .Register();
    CORVID_CLASS(image, SpecularLighting, "", "SpecularLighting")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<WaterBase>::Get()))
        .Field("specularLight", &SpecularLighting::specularLight)
        .Field("waterBase", &SpecularLighting::waterBase, kFieldPrivate)
        .Method<&SpecularLighting::Start>("Start")
        .Method<&SpecularLighting::Update>("Update")
        .Register();
    CORVID_CLASS(image, Displace, "", "Displace")
        .Parent<MonoBehaviour>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<WaterBase>::Get()))
        .Method<&Displace::Awake>("Awake")
        .Method<&Displace::OnEnable>("OnEnable")
        .Method<&Displace::OnDisable>("OnDisable")
        .Register();
    // Lists no methods of its own; Awake, OnEnable and OnDisable come from the Displace parent.
    CORVID_CLASS(image, GerstnerDisplace, "", "GerstnerDisplace")
        .Parent<Displace>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<WaterBase>::Get()))
        .Register();
    CORVID_CLASS(image, MeshContainer, "", "MeshContainer")
        .Field("mesh", &MeshContainer::mesh)
        .Field("vertices", &MeshContainer::vertices)
        .Field("normals", &MeshContainer::normals)
        .Constructor<&MeshContainer::Construct>()
        .Method<&MeshContainer::Update>("Update")
        .Register();
}
} // namespace OrreryEngine
