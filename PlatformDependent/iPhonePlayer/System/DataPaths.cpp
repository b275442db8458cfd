/*
 * Resolves one data root and hands out C strings for the folders beneath it, all kept in a single
 * state guarded by a mutex. The root is chosen by OrreryInitDataRoot from the command line or,
 * when a folder is asked for first, by that query without arguments. The folder strings are built
 * together on the first query after the root is set. Callers receive pointers into this state, so
 * setting the root again must not overlap with the use of earlier results.
 */
#include "PlatformDependent/iPhonePlayer/System/DataPaths.h"

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"
#include "Runtime/Utilities/Word.h"

#include <climits>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace data_paths_detail
{
// std::string on the system heap: the paths may be asked for before the memory
// manager exists, and the kept C strings must stay valid for the process.
struct DataPathState
{
    std::mutex mutex;
    bool rootKnown = false;
    bool hasRoot = false;
    std::string root;
    bool foldersKnown = false;
    std::string documents;
    std::string library;
    std::string caches;
};

DataPathState& State()
{
    // Allocated once and not deleted, so no static destructor frees the strings at exit while
    // other code still holds their pointers.
    static DataPathState* state = new DataPathState();
    return *state;
}

void KeepRoot(DataPathState& state, const char* path)
{
    state.rootKnown = true;
    // Makes the next Folder call rebuild its paths from the new root.
    state.foldersKnown = false;
    state.hasRoot = path != nullptr && path[0] != '\0';
    state.root = state.hasRoot ? path : "";
    // "/data//" becomes "/data"; the size test keeps a lone "/" from shrinking to nothing.
    while (state.root.size() > 1 && state.root.back() == '/')
        state.root.pop_back();
    // A relative root is taken from the start-up working folder, like the application folder.
    char workingDir[PATH_MAX];
    // "saves" started from "/work" becomes "/work/saves". When getcwd fails the root stays
    // relative.
    if (state.hasRoot && state.root[0] != '/' && getcwd(workingDir, sizeof(workingDir)) != nullptr)
        state.root = std::string(workingDir) + "/" + state.root;
}

void InitRootLocked(DataPathState& state, int argc, const char* const* argv)
{
    // A switch in last place has no value after it and is ignored; a null argv skips the search.
    // The first match wins.
    for (int i = 1; argv != nullptr && i + 1 < argc; ++i)
    {
        if (argv[i] != nullptr && StrICmp(argv[i], "-dataRoot") == 0 && argv[i + 1] != nullptr)
        {
            KeepRoot(state, argv[i + 1]);
            return;
        }
    }
    const char* fromEnvironment = getenv("ORRERY_DATA_ROOT");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
    {
        KeepRoot(state, fromEnvironment);
        return;
    }
    // A null folder is recorded as "known, but no root", so later queries return null without
    // searching again.
    KeepRoot(state, OrreryApplicationDir());
}

// Null when there is no root; the pointer stays valid until the root changes.
const char* Folder(std::string DataPathState::*folder)
{
    DataPathState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.rootKnown)
        InitRootLocked(state, 0, nullptr);
    if (!state.hasRoot)
        return nullptr;
    if (!state.foldersKnown)
    {
        // "/" is the one root kept with a trailing slash; dropping it gives "/Documents" instead
        // of "//Documents".
        const std::string base = state.root == "/" ? std::string() : state.root;
        state.documents = base + "/Documents";
        state.library = base + "/Library";
        state.caches = base + "/Library/Caches";
        state.foldersKnown = true;
    }
    return (state.*folder).c_str();
}
} // namespace data_paths_detail

void OrreryInitDataRoot(int argc, const char* const* argv)
{
    data_paths_detail::DataPathState& state = data_paths_detail::State();
    std::lock_guard<std::mutex> lock(state.mutex);
    data_paths_detail::InitRootLocked(state, argc, argv);
}

const char* OrreryDocumentsDir()
{
    return data_paths_detail::Folder(&data_paths_detail::DataPathState::documents);
}

const char* OrreryLibraryDir()
{
    return data_paths_detail::Folder(&data_paths_detail::DataPathState::library);
}

const char* OrreryCachesDir()
{
    return data_paths_detail::Folder(&data_paths_detail::DataPathState::caches);
}

namespace systeminfo
{
core::string GetPersistentDataPath()
{
    const char* path = OrreryDocumentsDir();
    return core::string(path != nullptr ? path : "");
}

core::string GetTemporaryCachePath()
{
    const char* path = OrreryCachesDir();
    return core::string(path != nullptr ? path : "");
}
} // namespace systeminfo
