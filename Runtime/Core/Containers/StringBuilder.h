#pragma once
// Builds long texts from appended pieces without moving what was already written.
//
//   core::StringBuilder json(kMemTempAlloc, 512);
//   json.append("{\"count\":");
//   json.append(count);
//   json.append("}");
//   core::string text = json.ToString();   // one allocation, one copy
//
// Text goes into fixed-size blocks under the builder's label; a full block is left
// alone and a new one opened, so building costs one allocation per block.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

namespace core
{
class StringBuilder
{
public:
    struct Block
    {
        char* data;
        size_t used;
        size_t capacity;
    };

    static constexpr size_t kDefaultBlockSize = 512;

    explicit StringBuilder(MemLabelId label = kMemString, size_t blockSize = kDefaultBlockSize);
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    void append(const char* text);
    void append(const char* text, size_t length);
    void append(int value);
    void append(unsigned int value);

    // All blocks' text in order, under the builder's label.
    core::string ToString() const;

private:
    void open_block();

    uint64_t m_TotalLength; // characters in every block but the last
    size_t m_BlockSize;
    dynamic_array<Block> m_Blocks;
};
} // namespace core
