// 1,000 GUI texture draws (rectangle alignment, the material's texture and pass,
// one quad each) beside 1,000 raw immediate-mode quads drawn after one pass, both
// on OpenGL ES on Mesa through the same device and finished on the GPU.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/BenchmarkShaders.h"
#include "Benchmarks/GLESBenchmarkDevice.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <memory>
#include <vector>

namespace gui_texture_benchmarks
{
// Times a batch of kDraws textured rectangles, once through DrawGUITexture and once as hand-built
// quads. Both benchmarks take their device, texture and rectangles from a single world that the
// first World() call builds, and both skip with an error if it isn't ready. Each sets a pixel
// matrix before its timed loop and waits for the GPU at the end of every iteration. main hands
// DestroyWorld to the runner so that the world can be released before static destruction.
constexpr int kDraws = 1000;
constexpr int kSide = 256;

// The device, the GUI shaders and a 2 x 2 texture; torn down in reverse.
struct GUIWorld
{
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<Shader*> shaders;
    Texture2D* texture = nullptr;
    // Stays false after any early return in the constructor, so a half-built world still exists
    // but no benchmark draws with it.
    bool ready = false;

    GUIWorld()
    {
        Tintwork::ShaderPassContextInitialize();
        if (!StartBenchmarkGLES(device, kSide, kSide))
            return;
        SetMainGfxDevice(device.get());
        for (const char* file : {"Internal-GUITexture.shader", "Internal-GUIRoundedRect.shader"})
        {
            Shader* shader = LoadBuiltinShaderForBenchmark(file);
            if (shader == nullptr)
                return;
            // Stored as soon as it loads: if the second file fails, the destructor still finds and
            // destroys the first shader.
            shaders.push_back(shader);
        }
        texture = Object::Produce<Texture2D>();
        if (!texture->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
            return;
        texture->UpdateImageData();
        ready = GetGUITextureMaterial() != nullptr;
    }
    ~GUIWorld()
    {
        // Goes first, while the shaders, the texture and the device still exist.
        CleanupGUIShaders();
        if (texture != nullptr)
            DestroySingleObject(texture);
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        SetMainGfxDevice(nullptr);
        StopBenchmarkGLES(device);
    }
    // Lays the draws out in rows of 32 on an 8-pixel grid, with fractional origins. Draw 999 has
    // column 7 and row 31, so it starts at (56.3, 248.6) and ends at (62.5, 254.8), inside the
    // 256-pixel target. The 6.2 size leaves a gap of 1.8, so neighbours don't overlap.
    Rectf RectOf(int i) const { return Rectf(float(i % 32) * 8.0f + 0.3f, float(i / 32) * 8.0f + 0.6f, 6.2f, 6.2f); }
};

// Made at the first benchmark, gone before the engine's clean-up.
std::unique_ptr<GUIWorld> s_World;
// A failed build is kept too and isn't tried again, so callers must check ready.
GUIWorld& World()
{
    if (s_World == nullptr)
        s_World = std::make_unique<GUIWorld>();
    return *s_World;
}

void BM_GUITextureDraws(benchmark::State& state)
{
    GUIWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no GUI world on Mesa");
        return;
    }
    LoadPixelMatrix(Rectf(0, 0, float(kSide), float(kSide)), *world.device, true);
    const ColorRGBA32 white(255, 255, 255, 255);
    for (auto _ : state)
    {
        for (int i = 0; i < kDraws; i++)
            DrawGUITexture(world.RectOf(i), world.texture, white, nullptr, -1);
        // Inside the timed loop, so each iteration pays for its own GPU work and leaves none
        // queued for the next.
        world.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GUITextureDraws)->Unit(benchmark::kMicrosecond);

// Baseline: the same quads at the same places, straight through immediate mode after one pass.
void BM_ImmediateQuads(benchmark::State& state)
{
    GUIWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no GUI world on Mesa");
        return;
    }
    GfxDevice& device = *world.device;
    LoadPixelMatrix(Rectf(0, 0, float(kSide), float(kSide)), device, true);
    Material* material = GetGUITextureMaterial();
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    material->SetTexture(mainTex, world.texture);
    for (auto _ : state)
    {
        // Set once per iteration; the channels it returns serve all the quads that follow.
        const uint32_t channels = material->SetPassFast(0, *Tintwork::g_SharedPassContext);
        for (int i = 0; i < kDraws; i++)
        {
            const Rectf r = world.RectOf(i);
            device.ImmediateBegin(kPrimitiveQuads, channels);
            device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            // Each row is x, y, u, v, going round the rectangle's edge. Draw 0 gives (0.3, 0.6),
            // (0.3, 6.8), (6.5, 6.8), (6.5, 0.6).
            const float corners[4][4] = {{r.x, r.y, 0, 0},
                                         {r.x, r.y + r.height, 0, 1},
                                         {r.x + r.width, r.y + r.height, 1, 1},
                                         {r.x + r.width, r.y, 1, 0}};
            for (const auto& c : corners)
            {
                // Comes before its vertex, since in immediate mode a vertex takes the current
                // attributes.
                device.ImmediateTexCoordAll(c[2], c[3], 0.0f);
                device.ImmediateVertex(c[0], c[1], 0.0f);
            }
            device.ImmediateEnd();
        }
        device.FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ImmediateQuads)->Unit(benchmark::kMicrosecond);

// Does nothing if no benchmark made a world.
void DestroyWorld()
{
    s_World.reset();
}
} // namespace gui_texture_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv, gui_texture_benchmarks::DestroyWorld);
}
