#pragma once
// Module interfaces: one module calls another through an abstract class that
// the other publishes, without linking to it. Each interface has one global
// slot, listed in ModuleInterfaces.def.
//
//   // The physics module, at its initialisation and clean-up:
//   SetIPhysics(&s_PhysicsInterface);
//   SetIPhysics(nullptr);
//
//   // Any caller, every time it uses the interface:
//   if (IPhysics* physics = GetIPhysics())
//       physics->...;
//
// Slots are written on the main thread while modules start and stop.

#define ORRERY_MODULE_INTERFACE(Interface, Getter, Setter)                                                             \
    class Interface;                                                                                                   \
    Interface* Getter();                                                                                               \
    /* A null pointer withdraws the interface. */                                                                      \
    void Setter(Interface* value);
#define ORRERY_MODULE_INTERFACE_IN_NAMESPACE(Namespace, Interface, Getter, Setter)                                     \
    namespace Namespace                                                                                                \
    {                                                                                                                  \
    ORRERY_MODULE_INTERFACE(Interface, Getter, Setter)                                                                 \
    }
#define ORRERY_MODULE_INTERFACE_SETTER_ONLY(Interface, Setter)                                                         \
    class Interface;                                                                                                   \
    void Setter(Interface* value);
#define ORRERY_MODULE_INTERFACE_ABSENT(Interface, Getter)                                                              \
    class Interface;                                                                                                   \
    Interface* Getter();
#include "Runtime/Interfaces/ModuleInterfaces.def"
#undef ORRERY_MODULE_INTERFACE
#undef ORRERY_MODULE_INTERFACE_IN_NAMESPACE
#undef ORRERY_MODULE_INTERFACE_SETTER_ONLY
#undef ORRERY_MODULE_INTERFACE_ABSENT
