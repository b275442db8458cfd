/*
 * Works out how the camera moved since the last remembered view and smears the image along that
 * motion. OnRenderImage drives each frame: it sizes the velocity and tile textures, computes the
 * current view-projection, hands it to the material with the previous one, fills the velocity
 * buffer and picks the passes for the filter. Remember overwrites the previous view with the
 * current one, so in a normal frame it runs after the old values have been used. A hidden second
 * camera draws the excluded layers into the velocity buffer.
 */
#include "Scripts/Game/Effects/CameraMotionBlur.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

#include <string>

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::Alive;

namespace
{
// Asked for first; the fallback below serves when SystemInfo reports this format as unsupported.
constexpr int32_t kVelocityFormat = 13;
constexpr int32_t kVelocityFallbackFormat = 2;
constexpr int32_t kFilterPoint = 0;

// Pass numbers of the main shader.
constexpr int32_t kPassVelocity = 0;
constexpr int32_t kPassDebug = 1;
constexpr int32_t kPassTileMax = 2;
// Reads the tile maxima, so it runs after pass 2 and before either gather pass.
constexpr int32_t kPassNeighbourMax = 3;
constexpr int32_t kPassGather = 4;
constexpr int32_t kPassPerPixel = 5;
constexpr int32_t kPassScreenVector = 6;
constexpr int32_t kPassGatherDisc = 7;

// Objects that are not alive are skipped, so OnDisable can pass materials that were never made.
// The immediate form is needed because the component also runs in edit mode.
void DestroyImmediately(Object* object)
{
    if (Alive(object))
        Object::DestroyImmediate(object, false);
}

// The lookup is repeated only while the field is null.
Camera* FindCamera(CameraMotionBlur* blur)
{
    if (blur->cachedCamera == nullptr)
        blur->cachedCamera = blur->GetComponentOfType<Camera>();
    return blur->cachedCamera;
}
} // namespace

void CameraMotionBlur::Start()
{
    CheckResources();
    FindCamera(this);
    activeLastFrame = corvid::Ptr<GameObject>(get_gameObject())->get_activeInHierarchy();
    CalculateViewProjection();
    Remember();
    // Cleared again so that the first rendered frame counts as a return from inactivity and takes
    // its own view as the previous one.
    activeLastFrame = false;
}

void CameraMotionBlur::OnEnable()
{
    corvid::Ptr<Camera> camera = FindCamera(this);
    // Adds the depth flag and keeps the modes already requested on the camera.
    camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));
}

void CameraMotionBlur::OnDisable()
{
    DestroyImmediately(motionBlurMaterial);
    // With the fields null, CheckResources starts from no material and GetTmpCam looks for its
    // object again after the component is re-enabled.
    motionBlurMaterial = nullptr;
    DestroyImmediately(computeMotionBlurMaterial);
    computeMotionBlurMaterial = nullptr;
    DestroyImmediately(excludeCameraObject);
    excludeCameraObject = nullptr;
}

bool CameraMotionBlur::CheckResources()
{
    CheckSupportDepthHDR(true, true);
    motionBlurMaterial = CheckShaderAndCreateMaterial(motionBlurShader, motionBlurMaterial);
    // Made only when its filter is chosen and supported. FinishCheck does not depend on it,
    // because OnRenderImage falls back to the ordinary gather when it is null.
    if (dx11Supported && filter == int32_t(MotionBlurFilter::TileGatherCompute))
        computeMotionBlurMaterial = CheckShaderAndCreateMaterial(computeMotionBlurShader, computeMotionBlurMaterial);
    return FinishCheck(motionBlurMaterial != nullptr);
}

void CameraMotionBlur::CalculateViewProjection()
{
    corvid::Ptr<Camera> camera = FindCamera(this);
    // World space to clip space: the view matrix applies first, then the projection.
    // GetGPUProjectionMatrix adapts the projection to the graphics API, and true says that the
    // target is a render texture.
    viewProjection =
        GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) * camera->get_worldToCameraMatrix();
}

void CameraMotionBlur::Remember()
{
    // Copies the stored matrix, so CalculateViewProjection must already have run for this view;
    // the values below are read directly from the transform and serve ScreenBlurVector.
    previousViewProjection = viewProjection;
    corvid::Ptr<Transform> transform = get_transform();
    previousForward = transform->get_forward();
    previousUp = transform->get_up();
    previousPosition = transform->get_position();
}

