/*
 * Turns each particle's age and seed into a frame value over a tile sheet or sprite list, and
 * builds the rectangles that sprite mode draws with. Update writes only to the caller's array,
 * while PrepareForRender rewrites spriteRects and the renderer's main texture, and GetFrameCount
 * then reads the size of spriteRects. So sprite mode needs PrepareForRender after a change to the
 * sprites, before frames are counted or drawn. The binding functions at the end map animation
 * indices to the constants of the two curves.
 */
#include "Runtime/ParticleSystem/Modules/UVModule.h"

#include "Runtime/2D/Common/Sprite.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/ParticleSystem/Modules/ParticleCurveBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Serialize/TransferKinds.h"

#include <algorithm>
#include <cmath>

namespace uv_module_detail
{
// Each id is added to the particle's seed, so one seed gives separate draws for frame, start frame
// and row, and the same draws again on every update.
const uint32_t kFrameOverTimeRandomId = 0x13740583u;
const uint32_t kStartFrameRandomId = 0x56B3DBB0u;
const uint32_t kRowRandomId = 0xAF502044u;
const char* const kUVNames[] = {"frameOverTime.scalar", "frameOverTime.minScalar", "startFrame.scalar",
                                "startFrame.minScalar"};

// Truncation goes towards zero, so negative fractions need one step down: -0.25 truncates to 0,
// which is above x, and becomes -1.
float FloorByTrunc(float x)
{
    const float t = std::trunc(x);
    return t > x ? t - 1.0f : t;
}

const Tintwork::FastPropertyName& MainTexName()
{
    static const Tintwork::FastPropertyName name = []
    {
        Tintwork::FastPropertyName n;
        n.Init("_MainTex");
        return n;
    }();
    return name;
}
} // namespace uv_module_detail

using namespace uv_module_detail;

template <class TransferFunction> void UVModule::SpriteData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sprite, "sprite");
}

// hasCustomMainTexture is set here and left alone by Reset, so a texture override still in place
// after a Reset is cleared by the next PrepareForRender.
UVModule::UVModule(MemLabelId label)
    : frameOverTime(label), startFrame(label), hasCustomMainTexture(false), sprites(label), spriteRects(label)
{
    frameOverTime.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    startFrame.GetWritable().Reset(kMinMaxStateScalar, 1.0f);
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    mode = 0;
    MinMaxCurve& frames = frameOverTime.GetWritable();
    // Just under 1 because Update keeps only the fraction: a value of 1 with one cycle would wrap
    // to 0 and show the first frame at the end of life. 0.9999 over 16 tiles gives 15.9984, still
    // the last one.
    frames.Reset(kMinMaxStateCurve, 0.9999f);
    frames.minScalar = 0.9999f;
    frameOverTime.Clamp();
    startFrame.GetWritable().Reset(kMinMaxStateScalar, 0.0f);
    startFrame.Clamp();
    tilesX = 1;
    tilesY = 1;
    animationType = 0;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
    // One entry; an existing one keeps its reference.
    sprites.resize_initialized(1);
}

void UVModule::ClampSettings()
{
    mode.Clamp();
    frameOverTime.Clamp();
    startFrame.Clamp();
    tilesX.Clamp();
    tilesY.Clamp();
    animationType.Clamp();
    cycles.Clamp();
    flipU.Clamp();
    flipV.Clamp();
}

// The upper limit depends on tilesY, so ClampSettings leaves rowIndex out. Update applies the same
// limit to a local copy, since the field can be written without passing through here.
void UVModule::CheckConsistency()
{
    rowIndex = rowIndex < 0 ? 0 : std::min<int32_t>(rowIndex, tilesY.Get() - 1);
}

