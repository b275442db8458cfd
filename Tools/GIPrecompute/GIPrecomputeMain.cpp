// orrery-giprecompute [--albedo r,g,b] --plane <hash> <w>x<h> ... [--probe <hash> x,y,z]... <GI folder>:
// writes the realtime-GI data of the planes (systems) and probe sets into the
// scene's GI folder (for "Levels/Lake.scn": "Levels/GI/Lake").
#include "Tools/GIPrecompute/GIPrecompute.h"

#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder, error;
    GIPrecomputeScene scene;
    if (!ParseGIPrecomputeArguments(args, folder, scene, &error))
    {
        std::fprintf(stderr,
                     "%s\nusage: orrery-giprecompute [--albedo r,g,b] --plane <hash> <w>x<h> ... "
                     "[--probe <hash> x,y,z]... <GI folder>\n",
                     error.c_str());
        return 2;
    }
    if (!WriteGIData(folder, scene, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %zu systems and %zu probe sets to %s\n", scene.systems.size(), scene.probeSets.size(),
                folder.c_str());
    return 0;
}
