#include "Runtime/Director/Tests/DirectorTestSupport.h"

namespace director_test
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}
} // namespace director_test
