/*
 * Adds a glow, and optionally lens flares, to a camera's frame. OnRenderImage shrinks the source
 * to a quarter of its size, keeps the parts above a threshold, blurs them repeatedly, draws the
 * flares over the result and composites it with the untouched source. Two quarter-size textures
 * carry the work: `second` holds the current glow, while `quarter` gathers the blurs and later
 * serves as scratch space. The helpers set properties on shared materials just before they draw,
 * so the order of calls matters.
 */
#include "Scripts/Game/Effects/Bloom.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::kBloomOffsetScale;
using effects_detail::PlainTemporary;

namespace effects_detail
{
// Choice 0 follows the frame: the source must have the half-float format and the camera must have
// HDR on. Choice 1 asks for HDR outright and any other value turns it off. Without device support
// the answer is false in every case.
bool BloomHdrActive(int32_t hdrChoice, RenderTexture* source, Camera* camera, bool hdrSupported)
{
    bool active = false;
    if (hdrChoice == 0)
        active = corvid::Ptr<RenderTexture>(source)->get_format() == kHalfFloatFormat &&
                 corvid::Ptr<Camera>(camera)->get_hdr();
    else
        active = hdrChoice == 1;
    return active && hdrSupported;
}

// Leaves the texture as the active render target; the previous target is not put back.
void ClearToBlack(RenderTexture* texture)
{
    RenderTexture::set_active(texture);
    GL::Clear(false, true, Color::get_black());
}

// Pairs tint i with name i, so both lists must keep the same order. The strength is multiplied in
// here: at 0.5 a channel of 0.8 reaches the shader as 0.4.
void SetFlareTints(Material* material, const Color (&tints)[4], float strength)
{
    const char* names[4] = {effect_names::kNameFlareTintA, effect_names::kNameFlareTintB, effect_names::kNameFlareTintC,
                            effect_names::kNameFlareTintD};
    corvid::Ptr<Material> checked = material;
    for (int i = 0; i < 4; ++i)
        checked->SetVector(Text(names[i]), Color::op_Implicit(Color::op_Multiply(tints[i], strength)));
}
} // namespace effects_detail

bool Bloom::CheckResources()
{
    CheckSupportDepth(false);
    screenBlend = CheckShaderAndCreateMaterial(screenBlendShader, screenBlend);
    lensFlareMaterial = CheckShaderAndCreateMaterial(lensFlareShader, lensFlareMaterial);
    blurAndFlaresMaterial = CheckShaderAndCreateMaterial(blurAndFlaresShader, blurAndFlaresMaterial);
    brightPassFilterMaterial = CheckShaderAndCreateMaterial(brightPassFilterShader, brightPassFilterMaterial);
    // One missing material fails the whole check, because the passes in OnRenderImage use these
    // materials without testing them again.
    return FinishCheck(screenBlend && lensFlareMaterial && blurAndFlaresMaterial && brightPassFilterMaterial);
}

// Pass 1 takes a threshold per colour channel. It writes the same material property as
// BrightFilter, so the value has to be set anew before each draw.
void Bloom::BrightFilterColor(Color threshold, RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material>(brightPassFilterMaterial)
        ->SetVector(Text(effect_names::kNameBloomThreshold), Color::op_Implicit(threshold));
    Graphics::BlitMaterialPass(from, to, brightPassFilterMaterial, 1);
}

// Pass 0 with one threshold for all channels, repeated in the four components of the vector.
void Bloom::BrightFilter(float threshold, RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material>(brightPassFilterMaterial)
        ->SetVector(Text(effect_names::kNameBloomThreshold), Vector4(threshold, threshold, threshold, threshold));
    Graphics::BlitMaterialPass(from, to, brightPassFilterMaterial, 0);
}

// Applies the flare mask on the way from one texture to the other, or in place when both are the
// same. Without a mask the in-place call has nothing to do, while two different textures still
// need the copy, since the caller goes on with `to`.
void Bloom::Vignette(RenderTexture* from, RenderTexture* to)
{
    if (effects_detail::Alive(flareMask))
    {
        corvid::Ptr<Material>(screenBlend)->SetTexture(Text(effect_names::kNameBloomColorBuffer), flareMask);
        corvid::Ptr<RenderTexture>(to)->MarkRestoreExpected();
        // In place the mask is multiplied into the target by blending: there is no source to read.
        Graphics::BlitMaterialPass(from == to ? nullptr : from, to, screenBlend, from == to ? 7 : 3);
    }
    else if (from != to)
    {
        effects_detail::ClearToBlack(to);
        Graphics::Blit(from, to);
    }
}

