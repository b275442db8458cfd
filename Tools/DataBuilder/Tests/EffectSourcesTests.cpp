#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/DataBuilder/EffectSources.h"

#include <string>
#include <utility>
#include <vector>

namespace effect_sources_tests
{
TEST(EffectSources, SubEmitterStatementsNameAnEffectAndOneOfThreeTypes)
{
    // Each line with the type it gives, or -1 where it is refused.
    const std::pair<const char*, int> rows[] = {
        {"subEmitter Sparks 0", 0},   {"subEmitter Sparks 2 # death", 2}, {"subEmitter Sparks 3", -1},
        {"subEmitter Sparks -1", -1}, {"subEmitter Sparks", -1},          {"subEmitter", -1},
    };
    for (const auto& [line, type] : rows)
    {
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
        EXPECT_TRUE(source.settings.empty()) << "not a numeric setting";
    }
}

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
        made.push_back(MakeEffectObject(sources[i], nullptr, [](const core::string&) { return nullptr; }));
        ASSERT_NE(nullptr, made.back());
    }
    ASSERT_TRUE(LinkEffectSubEmitters(sources, made));
    const SubModule& sub = made[0]->QueryComponent<ParticleSystem>()->GetModules().sub;
    EXPECT_TRUE(sub.GetEnabled());
    ASSERT_EQ(2u, sub.subEmitters.size());
    EXPECT_EQ(made[1]->QueryComponent<ParticleSystem>(), static_cast<ParticleSystem*>(sub.subEmitters[0].emitter));
    EXPECT_EQ(kParticleSubEmitterDeath, sub.subEmitters[0].type);
    EXPECT_EQ(made[2]->QueryComponent<ParticleSystem>(), static_cast<ParticleSystem*>(sub.subEmitters[1].emitter));
    EXPECT_EQ(kParticleSubEmitterBirth, sub.subEmitters[1].type);
    EXPECT_FALSE(made[1]->QueryComponent<ParticleSystem>()->GetModules().sub.GetEnabled());

    // A name that is not among the scene's effects.
    std::string error;
    ASSERT_TRUE(ParseEffectSource("name Spawner\nsubEmitter Nothing 1\n", sources[0], error));
    {
        LogCapture log;
        EXPECT_FALSE(LinkEffectSubEmitters(sources, made));
        EXPECT_TRUE(log.Contains("the sub-emitter Nothing, which is not in the scene"));
    }
    for (GameObject* go : made)
        DestroyObjectHighLevel(go);
}
} // namespace effect_sources_tests
