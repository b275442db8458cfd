/*
 * Recolours the image through curves baked into small lookup textures, with an optional second set
 * for depth and an optional replacement of one colour by another. UpdateParameters samples the
 * curves into the textures; OnRenderImage binds these to a material and draws. OnRenderImage bakes
 * only while texturesDirty is set, so a curve edited later shows after the next bake. The textures
 * must exist before they are written, which is why UpdateParameters calls CheckResources itself.
 */
#include "Scripts/Game/Effects/ColorCorrectionCurves.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::Alive;

namespace
{
// Each call builds its own keys and curve, so editing one channel leaves the others alone. The
// ends map 0 to 0 and 1 to 1.
AnimationCurve* IdentityCurve()
{
    corvid::ArrayOf<Keyframe>* keys = corvid::NewArray<Keyframe>(2);
    (*keys)[0] = Keyframe(0.0f, 0.0f);
    (*keys)[1] = Keyframe(1.0f, 1.0f);
    return AnimationCurve::New(keys);
}

// A curve texture of the height, four 8-bit channels, made when missing;
// clamped and hidden either way.
Texture2D* CurveTexture(Texture2D* texture, int32_t height)
{
    // 256 columns, one for each 8-bit level. The false leaves out mip maps, and the true marks the
    // data as linear, so the table values are read without a gamma conversion.
    if (!Alive(texture))
        texture = Texture2D::NewWithFormat(256, height, int32_t(TextureFormat::ARGB32), false, true);
    corvid::Ptr<Texture2D> checked = texture;
    checked->set_hideFlags(kEffectHideFlags);
    checked->set_wrapMode(int32_t(TextureWrapMode::Clamp));
    return texture;
}

// A curve can overshoot its keys, but a texel here stores only 0 to 1: a result of 1.3 is stored
// as 1.
float Sample(AnimationCurve* curve, float t)
{
    return Mathf::Clamp(corvid::Ptr<AnimationCurve>(curve)->Evaluate(t), 0.0f, 1.0f);
}

// The value goes into red, green and blue alike, so a table entry can be read from any of the
// three.
void SetGrey(Texture2D* texture, int32_t x, int32_t y, float value)
{
    texture->SetPixel(x, y, Color(value, value, value, 1.0f));
}
} // namespace

void ColorCorrectionCurves::Construct()
{
    redCurve = IdentityCurve();
    greenCurve = IdentityCurve();
    blueCurve = IdentityCurve();
    depthCurve = IdentityCurve();
    depthRedCurve = IdentityCurve();
    depthGreenCurve = IdentityCurve();
    depthBlueCurve = IdentityCurve();
}

void ColorCorrectionCurves::Start()
{
    PostEffectsBase::Start();
    // Leaves the baking to the first frame that gets past BeginFrame.
    texturesDirty = true;
}

bool ColorCorrectionCurves::CheckResources()
{
    // The depth request follows correctionMode, while the drawing below follows depthCorrection;
    // they are separate fields.
    CheckSupportDepth(correctionMode == int32_t(ColorCorrectionMode::Advanced));
    simpleMaterial = CheckShaderAndCreateMaterial(simpleShader, simpleMaterial);
    depthMaterial = CheckShaderAndCreateMaterial(depthShader, depthMaterial);
    selectiveMaterial = CheckShaderAndCreateMaterial(selectiveShader, selectiveMaterial);
    // Rows 0, 1 and 2 take the red, green and blue curves; the depth curve's texture needs a
    // single row.
    rgbCurveTexture = CurveTexture(rgbCurveTexture, 4);
    rgbDepthCurveTexture = CurveTexture(rgbDepthCurveTexture, 4);
    depthCurveTexture = CurveTexture(depthCurveTexture, 1);
    // All three materials are required, even while the depth and selective steps are switched off.
    return FinishCheck(simpleMaterial && depthMaterial && selectiveMaterial);
}

void ColorCorrectionCurves::UpdateParameters()
{
    CheckResources();
    // Returns before a texel is touched, so the previous tables stay in place.
    if (redCurve == nullptr || greenCurve == nullptr || blueCurve == nullptr)
        return;
    corvid::Ptr<Texture2D> rgb = rgbCurveTexture;
    corvid::Ptr<Texture2D> rgbDepth = rgbDepthCurveTexture;
    corvid::Ptr<Texture2D> depth = depthCurveTexture;
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 255.0f)
    {
        // t is the position on the curve and x its column, the whole part of t * 255, so 0 falls
        // in column 0.
        const int32_t x = Mathf::FloorToInt(t * 255.0f);
        SetGrey(rgb.Get(), x, 0, Sample(redCurve, t));
        SetGrey(rgb.Get(), x, 1, Sample(greenCurve, t));
        SetGrey(rgb.Get(), x, 2, Sample(blueCurve, t));
        SetGrey(depth.Get(), x, 0, Sample(depthCurve, t));
        SetGrey(rgbDepth.Get(), x, 0, Sample(depthRedCurve, t));
        SetGrey(rgbDepth.Get(), x, 1, Sample(depthGreenCurve, t));
        SetGrey(rgbDepth.Get(), x, 2, Sample(depthBlueCurve, t));
    }
    // SetPixel changes only the copy in main memory; without these calls the shaders would go on
    // reading the old tables.
    rgb->ApplyAll();
    rgbDepth->ApplyAll();
    depth->ApplyAll();
}

