#include "Runtime/Director/Tests/DirectorTestSupport.h"

#include "Runtime/Misc/EngineInitialization.h"

namespace director_test
{
bool StartEngineOnce()
{
    static const bool s_Started = InitializeEngineNoGraphics();
    return s_Started;
}

std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}
} // namespace director_test
