/*
 * Reads two clip sources and a controller source from the build's animation folder, builds them as
 * one set and adds the objects to the writer in a run of local ids. A source that cannot be read
 * or is refused ends the work before the writer is touched.
 */
#include "Tools/DataBuilder/AnimationFixture.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BuildPath.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

ORRERY_DECLARE_BUILD_PATH(ORRERY_DATA_ANIMATION_SOURCES);

bool SceneAnimationAssets::AddTo(SerializedFileWriter& assets)
{
    // The set numbers clips before controllers, each in the order added.
    const char* const sources[] = {"RodIdle.clip", "RodSwing.clip", "FishingRod.controller"};
    std::string error;
    for (const char* name : sources)
    {
        std::ifstream file(std::filesystem::path(ORRERY_DATA_ANIMATION_SOURCES) / name, std::ios::binary);
        if (!file)
        {
            ErrorStringMsg("The animation source %s cannot be read", name);
            return false;
        }
        std::ostringstream text;
        text << file.rdbuf();
        if (!set.Add(name, text.str(), error))
        {
            ErrorStringMsg("%s", error.c_str());
            return false;
        }
    }
    if (!set.Build(error))
    {
        ErrorStringMsg("%s", error.c_str());
        return false;
    }
    // Only the first id goes in; the objects take 47, 48 and 49.
    return set.AddTo(assets, kSceneRodIdleClipLocalID);
}
