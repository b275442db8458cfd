/*
 * Matches sprites with atlases through their tags. GetAtlas looks up a sprite's tags and, when
 * nothing is found, has AddRequestingSprite park the sprite under each tag and note the tags that
 * are newly wanted. Update passes those tags to the script hooks, and Register files an atlas and
 * binds the sprites parked under its tag. Two pending flags carry work from lookups to the next
 * Update, so a frame without either does nothing. The start-up and clean-up functions create and
 * destroy the manager along with the sorting-group manager.
 */
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

#include "Runtime/2D/SortingGroup/SortingGroupManager.h"
#include "Runtime/Interfaces/PlayerLoopCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>

const char* const kSpriteAtlasRequestExceptionPrefix =
    "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.";
const char* const kSpriteAtlasRegisteredExceptionPrefix =
    "Sprite Atlas : Exception triggering SpriteAtlasManager.onAtlasRegistered callback.";

namespace sprite_atlas_manager_detail
{
SpriteAtlasRequestResult NotListened(const char*)
{
    return kSpriteAtlasRequestNotListened;
}
void NoRegistrationEvent(SpriteAtlas*) {}

const SpriteAtlasScriptHooks kNullHooks = {&NotListened, &NoRegistrationEvent};
// Points to a hook table at all times, so the manager calls through it without a null test.
const SpriteAtlasScriptHooks* s_Hooks = &kNullHooks;
SpriteAtlasManager* s_Manager = nullptr;

bool ByInstanceID(const PPtr<SpriteAtlas>& a, const PPtr<SpriteAtlas>& b)
{
    return a.GetInstanceID() < b.GetInstanceID();
}

void EarlyUpdateSpriteAtlasManagerUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void InitializeSpriteAtlasManager(void*)
{
    s_Manager = ORRERY_NEW_ALIGNED(SpriteAtlasManager, kMemSpriteAtlas, 16)();
    gPlayerLoopCallbacks.EarlyUpdate.SpriteAtlasManagerUpdate = &EarlyUpdateSpriteAtlasManagerUpdate;
    // The sorting-group manager comes and goes with the 2D module too.
    SortingGroupManager::InitializeSortingGroupManager();
}

// The callback is removed before the manager is deleted, and the pointer is nulled last so that a
// later GetSpriteAtlasManagerPtr returns null.
void CleanupSpriteAtlasManager(void*)
{
    SortingGroupManager::CleanupSortingGroupManager();
    if (gPlayerLoopCallbacks.EarlyUpdate.SpriteAtlasManagerUpdate == &EarlyUpdateSpriteAtlasManagerUpdate)
        gPlayerLoopCallbacks.EarlyUpdate.SpriteAtlasManagerUpdate = nullptr;
    ORRERY_DELETE(s_Manager, kMemSpriteAtlas);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerRegistration(InitializeSpriteAtlasManager,
                                                                     CleanupSpriteAtlasManager);
} // namespace sprite_atlas_manager_detail

using namespace sprite_atlas_manager_detail;

// Only the pointer is kept, so the table must stay alive until other hooks are set.
void SetSpriteAtlasScriptHooks(const SpriteAtlasScriptHooks* hooks)
{
    s_Hooks = hooks != nullptr ? hooks : &kNullHooks;
}

SpriteAtlasManager& GetSpriteAtlasManager()
{
    // Tools and tests that run without the start-up registry still get one.
    if (s_Manager == nullptr)
        s_Manager = ORRERY_NEW_ALIGNED(SpriteAtlasManager, kMemSpriteAtlas, 16)();
    return *s_Manager;
}

SpriteAtlasManager* GetSpriteAtlasManagerPtr()
{
    return s_Manager;
}

size_t SpriteAtlasManager::GetRegisteredCount(const char* tag) const
{
    auto it = m_AtlasesByTag.find(tag);
    return it != m_AtlasesByTag.end() ? it->second.size() : 0;
}

// Collects the live atlases under all of the sprite's tags and returns the one with the lowest
// instance id. The sprite must not be null. A miss has a side effect: the sprite is left waiting
// for a later Register.
SpriteAtlas* SpriteAtlasManager::GetAtlas(Sprite* sprite)
{
    std::vector<SpriteAtlas*> found;
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto entry = m_AtlasesByTag.find(tag.c_str());
        if (entry == m_AtlasesByTag.end())
            continue;
        for (const PPtr<SpriteAtlas>& reference : entry->second)
        {
            if (SpriteAtlas* atlas = reference)
                found.push_back(atlas);
            else
                m_CleanupPending = true;
        }
    }
    // A sprite that lists one tag twice finds the same atlas twice, and unique drops only
    // neighbours, hence the sort. Ordering by id also makes the result independent of tag and
    // registration order: ids 12 and 7 give 7.
    std::sort(found.begin(), found.end(),
              [](SpriteAtlas* a, SpriteAtlas* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (found.empty())
    {
        AddRequestingSprite(sprite);
        return nullptr;
    }
    if (found.size() > 1)
    {
        std::string tags;
        for (SpriteAtlas* atlas : found)
            tags.append(atlas->GetTag().c_str()).append(",");
        WarningStringObject(Format("Sprite %s matches more than one atlases (%s). Default to first atlas.",
                                   sprite->GetName(), tags.c_str())
                                .c_str(),
                            sprite->GetInstanceID());
    }
    return found.front();
}

// A tag that already has waiting sprites just gains another one and raises no request, so many
// sprites with one tag lead to one question. The first sprite under a tag queues the tag and
// raises m_RequestPending.
void SpriteAtlasManager::AddRequestingSprite(Sprite* sprite)
{
    for (const core::string& tag : sprite->GetAtlasTags())
    {
        auto entry = m_RequestingSprites.find(tag.c_str());
        if (entry != m_RequestingSprites.end())
        {
            entry->second.push_back(PPtr<Sprite>(sprite));
            continue;
        }
        m_RequestingSprites[tag.c_str()].push_back(PPtr<Sprite>(sprite));
        // The tag may still be queued from a pass that stopped early, even though nobody was
        // waiting under it any more.
        if (std::find(m_RequestedTags.begin(), m_RequestedTags.end(), tag.c_str()) == m_RequestedTags.end())
            m_RequestedTags.push_back(tag.c_str());
        m_RequestPending = true;
    }
}

// Files the atlas under the tag it has now, binds the sprites waiting for that tag, then tells the
// scripts. A reference that resolves to nothing is ignored.
void SpriteAtlasManager::Register(PPtr<SpriteAtlas> reference)
{
    SpriteAtlas* atlas = reference;
    if (atlas == nullptr)
        return;
    std::vector<PPtr<SpriteAtlas>>& set = m_AtlasesByTag[atlas->GetTag().c_str()];
    // Finds the slot that keeps the set sorted: with ids 3 and 9 present, 5 goes before 9, while a
    // second 9 is found and not inserted.
    auto at = std::lower_bound(set.begin(), set.end(), reference, &ByInstanceID);
    if (at == set.end() || at->GetInstanceID() != reference.GetInstanceID())
        set.insert(at, reference);
    auto waiting = m_RequestingSprites.find(atlas->GetTag().c_str());
    if (waiting != m_RequestingSprites.end())
    {
        // Binding may queue nothing new under this tag: the atlas is registered now.
        std::vector<PPtr<Sprite>> sprites;
        // The list is moved out and its entry erased before any sprite binds, so the loop holds no
        // reference into a map that binding might change.
        sprites.swap(waiting->second);
        m_RequestingSprites.erase(waiting);
        for (const PPtr<Sprite>& waitingSprite : sprites)
            if (Sprite* sprite = waitingSprite)
                sprite->BindAtlas(atlas);
    }
    // Reached on a repeated registration too, so the hook can run more than once for one atlas.
    s_Hooks->postRegisteredAtlas(atlas);
}

void SpriteAtlasManager::Update()
{
    if (m_CleanupPending)
    {
        CleanupInvalidAtlases();
        m_CleanupPending = false;
    }
    if (m_RequestPending)
        RequestAtlasViaScript();
}

// Asks for the queued tags in alphabetical order and stops at the first one that is not answered.
// The queue is emptied only when every tag was listened to; otherwise all of them stay, including
// those already answered in this pass.
void SpriteAtlasManager::RequestAtlasViaScript()
{
    if (m_RequestedTags.empty())
        return;
    std::sort(m_RequestedTags.begin(), m_RequestedTags.end());
    m_RequestedTags.erase(std::unique(m_RequestedTags.begin(), m_RequestedTags.end()), m_RequestedTags.end());
    bool everyTagAnswered = true;
    // A handler may register an atlas and so touch the containers: walk a copy.
    const std::vector<std::string> tags = m_RequestedTags;
    for (const std::string& tag : tags)
    {
        const SpriteAtlasRequestResult result = s_Hooks->requestAtlas(tag.c_str());
        if (result == kSpriteAtlasRequestListened)
            continue;
        if (result == kSpriteAtlasRequestNotListened)
            WarningString(
                Format("SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.", tag.c_str())
                    .c_str());
        // A failed request ends the pass without a warning here, since the hook has logged it.
        everyTagAnswered = false;
        break;
    }
    if (everyTagAnswered)
        m_RequestedTags.clear();
    // Lowered after a stopped pass as well, so the same tags are not asked for every frame. The
    // kept ones are asked again once a sprite brings a tag that nobody is waiting under.
    m_RequestPending = false;
}

// Drops references that no longer resolve, and then tags left without any atlas, so HasTagEntry
// turns false for them. Erasing returns the next entry, which is why the loop header does not
// advance.
void SpriteAtlasManager::CleanupInvalidAtlases()
{
    for (auto entry = m_AtlasesByTag.begin(); entry != m_AtlasesByTag.end();)
    {
        std::vector<PPtr<SpriteAtlas>>& set = entry->second;
        set.erase(std::remove_if(set.begin(), set.end(),
                                 [](const PPtr<SpriteAtlas>& atlas)
                                 { return static_cast<SpriteAtlas*>(atlas) == nullptr; }),
                  set.end());
        if (set.empty())
            entry = m_AtlasesByTag.erase(entry);
        else
            ++entry;
    }
}
