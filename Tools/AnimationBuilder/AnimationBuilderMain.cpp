// orrery-animation <output file> <source>...: makes the .clip, .controller and
// .avatar sources into one assets file (clips from local id 1, then the
// controllers, then the avatars, in the order given), as the player reads it.
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Tools/AnimationBuilder/AnimationBuilder.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
bool BuildFile(int argc, char** argv)
{
    animation_builder::AnimationAssetSet set;
    std::string error;
    for (int i = 2; i < argc; ++i)
    {
        std::ifstream in(argv[i]);
        if (!in)
        {
            std::fprintf(stderr, "orrery-animation: cannot read %s\n", argv[i]);
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!set.Add(argv[i], text.str(), error))
        {
            std::fprintf(stderr, "orrery-animation: %s\n", error.c_str());
            return false;
        }
    }
    if (!set.Build(error))
    {
        std::fprintf(stderr, "orrery-animation: %s\n", error.c_str());
        return false;
    }
    SerializedFileWriter writer;
    return set.AddTo(writer, 1) && writer.WriteToFile(argv[1]);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: orrery-animation <output file> <source.clip|.controller|.avatar>...\n");
        return 2;
    }
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    const bool ok = BuildFile(argc, argv);
    CleanupEngine();
    RuntimeCleanup();
    if (!ok)
    {
        std::fprintf(stderr, "orrery-animation: could not write %s\n", argv[1]);
        return 1;
    }
    std::printf("orrery-animation: wrote %s\n", argv[1]);
    return 0;
}
