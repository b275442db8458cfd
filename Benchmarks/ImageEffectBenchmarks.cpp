// The image effects' frames on Mesa (the downsampled blur and the optimized
// bloom through the camera's filter callback, as scripts on the managed
// runtime) beside one plain full-screen copy of the same size, each finished
// on the GPU before the next iteration.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/BenchmarkShaders.h"
#include "Platform/OpenGLES/EAGLContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/utilities/TextureIdMap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Texture/TextureBindings.h"
#include "Runtime/Scripting/Bindings/Transform/TransformBindings.h"
#include "Runtime/Scripting/Bridge/ScriptingManager.h"
#include "Runtime/Scripting/Bridge/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Scripts/Engine/EngineAssemblies.h"
#include "Scripts/Game/Effects/Antialiasing.h"
#include "Scripts/Game/Effects/Bloom.h"
#include "Scripts/Game/Effects/BloomAndFlares.h"
#include "Scripts/Game/Effects/BloomOptimized.h"
#include "Scripts/Game/Effects/BlurOptimized.h"
#include "Scripts/Game/Effects/ContrastEnhance.h"
#include "Scripts/Game/Effects/EffectScripts.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "corvid/corvid.h"

#include <GLES3/gl32.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace image_effect_benchmarks
{
namespace oe = OrreryEngine;
constexpr int kSize = 512;

struct EffectWorld
{
    std::unique_ptr<GfxDeviceGLES> device;
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    MonoBehaviour* blur = nullptr;
    MonoBehaviour* bloom = nullptr;
    MonoBehaviour* flareBloom = nullptr;
    MonoBehaviour* olderBloom = nullptr;
    MonoBehaviour* antialiasing = nullptr;
    MonoBehaviour* contrast = nullptr;
    bool ready = false;

    static Shader* LoadShader(const char* file) { return LoadBuiltinShaderForBenchmark(file); }
    static RenderTexture* Target()
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        return texture->Create() ? texture : nullptr;
    }
    static MonoBehaviour* AddEffect(const corvid::Class* klass)
    {
        GameObject* go = CreateGameObject("Camera", "Transform", nullptr);
        AddComponent(*go, TypeOf<Camera>());
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(klass)));
        go->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    template <class T> static T* Managed(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }

    EffectWorld()
    {
        if (!RegisterEngineScriptAssemblies() || !corvid::AddAssembly("Assembly-Game.dll", &RegisterGameEffectScripts))
            return;
        const char* arguments[1] = {""};
        if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
            return;
        MonoManager* mono = Object::Produce<MonoManager>();
        mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                                core::string("Assembly-Game.dll")});
        SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
        mono->AwakeFromLoad(kDidLoadFromDisk);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
        RegisterCoreBindings();
        RegisterTransformBindings();
        RegisterRenderingBindings();
        RegisterTextureBindings();
        RegisterValueTypeBindings();
        Tintwork::ShaderPassContextInitialize();
        MessageHandler::Get().ResolveCallbacks();

        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        device = std::make_unique<GfxDeviceGLES>();
        if (!device->Init(kGfxLevelES3))
            return;
        SetRealGfxDevice(device.get());
        if (!ContextGLES::ResizeDefaultSurface(kSize, kSize))
            return;
        SetMainGfxDevice(device.get());
        InitializeMeshVertexFormatManager();

        Shader* blitCopy = LoadShader("BlitCopy.shader");
        Shader* blurShader = LoadShader("BlurOptimized.shader");
        Shader* bloomShader = LoadShader("BloomOptimized.shader");
        source = Target();
        destination = Target();
        if (!blitCopy || !blurShader || !bloomShader || !source || !destination)
            return;
        blur = AddEffect(corvid::ClassOf<oe::BlurOptimized>::Get());
        bloom = AddEffect(corvid::ClassOf<oe::BloomOptimized>::Get());
        Managed<oe::BlurOptimized>(blur)->blurShader = Managed<oe::Shader>(blurShader);
        Managed<oe::BloomOptimized>(bloom)->fastBloomShader = Managed<oe::Shader>(bloomShader);
        if (!AddFlareEffects())
            return;
        ready = true;
    }
    // The bloom with streaks, the older bloom with ghosts and streaks, the default antialiasing and the
    // unsharp mask.
    bool AddFlareEffects()
    {
        auto shader = [](const char* file)
        {
            Shader* loaded = LoadShader(file);
            return loaded ? Managed<oe::Shader>(loaded) : nullptr;
        };
        flareBloom = AddEffect(corvid::ClassOf<oe::Bloom>::Get());
        oe::Bloom* withFlares = Managed<oe::Bloom>(flareBloom);
        withFlares->screenBlendShader = shader("BloomScreenBlend.shader");
        withFlares->lensFlareShader = shader("BloomLensFlare.shader");
        withFlares->blurAndFlaresShader = shader("BloomBlurAndFlares.shader");
        withFlares->brightPassFilterShader = shader("BloomBrightPass.shader");
        withFlares->flareStrength = 0.8f;
        olderBloom = AddEffect(corvid::ClassOf<oe::BloomAndFlares>::Get());
        oe::BloomAndFlares* older = Managed<oe::BloomAndFlares>(olderBloom);
        older->screenBlendShader = withFlares->screenBlendShader;
        older->lensFlareShader = withFlares->lensFlareShader;
        older->vignetteShader = shader("BloomVignette.shader");
        older->separableBlurShader = shader("BloomSeparableBlur.shader");
        older->addShader = shader("BloomAdd.shader");
        older->streakShader = shader("BloomStreaks.shader");
        older->brightPassFilterShader = shader("BloomBrightPassAlpha.shader");
        older->flaresOn = true;
        older->flareKind = 2;
        antialiasing = AddEffect(corvid::ClassOf<oe::Antialiasing>::Get());
        oe::Antialiasing* aa = Managed<oe::Antialiasing>(antialiasing);
        aa->threeParameterShader = shader("AntialiasingThreeParameter.shader");
        aa->plainCShader = shader("AntialiasingPlainC.shader");
        contrast = AddEffect(corvid::ClassOf<oe::ContrastEnhance>::Get());
        oe::ContrastEnhance* unsharp = Managed<oe::ContrastEnhance>(contrast);
        unsharp->separableBlurShader = older->separableBlurShader;
        unsharp->contrastCompositeShader = shader("ContrastComposite.shader");
        return withFlares->screenBlendShader && withFlares->lensFlareShader && withFlares->blurAndFlaresShader &&
               withFlares->brightPassFilterShader && older->vignetteShader && older->separableBlurShader &&
               older->addShader && older->streakShader && older->brightPassFilterShader && aa->threeParameterShader &&
               aa->plainCShader && unsharp->contrastCompositeShader;
    }
    void Finish() { device->GetApi().glFinish(); }
    // The engine's objects, materials and pool go while the context still stands.
    void TearDown()
    {
        if (!device)
            return;
        RenderTexture::SetActive(nullptr);
        ImageFilters::CleanupBlitCopyMaterials();
        GetRenderBufferManager().Cleanup();
        CleanupAllObjects(); // the shaders' programs live on the device
        CleanupMeshVertexFormatManager();
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }
};

