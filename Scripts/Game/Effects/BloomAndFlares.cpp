/*
 * Lays a blurred glow, and optionally ghosts or streaks, over the camera's frame. OnRenderImage
 * shrinks the frame to a quarter, thresholds and blurs it, builds the flares from that blurred
 * result and composites the lot with the source. Three quarter-size temporaries take turns as
 * source and target, and most are discarded as soon as they have been read, so the order of the
 * draws decides which texture holds a valid image. The draws rely on the materials that
 * CheckResources stores, and BrightFilter on the hdrActive value set earlier in the same frame.
 */
#include "Scripts/Game/Effects/BloomAndFlares.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::kBloomOffsetScale;
using effects_detail::PlainTemporary;

namespace
{
// Drops the contents but keeps the texture allocated, so it can be a target again. After this it
// has to be drawn to before it is next read.
void Discard(RenderTexture* texture)
{
    corvid::Ptr<RenderTexture>(texture)->DiscardContents();
}

// The bright-pass and streak scale 1 / (1 - cutoff). A cutoff of 1 or more lets
// nothing through, but an infinite scale times the zero left makes every texel
// NaN; the kept range stops at 1/1024 instead.
float CutoffScale(float cutoff)
{
    const float kept = 1.0f - cutoff;
    // A cutoff of 0.5 gives 2 and 0.3 gives about 1.43, while 1 or more gives 1024. A NaN cutoff
    // fails the comparison and also gives 1024.
    return 1.0f / (kept > 1.0f / 1024.0f ? kept : 1.0f / 1024.0f);
}
} // namespace

// Passes each material back in with its shader and stores what is returned, so the fields always
// hold the current result. One missing material out of the seven makes the check fail.
bool BloomAndFlares::CheckResources()
{
    CheckSupportDepth(false);
    screenBlend = CheckShaderAndCreateMaterial(screenBlendShader, screenBlend);
    lensFlareMaterial = CheckShaderAndCreateMaterial(lensFlareShader, lensFlareMaterial);
    vignetteMaterial = CheckShaderAndCreateMaterial(vignetteShader, vignetteMaterial);
    separableBlurMaterial = CheckShaderAndCreateMaterial(separableBlurShader, separableBlurMaterial);
    addMaterial = CheckShaderAndCreateMaterial(addShader, addMaterial);
    streakMaterial = CheckShaderAndCreateMaterial(streakShader, streakMaterial);
    brightPassFilterMaterial = CheckShaderAndCreateMaterial(brightPassFilterShader, brightPassFilterMaterial);
    return FinishCheck(screenBlend && lensFlareMaterial && vignetteMaterial && separableBlurMaterial && addMaterial &&
                       streakMaterial && brightPassFilterMaterial);
}

// Thresholds from into to, with alphaMask setting how far the source's alpha counts; the ghost
// path passes 0 for it.
void BloomAndFlares::BrightFilter(float threshold, float alphaMask, RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material> material = brightPassFilterMaterial;
    // HDR values are not bounded by 1, so there is no fixed range above the threshold to stretch
    // and the scale stays 1.
    const float scale = hdrActive ? 1.0f : CutoffScale(threshold);
    material->SetVector(Text(effect_names::kNameOldBrightThreshold), Vector4(threshold, scale, 0.0f, 0.0f));
    material->SetFloat(Text(effect_names::kNameOldBrightAlphaMask), alphaMask);
    Graphics::BlitMaterial(from, to, material.Get());
}

// A live flareMask replaces the vignette shader altogether, and amount is then ignored.
void BloomAndFlares::Vignette(float amount, RenderTexture* from, RenderTexture* to)
{
    if (effects_detail::Alive(flareMask))
    {
        corvid::Ptr<Material>(screenBlend)->SetTexture(Text(effect_names::kNameBloomColorBuffer), flareMask);
        Graphics::BlitMaterialPass(from, to, screenBlend, 3);
        return;
    }
    corvid::Ptr<Material>(vignetteMaterial)->SetFloat(Text(effect_names::kNameOldBloomIntensity), amount);
    Graphics::BlitMaterial(from, to, vignetteMaterial);
}

// The tints go onto the material before every draw, already multiplied by flareStrength. Callers
// that want the ghosts on top of an existing image must keep that target's contents.
void BloomAndFlares::BlendFlares(RenderTexture* from, RenderTexture* to)
{
    effects_detail::SetFlareTints(lensFlareMaterial, {ghostTintA, ghostTintB, ghostTintC, ghostTintD}, flareStrength);
    Graphics::BlitMaterial(from, to, lensFlareMaterial);
}

void BloomAndFlares::AddTo(float intensity, RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material>(addMaterial)->SetFloat(Text(effect_names::kNameOldBloomAddIntensity), intensity);
    Graphics::BlitMaterial(from, to, addMaterial);
}

