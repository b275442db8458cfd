/*
 * Blurs what lies outside the focal range, in two separate components. DepthOfField writes a
 * circle of confusion into the source texture, then blurs with a disc filter or, with compute
 * support, also spawns bokeh sprites into a buffer and draws them indirectly.
 * DepthOfFieldDeprecated builds medium and low resolution blurs, composes the background and then
 * optionally the foreground, and draws sprites as meshes. Both work out the focal distance afresh
 * each frame and share the camera helpers in the dof namespace. The source texture is overwritten
 * along the way, so the order of the blits matters.
 */
#include "Scripts/Game/Effects/DepthOfField.h"

#include "Scripts/Engine/Graphics/GraphicsClasses.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Transform/TransformClasses.h"
#include "Scripts/Game/Effects/EffectNames.h"
#include "corvid/ClassBuilder.h"
#include "corvid/Toolkit/Ptr.h"

namespace OrreryEngine
{
namespace dof
{
using effect_names::Text;
using effects_detail::Alive;

// Passes of the main shader.
constexpr int32_t kPassCoc = 0;
// These numbers are positions in the shader's pass list, so reordering passes there means changing
// them here as well.
constexpr int32_t kPassForegroundBlur = 2;
constexpr int32_t kPassForegroundMerge = 3;
constexpr int32_t kPassForegroundCoc = 4;
constexpr int32_t kPassBoxBlur = 5;
constexpr int32_t kPassDownsample = 6;
constexpr int32_t kPassScatterCompose = 9;
constexpr int32_t kPassDiscLow = 11;
constexpr int32_t kPassComposeLow = 12;
constexpr int32_t kPassCocWithForeground = 13;
constexpr int32_t kPassDownsampleColour = 15;
constexpr int32_t kPassVisualize = 16;
constexpr int32_t kPassDiscHigh = 17;
constexpr int32_t kPassComposeHigh = 18;
constexpr int32_t kPassColourBlur = 19;
constexpr int32_t kPassCopyKeepCoc = 20;
constexpr int32_t kPassBoxBlurMerge = 21;

constexpr int32_t kArgsBufferType = 256;
constexpr int32_t kAppendBufferType = 2;
// Upper bound on the sprites held in one frame. At 28 bytes each, the points buffer takes
// 2,520,000 bytes.
constexpr int32_t kMaxSprites = 90000;
// Must equal the size in bytes of the structure the bokeh shader appends and reads back.
constexpr int32_t kSpriteStride = 28;
constexpr int32_t kFilterBilinear = 1;

// Takes the format of an existing texture, so an HDR frame keeps its range through the
// intermediate steps. No depth buffer is requested, as these textures are only used for
// screen-wide draws and sprites.
RenderTexture* Temporary(int32_t width, int32_t height, RenderTexture* like)
{
    return RenderTexture::GetTemporaryWithFormat(width, height, 0, corvid::Ptr<RenderTexture>(like)->get_format());
}

// Accepts null because the foreground texture is not created when near blur is off.
void Release(RenderTexture* texture)
{
    if (texture)
        RenderTexture::ReleaseTemporary(texture);
}

// Takes the pointer by reference so that the owner's field is cleared too; the next resource check
// then sees an empty field and can create the material again.
void DestroyImmediately(Material*& material)
{
    if (Alive(material))
        Object::DestroyImmediate(material, false);
    material = nullptr;
}

// Every blur and compose step shares this one property, so it has to be set again right before
// each blit that needs other offsets.
void SetOffsets(Material* material, Vector4 offsets)
{
    material->SetVector(Text(effect_names::kNameDofOffsets), offsets);
}

// The viewport depth of the point `distance` ahead of the camera, as a fraction of the clip range.
float ViewportDistance01(Camera* cachedCamera, float distance)
{
    corvid::Ptr<Camera> camera = cachedCamera;
    corvid::Ptr<Transform> transform = camera->get_transform();
    const float nearPlane = camera->get_nearClipPlane();
    // The viewport z of a point is its distance ahead of the camera in world units. With near 0.3,
    // far 1000 and a distance of 10, the point lies 9.7 ahead and the result is 9.7 / 999.7, about
    // 0.0097.
    const Vector3 point = transform->get_position() + transform->get_forward() * (distance - nearPlane);
    return camera->WorldToViewportPoint(point).z / (camera->get_farClipPlane() - nearPlane);
}

// Viewport z of the focus object divided by the far plane: an object 10 units ahead with far at
// 1000 gives 0.01. An object behind the camera gives a negative value.
float FocusOf(Camera* cachedCamera, Transform* focus)
{
    corvid::Ptr<Camera> camera = cachedCamera;
    return camera->WorldToViewportPoint(corvid::Ptr<Transform>(focus)->get_position()).z / camera->get_farClipPlane();
}

// Stores the camera in the caller's field as well as changing it. The depth bit is added with OR,
// so modes other effects have asked for on the same camera stay set.
void EnableDepth(Camera*& cachedCamera, PostEffectsBase* effect)
{
    cachedCamera = effect->OwnCamera();
    corvid::Ptr<Camera> camera = cachedCamera;
    camera->set_depthTextureMode(DepthTextureMode(int32_t(camera->get_depthTextureMode()) | 1));
}
} // namespace dof

// Runs with the blur type currently selected, so the bokeh material and the buffers are only made
// once the compute blur is wanted and supported. Only the main material decides the result;
// without the bokeh material OnRenderImage falls back to the disc blur.
bool DepthOfField::CheckResources()
{
    CheckSupportDepth(true);
    dofHdrMaterial = CheckShaderAndCreateMaterial(dofHdrShader, dofHdrMaterial);
    if (dx11Supported && blurType == 1)
    {
        bokehMaterial = CheckShaderAndCreateMaterial(bokehShader, bokehMaterial);
        CreateComputeResources();
    }
    return FinishCheck(dofHdrMaterial != nullptr);
}

// Can be called on every check, because each buffer is created only while its field is null.
void DepthOfField::CreateComputeResources()
{
    if (drawArgsBuffer == nullptr)
    {
        // One element of 16 bytes holds the four integers of an indirect draw: vertex count,
        // instance count, first vertex and first instance. The vertex count starts at 0 and is
        // filled in by DrawBokeh.
        drawArgsBuffer = ComputeBuffer::New(1, 16, dof::kArgsBufferType);
        corvid::ArrayOf<int32_t>* args = corvid::NewArray<int32_t>(4);
        args->Data()[0] = 0;
        args->Data()[1] = 1; // one instance; the vertex count is copied from the append count
        args->Data()[2] = 0;
        args->Data()[3] = 0;
        drawArgsBuffer->SetData(reinterpret_cast<corvid::Array*>(args));
    }
    // An append buffer keeps its own element counter, which DrawBokeh later copies out as the
    // number of points to draw.
    if (pointsBuffer == nullptr)
        pointsBuffer = ComputeBuffer::New(dof::kMaxSprites, dof::kSpriteStride, dof::kAppendBufferType);
}

// GPU buffers need an explicit Release. Clearing the fields afterwards lets CreateComputeResources
// build new ones when the effect is used again.
void DepthOfField::ReleaseComputeResources()
{
    if (drawArgsBuffer != nullptr)
        drawArgsBuffer->Release();
    drawArgsBuffer = nullptr;
    if (pointsBuffer != nullptr)
        pointsBuffer->Release();
    pointsBuffer = nullptr;
}

void DepthOfField::OnEnable()
{
    PostEffectsBase::OnEnable();
    dof::EnableDepth(cachedCamera, this);
}

void DepthOfField::OnDisable()
{
    ReleaseComputeResources();
    dof::DestroyImmediately(dofHdrMaterial);
    dof::DestroyImmediately(bokehMaterial);
}

// Falls back to looking the camera up, so it also works before cachedCamera has been set by
// OnEnable or the first frame.
float DepthOfField::FocalDistance01(float worldDistance)
{
    return dof::ViewportDistance01(cachedCamera ? cachedCamera : OwnCamera(), worldDistance);
}

// Writes the circle of confusion into the given texture in place. When near blur is on and
// fgDilate is set, the foreground part is first extracted at half size and blurred outwards, so
// that near objects can spread over sharp ones behind them; otherwise one pass is enough. The
// compute paths pass false because they spread the foreground themselves.
void DepthOfField::WriteCoc(RenderTexture* fromTo, bool fgDilate)
{
    corvid::Ptr<Material> material = dofHdrMaterial;
    corvid::Ptr<RenderTexture> target = fromTo;
    // Clears any texture left from an earlier call, since the one bound below is a temporary that
    // goes back to the pool at the end.
    material->SetTexture(effect_names::Text(effect_names::kNameDofForeground), nullptr);
    if (!nearBlur || !fgDilate)
    {
        // The blit reads and writes the same texture, so its old contents are needed; this tells
        // the engine that keeping them is intended.
        target->MarkRestoreExpected();
        Graphics::BlitMaterialPass(fromTo, fromTo, material.Get(), dof::kPassCoc);
        return;
    }
    const int32_t width = target->get_width() / 2;
    const int32_t height = target->get_height() / 2;
    RenderTexture* coc = dof::Temporary(width, height, fromTo);
    Graphics::BlitMaterialPass(fromTo, coc, material.Get(), dof::kPassForegroundCoc);
    // foregroundOverlap scales how far near objects bleed outwards: a blur width of 2 and an
    // overlap of 0.5 spread by 1.
    const float spread = internalBlurWidth * foregroundOverlap;
    dof::SetOffsets(material.Get(), Vector4(0.0f, spread, 0.0f, spread));
    RenderTexture* vertical = dof::Temporary(width, height, fromTo);
    Graphics::BlitMaterialPass(coc, vertical, material.Get(), dof::kPassForegroundBlur);
    RenderTexture::ReleaseTemporary(coc);
    // Second half of the separable blur: the spread moves from the y to the x component, while the
    // last component keeps the size for both directions.
    dof::SetOffsets(material.Get(), Vector4(spread, 0.0f, 0.0f, spread));
    RenderTexture* dilated = dof::Temporary(width, height, fromTo);
    Graphics::BlitMaterialPass(vertical, dilated, material.Get(), dof::kPassForegroundBlur);
    RenderTexture::ReleaseTemporary(vertical);
    material->SetTexture(effect_names::Text(effect_names::kNameDofForeground), dilated);
    // The dilated foreground is bound before this in-place pass and released only after it,
    // because the pass samples it.
    target->MarkRestoreExpected();
    Graphics::BlitMaterialPass(fromTo, fromTo, material.Get(), dof::kPassCocWithForeground);
    RenderTexture::ReleaseTemporary(dilated);
}

// Clamps the settings, works out the focal distance and then takes one of four routes: the focus
// view, the compute blur at half or full size, the disc blur at full size, or the disc blur at
// half size with a compose step. Each route writes the circle of confusion into the source before
// blurring.
void DepthOfField::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    corvid::Ptr<RenderTexture> src = source;
    corvid::Ptr<Material> material = dofHdrMaterial;
    // This clamp and the two after it write to the public fields, so an out-of-range setting stays
    // corrected after the frame.
    aperture = Mathf::Max(aperture, 0.0f);
    if (maxBlurSize < 0.1f)
        maxBlurSize = 0.1f;
    focalSize = Mathf::Clamp(focalSize, 0.0f, 2.0f);
    // Set again from maxBlurSize on every frame because later steps change it: the full-size disc
    // route doubles it, and the full-size compute route raises it to at least 0.1. Without the
    // reset the doubling would build up.
    internalBlurWidth = Mathf::Max(maxBlurSize, 0.0f);

