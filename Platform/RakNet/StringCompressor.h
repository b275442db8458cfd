#pragma once
// The kit's string coder for bit streams: a 16-bit length, then the characters.
//
//   RakNet::StringCompressor::Instance()->EncodeString("hello", 4096, &stream);
//   char text[4096];
//   bool ok = RakNet::StringCompressor::Instance()->DecodeString(text, 4096, &stream);
//
// Stateless; any thread.
#include "Platform/RakNet/BitStream.h"

namespace RakNet
{
class StringCompressor
{
public:
    static StringCompressor* Instance();
    // Writes at most maxCharsToWrite - 1 characters of input.
    void EncodeString(const char* input, int maxCharsToWrite, BitStream* output);
    // Fails, with output empty, when the stream does not hold the whole string;
    // a longer string is cut to maxCharsToRead - 1 characters (the rest is read past).
    bool DecodeString(char* output, int maxCharsToRead, BitStream* input);
};
} // namespace RakNet
