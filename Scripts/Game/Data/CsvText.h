#pragma once
// The splitting rules of the game's comma-separated tables on UTF-16 text,
// without the managed runtime (the table readers and the fuzz target use them):
//
//   std::vector<CsvSpan> lines = SplitCsvTableLines(text, length);    // at "\r\n", "\n" or "\r"
//   std::vector<CsvSpan> cells = SplitCsvTableCells(text + line.start, line.length);
//   CsvSpan inner = TrimCsvQuotes(cell, units);                        // strips leading/trailing '"'
//   std::vector<CsvSpan> texts = MatchCsvLocalizationCells(line, n);  // the localisation line rule
//
// Table cells are separated by commas outside double quotes (a comma followed
// by an even number of quotes up to the end of the line). Localisation cells:
// an empty cell before a comma or line break, a quoted cell ("" inside keeps
// both units), or a run of units without comma or line break; one optional
// comma after each. Spans index the text they were made from. Any thread.
#include <cstddef>
#include <vector>

struct CsvSpan
{
    size_t start = 0;
    size_t length = 0;
};

// Every split piece counts, also the empty ones (a text ending in a line break
// ends with an empty line; the empty text is one empty line).
std::vector<CsvSpan> SplitCsvTableLines(const char16_t* text, size_t length);
std::vector<CsvSpan> SplitCsvTableCells(const char16_t* line, size_t length);
// `cell` indexes `units`; the result too.
CsvSpan TrimCsvQuotes(CsvSpan cell, const char16_t* units);
std::vector<CsvSpan> MatchCsvLocalizationCells(const char16_t* line, size_t length);
