#pragma once
// Byte buffers and error records as the frameworks pass them.
//
//   NSData value(bytes, bytes + length);         // a copy of the bytes
//   if (const NSError* error = ...) NSLog("%s", error->localizedDescription.c_str());
//
// Plain values: copy freely, share across threads only when nobody writes.
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> NSData;

struct NSError
{
    int code = 0;
    std::string localizedDescription;
};