    if (cachedCamera == nullptr)
        cachedCamera = OwnCamera();
    // A living focus object takes precedence over the focalDistance setting.
    focalDistance01 = effects_detail::Alive(focalTransform) ? dof::FocusOf(cachedCamera, focalTransform)
                                                            : FocalDistance01(focalDistance);
    // The third component turns the aperture into a blur strength that rises ever more steeply: 0
    // gives 0, 0.5 gives 1 and 0.8 gives 4.
    material->SetVector(effect_names::Text(effect_names::kNameDofCurveParams),
                        Vector4(1.0f, focalSize, 1.0f / (1.0f - aperture) - 1.0f, focalDistance01));

    // Shows the focus regions and returns before any blur, using the same dilated foreground as
    // the disc routes so the picture matches them.
    if (visualizeFocus)
    {
        WriteCoc(source, true);
        Graphics::BlitMaterialPass(source, destination, material.Get(), dof::kPassVisualize);
        return;
    }
    // The material test matters because the compute blur can be selected on a device where its
    // material was not made; such a frame goes on to the disc blur below.
    if (blurType == 1 && bokehMaterial != nullptr)
    {
        if (highResolution)
            ComputeFullResolution(source, destination);
        else
            ComputeHalfResolution(source, destination);
        return;
    }

