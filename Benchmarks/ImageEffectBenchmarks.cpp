// Every image effect's frame on Mesa (through the camera's filter callback, as
// scripts on the managed runtime) beside one plain full-screen copy of the same
// size, each finished on the GPU before the next iteration.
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
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/Bindings/Camera/RenderingBindings.h"
#include "Runtime/Scripting/Bindings/Core/CoreBindings.h"
#include "Runtime/Scripting/Bindings/Input/InputBindings.h"
#include "Runtime/Scripting/Bindings/Math/ValueTypeBindings.h"
#include "Runtime/Scripting/Bindings/Services/ServiceBindings.h"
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
#include "Scripts/Game/Effects/CameraMotionBlur.h"
#include "Scripts/Game/Effects/ColorCorrectionCurves.h"
#include "Scripts/Game/Effects/ColorCorrectionLookup.h"
#include "Scripts/Game/Effects/ContrastEnhance.h"
#include "Scripts/Game/Effects/CreaseShading.h"
#include "Scripts/Game/Effects/GlobalFog.h"
#include "Scripts/Game/Effects/NoiseAndGrain.h"
#include "Scripts/Game/Effects/ScreenEffects.h"
#include "Scripts/Game/Effects/DepthOfField.h"
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/Effects/Tonemapping.h"
#include "Scripts/Game/Effects/Vignette.h"
#include "Scripts/Game/Effects/Water.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/QualitySettings/QualitySettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/MeshBuilder/ProceduralMeshes.h"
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
// The edge of the square source, destination and eye targets and of the default surface, so the
// plain copy and the effects cover the same number of pixels.
constexpr int kSize = 512;

// Holds the script runtime, the GL device and the scene shared by the benchmarks. The constructor
// goes step by step and returns at the first failure, which leaves the flags false and makes the
// benchmarks skip. The raw pointers refer to engine objects that TearDown destroys together, so
// none of them may be used afterwards.
struct EffectWorld
{
    // TearDown resets this itself, because the engine's objects have to be destroyed while the
    // device still exists. Leaving it to the struct's destructor would turn that order around.
    std::unique_ptr<GfxDeviceGLES> device;
    // The effects and the plain copy read this one texture and write the one below. Nothing is
    // drawn into it beforehand, so the benchmarks measure the passes on whatever it holds after
    // creation.
    RenderTexture* source = nullptr;
    RenderTexture* destination = nullptr;
    MonoBehaviour* blur = nullptr;
    MonoBehaviour* bloom = nullptr;
    MonoBehaviour* flareBloom = nullptr;
    MonoBehaviour* olderBloom = nullptr;
    MonoBehaviour* antialiasing = nullptr;
    MonoBehaviour* contrast = nullptr;
    MonoBehaviour* depthOfField = nullptr;
    MonoBehaviour* olderDepthOfField = nullptr;
    MonoBehaviour* obscurance = nullptr;
    MonoBehaviour* sunShafts = nullptr;
    MonoBehaviour* tonemapping = nullptr;
    MonoBehaviour* vignette = nullptr;
    MonoBehaviour* curves = nullptr;
    MonoBehaviour* lookup = nullptr;
    MonoBehaviour* crease = nullptr;
    MonoBehaviour* motionBlur = nullptr;
    MonoBehaviour* edges = nullptr;
    MonoBehaviour* fisheye = nullptr;
    MonoBehaviour* overlay = nullptr;
    MonoBehaviour* tiltShift = nullptr;
    MonoBehaviour* grain = nullptr;
    MonoBehaviour* fog = nullptr;
    // Set near the end of the constructor, once the device, both targets and the required shaders
    // exist. The effect pointers may still be null while this is false.
    bool ready = false;
    // The stereo rig's two eye cameras over a red cube and a refractive lake.
    Camera* eyes[2] = {nullptr, nullptr};
    RenderTexture* eyeTargets[2] = {nullptr, nullptr};
    GameObject* lake = nullptr;
    // Kept apart from the flag above, so that a failure in the water scene skips the stereo
    // benchmarks and leaves the effect benchmarks running.
    bool waterReady = false;