EffectWorld& World()
{
    static EffectWorld s_World;
    return s_World;
}

// The baseline: one full-screen copy through the engine's blit.
void BM_PlainBlit(benchmark::State& state)
{
    EffectWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no effect world on Mesa");
        return;
    }
    ImageFilters::Blit(*Tintwork::g_SharedPassContext, world.source, world.destination, 0, Vector2f(1.0f, 1.0f),
                       Vector2f(0.0f, 0.0f), false);
    world.Finish();
    for (auto _ : state)
    {
        ImageFilters::Blit(*Tintwork::g_SharedPassContext, world.source, world.destination, 0, Vector2f(1.0f, 1.0f),
                           Vector2f(0.0f, 0.0f), false);
        world.Finish();
    }
}
BENCHMARK(BM_PlainBlit)->Unit(benchmark::kMicrosecond);

void RunEffect(benchmark::State& state, MonoBehaviour* effect)
{
    EffectWorld& world = World();
    if (!world.ready)
    {
        state.SkipWithError("no effect world on Mesa");
        return;
    }
    // The first frames build the programs and the temporary pool; they are not timed.
    for (int warm = 0; warm < 3; ++warm)
        MonoBehaviour::RenderImageFilterCallback(effect, world.source, world.destination);
    world.Finish();
    for (auto _ : state)
    {
        MonoBehaviour::RenderImageFilterCallback(effect, world.source, world.destination);
        world.Finish();
    }
}

void BM_BlurOptimizedFrame(benchmark::State& state)
{
    RunEffect(state, World().blur);
}
BENCHMARK(BM_BlurOptimizedFrame)->Unit(benchmark::kMicrosecond);

void BM_BloomOptimizedFrame(benchmark::State& state)
{
    RunEffect(state, World().bloom);
}
BENCHMARK(BM_BloomOptimizedFrame)->Unit(benchmark::kMicrosecond);

void BM_BloomWithStreaksFrame(benchmark::State& state)
{
    RunEffect(state, World().flareBloom);
}
BENCHMARK(BM_BloomWithStreaksFrame)->Unit(benchmark::kMicrosecond);

void BM_BloomAndFlaresFrame(benchmark::State& state)
{
    RunEffect(state, World().olderBloom);
}
BENCHMARK(BM_BloomAndFlaresFrame)->Unit(benchmark::kMicrosecond);

void BM_AntialiasingFrame(benchmark::State& state)
{
    RunEffect(state, World().antialiasing);
}
BENCHMARK(BM_AntialiasingFrame)->Unit(benchmark::kMicrosecond);

void BM_ContrastEnhanceFrame(benchmark::State& state)
{
    RunEffect(state, World().contrast);
}
BENCHMARK(BM_ContrastEnhanceFrame)->Unit(benchmark::kMicrosecond);
} // namespace image_effect_benchmarks

int main(int argc, char** argv)
{
    return RunBenchmarksInEngine(argc, argv, [] { image_effect_benchmarks::World().TearDown(); });
}
