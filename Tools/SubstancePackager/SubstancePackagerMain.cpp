// orrery-substance-package <source> <package>: writes the package of the text
// source (see SubstancePackager.h).
#include "Tools/SubstancePackager/SubstancePackager.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the text source whole, builds the package in memory and only then opens the output, so a
// source with mistakes leaves an existing package file untouched. A parse error is printed with
// the source path in front of its line message. Returns 0 on success, 1 on a read, build or write
// failure and 2 on wrong usage.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: orrery-substance-package <source> <package>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "orrery-substance-package: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint8_t> package;
    std::string error;
    if (!BuildSubstancePackage(text.str(), package, error))
    {
        std::fprintf(stderr, "orrery-substance-package: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    if (!out)
    {
        std::fprintf(stderr, "orrery-substance-package: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
