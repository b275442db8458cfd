#pragma once
// Procedural-texture packages from text: one "graph <name>" line starts a graph,
// then its inputs and outputs, one a line ('#' starts a comment):
//
//   graph checker
//   input 1 int2 $outputsize          # uid, type, identifier
//   input 2 int $randomseed
//   output 10 checker ff0000ff 00ff00ff 4   # uid, drawing, colours RRGGBBAA, parameter
//
// Types: float float2 float3 float4 int image string int2 int3 int4. Drawings:
// solid checker gradient noise normalmap (the parameter: checker cells per
// side, noise cell size in pixels).
//
//   std::vector<uint8_t> package; std::string error;
//   if (!BuildSubstancePackage(text, package, error)) ...   // "line 3: unknown type 'vec2'"
#include <cstdint>
#include <string>
#include <vector>

bool BuildSubstancePackage(const std::string& text, std::vector<uint8_t>& package, std::string& error);