void CameraMotionBlur::StartFrame()
{
    // Moves the remembered position three quarters of the way to the current one, which shortens
    // the step to blur: from (0, 0, 4) to (0, 0, 8) it becomes (0, 0, 7), a step of 1 instead of
    // 4.
    previousPosition = Vector3::Slerp(previousPosition, corvid::Ptr<Transform>(get_transform())->get_position(), 0.75f);
}

Camera* CameraMotionBlur::GetTmpCam()
{
    corvid::Ptr<Camera> camera = FindCamera(this);
    if (excludeCameraObject == nullptr)
    {
        // The name contains this camera's name, so an object left under it is taken up again, and
        // cameras with different names get separate objects.
        const std::string name = std::string(effect_names::kNameMotionBlurExcludePrefix) +
                                 effects_detail::Utf8(camera->get_name()) + effect_names::kNameMotionBlurExcludeSuffix;
        corvid::String* text = Text(name.c_str());
        GameObject* found = GameObject::Find(text);
        if (found == nullptr)
        {
            corvid::ArrayOf<corvid::ReflectionType*>* types = corvid::NewArray<corvid::ReflectionType*>(1);
            // The object is created with a Camera attached, which the GetComponentOfType call
            // below relies on.
            types->Data()[0] = TypeOf<Camera>();
            found = effects_detail::New<GameObject>();
            found->ConstructWithComponents(text, types->AsArray());
        }
        excludeCameraObject = found;
    }
    corvid::Ptr<GameObject> object = excludeCameraObject;
    object->set_hideFlags(kEffectHideFlags);
    corvid::Ptr<Transform> real = get_transform();
    corvid::Ptr<Transform> hidden = object->get_transform();
    hidden->set_position(real->get_position());
    hidden->set_rotation(real->get_rotation());
    hidden->set_localScale(real->get_localScale());
    corvid::Ptr<Camera> copy = object->GetComponentOfType<Camera>();
    // CopyFrom comes first, since it would overwrite the settings below. Being disabled, the copy
    // draws only when RenderWithShader is called, and clearing nothing keeps the velocities
    // already in the target.
    copy->CopyFrom(camera.Get());
    copy->set_enabled(false);
    copy->set_depthTextureMode(DepthTextureMode::None);
    copy->set_clearFlags(CameraClearFlags::Nothing);
    return copy.Get();
}

Vector4 CameraMotionBlur::ScreenBlurVector(int32_t width)
{
    corvid::Ptr<Camera> camera = FindCamera(this);
    const float fov = camera->get_fieldOfView();
    // x and y swap places and z goes to w: the default motion (1, 1, 1) at a 60 degree field of
    // view gives (30, 30, 0, 30).
    if (previewMode)
        return Vector4(previewMotion.y, previewMotion.x, 0.0f, previewMotion.z) * 0.5f * fov;
    corvid::Ptr<Transform> transform = get_transform();
    const Vector3 up = transform->get_up();
    const Vector3 forward = transform->get_forward();
    const float W = float(width);
    // 1 when the camera is upright, 0 when its up axis is level; it shares the turn out between
    // the y and z components below.
    const float u = Vector3::Dot(up, Vector3(0.0f, 1.0f, 0.0f));
    const Vector3 d = Vector3::op_Subtraction(previousPosition, transform->get_position());
    // The angle as a part of the field of view, scaled to the width and then by 0.75: 3 degrees
    // out of 60 at a width of 1920 gives 3 / 60 * 1920 * 0.75 = 72.
    const float roll = Vector3::Angle(up, previousUp) / fov * W * 0.75f;
    const float turn = Vector3::Angle(forward, previousForward) / fov * W * 0.75f;
    Vector4 vector(rotationWeight * roll, rotationWeight * u * turn, rotationWeight * (1.0f - u) * turn, 0.0f);
    // Skipped at the default translationWeight of 0, so w stays 0 and only rotation blurs. d
    // points back to the previous position: with 0.1 of forward movement left in it, weight 1 and
    // a width of 1920, w is -96.
    if (Vector3::Magnitude(d) > Mathf::Epsilon && translationWeight > Mathf::Epsilon)
    {
        vector.w = translationWeight * Vector3::Dot(forward, d) * W * 0.5f;
        vector.x += translationWeight * Vector3::Dot(up, d) * W * 0.5f;
        vector.y += translationWeight * Vector3::Dot(transform->get_right(), d) * W * 0.5f;
    }
    return vector;
}

void CameraMotionBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    // Must come before ScreenBlurVector, which measures movement from the position changed here;
    // the other filters work from the matrices.
    if (filter == int32_t(MotionBlurFilter::ScreenVector))
        StartFrame();
    corvid::Ptr<RenderTexture> frame = source;
    const int32_t format =
        SystemInfo::SupportsRenderTextureFormat(kVelocityFormat) ? kVelocityFormat : kVelocityFallbackFormat;
    // A divider below 1 would divide by zero: it counts as 1.
    const int32_t divider = Divider();
    // Rounded up so that a partial last column still gets a texel: a width of 1921 with divider 2
    // gives 961.
    const int32_t vw = divRoundUp(frame->get_width(), divider);
    const int32_t vh = divRoundUp(frame->get_height(), divider);
    RenderTexture* velocity = RenderTexture::GetTemporaryWithFormat(vw, vh, 0, format);

    // Written back to the field, so the limited value outlasts the frame. The floor of 2 also
    // keeps r from being 0 in the divisions below.
    velocityLimit = Mathf::Max(2.0f, velocityLimit);
    const bool fallback =
        filter == int32_t(MotionBlurFilter::TileGatherCompute) && computeMotionBlurMaterial == nullptr;
    // Only the gathers of the main shader are held to RadiusLimit; the compute filter is too when
    // it falls back to them.
    if (filter == int32_t(MotionBlurFilter::TileGather) || filter == int32_t(MotionBlurFilter::TileGatherDisc) ||
        fallback)
        velocityLimit = Mathf::Min(velocityLimit, RadiusLimit);
    const int32_t r = int32_t(velocityLimit);
    const int32_t tw = divRoundUp(vw, r);
    const int32_t th = divRoundUp(vh, r);
    // Whole-number division, so R can come out below r: vw 1001 with r 8 gives tw 126 and R 7. R,
    // not velocityLimit, is what the materials receive as the maximum.
    const float R = float(vw / tw);
    RenderTexture* tileMax = RenderTexture::GetTemporaryWithFormat(tw, th, 0, format);
    RenderTexture* neighbourMax = RenderTexture::GetTemporaryWithFormat(tw, th, 0, format);

    // Point filtering keeps the velocities of neighbouring texels from being mixed into motions
    // that neither has.
    for (RenderTexture* texture : {velocity, tileMax, neighbourMax})
        corvid::Ptr<RenderTexture>(texture)->set_filterMode(kFilterPoint);
    if (Alive(jitterNoise))
        jitterNoise->set_filterMode(kFilterPoint);
    // Samples beyond an edge repeat the border instead of bringing in pixels from the opposite
    // side.
    for (RenderTexture* texture : {source, velocity, neighbourMax, tileMax})
        corvid::Ptr<RenderTexture>(texture)->set_wrapMode(int32_t(TextureWrapMode::Clamp));

    CalculateViewProjection();
    const bool active = corvid::Ptr<GameObject>(get_gameObject())->get_activeInHierarchy();
    // The remembered view may be old after a pause. Taking the current one makes both matrices
    // equal, so this frame shows no motion.
    if (active && !activeLastFrame)
        Remember();
    activeLastFrame = active;

    const Matrix4x4 inverse = Matrix4x4::Inverse(viewProjection);
    corvid::Ptr<Material> material = motionBlurMaterial;
    corvid::String* previousName = Text(effect_names::kNameMotionPrevViewProj);
    corvid::String* combinedName = Text(effect_names::kNameMotionCombined);
    material->SetMatrix(Text(effect_names::kNameMotionInvViewProj), inverse);
    material->SetMatrix(previousName, previousViewProjection);
    // Takes a current clip position back to world space and on to its place in the previous view
    // in one multiplication.
    material->SetMatrix(combinedName, previousViewProjection * inverse);
    material->SetFloat(Text(effect_names::kNameMotionMaxVelocity), R);
    material->SetFloat(Text(effect_names::kNameMotionMaxRadius), R);
    material->SetFloat(Text(effect_names::kNameMotionMinVelocity), velocityThreshold);
    material->SetFloat(Text(effect_names::kNameMotionVelocityScale), velocityGain);
    material->SetFloat(Text(effect_names::kNameMotionJitter), jitterAmount);
    material->SetTexture(Text(effect_names::kNameMotionNoise), jitterNoise);
    material->SetTexture(Text(effect_names::kNameMotionVelocity), velocity);
    material->SetTexture(Text(effect_names::kNameMotionNeighbourMax), neighbourMax);
    material->SetTexture(Text(effect_names::kNameMotionTileMax), tileMax);

    corvid::Ptr<Camera> camera = FindCamera(this);
    if (previewMode)
    {
        const Matrix4x4 view = camera->get_worldToCameraMatrix();
        Matrix4x4 offset;
        offset.SetTRS(previewMotion * 0.3333f, Quaternion::get_identity(), Vector3::get_one());
        // The offset stands between view and projection, so it shifts in camera space, by a third
        // of previewMotion. Both matrices that depend on the previous view must then be sent
        // again, before the velocity pass.
        previousViewProjection = GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) * offset * view;
        material->SetMatrix(previousName, previousViewProjection);
        material->SetMatrix(combinedName, previousViewProjection * inverse);
    }

    if (filter == int32_t(MotionBlurFilter::ScreenVector))
    {
        material->SetVector(Text(effect_names::kNameMotionBlurDirection), ScreenBlurVector(frame->get_width()));
    }
    else
    {
        Graphics::BlitMaterialPass(source, velocity, motionBlurMaterial, kPassVelocity);
        // A mask of 0 excludes nothing and avoids the extra camera. Otherwise the layers are drawn
        // over the velocities just written, so this must follow the blit.
        if (excludedLayers.get_value() != 0)
        {
            Camera* hidden = GetTmpCam();
            if (Alive(hidden) && Alive(velocityClearShader) &&
                corvid::Ptr<Shader>(velocityClearShader)->get_isSupported())
            {
                hidden->set_targetTexture(velocity);
                hidden->set_cullingMask(excludedLayers.get_value());
                hidden->RenderWithShader(velocityClearShader, Text(""));
            }
        }
    }

    // The old view has been used by now and may be replaced. The frame number limits this to once
    // per frame, and preview mode skips it.
    if (!previewMode && Time::get_frameCount() != rememberedFrame)
    {
        rememberedFrame = Time::get_frameCount();
        Remember();
    }
    frame->set_filterMode(effects_detail::kFilterBilinear);

    // The floor keeps a depthSoftness of 0 from reaching the shaders.
    const float softness = Mathf::Max(0.00025f, depthSoftness);
    // Checked first, so the debug view replaces the result of whichever filter is set.
    if (debugVelocity)
    {
        material->SetFloat(Text(effect_names::kNameMotionDebugScale), debugVelocityScale);
        Graphics::BlitMaterialPass(velocity, destination, motionBlurMaterial, kPassDebug);
    }
    else if (filter == int32_t(MotionBlurFilter::TileGatherCompute) && !fallback)
    {
        corvid::Ptr<Material> compute = computeMotionBlurMaterial;
        compute->SetFloat(Text(effect_names::kNameMotionComputeMinVelocity), velocityThreshold);
        compute->SetFloat(Text(effect_names::kNameMotionComputeVelocityScale), velocityGain);
        compute->SetFloat(Text(effect_names::kNameMotionComputeJitter), jitterAmount);
        compute->SetTexture(Text(effect_names::kNameMotionComputeNoise), jitterNoise);
        compute->SetTexture(Text(effect_names::kNameMotionComputeVelocity), velocity);
        compute->SetTexture(Text(effect_names::kNameMotionComputeNeighbourMax), neighbourMax);
        compute->SetFloat(Text(effect_names::kNameMotionComputeSoftDepth), softness);
        compute->SetFloat(Text(effect_names::kNameMotionComputeMaxRadius), R);
        // The order matters: each pass fills the texture that the next one reads, and the image is
        // drawn last.
        Graphics::BlitMaterialPass(velocity, tileMax, computeMotionBlurMaterial, 0);
        Graphics::BlitMaterialPass(tileMax, neighbourMax, computeMotionBlurMaterial, 1);
        Graphics::BlitMaterialPass(source, destination, computeMotionBlurMaterial, 2);
    }
    else if (filter == int32_t(MotionBlurFilter::TileGather) || filter == int32_t(MotionBlurFilter::TileGatherDisc) ||
             fallback)
    {
        material->SetFloat(Text(effect_names::kNameMotionSoftDepth), softness);
        Graphics::BlitMaterialPass(velocity, tileMax, motionBlurMaterial, kPassTileMax);
        Graphics::BlitMaterialPass(tileMax, neighbourMax, motionBlurMaterial, kPassNeighbourMax);
        Graphics::BlitMaterialPass(source, destination, motionBlurMaterial,
                                   filter == int32_t(MotionBlurFilter::TileGatherDisc) ? kPassGatherDisc : kPassGather);
    }
    else if (filter == int32_t(MotionBlurFilter::ScreenVector))
    {
        Graphics::BlitMaterialPass(source, destination, motionBlurMaterial, kPassScreenVector);
    }
    else
    {
        // Reached for PerPixel and for filter values outside the enum.
        Graphics::BlitMaterialPass(source, destination, motionBlurMaterial, kPassPerPixel);
    }
    // The branches meet here, so the three textures go back to the pool even when the chosen
    // filter left some unused.
    RenderTexture::ReleaseTemporary(velocity);
    RenderTexture::ReleaseTemporary(tileMax);
    RenderTexture::ReleaseTemporary(neighbourMax);
}

