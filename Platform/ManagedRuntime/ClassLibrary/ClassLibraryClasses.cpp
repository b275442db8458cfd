/*
 * Registers the remaining class library classes by calling one registration function for each
 * group, and reports success only if all of them succeed.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ClassLibraryClasses.h"

#include "Platform/ManagedRuntime/ClassLibrary/Collections.h"
#include "Platform/ManagedRuntime/ClassLibrary/Guid.h"
#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Platform/ManagedRuntime/ClassLibrary/Stream.h"
#include "Platform/ManagedRuntime/ClassLibrary/TextWriter.h"
#include "Platform/ManagedRuntime/ClassLibrary/Threading.h"

namespace corvid
{
bool RegisterClassLibraryClasses(Image* corlib)
{
    // The first result starts the total and the others are joined with `&=`, which does not
    // short-circuit, so a failing group does not keep later groups from registering.
    bool ok = numbers_detail::RegisterNumberClasses(corlib);
    ok &= random_detail::RegisterRandomClass(corlib);
    ok &= guid_detail::RegisterGuidClass(corlib);
    ok &= collections_detail::RegisterUntypedCollections(corlib);
    ok &= stream_detail::RegisterStreamClasses(corlib);
    ok &= threading_detail::RegisterThreadingClasses(corlib);
    ok &= textwriter_detail::RegisterTextWriterClasses(corlib);
    return ok;
}
} // namespace corvid
