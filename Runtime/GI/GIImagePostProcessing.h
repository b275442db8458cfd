#pragma once
// Fills the texels of a rendered GI input image that no triangle covered from
// their covered neighbours of the same UV chart (dilation), then halves it
// (downsampling). 8-bit RGBA for albedo, half-float RGBA for emission; a texel
// is covered when its alpha is not 0.
//
//   dynamic_array<ColorRGBA32> albedo(w * h);
//   DilateAndDownsample(rendered /* 2w × 2h RGBA32 */, 1, 1, albedo.data(), chartMask);
//
// Pure functions over caller memory.
#include "Platform/GIKit/Geo.h"
#include "Runtime/GI/ChartMask.h"
#include "Runtime/Math/Color.h"

#include <cstdint>

class Image;
struct ImageReference;
typedef Geo::GeoFp16Texture::Pixel HalfPixel;

// The output holds (width >> downsampleSteps) × (height >> downsampleSteps) pixels.
// A mask of another size than the source is not used.
void DilateAndDownsample(const ImageReference& source, int downsampleSteps, int dilatePasses, ColorRGBA32* output,
                         const ChartMask* mask);
void DilateAndDownsampleFP16(const ImageReference& source, int downsampleSteps, int dilatePasses, HalfPixel* output,
                             const ChartMask* mask);

// One pass from source into destination; the pointers are swapped at the end so
// that source names the latest result.
void Dilate(ColorRGBA32*& source, ColorRGBA32*& destination, int width, int height, int stride, const ChartMask* mask);
// Whether 8-bit passes take eight texels a step where the processor allows it
// (the default); the results are the same either way. Returns whether the
// eight-texel form is now in use.
bool SetWideDilation(bool enabled);
void Dilate(HalfPixel*& source, HalfPixel*& destination, int width, int height, int stride, const ChartMask* mask);

// Fills destination from the covered texels among centre + offsets[i] (with
// chartIds, which points at the centre's id, only those of the centre's chart).
void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* destination, const int* offsets, int count);
void Extrapolate(const ColorRGBA32* centre, ColorRGBA32* destination, const int* offsets, int count,
                 const int32_t* chartIds);
void Extrapolate(const HalfPixel* centre, HalfPixel* destination, const int* offsets, int count);
void Extrapolate(const HalfPixel* centre, HalfPixel* destination, const int* offsets, int count,
                 const int32_t* chartIds);

// Halves in place: output rows from the start of the buffer at stride / 2.
void Downsample(ColorRGBA32* pixels, int width, int height, int stride);
void Downsample(HalfPixel* pixels, int width, int height, int stride);

// Read-back bytes (A, R, G, B) to (R, G, B, A).
void Swizzle(ColorRGBA32* pixels, int width, int height);
