/*
 * Implements four image effects that share one frame pattern. OnRenderImage calls BeginFrame,
 * which runs the effect's CheckResources; if that fails the frame has already been copied and the
 * method returns. Otherwise the current settings are written to the material and a blit draws the
 * source through it, in three of the effects with a pass chosen from the settings. Each
 * CheckResources probes support first, then gets the material, then calls FinishCheck, because the
 * probe resets the flag that the later steps clear and read. EdgeDetection also keeps the camera's
 * depth texture mode in step with its own mode.
 */
#include "Scripts/Game/Effects/ScreenEffects.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;

// The result of the support probe is not needed here: a failure stays in effectSupported, and
// FinishCheck reads it. The material is stored back even when null, so a lost shader does not
// leave an old material in use.
bool Fisheye::CheckResources()
{
    CheckSupportDepth(false);
    fisheyeMaterial = CheckShaderAndCreateMaterial(fishEyeShader, fisheyeMaterial);
    return FinishCheck(fisheyeMaterial != nullptr);
}

void Fisheye::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    // Converted before dividing, as integer division would turn 1920 / 1080 into 1 instead of
    // about 1.78.
    const float aspect = float(frame->get_width()) / float(frame->get_height());
    constexpr float k = 0.15625f;
    // Only the horizontal strength is scaled by the aspect ratio. At 1600 by 800 with both
    // strengths 0.05, x and z become 0.05 * 2 * 0.15625 = 0.015625 and y and w 0.0078125.
    corvid::Ptr<Material>(fisheyeMaterial)
        ->SetVector(Text(effect_names::kNameFisheyeIntensity),
                    Vector4(strengthX * aspect * k, strengthY * k, strengthX * aspect * k, strengthY * k));
    Graphics::BlitMaterial(source, destination, fisheyeMaterial);
}

bool ScreenOverlay::CheckResources()
{
    CheckSupportDepth(false);
    overlayMaterial = CheckShaderAndCreateMaterial(overlayShader, overlayMaterial);
    return FinishCheck(overlayMaterial != nullptr);
}

void ScreenOverlay::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<Material> material = overlayMaterial;
    // The transform is the same constant each frame; what varies is the intensity, the texture and
    // the pass.
    material->SetVector(Text(effect_names::kNameOverlayTransform), Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    material->SetFloat(Text(effect_names::kNameOverlayIntensity), intensity);
    material->SetTexture(Text(effect_names::kNameOverlayTexture), texture);
    // blendMode is the pass index itself and is not range-checked, so it has to stay within the
    // five modes and the shader's passes have to keep their order.
    Graphics::BlitMaterialPass(source, destination, overlayMaterial, blendMode);
}

void EdgeDetection::SetCameraFlag()
{
    // A mode outside 0 to 3 leaves the flag at 0, and the OR below then changes nothing. With mode
    // 0 and a camera already at 1, the result is 1 | 2 = 3.
    int32_t flag = 0;
    if (mode == 0 || mode == 1)
        flag = 2;
    else if (mode == 2 || mode == 3)
        flag = 1;
    corvid::Ptr<Camera> camera = OwnCamera();
    camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | flag));
}

bool EdgeDetection::CheckResources()
{
    // Asks for the depth bit in every mode. Modes 0 and 1 need bit 2 on top of it, which only
    // SetCameraFlag adds.
    CheckSupportDepth(true);
    edgeDetectMaterial = CheckShaderAndCreateMaterial(edgeDetectShader, edgeDetectMaterial);
    // The camera is updated only when the mode differs from the last check; OnEnable covers the
    // initial state. As this runs each frame, a mode changed by a script takes effect on the next
    // one. Going from 0 to 2 leaves bit 2 set, since bits are not removed here.
    if (mode != oldMode)
        SetCameraFlag();
    oldMode = mode;
    return FinishCheck(edgeDetectMaterial != nullptr);
}

void EdgeDetection::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<Material> material = edgeDetectMaterial;
    // The normals' sensitivity fills both y and w, the depth's only x, and z is fixed at 1.
    material->SetVector(Text(effect_names::kNameEdgeSensitivity),
                        Vector4(sensitivityDepth, sensitivityNormals, 1.0f, sensitivityNormals));
    material->SetFloat(Text(effect_names::kNameEdgeBackgroundFade), edgesOnly);
    material->SetFloat(Text(effect_names::kNameEdgeSampleDistance), sampleDist);
    material->SetVector(Text(effect_names::kNameEdgeBackgroundColor),
                        Vector4(edgesOnlyBgColor.r, edgesOnlyBgColor.g, edgesOnlyBgColor.b, edgesOnlyBgColor.a));
    material->SetFloat(Text(effect_names::kNameEdgeExponent), edgeExp);
    material->SetFloat(Text(effect_names::kNameEdgeThreshold), lumThreshold);
    // The mode selects the pass directly, without a range check, so the order of the shader's
    // passes is part of the meaning of the mode values.
    Graphics::BlitMaterialPass(source, destination, edgeDetectMaterial, mode);
}

bool TiltShift::CheckResources()
{
    CheckSupportDepth(true);
    tiltShiftMaterial = CheckShaderAndCreateMaterial(tiltShiftShader, tiltShiftMaterial);
    return FinishCheck(tiltShiftMaterial != nullptr);
}

