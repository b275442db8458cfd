#pragma once
// Triangle lists to strips and back.
//
//   std::vector<uint32_t> strip;
//   if (!Stripify(triangles, count, strip)) ... keep the list;       // one connected strip or nothing
//   std::vector<uint32_t> list;
//   Destripify(strip.data(), uint32_t(strip.size()), list);          // appends, degenerate joints skipped
//
// A strip's odd triangles have their first two indices swapped, so every
// triangle of the list keeps the strip's winding. Any thread.
#include <cstdint>
#include <vector>

// Replaces the output with one strip of the list; false, output empty, when the
// list is empty or the kit gives no single strip.
bool Stripify(const uint32_t* indices, uint32_t count, std::vector<uint32_t>& output);

template <class T> uint32_t CountTrianglesInStrip(const T* strip, uint32_t count);
// Writes 3 x CountTrianglesInStrip indices; the capacity is not checked.
template <class Source, class Destination>
void Destripify(const Source* strip, uint32_t count, Destination* output, uint32_t capacity);
void Destripify(const uint16_t* strip, uint32_t count, std::vector<uint16_t>& output);
void Destripify(const uint16_t* strip, uint32_t count, std::vector<uint32_t>& output);
void Destripify(const uint32_t* strip, uint32_t count, std::vector<uint32_t>& output);
