#include "Platform/ManagedRuntime/ClassLibrary/ClassLibraryClasses.h"

#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stream.h"

namespace corvid
{
bool RegisterClassLibraryClasses(Image* corlib)
{
    bool ok = numbers_detail::RegisterNumberClasses(corlib);
    ok &= random_detail::RegisterRandomClass(corlib);
    ok &= guid_detail::RegisterGuidClass(corlib);
    ok &= collections_detail::RegisterUntypedCollections(corlib);
    ok &= stream_detail::RegisterStreamClasses(corlib);
    return ok;
}
} // namespace corvid
