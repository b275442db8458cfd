/*
 * Keeps lists of weighted catch entries and picks one at random in proportion to its weight.
 * Entries are appended to lootTable, calculateLoot turns a random number into a position in that
 * list, and GetDropCurrency and FishArrayIndex then take that position. Nothing but the position
 * links these calls, so the list must not be cleared or refilled between the draw and the lookups.
 * bubbleLootTable is filled on its own and plays no part in the draw.
 */
#include "Scripts/Game/Data/DropChance.h"

#include "Platform/ManagedRuntime/ClassLibrary/Numbers.h"
#include "Scripts/Engine/Services/Services.h"
#include "Scripts/Game/Common/GameScriptSupport.h"
#include "corvid/ClassBuilder.h"

namespace
{
// Prefix lengths of the catch ids: "Fish" + number from 1, "Item_" + number from 0.
const int32_t kFishPrefix = 4;
const int32_t kItemPrefix = 5;

// Allocation alone: each New has to call Construct before it hands the object out, and for a
// DropChance that call is what creates the lists.
template <class T> T* NewObject()
{
    return static_cast<T*>(corvid_object_new(const_cast<corvid::Class*>(corvid::ClassOf<T>::Get())));
}
} // namespace

DropCurrency* DropCurrency::New(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                                int32_t stars)
{
    DropCurrency* entry = NewObject<DropCurrency>();
    entry->Construct(weight, itemId, kind, rowIndex, tier, stars);
    return entry;
}

void DropCurrency::Construct(int32_t weight_, corvid::String* itemId_, int32_t kind_, int32_t rowIndex_, int32_t tier_,
                             int32_t stars_)
{
    weight = weight_;
    itemId = itemId_;
    kind = kind_;
    rowIndex = rowIndex_;
    tier = tier_;
    stars = stars_;
}

DropChance* DropChance::New()
{
    DropChance* table = NewObject<DropChance>();
    table->Construct();
    return table;
}

void DropChance::Construct()
{
    // The adding, clearing and drawing methods use their lists without a null check, so Construct
    // must have run before them.
    lootTable = corvid::List<DropCurrency*>::New();
    originLootTable = corvid::List<DropCurrency*>::New();
    bubbleLootTable = corvid::List<DropCurrency*>::New();
}

void DropChance::SetDropCurrency(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                                 int32_t stars)
{
    lootTable->Add(DropCurrency::New(weight, itemId, kind, rowIndex, tier, stars));
}

void DropChance::SetBuublePoint(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                                int32_t stars)
{
    // Entries added here change neither the count of lootTable nor the positions and odds of its
    // draw.
    bubbleLootTable->Add(DropCurrency::New(weight, itemId, kind, rowIndex, tier, stars));
}

void DropChance::DropClear()
{
    // Empties the list in place, so a position drawn earlier is out of range until entries are
    // added again.
    lootTable->Clear();
}

void DropChance::DropLootTableOrignClear()
{
    originLootTable->Clear();
    game_scripts::Log("DropChance: origin cleared, loot entries %d", lootTable->Count());
}

void DropChance::SetDropCurrencyClear()
{
    lootTable->Clear();
    game_scripts::Log("DropChance: loot cleared, entries %d", lootTable->Count());
}

// The result comes from the digits in the id, not from rowIndex. With kind 1, "Fish12" leaves "12"
// after 4 characters and gives 12 - 1 = 11; with another kind, "Item_3" leaves "3" after 5 and
// gives 3. Only the length of the prefix counts, its letters are not compared.
int32_t DropChance::FishArrayIndex(int32_t index)
{
    DropCurrency* entry = GetDropCurrency(index);
    const int32_t prefix = entry->kind == 1 ? kFishPrefix : kItemPrefix;
    corvid::String* id = entry->itemId;
    if (!id)
        corvid::RaiseException("System", "NullReferenceException", "DropChance: entry %d has no id", index);
    // An id exactly as long as its prefix passes this check and leaves an empty text, which then
    // fails as a number.
    if (id->length < prefix)
        corvid::RaiseException("System", "ArgumentOutOfRangeException",
                               "startIndex cannot be larger than length of string (\"%s\", %d)",
                               game_scripts::Utf8(id).c_str(), prefix);
    const int32_t number = corvid::ParseInt32(game_scripts::After(id, prefix));
    return entry->kind == 1 ? number - 1 : number;
}

// Two passes over the list: the first adds up the weights, the second takes them off r until r
// falls inside an entry. With weights 50, 0 and 30 the sum is 80; a draw of 50 fails 50 < 50 and
// becomes 0, fails 0 < 0, then passes 0 < 30, so the result is 2.
int32_t DropChance::calculateLoot()
{
    const int32_t count = lootTable->Count();
    game_scripts::Log("DropChance: drawing from %d entries", count);
    int32_t sum = 0;
    for (int32_t j = 0; j < count; ++j)
    {
        DropCurrency* entry = lootTable->Get(j);
        game_scripts::Log("DropChance: weight %d row %d", entry->weight, entry->rowIndex);
        sum += entry->weight;
    }
    // The upper bound is exclusive: with no negative weight and a sum above 0, r is at most sum -
    // 1 and the walk below ends inside the list.
    int32_t r = OrreryEngine::Random::RangeInt(0, sum);
    for (int32_t j = 0; j < count; ++j)
    {
        const int32_t weight = lootTable->Get(j)->weight;
        if (r < weight)
            return j;
        r -= weight;
    }
    // Reached when the list is empty or all its weights are 0, so callers must test the result
    // before using it as a position.
    return -1;
}

void RegisterDropChance(corvid::Image* image)
{
    using namespace corvid;
    typedef DropCurrency E;
    CORVID_CLASS(image, E, "", "DropCurrency")
        .Field("kind", &E::kind)
        .Field("rowIndex", &E::rowIndex)
        .Field("itemId", &E::itemId)
        .Field("weight", &E::weight)
        .Field("tier", &E::tier)
        .Field("stars", &E::stars)
        .Method<&E::Construct>(".ctor", kMethodConstructor)
        .Register();
    typedef DropChance D;
    // Construct is registered as the constructor, so objects created through the runtime get their
    // lists too.
    CORVID_CLASS(image, D, "", "DropChance")
        .Field("lootTable", &D::lootTable)
        .Field("originLootTable", &D::originLootTable)
        .Field("bubbleLootTable", &D::bubbleLootTable)
        .Method<&D::Construct>(".ctor", kMethodConstructor)
        .Method<&D::SetDropCurrency>("SetDropCurrency")
        .Method<&D::SetBuublePoint>("SetBuublePoint")
        .Method<&D::SetLootTable>("SetLootTable")
        .Method<&D::DropClear>("DropClear")
        .Method<&D::DropLootTableOrignClear>("DropLootTableOrignClear")
        .Method<&D::SetDropCurrencyClear>("SetDropCurrencyClear")
        .Method<&D::GetLootTableCount>("GetLootTableCount")
        .Method<&D::GetDropCurrency>("GetDropCurrency")
        .Method<&D::FishArrayIndex>("FishArrayIndex")
        .Method<&D::calculateLootTurtorial>("calculateLootTurtorial")
        .Method<&D::calculateLoot>("calculateLoot")
        .Register();
}