void BloomAndFlares::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Leaves before any temporary is taken, so this path has nothing to release.
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    hdrActive = effects_detail::BloomHdrActive(hdrChoice, source, OwnCamera(), hdrSupported);
    // HDR overrides the compositePass setting with pass 1 and also switches the temporaries to
    // half-float, so values above 1 survive until the composite.
    const int32_t composite = hdrActive ? 1 : compositePass;
    const int32_t format = hdrActive ? effects_detail::kHalfFloatFormat : effects_detail::kDefaultColorFormat;
    const int32_t width = frame->get_width();
    const int32_t height = frame->get_height();

    // Going through half size means each downsample only halves the image: 1920 wide becomes 960,
    // then 480.
    RenderTexture* half = PlainTemporary(width / 2, height / 2, format);
    RenderTexture* quarter = PlainTemporary(width / 4, height / 4, format);
    RenderTexture* second = PlainTemporary(width / 4, height / 4, format);
    RenderTexture* third = PlainTemporary(width / 4, height / 4, format);
    Graphics::BlitMaterialPass(source, half, screenBlend, 2);
    Graphics::BlitMaterialPass(half, quarter, screenBlend, 2);
    RenderTexture::ReleaseTemporary(half);

    BrightFilter(glowThreshold, sourceAlphaMask, quarter, second);
    Discard(quarter);

    // At least one pass must run: the loop is what moves the thresholded image from second into
    // quarter, which was discarded just above. The corrected value is written back to the field.
    if (glowBlurPasses <= 0)
        glowBlurPasses = 1;
    const float aspect = float(width) / float(height);
    corvid::Ptr<Material> blur = separableBlurMaterial;
    corvid::String* blurOffsets = Text(effect_names::kNameOldBloomOffsets);
    for (int32_t i = 0; i < glowBlurPasses; ++i)
    {
        // The spread grows by half of glowSpread per pass: with 1.5 it is 1.5, then 2.25, then 3.
        const float spread = (float(i) * 0.5f + 1.0f) * glowSpread;
        // The first pass reads the bright-pass result; later ones read the previous pass's output.
        // Whatever the count, the blurred bloom ends in quarter.
        RenderTexture* from = i == 0 ? second : quarter;
        blur->SetVector(blurOffsets, Vector4(0.0f, spread * kBloomOffsetScale, 0.0f, 0.0f));
        Graphics::BlitMaterial(from, third, blur.Get());
        Discard(from);
        // Offsets are fractions of the texture, so the horizontal one is divided by the aspect to
        // cover the same number of pixels. At 1920x1080 a spread of 1.5 is about 0.79 pixels of
        // the quarter-size image both ways.
        blur->SetVector(blurOffsets, Vector4(spread / aspect * kBloomOffsetScale, 0.0f, 0.0f, 0.0f));
        Graphics::BlitMaterial(third, quarter, blur.Get());
        Discard(third);
    }

    if (flaresOn)
    {
        // From here quarter holds the bloom, while second and third are free for scratch use.
        if (flareKind == 0)
        {
            // The ghosts are added onto the bloom: quarter keeps its contents.
            BrightFilter(flareCutoff, 0.0f, quarter, third);
            Vignette(0.975f, third, second);
            Discard(third);
            corvid::Ptr<RenderTexture>(quarter)->MarkRestoreExpected();
            BlendFlares(second, quarter);
            Discard(second);
        }
        else
        {
            corvid::Ptr<Material> streaks = streakMaterial;
            streaks->SetVector(Text(effect_names::kNameOldStreakThreshold),
                               Vector4(flareCutoff, CutoffScale(flareCutoff), 0.0f, 0.0f));
            // Colour and alpha are both multiplied by the tint's alpha and the strength: the
            // default ghostTintA with strength 1 becomes (0.3, 0.3, 0.6, 0.5625).
            streaks->SetVector(Text(effect_names::kNameOldStreakTint),
                               Vector4::op_Multiply(Vector4::op_Multiply(Color::op_Implicit(ghostTintA), ghostTintA.a),
                                                    flareStrength));
            // The streaks start from the bloom's bright parts: the last blur iteration discarded this texture.
            Graphics::Blit(quarter, third);
            Graphics::BlitMaterialPass(third, second, streaks.Get(), 2);
            Discard(third);
            Graphics::BlitMaterialPass(second, third, streaks.Get(), 3);
            Discard(second);

            streaks->SetVector(Text(effect_names::kNameOldStreakOffsets),
                               Vector4(glowSpread / aspect * kBloomOffsetScale, 0.0f, 0.0f, 0.0f));
            corvid::String* stretch = Text(effect_names::kNameOldStreakStretch);
            // Three stretches follow, each reading the last one's output at twice the length: 3.5,
            // 7, then 14 with the default streakLength. The odd number of draws leaves the result
            // in second.
            streaks->SetFloat(stretch, streakLength);
            Graphics::BlitMaterialPass(third, second, streaks.Get(), 1);
            Discard(third);
            streaks->SetFloat(stretch, streakLength * 2.0f);
            Graphics::BlitMaterialPass(second, third, streaks.Get(), 1);
            Discard(second);
            streaks->SetFloat(stretch, streakLength * 4.0f);
            Graphics::BlitMaterialPass(third, second, streaks.Get(), 1);
            Discard(third);

            // Both blits of an iteration use this one horizontal offset, unlike the bloom's
            // vertical and horizontal pair, so the streaks are smoothed only along their length.
            blur->SetVector(blurOffsets, Vector4(2.0f * streakLength / aspect * kBloomOffsetScale, 0.0f, 0.0f, 0.0f));
            // Two draws per iteration bring the image back to second, so a count of zero or less
            // simply leaves the stretched streaks there.
            for (int32_t iteration = 0; iteration < streakBlurPasses; ++iteration)
            {
                Graphics::BlitMaterial(second, third, blur.Get());
                Discard(second);
                Graphics::BlitMaterial(third, second, blur.Get());
                Discard(third);
            }
            // Any kind other than 0 and 1 ends up here, not just 2.
            if (flareKind != 1)
            {
                // The ghosts of the streaks are added onto the streaks: second keeps its contents.
                Vignette(1.0f, second, third);
                corvid::Ptr<RenderTexture>(second)->MarkRestoreExpected();
                BlendFlares(third, second);
                Discard(third);
            }
            // The intensity is 1 because flareStrength is already in the streak and ghost tints.
            AddTo(1.0f, second, quarter);
            Discard(second);
        }
    }

    corvid::Ptr<Material> blend = screenBlend;
    blend->SetFloat(Text(effect_names::kNameBloomIntensity), glowStrength);
    // The full-size source is bound as a texture while the quarter-size bloom is the blit's input,
    // so the composite can read both.
    blend->SetTexture(Text(effect_names::kNameBloomColorBuffer), source);
    Graphics::BlitMaterialPass(quarter, destination, blend.Get(), composite);
    // All three are released here, after the last draw that reads quarter; discarding them earlier
    // did not return them to the pool.
    RenderTexture::ReleaseTemporary(quarter);
    RenderTexture::ReleaseTemporary(second);
    RenderTexture::ReleaseTemporary(third);
}

