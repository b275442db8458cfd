#pragma once
// A test fixture with a temporary application folder for player data made by
// the data builder; the builder writes through the virtual file system, which
// the fixture starts when nobody has.
//
//   class MyPlayerTest : public PlayerDataTest {};
//   TEST_F(MyPlayerTest, Runs)
//   {
//       ASSERT_TRUE(BuildPlayerDataFolder(core::string(DataFolder().c_str()), DataBuilderOptions()));
//       ... run the player with -applicationDir m_AppFolder ...
//   }
#include <gtest/gtest.h>

#include "Runtime/File/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

#include <cstdlib>
#include <string>

class PlayerDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery-player-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_AppFolder = pattern;
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
    }
    void TearDown() override
    {
        DeleteFileOrDirectoryIfExists(core::string(m_AppFolder.c_str()), true);
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }

    std::string DataFolder() const { return m_AppFolder + "/Data"; }

    std::string m_AppFolder;
    bool m_StartedFileSystem = false;
};
