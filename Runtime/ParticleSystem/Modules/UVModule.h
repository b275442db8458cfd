#pragma once
// The texture-sheet animation module: the frame each particle shows, as a frame
// value in [0, 1) over all frames of a tile grid (whole sheet or one row) or of a
// list of sprites, from its age and seed; and, for sprites, the per-frame texture
// rectangles the renderer draws with.
//
//   modules.uv.SetEnabled(true);
//   modules.uv.tilesX = 4, modules.uv.tilesY = 4;        // 16 frames, row by row from the top
//   modules.uv.Update(store, frames);                    // frames[i] for every particle
//   modules.uv.PrepareForRender(renderer);               // sprite mode: spriteRects, "_MainTex"
//
// Settings and PrepareForRender on the main thread, before the system's geometry
// job; Update in that job (const).
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

#include <cmath>

class Object;
class ParticleSystemParticles;
class ParticleSystemRenderer;

class UVModule : public ParticleSystemModule
{
public:
    struct SpriteData
    {
        static const char* GetTypeString() { return "SpriteData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
        PPtr<Object> sprite;
    };
    struct SpriteRectData
    {
        Vector4f uvRect;      // minU, minV, maxU, maxV
        Vector2f pivotOffset; // 0.5 minus the normalised pivot
        Vector2f sizeScale;   // the rectangle over the first usable sprite's width
    };

    static const char* GetTypeString() { return "UVModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit UVModule(MemLabelId label);
    void Reset();
    void CheckConsistency();
    // frames: room for the particle count raised to a multiple of four.
    void Update(const ParticleSystemParticles& store, float* frames) const;
    void PrepareForRender(ParticleSystemRenderer* renderer);
    // Frames of the current mode: sprite rectangles, or tiles.
    int GetFrameCount() const;
    void ClampSettings();

    // The renderer keeps tile counts in 12 bits.
    static constexpr int kMaxTiles = 4095;

    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> mode;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::ClampAnimFramePercent> frameOverTime;
    IParticleSystemProperties::Property<MinMaxCurve, IParticleSystemProperties::ClampAnimFramePercent> startFrame;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<1, kMaxTiles>> tilesX;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<1, kMaxTiles>> tilesY;
    IParticleSystemProperties::Property<int32_t, IParticleSystemProperties::Clamp<0, 1>> animationType;
    int32_t rowIndex;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Min<1>> cycles;
    int32_t uvChannelMask;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> flipU;
    IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>> flipV;
    bool randomRow;
    bool hasCustomMainTexture;
    dynamic_array<SpriteData> sprites;
    dynamic_array<SpriteRectData> spriteRects;
};

// The animatable properties past index 0 ("UVModule.frameOverTime.scalar" and on).
namespace UVModulePropertyBindings
{
int GetPropertyCount();
const char* GetPropertyName(int index);
float GetFloatValue(const UVModule& module, int index);
void SetFloatValue(UVModule& module, int index, float value);
} // namespace UVModulePropertyBindings

// The frame a frame value shows among count frames: a value of exactly 1 stays on the last.
inline int ParticleFrameIndex(float frameValue, float count)
{
    const int n = int(count);
    const int f = int(std::floor(frameValue * count));
    return f < 0 ? 0 : (f >= n ? (n > 0 ? n - 1 : 0) : f);
}
