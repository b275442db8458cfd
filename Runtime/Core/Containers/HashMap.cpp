/*
 * Defines the marker node that empty maps point at and the error report for a refused rebuild.
 */
#include "Runtime/Core/Containers/HashMap.h"

#include "Runtime/Logging/LogAssert.h"

namespace core
{
namespace hash_map_detail
{
// Its empty marker ends a probe at once.
const SharedEmptyNode g_SharedEmptyNode = {kEmptyHash};

void ReportInvalidGrow(uint32_t bucketCount, int32_t count)
{
    ErrorStringMsg("hash_map cannot be rebuilt with %u buckets for %d entries; it is left unchanged", bucketCount,
                   count);
}
} // namespace hash_map_detail
} // namespace core
