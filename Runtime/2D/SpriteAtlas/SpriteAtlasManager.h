#pragma once
// The registry of sprite atlases by tag. A sprite that loads with tags no
// registered atlas carries waits under them; once a frame (EarlyUpdate) the
// manager asks scripts for the tags still wanted, and an atlas registered
// later binds every sprite waiting for its tag.
//
//   SpriteAtlas* atlas = GetSpriteAtlasManager().GetAtlas(sprite);   // null: the sprite waits
//   GetSpriteAtlasManager().Register(PPtr<SpriteAtlas>(found));      // binds the waiting sprites
//   GetSpriteAtlasManager().Update();                                 // the EarlyUpdate step
//
// Scripts are reached through SpriteAtlasScriptHooks, which the scripting
// bindings fill; until then every request counts as not listened to.
// Main thread only.
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <string>
#include <vector>

enum SpriteAtlasRequestResult
{
    kSpriteAtlasRequestNotListened = 0,
    kSpriteAtlasRequestListened = 1,
    // A script handler raised; the hook has logged it with kSpriteAtlasRequestExceptionPrefix.
    kSpriteAtlasRequestFailed = 2
};

extern const char* const kSpriteAtlasRequestExceptionPrefix;
extern const char* const kSpriteAtlasRegisteredExceptionPrefix;

// The managed "RequestAtlas" and "PostRegisteredAtlas" of the script-side
// SpriteAtlasManager; the null hooks answer "not listened" and raise nothing.
struct SpriteAtlasScriptHooks
{
    SpriteAtlasRequestResult (*requestAtlas)(const char* tag);
    void (*postRegisteredAtlas)(SpriteAtlas* atlas);
};
// Null restores the null hooks. Main thread.
void SetSpriteAtlasScriptHooks(const SpriteAtlasScriptHooks* hooks);

class SpriteAtlasManager
{
public:
    SpriteAtlas* GetAtlas(Sprite* sprite);
    void AddRequestingSprite(Sprite* sprite);
    void Register(PPtr<SpriteAtlas> atlas);
    void Update();
    void RequestAtlasViaScript();
    void CleanupInvalidAtlases();

    bool IsRequestPending() const { return m_RequestPending; }
    const std::vector<std::string>& GetRequestedTags() const { return m_RequestedTags; }
    size_t GetRegisteredCount(const char* tag) const;
    bool HasTagEntry(const char* tag) const { return m_AtlasesByTag.count(tag) != 0; }

private:
    // Each set sorted by instance id, without duplicates.
    std::map<std::string, std::vector<PPtr<SpriteAtlas>>> m_AtlasesByTag;
    std::map<std::string, std::vector<PPtr<Sprite>>> m_RequestingSprites;
    std::vector<std::string> m_RequestedTags;
    bool m_RequestPending = false;
    bool m_CleanupPending = false;
};

// Lives from start-up to shut-down (the start-up registry creates it).
SpriteAtlasManager& GetSpriteAtlasManager();
SpriteAtlasManager* GetSpriteAtlasManagerPtr();
