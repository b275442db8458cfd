/*
 * Draws film grain over the camera's image, either straight into the destination or, when softness
 * is above zero, into a reduced temporary texture that a second pass composes with the frame.
 * OnRenderImage chooses between the ordinary and the dx11 material, fills in its properties and
 * selects the passes; DrawNoiseQuadGrid covers the target with cells of randomly picked noise. The
 * noise property must be set before the grid is drawn, because the grid function binds only the
 * source.
 */
#include "Scripts/Game/Effects/NoiseAndGrain.h"

#include "Scripts/Engine/Core/CoreClasses.h"
#include "Scripts/Engine/Core/Logging.h"
#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

#include <cmath>

namespace OrreryEngine
{
using effect_names::Text;
using effects_detail::Alive;

// Only noiseMaterial decides the result. The dx11 material is attempted when it is both wanted and
// supported, and if it stays null OnRenderImage falls back to the ordinary one.
bool NoiseAndGrain::CheckResources()
{
    CheckSupportDepth(false);
    noiseMaterial = CheckShaderAndCreateMaterial(noiseShader, noiseMaterial);
    if (dx11Grain && dx11Supported)
        dx11NoiseMaterial = CheckShaderAndCreateMaterial(dx11NoiseShader, dx11NoiseMaterial);
    return FinishCheck(noiseMaterial != nullptr);
}

void NoiseAndGrain::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CheckResources() || !Alive(noiseTexture))
    {
        Graphics::Blit(source, destination);
        // The frame is also copied when the resource check fails, so the warning is limited to a
        // missing texture.
        if (!Alive(noiseTexture))
            Debug::LogWarningWithContext(
                Text("NoiseAndGrain: no noise texture is assigned; the frame is passed on unchanged."),
                get_transform());
        return;
    }
    // The clamped value is written back to the field. The upper limit keeps 1 - softness above
    // zero, as that factor sizes the temporary texture.
    softness = Mathf::Clamp(softness, 0.0f, 0.99f);
    corvid::Ptr<RenderTexture> frame = source;
    const Vector3 perChannel = monochrome ? Vector3(1.0f, 1.0f, 1.0f) : intensities;
    // midGrey must lie strictly between 0 and 1, since both it and 1 - midGrey are divisors. The
    // default 0.2 gives 0.2, 1.25 and -5.
    const Vector4 grey(midGrey, 1.0f / (1.0f - midGrey), -1.0f / midGrey, 0.0f);
    // The multiplier scales all three strengths: the defaults 0.5, 1 and 1 times 0.25 become
    // 0.125, 0.25 and 0.25.
    const Vector4 amount = Vector4(generalIntensity, blackIntensity, whiteIntensity, 0.0f) * intensityMultiplier;
    const bool soft = softness > Mathf::Epsilon;
    const bool compute = dx11Grain && dx11Supported && dx11NoiseMaterial != nullptr;
    Material* drawn = compute ? dx11NoiseMaterial : noiseMaterial;
    corvid::Ptr<Material> material = drawn;
    corvid::String* noiseName = Text(effect_names::kNameGrainNoise);
    if (compute)
    {
        material->SetFloat(Text(effect_names::kNameGrainFrame), float(Time::get_frameCount()));
    }
    else
    {
        // Repeat lets coordinates outside 0 to 1 wrap around. Both settings are made on the
        // assigned texture itself, so they stay in force after this frame.
        noiseTexture->set_wrapMode(int32_t(TextureWrapMode::Repeat));
        noiseTexture->set_filterMode(filterMode);
        const Vector3 tiles = monochrome ? Vector3(1.0f, 1.0f, 1.0f) * monochromeTiling : tiling;
        material->SetVector(Text(effect_names::kNameGrainTiling), Vector4(tiles.x, tiles.y, tiles.z, 0.0f));
    }
    material->SetTexture(noiseName, noiseTexture);
    material->SetVector(Text(effect_names::kNameGrainPerChannel),
                        Vector4(perChannel.x, perChannel.y, perChannel.z, 0.0f));
    material->SetVector(Text(effect_names::kNameGrainMidGrey), grey);
    material->SetVector(Text(effect_names::kNameGrainAmount), amount);
    if (soft)
    {
        // Softness 0.5 turns a 1920 x 1080 frame into 960 x 540 grain, which is stretched over the
        // whole frame when composed.
        RenderTexture* grain =
            RenderTexture::GetTemporarySized(int32_t((1.0f - softness) * float(frame->get_width())),
                                             int32_t((1.0f - softness) * float(frame->get_height())));
        // Grid passes for the temporary texture: the dx11 material has 3 for monochrome and 2 for
        // colour, the ordinary one uses 2 for both. The direct draw in the other branch uses 1, 0
        // and 0 in the same way.
        const int32_t gridPass = compute ? (monochrome ? 3 : 2) : 2;
        DrawNoiseQuadGrid(source, grain, drawn, noiseTexture, gridPass);
        // The noise property now switches from the noise to the finished grain, so this must come
        // after the grid draw and before the composing blit. The next frame sets the noise again.
        material->SetTexture(noiseName, grain);
        Graphics::BlitMaterialPass(source, destination, drawn, compute ? 4 : 1);
        // Released only after the blit that reads it.
        RenderTexture::ReleaseTemporary(grain);
    }
    else
    {
        DrawNoiseQuadGrid(source, destination, drawn, noiseTexture, compute ? (monochrome ? 1 : 0) : 0);
    }
}

