#pragma once
// A fresh persistent manager per test, installed behind the object model's seam,
// with serialized files written into a temporary folder and log lines captured:
//
//   TEST_F(PersistentManagerTest, Something)
//   {
//       SerializedFileWriter writer;
//       GameObject& go = MakeGameObject("Door");
//       writer.AddObject(1, go);
//       core::string path = WriteFile(writer, "level0");
//       int id = manager().GetInstanceIDFromPathAndFileID(path, 1);
//   }
//
// Objects loaded during a test are unloaded afterwards, game objects first.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystemPosix.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace persistent_manager_test_support
{
inline std::vector<std::string>& CapturedLines()
{
    static std::vector<std::string> s_Lines;
    return s_Lines;
}

inline bool CaptureLine(LogType, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    CapturedLines().push_back(buffer);
    return false;
}

inline int CountLinesContaining(const char* text)
{
    int count = 0;
    for (const std::string& line : CapturedLines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class PersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orrery_persistent_XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(nullptr, dir);
        m_Dir = dir;
        // Streams are opened through the virtual file system.
        if (GetFileSystem() == nullptr)
        {
            ASSERT_TRUE(FileSystem::Start(ORRERY_NEW(LocalFileSystemPosix, kMemFile)()));
            m_StartedFileSystem = true;
        }
        InitializeAsyncReadManager();
        m_Previous = GetObjectPersistence();
        m_Manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
        SetObjectPersistence(m_Manager);
        CapturedLines().clear();
        SetLogEntryHandler(CaptureLine);
    }

    void TearDown() override
    {
        m_Manager->IntegrateAllThreadedObjects();
        DestroySources();
        UnloadLoadedObjects();
        SetLogEntryHandler(nullptr);
        SetObjectPersistence(m_Previous);
        ORRERY_DELETE(m_Manager, kMemManager);
        DeleteFileOrDirectoryIfExists(core::string(m_Dir.c_str()), true);
        CleanupAsyncReadManager();
        if (m_StartedFileSystem)
            FileSystem::Shutdown();
    }

    PersistentManager& manager() { return *m_Manager; }

    core::string FilePath(const char* name) const { return core::string((m_Dir + "/" + name).c_str()); }

    // Writes the file and forgets the source objects' ids in the writer's favour.
    core::string WriteFile(SerializedFileWriter& writer, const char* name)
    {
        const core::string path = FilePath(name);
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    void WriteBytes(const char* name, const void* bytes, size_t size)
    {
        FILE* file = fopen(FilePath(name).c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fwrite(bytes, 1, size, file);
        fclose(file);
    }

    // Run-time source objects for the writer; destroyed after the test.
    GameObject& MakeGameObject(const char* name)
    {
        GameObject* go = Object::Produce<GameObject>();
        go->SetName(name);
        m_SourceGameObjects.push_back(go);
        return *go;
    }
    Orrery::Component& MakeComponent(GameObject& owner)
    {
        Orrery::Component* component = Object::Produce<Orrery::Component>();
        owner.AddComponentInternal(component);
        m_SourceComponents.push_back(component);
        return *component;
    }

    // Any other run-time source object; destroyed after the game objects.
    template <class T> T& MakeObject()
    {
        T* object = Object::Produce<T>();
        m_SourceObjects.push_back(object);
        return *object;
    }

    // A file with a game object (local id 1) and its component (local id 2).
    core::string WriteGameObjectFile(const char* name, const char* objectName = "Loaded")
    {
        SerializedFileWriter writer;
        GameObject& go = MakeGameObject(objectName);
        Orrery::Component& component = MakeComponent(go);
        writer.AddObject(1, go);
        writer.AddObject(2, component);
        return WriteFile(writer, name);
    }

private:
    void DestroySources()
    {
        for (GameObject* go : m_SourceGameObjects)
            DestroySingleObject(go);
        for (Orrery::Component* component : m_SourceComponents)
            DestroySingleObject(component);
        for (Object* object : m_SourceObjects)
            DestroySingleObject(object);
        m_SourceObjects.clear();
        m_SourceGameObjects.clear();
        m_SourceComponents.clear();
    }

    static void UnloadLoadedObjects()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
        for (Object* object : objects)
        {
            if (object->GetInstanceID() > 0 && object->Is<GameObject>())
                UnloadObject(object);
        }
        objects.clear();
        Object::FindObjectsOfType(Object::GetTypeStatic(), objects);
        for (Object* object : objects)
        {
            if (object->GetInstanceID() > 0)
                UnloadObject(object);
        }
    }

    std::string m_Dir;
    bool m_StartedFileSystem = false;
    IObjectPersistence* m_Previous = nullptr;
    PersistentManager* m_Manager = nullptr;
    std::vector<GameObject*> m_SourceGameObjects;
    std::vector<Orrery::Component*> m_SourceComponents;
    std::vector<Object*> m_SourceObjects;
};
} // namespace persistent_manager_test_support
