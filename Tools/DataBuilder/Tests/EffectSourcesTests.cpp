/*
 * Effect texts are taken here along the whole path to live objects. ParseEffectSource fills an
 * EffectSource but leaves the module keys and their number counts unchecked; MakeEffectObject
 * applies them and returns null with a logged message when one does not fit. LinkEffectSubEmitters
 * runs after that, because a sub-emitter is found by name among effects already made, and
 * EffectRecords lists what the scene writes for one effect. The sprite sheet material is made
 * separately by EffectSheet, from a shader the caller supplies.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/DataBuilder/EffectSources.h"

#include <string>
#include <utility>
#include <vector>

namespace effect_sources_tests
{
// Types 0 to 2 are accepted; 3, -1, a missing type and a missing name are refused by the parser
// itself, unlike a module key, which is judged only when the object is made.
TEST(EffectSources, SubEmitterStatementsNameAnEffectAndOneOfThreeTypes)
{
    // Each line with the type it gives, or -1 where it is refused.
    const std::pair<const char*, int> rows[] = {
        {"subEmitter Sparks 0", 0},   {"subEmitter Sparks 2 # death", 2}, {"subEmitter Sparks 3", -1},
        {"subEmitter Sparks -1", -1}, {"subEmitter Sparks", -1},          {"subEmitter", -1},
    };
    for (const auto& [line, type] : rows)
    {
        // A fresh source for each row, so the count of one sub-emitter below belongs to this row
        // alone.
        EffectSource source;
        std::string error;
        EXPECT_EQ(type >= 0, ParseEffectSource(std::string("name A\n") + line + "\n", source, error)) << line;
        if (type < 0)
        {
            EXPECT_NE(std::string::npos, error.find("line 2")) << line << ": " << error;
            continue;
        }
        ASSERT_EQ(1u, source.subEmitters.size()) << line;
        EXPECT_EQ("Sparks", source.subEmitters[0].first);
        EXPECT_EQ(type, source.subEmitters[0].second);
        // The sub-emitter goes into its own list of name and type; in settings it would later be
        // applied as a module key.
        EXPECT_TRUE(source.settings.empty()) << "not a numeric setting";
    }
}

// The spawner stands first and names two effects that come after it, so linking can work only once
// all three are made. One of those names begins with the spawner's own, which a match on part of a
// name would confuse.
TEST(EffectSources, SubEmittersLinkToTheNamedEffectOrFailForAMissingOne)
{
    const char* const texts[] = {"name Spawner\nsubEmitter Sparks 2\nsubEmitter Spawner2 0\n",
                                 "name Sparks\nplayOnAwake 0\n", "name Spawner2\n"};
    std::vector<EffectSource> sources(3);
    std::vector<GameObject*> made;
    for (size_t i = 0; i < 3; ++i)
    {
        std::string error;
        ASSERT_TRUE(ParseEffectSource(texts[i], sources[i], error)) << error;
        // The callback finds nothing for any name it is asked for, and the effect is still made.
        // sources and made stay paired by index, which the linking call relies on.
        made.push_back(MakeEffectObject(sources[i], nullptr, [](const core::string&) { return nullptr; }));
        ASSERT_NE(nullptr, made.back());
    }
    ASSERT_TRUE(LinkEffectSubEmitters(sources, made));
    const SubModule& sub = made[0]->QueryComponent<ParticleSystem>()->GetModules().sub;
    EXPECT_TRUE(sub.GetEnabled());
    ASSERT_EQ(2u, sub.subEmitters.size());
    // The links keep the order of the statements: the first names Sparks with type 2, which
    // becomes Death, and the second names Spawner2 with type 0, which becomes Birth.
    EXPECT_EQ(made[1]->QueryComponent<ParticleSystem>(), static_cast<ParticleSystem*>(sub.subEmitters[0].emitter));
    EXPECT_EQ(kParticleSubEmitterDeath, sub.subEmitters[0].type);
    EXPECT_EQ(made[2]->QueryComponent<ParticleSystem>(), static_cast<ParticleSystem*>(sub.subEmitters[1].emitter));
    EXPECT_EQ(kParticleSubEmitterBirth, sub.subEmitters[1].type);
    // An effect that names no sub-emitter keeps its module switched off, even when another effect
    // uses it.
    EXPECT_FALSE(made[1]->QueryComponent<ParticleSystem>()->GetModules().sub.GetEnabled());

    // A name that is not among the scene's effects.
    std::string error;
    // Parsing succeeds because the parser knows nothing of the other effects. Slot 0 is reused so
    // that the source still pairs with the object made for it.
    ASSERT_TRUE(ParseEffectSource("name Spawner\nsubEmitter Nothing 1\n", sources[0], error));
    {
        LogCapture log;
        EXPECT_FALSE(LinkEffectSubEmitters(sources, made));
        EXPECT_TRUE(log.Contains("the sub-emitter Nothing, which is not in the scene"));
    }
    // The made objects belong to the test, so it destroys each of them, including after the failed
    // link.
    for (GameObject* go : made)
        DestroyObjectHighLevel(go);
}
TEST(EffectSources, TheLightsModuleGetsItsKeysAndADisabledTemplateLightOnTheEffect)
{
    EffectSource source;
    std::string error;
    // The light key takes five numbers: red, green and blue, then intensity and range. Here 0 1
    // 0.5 is the colour, 3 the intensity and 1.2 the range, as the checks on the light confirm.
    ASSERT_TRUE(ParseEffectSource("name Lamp\nLightsModule.enabled 1\nLightsModule.ratio 0.4\n"
                                  "LightsModule.randomDistribution 0\nLightsModule.color 0\nLightsModule.range 0\n"
                                  "LightsModule.intensity 0\nLightsModule.intensityCurve 2 0\n"
                                  "LightsModule.maxLights 3\nLightsModule.light 0 1 0.5 3 1.2\n",
                                  source, error))
        << error;
    GameObject* go = MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; });
    ASSERT_NE(nullptr, go);
    const LightsModule& lights = go->QueryComponent<ParticleSystem>()->GetModules().lights;
    EXPECT_TRUE(lights.GetEnabled());
    EXPECT_FLOAT_EQ(0.4f, lights.ratio.Get());
    EXPECT_FALSE(lights.randomDistribution);
    EXPECT_FALSE(lights.color);
    // The key names differ from the fields they set: LightsModule.range reaches sizeAffectsRange,
    // and LightsModule.intensity reaches alphaAffectsIntensity.
    EXPECT_FALSE(lights.sizeAffectsRange);
    EXPECT_FALSE(lights.alphaAffectsIntensity);
    // Two numbers make a curve over the particle's life, here falling from 2 at age 0 to 0 at age
    // 1.
    EXPECT_NEAR(2.0f, lights.intensityCurve.Get().Evaluate(0.0f, 1.0f), 1e-4f);
    EXPECT_NEAR(0.0f, lights.intensityCurve.Get().Evaluate(1.0f, 1.0f), 1e-4f);
    EXPECT_EQ(3, lights.maxLights.Get());
    Light* light = go->QueryComponent<Light>();
    ASSERT_NE(nullptr, light);
    // The module refers to the light component on the effect's own game object, so the template
    // needs no object of its own.
    EXPECT_EQ(light, static_cast<Light*>(lights.light));
    EXPECT_FALSE(light->GetEnabled()) << "the template lights nothing itself";
    EXPECT_EQ(kLightPoint, light->GetType());
    EXPECT_FLOAT_EQ(3.0f, light->GetIntensity());
    EXPECT_FLOAT_EQ(1.2f, light->GetRange());
    EXPECT_FLOAT_EQ(0.5f, light->GetColor().b);
    DestroyObjectHighLevel(go);

    // A template needs colour, intensity and range.
    ASSERT_TRUE(ParseEffectSource("name Lamp\nLightsModule.light 0 1 0\n", source, error));
    // The parse above accepts the three numbers. Only making the object finds that intensity and
    // range are absent, and it reports this as an unknown key and returns null, so nothing is left
    // to destroy.
    LogCapture log;
    EXPECT_EQ(nullptr, MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; }));
    EXPECT_TRUE(log.Contains("the unknown key LightsModule.light"));
}
TEST(EffectSources, GravityAndAColourBlendOverLifetimeReachTheModules)
{
    EffectSource source;
    std::string error;
    // The gradient is two colours of four channels each, the start and then the end: 1 0.5 0 1 is
    // opaque orange and 0 0 1 0.5 is half-transparent blue.
    ASSERT_TRUE(ParseEffectSource("name Fade\nInitialModule.gravityModifier 1.5\nColorModule.enabled 1\n"
                                  "ColorModule.gradient 1 0.5 0 1 0 0 1 0.5\n",
                                  source, error))
        << error;
    GameObject* go = MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; });
    ASSERT_NE(nullptr, go);
    const ParticleSystemModules& modules = go->QueryComponent<ParticleSystem>()->GetModules();
    EXPECT_FLOAT_EQ(1.5f, modules.initial.gravityModifier.Get().Evaluate(0.0f, 1.0f));
    EXPECT_TRUE(modules.color.GetEnabled());
    struct Case
    {
        float age;
        ColorRGBA32 colour;
    };
    // The middle row is the mean of the two ends in bytes: red and blue 127.5, green about 64, and
    // alpha 0.75 * 255 = 191.25. The tolerance of 1 below absorbs the rounding.
    const Case cases[] = {{0.0f, ColorRGBA32(255, 128, 0, 255)},
                          {0.5f, ColorRGBA32(128, 64, 128, 191)},
                          {1.0f, ColorRGBA32(0, 0, 255, 128)}};
    for (const Case& c : cases)
    {
        const ColorRGBA32 seen = modules.color.gradient.Evaluate(c.age, 0.0f);
        EXPECT_NEAR(c.colour.r, seen.r, 1) << "at " << c.age;
        EXPECT_NEAR(c.colour.g, seen.g, 1) << "at " << c.age;
        EXPECT_NEAR(c.colour.b, seen.b, 1) << "at " << c.age;
        EXPECT_NEAR(c.colour.a, seen.a, 1) << "at " << c.age;
    }
    DestroyObjectHighLevel(go);

    // A blend needs both colours whole.
    ASSERT_TRUE(ParseEffectSource("name Fade\nColorModule.gradient 1 0.5 0 1\n", source, error));
    // With four numbers there is no end colour, so the object is refused as a whole instead of
    // being made with half a blend.
    LogCapture log;
    EXPECT_EQ(nullptr, MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; }));
    EXPECT_TRUE(log.Contains("the unknown key ColorModule.gradient"));
}
TEST(EffectSources, PlanesAndTriggerBoxesAreChildObjectsTheModulesReferenceAndTheSceneWrites)
{
    EffectSource source;
    std::string error;
    // A plane is a point followed by three angles in degrees, and a box is a centre followed by
    // its size. The effect is moved to 1 2 3 on purpose, so that a helper placed relative to it
    // would miss the expected world position.
    ASSERT_TRUE(ParseEffectSource("name Drops\nposition 1 2 3\nCollisionModule.enabled 1\n"
                                  "CollisionModule.plane 0 1 0 0 0 0\nCollisionModule.plane 0 0 4 90 0 0\n"
                                  "TriggerModule.enabled 1\nTriggerModule.enter 1\nTriggerModule.inside 0\n"
                                  "TriggerModule.exit 2\nTriggerModule.radiusScale 0.5\n"
                                  "TriggerModule.box 2 1 0 0.6 0.4 0.2\n",
                                  source, error))
        << error;
    GameObject* go = MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; });
    ASSERT_NE(nullptr, go);
    const ParticleSystemModules& modules = go->QueryComponent<ParticleSystem>()->GetModules();
    // Each plane in world space, its normal the rotated y axis, whatever the effect's own placement.
    const Vector3f points[2] = {Vector3f(0, 1, 0), Vector3f(0, 0, 4)};
    // The second plane is turned 90 degrees about x, which carries the y axis (0, 1, 0) to (0, 0,
    // 1).
    const Vector3f normals[2] = {Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    for (int k = 0; k < 2; ++k)
    {
        const Transform* plane = modules.collision.planes[k];
        ASSERT_NE(nullptr, plane) << k;
        // The planes are children of the effect, yet their points are world positions, so the
        // local offset has to cancel the parent's: (0, 1, 0) under an unturned effect at (1, 2, 3)
        // is stored as (-1, -1, -3).
        EXPECT_EQ(go->QueryTransform(), plane->GetParent()) << k;
        EXPECT_NEAR(0.0f, Magnitude(plane->GetPosition() - points[k]), 1e-5f) << k;
        const Vector3f normal = RotateVectorByQuat(plane->GetRotation(), Vector3f(0, 1, 0));
        EXPECT_NEAR(0.0f, Magnitude(normal - normals[k]), 1e-5f) << k;
    }
    // Two plane statements fill slots 0 and 1 in order, and the next slot stays empty.
    EXPECT_EQ(nullptr, static_cast<Transform*>(modules.collision.planes[2]));
    const TriggerModule& trigger = modules.trigger;
    EXPECT_TRUE(trigger.GetEnabled());
    // The trigger numbers map to actions as 0 ignore, 1 kill and 2 callback; each of the three
    // events here takes a different one, so swapped events would show.
    EXPECT_EQ(int(TriggerModule::kKill), trigger.enter.Get());
    EXPECT_EQ(int(TriggerModule::kIgnore), trigger.inside.Get());
    EXPECT_EQ(int(TriggerModule::kCallback), trigger.exit.Get());
    EXPECT_FLOAT_EQ(0.5f, trigger.radiusScale.Get());
    Orrery::Component* shape = trigger.collisionShapes[0];
    ASSERT_NE(nullptr, shape);
    BoxCollider* box = shape->GetGameObject().QueryComponent<BoxCollider>();
    // The slot is typed as a plain component. Finding the box through its game object and
    // comparing it with the slot proves that the module refers to the collider itself, not to
    // another component of that object.
    ASSERT_EQ(static_cast<Orrery::Component*>(box), shape);
    EXPECT_TRUE(box->GetIsTrigger());
    EXPECT_NEAR(0.0f, Magnitude(box->GetSize() - Vector3f(0.6f, 0.4f, 0.2f)), 1e-6f);
    EXPECT_NEAR(0.0f, Magnitude(shape->GetGameObject().QueryTransform()->GetPosition() - Vector3f(2, 1, 0)), 1e-5f);

    // The scene writes the effect's four records, then each helper's object and transform, and the box.
    const std::vector<Object*> records = EffectRecords(*go);
    // Eleven records in all: the effect takes 0 to 3, the first plane 4 and 5, the second plane 6
    // and 7, and the box object 8 to 10. Each helper's object comes before its transform, hence
    // the odd indices 5 and 7, and the collider is last at 10.
    ASSERT_EQ(4u + 2u + 2u + 3u, records.size());
    EXPECT_EQ(static_cast<Object*>(go), records[0]);
    EXPECT_EQ(static_cast<Object*>(modules.collision.planes[0]), records[5]);
    EXPECT_EQ(static_cast<Object*>(modules.collision.planes[1]), records[7]);
    EXPECT_EQ(static_cast<Object*>(box), records[10]);
    DestroyObjectHighLevel(go);

    // Six numbers each, and no more planes or boxes than the modules hold.
    const char* const refused[] = {"name A\nCollisionModule.plane 0 1 0 0 0\n", "name A\nTriggerModule.box 1 1 1\n"};
    for (const char* text : refused)
    {
        ASSERT_TRUE(ParseEffectSource(text, source, error)) << text;
        LogCapture log;
        EXPECT_EQ(nullptr, MakeEffectObject(source, nullptr, [](const core::string&) { return nullptr; })) << text;
        EXPECT_TRUE(log.Contains("the unknown key")) << text;
    }
    std::string many = "name A\n";
    // The module holds six shapes, so the seventh statement is the first that does not fit.
    // Repeated keys are kept as separate settings and do not replace one another, otherwise this
    // limit could not be reached.
    for (int k = 0; k < 7; ++k)
        many += "TriggerModule.box 0 0 0 1 1 1\n";
    EffectSource crowded;
    ASSERT_TRUE(ParseEffectSource(many, crowded, error));
    LogCapture log;
    EXPECT_EQ(nullptr, MakeEffectObject(crowded, nullptr, [](const core::string&) { return nullptr; }));
    EXPECT_TRUE(log.Contains("more than 6 of TriggerModule.box"));
}
// The tiles' frames run from the top left: texel (0, 1) is frame 0, (1, 1) frame 1,
// (0, 0) frame 2, (1, 0) frame 3, each a texel of its own under point filtering.
TEST(EffectSources, TheSheetHasOneTexelATileInFrameOrderFromTheTopLeft)
{
    EffectSource source;
    std::string error;
    ASSERT_TRUE(ParseEffectSource("name Steps\nmaterial Sheet\n", source, error)) << error;
    // The material name has a field of its own and is not counted among the numeric settings.
    EXPECT_EQ("Sheet", source.material);
    EXPECT_TRUE(source.settings.empty());

    // An empty shader is enough here: the test only checks that the material refers to it.
    Shader* shader = Object::Produce<Shader>();
    EffectSheet sheet;
    ASSERT_TRUE(sheet.Make(shader));
    ASSERT_EQ(2, sheet.texture->GetDataWidth());
    ASSERT_EQ(2, sheet.texture->GetDataHeight());
    EXPECT_EQ(0, sheet.texture->GetSettings().m_FilterMode);
    // Frame f lies in column f % 2 and row 1 - f / 2, because texel row 0 is the bottom one: frame
    // 2 gives column 0, row 0.
    const int texels[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (int frame = 0; frame < 4; ++frame)
    {
        const ColorRGBAf seen = sheet.texture->GetPixel(0, texels[frame][0], texels[frame][1]);
        const ColorRGBA32 expected = kEffectSheetTileColours[frame];
        // The tolerance is smaller than one byte step (1 / 255 is about 0.0039), so a colour one
        // step off fails. Alpha is not compared.
        EXPECT_NEAR(expected.r / 255.0f, seen.r, 1e-3f) << frame;
        EXPECT_NEAR(expected.g / 255.0f, seen.g, 1e-3f) << frame;
        EXPECT_NEAR(expected.b / 255.0f, seen.b, 1e-3f) << frame;
    }
    Tintwork::FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    EXPECT_EQ(static_cast<Texture*>(sheet.texture), sheet.material->GetTexture(mainTex));
    EXPECT_EQ(shader->GetInstanceID(), sheet.material->GetShaderPPtr());
    DestroySingleObject(shader);

    EffectSheet none;
    EXPECT_FALSE(none.Make(nullptr)) << "a sheet needs its shader";
}
} // namespace effect_sources_tests