// Only the width of the noise is read here, and it gives the texel size for both axes, so the
// texture is taken to be square.
void NoiseAndGrain::DrawNoiseQuadGrid(RenderTexture* source, RenderTexture* destination, Material* material,
                                      Texture2D* noise, int32_t pass)
{
    RenderTexture::set_active(destination);
    corvid::Ptr<RenderTexture> frame = source;
    const float n = float(corvid::Ptr<Texture2D>(noise)->get_width());
    // At a width of 1920 and 64 pixels a cell this is 30, so stepX is 1/30. Multiplying by the
    // aspect ratio makes stepY 64/1080, which keeps the cells square in pixels.
    const float cells = float(frame->get_width()) / tileAmount;
    corvid::Ptr<Material> checked = material;
    checked->SetTexture(Text(effect_names::kNameGrainMainTexture), source);
    GL::PushMatrix();
    GL::LoadOrtho();
    const float aspect = float(frame->get_width()) / float(frame->get_height());
    const float stepX = 1.0f / cells;
    const float stepY = stepX * aspect;
    const float texel = 1.0f / n;
    checked->SetPass(pass);
    GL::Begin(GL::QUADS);
    // The last row or column may reach past 1 and is cut off at the edge: a height of 1080 needs
    // 16.875 rows, so 17 are drawn.
    for (float x = 0.0f; x < 1.0f; x += stepX)
        for (float y = 0.0f; y < 1.0f; y += stepY)
        {
            const float r1 = Random::Range(0.0f, 1.0f);
            const float r2 = Random::Range(0.0f, 1.0f);
            // Rounds down to a texel border. With n = 64, r1 = 0.51 gives floor(32.64) / 64 = 0.5,
            // and the quad spans one texel, from 0.5 to 0.515625.
            const float tu = std::floor(r1 * n) / n;
            const float tv = std::floor(r2 * n) / n;
            GL::MultiTexCoord2(0, tu, tv);
            // The second coordinate set runs from 0 to 1 across each cell, whichever patch was
            // picked.
            GL::MultiTexCoord2(1, 0.0f, 0.0f);
            GL::Vertex3(x, y, 0.1f);
            GL::MultiTexCoord2(0, tu + texel, tv);
            GL::MultiTexCoord2(1, 1.0f, 0.0f);
            GL::Vertex3(x + stepX, y, 0.1f);
            GL::MultiTexCoord2(0, tu + texel, tv + texel);
            GL::MultiTexCoord2(1, 1.0f, 1.0f);
            GL::Vertex3(x + stepX, y + stepY, 0.1f);
            GL::MultiTexCoord2(0, tu, tv + texel);
            GL::MultiTexCoord2(1, 0.0f, 1.0f);
            GL::Vertex3(x, y + stepY, 0.1f);
        }
    GL::End();
    GL::PopMatrix();
}

void RegisterNoiseAndGrain(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using N = NoiseAndGrain;
    // tileAmount is static, so a change to it affects every instance.
    CORVID_CLASS(image, NoiseAndGrain, "", "NoiseAndGrain")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Noise/Noise And Grain (Filmic)")
        .StaticField("tileAmount", &N::tileAmount)
        .Field("intensityMultiplier", &N::intensityMultiplier)
        .Field("generalIntensity", &N::generalIntensity)
        .Field("blackIntensity", &N::blackIntensity)
        .Field("whiteIntensity", &N::whiteIntensity)
        .Field("midGrey", &N::midGrey)
        .Field("dx11Grain", &N::dx11Grain)
        .Field("softness", &N::softness)
        .Field("monochrome", &N::monochrome)
        .Field("intensities", &N::intensities)
        .Field("tiling", &N::tiling)
        .Field("monochromeTiling", &N::monochromeTiling)
        .Field("filterMode", &N::filterMode)
        .Field("noiseTexture", &N::noiseTexture)
        .Field("noiseShader", &N::noiseShader)
        .Field("noiseMaterial", &N::noiseMaterial, kFieldPrivate)
        .Field("dx11NoiseShader", &N::dx11NoiseShader)
        .Field("dx11NoiseMaterial", &N::dx11NoiseMaterial, kFieldPrivate)
        .Method<&N::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&N::OnRenderImage>("OnRenderImage")
        .Method<&N::DrawNoiseQuadGrid>("DrawNoiseQuadGrid")
        .Register();
}
} // namespace OrreryEngine