    src->set_filterMode(dof::kFilterBilinear);
    // Doubled before WriteCoc, so both the foreground spread and the disc blur use the wider value
    // at full size.
    if (highResolution)
        internalBlurWidth *= 2.0f;
    WriteCoc(source, true);
    const float w = internalBlurWidth;
    // Sample counts 1 and 2 both use the larger disc; other values use the smaller one.
    const int32_t blurPass = (blurSampleCount == 1 || blurSampleCount == 2) ? dof::kPassDiscHigh : dof::kPassDiscLow;
    if (highResolution)
    {
        // At full size the disc pass goes from source straight to destination, so there is no
        // low-resolution result to compose and the method can return.
        dof::SetOffsets(material.Get(), Vector4(0.0f, w, 0.025f, w));
        Graphics::BlitMaterialPass(source, destination, material.Get(), blurPass);
        return;
    }
    RenderTexture* downsampled = dof::Temporary(src->get_width() / 2, src->get_height() / 2, source);
    RenderTexture* blurred = dof::Temporary(src->get_width() / 2, src->get_height() / 2, source);
    dof::SetOffsets(material.Get(), Vector4(0.0f, w, 0.1f, w));
    // The circle of confusion is already in the source at this point, so the shrunken copy is made
    // from a frame that carries it.
    Graphics::BlitMaterialPass(source, downsampled, material.Get(), dof::kPassDownsample);
    Graphics::BlitMaterialPass(downsampled, blurred, material.Get(), blurPass);
    material->SetTexture(effect_names::Text(effect_names::kNameDofLowRez), blurred);
    // WriteCoc may have left its dilated texture bound although it has been released; unbinding it
    // keeps the compose pass from reading a recycled texture.
    material->SetTexture(effect_names::Text(effect_names::kNameDofForeground), nullptr);
    // Converts the blur width from half-size to full-size pixels. For a 1920 source the ratio is
    // 1920 / 960, so the scale is 2w; odd widths give slightly more than 2.
    const float scale = float(src->get_width()) / float(corvid::Ptr<RenderTexture>(blurred)->get_width()) * w;
    dof::SetOffsets(material.Get(), Vector4(scale, scale, scale, scale));
    // Only sample count 2 uses the finer compose pass; count 1 pairs the larger disc with the
    // ordinary one.
    Graphics::BlitMaterialPass(source, destination, material.Get(),
                               blurSampleCount == 2 ? dof::kPassComposeHigh : dof::kPassComposeLow);
    RenderTexture::ReleaseTemporary(downsampled);
    RenderTexture::ReleaseTemporary(blurred);
}

// Spawns the sprites: every texel of `from` drawn into `to` may append one to the points buffer.
void DepthOfField::SpawnBokeh(RenderTexture* blurred, RenderTexture* foreground, RenderTexture* from, RenderTexture* to)
{
    // Colours, limits and the foreground are set before the blit, whose pixel shader decides where
    // a sprite is needed. The threshold is kept within 0.005 to 4 here without changing the field.
    corvid::Ptr<Material> compute = bokehMaterial;
    compute->SetTexture(effect_names::Text(effect_names::kNameDofBlurredColor), blurred);
    compute->SetFloat(effect_names::Text(effect_names::kNameDofSpawnHeuristic), bokehSpawnHeuristic);
    compute->SetVector(
        effect_names::Text(effect_names::kNameDofBokehParams),
        Vector4(bokehScale, bokehIntensity, Mathf::Clamp(bokehThreshold, 0.005f, 4.0f), internalBlurWidth));
    compute->SetTexture(effect_names::Text(effect_names::kNameDofBokehForeground), foreground);
    // Slot 1 has to match the register the shader appends to. The buffer must be bound around this
    // one blit and cleared after it, or later draws would still have it attached as a write
    // target.
    Graphics::SetRandomWriteTarget(1, pointsBuffer);
    Graphics::BlitMaterialPass(from, to, compute.Get(), 0);
    Graphics::ClearRandomWriteTargets();
}

// One point per spawned sprite, drawn into `target`; the vertex count is the append count.
void DepthOfField::DrawBokeh(RenderTexture* target, int32_t width, int32_t height, int32_t pass)
{
    corvid::Ptr<Material> compute = bokehMaterial;
    Graphics::SetRenderTarget(target);
    // Copies the append counter to byte 0 of the argument buffer, the vertex count, so the CPU
    // never has to read the number of sprites back.
    ComputeBuffer::CopyCount(pointsBuffer, drawArgsBuffer, 0);
    compute->SetTexture(effect_names::Text(effect_names::kNameDofSprite), bokehTexture);
    compute->SetVector(effect_names::Text(effect_names::kNameDofScreen),
                       Vector4(1.0f / float(width), 1.0f / float(height), internalBlurWidth, 0.0f));
    // SetPass applies the material as it stands, so the texture and vector have to be set first.
    // Pass 1 is used by the half-size route and pass 2 by the full-size one.
    compute->SetPass(pass);
    Graphics::DrawProceduralIndirect(MeshTopology::Points, drawArgsBuffer, 0);
}

// Works at half size in this order: circle of confusion, downsample, a small colour blur for the
// spawn test, sprite spawning, foreground spread, box blur, sprites, final compose. The textures
// low and merged take turns as source and target, so moving a step changes what the next one
// reads.
void DepthOfField::ComputeHalfResolution(RenderTexture* source, RenderTexture* destination)
{
    corvid::Ptr<RenderTexture> src = source;
    corvid::Ptr<Material> material = dofHdrMaterial;
    const int32_t halfWidth = src->get_width() / 2;
    const int32_t halfHeight = src->get_height() / 2;
    RenderTexture* low = dof::Temporary(halfWidth, halfHeight, source);
    RenderTexture* merged = dof::Temporary(halfWidth, halfHeight, source);
    WriteCoc(source, false);
    src->set_filterMode(dof::kFilterBilinear);
    Graphics::BlitMaterialPass(source, low, material.Get(), dof::kPassDownsample);

    // Half of the half size, so a 1920 wide frame is reduced to 480. This blurred copy only serves
    // the spawn step and is released straight after it.
    RenderTexture* blurred = dof::Temporary(halfWidth / 2, halfHeight / 2, low);
    RenderTexture* spare = dof::Temporary(halfWidth / 2, halfHeight / 2, low);
    Graphics::BlitMaterialPass(low, blurred, material.Get(), dof::kPassDownsampleColour);
    dof::SetOffsets(material.Get(), Vector4(0.0f, 1.5f, 0.0f, 1.5f));
    Graphics::BlitMaterialPass(blurred, spare, material.Get(), dof::kPassColourBlur);
    dof::SetOffsets(material.Get(), Vector4(1.5f, 0.0f, 0.0f, 1.5f));
    Graphics::BlitMaterialPass(spare, blurred, material.Get(), dof::kPassColourBlur);

    RenderTexture* foreground = nullptr;
    if (nearBlur)
    {
        foreground = dof::Temporary(halfWidth, halfHeight, source);
        Graphics::BlitMaterialPass(source, foreground, material.Get(), dof::kPassForegroundCoc);
    }
    // Besides appending sprites, this blit fills merged with what the shader leaves of low, which
    // the following blurs work on.
    SpawnBokeh(blurred, foreground, low, merged);
    RenderTexture::ReleaseTemporary(blurred);
    RenderTexture::ReleaseTemporary(spare);

    const float w = internalBlurWidth;
    if (nearBlur)
    {
        const float spread = w * foregroundOverlap;
        dof::SetOffsets(material.Get(), Vector4(0.0f, spread, 0.0f, spread));
        // low is free to serve as scratch space here, since the spawn step was the last to need
        // its contents. The spread ends up back in foreground and is then merged over the blurred
        // background.
        Graphics::BlitMaterialPass(foreground, low, material.Get(), dof::kPassForegroundBlur);
        dof::SetOffsets(material.Get(), Vector4(spread, 0.0f, 0.0f, spread));
        Graphics::BlitMaterialPass(low, foreground, material.Get(), dof::kPassForegroundBlur);
        Graphics::BlitMaterialPass(foreground, merged, material.Get(), dof::kPassForegroundMerge);
    }
    // The box blur runs across into low and then down into merged, so the finished blur is in
    // merged before the sprites are drawn.
    dof::SetOffsets(material.Get(), Vector4(w, 0.0f, 0.0f, w));
    Graphics::BlitMaterialPass(merged, low, material.Get(), dof::kPassBoxBlur);
    dof::SetOffsets(material.Get(), Vector4(0.0f, w, 0.0f, w));
    Graphics::BlitMaterialPass(low, merged, material.Get(), dof::kPassBoxBlur);

    const int32_t mergedWidth = corvid::Ptr<RenderTexture>(merged)->get_width();
    // Sprites go on after the box blur; drawn earlier, their shapes would be smeared with
    // everything else.
    DrawBokeh(merged, mergedWidth, corvid::Ptr<RenderTexture>(merged)->get_height(), 1);

    material->SetTexture(effect_names::Text(effect_names::kNameDofLowRez), merged);
    material->SetTexture(effect_names::Text(effect_names::kNameDofForeground), foreground);
    const float scale = w * (float(src->get_width()) / float(mergedWidth));
    dof::SetOffsets(material.Get(), Vector4(scale, scale, scale, scale));
    // The unblurred source is combined with the blurred half-size result here. The foreground
    // bound above is null when near blur is off.
    Graphics::BlitMaterialPass(source, destination, material.Get(), dof::kPassScatterCompose);
    dof::Release(foreground);
    RenderTexture::ReleaseTemporary(low);
    RenderTexture::ReleaseTemporary(merged);
}

