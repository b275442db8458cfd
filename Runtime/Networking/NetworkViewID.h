#pragma once
// The identity of a network view: a scene id (a view of a loaded scene, with
// the scene's level prefix) or an allocated id (handed out at run time from
// the view-id batches). The all-zero id means no view, and filters that take a
// view id treat it as matching every view.
//
//   NetworkViewID id = NetworkViewID::Allocated(5);
//   id.Write(stream);            // 16 bits: 0 1, then the 14-bit id
//   NetworkViewID back;
//   bool ok = back.Read(stream); // false, with back all zero, when too few bits remain
//   id.ToString();               // "AllocatedID: 5"
//
// A plain value; any thread.
#include "Platform/RakNet/BitStream.h"

#include <cstdint>
#include <string>

struct NetworkViewID
{
    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t kind = 0; // 1 scene id, 0 allocated id

    static NetworkViewID Allocated(uint32_t number) { return NetworkViewID{0, number, 0}; }
    static NetworkViewID Scene(uint32_t number, uint32_t prefix) { return NetworkViewID{prefix, number, 1}; }
    static NetworkViewID None() { return NetworkViewID(); }

    bool IsNone() const { return levelPrefix == 0 && id == 0 && kind == 0; }
    bool operator==(const NetworkViewID& other) const
    {
        return levelPrefix == other.levelPrefix && id == other.id && kind == other.kind;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // False (the id logged, nothing written) for an id that fits none of the
    // forms: an allocated id above 0x1FFFFFFF, a scene id above 0x3FFF or with a
    // level prefix above 0x7FFF.
    bool Write(RakNet::BitStream& stream) const;
    bool Read(RakNet::BitStream& stream);
    std::string ToString() const;
};
