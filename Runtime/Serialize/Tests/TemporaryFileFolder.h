#pragma once
// A fresh folder under /tmp for tests that load serialized files from disk, read
// through the virtual file system and the asynchronous reads:
//
//   file_folder_test_support::TemporaryFileFolder m_Folder;
//   void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_preload")); }
//   void TearDown() override
//   {
//       file_folder_test_support::UnloadObjectsLoadedFromFiles();
//       m_Folder.Stop();
//   }
//   core::string path = m_Folder.Path("level0");
//   m_Folder.WriteBytes("garbage", bytes, sizeof(bytes));
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"

namespace file_folder_test_support
{
class TemporaryFileFolder
{
public:
    // Fails the test when the folder or the file system cannot be had.
    void Start(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        const char* dir = mkdtemp(pattern.data());
        ASSERT_NE(nullptr, dir);
        m_Dir = dir;
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
        InitializeAsyncReadManager();
    }

    // Undoes Start, also a partial one. The reads' open-file cache is closed while
    // the file system that opened its files still exists.
    void Stop()
    {
        CleanupAsyncReadManager();
        if (!m_Dir.empty())
            DeleteFileOrDirectoryIfExists(core::string(m_Dir.c_str()), true);
        m_Dir.clear();
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
        m_StartedFileSystem = false;
    }

    core::string Path(const char* name) const { return core::string((m_Dir + "/" + name).c_str()); }
    core::string GetDir() const { return core::string(m_Dir.c_str()); }

    // Writes `name` in the folder; a short write or failed close fails the test.
    void WriteBytes(const char* name, const void* bytes, size_t size) const
    {
        FILE* file = fopen(Path(name).c_str(), "wb");
        ASSERT_NE(nullptr, file) << name;
        const bool written = size == 0 || fwrite(bytes, 1, size, file) == size;
        ASSERT_EQ(0, fclose(file)) << name;
        ASSERT_TRUE(written) << name;
    }

private:
    std::string m_Dir;
    bool m_StartedFileSystem = false;
};

// Unloads every object that came from a file (positive instance id); game objects
// go first so that their components are not unloaded from under them.
inline void UnloadObjectsLoadedFromFiles()
{
    for (int pass = 0; pass < 2; ++pass)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
        for (Object* object : objects)
        {
            if (object->GetInstanceID() > 0 && (pass == 1 || object->Is<GameObject>()))
                UnloadObject(object);
        }
    }
}
} // namespace file_folder_test_support