void ColorCorrectionCurves::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    if (texturesDirty)
    {
        UpdateParameters();
        texturesDirty = false;
    }
    if (depthCorrection)
    {
        corvid::Ptr<Camera> camera = OwnCamera();
        // Adds the depth flag without dropping modes that other effects have asked for.
        camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));
    }
    // The selective step has to read the corrected image, so that image goes to a temporary of the
    // source's size first. Otherwise the correction draws straight into the destination.
    RenderTexture* target = destination;
    if (selectiveCorrection)
    {
        corvid::Ptr<RenderTexture> frame = source;
        target = RenderTexture::GetTemporaryWithDepth(frame->get_width(), frame->get_height(), 0);
    }
    corvid::String* rgbProperty = Text(effect_names::kNameCurvesRgbTexture);
    corvid::String* saturation = Text(effect_names::kNameCurvesSaturation);
    if (depthCorrection)
    {
        corvid::Ptr<Material> material = depthMaterial;
        material->SetTexture(rgbProperty, rgbCurveTexture);
        material->SetTexture(Text(effect_names::kNameCurvesDepthTexture), depthCurveTexture);
        material->SetTexture(Text(effect_names::kNameCurvesRgbDepthTexture), rgbDepthCurveTexture);
        // Saturation is applied in the same pass as the curves, so both materials need it set.
        material->SetFloat(saturation, saturationAmount);
        Graphics::BlitMaterial(source, target, depthMaterial);
    }
    else
    {
        corvid::Ptr<Material> material = simpleMaterial;
        material->SetTexture(rgbProperty, rgbCurveTexture);
        material->SetFloat(saturation, saturationAmount);
        Graphics::BlitMaterial(source, target, simpleMaterial);
    }
    if (selectiveCorrection)
    {
        corvid::Ptr<Material> material = selectiveMaterial;
        material->SetColor(Text(effect_names::kNameCurvesKeyColor), keyColor);
        material->SetColor(Text(effect_names::kNameCurvesTargetColor), replacementColor);
        Graphics::BlitMaterial(target, destination, selectiveMaterial);
        // Released only after the blit has read it, and only in this branch: without the selective
        // step, target is the caller's destination.
        RenderTexture::ReleaseTemporary(target);
    }
}

void RegisterColorCorrectionCurves(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using C = ColorCorrectionCurves;
    // Construct is registered as the constructor, so a new component starts with its seven curves
    // in place.
    CORVID_CLASS(image, ColorCorrectionCurves, "", "ColorCorrectionCurves")
        .Parent<PostEffectsBase>()
        .Constructor<&C::Construct>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Color Adjustments/Color Correction (Curves, Saturation)")
        .Field("redCurve", &C::redCurve)
        .Field("greenCurve", &C::greenCurve)
        .Field("blueCurve", &C::blueCurve)
        .Field("depthCorrection", &C::depthCorrection)
        .Field("depthCurve", &C::depthCurve)
        .Field("depthRedCurve", &C::depthRedCurve)
        .Field("depthGreenCurve", &C::depthGreenCurve)
        .Field("depthBlueCurve", &C::depthBlueCurve)
        .Field("simpleMaterial", &C::simpleMaterial, kFieldPrivate)
        .Field("depthMaterial", &C::depthMaterial, kFieldPrivate)
        .Field("selectiveMaterial", &C::selectiveMaterial, kFieldPrivate)
        .Field("rgbCurveTexture", &C::rgbCurveTexture, kFieldPrivate)
        .Field("rgbDepthCurveTexture", &C::rgbDepthCurveTexture, kFieldPrivate)
        .Field("depthCurveTexture", &C::depthCurveTexture, kFieldPrivate)
        .Field("saturationAmount", &C::saturationAmount)
        .Field("selectiveCorrection", &C::selectiveCorrection)
        .Field("keyColor", &C::keyColor)
        .Field("replacementColor", &C::replacementColor)
        .Field("correctionMode", &C::correctionMode)
        .Field("updateOnStartup", &C::updateOnStartup)
        .Field("depthShader", &C::depthShader)
        .Field("simpleShader", &C::simpleShader)
        .Field("selectiveShader", &C::selectiveShader)
        .Field("texturesDirty", &C::texturesDirty, kFieldPrivate)
        .Method<&C::Start>("Start")
        .Method<&C::Awake>("Awake")
        .Method<&C::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&C::UpdateParameters>("UpdateParameters")
        .Method<&C::UpdateTextures>("UpdateTextures")
        .Method<&C::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
