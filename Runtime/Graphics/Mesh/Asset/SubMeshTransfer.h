#pragma once
// The stored "SubMesh" record (version 2; version 1 kept a strip flag), shared by
// every record that holds sub-meshes (meshes, sprite geometry).
//
//   transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kTransferReferenceOrStringArray);
//
// Threading: as the transfer that runs it.
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Serialize/SerializeValueTypes.h"

template <> struct SerializeTraits<SubMesh> : SerializeTraitsBase<SubMesh>
{
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> static void Transfer(SubMesh& s, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(s.firstByte, "firstByte");
        transfer.Transfer(s.indexCount, "indexCount");
        int32_t topology = s.topology;
        transfer.Transfer(topology, "topology");
        s.topology = GfxPrimitiveType(topology);
        transfer.Transfer(s.baseVertex, "baseVertex");
        transfer.Transfer(s.firstVertex, "firstVertex");
        transfer.Transfer(s.vertexCount, "vertexCount");
        transfer.Transfer(s.localAABB, "localAABB");
        if (transfer.IsReading() && transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            s.topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
};