// Draws over `to` without clearing it: the callers pass a texture that already holds glow or
// streaks.
void Bloom::BlendFlares(RenderTexture* from, RenderTexture* to)
{
    effects_detail::SetFlareTints(lensFlareMaterial, {ghostTintA, ghostTintB, ghostTintC, ghostTintD}, flareStrength);
    corvid::Ptr<RenderTexture>(to)->MarkRestoreExpected();
    Graphics::BlitMaterial(from, to, lensFlareMaterial);
}

// Leaves its intensity in the material property that the final composite also reads, so
// OnRenderImage has to set glowStrength after the last call of this.
void Bloom::AddTo(float intensity, RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material>(screenBlend)->SetFloat(Text(effect_names::kNameBloomIntensity), intensity);
    corvid::Ptr<RenderTexture>(to)->MarkRestoreExpected();
    Graphics::BlitMaterialPass(from, to, screenBlend, 9);
}

void Bloom::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // Returns before any temporary is taken, so there is nothing to release on this path.
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> frame = source;
    hdrActive = effects_detail::BloomHdrActive(hdrChoice, source, OwnCamera(), hdrSupported);
    // With HDR active the composite is pass 1 whatever compositePass says, and the temporaries
    // below share the half-float format.
    const int32_t composite = hdrActive ? 1 : compositePass;
    const int32_t format = hdrActive ? effects_detail::kHalfFloatFormat : effects_detail::kDefaultColorFormat;
    const int32_t width = frame->get_width();
    const int32_t height = frame->get_height();
    // Whole-number division: 1920x1080 gives 480x270, and a width of 1366 gives 341.
    const int32_t quarterWidth = width / 4;
    const int32_t quarterHeight = height / 4;
    const bool high = glowQuality >= 1;

    RenderTexture* quarter = PlainTemporary(quarterWidth, quarterHeight, format);
    RenderTexture* half = PlainTemporary(width / 2, height / 2, format);
    if (high)
    {
        // High quality filters both reductions with pass 2. The extra quarter-size texture is
        // needed because pass 6 cannot read and write `quarter` at once.
        Graphics::BlitMaterialPass(source, half, screenBlend, 2);
        RenderTexture* quarter2 = PlainTemporary(quarterWidth, quarterHeight, format);
        Graphics::BlitMaterialPass(half, quarter2, screenBlend, 2);
        Graphics::BlitMaterialPass(quarter2, quarter, screenBlend, 6);
        RenderTexture::ReleaseTemporary(quarter2);
    }
    else
    {
        Graphics::Blit(source, half);
        Graphics::BlitMaterialPass(half, quarter, screenBlend, 6);
    }
    RenderTexture::ReleaseTemporary(half);

    RenderTexture* second = PlainTemporary(quarterWidth, quarterHeight, format);
    // From here on `second` holds the bright parts. The tint scales the threshold per channel: 0.5
    // with a tint of (1, 1, 0.5) gives 0.5, 0.5 and 0.25.
    BrightFilterColor(Color::op_Multiply(glowThresholdTint, glowThreshold), quarter, second);

    // The limited value is written back to the field, so 0 becomes 1 and 15 becomes 10 for later
    // frames too. At least one pass must run: in high quality the first pass replaces the
    // unfiltered picture in `quarter`, which is copied into `second` after the loop.
    glowBlurPasses = glowBlurPasses < 1 ? 1 : (glowBlurPasses > 10 ? 10 : glowBlurPasses);
    // Converted before dividing; whole numbers would turn 1920 / 1080 into 1 instead of about
    // 1.78.
    const float aspect = float(width) / float(height);
    corvid::Ptr<Material> blur = blurAndFlaresMaterial;
    corvid::String* offsets = Text(effect_names::kNameBloomOffsets);
    for (int32_t i = 0; i < glowBlurPasses; ++i)
    {
        // Each pass reaches further than the last: with a glowSpread of 2 the spreads are 2, 2.5,
        // 3 and so on.
        const float spread = (float(i) * 0.25f + 1.0f) * glowSpread;
        RenderTexture* vertical = PlainTemporary(quarterWidth, quarterHeight, format);
        blur->SetVector(offsets, Vector4(0.0f, spread * kBloomOffsetScale, 0.0f, 0.0f));
        Graphics::BlitMaterialPass(second, vertical, blur.Get(), 4);
        // The vertical result now holds everything needed, so the old `second` is given back and a
        // new one takes the horizontal result. Each round thus ends with one live `second` and no
        // `vertical`.
        RenderTexture::ReleaseTemporary(second);
        second = PlainTemporary(quarterWidth, quarterHeight, format);
        // Divided by the aspect because the offset is a share of the texture's size: on a wide
        // frame the same share would cover more pixels across than down.
        blur->SetVector(offsets, Vector4(spread / aspect * kBloomOffsetScale, 0.0f, 0.0f, 0.0f));
        Graphics::BlitMaterialPass(vertical, second, blur.Get(), 4);
        RenderTexture::ReleaseTemporary(vertical);
        // Low quality keeps only the last, widest blur, which is already in `second`.
        if (!high)
            continue;
        if (i == 0)
        {
            // The first round overwrites the reduced frame that `quarter` still holds; later
            // rounds draw onto it with pass 10, so it gathers the blurs of all rounds.
            effects_detail::ClearToBlack(quarter);
            Graphics::Blit(second, quarter);
        }
        else
        {
            corvid::Ptr<RenderTexture>(quarter)->MarkRestoreExpected();
            Graphics::BlitMaterialPass(second, quarter, screenBlend, 10);
        }
    }
    if (high)
    {
        // Brings the gathered glow back into `second`, so the code below reads the same texture in
        // both qualities and `quarter` is free for reuse.
        effects_detail::ClearToBlack(second);
        Graphics::BlitMaterialPass(quarter, second, screenBlend, 6);
    }

    // A strength of 0 skips the whole block, including its temporary texture.
    if (flareStrength > Mathf::Epsilon)
    {
        RenderTexture* flares = PlainTemporary(quarterWidth, quarterHeight, format);
        corvid::Ptr<RenderTexture> quarterTexture = quarter;
        corvid::Ptr<RenderTexture> flaresTexture = flares;
        if (flareKind == 0)
        {
            // Kind 0 draws ghosts only, from the parts of the glow above a second threshold.
            BrightFilter(flareCutoff, second, flares);
            if (high)
            {
                // A small blur of 1.5 texels, first down and then across: at a height of 270 the
                // offset is 1.5 / 270, about 0.0056. `quarter` is only the stopover, and the
                // result returns to `flares`.
                blur->SetVector(offsets, Vector4(0.0f, 1.5f / float(quarterTexture->get_height()), 0.0f, 0.0f));
                effects_detail::ClearToBlack(quarter);
                Graphics::BlitMaterialPass(flares, quarter, blur.Get(), 4);
                blur->SetVector(offsets, Vector4(1.5f / float(quarterTexture->get_width()), 0.0f, 0.0f, 0.0f));
                effects_detail::ClearToBlack(flares);
                Graphics::BlitMaterialPass(quarter, flares, blur.Get(), 4);
            }
            Vignette(flares, flares);
            BlendFlares(flares, second);
        }
        else
        {
            // The angle is in radians; (c, s) is the unit direction of the streaks, scaled by k or
            // k2 where a step length is needed.
            const float c = Mathf::Cos(streakAngle);
            const float s = Mathf::Sin(streakAngle);
            const float k = streakLength / aspect * kBloomOffsetScale;
            blur->SetVector(offsets, Vector4(c, s, 0.0f, 0.0f));
            blur->SetVector(Text(effect_names::kNameStreakThreshold), Vector4(flareCutoff, 1.0f, 0.0f, 0.0f));
            // The tint is weighted by its own alpha and by the strength: alpha 0.75 and strength
            // 0.5 give a factor of 0.375. Streaks use only the first of the four tints.
            blur->SetVector(Text(effect_names::kNameStreakTint),
                            Vector4::op_Multiply(Vector4::op_Multiply(Color::op_Implicit(ghostTintA), ghostTintA.a),
                                                 flareStrength));
            blur->SetFloat(Text(effect_names::kNameStreakSaturation), streakSaturation);
            // The streaks start from the bloom's bright parts: the fresh flares texture holds nothing yet.
            Graphics::Blit(second, flares);
            // The old contents may be dropped because the glow lives in `second`. The two textures
            // now take turns as source and target, and each is discarded just before it is
            // written.
            quarterTexture->DiscardContents();
            Graphics::BlitMaterialPass(flares, quarter, blur.Get(), 2);
            flaresTexture->DiscardContents();
            Graphics::BlitMaterialPass(quarter, flares, blur.Get(), 3);

            blur->SetVector(offsets, Vector4(c * k, s * k, 0.0f, 0.0f));
            corvid::String* stretch = Text(effect_names::kNameStreakStretch);
            // Three draws at one, two and four times the length. Being an odd number of swaps,
            // they start from `flares` and leave the streaks in `quarter`.
            blur->SetFloat(stretch, streakLength);
            quarterTexture->DiscardContents();
            Graphics::BlitMaterialPass(flares, quarter, blur.Get(), 1);
            blur->SetFloat(stretch, streakLength * 2.0f);
            flaresTexture->DiscardContents();
            Graphics::BlitMaterialPass(quarter, flares, blur.Get(), 1);
            blur->SetFloat(stretch, streakLength * 4.0f);
            quarterTexture->DiscardContents();
            Graphics::BlitMaterialPass(flares, quarter, blur.Get(), 1);

            const float k2 = 2.0f * streakLength / aspect * kBloomOffsetScale;
            // Every round makes two draws, there and back, so the result is in `quarter` after any
            // number of rounds, including none.
            for (int32_t iteration = 0; iteration < streakBlurPasses; ++iteration)
            {
                blur->SetVector(offsets, Vector4(c * k2, s * k2, 0.0f, 0.0f));
                flaresTexture->DiscardContents();
                Graphics::BlitMaterialPass(quarter, flares, blur.Get(), 4);
                blur->SetVector(offsets, Vector4(c * k2, s * k2, 0.0f, 0.0f));
                quarterTexture->DiscardContents();
                Graphics::BlitMaterialPass(flares, quarter, blur.Get(), 4);
            }
            // Kinds other than 0 and 1 add ghosts to the streaks. The masked copy goes to `flares`
            // so that `quarter` keeps the streaks the ghosts are drawn over.
            if (flareKind != 1)
            {
                Vignette(quarter, flares);
                BlendFlares(flares, quarter);
            }
            // Intensity 1, because flareStrength is already in the streak tint and the ghost
            // tints; using it here would apply it twice.
            AddTo(1.0f, quarter, second);
        }
        RenderTexture::ReleaseTemporary(flares);
    }

    corvid::Ptr<Material> blend = screenBlend;
    // Set only now, since AddTo may have left 1 in this property. The glow is the blit's input,
    // and the original frame comes in as the second texture.
    blend->SetFloat(Text(effect_names::kNameBloomIntensity), glowStrength);
    blend->SetTexture(Text(effect_names::kNameBloomColorBuffer), source);
    if (high)
    {
        // High quality enlarges the glow in two steps, quarter to half size and then to the
        // destination; low quality goes there directly.
        RenderTexture* up = PlainTemporary(width / 2, height / 2, format);
        Graphics::Blit(second, up);
        Graphics::BlitMaterialPass(up, destination, blend.Get(), composite);
        RenderTexture::ReleaseTemporary(up);
    }
    else
    {
        Graphics::BlitMaterialPass(second, destination, blend.Get(), composite);
    }
    RenderTexture::ReleaseTemporary(quarter);
    // This is the texture from the last blur round; the earlier ones were released inside the
    // loop.
    RenderTexture::ReleaseTemporary(second);
}

