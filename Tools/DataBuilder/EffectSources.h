#pragma once
// The data builder's particle effects: the small text sources of Content/Effects
// made into a game object with a ParticleSystem and a ParticleSystemRenderer,
// whose records the scene then writes through their transfers.
//
// A source, one statement a line ('#' starts a comment), keys as in the records:
//   name N                               (the game object's name)
//   position X Y Z / rotation X Y Z      (degrees, applied z, x, y)
//   lengthInSec, looping, playOnAwake, autoRandomSeed, randomSeed, moveWithTransform, stopAction
//   InitialModule.startLifetime | startSpeed | startSize V, InitialModule.startColor R G B A,
//   InitialModule.maxNumParticles N, EmissionModule.rateOverTime V, InitialModule.gravityModifier V,
//   ColorModule.enabled, ColorModule.gradient R G B A R G B A (a blend from birth to death)
//   m_RenderMode, m_RenderAlignment, m_SortMode, m_MinParticleSize, m_MaxParticleSize,
//   m_LengthScale, m_VelocityScale, m_Mesh NAME (a built-in mesh), material Sheet (drawn on the
//   four-tile sheet below instead of in plain vertex colours)
//   <Module>.enabled for ForceModule, NoiseModule, CollisionModule, InheritVelocityModule,
//   ExternalForcesModule, CustomDataModule; ForceModule.x | y | z V, ForceModule.inWorldSpace,
//   NoiseModule.strength | frequency | octaves | quality | scrollSpeed V,
//   CollisionModule.type | quality | m_Bounce | m_Dampen | radiusScale | collisionMessages V,
//   InheritVelocityModule.m_Mode | m_Curve V, ExternalForcesModule.multiplier V
//   <Module>.enabled also for ShapeModule, VelocityModule, SizeModule, SizeBySpeedModule,
//   RotationModule, RotationBySpeedModule, UVModule;
//   ShapeModule.type | radius | radius.mode | arc | arc.mode | arc.speed | angle | length |
//   donutRadius | radiusThickness | randomDirectionAmount | sphericalDirectionAmount |
//   randomPositionAmount | alignToDirection V, ShapeModule.m_Position | m_Rotation | m_Scale |
//   boxThickness X Y Z; VelocityModule.x | y | z | speedModifier V [V2] (two: random between),
//   VelocityModule.inWorldSpace; SizeModule.curve, SizeBySpeedModule.curve,
//   RotationBySpeedModule.curve V [V2] (two: a line from birth to death, or over the speed range),
//   SizeBySpeedModule.range LO HI, RotationModule.curve V [V2]; UVModule.tilesX | tilesY |
//   animationType | cycles V
//   LightsModule.enabled | ratio | randomDistribution | color | range | intensity | maxLights V,
//   LightsModule.rangeCurve | intensityCurve V [V2], LightsModule.light R G B INTENSITY RANGE
//   (the template: a disabled point light on the effect's object)
//   TriggerModule.enabled | inside | outside | enter | exit | radiusScale V
//   CollisionModule.plane X Y Z RX RY RZ (a plane through the world point, its normal the
//                                         rotated y axis), TriggerModule.box X Y Z SX SY SZ (a
//                                         trigger box collider at the world centre): each a child
//                                         object of the effect's, referenced by the module
//   subEmitter NAME TYPE                 (the effect NAME of the same scene as a sub-emitter:
//                                         0 birth, 1 collision, 2 death)
//
//   EffectSource effect;
//   if (!ParseEffectSource(text, effect, error)) ... the line and why are in error
//   GameObject* go = MakeEffectObject(effect, material, builtinMesh);
//
// Tools only: single-threaded.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class GameObject;
class Material;
class Mesh;
class Object;
class Shader;
class Texture2D;

struct EffectSource
{
    std::string name = "Effect";
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f rotation = Vector3f(0.0f, 0.0f, 0.0f);
    std::string mesh;
    // "Sheet" for the four-tile sheet's material, empty for the scene's plain particle material.
    std::string material;
    // Sub-emitters by effect name, with their types.
    std::vector<std::pair<std::string, int>> subEmitters;
    // Every other statement: key and its values, in source order.
    std::vector<std::pair<std::string, std::vector<float>>> settings;
};

bool ParseEffectSource(const std::string& text, EffectSource& out, std::string& error);
// The effect's source in the repository's Content/Effects ("<name>.effect"); false, logged, when missing or broken.
bool LoadEffectSource(const core::string& name, EffectSource& out);
// Each source's sub-emitters, found among made (same order as sources) by name; false, logged, for a name
// not among them.
bool LinkEffectSubEmitters(const std::vector<EffectSource>& sources, const std::vector<GameObject*>& made);
// A game object with the effect's components set up (renderer material 0 = material); null on an unknown key.
GameObject* MakeEffectObject(const EffectSource& effect, Material* material,
                             const std::function<Mesh*(const core::string&)>& builtinMesh);
// What a scene writes of a made effect, in order: its object, transform, system, renderer, template
// light, then each helper object (plane or trigger box) with its transform and collider.
std::vector<Object*> EffectRecords(GameObject& effect);

// The four-tile sheet: a 2 x 2 texture, point filtered, one texel a tile, and its material
// ("Particles/Textured Vertex Colour"), in scene 0's shared assets at these ids.
constexpr int64_t kEffectSheetTextureLocalID = 17;
constexpr int64_t kEffectSheetMaterialLocalID = 18;
// The tiles in frame order: top left, top right, bottom left, bottom right.
constexpr ColorRGBA32 kEffectSheetTileColours[4] = {ColorRGBA32(0, 128, 255, 255), ColorRGBA32(140, 0, 0, 255),
                                                    ColorRGBA32(255, 128, 255, 255), ColorRGBA32(128, 255, 0, 255)};
struct EffectSheet
{
    Texture2D* texture = nullptr;
    Material* material = nullptr;
    EffectSheet() = default;
    EffectSheet(const EffectSheet&) = delete;
    EffectSheet& operator=(const EffectSheet&) = delete;
    ~EffectSheet();
    // The texture and a material of `shader` drawing it; false when either cannot be made.
    bool Make(Shader* shader);
};
