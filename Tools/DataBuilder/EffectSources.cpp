/*
 * Turns the text of particle effect sources into live game objects. LoadEffectSource reads a
 * source and ParseEffectSource splits it into placement, names, sub-emitters and a list of key and
 * number settings, without judging the keys. MakeEffectObject then applies the settings in source
 * order through a chain of functions that match keys by text, and adds the light, helper objects,
 * materials and mesh. LinkEffectSubEmitters has to wait until the effects it joins are made, and
 * EffectRecords lists the objects an effect consists of. Separately, EffectSheet makes a small
 * tiled texture with a material that shows it.
 */
#include "Tools/DataBuilder/EffectSources.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Graphics/Mesh/Asset/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BuildPath.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

// The folder of the ".effect" sources, which LoadEffectSource joins with an effect's name.
ORRERY_DECLARE_BUILD_PATH(ORRERY_EFFECT_SOURCES);

namespace
{
// Sources give angles in degrees while EulerToQuaternion is fed radians, so 90 becomes about
// 1.5708. Only object, plane and effect rotations pass through here; the shape module's angles are
// stored as written.
float Radians(float degrees)
{
    return degrees * 3.14159265f / 180.0f;
}

void SetConstant(MinMaxCurve& curve, float value)
{
    // BuildCurves comes after Reset here and in the helpers below, because it has to work from the
    // final state and values.
    curve.Reset(kMinMaxStateScalar, value);
    curve.BuildCurves();
}

// One value: a constant; two: random between the two constants.
void SetConstants(MinMaxCurve& curve, const std::vector<float>& v)
{
    // The second number becomes the curve's scalar and the first its minScalar: "1 3" gives 1 as
    // the lower and 3 as the upper constant if written in that order. Numbers after the second are
    // ignored. The list must not be empty.
    curve.Reset(v.size() >= 2 ? kMinMaxStateTwoScalars : kMinMaxStateScalar, v.size() >= 2 ? v[1] : v[0]);
    // Set after Reset so that Reset cannot overwrite it. With one number both constants are equal.
    curve.minScalar = v[0];
    curve.BuildCurves();
}

// One value: a constant; two: a straight line from the first at birth to the second.
void SetOverLife(MinMaxCurve& curve, const std::vector<float>& v)
{
    // A single number does not vary over life, so it needs no keys. The list must hold at least
    // that one.
    if (v.size() < 2)
        return SetConstant(curve, v[0]);
    curve.Reset(kMinMaxStateCurve, 1.0f);
    AnimationCurve& keys = curve.GetWritableCurve();
    // Whatever keys the curve holds after Reset are dropped, so the two added below are the only
    // ones.
    keys.RemoveKeys(keys.begin(), keys.end());
    for (int k = 0; k < 2; ++k)
    {
        AnimationCurve::Keyframe key(float(k), v[size_t(k)]);
        // The keys lie at times 0 and 1, so the slope is simply the difference of the values: "1
        // 0.25" gives -0.75. With both tangents equal to it the cubic between the keys is a
        // straight line; other slopes would ease in or out.
        key.inSlope = key.outSlope = v[1] - v[0];
        keys.AddKey(key);
    }
    curve.BuildCurves();
}

Vector3f Three(const std::vector<float>& v)
{
    // A single number stands for all three axes, so "2" gives (2, 2, 2). Any count other than
    // three also falls back to the first number, so the list must not be empty.
    return v.size() == 3 ? Vector3f(v[0], v[1], v[2]) : Vector3f(v[0], v[0], v[0]);
}

// The shape, velocity, size, rotation and texture-sheet settings.
bool ApplyShapeAndLifetimeSetting(ParticleSystemModules& modules, const std::string& key, const std::vector<float>& v)
{
    // Needs at least one number: ApplyModuleSetting tests for an empty list before it calls this
    // function.
    const float x = v[0];
    ShapeModule& shape = modules.shape;
    // These three fields share one property type with the range 0 to 1, so one table of pointers
    // can serve them. The other fields differ in type and are matched one by one below.
    const std::pair<const char*, IParticleSystemProperties::Property<float, IParticleSystemProperties::Clamp<0, 1>>*>
        shares[] = {{"ShapeModule.radiusThickness", &shape.radiusThickness},
                    {"ShapeModule.randomDirectionAmount", &shape.randomDirectionAmount},
                    {"ShapeModule.sphericalDirectionAmount", &shape.sphericalDirectionAmount}};
    for (const auto& entry : shares)
        if (key == entry.first)
        {
            *entry.second = x;
            return true;
        }
    // Numbers arrive as floats and the cast drops any fraction, so 4.9 selects type 4. The same
    // holds for the other integer settings.
    if (key == "ShapeModule.type")
        shape.type = int32_t(x);
    else if (key == "ShapeModule.radius")
        shape.radius.value = x;
    else if (key == "ShapeModule.radius.mode")
        shape.radius.mode = int32_t(x);
    else if (key == "ShapeModule.arc")
        shape.arc.value = x;
    else if (key == "ShapeModule.arc.mode")
        shape.arc.mode = int32_t(x);
    else if (key == "ShapeModule.arc.speed")
        SetConstant(shape.arc.speed, x);
    else if (key == "ShapeModule.angle")
        shape.angle = x;
    else if (key == "ShapeModule.length")
        shape.length = x;
    else if (key == "ShapeModule.donutRadius")
        shape.donutRadius = x;
    else if (key == "ShapeModule.randomPositionAmount")
        shape.randomPositionAmount = x;
    else if (key == "ShapeModule.alignToDirection")
        shape.alignToDirection = x != 0.0f;
    else if (key == "ShapeModule.m_Position")
        shape.position = Three(v);
    else if (key == "ShapeModule.m_Rotation")
        shape.rotation = Three(v);
    else if (key == "ShapeModule.m_Scale" || key == "ShapeModule.boxThickness")
    {
        (key == "ShapeModule.m_Scale" ? shape.scale : shape.boxThickness) = Three(v);
        // The vectors were written straight into the module's fields, so their limits have to be
        // applied here.
        shape.ClampVectors();
    }
    else if (key == "VelocityModule.x" || key == "VelocityModule.y" || key == "VelocityModule.z" ||
             key == "VelocityModule.speedModifier")
    {
        // The enclosing condition admits just four keys, which is why the last case can stand for
        // speedModifier without a test. A key added to the condition needs a case here too, or it
        // would overwrite the speed modifier.
        VelocityModule::Curve& curve = key == "VelocityModule.x"   ? modules.velocity.x
                                       : key == "VelocityModule.y" ? modules.velocity.y
                                       : key == "VelocityModule.z" ? modules.velocity.z
                                                                   : modules.velocity.speedModifier;
        // Two numbers mean a random choice here, but a change over life in the size curves: "1 3"
        // is a speed between 1 and 3 for VelocityModule.x, and growth from 1 to 3 for
        // SizeModule.curve.
        SetConstants(curve.GetWritable(), v);
    }
    else if (key == "VelocityModule.inWorldSpace")
        modules.velocity.inWorldSpace = x != 0.0f;
    else if (key == "SizeModule.curve")
        SetOverLife(modules.size.curve.GetWritable(), v);
    else if (key == "SizeBySpeedModule.curve")
        SetOverLife(modules.sizeBySpeed.curve.GetWritable(), v);
    else if (key == "SizeBySpeedModule.range" && v.size() == 2)
        modules.sizeBySpeed.range = Vector2f(std::max(v[0], 0.0f), std::max(v[1], 0.0f));
    else if (key == "RotationModule.curve")
        SetConstants(modules.rotation.curve.GetWritable(), v);
    else if (key == "RotationBySpeedModule.curve")
        SetOverLife(modules.rotationBySpeed.curve.GetWritable(), v);
    else if (key == "UVModule.tilesX")
        modules.uv.tilesX = int32_t(x);
    else if (key == "UVModule.tilesY")
        modules.uv.tilesY = int32_t(x);
    else if (key == "UVModule.animationType")
        modules.uv.animationType = int32_t(x);
    else if (key == "UVModule.cycles")
        modules.uv.cycles = x;
    else
        return false;
    return true;
}

// A blend from the colour v[0..3] at birth to v[4..7] at death.
void SetTwoColourBlend(MinMaxGradient& gradient, const std::vector<float>& v)
{
    // Reads eight numbers without checking; Apply calls it only when the list has exactly that
    // many.
    gradient.Reset(kGradientStateGradient);
    Gradient& keys = gradient.GetWritableMaxGradient();
    keys.SetMode(kGradientModeBlend);
    keys.SetNumColorKeys(2);
    keys.SetNumAlphaKeys(2);
    for (int k = 0; k < 2; ++k)
    {
        // Four numbers per key, red, green, blue, alpha: key 0 takes v[0] to v[3] and key 1 takes
        // v[4] to v[7].
        keys.GetKey(k) = ColorRGBAf(v[size_t(4 * k)], v[size_t(4 * k + 1)], v[size_t(4 * k + 2)], v[size_t(4 * k + 3)]);
        // Key times are whole numbers from 0 to 65535, the latter being the end of the particle's
        // life. Colour and alpha keys share their times, so both blend over the whole life.
        keys.GetColorTime(k) = keys.GetAlphaTime(k) = k == 0 ? 0 : 65535;
    }
}

// The lights module's keys but "enabled"; "light" (the template) is made with the object.
bool ApplyLightsSetting(LightsModule& lights, const std::string& key, const std::vector<float>& v)
{
    // A key without a number reads as 0, which switches a flag off. The curve keys below insist on
    // a number instead, since SetOverLife reads the first one unchecked.
    const float x = v.empty() ? 0.0f : v[0];
    // Nothing is stored here; the key is only accepted if it has red, green, blue, intensity and
    // range. MakeEffectObject relies on this check when it reads the five numbers, and another
    // count ends up reported as an unknown key.
    if (key == "LightsModule.light")
        return v.size() == 5;
    if (key == "LightsModule.ratio")
        lights.ratio = x;
    else if (key == "LightsModule.randomDistribution")
        lights.randomDistribution = x != 0.0f;
    else if (key == "LightsModule.color")
        lights.color = x != 0.0f;
    else if (key == "LightsModule.range")
        lights.sizeAffectsRange = x != 0.0f;
    else if (key == "LightsModule.intensity")
        lights.alphaAffectsIntensity = x != 0.0f;
    else if (key == "LightsModule.rangeCurve" && !v.empty())
    {
        // One number holds the curve constant and two make it run over life. The clamp follows
        // because the writable curve is filled directly, and it has to see the final keys.
        SetOverLife(lights.rangeCurve.GetWritable(), v);
        lights.rangeCurve.Clamp();
    }
    else if (key == "LightsModule.intensityCurve" && !v.empty())
    {
        SetOverLife(lights.intensityCurve.GetWritable(), v);
        lights.intensityCurve.Clamp();
    }
    else if (key == "LightsModule.maxLights")
        lights.maxLights = int32_t(x);
    else
        return false;
    return true;
}

// The modules' settings: "<Module>.enabled" and the keys of their records.
bool ApplyModuleSetting(ParticleSystemModules& modules, const std::string& key, const std::vector<float>& v)
{
    const float x = v.empty() ? 0.0f : v[0];
    // Switches that differ only in their module, reached through the common base type. The colour
    // module's switch is handled in Apply, and the sub-emitter module is enabled by
    // LinkEffectSubEmitters once it has entries.
    const std::pair<const char*, ParticleSystemModule*> enables[] = {
        {"ForceModule.enabled", &modules.force},
        {"NoiseModule.enabled", &modules.noise},
        {"CollisionModule.enabled", &modules.collision},
        {"InheritVelocityModule.enabled", &modules.inheritVelocity},
        {"ExternalForcesModule.enabled", &modules.externalForces},
        {"CustomDataModule.enabled", &modules.customData},
        {"ShapeModule.enabled", &modules.shape},
        {"VelocityModule.enabled", &modules.velocity},
        {"SizeModule.enabled", &modules.size},
        {"SizeBySpeedModule.enabled", &modules.sizeBySpeed},
        {"RotationModule.enabled", &modules.rotation},
        {"RotationBySpeedModule.enabled", &modules.rotationBySpeed},
        {"UVModule.enabled", &modules.uv},
        {"TrailModule.enabled", &modules.trail},
        {"LightsModule.enabled", &modules.lights},
        {"TriggerModule.enabled", &modules.trigger}};
    for (const auto& entry : enables)
        if (key == entry.first)
        {
            // Any number but 0 enables the module; a missing one counts as 0 and disables it.
            entry.second->SetEnabled(x != 0.0f);
            return true;
        }
    // The order of this chain matters at its end: keys beginning with "LightsModule." are handed
    // over whole, and what is still unmatched goes to ApplyShapeAndLifetimeSetting, whose answer
    // decides whether the key is known. A new key must be tested before that last step.
    if (key == "ForceModule.x" || key == "ForceModule.y" || key == "ForceModule.z")
    {
        // The last letter picks the axis; the condition above lets only x, y and z through, so the
        // final case is z. Force takes one constant per axis, and further numbers are ignored.
        ForceModule::Axis& axis = key.back() == 'x'   ? modules.force.x
                                  : key.back() == 'y' ? modules.force.y
                                                      : modules.force.z;
        SetConstant(axis.GetWritable(), x);
    }
    else if (key == "ForceModule.inWorldSpace")
        modules.force.inWorldSpace = x != 0.0f;
    else if (key == "NoiseModule.strength")
    {
        // GetWritable hands out the curve itself, so the property's limits are applied by the
        // Clamp after it. The other clamped curves in this function follow the same two steps.
        SetConstant(modules.noise.strength.GetWritable(), x);
        modules.noise.strength.Clamp();
    }
    else if (key == "NoiseModule.frequency")
        modules.noise.frequency = x;
    else if (key == "NoiseModule.octaves")
        modules.noise.octaves = int32_t(x);
    else if (key == "NoiseModule.quality")
        modules.noise.quality = int32_t(x);
    else if (key == "NoiseModule.scrollSpeed")
    {
        SetConstant(modules.noise.scrollSpeed.GetWritable(), x);
        modules.noise.scrollSpeed.Clamp();
    }
    else if (key == "CollisionModule.type")
        modules.collision.type = int32_t(x);
    else if (key == "CollisionModule.quality")
        modules.collision.quality = int32_t(x);
    else if (key == "CollisionModule.m_Bounce")
    {
        SetConstant(modules.collision.bounce.GetWritable(), x);
        modules.collision.bounce.Clamp();
    }
    else if (key == "CollisionModule.m_Dampen")
    {
        SetConstant(modules.collision.dampen.GetWritable(), x);
        modules.collision.dampen.Clamp();
    }
    else if (key == "CollisionModule.radiusScale")
        modules.collision.radiusScale = x;
    else if (key == "CollisionModule.collisionMessages")
        modules.collision.collisionMessages = x != 0.0f;
    else if (key == "InheritVelocityModule.m_Mode")
        modules.inheritVelocity.mode = int32_t(x);
    else if (key == "InheritVelocityModule.m_Curve")
    {
        SetConstant(modules.inheritVelocity.curve.GetWritable(), x);
        modules.inheritVelocity.curve.Clamp();
    }
    else if (key == "ExternalForcesModule.multiplier")
        modules.externalForces.multiplier = x;
    else if (key.rfind("LightsModule.", 0) == 0)
        return ApplyLightsSetting(modules.lights, key, v);
    else if (key == "TrailModule.mode")
        modules.trail.mode = int32_t(x);
    else if (key == "TrailModule.lifetime")
    {
        SetConstant(modules.trail.lifetime.GetWritable(), x);
        modules.trail.lifetime.Clamp();
    }
    else if (key == "TrailModule.minVertexDistance")
        modules.trail.minVertexDistance = x;
    else if (key == "TrailModule.ribbonCount")
        modules.trail.ribbonCount = int32_t(x);
    else if (key == "TrailModule.worldSpace")
        modules.trail.worldSpace = x != 0.0f;
    else if (key == "TriggerModule.inside" || key == "TriggerModule.outside" || key == "TriggerModule.enter" ||
             key == "TriggerModule.exit")
    {
        // The four keys differ only in which action they set, so the target is chosen first and
        // assigned once. The last case is exit, as the condition admits no other key.
        TriggerModule& trigger = modules.trigger;
        TriggerModule::Action& action = key == "TriggerModule.inside"    ? trigger.inside
                                        : key == "TriggerModule.outside" ? trigger.outside
                                        : key == "TriggerModule.enter"   ? trigger.enter
                                                                         : trigger.exit;
        action = int32_t(x);
    }
    else if (key == "TriggerModule.radiusScale")
        modules.trigger.radiusScale = x;
    // Made with the object, as helper objects of their own.
    else if (key == "CollisionModule.plane" || key == "TriggerModule.box")
        return v.size() == 6;
    else if (v.empty() || !ApplyShapeAndLifetimeSetting(modules, key, v))
        return false;
    return true;
}

// One setting onto the components; false for a key no record has here.
bool Apply(ParticleSystem& system, ParticleSystemRenderer& renderer, const std::string& key,
           const std::vector<float>& v)
{
    // Three targets share one flat list of keys: the system's own settings, its modules and the
    // renderer. The initial, emission and colour keys are tried first, then ApplyModuleSetting,
    // then the renderer's keys.
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    ParticleSystemModules& modules = system.GetModules();
    ParticleSystemRendererData& data = renderer.GetData();
    // A key without numbers reads as 0, so a bare "looping" turns looping off. Colour keys need
    // their exact count of 4 or 8 instead; with another count they match nothing and the result is
    // false.
    const float x = v.empty() ? 0.0f : v[0];
    if (key == "lengthInSec")
        settings.lengthInSec = x;
    else if (key == "looping")
        settings.looping = x != 0.0f;
    else if (key == "playOnAwake")
        settings.playOnAwake = x != 0.0f;
    else if (key == "autoRandomSeed")
        settings.autoRandomSeed = x != 0.0f;
    else if (key == "randomSeed")
        settings.randomSeed = uint32_t(x);
    else if (key == "moveWithTransform")
        settings.moveWithTransform = int32_t(x);
    else if (key == "prewarm")
        settings.prewarm = x != 0.0f;
    else if (key == "stopAction")
        settings.stopAction = int32_t(x);
    else if (key == "InitialModule.startLifetime")
        modules.initial.startLifetime.GetWritable().Reset(kMinMaxStateScalar, x);
    else if (key == "InitialModule.startSpeed")
        modules.initial.startSpeed.GetWritable().Reset(kMinMaxStateScalar, x);
    else if (key == "InitialModule.startSize")
        modules.initial.startSize.GetWritable().Reset(kMinMaxStateScalar, x);
    else if (key == "InitialModule.maxNumParticles")
        modules.initial.maxNumParticles = int32_t(x);
    else if (key == "InitialModule.startColor" && v.size() == 4)
    {
        // A single fixed colour, so the lower and upper colour are set alike.
        modules.initial.startColor.Reset(kGradientStateColor);
        modules.initial.startColor.maxColor = modules.initial.startColor.minColor = ColorRGBAf(v[0], v[1], v[2], v[3]);
    }
    else if (key == "EmissionModule.rateOverTime")
        modules.emission.data.rateOverTime.GetWritable().Reset(kMinMaxStateScalar, x);
    else if (key == "InitialModule.gravityModifier")
        modules.initial.gravityModifier.GetWritable().Reset(kMinMaxStateScalar, x);
    else if (key == "ColorModule.enabled")
        modules.color.SetEnabled(x != 0.0f);
    else if (key == "ColorModule.gradient" && v.size() == 8)
        SetTwoColourBlend(modules.color.gradient, v);
    else if (ApplyModuleSetting(modules, key, v))
        return true;
    else if (key == "m_RenderMode")
        data.renderMode = uint16_t(x);
    else if (key == "m_RenderAlignment")
        data.renderAlignment = int32_t(x);
    else if (key == "m_SortMode")
        data.sortMode = uint16_t(x);
    else if (key == "m_MinParticleSize")
        data.minParticleSize = x;
    else if (key == "m_MaxParticleSize")
        data.maxParticleSize = x;
    else if (key == "m_LengthScale")
        data.lengthScale = x;
    else if (key == "m_VelocityScale")
        data.velocityScale = x;
    else
        return false;
    return true;
}

// Collision planes and trigger boxes: children of the effect's object placed in
// world space, a plane by its point and rotation (its normal the rotated y axis),
// a box by its centre and size (a trigger box collider).
bool AddHelperObjects(const EffectSource& effect, GameObject& go, ParticleSystemModules& modules)
{
    // Planes and boxes may be mixed in the source, so they are counted apart. Each count is both
    // the next free slot of its array and the number in the helper's name.
    int planes = 0, boxes = 0;
    for (const auto& setting : effect.settings)
    {
        const bool plane = setting.first == "CollisionModule.plane";
        if (!plane && setting.first != "TriggerModule.box")
            continue;
        int& count = plane ? planes : boxes;
        // Tested before anything is created, so the writes into the fixed number of slots below
        // stay in range. The message gives the limit, as the count has just reached it.
        if (count == (plane ? int(CollisionModule::kMaxPlanes) : TriggerModule::kMaxColliders))
        {
            ErrorString(Format("Data builder: the effect %s has more than %d of %s", effect.name.c_str(), count,
                               setting.first.c_str())
                            .c_str());
            return false;
        }
        // Holds six numbers: MakeEffectObject has already run Apply over the settings, which
        // refuses these two keys with any other count.
        const std::vector<float>& v = setting.second;
        // Named after the effect, kind and slot: the first plane of "RedSparks" is "RedSparks
        // Plane 0".
        GameObject* helper = CreateGameObject(
            Format("%s %s %d", effect.name.c_str(), plane ? "Plane" : "Trigger", count).c_str(), "Transform", nullptr);
        if (helper == nullptr)
            return false;
        Transform* transform = helper->QueryTransform();
        transform->SetParent(go.QueryTransform());
        // Set after parenting, so that the helper ends up at this world position wherever the
        // effect's object stands.
        transform->SetPosition(Vector3f(v[0], v[1], v[2]));
        if (plane)
        {
            transform->SetRotation(
                EulerToQuaternion(Vector3f(Radians(v[3]), Radians(v[4]), Radians(v[5])), math::kOrderZXY));
            modules.collision.planes[count] = PPtr<Transform>(transform);
        }
        else
        {
            BoxCollider* box = static_cast<BoxCollider*>(AddComponent(*helper, TypeOf<BoxCollider>()));
            if (box == nullptr)
                return false;
            box->SetSize(Vector3f(v[3], v[4], v[5]));
            // With no offset of its own, the box is centred on the helper, so the first three
            // numbers of the setting are its centre.
            box->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
            box->SetIsTrigger(true);
            modules.trigger.collisionShapes[count] = PPtr<Orrery::Component>(box);
        }
        // Reached only when the slot was filled, so the slots in use stay contiguous from 0.
        ++count;
    }
    return true;
}
} // namespace

