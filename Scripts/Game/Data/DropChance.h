#pragma once
// The loot table of a check point and its weighted draw. The data hub fills it
// with the catch rows of the chosen tier and draws one entry at each bite:
//
//   DropChance* loot = DropChance::New();
//   loot->SetDropCurrency(50, id, 1, 0, 1, 2);   // weight, id, kind (1 fish), row, tier, stars
//   int32_t j = loot->calculateLoot();           // index into the table, -1 when nothing can be drawn
//   if (j >= 0) { DropCurrency* entry = loot->GetDropCurrency(j); int32_t fish = loot->FishArrayIndex(j); }
//
// Entry j owns the draws [w0 + ... + w(j-1), w0 + ... + wj) of Random.Range(0,
// sum); a weight of 0 is never drawn; every draw is independent. An empty table,
// or one whose weights are all 0, draws -1. Plain classes. Main thread.
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class DropCurrency : public corvid::Object
{
public:
    int32_t kind = 0;
    int32_t rowIndex = 0;
    corvid::String* itemId = nullptr;
    int32_t weight = 0;
    int32_t tier = 0;
    int32_t stars = 0;

    static DropCurrency* New(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                             int32_t stars);
    void Construct(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier, int32_t stars);
};

class DropChance : public corvid::Object
{
public:
    corvid::List<DropCurrency*>* lootTable = nullptr;
    corvid::List<DropCurrency*>* originLootTable = nullptr;
    corvid::List<DropCurrency*>* bubbleLootTable = nullptr;

    // Allocates and runs the constructor (the three empty lists).
    static DropChance* New();
    void Construct();
    void SetDropCurrency(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                         int32_t stars);
    void SetBuublePoint(int32_t weight, corvid::String* itemId, int32_t kind, int32_t rowIndex, int32_t tier,
                        int32_t stars);
    void SetLootTable() {}
    void DropClear();
    void DropLootTableOrignClear();
    void SetDropCurrencyClear();
    int32_t GetLootTableCount() { return lootTable->Count(); }
    // ArgumentOutOfRangeException outside the table.
    DropCurrency* GetDropCurrency(int32_t index) { return lootTable->Get(index); }
    // The fish-list index (fish ids count from 1 after 4 characters) or the
    // item-list index (from 0 after 5) of entry `index`; FormatException when
    // the rest of the id is not a number.
    int32_t FishArrayIndex(int32_t index);
    int32_t calculateLootTurtorial() { return 1; }
    int32_t calculateLoot();
};

void RegisterDropChance(corvid::Image* image);
