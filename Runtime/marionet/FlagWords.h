#pragma once
// Value-array flags a word at a time: each flag is a bool, one byte of 0 or 1, so
// 4 or 8 neighbouring flags load, store and test as one 32- or 64-bit word.
#include <cstdint>
#include <cstring>

namespace marionet
{
namespace flag_words
{
// The word of all-true flags (bytes of 1).
template <class Word> inline Word TrueFlags()
{
    return Word(0x0101010101010101ull);
}

template <class Word> inline Word LoadFlags(const bool* flags)
{
    Word word;
    std::memcpy(&word, flags, sizeof(word));
    return word;
}

template <class Word> inline void StoreFlags(bool* flags, Word word)
{
    std::memcpy(flags, &word, sizeof(word));
}

// True when every flag of the word is set.
template <class Word> inline bool AllFlagsSet(Word word)
{
    return (word & TrueFlags<Word>()) == TrueFlags<Word>();
}
} // namespace flag_words
} // namespace marionet