// Reads one key per line, with its values separated by white space, so Windows line ends do no
// harm. Keys it does not know are kept with their numbers in source order, repeats included, and
// judged later by MakeEffectObject. On failure the error names the line, counted from 1 with blank
// and comment lines included, and out keeps what the earlier lines set.
bool ParseEffectSource(const std::string& text, EffectSource& out, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line))
    {
        ++number;
        // A '#' starts a comment anywhere on a line, even inside a word, so names cannot contain
        // one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key))
            continue;
        if (key == "name" || key == "m_Mesh" || key == "material")
        {
            // One word only: a name with spaces would be cut at the first, and the rest of the
            // line is ignored.
            std::string value;
            if (!(words >> value))
            {
                error = Format("line %d: %s needs a value", number, key.c_str()).c_str();
                return false;
            }
            (key == "name" ? out.name : key == "m_Mesh" ? out.mesh : out.material) = value;
            continue;
        }
        if (key == "subEmitter")
        {
            std::string value;
            int type = -1;
            // The bounds are the first and last sub-emitter types, so 3 or -1 is refused, as is a
            // missing type. Whether the named effect exists can only be told in
            // LinkEffectSubEmitters.
            if (!(words >> value >> type) || type < kParticleSubEmitterBirth || type > kParticleSubEmitterDeath)
            {
                error = Format("line %d: subEmitter needs an effect name and a type 0, 1 or 2", number).c_str();
                return false;
            }
            out.subEmitters.emplace_back(value, type);
            continue;
        }
        std::vector<float> values;
        std::string word;
        while (words >> word)
        {
            char* end = nullptr;
            const float value = std::strtof(word.c_str(), &end);
            // The whole word must be a number: "1.5x" stops at the x and is refused. The finite
            // test also refuses "nan", "inf" and values too large for a float, such as "1e50".
            if (end == word.c_str() || *end != '\0' || !std::isfinite(value))
            {
                error = Format("line %d: '%s' is not a number", number, word.c_str()).c_str();
                return false;
            }
            values.push_back(value);
        }
        // Checked here because these two are stored at once by index; the counts for other keys
        // are checked when they are applied.
        if ((key == "position" || key == "rotation") && values.size() != 3)
        {
            error = Format("line %d: %s needs three numbers", number, key.c_str()).c_str();
            return false;
        }
        if (key == "position")
            out.position = Vector3f(values[0], values[1], values[2]);
        else if (key == "rotation")
            out.rotation = Vector3f(values[0], values[1], values[2]);
        else
            out.settings.emplace_back(key, values);
    }
    return true;
}

