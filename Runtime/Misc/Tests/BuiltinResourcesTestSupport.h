#pragma once
// The program's built-in resources read from a file of the test's, through a persistent
// manager of its own, for one test:
//
//   builtin_resources_test_support::BuiltinResourcesFromFile builtins;
//   ASSERT_NO_FATAL_FAILURE(builtins.Start(folder + "/orrery default resources"));
//   GetBuiltinResourceManager()->GetResource(type, name);   // read from that file
//   builtins.Stop();                                         // the previous files again
//
// Objects loaded from files are unloaded when it stops. Main thread.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectPersistence.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Tests/TemporaryFileFolder.h"

namespace builtin_resources_test_support
{
class BuiltinResourcesFromFile
{
public:
    ~BuiltinResourcesFromFile() { Stop(); }

    void Start(const core::string& path)
    {
        m_Builtins = GetBuiltinResourceManager();
        ASSERT_NE(nullptr, m_Builtins);
        m_PreviousPersistence = GetObjectPersistence();
        m_PreviousFiles = GetGlobalManagerFiles();
        m_Manager = ORRERY_NEW(PathNamePersistentManager, kMemManager)(kMemManager);
        SetObjectPersistence(m_Manager);
        SetGlobalManagerFiles(m_Manager);
        m_Manager->SetPathRemap("library/orrery default resources", path);
        m_Builtins->InitializeResources();
    }

    void Stop()
    {
        if (m_Manager == nullptr)
            return;
        file_folder_test_support::UnloadObjectsLoadedFromFiles();
        SetObjectPersistence(m_PreviousPersistence);
        SetGlobalManagerFiles(m_PreviousFiles);
        ORRERY_DELETE(m_Manager, kMemManager);
        m_Manager = nullptr;
        m_Builtins->InitializeResources(); // against the previous files again
    }

    BuiltinResourceManager& Builtins() { return *m_Builtins; }
    PersistentManager& Files() { return *m_Manager; }

private:
    BuiltinResourceManager* m_Builtins = nullptr;
    IObjectPersistence* m_PreviousPersistence = nullptr;
    IGlobalManagerFiles* m_PreviousFiles = nullptr;
    PersistentManager* m_Manager = nullptr;
};
} // namespace builtin_resources_test_support
