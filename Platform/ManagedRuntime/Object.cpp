#include "corvid/Object.h"

namespace corvid
{
void Object::VirtualAnchor() {}
} // namespace corvid