    static Shader* LoadShader(const char* file) { return LoadBuiltinShaderForBenchmark(file); }
    // The shader as the scripts hold it; null when it does not build.
    static oe::Shader* ScriptShader(const char* file)
    {
        Shader* loaded = LoadShader(file);
        return loaded ? Managed<oe::Shader>(loaded) : nullptr;
    }
    // Returns null when the texture cannot be created on the device, so callers must test the
    // result before they render into it.
    static RenderTexture* Target()
    {
        RenderTexture* texture = Object::Produce<RenderTexture>();
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        return texture->Create() ? texture : nullptr;
    }
    // Gives each effect a game object and camera of its own, so effects do not stack on one
    // camera. The behaviour gets its class first, then its game object, and is woken last, when
    // both are in place.
    static MonoBehaviour* AddEffect(const corvid::Class* klass)
    {
        GameObject* go = CreateGameObject("Camera", "Transform", nullptr);
        AddComponent(*go, TypeOf<Camera>());
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        // Class descriptions are handed out as const while the engine's class handle is not, hence
        // the two casts.
        behaviour->SetClass(reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(klass)));
        go->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
    // Finds the script object that belongs to a native one, so that script fields can be set
    // directly from C++. The cast is unchecked: T has to be the class that was given to the native
    // object, or the field writes land in the wrong places.
    template <class T> static T* Managed(Object* native)
    {
        return reinterpret_cast<T*>(Scripting::ScriptingWrapperFor(native));
    }

    EffectWorld()
    {
        // The assemblies are registered before the runtime starts, and their names are given to
        // the script manager after it. A step that fails here ends the constructor before a device
        // is made.
        if (!RegisterEngineScriptAssemblies() || !corvid::AddAssembly("Assembly-Game.dll", &RegisterGameEffectScripts))
            return;
        const char* arguments[1] = {""};
        if (!InitializeCorvidFromMain("/tmp", "/tmp", 1, arguments))
            return;
        MonoManager* mono = Object::Produce<MonoManager>();
        mono->SetAssemblyNames({core::string("OrreryEngine.dll"), core::string("OrreryEngine.CoreModule.dll"),
                                core::string("Assembly-Game.dll")});
        // The manager is placed in the context before it is woken, so code that runs during the
        // wake-up can already find it there.
        SetManagerPtrInContext(ManagerContext::kMonoManager, mono);
        mono->AwakeFromLoad(kDidLoadFromDisk);
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager, Object::Produce<DelayedCallManager>());
        // The bindings are registered before the first effect is added, because scripts may call
        // into the engine as soon as they wake.
        RegisterCoreBindings();
        RegisterTransformBindings();
        RegisterRenderingBindings();
        RegisterTextureBindings();
        RegisterValueTypeBindings();
        RegisterInputBindings();   // Screen, for the obscurance
        RegisterServiceBindings(); // Random, for the grain grid
        // Sets up the shared pass context that the plain copy later passes to the blit.
        Tintwork::ShaderPassContextInitialize();
        MessageHandler::Get().ResolveCallbacks();

        // Keeps Mesa from using its on-disk shader cache, so programs are built in this process
        // and not loaded from an earlier run. The last argument of 0 leaves a value already set in
        // the environment alone. It has to come before the GL context is created.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
        EAGLContextSetCreatableAPIs(EAGLContextAPIMask(kEAGLRenderingAPIOpenGLES3));
        TextureIdMap::Initialize();
        device = std::make_unique<GfxDeviceGLES>();
        // From here on a device object exists, so TearDown does its work even when a later step of
        // the constructor fails.
        if (!device->Init(kGfxLevelES3))
            return;
        // The real device is set before the default surface is resized, and the main device after
        // it, so the surface has its size by the time general rendering code can reach the device.
        SetRealGfxDevice(device.get());
        if (!ContextGLES::ResizeDefaultSurface(kSize, kSize))
            return;
        SetMainGfxDevice(device.get());
        InitializeMeshVertexFormatManager();

