/*
 * Decides once which folder is the application's and keeps a copy for the life of the process. The
 * sources are tried in order: the -applicationDir argument, the ORRERY_APPLICATION_DIR variable,
 * then the folder of the running executable. OrreryApplicationDir runs the search without
 * arguments if it was not initialised before.
 */
#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"

#include "Runtime/Utilities/Word.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace application_paths_detail
{
// Kept on the system heap: the path is asked for before the memory manager exists.
char* s_ApplicationDir = nullptr;
// Separate from the pointer, so that a search that ended without a folder is not repeated.
bool s_ApplicationDirKnown = false;

// Frees the old copy before reading path, so path must not be the pointer OrreryApplicationDir
// returned.
void KeepApplicationDir(const char* path)
{
    free(s_ApplicationDir);
    s_ApplicationDir = nullptr;
    s_ApplicationDirKnown = true;
    if (path == nullptr || path[0] == '\0')
        return;
    size_t length = strlen(path);
    // "/data//" becomes "/data", while "/" alone keeps its slash.
    while (length > 1 && path[length - 1] == '/')
        --length;
    // A relative folder is taken from the start-up working folder: the engine
    // later moves its own current folder to the data folder.
    char workingDir[PATH_MAX];
    const bool relative = path[0] != '/' && getcwd(workingDir, sizeof(workingDir)) != nullptr;
    // Counts the joining slash: "/home" gives 6, five characters and the '/'.
    const size_t prefix = relative ? strlen(workingDir) + 1 : 0;
    s_ApplicationDir = static_cast<char*>(malloc(prefix + length + 1));
    if (s_ApplicationDir == nullptr)
        return;
    if (relative)
    {
        memcpy(s_ApplicationDir, workingDir, prefix - 1);
        s_ApplicationDir[prefix - 1] = '/';
    }
    memcpy(s_ApplicationDir + prefix, path, length);
    s_ApplicationDir[prefix + length] = '\0';
}

void KeepExecutableDir()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
    {
        KeepApplicationDir(nullptr);
        return;
    }
    // readlink writes no NUL, hence the byte held back above.
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    // For an executable directly under the root, such as "/player", the slash itself is the folder
    // and must stay.
    if (slash == path)
        slash[1] = '\0';
    else if (slash != nullptr)
        *slash = '\0';
    KeepApplicationDir(path);
}
} // namespace application_paths_detail

void OrreryInitApplicationDir(int argc, const char* const* argv)
{
    using namespace application_paths_detail;
    for (int i = 1; argv != nullptr && i + 1 < argc; ++i)
    {
        if (argv[i] != nullptr && StrICmp(argv[i], "-applicationDir") == 0 && argv[i + 1] != nullptr)
        {
            KeepApplicationDir(argv[i + 1]);
            return;
        }
    }
    const char* fromEnvironment = getenv("ORRERY_APPLICATION_DIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
    {
        KeepApplicationDir(fromEnvironment);
        return;
    }
    KeepExecutableDir();
}

// Null when no folder could be found. The text belongs to this module and is freed by the next
// OrreryInitApplicationDir.
const char* OrreryApplicationDir()
{
    using namespace application_paths_detail;
    if (!s_ApplicationDirKnown)
        OrreryInitApplicationDir(0, nullptr);
    return s_ApplicationDir;
}
