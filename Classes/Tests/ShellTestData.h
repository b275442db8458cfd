#pragma once
// Builds a player data folder for the shell's tests in a death-test child: the
// builder needs the engine's types, and the engine starts once per process, so
// the test process itself stays free to start it later.
//
//   EXPECT_EXIT(shell_test_data::BuildDataAndExit(m_Folder + "/app/Data"), testing::ExitedWithCode(0), "");
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/EngineInitialization.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/DataBuilder/DataBuilder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace shell_test_data
{
// Exits with 0 when the folder was built, 3 when not.
[[noreturn]] inline void BuildDataAndExit(const std::string& dataFolder,
                                          const DataBuilderOptions& options = DataBuilderOptions())
{
    bool ok = InitializeEngineNoGraphics();
    if (ok && GetFileSystem() == nullptr)
        ok = FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)());
    ok = ok && BuildPlayerDataFolder(core::string(dataFolder.c_str()), options);
    std::fflush(stdout);
    _exit(ok ? 0 : 3);
}
} // namespace shell_test_data