// Follows the same stages as the half-size route but spawns from the source itself and blurs at
// full size. Only the spawn colour and the foreground are kept at half size.
void DepthOfField::ComputeFullResolution(RenderTexture* source, RenderTexture* destination)
{
    corvid::Ptr<RenderTexture> src = source;
    corvid::Ptr<Material> material = dofHdrMaterial;
    internalBlurWidth = Mathf::Max(internalBlurWidth, 0.1f);
    const float w = internalBlurWidth;
    const int32_t width = src->get_width();
    const int32_t height = src->get_height();
    RenderTexture* low = dof::Temporary(width, height, source);
    RenderTexture* result = dof::Temporary(width, height, source);
    WriteCoc(source, false);
    RenderTexture* blurred = dof::Temporary(width / 2, height / 2, source);
    RenderTexture* foreground = dof::Temporary(width / 2, height / 2, source);

    Graphics::BlitMaterialPass(source, blurred, material.Get(), dof::kPassDownsampleColour);
    dof::SetOffsets(material.Get(), Vector4(0.0f, 1.5f, 0.0f, 1.5f));
    // foreground is just scratch space for the colour blur here; its real contents are drawn a few
    // lines further down.
    Graphics::BlitMaterialPass(blurred, foreground, material.Get(), dof::kPassColourBlur);
    dof::SetOffsets(material.Get(), Vector4(1.5f, 0.0f, 0.0f, 1.5f));
    Graphics::BlitMaterialPass(foreground, blurred, material.Get(), dof::kPassColourBlur);
    if (nearBlur)
        Graphics::BlitMaterialPass(source, foreground, material.Get(), dof::kPassForegroundCoc);

    // With near blur off the texture still holds a leftover of the colour blur, so null is passed
    // in its place.
    SpawnBokeh(blurred, nearBlur ? foreground : nullptr, source, low);
    if (nearBlur)
    {
        const float spread = w * foregroundOverlap;
        dof::SetOffsets(material.Get(), Vector4(0.0f, spread, 0.0f, spread));
        // The colour blur has served its purpose in the spawn step, so blurred becomes the other
        // half of this back-and-forth.
        Graphics::BlitMaterialPass(foreground, blurred, material.Get(), dof::kPassForegroundBlur);
        dof::SetOffsets(material.Get(), Vector4(spread, 0.0f, 0.0f, spread));
        Graphics::BlitMaterialPass(blurred, foreground, material.Get(), dof::kPassForegroundBlur);
        Graphics::BlitMaterialPass(foreground, low, material.Get(), dof::kPassForegroundMerge);
    }
    // Fills result before the box blur, because the second blur pass merges into it and does not
    // replace it outright.
    Graphics::BlitMaterialPass(low, result, material.Get(), dof::kPassCopyKeepCoc);
    dof::SetOffsets(material.Get(), Vector4(w, 0.0f, 0.0f, w));
    // The source is used as a scratch target, so from here on it no longer holds the camera's
    // frame.
    Graphics::BlitMaterialPass(low, source, material.Get(), dof::kPassBoxBlur);
    dof::SetOffsets(material.Get(), Vector4(0.0f, w, 0.0f, w));
    Graphics::BlitMaterialPass(source, result, material.Get(), dof::kPassBoxBlurMerge);

    // The sprites are drawn into the temporary, which is then copied to the destination in a
    // single blit.
    DrawBokeh(result, width, height, 2);
    Graphics::Blit(result, destination);
    RenderTexture::ReleaseTemporary(result);
    RenderTexture::ReleaseTemporary(blurred);
    RenderTexture::ReleaseTemporary(foreground);
    RenderTexture::ReleaseTemporary(low);
}

namespace old_dof
{
// Passes of the main shader.
constexpr int32_t kPassBackground = 0;
// As with the newer effect, these are positions in the shader's pass list and must change together
// with it.
constexpr int32_t kPassVisualizeForeground = 1;
constexpr int32_t kPassVisualizeBackground = 2;
constexpr int32_t kPassCoc = 3;
constexpr int32_t kPassForeground = 4;
constexpr int32_t kPassForegroundCoc = 5;
constexpr int32_t kPassAddBokeh = 8;
constexpr int32_t kPassBokehExtract = 11;
// Passes of the blur shader.
constexpr int32_t kBlurBackground = 0;
// The blur material has its own numbering, so these values are only valid with dofBlurMaterial.
constexpr int32_t kBlurForeground = 1;
constexpr int32_t kBlurForegroundFirst = 2;
constexpr int32_t kBlurDefocus = 3;
constexpr int32_t kBlurMedium = 4;

constexpr int32_t kFilterPoint = 0;
constexpr int32_t kBokehFormat = 2;

// Clears the field through the reference, so releasing twice does no harm and no field keeps
// pointing at a texture the pool may hand to someone else.
void ReleaseAndForget(RenderTexture*& texture)
{
    if (texture)
        RenderTexture::ReleaseTemporary(texture);
    texture = nullptr;
}

// Null is accepted because foregroundTexture does not exist when foreground blur is off.
void SetBilinear(RenderTexture* texture)
{
    if (texture)
        texture->set_filterMode(dof::kFilterBilinear);
}

int32_t WidthOf(RenderTexture* texture)
{
    return corvid::Ptr<RenderTexture>(texture)->get_width();
}
int32_t HeightOf(RenderTexture* texture)
{
    return corvid::Ptr<RenderTexture>(texture)->get_height();
}
} // namespace old_dof

