// orrery-launchscreen SOURCE_FOLDER APP_FOLDER: the launch nibs, storyboard and
// images of an application folder, made from their text sources.
#include "Tools/LaunchScreenBuilder/LaunchScreenBuilder.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SOURCE_FOLDER APP_FOLDER\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!BuildLaunchScreen(argv[1], argv[2], error))
    {
        std::fprintf(stderr, "orrery-launchscreen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
