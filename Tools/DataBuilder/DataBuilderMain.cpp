// orrery-databuilder [--rod] [--content <folder>] [--effect <name>]... [--stream-textures] [--metal] [--gi-fixture]
//     <output folder>:
// writes the small player Data folder there (--rod: the rod controller's scene
// with the game's scripts; --content: the game's tables from <folder>/Tables as
// text assets; --effect: the particle effect Content/Effects/<name>.effect in scene 0;
// --stream-textures: scene 0's texture streams from "sharedassets0.assets.resS";
// --metal: the player tries Metal before OpenGL ES 3 and 2, which stay the default;
// --gi-fixture: scene 0's realtime-GI fixture, see GIFixture.h).
// --imgui-fixture writes the GUI fixture's Data instead (IMGUIFixture.h).
// --lake-terrain: scene 0's lake terrain, see TerrainFixture.h.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/IMGUIFixture.h"

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    bool rod = false;
    const char* content = nullptr;
    std::vector<core::string> effects;
    bool streamTextures = false;
    bool metal = false;
    bool giFixture = false;
    bool imguiFixture = false;
    bool lakeTerrain = false;
    int next = 1;
    for (; next < argc - 1; ++next)
    {
        if (std::strcmp(argv[next], "--rod") == 0)
            rod = true;
        else if (std::strcmp(argv[next], "--content") == 0 && next + 1 < argc - 1)
            content = argv[++next];
        else if (std::strcmp(argv[next], "--effect") == 0 && next + 1 < argc - 1)
            effects.push_back(core::string(argv[++next]));
        else if (std::strcmp(argv[next], "--stream-textures") == 0)
            streamTextures = true;
        else if (std::strcmp(argv[next], "--metal") == 0)
            metal = true;
        else if (std::strcmp(argv[next], "--gi-fixture") == 0)
            giFixture = true;
        else if (std::strcmp(argv[next], "--imgui-fixture") == 0)
            imguiFixture = true;
        else if (std::strcmp(argv[next], "--lake-terrain") == 0)
            lakeTerrain = true;
        else
            break;
    }
    if (next != argc - 1)
    {
        std::fprintf(stderr,
                     "usage: orrery-databuilder [--rod] [--content <folder>] [--effect <name>]... [--stream-textures] "
                     "[--metal] [--gi-fixture] [--imgui-fixture] <output folder>\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    InitializeEngineGraphics(true);
    // The builder writes the built-in resources and never reads them: its materials have no
    // error shader to fall back on before their own is set, and asking for one only logs.
    Shader::SetBuiltinShaderLookup(nullptr);
    DataBuilderOptions options = rod ? RodControllerDataOptions() : DataBuilderOptions();
    if (imguiFixture)
        options = IMGUIFixtureDataOptions();
    options.effects = effects;
    options.streamTextures = streamTextures;
    if (metal)
        options.graphicsAPIs = {16, 11, 8};
    options.giFixture = giFixture;
    options.lakeTerrain = lakeTerrain;
    const bool ok = (!content || AddGameContentTextAssets(options, core::string(content))) &&
                    BuildPlayerDataFolder(core::string(folder), options);
    CleanupEngine();
    RuntimeCleanup();
    if (!ok)
    {
        std::fprintf(stderr, "orrery-databuilder: could not write %s\n", folder);
        return 1;
    }
    std::printf("orrery-databuilder: wrote %s\n", folder);
    return 0;
}
