/*
 * Raises NullReferenceException with a message that tells a null reference from a managed object
 * whose native counterpart is gone.
 */
#include "corvid/Toolkit/Ptr.h"

namespace corvid
{
namespace ptr_detail
{
void RaiseNullAccess(const Object* object)
{
    if (!object)
        RaiseException("System", "NullReferenceException", "Object reference not set to an instance of an object");
    RaiseException("System", "NullReferenceException", "The native object behind this %s is gone",
                   object->klass && object->klass->name ? object->klass->name : "object");
}
} // namespace ptr_detail
} // namespace corvid
