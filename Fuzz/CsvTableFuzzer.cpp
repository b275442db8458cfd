// Bytes (as UTF-16 units) -> the table and localisation splitting rules; every
// span must lie inside its text and the table's pieces must cover it.
//
//   CsvTableFuzzer -max_total_time=600 /tmp/csv-corpus
#include "Scripts/Game/Data/CsvText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char16_t> text(size / 2);
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const std::vector<CsvSpan> lines = SplitCsvTableLines(text.data(), text.size());
    if (lines.empty())
        abort();
    for (const CsvSpan& line : lines)
    {
        if (line.start + line.length > text.size())
            abort();
        const char16_t* units = text.data() + line.start;
        size_t covered = 0;
        const std::vector<CsvSpan> cells = SplitCsvTableCells(units, line.length);
        for (const CsvSpan& cell : cells)
        {
            if (cell.start != covered || cell.start + cell.length > line.length)
                abort();
            covered = cell.start + cell.length + 1; // the separating comma
            const CsvSpan inner = TrimCsvQuotes(cell, units);
            if (inner.start < cell.start || inner.start + inner.length > cell.start + cell.length)
                abort();
        }
        if (covered != line.length + 1)
            abort();
        for (const CsvSpan& cell : MatchCsvLocalizationCells(units, line.length))
            if (cell.start + cell.length > line.length)
                abort();
    }
    return 0;
}