// The name given here only finds the file. The game object's name comes from the source's own
// "name" line, and sub-emitters are matched by that one.
bool LoadEffectSource(const core::string& name, EffectSource& out)
{
    const std::filesystem::path path =
        std::filesystem::path(ORRERY_EFFECT_SOURCES) / (name.c_str() + std::string(".effect"));
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::string error;
    // A file that did not open is never parsed, so error stays empty and the message below says
    // "no such file"; a parse failure brings its own text.
    if (!file || !ParseEffectSource(text.str(), out, error))
    {
        ErrorString(Format("Data builder: the effect %s could not be read: %s", path.string().c_str(),
                           error.empty() ? "no such file" : error.c_str())
                        .c_str());
        return false;
    }
    return true;
}

// Run this once, after all the effects are made, since a source may name one that comes later and
// a second run would append the entries again. The two lists match by index, and the objects must
// not be null and must carry a particle system. If several objects share the name, the last one
// with that name is taken.
bool LinkEffectSubEmitters(const std::vector<EffectSource>& sources, const std::vector<GameObject*>& made)
{
    for (size_t i = 0; i < sources.size() && i < made.size(); ++i)
    {
        if (sources[i].subEmitters.empty())
            continue;
        SubModule& sub = made[i]->QueryComponent<ParticleSystem>()->GetModules().sub;
        for (const auto& entry : sources[i].subEmitters)
        {
            ParticleSystem* child = nullptr;
            for (GameObject* go : made)
                if (entry.first == go->GetName())
                    child = go->QueryComponent<ParticleSystem>();
            if (child == nullptr)
            {
                ErrorString(Format("Data builder: the effect %s names the sub-emitter %s, which is not in the scene",
                                   sources[i].name.c_str(), entry.first.c_str())
                                .c_str());
                return false;
            }
            sub.subEmitters.push_back({PPtr<ParticleSystem>(child), int32_t(entry.second), 0});
        }
        // Enabled only for effects that have sub-emitters, and only after all their names were
        // found.
        sub.SetEnabled(true);
    }
    return true;
}

