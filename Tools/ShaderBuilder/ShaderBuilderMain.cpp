// orrery-shaderbuilder <output file> <source.shader>...: builds every source
// into one serialized file, the shaders under local ids 1, 2, ... in argument
// order. Exits 1 (with the reason) when a source does not build.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/Misc/RuntimeInitialize.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Compiles shader sources one after another and adds each result to a single serialized file. The
// loop stops at the first failure, and the output is written only when every source succeeded.
// Engine start-up comes before the writer and the builds, and both clean-up calls run after a
// failed build as well, in the reverse order of start-up.
int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <output file> <source.shader>...\n", argv[0]);
        return 2;
    }
    RuntimeInitialize();
    InitializeEngineNoGraphics();
    SerializedFileWriter writer;
    writer.SetEnableTypeTrees(false);
    // Sized up front and kept until main returns, so the record pointers given to AddRawObject
    // still point to live bytes during WriteToFile.
    std::vector<std::vector<uint8_t>> records(size_t(argc - 2));
    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i)
    {
        std::ifstream file(argv[i], std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        const std::string path = argv[i];
        const size_t slash = path.find_last_of('/');
        // A source "shaders/Water.shader" gives the folder "shaders"; a bare file name gives ".".
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        core::string error;
        std::vector<uint8_t>& record = records[size_t(i - 2)];
        if (!file || !BuildShaderRecord(text.str().c_str(), record, error, folder.c_str()))
        {
            std::fprintf(stderr, "%s: %s\n", argv[i], file ? error.c_str() : "cannot read the file");
            status = 1;
        }
        else if (!writer.AddRawObject(i - 1, TypeOf<Shader>()->GetPersistentTypeID(), record.data(), record.size()))
            status = 1;
    }
    if (status == 0 && !writer.WriteToFile(argv[1]))
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        status = 1;
    }
    CleanupEngine();
    RuntimeCleanup();
    return status;
}
