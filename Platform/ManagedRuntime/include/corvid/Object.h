#pragma once
// The header every managed object starts with.
//
//   class MyThing : public corvid::Object { int32_t value; };   // fields from byte 16
//   const corvid::Class* klass = thing->klass;
//
// Objects live in collector memory and are never destroyed through C++: a
// managed class is trivially destructible or registers a finalizer.
#include <cstdint>

namespace corvid
{
struct Class;

class Object
{
public:
    // Gives every managed class a vptr so virtual and interface methods dispatch
    // through C++; never called for destruction.
    virtual void VirtualAnchor();

    const Class* klass = nullptr;
};

static_assert(sizeof(Object) == 16, "managed fields start at byte 16");
} // namespace corvid