GameObject* MakeEffectObject(const EffectSource& effect, Material* material,
                             const std::function<Mesh*(const core::string&)>& builtinMesh)
{
    GameObject* go =
        CreateGameObject(effect.name.c_str(), "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
    ParticleSystem* system = go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
    ParticleSystemRenderer* renderer = go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    if (system == nullptr || renderer == nullptr)
        return go;
    // Placed before the helper objects are attached: moving the effect afterwards would carry its
    // planes and boxes away from their world positions.
    go->QueryTransform()->SetPosition(effect.position);
    go->QueryTransform()->SetRotation(EulerToQuaternion(
        Vector3f(Radians(effect.rotation.x), Radians(effect.rotation.y), Radians(effect.rotation.z)), math::kOrderZXY));
    // Applied in source order, so a repeated key overrides the earlier one. This pass also proves
    // the number counts on which the light and the helper objects below rely, so it has to stay
    // first.
    for (const auto& setting : effect.settings)
        if (!Apply(*system, *renderer, setting.first, setting.second))
        {
            ErrorString(
                Format("Data builder: the effect %s has the unknown key %s", effect.name.c_str(), setting.first.c_str())
                    .c_str());
            DestroyObjectHighLevel(go);
            return nullptr;
        }
    // The lights module's template: a disabled point light on the effect's own object.
    for (const auto& setting : effect.settings)
        if (setting.first == "LightsModule.light")
        {
            Light* light = static_cast<Light*>(AddComponent(*go, TypeOf<Light>()));
            if (light == nullptr)
            {
                DestroyObjectHighLevel(go);
                return nullptr;
            }
            // Red, green, blue, intensity, range: "1 0.5 0 2 8" is an orange light of intensity 2
            // that reaches 8 units.
            const std::vector<float>& v = setting.second;
            light->SetType(kLightPoint);
            light->SetColor(ColorRGBAf(v[0], v[1], v[2], 1.0f));
            light->SetIntensity(v[3]);
            light->SetRange(v[4]);
            // The light only serves as a pattern for the module, so it must not light the scene
            // itself.
            light->SetEnabled(false);
            system->GetModules().lights.light = PPtr<Light>(light);
        }
    if (!AddHelperObjects(effect, *go, system->GetModules()))
    {
        DestroyObjectHighLevel(go);
        return nullptr;
    }
    // The settings were written field by field, so both components check them here, once all are
    // in place.
    system->CheckConsistency();
    renderer->CheckConsistency();
    // Both slots are made whether or not there are trails; without the trail module the second one
    // gets no material.
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    // The second material draws the trails.
    if (system->GetModules().trail.GetEnabled())
        renderer->SetMaterial(PPtr<Material>(material), 1);
    if (!effect.mesh.empty())
    {
        // The lookup is called only for effects that name a mesh. A name it does not know fails
        // the whole effect instead of leaving the renderer without a mesh.
        Mesh* mesh = builtinMesh(core::string(effect.mesh.c_str()));
        if (mesh == nullptr)
        {
            ErrorString(Format("Data builder: the effect %s names the mesh %s, which is not built in",
                               effect.name.c_str(), effect.mesh.c_str())
                            .c_str());
            DestroyObjectHighLevel(go);
            return nullptr;
        }
        renderer->SetMesh(0, PPtr<Mesh>(mesh));
    }
    return go;
}

// The effect's game object and components come first, then those of its helpers. The light is
// there only with a LightsModule.light setting, so missing components are skipped.
std::vector<Object*> EffectRecords(GameObject& effect)
{
    std::vector<Object*> records;
    for (Object* own : {static_cast<Object*>(&effect), static_cast<Object*>(effect.QueryTransform()),
                        static_cast<Object*>(effect.QueryComponent<ParticleSystem>()),
                        static_cast<Object*>(effect.QueryComponent<ParticleSystemRenderer>()),
                        static_cast<Object*>(effect.QueryComponent<Light>())})
        if (own != nullptr)
            records.push_back(own);
    const Transform& transform = *effect.QueryTransform();
    // Looks one level down and takes a helper's game object, transform and box collider only. If
    // AddHelperObjects gives helpers another component, it must be added here too, or it will be
    // missing from the list.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        GameObject& helper = transform.GetChild(i).GetGameObject();
        records.push_back(&helper);
        records.push_back(helper.QueryTransform());
        if (BoxCollider* box = helper.QueryComponent<BoxCollider>())
            records.push_back(box);
    }
    return records;
}