        // Shaders and render targets are made after the device is in place, since they create
        // their GPU side on it.
        Shader* blitCopy = LoadShader("BlitCopy.shader");
        Shader* blurShader = LoadShader("BlurOptimized.shader");
        Shader* bloomShader = LoadShader("BloomOptimized.shader");
        source = Target();
        destination = Target();
        // The copy shader is tested with the rest although its pointer is not kept: without it
        // there would be no baseline to compare the effects with.
        if (!blitCopy || !blurShader || !bloomShader || !source || !destination)
            return;
        blur = AddEffect(corvid::ClassOf<oe::BlurOptimized>::Get());
        bloom = AddEffect(corvid::ClassOf<oe::BloomOptimized>::Get());
        // The shader is assigned through the script object, as a saved scene would fill in the
        // field. An effect without its shader would not do the work that is to be measured.
        Managed<oe::BlurOptimized>(blur)->blurShader = Managed<oe::Shader>(blurShader);
        Managed<oe::BloomOptimized>(bloom)->fastBloomShader = Managed<oe::Shader>(bloomShader);
        // The groups are added in this order and the first that fails ends the setup, so later
        // effects then stay null. The benchmarks rely on the ready flag and not on the single
        // pointers.
        if (!AddFlareEffects() || !AddDepthEffects() || !AddScreenEffects())
            return;
        ready = true;
        // This comes after the ready flag on purpose: its result does not take back what was set
        // up before.
        waterReady = AddStereoWater();
    }
    // The bloom with streaks, the older bloom with ghosts and streaks, the default antialiasing and the
    // unsharp mask.
    bool AddFlareEffects()
    {
        flareBloom = AddEffect(corvid::ClassOf<oe::Bloom>::Get());
        oe::Bloom* withFlares = Managed<oe::Bloom>(flareBloom);
        withFlares->screenBlendShader = ScriptShader("BloomScreenBlend.shader");
        withFlares->lensFlareShader = ScriptShader("BloomLensFlare.shader");
        withFlares->blurAndFlaresShader = ScriptShader("BloomBlurAndFlares.shader");
        withFlares->brightPassFilterShader = ScriptShader("BloomBrightPass.shader");
        // Set above zero so that the flare passes have something to contribute to the frame being
        // timed.
        withFlares->flareStrength = 0.8f;
        olderBloom = AddEffect(corvid::ClassOf<oe::BloomAndFlares>::Get());
        oe::BloomAndFlares* older = Managed<oe::BloomAndFlares>(olderBloom);
        // These two shaders are shared with the newer bloom, so they are not loaded a second time,
        // and the check at the end tests them once through the newer bloom's fields.
        older->screenBlendShader = withFlares->screenBlendShader;
        older->lensFlareShader = withFlares->lensFlareShader;
        older->vignetteShader = ScriptShader("BloomVignette.shader");
        older->separableBlurShader = ScriptShader("BloomSeparableBlur.shader");
        older->addShader = ScriptShader("BloomAdd.shader");
        older->streakShader = ScriptShader("BloomStreaks.shader");
        older->brightPassFilterShader = ScriptShader("BloomBrightPassAlpha.shader");
        older->flaresOn = true;
        older->flareKind = 2;
        antialiasing = AddEffect(corvid::ClassOf<oe::Antialiasing>::Get());
        oe::Antialiasing* aa = Managed<oe::Antialiasing>(antialiasing);
        aa->threeParameterShader = ScriptShader("AntialiasingThreeParameter.shader");
        aa->plainCShader = ScriptShader("AntialiasingPlainC.shader");
        // Every method's shader, as in a scene: a missing one is logged each frame.
        aa->twoStageShader = ScriptShader("AntialiasingTwoStage.shader");
        aa->twoParameterShader = ScriptShader("AntialiasingTwoParameter.shader");
        aa->anisoSourceShader = ScriptShader("AntialiasingAnisoSource.shader");
        aa->plainBShader = ScriptShader("AntialiasingPlainB.shader");
        aa->plainAShader = ScriptShader("AntialiasingPlainA.shader");
        contrast = AddEffect(corvid::ClassOf<oe::ContrastEnhance>::Get());
        oe::ContrastEnhance* unsharp = Managed<oe::ContrastEnhance>(contrast);
        // Takes the blur shader already loaded for the older bloom, so that effect must be set up
        // first.
        unsharp->separableBlurShader = older->separableBlurShader;
        unsharp->contrastCompositeShader = ScriptShader("ContrastComposite.shader");
        // One missing shader in this list makes the whole world unready, since an effect that
        // cannot run its passes would give a misleadingly short time. The antialiasing shaders not
        // listed here do not stop the setup.
        return withFlares->screenBlendShader && withFlares->lensFlareShader && withFlares->blurAndFlaresShader &&
               withFlares->brightPassFilterShader && older->vignetteShader && older->separableBlurShader &&
               older->addShader && older->streakShader && older->brightPassFilterShader && aa->threeParameterShader &&
               aa->plainCShader && unsharp->contrastCompositeShader;
    }
    // The depths of field, obscurance and sun shafts (on whatever depth texture is bound), the fixed
    // tonemapping and the vignette with its blur and aberration.
    bool AddDepthEffects()
    {
        depthOfField = AddEffect(corvid::ClassOf<oe::DepthOfField>::Get());
        oe::DepthOfField* lens = Managed<oe::DepthOfField>(depthOfField);
        // A failed load leaves a null field. It is not tested at once but together with the others
        // at the end of the function.
        lens->dofHdrShader = ScriptShader("DepthOfFieldScatter.shader");
        olderDepthOfField = AddEffect(corvid::ClassOf<oe::DepthOfFieldDeprecated>::Get());
        oe::DepthOfFieldDeprecated* older = Managed<oe::DepthOfFieldDeprecated>(olderDepthOfField);
        older->dofShader = ScriptShader("DepthOfFieldDeprecated.shader");
        older->dofBlurShader = ScriptShader("DepthOfFieldBlur.shader");
        obscurance = AddEffect(corvid::ClassOf<oe::ScreenSpaceAmbientObscurance>::Get());
        oe::ScreenSpaceAmbientObscurance* ao = Managed<oe::ScreenSpaceAmbientObscurance>(obscurance);
        ao->aoShader = ScriptShader("ScreenSpaceAmbientObscurance.shader");
        sunShafts = AddEffect(corvid::ClassOf<oe::SunShafts>::Get());
        oe::SunShafts* shafts = Managed<oe::SunShafts>(sunShafts);
        shafts->sunShaftsShader = ScriptShader("SunShafts.shader");
        shafts->simpleClearShader = ScriptShader("SimpleClear.shader");
        tonemapping = AddEffect(corvid::ClassOf<oe::Tonemapping>::Get());
        oe::Tonemapping* tonemapper = Managed<oe::Tonemapping>(tonemapping);
        tonemapper->tonemapper = ScriptShader("Tonemapper.shader");
        tonemapper->type = 4; // a fixed operator: no adaptation chain
        vignette = AddEffect(corvid::ClassOf<oe::VignetteAndChromaticAberration>::Get());
        oe::VignetteAndChromaticAberration* vignetting = Managed<oe::VignetteAndChromaticAberration>(vignette);
        vignetting->vignetteShader = ScriptShader("Vignette.shader");
        vignetting->separableBlurShader = ScriptShader("BloomSeparableBlur.shader");
        vignetting->chromAberrationShader = ScriptShader("ChromaticAberration.shader");
        // A blur above zero adds the blur passes to the vignette's frame, so the benchmark covers
        // more than the darkening of the edges.
        vignetting->blur = 0.5f;
        // Tests the fields and not the loads, so it also shows which shaders this group cannot do
        // without.
        return lens->dofHdrShader && older->dofShader && older->dofBlurShader && ao->aoShader &&
               shafts->sunShaftsShader && shafts->simpleClearShader && tonemapper->tonemapper &&
               vignetting->vignetteShader && vignetting->separableBlurShader && vignetting->chromAberrationShader;
    }
    // A grey noise texture of 64 x 64 as the scripts hold it (the grain's and the overlay's).
    static oe::Texture2D* Noise()
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        std::vector<ColorRGBA32> texels(64 * 64);
        // The fixed seed gives the same texels in every run and in both textures made here, so
        // results do not vary with the noise.
        uint32_t state = 1;
        for (ColorRGBA32& texel : texels)
        {
            // A linear congruential step that wraps at 32 bits. The grey comes from the top byte
            // because the low bits of such a generator repeat after a few steps. The first state
            // is 1015568748, which gives a grey of 60.
            state = state * 1664525u + 1013904223u;
            const uint8_t grey = uint8_t(state >> 24);
            texel = ColorRGBA32(grey, grey, grey, 255);
        }
        // The storage must exist before the pixels are written, and the short circuit keeps that
        // order. Null is returned on failure and is caught by the check in AddScreenEffects.
        if (!texture->InitTexture(64, 64, kTexFormatRGBA32, Texture2D::kNoMipmap, 1) ||
            !texture->SetPixels32(0, texels.data(), int(texels.size())))
            return nullptr;
        // Sends the written pixels on to the GPU; until then they are in the texture's own memory.
        texture->Apply(false, false);
        return Managed<oe::Texture2D>(texture);
    }
    // The colour curves and lookup, crease shading, motion blur, the screen effects, grain and fog.
    bool AddScreenEffects()
    {
        curves = AddEffect(corvid::ClassOf<oe::ColorCorrectionCurves>::Get());
        oe::ColorCorrectionCurves* grading = Managed<oe::ColorCorrectionCurves>(curves);
        grading->simpleShader = ScriptShader("ColorCorrectionCurvesSimple.shader");
        grading->depthShader = ScriptShader("ColorCorrectionCurvesDepth.shader");
        grading->selectiveShader = ScriptShader("ColorCorrectionSelective.shader");
        lookup = AddEffect(corvid::ClassOf<oe::ColorCorrectionLookup>::Get());
        oe::ColorCorrectionLookup* lut = Managed<oe::ColorCorrectionLookup>(lookup);
        lut->lookupShader = ScriptShader("ColorCorrection3DLut.shader");
        // The effect gets its lookup table here, outside the timed loop, so that its frames have
        // one to read from the start.
        lut->SetIdentityLut();
        crease = AddEffect(corvid::ClassOf<oe::CreaseShading>::Get());
        oe::CreaseShading* creases = Managed<oe::CreaseShading>(crease);
        creases->blurShader = ScriptShader("BloomSeparableBlur.shader");
        creases->depthFetchShader = ScriptShader("CreaseDepthFetch.shader");
        creases->creaseApplyShader = ScriptShader("CreaseApply.shader");
        motionBlur = AddEffect(corvid::ClassOf<oe::CameraMotionBlur>::Get());
        oe::CameraMotionBlur* smear = Managed<oe::CameraMotionBlur>(motionBlur);
        smear->motionBlurShader = ScriptShader("CameraMotionBlur.shader");
        smear->velocityClearShader = ScriptShader("CameraMotionBlurClear.shader");
        smear->previewMode = true; // a fixed motion: the default tile gather on every frame
        edges = AddEffect(corvid::ClassOf<oe::EdgeDetection>::Get());
        oe::EdgeDetection* edgeDetection = Managed<oe::EdgeDetection>(edges);
        edgeDetection->edgeDetectShader = ScriptShader("EdgeDetect.shader");
        edgeDetection->mode = 4; // luminance: colour only
        fisheye = AddEffect(corvid::ClassOf<oe::Fisheye>::Get());
        oe::Fisheye* lens = Managed<oe::Fisheye>(fisheye);
        lens->fishEyeShader = ScriptShader("Fisheye.shader");
        overlay = AddEffect(corvid::ClassOf<oe::ScreenOverlay>::Get());
        oe::ScreenOverlay* over = Managed<oe::ScreenOverlay>(overlay);
        over->overlayShader = ScriptShader("ScreenOverlay.shader");
        // The overlay and the grain each get their own texture from this helper, although the
        // texels are equal.
        over->texture = Noise();
        tiltShift = AddEffect(corvid::ClassOf<oe::TiltShift>::Get());
        oe::TiltShift* tilt = Managed<oe::TiltShift>(tiltShift);
        tilt->tiltShiftShader = ScriptShader("TiltShift.shader");
        grain = AddEffect(corvid::ClassOf<oe::NoiseAndGrain>::Get());
        oe::NoiseAndGrain* noise = Managed<oe::NoiseAndGrain>(grain);
        noise->noiseShader = ScriptShader("NoiseAndGrain.shader");
        noise->noiseTexture = Noise();
        fog = AddEffect(corvid::ClassOf<oe::GlobalFog>::Get());
        oe::GlobalFog* haze = Managed<oe::GlobalFog>(fog);
        haze->fogShader = ScriptShader("GlobalFog.shader");
        // Both noise textures are tested along with the shaders, because a failed texture would
        // change what the effect draws without stopping it.
        return grading->simpleShader && grading->depthShader && grading->selectiveShader && lut->lookupShader &&
               creases->blurShader && creases->depthFetchShader && creases->creaseApplyShader &&
               smear->motionBlurShader && smear->velocityClearShader && edgeDetection->edgeDetectShader &&
               lens->fishEyeShader && over->overlayShader && over->texture && tilt->tiltShiftShader &&
               noise->noiseShader && noise->noiseTexture && haze->fogShader;
    }
    // Builds an object with a mesh, a renderer and a fresh material made from the given shader.
    // The shader must not be null; AddStereoWater tests it before calling.
    static GameObject* Drawn(const char* name, const char* mesh, Shader* shader, const Vector3f& position)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryTransform()->SetPosition(position);
        MeshFilter* filter = static_cast<MeshFilter*>(AddComponent(*go, TypeOf<MeshFilter>()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>()));
        filter->SetSharedMesh(PPtr<Mesh>(BuildProceduralMesh(mesh)));
        // The renderer needs a material slot before slot 0 can be filled in the next line.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(Material::CreateMaterial(shader, Object::kHideAndDontSave)), 0);
        return go;
    }
    bool AddStereoWater()
    {
        // The quality and time managers are put in the context before the water script is added,
        // so they are there when it wakes and when it renders. The effects set up earlier were
        // added without them.
        QualitySettings* quality = Object::Produce<QualitySettings>();
        quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        TimeManager* time = Object::Produce<TimeManager>();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        Shader* unlit = LoadShader("Unlit-Color.shader");
        Shader* water = LoadShader("Water.shader");
        if (!unlit || !water)
            return false;
        // The eyes sit 0.064 apart, at x = -0.032 and 0.032, with the same height, distance and
        // tilt, so the two views differ just by that offset. Each draws into a target of its own.
        for (int eye = 0; eye < 2; ++eye)
        {
            GameObject* go = CreateGameObject(eye == 0 ? "LeftEye" : "RightEye", "Transform", nullptr);
            go->QueryTransform()->SetPosition(Vector3f(eye == 0 ? -0.032f : 0.032f, 3.0f, -6.0f));
            go->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.35f, 0.0f, 0.0f), math::kOrderZXY));
            eyes[eye] = static_cast<Camera*>(AddComponent(*go, TypeOf<Camera>()));
            eyeTargets[eye] = Target();
            // Returning here leaves the water flag false even if the other eye was completed, so a
            // half-built rig is not rendered.
            if (!eyeTargets[eye])
                return false;
            eyes[eye]->SetTargetTexture(eyeTargets[eye]);
            eyes[eye]->SetClearFlags(2);
        }
        GetRenderManager().AddRemoveCamerasDelayed();
        // The cube is centred 1.2 above the lake's plane at height 0, so it has something to show
        // in both the reflection and the refraction.
        GameObject* cube = Drawn("Cube", "Cube.fbx", unlit, Vector3f(0.0f, 1.2f, 2.0f));
        lake = Drawn("Lake", "New-Plane.fbx", water, Vector3f(0.0f, 0.0f, 0.0f));
        lake->SetLayer(4);
        // The lake already has its game object, so the script is attached by hand, in the same
        // order as in AddEffect: class, component, wake-up.
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->SetClass(
            reinterpret_cast<ScriptingClassPtr>(const_cast<corvid::Class*>(corvid::ClassOf<oe::Water>::Get())));
        lake->AddComponentInternal(behaviour);
        behaviour->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Set after the script has woken and before its first render. This mode is what brings in
        // the helper renders that the stereo benchmark is about.
        Managed<oe::Water>(behaviour)->waterMode = oe::WaterMode::Refractive;
        return cube != nullptr;
    }
    // Both eyes draw the scene, each with its lake's mirrored and refracted helper renders when it is there.
    void RenderEyes()
    {
        // Brings the renderers up to date once for both eyes, before either camera draws, so moves
        // and activation changes are taken into account.
        RenderManager::UpdateAllRenderers();
        for (Camera* eye : eyes)
            Managed<oe::Camera>(eye)->Render();
        // The wait comes once after both eyes, so an iteration is timed as one stereo frame.
        Finish();
    }
    // Blocks until the GPU has completed the commands given so far. Without it the loops would
    // time little more than the handing over of commands, and work would run on into later
    // iterations.
    void Finish() { device->GetApi().glFinish(); }
    // The engine's objects, materials and pool go while the context still stands.
    void TearDown()
    {
        // The device is missing when the constructor stopped early or when this has already run,
        // so a second call does nothing.
        if (!device)
            return;
        // No render texture may stay active while the textures themselves are being destroyed
        // below.
        RenderTexture::SetActive(nullptr);
        ImageFilters::CleanupBlitCopyMaterials();
        GetRenderBufferManager().Cleanup();
        CleanupAllObjects(); // the shaders' programs live on the device
        CleanupMeshVertexFormatManager();
        // Both global pointers are cleared before the device is destroyed, so that nothing can
        // reach it through them afterwards.
        SetMainGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        device.reset();
        TextureIdMap::Cleanup();
        EAGLContextSetCreatableAPIs(0);
    }
};