void RegisterBloomAndFlares(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    // hdrActive and the materials are marked private because the code fills them in itself; the
    // shaders and settings are registered without that flag.
    CORVID_CLASS(image, BloomAndFlares, "", "BloomAndFlares")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Bloom and Glow/BloomAndFlares (3.5, Deprecated)")
        .Field("inspectorMode", &BloomAndFlares::inspectorMode)
        .Field("compositePass", &BloomAndFlares::compositePass)
        .Field("hdrChoice", &BloomAndFlares::hdrChoice)
        .Field("hdrActive", &BloomAndFlares::hdrActive, kFieldPrivate)
        .Field("glowSpread", &BloomAndFlares::glowSpread)
        .Field("sourceAlphaMask", &BloomAndFlares::sourceAlphaMask)
        .Field("glowStrength", &BloomAndFlares::glowStrength)
        .Field("glowThreshold", &BloomAndFlares::glowThreshold)
        .Field("glowBlurPasses", &BloomAndFlares::glowBlurPasses)
        .Field("flaresOn", &BloomAndFlares::flaresOn)
        .Field("streakBlurPasses", &BloomAndFlares::streakBlurPasses)
        .Field("flareKind", &BloomAndFlares::flareKind)
        .Field("streakLength", &BloomAndFlares::streakLength)
        .Field("flareStrength", &BloomAndFlares::flareStrength)
        .Field("flareCutoff", &BloomAndFlares::flareCutoff)
        .Field("ghostTintA", &BloomAndFlares::ghostTintA)
        .Field("ghostTintB", &BloomAndFlares::ghostTintB)
        .Field("ghostTintC", &BloomAndFlares::ghostTintC)
        .Field("ghostTintD", &BloomAndFlares::ghostTintD)
        .Field("flareMask", &BloomAndFlares::flareMask)
        .Field("lensFlareShader", &BloomAndFlares::lensFlareShader)
        .Field("lensFlareMaterial", &BloomAndFlares::lensFlareMaterial, kFieldPrivate)
        .Field("vignetteShader", &BloomAndFlares::vignetteShader)
        .Field("vignetteMaterial", &BloomAndFlares::vignetteMaterial, kFieldPrivate)
        .Field("separableBlurShader", &BloomAndFlares::separableBlurShader)
        .Field("separableBlurMaterial", &BloomAndFlares::separableBlurMaterial, kFieldPrivate)
        .Field("addShader", &BloomAndFlares::addShader)
        .Field("addMaterial", &BloomAndFlares::addMaterial, kFieldPrivate)
        .Field("screenBlendShader", &BloomAndFlares::screenBlendShader)
        .Field("screenBlend", &BloomAndFlares::screenBlend, kFieldPrivate)
        .Field("streakShader", &BloomAndFlares::streakShader)
        .Field("streakMaterial", &BloomAndFlares::streakMaterial, kFieldPrivate)
        .Field("brightPassFilterShader", &BloomAndFlares::brightPassFilterShader)
        .Field("brightPassFilterMaterial", &BloomAndFlares::brightPassFilterMaterial, kFieldPrivate)
        .Method<&BloomAndFlares::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&BloomAndFlares::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