template <class TransferFunction> void UVModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    mode.Transfer(transfer, "mode");
    frameOverTime.Transfer(transfer, "frameOverTime");
    startFrame.Transfer(transfer, "startFrame");
    tilesX.Transfer(transfer, "tilesX");
    tilesY.Transfer(transfer, "tilesY");
    animationType.Transfer(transfer, "animationType");
    transfer.Transfer(rowIndex, "rowIndex");
    cycles.Transfer(transfer, "cycles");
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    flipU.Transfer(transfer, "flipU");
    flipV.Transfer(transfer, "flipV");
    transfer.Transfer(randomRow, "randomRow");
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
    // Fields a tolerant read did not find are clamped as held.
    ClampSettings();
}

// Sprite mode reports at least 1 even before PrepareForRender has filled spriteRects.
int UVModule::GetFrameCount() const
{
    return mode.Get() == 1 ? std::max<int>(1, int(spriteRects.size())) : tilesX.Get() * tilesY.Get();
}

void UVModule::Update(const ParticleSystemParticles& store, float* frames) const
{
    // Rounded up to a multiple of four: 5 particles give 8 values. Ages and seeds are read that
    // far too, so the store's arrays must be padded like the output.
    const size_t count = (store.array_size() + 3) & ~size_t(3);
    const MinMaxCurve& over = frameOverTime.Get();
    const MinMaxCurve& start = startFrame.Get();
    const float c = cycles.Get();
    const bool singleRow = mode.Get() == 0 && animationType.Get() == 1;
    const float nx = float(tilesX.Get()), ny = float(tilesY.Get());
    // The share of the sheet one row takes, 1 / tilesY: 0.25 on a 4 by 4 sheet.
    const float w = nx * (1.0f / (nx * ny));
    float fixedRowStart = 0.0f;
    if (singleRow && !randomRow)
    {
        const int row = rowIndex < 0 ? 0 : std::min<int32_t>(rowIndex, tilesY.Get() - 1);
        fixedRowStart = FloorByTrunc(ny * (w * float(row))) * w;
    }
    // With two constants neither age nor seed matters, so one value fills the array. Start 0.25, 3
    // cycles and a frame constant of 0.5 give 1.75, which wraps to 0.75.
    if (!singleRow && over.GetMode() == kMinMaxStateScalar && start.GetMode() == kMinMaxStateScalar)
    {
        const float x = start.scalar + c * over.scalar;
        std::fill(frames, frames + count, x - FloorByTrunc(x));
        return;
    }
    const float* age = store.agePercent.data();
    const uint32_t* seed = store.randomSeed.data();
    for (size_t i = 0; i < count; ++i)
    {
        const float F = over.Evaluate(age[i] * 0.01f, GenerateRandom(seed[i] + kFrameOverTimeRandomId));
        const float S = start.Evaluate(0.0f, GenerateRandom(seed[i] + kStartFrameRandomId));
        const float x = S + c * F;
        const float p = x - FloorByTrunc(x);
        if (!singleRow)
        {
            frames[i] = p;
            continue;
        }
        // A draw of 0.6 with 4 rows gives 2.4, so row 2, starting at 0.5. The seed is fixed for
        // the particle, so it stays in that row.
        const float rowStart =
            randomRow ? FloorByTrunc(ny * GenerateRandom(seed[i] + kRowRandomId)) * w : fixedRowStart;
        // Squeezes the progress into the row: p 0.5 in row 2 of a 4 by 4 sheet gives 0.625, tile
        // 10 of 16. The bracket equals w up to float rounding.
        frames[i] = rowStart + p * ((w + rowStart) - rowStart);
    }
}

