#pragma once
// The readers of the game's comma-separated texts. CSVReader loads a table
// resource and answers its records, one dictionary per line from the header's
// keys to the cell texts; CSVReaderForLocalization splits an already loaded
// localisation text into a grid of cells:
//
//   CSVReader::Table* rows = CSVReader::Read(corvid::NewString("Tables/Fish"));
//   corvid::String* price = CSVReader::Cell(rows->Get(0), "price");   // null when absent
//   auto* grid = CSVReaderForLocalization::SplitCsvGrid(text);            // grid[column][row]
//
// Blank lines and lines whose first cell is empty give no record; cells lose
// their surrounding quotes and every "\" (the removal text); a key named twice
// keeps its later column. A missing table logs an error and reads as no
// records. The grid has as many columns as the widest line and one row more
// than the text has lines (the last row and unfilled cells stay null); a cell's
// doubled quotes read as one. Static only. Main thread.
#include "corvid/Toolkit/Collections.h"

#include <cstdint>

class CSVReader : public corvid::Object
{
public:
    typedef corvid::Dictionary<corvid::String*, corvid::Object*> Row;
    typedef corvid::List<Row*> Table;

    static corvid::String* cellPattern;
    static corvid::String* linePattern;
    static corvid::ArrayOf<char16_t>* trimChars;

    static Table* Read(corvid::String* name);
    // Reads an already loaded table text (Read's steps after the load).
    static Table* Parse(const corvid::String* text);
    // The text of a row's cell, null when the row lacks the key.
    static corvid::String* Cell(Row* row, const char* key);

    static void StaticConstructor();
};

class CSVReaderForLocalization : public corvid::Object
{
public:
    typedef corvid::ArrayOf<corvid::ArrayOf<corvid::String*>*> Grid;

    // Null text: ArgumentNullException, as the split raises.
    static Grid* SplitCsvGrid(corvid::String* text);
    static corvid::ArrayOf<corvid::String*>* SplitCsvLine(corvid::String* line);
};

void RegisterCSVReaders(corvid::Image* image);
