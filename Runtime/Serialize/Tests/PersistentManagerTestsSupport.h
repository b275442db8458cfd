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

#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace persistent_manager_test_support
{
class PersistentManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Streams are opened through the virtual file system.
        ASSERT_NO_FATAL_FAILURE(m_Folder.Start("orrery_persistent"));
        m_Previous = GetObjectPersistence();
        m_Manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
        SetObjectPersistence(m_Manager);
        m_Log.Clear();
    }

    void TearDown() override
    {
        if (m_Manager != nullptr)
            m_Manager->IntegrateAllThreadedObjects();
        DestroySources();
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
        if (m_Manager != nullptr)
        {
            SetObjectPersistence(m_Previous);
            ORRERY_DELETE(m_Manager, kMemManager);
        }
        m_Folder.Stop();
    }

    PersistentManager& manager() { return *m_Manager; }

    core::string FilePath(const char* name) const { return m_Folder.Path(name); }

    // Every line logged during the test, kept off the console.
    LogCapture m_Log;

    // Writes the file and forgets the source objects' ids in the writer's favour.
    core::string WriteFile(SerializedFileWriter& writer, const char* name)
    {
        const core::string path = FilePath(name);
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }

    void WriteBytes(const char* name, const void* bytes, size_t size) { m_Folder.WriteBytes(name, bytes, size); }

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

    file_folder_test_support::TemporaryFileFolder m_Folder;
    IObjectPersistence* m_Previous = nullptr;
    PersistentManager* m_Manager = nullptr;
    std::vector<GameObject*> m_SourceGameObjects;
    std::vector<Orrery::Component*> m_SourceComponents;
    std::vector<Object*> m_SourceObjects;
};
} // namespace persistent_manager_test_support