void UVModule::PrepareForRender(ParticleSystemRenderer* renderer)
{
    if (GetEnabled() && mode.Get() == 1)
    {
        // Sized for the case that every sprite is usable; entries are packed by count and the rest
        // is cut off below.
        spriteRects.resize_initialized(sprites.size());
        PPtr<Texture2D> mainTexture;
        bool haveMain = false;
        const Texture2D* reference = nullptr;
        float referenceWidth = -1.0f;
        size_t count = 0;
        bool shared = true;
        for (const SpriteData& entry : sprites)
        {
            Object* object = entry.sprite;
            if (object == nullptr || !object->Is<Sprite>())
                continue;
            const Sprite& sprite = *static_cast<Sprite*>(object);
            const SpriteRenderData& data = sprite.GetRenderData(SpriteRenderDataMode(0));
            if (!haveMain)
                mainTexture = data.texture, haveMain = true;
            const Rectf& rect = data.textureRect;
            const Texture2D* texture = data.texture;
            if (texture == nullptr)
            {
                // A sprite without a texture gets no rectangle, and it also makes the list count
                // as not sharing one texture.
                shared = false;
                continue;
            }
            if (referenceWidth < 0.0f)
            {
                reference = texture;
                // A first sprite without width would make every scale infinite: it scales by its own 1.
                referenceWidth = rect.width;
            }
            else if (texture != reference)
                shared = false;
            const float W = float(texture->GetDataWidth()), H = float(texture->GetDataHeight());
            SpriteRectData& out = spriteRects[count++];
            out.uvRect = Vector4f(rect.x / W, rect.y / H, (rect.x + rect.width) / W, (rect.y + rect.height) / H);
            const Vector2f& pivot = sprite.GetPivot();
            out.pivotOffset = Vector2f(0.5f - pivot.x, 0.5f - pivot.y);
            // Both axes are divided by the same width, which keeps the aspect: a 32 by 64
            // rectangle against a first width of 64 scales by 0.5 and 1.
            out.sizeScale = referenceWidth > 0.0f ? Vector2f(rect.width / referenceWidth, rect.height / referenceWidth)
                                                  : Vector2f(1.0f, 1.0f);
        }
        if (count >= 1)
        {
            spriteRects.resize_initialized(count);
            // One texture is bound for all frames, so rectangles cut from another would show the
            // wrong pixels. Each frame then repeats the first rectangle and the frame count stays.
            if (count >= 2 && !shared)
                std::fill(spriteRects.begin() + 1, spriteRects.end(), spriteRects[0]);
        }
        else
        {
            // No usable sprite: one empty rectangle keeps the list from being empty.
            spriteRects.resize_initialized(1);
            spriteRects[0] =
                SpriteRectData{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f)};
        }
        if (haveMain)
        {
            if (renderer != nullptr)
            {
                ShaderPropertySheet& sheet = renderer->GetOwnPropertiesForWriting();
                const Texture2D* texture = mainTexture;
                sheet.SetTextureWithNoAuxiliaryProperties(
                    MainTexName(), texture != nullptr ? texture->GetUnscaledTextureID() : TextureID(), kTexDim2D);
                sheet.ComputeHash();
            }
            hasCustomMainTexture = true;
            return;
        }
    }
    // Reached when the module is off, in tile mode, or has no sprite to take a texture from. The
    // flag limits the clearing to an override set here earlier.
    if (hasCustomMainTexture)
    {
        if (renderer != nullptr)
            renderer->ClearCustomProperties();
        hasCustomMainTexture = false;
    }
}

int UVModulePropertyBindings::GetPropertyCount()
{
    return 5;
}

const char* UVModulePropertyBindings::GetPropertyName(int index)
{
    return index >= 1 && index < GetPropertyCount() ? kUVNames[index - 1] : nullptr;
}

float UVModulePropertyBindings::GetFloatValue(const UVModule& module, int index)
{
    // The index is passed on unchanged; as in kUVNames, odd ones stand for scalar and even ones
    // for minScalar.
    if (index == 1 || index == 2)
        return GetCurveConstant(module.frameOverTime, index);
    if (index == 3 || index == 4)
        return GetCurveConstant(module.startFrame, index);
    return 0.0f;
}

void UVModulePropertyBindings::SetFloatValue(UVModule& module, int index, float value)
{
    if (index == 1 || index == 2)
        SetCurveConstant(module.frameOverTime, index, value);
    else if (index == 3 || index == 4)
        SetCurveConstant(module.startFrame, index, value);
}

INSTANTIATE_TEMPLATE_TRANSFER(UVModule)
