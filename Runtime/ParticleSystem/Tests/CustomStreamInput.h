#pragma once
// A layout input of custom vertex streams, kinds in list order:
//
//   ComputeParticleVertexLayout(CustomStreamInput({kParticleVertexStreamPosition, kParticleVertexStreamColor}), out);
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleVertexLayout.h"

#include <cstdint>
#include <initializer_list>

inline ParticleVertexLayoutInput CustomStreamInput(std::initializer_list<uint8_t> kinds)
{
    ParticleVertexLayoutInput input;
    input.useCustomVertexStreams = true;
    int n = 0;
    for (uint8_t kind : kinds)
        input.customVertexStreams[n++] = kind;
    input.customVertexStreams[n] = kParticleVertexStreamEnd;
    return input;
}
