// The shader runtime's start-up pair: the keyword table and the tag table exist
// before the property-name table and every module that names keywords or tags.
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace Tintwork
{
namespace
{
void StaticInitializeTintwork(void*)
{
    keywords::Initialize();
    shadertag::Initialize();
}

void StaticDestroyTintwork(void*)
{
    shadertag::Cleanup();
    keywords::Cleanup();
}

RegisterRuntimeInitializeAndCleanup s_TintworkInitialize(StaticInitializeTintwork, StaticDestroyTintwork,
                                                         kRuntimeInitializeOrderEarly);
} // namespace
} // namespace Tintwork