// The bokeh material is left out of the result, since the effect can run without sprites and
// AddBokeh returns when it is missing.
bool DepthOfFieldDeprecated::CheckResources()
{
    CheckSupportDepth(true);
    CreateMaterials();
    return FinishCheck(dofBlurMaterial != nullptr && dofMaterial != nullptr);
}

// Support is worked out before the material is requested, so an unusable bokeh shader is not
// passed on. The flag is read again in OnRenderImage to switch bokeh off.
void DepthOfFieldDeprecated::CreateMaterials()
{
    dofBlurMaterial = CheckShaderAndCreateMaterial(dofBlurShader, dofBlurMaterial);
    dofMaterial = CheckShaderAndCreateMaterial(dofShader, dofMaterial);
    // An unassigned bokeh shader counts as unsupported rather than being read.
    bokehSupport = effects_detail::Alive(bokehShader) && bokehShader->get_isSupported();
    if (bokeh && bokehSupport)
        bokehMaterial = CheckShaderAndCreateMaterial(bokehShader, bokehMaterial);
}

void DepthOfFieldDeprecated::OnEnable()
{
    PostEffectsBase::OnEnable();
    dof::EnableDepth(cachedCamera, this);
}

void DepthOfFieldDeprecated::OnDisable()
{
    Quads::Cleanup();
}

float DepthOfFieldDeprecated::FocalDistance01(float worldDistance)
{
    return dof::ViewportDistance01(cachedCamera ? cachedCamera : OwnCamera(), worldDistance);
}

// Gives the divider of the medium and defocus textures. Together with the next method, resolution
// 1 gives dividers 1 and 1, 2 gives 1 and 2, 3 gives 2 and 2, and 4 gives 2 and 4.
int32_t DepthOfFieldDeprecated::GetDividerBasedOnQuality()
{
    return (resolution == 3 || resolution == 4) ? 2 : 1;
}

int32_t DepthOfFieldDeprecated::GetLowResolutionDividerBasedOnQuality(int32_t baseDivider)
{
    return (resolution == 2 || resolution == 4) ? baseDivider * 2 : baseDivider;
}

// Fills the texture fields that the other steps share for one frame; ReleaseTextures must follow
// at the end of the same frame. Fields that are not needed are set to null, which the release and
// filter helpers accept.
void DepthOfFieldDeprecated::AllocateTextures(bool blurForeground, RenderTexture* source, int32_t divider,
                                              int32_t lowTexDivider)
{
    const int32_t width = old_dof::WidthOf(source);
    const int32_t height = old_dof::HeightOf(source);
    foregroundTexture = blurForeground ? RenderTexture::GetTemporaryWithDepth(width, height, 0) : nullptr;
    mediumTexture = RenderTexture::GetTemporaryWithDepth(width / divider, height / divider, 0);
    defocusTexture = RenderTexture::GetTemporaryWithDepth(width / divider, height / divider, 0);
    lowTexture = RenderTexture::GetTemporaryWithDepth(width / lowTexDivider, height / lowTexDivider, 0);
    bokehAccumTexture = nullptr;
    bokehInfoTexture = nullptr;
    if (bokeh)
    {
        // The bokeh textures shrink on top of the low divider: 2 with a downsample of 2 gives 4,
        // so a 1920 wide frame gets 480 texels across.
        const int32_t bokehDivider = lowTexDivider * bokehDownsample;
        bokehAccumTexture =
            effects_detail::BilinearTemporary(width / bokehDivider, height / bokehDivider, old_dof::kBokehFormat);
        bokehInfoTexture =
            effects_detail::BilinearTemporary(width / bokehDivider, height / bokehDivider, old_dof::kBokehFormat);
        // Pooled textures keep their old contents, so leftovers from an earlier use are cleared
        // away. This also changes the active render target.
        RenderTexture::set_active(bokehInfoTexture);
        GL::Clear(false, true, Color(0.0f, 0.0f, 0.0f, 0.0f));
    }
    old_dof::SetBilinear(source);
    old_dof::SetBilinear(defocusTexture);
    old_dof::SetBilinear(mediumTexture);
    old_dof::SetBilinear(lowTexture);
    old_dof::SetBilinear(foregroundTexture);
}

void DepthOfFieldDeprecated::ReleaseTextures()
{
    old_dof::ReleaseAndForget(foregroundTexture);
    old_dof::ReleaseAndForget(defocusTexture);
    old_dof::ReleaseAndForget(mediumTexture);
    old_dof::ReleaseAndForget(lowTexture);
    old_dof::ReleaseAndForget(bokehAccumTexture);
    old_dof::ReleaseAndForget(bokehInfoTexture);
}

// Passes the texel size of the target, not of the input: a 960 x 540 target gives 1/960 and 1/540.
// This replaces the source's value that OnRenderImage put in the same property.
void DepthOfFieldDeprecated::Downsample(RenderTexture* from, RenderTexture* to)
{
    corvid::Ptr<Material> material = dofMaterial;
    material->SetVector(effect_names::Text(effect_names::kNameOldDofInvSize),
                        Vector4(1.0f / float(old_dof::WidthOf(to)), 1.0f / float(old_dof::HeightOf(to)), 0.0f, 0.0f));
    Graphics::BlitMaterialPass(from, to, material.Get(), smoothDownsamplePass);
}

