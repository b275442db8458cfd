// An archive folder of analytics events -> its restore through the 2048-byte
// line buffer, the dispatcher's data blocks built from it in both body forms,
// and the container written back. Any folder name, session header
// ("s"), dispatch format ("g") and event lines ("e"), long lines, flag prefixes
// and missing line feeds included, must restore or fail cleanly.
//
// Input: the folder name, "s", "g" and "e", separated by 0xFF bytes (missing
// parts are absent files).
//
//   SessionArchiveFuzzer -max_total_time=600 /tmp/archive-corpus
#include "Fuzz/FuzzEngine.h"
#include "Runtime/CloudWebServices/DataDispatcher.h"
#include "Runtime/CloudWebServices/SessionContainer.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace session_archive_fuzzer
{
std::string g_Root;

std::vector<std::string> Split(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0xFF)
            parts.emplace_back();
        else
            parts.back().push_back(char(data[i]));
    }
    return parts;
}

// Folder names come from listing the archive root: one path step, never "." or "..".
std::string FolderName(std::string name)
{
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    if (name.empty() || name == "." || name == ".." || name.size() > 200)
        return "170000000000003.02004faf";
    return name;
}
} // namespace session_archive_fuzzer

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace session_archive_fuzzer;
    StartFuzzEngine(*argc, *argv);
    if (GetFileSystem() == nullptr)
        FileSystem::Start();
    char pattern[] = "/tmp/orrery-archive-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        abort();
    g_Root = pattern;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace OrreryEngine::CloudWebService;
    using namespace session_archive_fuzzer;
    const std::vector<std::string> parts = Split(data, size);
    const std::string name = FolderName(parts[0]);
    const std::string folder = g_Root + "/" + name;
    if (mkdir(folder.c_str(), 0700) != 0)
        return 0;
    const char* files[3] = {"s", "g", "e"};
    for (size_t i = 0; i < 3 && i + 1 < parts.size(); ++i)
        std::ofstream(folder + "/" + files[i], std::ios::binary) << parts[i + 1];

    uint32_t time = 0, counter = 0;
    SessionContainer::ConvertFromFolderTime(core::string(name.c_str()), time, counter);
    SessionContainer container;
    container.SetRootPath(core::string(g_Root.c_str()));
    char buffer[2048];
    if (container.Restore(core::string(name.c_str()), buffer, sizeof(buffer)))
    {
        CloudServiceConfig config;
        SessionEventQueue& events = container.GetEvents();
        uint64_t invalid = 0;
        const core::string lines =
            DataDispatcher::LineForm(config, container.GetSessionHeader(), events, events.Size(), invalid);
        const core::string array =
            DataDispatcher::ArrayForm(config, container.GetSessionHeader(), events, events.Size(), invalid);
        if (invalid > events.Size() || (invalid < events.Size() && (lines.empty() || array.size() < 13)))
            abort(); // a valid event text makes both bodies
        // What was restored writes back out under its own folder name.
        container.PurgeEvents(1);
        container.Archive();
    }
    container.DeleteArchive(container.GetFolderName());
    // Whatever the run left (a rewritten folder of another name included) goes.
    GetFileSystem()->Delete(g_Root.c_str(), true);
    mkdir(g_Root.c_str(), 0700);
    return 0;
}