// The sheet owns both objects. The material goes first because it refers to the texture, and the
// null tests cover a Make that stopped early.
EffectSheet::~EffectSheet()
{
    if (material != nullptr)
        DestroySingleObject(material);
    if (texture != nullptr)
        DestroySingleObject(texture);
}

// Returns false at the first failure and leaves what it has made to the destructor. Call it once
// per sheet, as it overwrites both pointers.
bool EffectSheet::Make(Shader* shader)
{
    texture = Object::Produce<Texture2D>();
    material = Object::Produce<Material>();
    if (shader == nullptr || texture == nullptr || material == nullptr)
        return false;
    texture->SetName("Sheet");
    if (!texture->InitTexture(2, 2, kTexFormatRGBA32, Texture2D::kNoMipmap, 1))
        return false;
    // Pixels bottom row first: frames 2 and 3, then frames 0 and 1.
    const ColorRGBA32 pixels[4] = {kEffectSheetTileColours[2], kEffectSheetTileColours[3], kEffectSheetTileColours[0],
                                   kEffectSheetTileColours[1]};
    // Four texels fill the 2 x 2 image, one per tile. Without mipmaps, level 0 is all there is to
    // fill.
    texture->SetPixels32(0, pixels, 4);
    texture->GetSettings().m_FilterMode = 0;
    material->SetName("Sheet");
    material->SetShader(shader);
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    OrreryPropertySheet::OrreryTexEnv env;
    env.m_Texture = PPtr<Texture>(texture);
    // The texture is entered directly into the saved properties under the name "_MainTex", so the
    // shader must read its sheet from that property.
    material->m_SavedProperties.m_TexEnvs[mainTex] = env;
    return true;
}
