// orrery-sounds <source list> <output folder>: writes <name>.wav or <name>.ogg
// for every line of the list (see SoundBuilder.h).
#include "Tools/SoundBuilder/SoundBuilder.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole source list, parses it, then encodes and writes the sounds in list order.
// Nothing is written unless the full list parses. The first sound that fails ends the run with 1,
// leaving the files written before it in place; wrong usage returns 2.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: orrery-sounds <source list> <output folder>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "orrery-sounds: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<SoundSource> sounds;
    std::string error;
    if (!ParseSoundSources(text.str(), sounds, error))
    {
        std::fprintf(stderr, "orrery-sounds: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    for (const SoundSource& sound : sounds)
    {
        std::vector<uint8_t> bytes = EncodeSound(sound);
        std::string path = std::string(argv[2]) + "/" + sound.name + "." + sound.format;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // An empty result means the encoder failed, and writing zero bytes would not set a stream
        // error by itself.
        if (bytes.empty() || !out)
        {
            std::fprintf(stderr, "orrery-sounds: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