EffectWorld& World()
{
    // Built on first use, so the cost of the setup falls on the first benchmark that asks for it,
    // outside its timed loop. Later benchmarks share the same world and the state that earlier
    // ones left in it.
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
    // One copy before the timed loop lets the blit create what it needs on first use, and the wait
    // after it keeps that work out of the first iteration.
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

// Times one effect through the same callback that the camera uses for its filters. The effect
// pointer may be null when the setup failed, so the ready flag is tested before the pointer is
// used.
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
    // The loop starts with an idle GPU, so leftover work from the warm-up is not charged to the
    // first timed frame.
    world.Finish();
    for (auto _ : state)
    {
        MonoBehaviour::RenderImageFilterCallback(effect, world.source, world.destination);
        world.Finish();
    }
}

void BM_BlurOptimizedFrame(benchmark::State& state)
{
    // World() is called while the arguments are evaluated, so the world is built before RunEffect
    // starts. This holds for the other effect benchmarks too.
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
    // The flare strength given in AddFlareEffects applies here, so the time includes the flare
    // passes on top of the glow.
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

void BM_DepthOfFieldFrame(benchmark::State& state)
{
    // No scene is drawn for this frame, so the blur follows whatever depth texture is bound and
    // the time should not be read as that of a particular scene.
    RunEffect(state, World().depthOfField);
}
BENCHMARK(BM_DepthOfFieldFrame)->Unit(benchmark::kMicrosecond);

void BM_DepthOfFieldDeprecatedFrame(benchmark::State& state)
{
    RunEffect(state, World().olderDepthOfField);
}
BENCHMARK(BM_DepthOfFieldDeprecatedFrame)->Unit(benchmark::kMicrosecond);

void BM_AmbientObscuranceFrame(benchmark::State& state)
{
    RunEffect(state, World().obscurance);
}
BENCHMARK(BM_AmbientObscuranceFrame)->Unit(benchmark::kMicrosecond);

void BM_SunShaftsFrame(benchmark::State& state)
{
    RunEffect(state, World().sunShafts);
}
BENCHMARK(BM_SunShaftsFrame)->Unit(benchmark::kMicrosecond);

void BM_TonemappingFrame(benchmark::State& state)
{
    // The operator is fixed in AddDepthEffects, so a frame does not depend on the brightness of
    // the frames before it.
    RunEffect(state, World().tonemapping);
}
BENCHMARK(BM_TonemappingFrame)->Unit(benchmark::kMicrosecond);

void BM_VignetteFrame(benchmark::State& state)
{
    RunEffect(state, World().vignette);
}
BENCHMARK(BM_VignetteFrame)->Unit(benchmark::kMicrosecond);

void BM_ColorCurvesFrame(benchmark::State& state)
{
    RunEffect(state, World().curves);
}
BENCHMARK(BM_ColorCurvesFrame)->Unit(benchmark::kMicrosecond);

void BM_ColorLookupFrame(benchmark::State& state)
{
    RunEffect(state, World().lookup);
}
BENCHMARK(BM_ColorLookupFrame)->Unit(benchmark::kMicrosecond);

void BM_CreaseShadingFrame(benchmark::State& state)
{
    RunEffect(state, World().crease);
}
BENCHMARK(BM_CreaseShadingFrame)->Unit(benchmark::kMicrosecond);

void BM_CameraMotionBlurFrame(benchmark::State& state)
{
    // Runs with the preview motion chosen in AddScreenEffects, since the camera stands still here
    // and would give no motion of its own.
    RunEffect(state, World().motionBlur);
}
BENCHMARK(BM_CameraMotionBlurFrame)->Unit(benchmark::kMicrosecond);

void BM_EdgeDetectionFrame(benchmark::State& state)
{
    RunEffect(state, World().edges);
}
BENCHMARK(BM_EdgeDetectionFrame)->Unit(benchmark::kMicrosecond);

void BM_FisheyeFrame(benchmark::State& state)
{
    RunEffect(state, World().fisheye);
}
BENCHMARK(BM_FisheyeFrame)->Unit(benchmark::kMicrosecond);

void BM_ScreenOverlayFrame(benchmark::State& state)
{
    RunEffect(state, World().overlay);
}
BENCHMARK(BM_ScreenOverlayFrame)->Unit(benchmark::kMicrosecond);

void BM_TiltShiftFrame(benchmark::State& state)
{
    RunEffect(state, World().tiltShift);
}
BENCHMARK(BM_TiltShiftFrame)->Unit(benchmark::kMicrosecond);

void BM_NoiseAndGrainFrame(benchmark::State& state)
{
    RunEffect(state, World().grain);
}
BENCHMARK(BM_NoiseAndGrainFrame)->Unit(benchmark::kMicrosecond);

void BM_GlobalFogFrame(benchmark::State& state)
{
    RunEffect(state, World().fog);
}
BENCHMARK(BM_GlobalFogFrame)->Unit(benchmark::kMicrosecond);

// Times the same two-eye frame with or without the lake, so the difference between the two
// benchmarks is the cost of the water.
void RunStereo(benchmark::State& state, bool withWater)
{
    EffectWorld& world = World();
    if (!world.waterReady)
    {
        state.SkipWithError("no stereo water scene on Mesa");
        return;
    }
    // Starts from an active lake whatever ran before, and then switches it off for the baseline.
    world.lake->Activate();
    if (!withWater)
        world.lake->Deactivate(kNormalDeactivate);
    // Warms up with the lake in its chosen state, so the programs and textures the water needs
    // exist before timing. RenderEyes ends with a wait, so no further one is needed before the
    // loop.
    for (int warm = 0; warm < 3; ++warm)
        world.RenderEyes();
    for (auto _ : state)
        world.RenderEyes();
    // Switches the lake back on, so the shared world is left as it was built.
    world.lake->Activate();
}

// The baseline: the stereo rig's two eyes drawing the cube without the lake.
void BM_StereoWithoutWater(benchmark::State& state)
{
    RunStereo(state, false);
}
BENCHMARK(BM_StereoWithoutWater)->Unit(benchmark::kMicrosecond);

// Refractive water: each eye also renders the reflection and the refraction (six renders a frame).
void BM_StereoRefractiveWater(benchmark::State& state)
{
    RunStereo(state, true);
}
BENCHMARK(BM_StereoRefractiveWater)->Unit(benchmark::kMicrosecond);
} // namespace image_effect_benchmarks

int main(int argc, char** argv)
{
    // The teardown is passed as a callback so that it can run before the process destroys its
    // static objects. If no benchmark has asked for the world by then, this call builds it first
    // and then takes it down.
    return RunBenchmarksInEngine(argc, argv, [] { image_effect_benchmarks::World().TearDown(); });
}
