#pragma once
// Interning of device state objects: one object per distinct description, so
// pointer equality means state equality. Keys are whole descriptions compared
// byte for byte; the hash only picks the bucket, so two descriptions that hash
// alike never share an object.
//
//   GfxStateCache<GfxBlendState, DeviceBlendState> m_BlendStates;
//   const DeviceBlendState* s = m_BlendStates.Intern(desc, [](DeviceBlendState& out) { /* precompute */ });
//
// Back-end code only (not for widely included headers). Used by the thread that
// owns the device.
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

template <class Desc> struct GfxStateKey
{
    Desc desc;
    bool operator==(const GfxStateKey& o) const { return std::memcmp(&desc, &o.desc, sizeof(Desc)) == 0; }
};

template <class Desc> struct GfxStateKeyHash
{
    size_t operator()(const GfxStateKey<Desc>& key) const
    {
        // Eight bytes at a time, multiply-mixed; the tail is zero-padded.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&key.desc);
        uint64_t h = 0x9E3779B97F4A7C15ull ^ sizeof(Desc);
        size_t i = 0;
        for (; i + 8 <= sizeof(Desc); i += 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        if (i < sizeof(Desc))
        {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof(Desc) - i);
            h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
            h ^= h >> 32;
        }
        return static_cast<size_t>(h);
    }
};

template <class Desc, class Object, class Hash = GfxStateKeyHash<Desc>> class GfxStateCache
{
public:
    // The object for the description, made (and passed to init) the first time.
    template <class Init> const Object* Intern(const Desc& desc, Init&& init)
    {
        GfxStateKey<Desc> key{desc};
        auto it = m_Objects.find(key);
        if (it != m_Objects.end())
            return it->second.get();
        std::unique_ptr<Object> object(new Object());
        object->sourceState = desc;
        init(*object);
        const Object* result = object.get();
        m_Objects.emplace(key, std::move(object));
        return result;
    }
    const Object* Intern(const Desc& desc)
    {
        return Intern(desc, [](Object&) {});
    }
    size_t Size() const { return m_Objects.size(); }
    void Clear() { m_Objects.clear(); }

private:
    std::unordered_map<GfxStateKey<Desc>, std::unique_ptr<Object>, Hash> m_Objects;
};
