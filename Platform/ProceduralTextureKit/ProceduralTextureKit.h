#pragma once
// The procedural-texture kit: a linker that joins graphs of packages into one
// binary, and an engine that renders a binary's outputs from its inputs.
//
//   SubstanceLinkerContext* lc; SubstanceLinkerHandle* lh;
//   substanceLinkerContextInit(&lc, 0x10001, 27);
//   substanceLinkerHandleInit(&lh, lc);
//   substanceLinkerHandlePushAssemblyMemory(lh, package, size);
//   substanceLinkerHandleCreateOutput(lh, &uid, 0, 0, 2, &shuffle);   // RGBA8, full chain
//   substanceLinkerHandleLink(lh, &binary, &binarySize);              // owned by lh
//   substanceHandleInit(&handle, context, binary, binarySize, nullptr);
//   substanceHandlePushOutputs(handle, 0x2, &uid, 1, nullptr);
//   substanceHandleStart(handle, 0);            // each output goes to the context's callback
//
// Packages are the kit's own form (written by Tools/SubstancePackager): graphs
// with named inputs and outputs that draw solid colours, checkers, gradients,
// seeded noise and normal maps from a noise height. Equal inputs render equal
// bytes. Every call returns 0 on success, else an error code.
//
// Threads: one handle or linker is used by one thread at a time; the engine
// renders on the thread that calls substanceHandleStart and calls the
// context's callbacks there.
#include <cstddef>
#include <cstdint>

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceContext;
struct SubstanceHandle_;

enum SubstanceKitError
{
    kSubstanceKitOK = 0,
    kSubstanceKitInvalidArgument = 1,
    kSubstanceKitInvalidData = 2,
    kSubstanceKitOutOfMemory = 3,
    kSubstanceKitNotFound = 4,
    kSubstanceKitNothingToLink = 5,
    kSubstanceKitUnsupported = 6,
};

// Pixel-format codes of generated textures.
enum SubstancePixelFormat
{
    kSubstancePixelFormatRGBA8 = 0,
    kSubstancePixelFormatPVRTC4 = 7,
};

// Input types: 0..3 one to four floats, 4 an integer, 5 an image, 6 a string,
// 8..10 two to four integers.
enum SubstanceInputType
{
    kSubstanceInputFloat = 0,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputString = 6,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger4 = 10,
};

// Output drawings of a package.
enum SubstanceOutputKind
{
    kSubstanceOutputSolid = 0,
    kSubstanceOutputChecker = 1,
    kSubstanceOutputGradient = 2,
    kSubstanceOutputNoise = 3,
    kSubstanceOutputNormalFromHeight = 4,
    kSubstanceOutputKindCount = 5,
};

// One generated texture: level 0 size, format and channel order, mip count
// (0: a full chain to 1x1), and its pixels (every level, level 0 first).
struct SubstanceTexture_
{
    void* buffer;
    uint16_t level0Width;
    uint16_t level0Height;
    uint8_t pixelFormat;
    uint8_t channelsOrder;
    uint8_t mipmapCount;
};

// For each destination channel R, G, B, A: the source output, its channel and
// the levels the channel's 0..1 maps onto (read only when useLevels is 1).
struct SubstanceShuffleChannel
{
    uint32_t sourceUID;
    uint32_t sourceChannel;
    float levelLow;
    float levelHigh;
};
struct SubstanceShuffleRecord
{
    SubstanceShuffleChannel channels[4];
    uint32_t useLevels;
};
static_assert(sizeof(SubstanceShuffleRecord) == 68, "the shuffle record is 68 bytes");

// An input of a linked binary; the first word is its UID.
struct SubstanceInputDesc
{
    uint32_t uid;
    uint32_t type;
    const char* identifier;
};

// The hardware record of substanceHandleSwitchHard: bytes 4..35 one per
// processor (9 usable, 1 not), bytes 72..79 the memory budget.
struct SubstanceHardwareRecord
{
    uint8_t bytes[112];
};

