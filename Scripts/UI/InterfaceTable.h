#pragma once
// C++ dispatch of the UI's script interfaces: each implementing class
// publishes its operations once, and an object's operations are those of the
// nearest published class up its parent chain.
//
//   InterfaceTable<ClipperOperations>& table = ...;
//   table.Add(ClassOf<RectMask2D>::Get(), &s_RectMaskOperations);
//   if (const ClipperOperations* ops = table.Find(clipper, "IClipper")) ops->performClipping(clipper);
//
// Classes are registered once and never move, so plain memory holds them.
// Main thread only.
#include "corvid/corvid.h"

#include <string>
#include <utility>
#include <vector>

namespace OrreryEngine::UI
{
namespace interface_table_detail
{
// Logs once per class that an object of it was used through an interface it did not publish.
bool ReportMissing(std::vector<const corvid::Class*>& reported, const corvid::Class* klass, const char* interfaceName);
} // namespace interface_table_detail

template <class Operations> class InterfaceTable
{
public:
    void Add(const corvid::Class* klass, const Operations* operations) { m_Entries.emplace_back(klass, operations); }

    // Null for null, and (logged once per class) for an unpublished class.
    const Operations* Find(corvid::Object* object, const char* interfaceName)
    {
        const Operations* found = Lookup(object);
        if (!found && object)
            interface_table_detail::ReportMissing(m_Reported, object->klass, interfaceName);
        return found;
    }
    // The same without the report: for asking whether an object implements it.
    const Operations* Lookup(corvid::Object* object) const
    {
        if (!object)
            return nullptr;
        for (const corvid::Class* klass = object->klass; klass; klass = klass->parent)
            for (const auto& entry : m_Entries)
                if (entry.first == klass)
                    return entry.second;
        return nullptr;
    }

private:
    std::vector<std::pair<const corvid::Class*, const Operations*>> m_Entries;
    std::vector<const corvid::Class*> m_Reported;
};
} // namespace OrreryEngine::UI