// One iteration is a vertical and a horizontal pass, two are the four passes of BlurHex, and three
// or more add one further pair, so 3 and 10 give the same result. from and to may be the same
// texture, because each pass goes through tmp. widthOverHeight and oneOverBaseSize must already be
// set for the frame.
void DepthOfFieldDeprecated::Blur(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t blurPass,
                                  float spread)
{
    corvid::Ptr<Material> blur = dofBlurMaterial;
    corvid::String* offsets = effect_names::Text(effect_names::kNameOldDofBlurOffsets);
    const float s = spread * oneOverBaseSize;
    // Dividing by the aspect makes the horizontal step cover the same screen distance as the
    // vertical one. A spread of 2 is 2/512, about 0.0039 of the height, and at 16:9 about 0.0022
    // of the width.
    const float sx = spread / widthOverHeight * oneOverBaseSize;
    RenderTexture* tmp = RenderTexture::GetTemporaryWithDepth(old_dof::WidthOf(to), old_dof::HeightOf(to), 0);
    if (iterations < 2)
    {
        blur->SetVector(offsets, Vector4(0.0f, s, 0.0f, 0.0f));
        Graphics::BlitMaterialPass(from, tmp, blur.Get(), blurPass);
        blur->SetVector(offsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
        Graphics::BlitMaterialPass(tmp, to, blur.Get(), blurPass);
    }
    else
    {
        BlurHex(from, to, blurPass, spread, tmp);
        if (iterations != 2)
        {
            blur->SetVector(offsets, Vector4(0.0f, s, 0.0f, 0.0f));
            Graphics::BlitMaterialPass(to, tmp, blur.Get(), blurPass);
            blur->SetVector(offsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
            Graphics::BlitMaterialPass(tmp, to, blur.Get(), blurPass);
        }
    }
    RenderTexture::ReleaseTemporary(tmp);
}

// The foreground passes also sample the unblurred input, so it is bound as a second texture before
// the ordinary blur runs.
void DepthOfFieldDeprecated::BlurFg(RenderTexture* from, RenderTexture* to, int32_t iterations, int32_t blurPass,
                                    float spread)
{
    corvid::Ptr<Material>(dofBlurMaterial)->SetTexture(effect_names::Text(effect_names::kNameOldDofBlurHigh), from);
    Blur(from, to, iterations, blurPass, spread);
}

// Blurs along four directions: vertical, horizontal and both diagonals, which gives a rounder
// shape than a single pair. The even number of passes leaves the result in to; tmp is supplied and
// released by Blur.
void DepthOfFieldDeprecated::BlurHex(RenderTexture* from, RenderTexture* to, int32_t blurPass, float spread,
                                     RenderTexture* tmp)
{
    corvid::Ptr<Material> blur = dofBlurMaterial;
    corvid::String* offsets = effect_names::Text(effect_names::kNameOldDofBlurOffsets);
    const float s = spread * oneOverBaseSize;
    const float sx = spread / widthOverHeight * oneOverBaseSize;
    blur->SetVector(offsets, Vector4(0.0f, s, 0.0f, 0.0f));
    Graphics::BlitMaterialPass(from, tmp, blur.Get(), blurPass);
    blur->SetVector(offsets, Vector4(sx, 0.0f, 0.0f, 0.0f));
    Graphics::BlitMaterialPass(tmp, to, blur.Get(), blurPass);
    blur->SetVector(offsets, Vector4(sx, s, 0.0f, 0.0f));
    Graphics::BlitMaterialPass(to, tmp, blur.Get(), blurPass);
    blur->SetVector(offsets, Vector4(sx, -s, 0.0f, 0.0f));
    Graphics::BlitMaterialPass(tmp, to, blur.Get(), blurPass);
}

// Draws the sprites into a cleared temporary and then adds that onto finalTarget, so overlapping
// sprites are collected before they touch the picture.
void DepthOfFieldDeprecated::AddBokeh(RenderTexture* bokehInfo, RenderTexture* tempTex, RenderTexture* finalTarget)
{
    if (bokehMaterial == nullptr)
        return;
    corvid::Ptr<Material> sprites = bokehMaterial;
    // The meshes are requested for the pixel size of tempTex, so the number of quads follows the
    // bokeh resolution.
    corvid::ArrayOf<Mesh*>* meshes = Quads::GetMeshes(old_dof::WidthOf(tempTex), old_dof::HeightOf(tempTex));
    RenderTexture::set_active(tempTex);
    GL::Clear(false, true, Color(0.0f, 0.0f, 0.0f, 0.0f));
    GL::PushMatrix();
    GL::LoadIdentity();
    corvid::Ptr<RenderTexture> info = bokehInfo;
    // Each sprite should take its colour from exactly one texel; bilinear filtering would mix in
    // neighbours. The mode is set back to bilinear at the end, as the same texture is used again
    // for the foreground.
    info->set_filterMode(old_dof::kFilterPoint);
    const float aspect = float(info->get_width()) / float(info->get_height());
    // The first term keeps a sprite at a minimum size even when the blur is nil: for an info
    // texture 480 wide it is 2/480, about 0.0042. The second grows with the blur spread, and the
    // aspect factor below keeps sprites square on screen.
    const float scale = 2.0f / float(info->get_width()) + bokehScale * maxBlurSpread * bokehExtraBlur * oneOverBaseSize;
    sprites->SetTexture(effect_names::Text(effect_names::kNameOldDofBokehSource), bokehInfo);
    sprites->SetTexture(effect_names::Text(effect_names::kNameOldDofSprite), bokehTexture);
    sprites->SetVector(effect_names::Text(effect_names::kNameOldDofBokehScale),
                       Vector4(scale, scale * aspect, 0.5f, 0.5f * aspect));
    sprites->SetFloat(effect_names::Text(effect_names::kNameOldDofBokehIntensity), bokehIntensity);
    // DrawMeshNow uses the pass that was last activated, so this has to come after the property
    // changes and right before the drawing.
    sprites->SetPass(0);
    if (meshes)
        for (uintptr_t i = 0; i < meshes->Length(); ++i)
            if (effects_detail::Alive(meshes->Data()[i]))
                Graphics::DrawMeshNow(meshes->Data()[i], Matrix4x4::get_identity());
    // Balances the push above, so the identity matrix does not carry over to later drawing.
    GL::PopMatrix();
    Graphics::BlitMaterialPass(tempTex, finalTarget, corvid::Ptr<Material>(dofMaterial).Get(), old_dof::kPassAddBokeh);
    info->set_filterMode(dof::kFilterBilinear);
}

// Prepares the focus values, blurs and composes the background, then, if wanted, treats the
// foreground as a second round that reuses the same textures. All temporary textures are created
// by one call and released by one call at the end; the early return comes before any are created.
void DepthOfFieldDeprecated::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!BeginFrame(source, destination))
        return;
    // In simple mode smoothness is a factor in a value that is later inverted, so a setting of
    // zero has to be kept out.
    if (smoothness < 0.1f)
        smoothness = 0.1f;
    bokeh = bokeh && bokehSupport;
    const float amplifier = bokeh ? bokehExtraBlur : 1.0f;
    // Foreground blur is chosen by a quality of 2 or more and may still be ruled out below.
    bool blurForeground = quality >= 2;
    if (cachedCamera == nullptr)
        cachedCamera = OwnCamera();
    corvid::Ptr<Camera> camera = cachedCamera;
    const float nearPlane = camera->get_nearClipPlane();
    // Expresses the focal size as a fraction of the clip range, to match focalDistance01. A size
    // of 1 between 0.3 and 1000 becomes about 0.001.
    const float focalSize01 = focalSize / (camera->get_farClipPlane() - nearPlane);
    const bool focusObject = effects_detail::Alive(objectFocus);
    if (simpleTweakMode)
    {
        focalDistance01 = focusObject ? dof::FocusOf(cachedCamera, objectFocus) : FocalDistance01(focalPoint);
        // Simple mode derives both falloffs from the distance, so nearer focus means a narrower
        // range: 0.01 with a smoothness of 0.5 gives 0.005, passed to the shader below as 1 /
        // 0.005 = 200.
        focalStartCurve = focalDistance01 * smoothness;
        focalEndCurve = focalStartCurve;
    }
    else
    {
        focalDistance01 = focusObject ? dof::FocusOf(cachedCamera, objectFocus) : FocalDistance01(focalZDistance);
        focalStartCurve = focalZStartCurve;
        focalEndCurve = focalZEndCurve;
    }
    // A focal point at the near plane leaves no room for a foreground. This has to be settled
    // before the textures are allocated and the background's target is chosen, as both depend on
    // it.
    blurForeground = blurForeground && focalPoint > nearPlane + Mathf::Epsilon;

    corvid::Ptr<RenderTexture> src = source;
    widthOverHeight = float(src->get_width()) / float(src->get_height());
    // Blur offsets are fractions of a 512-unit base, so the spread looks the same at any screen
    // resolution.
    oneOverBaseSize = 1.0f / 512.0f;

    corvid::Ptr<Material> main = dofMaterial;
    corvid::Ptr<Material> blur = dofBlurMaterial;
    main->SetFloat(effect_names::Text(effect_names::kNameOldDofExtrude), foregroundBlurExtrude);
    // Simple mode sends reciprocals of the falloffs, while the other mode sends its two curve
    // settings as they are.
    main->SetVector(effect_names::Text(effect_names::kNameOldDofCurve),
                    simpleTweakMode
                        ? Vector4(1.0f / focalStartCurve, 1.0f / focalEndCurve, focalSize01 * 0.5f, focalDistance01)
                        : Vector4(focalStartCurve, focalEndCurve, focalSize01 * 0.5f, focalDistance01));
    main->SetVector(effect_names::Text(effect_names::kNameOldDofInvSize),
                    Vector4(1.0f / float(src->get_width()), 1.0f / float(src->get_height()), 0.0f, 0.0f));

    const int32_t divider = GetDividerBasedOnQuality();
    const int32_t lowTexDivider = GetLowResolutionDividerBasedOnQuality(divider);
    AllocateTextures(blurForeground, source, divider, lowTexDivider);

    // The circle of confusion is written into the source itself, so the downsample that follows
    // carries it along.
    Graphics::BlitMaterialPass(source, source, main.Get(), old_dof::kPassCoc);
    Downsample(source, mediumTexture);
    Blur(mediumTexture, mediumTexture, 1, old_dof::kBlurMedium, maxBlurSpread);

    // The sprites depend on bit value 2 of bokehDestination: 2 and 3 turn them on, 1 does not. The
    // same flag governs the foreground round below.
    const bool withBokeh = bokeh && (bokehDestination & 2) != 0;
    corvid::String* threshold = effect_names::Text(effect_names::kNameOldDofThreshold);
    if (withBokeh)
    {
        main->SetVector(threshold, Vector4(bokehThresholdContrast, bokehThresholdLuminance, 0.95f, 0.0f));
        // Bright spots are taken from the medium texture before the low one is blurred, and are
        // turned into sprites later by AddBokeh.
        Graphics::BlitMaterialPass(mediumTexture, bokehInfoTexture, main.Get(), old_dof::kPassBokehExtract);
        Graphics::Blit(mediumTexture, lowTexture);
        // With sprites the spread is scaled by bokehExtraBlur, the same factor that goes into the
        // sprite size in AddBokeh.
        Blur(lowTexture, lowTexture, bluriness, old_dof::kBlurBackground, maxBlurSpread * amplifier);
    }
    else
    {
        Downsample(mediumTexture, lowTexture);
        Blur(lowTexture, lowTexture, bluriness, old_dof::kBlurBackground, maxBlurSpread);
    }

    blur->SetTexture(effect_names::Text(effect_names::kNameOldDofBlurLow), lowTexture);
    blur->SetTexture(effect_names::Text(effect_names::kNameOldDofBlurMedium), mediumTexture);
    // There is no input texture; the pass combines the low and medium blurs bound just above into
    // defocusTexture.
    Graphics::BlitMaterialPass(nullptr, defocusTexture, blur.Get(), old_dof::kBlurDefocus);
    // The sprites are added before the compose step, so they are masked together with the blurred
    // background.
    if (withBokeh)
        AddBokeh(bokehInfoTexture, bokehAccumTexture, defocusTexture);

    main->SetTexture(effect_names::Text(effect_names::kNameOldDofLowBackground), defocusTexture);
    main->SetTexture(effect_names::Text(effect_names::kNameOldDofMedium), mediumTexture);
    // Goes to an intermediate texture when a foreground round follows, since that round needs the
    // composed background as its input; otherwise this is the final draw.
    Graphics::BlitMaterialPass(source, blurForeground ? foregroundTexture : destination, main.Get(),
                               visualize ? old_dof::kPassVisualizeBackground : old_dof::kPassBackground);

    if (blurForeground)
    {
        // Replaces the source with the frame whose background is already blurred, now carrying the
        // foreground's circle of confusion. The original frame is no longer available after this.
        Graphics::BlitMaterialPass(foregroundTexture, source, main.Get(), old_dof::kPassForegroundCoc);
        Downsample(source, mediumTexture);
        BlurFg(mediumTexture, mediumTexture, 1, old_dof::kBlurForegroundFirst, maxBlurSpread);
        if (withBokeh)
        {
            // The foreground uses half the contrast threshold of the background round. The bokeh
            // info texture is overwritten, as its background spots have already been drawn.
            main->SetVector(threshold, Vector4(bokehThresholdContrast * 0.5f, bokehThresholdLuminance, 0.0f, 0.0f));
            Graphics::BlitMaterialPass(mediumTexture, bokehInfoTexture, main.Get(), old_dof::kPassBokehExtract);
            Graphics::Blit(mediumTexture, lowTexture);
            BlurFg(lowTexture, lowTexture, bluriness, old_dof::kBlurForeground, maxBlurSpread * amplifier);
        }
        else
        {
            BlurFg(mediumTexture, lowTexture, bluriness, old_dof::kBlurForeground, maxBlurSpread);
        }
        // Reuses defocusTexture to hold the foreground blur at the medium size; its background
        // contents were consumed by the earlier compose step.
        Graphics::Blit(lowTexture, defocusTexture);
        main->SetTexture(effect_names::Text(effect_names::kNameOldDofLowForeground), defocusTexture);
        Graphics::BlitMaterialPass(source, destination, main.Get(),
                                   visualize ? old_dof::kPassVisualizeForeground : old_dof::kPassForeground);
        // Foreground sprites go straight onto the finished picture, so they must come after the
        // compose blit.
        if (withBokeh)
            AddBokeh(bokehInfoTexture, bokehAccumTexture, destination);
    }
    ReleaseTextures();
}

