// core::hash_map beside std::unordered_map and sparsehash's dense_hash_map, with
// int and string keys: building a map of N entries (growth included, so the
// allocator's cost for the growing arrays is part of it), and lookups of present
// and of missing keys in a built map.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Thread.h"

#include <benchmark/benchmark.h>
#include <sparsehash/dense_hash_map>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hash_map_benchmarks
{
// Random distinct keys: the first count go into the map, the next count are the
// missing ones. Random rather than patterned, so that the identity hash of the
// standard maps gains nothing from a regular key layout.
std::vector<int> MakeIntKeys(size_t count, bool missing)
{
    // The generator starts from the same seed on each call, so a call for present keys and a call
    // for missing keys walk the same sequence. The set drops repeats across both halves, which
    // keeps the two halves disjoint.
    std::unordered_set<int> seen;
    std::vector<int> keys;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    while (keys.size() < 2 * count)
    {
        // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The mask clears the sign bit, so a key lies between 0 and INT_MAX. The two values that
        // the dense map reserves, INT_MIN and INT_MIN + 1, therefore cannot come up as keys.
        int key = static_cast<int>((z ^ (z >> 31)) & 0x7FFFFFFF);
        if (key > INT_MIN + 1 && seen.insert(key).second)
            keys.push_back(key);
    }
    return missing ? std::vector<int>(keys.begin() + count, keys.end())
                   : std::vector<int>(keys.begin(), keys.begin() + count);
}

template <typename S> std::vector<S> MakeStringKeys(size_t count, const char* prefix)
{
    // The prefix is what separates present from missing strings: the same numbers occur under
    // both. For i = 3 the text ends in "object_23757". At the largest size used here the number
    // has ten digits, so a text takes at most 32 characters and fits the buffer.
    std::vector<S> keys;
    keys.reserve(count);
    char text[64];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(text, sizeof(text), "%s/object_%zu", prefix, i * 7919);
        keys.push_back(S(text));
    }
    return keys;
}

// One adaptor per map, so every benchmark body is shared.
template <typename K> struct CoreMap
{
    core::hash_map<K, int> map;
    void insert(const K& key, int value) { map.insert(key, value); }
    int find(const K& key) const
    {
        // A missing key gives 0, as in the other adaptors, so hit and miss go through one
        // benchmark body.
        auto it = map.find(key);
        return it != map.end() ? it->second : 0;
    }
};

template <typename K> struct StdMap
{
    std::unordered_map<K, int> map;
    void insert(const K& key, int value) { map.emplace(key, value); }
    int find(const K& key) const
    {
        auto it = map.find(key);
        return it != map.end() ? it->second : 0;
    }
};

// dense_hash_map marks free and erased slots with two key values of its own. Both must differ from
// one another and from the keys that are inserted.
template <typename K> struct DenseEmptyKeys;
template <> struct DenseEmptyKeys<int>
{
    static int Empty() { return INT_MIN; }
    static int Deleted() { return INT_MIN + 1; }
};
template <> struct DenseEmptyKeys<std::string>
{
    static std::string Empty() { return std::string(); }
    // The generated strings start with "Assets/", so this marker cannot match one of them.
    static std::string Deleted() { return std::string("\x01"); }
};

template <typename K> struct DenseMap
{
    google::dense_hash_map<K, int> map;
    // The empty key has to be set before the first insert, so the constructor does it and the
    // benchmark bodies can treat this map like the others.
    DenseMap()
    {
        map.set_empty_key(DenseEmptyKeys<K>::Empty());
        map.set_deleted_key(DenseEmptyKeys<K>::Deleted());
    }
    void insert(const K& key, int value) { map.insert(std::make_pair(key, value)); }
    int find(const K& key) const
    {
        auto it = map.find(key);
        return it != map.end() ? it->second : 0;
    }
};

// Integers are split by their place in one random sequence, strings by their prefix. The general
// template below serves both core::string and std::string.
template <typename K> struct Keys;
template <> struct Keys<int>
{
    static std::vector<int> Present(size_t n) { return MakeIntKeys(n, false); }
    static std::vector<int> Missing(size_t n) { return MakeIntKeys(n, true); }
};
template <typename S> struct Keys
{
    static std::vector<S> Present(size_t n) { return MakeStringKeys<S>(n, "Assets/Scenes"); }
    static std::vector<S> Missing(size_t n) { return MakeStringKeys<S>(n, "Assets/Prefabs"); }
};

template <typename Map, typename K> void Insert(benchmark::State& state)
{
    std::vector<K> keys = Keys<K>::Present(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        // The map lives inside the timed loop, so its construction and destruction count towards
        // the result as well as the inserts.
        Map m;
        for (size_t i = 0; i < keys.size(); ++i)
            m.insert(keys[i], static_cast<int>(i));
        // Reading back the last key gives the compiler a result that depends on the finished map.
        int last = m.find(keys.back());
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

template <typename Map, typename K> void Lookup(benchmark::State& state, bool present)
{
    size_t n = static_cast<size_t>(state.range(0));
    std::vector<K> keys = Keys<K>::Present(n);
    std::vector<K> probes = present ? keys : Keys<K>::Missing(n);
    Map m;
    // Building happens before the timed loop. Values start at 1, so a found key never returns the
    // 0 that stands for a missing one.
    for (size_t i = 0; i < keys.size(); ++i)
        m.insert(keys[i], static_cast<int>(i) + 1);
    for (auto _ : state)
    {
        int sum = 0;
        for (const K& key : probes)
            sum += m.find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(probes.size()));
}

template <typename Map, typename K> void LookupHit(benchmark::State& state)
{
    Lookup<Map, K>(state, true);
}

template <typename Map, typename K> void LookupMiss(benchmark::State& state)
{
    Lookup<Map, K>(state, false);
}

// Key goes to the core map and StdKey to the other two, so that each works with its own string
// type. The sizes run from 1,024 to 262,144 entries with the powers of 16 between them, 4,096 and
// 65,536.
#define HASH_MAP_BENCHMARKS(Body, Key, StdKey)                                                                         \
    BENCHMARK_TEMPLATE(Body, CoreMap<Key>, Key)->RangeMultiplier(16)->Range(1 << 10, 1 << 18);                         \
    BENCHMARK_TEMPLATE(Body, StdMap<StdKey>, StdKey)->RangeMultiplier(16)->Range(1 << 10, 1 << 18);                    \
    BENCHMARK_TEMPLATE(Body, DenseMap<StdKey>, StdKey)->RangeMultiplier(16)->Range(1 << 10, 1 << 18)

HASH_MAP_BENCHMARKS(Insert, int, int);
HASH_MAP_BENCHMARKS(LookupHit, int, int);
HASH_MAP_BENCHMARKS(LookupMiss, int, int);
HASH_MAP_BENCHMARKS(Insert, core::string, std::string);
HASH_MAP_BENCHMARKS(LookupHit, core::string, std::string);
HASH_MAP_BENCHMARKS(LookupMiss, core::string, std::string);
} // namespace hash_map_benchmarks

int main(int argc, char** argv)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    MemoryManager::StaticInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
