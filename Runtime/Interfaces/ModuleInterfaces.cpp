/*
 * Defines the functions through which engine code publishes and looks up module interfaces, so
 * callers need not link to the modules themselves. Four macros describe the possible shapes of an
 * entry, and including the .def list expands its entries into definitions here. In the full form,
 * the setter stores a pointer in a slot private to this translation unit and the getter returns
 * it, null until something is published. A setter only overwrites the slot: the last value wins,
 * null withdraws the interface, and the previous object is neither deleted nor notified. The slots
 * have no lock or atomic access, so threads get no ordering from them.
 */
#include "Runtime/Interfaces/ModuleInterfaces.h"

// Each slot is a pointer in its own variable, zero before any static
// constructor runs, so a module may publish from a static initialiser.
#define ORRERY_MODULE_INTERFACE(Interface, Getter, Setter)                                                             \
    namespace                                                                                                          \
    {                                                                                                                  \
    Interface* g_ModuleInterfaceSlot_##Getter = nullptr;                                                               \
    }                                                                                                                  \
    Interface* Getter()                                                                                                \
    {                                                                                                                  \
        return g_ModuleInterfaceSlot_##Getter;                                                                         \
    }                                                                                                                  \
    void Setter(Interface* value)                                                                                      \
    {                                                                                                                  \
        g_ModuleInterfaceSlot_##Getter = value;                                                                        \
    }
// Wraps the basic form, so the slot's unnamed namespace nests inside Namespace and both functions
// become its members. With TextRendering and GetITextRendering as arguments, the getter is
// TextRendering::GetITextRendering. The inner macro expands where an entry is used, so it must
// stay defined until the list has been included.
#define ORRERY_MODULE_INTERFACE_IN_NAMESPACE(Namespace, Interface, Getter, Setter)                                     \
    namespace Namespace                                                                                                \
    {                                                                                                                  \
    ORRERY_MODULE_INTERFACE(Interface, Getter, Setter)                                                                 \
    }
// With no Getter argument to paste, the slot takes its unique name from Setter. The macro defines
// no getter, so the stored pointer stays reachable only inside this translation unit.
#define ORRERY_MODULE_INTERFACE_SETTER_ONLY(Interface, Setter)                                                         \
    namespace                                                                                                          \
    {                                                                                                                  \
    Interface* g_ModuleInterfaceSlot_##Setter = nullptr;                                                               \
    }                                                                                                                  \
    void Setter(Interface* value)                                                                                      \
    {                                                                                                                  \
        g_ModuleInterfaceSlot_##Setter = value;                                                                        \
    }
// Needs neither slot nor setter: the getter still links, and its constant null sends callers down
// the same path as an unpublished module.
#define ORRERY_MODULE_INTERFACE_ABSENT(Interface, Getter)                                                              \
    Interface* Getter()                                                                                                \
    {                                                                                                                  \
        return nullptr;                                                                                                \
    }
#include "Runtime/Interfaces/ModuleInterfaces.def"
#undef ORRERY_MODULE_INTERFACE
#undef ORRERY_MODULE_INTERFACE_IN_NAMESPACE
#undef ORRERY_MODULE_INTERFACE_SETTER_ONLY
#undef ORRERY_MODULE_INTERFACE_ABSENT
