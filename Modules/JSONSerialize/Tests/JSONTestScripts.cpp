// The JSON tests' script classes, in "JSONScripts.dll" (namespace "JSONScripts").
#include "Modules/JSONSerialize/Tests/JSONTestScripts.h"

namespace JSONScripts
{
namespace json_scripts_detail
{
using namespace corvid;

// Passed to AddAssembly as a callback. Each field is tied to its name by hand, so a member added
// to a class also needs a Field call before Register.
void PopulateJSONScripts(corvid::Image* image)
{
    const char* ns = "JSONScripts";
    CORVID_CLASS(image, Simple, ns, "Simple")
        .Field("a", &Simple::a)
        .Field("b", &Simple::b)
        .Field("c", &Simple::c)
        .Field("d", &Simple::d)
        .Field("e", &Simple::e)
        .Register();
    CORVID_CLASS(image, Wide, ns, "Wide")
        .Field("big", &Wide::big)
        .Field("f", &Wide::f)
        .Field("g", &Wide::g)
        .Field("h", &Wide::h)
        .Register();
}
} // namespace json_scripts_detail
} // namespace JSONScripts

bool RegisterJSONTestScriptAssembly()
{
    // The static initializer runs once, so repeated calls do not add the assembly again and return
    // the first result.
    static bool s_Registered =
        corvid::AddAssembly("JSONScripts.dll", &JSONScripts::json_scripts_detail::PopulateJSONScripts);
    return s_Registered;
}