void RegisterCameraMotionBlur(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using B = CameraMotionBlur;
    // Divider and ScreenBlurVector have no entry here and stay plain C++ helpers.
    CORVID_CLASS(image, CameraMotionBlur, "", "CameraMotionBlur")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Camera/Camera Motion Blur")
        .StaticField("RadiusLimit", &B::RadiusLimit)
        .Field("filter", &B::filter)
        .Field("previewMode", &B::previewMode)
        .Field("previewMotion", &B::previewMotion)
        .Field("translationWeight", &B::translationWeight)
        .Field("rotationWeight", &B::rotationWeight)
        .Field("velocityLimit", &B::velocityLimit)
        .Field("velocityThreshold", &B::velocityThreshold)
        .Field("velocityGain", &B::velocityGain)
        .Field("depthSoftness", &B::depthSoftness)
        .Field("velocityDivider", &B::velocityDivider)
        .Field("excludedLayers", &B::excludedLayers)
        .Field("excludeCameraObject", &B::excludeCameraObject, kFieldPrivate)
        .Field("motionBlurShader", &B::motionBlurShader)
        .Field("computeMotionBlurShader", &B::computeMotionBlurShader)
        .Field("velocityClearShader", &B::velocityClearShader)
        .Field("motionBlurMaterial", &B::motionBlurMaterial, kFieldPrivate)
        .Field("computeMotionBlurMaterial", &B::computeMotionBlurMaterial, kFieldPrivate)
        .Field("jitterNoise", &B::jitterNoise)
        .Field("jitterAmount", &B::jitterAmount)
        .Field("debugVelocity", &B::debugVelocity)
        .Field("debugVelocityScale", &B::debugVelocityScale)
        .Field("viewProjection", &B::viewProjection, kFieldPrivate)
        .Field("previousViewProjection", &B::previousViewProjection, kFieldPrivate)
        .Field("rememberedFrame", &B::rememberedFrame, kFieldPrivate)
        .Field("activeLastFrame", &B::activeLastFrame, kFieldPrivate)
        .Field("previousForward", &B::previousForward, kFieldPrivate)
        .Field("previousUp", &B::previousUp, kFieldPrivate)
        .Field("previousPosition", &B::previousPosition, kFieldPrivate)
        .Field("cachedCamera", &B::cachedCamera, kFieldPrivate)
        .Method<&B::Start>("Start")
        .Method<&B::OnEnable>("OnEnable")
        .Method<&B::OnDisable>("OnDisable")
        .Method<&B::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&B::CalculateViewProjection>("CalculateViewProjection")
        .Method<&B::Remember>("Remember")
        .Method<&B::StartFrame>("StartFrame")
        .Method<&B::divRoundUp>("divRoundUp")
        .Method<&B::GetTmpCam>("GetTmpCam")
        .Method<&B::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