void RegisterDepthOfField(corvid::Image* image)
{
    using corvid::ClassOf;
    using corvid::kFieldPrivate;
    using D = DepthOfField;
    // SpawnBokeh, DrawBokeh and the two compute routes are absent from the method list; they are
    // only called from C++. Calculated values, buffers and materials are registered as private.
    CORVID_CLASS(image, DepthOfField, "", "DepthOfField")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr,
                   "Image Effects/Camera/Depth of Field (Lens Blur, Scatter, DX11)")
        .Field("visualizeFocus", &D::visualizeFocus)
        .Field("focalDistance", &D::focalDistance)
        .Field("focalSize", &D::focalSize)
        .Field("aperture", &D::aperture)
        .Field("focalTransform", &D::focalTransform)
        .Field("maxBlurSize", &D::maxBlurSize)
        .Field("highResolution", &D::highResolution)
        .Field("blurType", &D::blurType)
        .Field("blurSampleCount", &D::blurSampleCount)
        .Field("nearBlur", &D::nearBlur)
        .Field("foregroundOverlap", &D::foregroundOverlap)
        .Field("dofHdrShader", &D::dofHdrShader)
        .Field("dofHdrMaterial", &D::dofHdrMaterial, kFieldPrivate)
        .Field("bokehShader", &D::bokehShader)
        .Field("bokehMaterial", &D::bokehMaterial, kFieldPrivate)
        .Field("bokehThreshold", &D::bokehThreshold)
        .Field("bokehSpawnHeuristic", &D::bokehSpawnHeuristic)
        .Field("bokehTexture", &D::bokehTexture)
        .Field("bokehScale", &D::bokehScale)
        .Field("bokehIntensity", &D::bokehIntensity)
        .Field("focalDistance01", &D::focalDistance01, kFieldPrivate)
        .Field("drawArgsBuffer", &D::drawArgsBuffer, kFieldPrivate)
        .Field("pointsBuffer", &D::pointsBuffer, kFieldPrivate)
        .Field("internalBlurWidth", &D::internalBlurWidth, kFieldPrivate)
        .Field("cachedCamera", &D::cachedCamera, kFieldPrivate)
        .Method<&D::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&D::CreateComputeResources>("CreateComputeResources")
        .Method<&D::ReleaseComputeResources>("ReleaseComputeResources")
        .Method<&D::OnEnable>("OnEnable")
        .Method<&D::OnDisable>("OnDisable")
        .Method<&D::FocalDistance01>("FocalDistance01")
        .Method<&D::WriteCoc>("WriteCoc")
        .Method<&D::OnRenderImage>("OnRenderImage")
        .Register();

    using O = DepthOfFieldDeprecated;
    // smoothDownsamplePass and bokehExtraBlur are static, so a change to either affects all
    // instances of the effect.
    CORVID_CLASS(image, DepthOfFieldDeprecated, "", "DepthOfFieldDeprecated")
        .Parent<PostEffectsBase>()
        .Attribute(ClassOf<ExecuteInEditMode>::Get())
        .AttributeRecord(RequireComponent::On(ClassOf<Camera>::Get()))
        .Attribute(ClassOf<AddComponentMenu>::Get(), 0, nullptr, "Image Effects/Camera/Depth of Field (deprecated)")
        .StaticField("smoothDownsamplePass", &O::smoothDownsamplePass, kFieldPrivate)
        .StaticField("bokehExtraBlur", &O::bokehExtraBlur, kFieldPrivate)
        .Field("quality", &O::quality)
        .Field("resolution", &O::resolution)
        .Field("simpleTweakMode", &O::simpleTweakMode)
        .Field("focalPoint", &O::focalPoint)
        .Field("smoothness", &O::smoothness)
        .Field("focalZDistance", &O::focalZDistance)
        .Field("focalZStartCurve", &O::focalZStartCurve)
        .Field("focalZEndCurve", &O::focalZEndCurve)
        .Field("focalStartCurve", &O::focalStartCurve, kFieldPrivate)
        .Field("focalEndCurve", &O::focalEndCurve, kFieldPrivate)
        .Field("focalDistance01", &O::focalDistance01, kFieldPrivate)
        .Field("objectFocus", &O::objectFocus)
        .Field("focalSize", &O::focalSize)
        .Field("bluriness", &O::bluriness)
        .Field("maxBlurSpread", &O::maxBlurSpread)
        .Field("foregroundBlurExtrude", &O::foregroundBlurExtrude)
        .Field("dofBlurShader", &O::dofBlurShader)
        .Field("dofBlurMaterial", &O::dofBlurMaterial, kFieldPrivate)
        .Field("dofShader", &O::dofShader)
        .Field("dofMaterial", &O::dofMaterial, kFieldPrivate)
        .Field("visualize", &O::visualize)
        .Field("bokehDestination", &O::bokehDestination)
        .Field("widthOverHeight", &O::widthOverHeight, kFieldPrivate)
        .Field("oneOverBaseSize", &O::oneOverBaseSize, kFieldPrivate)
        .Field("bokeh", &O::bokeh)
        .Field("bokehSupport", &O::bokehSupport, kFieldPrivate)
        .Field("bokehShader", &O::bokehShader)
        .Field("bokehTexture", &O::bokehTexture)
        .Field("bokehScale", &O::bokehScale)
        .Field("bokehIntensity", &O::bokehIntensity)
        .Field("bokehThresholdContrast", &O::bokehThresholdContrast)
        .Field("bokehThresholdLuminance", &O::bokehThresholdLuminance)
        .Field("bokehDownsample", &O::bokehDownsample)
        .Field("bokehMaterial", &O::bokehMaterial, kFieldPrivate)
        .Field("cachedCamera", &O::cachedCamera, kFieldPrivate)
        .Field("foregroundTexture", &O::foregroundTexture, kFieldPrivate)
        .Field("mediumTexture", &O::mediumTexture, kFieldPrivate)
        .Field("defocusTexture", &O::defocusTexture, kFieldPrivate)
        .Field("lowTexture", &O::lowTexture, kFieldPrivate)
        .Field("bokehAccumTexture", &O::bokehAccumTexture, kFieldPrivate)
        .Field("bokehInfoTexture", &O::bokehInfoTexture, kFieldPrivate)
        .Method<&O::CheckResources>("CheckResources", corvid::kMethodVirtual)
        .Method<&O::CreateMaterials>("CreateMaterials")
        .Method<&O::OnEnable>("OnEnable")
        .Method<&O::OnDisable>("OnDisable")
        .Method<&O::FocalDistance01>("FocalDistance01")
        .Method<&O::GetDividerBasedOnQuality>("GetDividerBasedOnQuality")
        .Method<&O::GetLowResolutionDividerBasedOnQuality>("GetLowResolutionDividerBasedOnQuality")
        .Method<&O::AllocateTextures>("AllocateTextures")
        .Method<&O::Downsample>("Downsample")
        .Method<&O::Blur>("Blur")
        .Method<&O::BlurFg>("BlurFg")
        .Method<&O::BlurHex>("BlurHex")
        .Method<&O::AddBokeh>("AddBokeh")
        .Method<&O::ReleaseTextures>("ReleaseTextures")
        .Method<&O::OnRenderImage>("OnRenderImage")
        .Register();
}
} // namespace OrreryEngine
