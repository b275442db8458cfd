/*
 * Implements renaming for named objects and generates their type registration and transfer entry
 * points.
 */
#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/Serialize/TransferKinds.h"

#include <cstring>

NamedObject::~NamedObject() = default;

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    // Also catches GetName()'s own pointer before assign.
    if (std::strcmp(name, m_Name.c_str()) == 0)
        return;
    m_Name.assign(name, GetMemoryLabel());
}

IMPLEMENT_REGISTER_CLASS(NamedObject)
IMPLEMENT_OBJECT_SERIALIZE(NamedObject)