// Registers the fields by name, with the four materials and hdrActive marked private: these are
// worked out by CheckResources and OnRenderImage, not settings.
void RegisterBloom(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    CORVID_CLASS(image, Bloom, "", "Bloom")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Bloom and Glow/Bloom")
        .Field("inspectorMode", &Bloom::inspectorMode)
        .Field("compositePass", &Bloom::compositePass)
        .Field("hdrChoice", &Bloom::hdrChoice)
        .Field("hdrActive", &Bloom::hdrActive, kFieldPrivate)
        .Field("glowSpread", &Bloom::glowSpread)
        .Field("glowQuality", &Bloom::glowQuality)
        .Field("glowStrength", &Bloom::glowStrength)
        .Field("glowThreshold", &Bloom::glowThreshold)
        .Field("glowThresholdTint", &Bloom::glowThresholdTint)
        .Field("glowBlurPasses", &Bloom::glowBlurPasses)
        .Field("streakBlurPasses", &Bloom::streakBlurPasses)
        .Field("streakAngle", &Bloom::streakAngle)
        .Field("flareKind", &Bloom::flareKind)
        .Field("streakLength", &Bloom::streakLength)
        .Field("flareStrength", &Bloom::flareStrength)
        .Field("flareCutoff", &Bloom::flareCutoff)
        .Field("streakSaturation", &Bloom::streakSaturation)
        .Field("ghostTintA", &Bloom::ghostTintA)
        .Field("ghostTintB", &Bloom::ghostTintB)
        .Field("ghostTintC", &Bloom::ghostTintC)
        .Field("ghostTintD", &Bloom::ghostTintD)
        .Field("flareMask", &Bloom::flareMask)
        .Field("lensFlareShader", &Bloom::lensFlareShader)
        .Field("lensFlareMaterial", &Bloom::lensFlareMaterial, kFieldPrivate)
        .Field("screenBlendShader", &Bloom::screenBlendShader)
        .Field("screenBlend", &Bloom::screenBlend, kFieldPrivate)
        .Field("blurAndFlaresShader", &Bloom::blurAndFlaresShader)
        .Field("blurAndFlaresMaterial", &Bloom::blurAndFlaresMaterial, kFieldPrivate)
        .Field("brightPassFilterShader", &Bloom::brightPassFilterShader)
        .Field("brightPassFilterMaterial", &Bloom::brightPassFilterMaterial, kFieldPrivate)
        .Method<&Bloom::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&Bloom::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