// With downsample at 0 or below, one blit writes the blur straight to the destination. Above 0 the
// blur goes to a smaller temporary, and a second blit combines it with the full-size source.
void TiltShift::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<Material> material = tiltShiftMaterial;
    // A negative size is raised to 0 before the shader sees it.
    material->SetFloat(Text(effect_names::kNameTiltBlurSize), maxBlurSize > 0.0f ? maxBlurSize : 0.0f);
    material->SetFloat(Text(effect_names::kNameTiltBlurArea), blurArea);
    corvid::Ptr<RenderTexture> frame = source;
    // This is set on the source itself, not on a copy, so the filter mode remains changed after
    // the effect.
    frame->set_filterMode(effects_detail::kFilterBilinear);
    RenderTexture* target = destination;
    // Each step halves both sides: with downsample 1 a 1920 by 1080 frame is blurred at 960 by
    // 540, with 2 at 480 by 270. The source's format is kept.
    if (downsample > 0)
        target = effects_detail::BilinearTemporary(frame->get_width() >> downsample, frame->get_height() >> downsample,
                                                   frame->get_format());
    // Passes come in pairs, one pair for each quality, with the odd one for a nonzero mode.
    // Quality 1 with mode 0 gives pass 2, quality 2 with mode 1 gives pass 5. Pass 6 is the
    // combining step below, so quality has to stay within 0 to 2.
    Graphics::BlitMaterialPass(source, target, tiltShiftMaterial, quality * 2 + (mode != 0 ? 1 : 0));
    if (downsample > 0)
    {
        material->SetTexture(Text(effect_names::kNameTiltBlurred), target);
        Graphics::BlitMaterialPass(source, destination, tiltShiftMaterial, 6);
    }
    // Only the temporary is given back, and only after the last blit that reads it. The
    // destination belongs to the caller.
    if (target != destination)
        RenderTexture::ReleaseTemporary(target);
}

void RegisterScreenEffects(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    // In each of these classes the runtime material is registered as private, while the shader and
    // the settings are not.
    CORVID_CLASS(image, Fisheye, "", "Fisheye")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Displacement/Fisheye")
        .Field("strengthX", &Fisheye::strengthX)
        .Field("strengthY", &Fisheye::strengthY)
        .Field("fishEyeShader", &Fisheye::fishEyeShader)
        .Field("fisheyeMaterial", &Fisheye::fisheyeMaterial, kFieldPrivate)
        .Method<&Fisheye::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&Fisheye::OnRenderImage>("OnRenderImage")
        .Register();
    CORVID_CLASS(image, ScreenOverlay, "", "ScreenOverlay")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Other/Screen Overlay")
        .Field("blendMode", &ScreenOverlay::blendMode)
        .Field("intensity", &ScreenOverlay::intensity)
        .Field("texture", &ScreenOverlay::texture)
        .Field("overlayShader", &ScreenOverlay::overlayShader)
        .Field("overlayMaterial", &ScreenOverlay::overlayMaterial, kFieldPrivate)
        .Method<&ScreenOverlay::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&ScreenOverlay::OnRenderImage>("OnRenderImage")
        .Register();
    using E = EdgeDetection;
    // Start and OnEnable are registered again because this class has its own, which hide the base
    // ones: Start only copies mode to oldMode, so the first resource check comes with the first
    // frame. MethodAttribute names no method, so it stands directly after OnRenderImage, the one
    // it is meant for.
    CORVID_CLASS(image, EdgeDetection, "", "EdgeDetection")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Edge Detection/Edge Detection")
        .Field("mode", &E::mode)
        .Field("sensitivityDepth", &E::sensitivityDepth)
        .Field("sensitivityNormals", &E::sensitivityNormals)
        .Field("lumThreshold", &E::lumThreshold)
        .Field("edgeExp", &E::edgeExp)
        .Field("sampleDist", &E::sampleDist)
        .Field("edgesOnly", &E::edgesOnly)
        .Field("edgesOnlyBgColor", &E::edgesOnlyBgColor)
        .Field("edgeDetectShader", &E::edgeDetectShader)
        .Field("edgeDetectMaterial", &E::edgeDetectMaterial, kFieldPrivate)
        .Field("oldMode", &E::oldMode, kFieldPrivate)
        .Method<&E::Start>("Start")
        .Method<&E::OnEnable>("OnEnable")
        .Method<&E::SetCameraFlag>("SetCameraFlag")
        .Method<&E::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&E::OnRenderImage>("OnRenderImage")
        .MethodAttribute(ClassOf<ImageEffectOpaque>::Get())
        .Register();
    using T = TiltShift;
    CORVID_CLASS(image, TiltShift, "", "TiltShift")
        .Parent<PostEffectsBase>()
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Camera/Tilt Shift (Lens Blur)")
        .Field("mode", &T::mode)
        .Field("quality", &T::quality)
        .Field("blurArea", &T::blurArea)
        .Field("maxBlurSize", &T::maxBlurSize)
        .Field("downsample", &T::downsample)
        .Field("tiltShiftShader", &T::tiltShiftShader)
        .Field("tiltShiftMaterial", &T::tiltShiftMaterial, kFieldPrivate)
        .Method<&T::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&T::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
