/*
 * Puts the registration of the image effects and the water scripts behind one function, so the
 * assembly's populate step makes a single call. It hands the same image to one Register function
 * after another and keeps no state of its own. An effect left out of this list is not registered
 * from here, even if its header is included.
 */
#include "Scripts/Game/Effects/EffectScripts.h"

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
#include "Scripts/Game/Effects/DepthOfField.h"
#include "Scripts/Game/Effects/GlobalFog.h"
#include "Scripts/Game/Effects/NoiseAndGrain.h"
#include "Scripts/Game/Effects/PlanarReflection.h"
#include "Scripts/Game/Effects/PostEffectsBase.h"
#include "Scripts/Game/Effects/ScreenEffects.h"
#include "Scripts/Game/Effects/ScreenSpaceAmbientObscurance.h"
#include "Scripts/Game/Effects/Tonemapping.h"
#include "Scripts/Game/Effects/Vignette.h"
#include "Scripts/Game/Effects/Water.h"

void RegisterGameEffectScripts(corvid::Image* image)
{
    // The base class goes first: GlobalFog and NoiseAndGrain, registered further down, name
    // PostEffectsBase as their parent.
    OrreryEngine::RegisterPostEffectsBase(image);
    OrreryEngine::RegisterBlurOptimized(image);
    OrreryEngine::RegisterBloomOptimized(image);
    OrreryEngine::RegisterBloom(image);
    OrreryEngine::RegisterBloomAndFlares(image);
    OrreryEngine::RegisterAntialiasing(image);
    OrreryEngine::RegisterContrastEnhance(image);
    OrreryEngine::RegisterCreaseShading(image);
    OrreryEngine::RegisterColorCorrectionLookup(image);
    // The water scripts stay ahead of the planar reflection, whose RequireComponent record names
    // WaterBase.
    OrreryEngine::RegisterWaterScripts(image);
    OrreryEngine::RegisterPlanarReflectionScripts(image);
    OrreryEngine::RegisterTonemapping(image);
    OrreryEngine::RegisterColorCorrectionCurves(image);
    OrreryEngine::RegisterCameraMotionBlur(image);
    OrreryEngine::RegisterScreenEffects(image);
    OrreryEngine::RegisterVignette(image);
    OrreryEngine::RegisterNoiseAndGrain(image);
    OrreryEngine::RegisterGlobalFog(image);
    OrreryEngine::RegisterDepthOfField(image);
    OrreryEngine::RegisterDepthSceneEffects(image);
}
