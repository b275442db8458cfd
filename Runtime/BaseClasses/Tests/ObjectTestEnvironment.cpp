// Brings the runtime types up for ObjectTests the way the player's start-up
// does (the start-up registry has already created the registry and the id map):
// every class registered and numbered, the messages numbered, the class hooks
// run and the message handlers resolved; the engine is cleaned up after the
// last test.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Misc/EngineInitialization.h"

namespace object_test_environment
{
class RuntimeTypesEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // Another start-up path may already have numbered the types.
        if (Orrery::Type::GetRuntimeTypeCount() != 0)
            return;
        InitializeEngineNoGraphics();
        InitializeEngineGraphics();
        m_Initialized = true;
    }

    void TearDown() override
    {
        if (m_Initialized)
            CleanupEngine();
    }

private:
    bool m_Initialized = false;
};

testing::Environment* const g_RuntimeTypesEnvironment = testing::AddGlobalTestEnvironment(new RuntimeTypesEnvironment);
} // namespace object_test_environment