// The engine context's callbacks. Every buffer handed to outputCompleted comes
// from allocate (and is the receiver's to free); imageInput asks for the pixels
// of an image input: it fills `pixels` (RGBA8, width x height, rows bottom first).
struct SubstanceCallbacks
{
    void* (*allocate)(size_t size, size_t alignment);
    void (*outputCompleted)(SubstanceHandle_* handle, uint32_t outputUID, const SubstanceTexture_& texture);
    void (*imageInput)(SubstanceHandle_* handle, const void* inputRecord, uint8_t* pixels, int width, int height);
};

// Linker. The collision callback (kind 4) is told (kind 0: an output, 1: an
// input, previous UID, new UID) when a pushed graph's UID is already taken.
typedef void (*SubstanceLinkerUIDCallback)(SubstanceLinkerHandle* handle, int kind, uint32_t previousUID,
                                           uint32_t newUID);
enum
{
    kSubstanceLinkerCallbackUIDCollision = 4
};
int substanceLinkerContextInit(SubstanceLinkerContext** context, uint32_t apiVersion, uint32_t platform);
int substanceLinkerContextSetCallback(SubstanceLinkerContext* context, int kind, SubstanceLinkerUIDCallback callback);
int substanceLinkerContextRelease(SubstanceLinkerContext* context);
int substanceLinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size);
int substanceLinkerHandleCreateOutput(SubstanceLinkerHandle* handle, uint32_t* newUID, int pixelFormat, int mipmapCount,
                                      int kind, const SubstanceShuffleRecord* shuffle);
int substanceLinkerConstifyInput(SubstanceLinkerHandle* handle, uint32_t inputUID, const int32_t values[4]);
// mode 2: unselect every output; mode 1: select the output `uid` and what is made from it.
int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, int mode, uint32_t uid);
int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** bytes, size_t* size);
int substanceLinkerHandleRelease(SubstanceLinkerHandle* handle);

// Engine.
int substanceContextInit(SubstanceContext** context, const SubstanceCallbacks& callbacks);
int substanceContextRelease(SubstanceContext* context);
int substanceHandleInit(SubstanceHandle_** handle, SubstanceContext* context, const void* bytes, size_t size,
                        void* reserved);
int substanceHandleGetInputDesc(SubstanceHandle_* handle, uint32_t index, SubstanceInputDesc* desc);
// flags 0x800: a hint (no value). Values: floats for 0..3, int32 for 4 and 8..10,
// a 32-byte image record for 5, a 0-terminated UTF-32 string for 6.
int substanceHandlePushSetInput(SubstanceHandle_* handle, uint32_t flags, uint32_t index, int type, const void* value,
                                void* reserved);
int substanceHandlePushOutputs(SubstanceHandle_* handle, uint32_t flags, const uint32_t* uids, uint32_t count,
                               void* reserved);
int substanceHandleStart(SubstanceHandle_* handle, int synchronisation);
int substanceHandleFlush(SubstanceHandle_* handle);
int substanceHandleSwitchHard(SubstanceHandle_* handle, int synchronisation, const SubstanceHardwareRecord* record,
                              void* reserved, int reserved2);
int substanceHandleRelease(SubstanceHandle_* handle);
// What the last switch set (for diagnostics and tests).
uint64_t substanceHandleGetMemoryBudget(const SubstanceHandle_* handle);

// Package form, for the package tool and tests.
struct SubstancePackageInput
{
    uint32_t uid;
    uint32_t type;
    const char* identifier;
};
struct SubstancePackageOutput
{
    uint32_t uid;
    uint32_t kind;
    uint32_t colorA; // RGBA8, red in the low byte
    uint32_t colorB;
    uint32_t parameter; // checker cells per side, noise cell size
};
struct SubstancePackageGraph
{
    const char* name;
    const SubstancePackageInput* inputs;
    uint32_t inputCount;
    const SubstancePackageOutput* outputs;
    uint32_t outputCount;
};
// Writes a package of the graphs into `bytes` (capacity `capacity`); returns
// the size it needs (write again with that capacity when it is larger).
size_t substanceWritePackage(const SubstancePackageGraph* graphs, uint32_t graphCount, uint8_t* bytes, size_t capacity);
