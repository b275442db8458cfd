/*
 * Turns comma-separated text into managed tables. CSVReader loads a text asset, takes the first
 * line as keys and makes a row of keyed cells from each further line it accepts;
 * CSVReaderForLocalization builds a grid addressed by column, then line. Both get start and length
 * spans from CsvText functions, each class by its own cell rule, and copy them into managed
 * strings. RegisterCSVReaders makes both classes known to the runtime.
 */
#include "Scripts/Game/Data/CSVReader.h"

#include "Scripts/Game/Common/GameScriptSupport.h"
#include "Scripts/Game/Data/CsvText.h"
#include "corvid/ClassBuilder.h"
#include "corvid/ClassLibrary.h"

#include <algorithm>
#include <vector>

namespace
{
// The fixed texts: the expressions the splitting rules of CsvText follow.
const char* const kCellPattern = ",(?=(?:[^\"]*\"[^\"]*\")*(?![^\"]*\"))";
// Parse hands CsvText only characters and a length, so editing these patterns alone does not
// change how a table splits.
const char* const kLinePattern = "\\r\\n|\\n|\\r";
const char16_t kRemovedUnit = u'\\';

corvid::String* Units(const char16_t* units, CsvSpan span)
{
    return corvid::NewStringUTF16(units + span.start, int32_t(span.length));
}

// Backslashes are dropped, not read as escapes: a cell holding a, backslash, n, b becomes "anb".
// The quotes are trimmed on the span first, before anything is copied.
corvid::String* CleanCell(const char16_t* units, CsvSpan cell)
{
    cell = TrimCsvQuotes(cell, units);
    std::u16string kept;
    kept.reserve(cell.length);
    for (size_t i = 0; i < cell.length; ++i)
        if (units[cell.start + i] != kRemovedUnit)
            kept.push_back(units[cell.start + i]);
    return corvid::NewStringUTF16(kept.data(), int32_t(kept.size()));
}
} // namespace

corvid::String* CSVReader::cellPattern = nullptr;
corvid::String* CSVReader::linePattern = nullptr;
corvid::ArrayOf<char16_t>* CSVReader::trimChars = nullptr;

// Reached as the registered .cctor or from Read, which takes a set cellPattern as the sign that
// all three fields are ready.
void CSVReader::StaticConstructor()
{
    cellPattern = corvid::NewString(kCellPattern);
    linePattern = corvid::NewString(kLinePattern);
    trimChars = corvid::NewArray<char16_t>(1);
    trimChars->Data()[0] = u'"';
}

CSVReader::Table* CSVReader::Read(corvid::String* name)
{
    if (!cellPattern)
        StaticConstructor();
    corvid::String* text = game_scripts::LoadText(name);
    if (!text)
    {
        game_scripts::LogError("CSVReader: no table \"%s\"", game_scripts::Utf8(name).c_str());
        return Table::New();
    }
    return Parse(text);
}

CSVReader::Table* CSVReader::Parse(const corvid::String* text)
{
    Table* table = Table::New();
    const char16_t* units = text->Chars();
    const std::vector<CsvSpan> lines = SplitCsvTableLines(units, size_t(text->length));
    if (lines.size() < 2)
        return table;
    // The keys live in a managed array: the collector does not look into the malloc heap.
    const std::vector<CsvSpan> header = SplitCsvTableCells(units + lines[0].start, lines[0].length);
    corvid::ArrayOf<corvid::String*>* keys = corvid::NewArray<corvid::String*>(header.size());
    // Keys are stored as written, without CleanCell, so a lookup must use the raw header text.
    for (size_t j = 0; j < header.size(); ++j)
        keys->Data()[j] = Units(units + lines[0].start, header[j]);
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const char16_t* line = units + lines[i].start;
        const std::vector<CsvSpan> cells = SplitCsvTableCells(line, lines[i].length);
        // An empty first cell drops the whole line, so a row needs its first column filled to be
        // kept.
        if (cells.empty() || cells[0].length == 0)
            continue;
        Row* row = Row::New();
        // The shorter of header and line decides: with 3 keys and 2 cells the third key is not
        // set, and Cell returns null for it. Spans count from the start of their line, hence line
        // and not units.
        for (size_t j = 0; j < header.size() && j < cells.size(); ++j)
            row->Set(keys->Data()[j], CleanCell(line, cells[j]));
        table->Add(row);
    }
    return table;
}

corvid::String* CSVReader::Cell(Row* row, const char* key)
{
    corvid::Object* value = nullptr;
    if (!row || !row->TryGetValue(corvid::NewString(key), value))
        return nullptr;
    // Parse stores only strings. The cast is unchecked, so a row filled elsewhere must hold
    // strings too.
    return static_cast<corvid::String*>(value);
}

CSVReaderForLocalization::Grid* CSVReaderForLocalization::SplitCsvGrid(corvid::String* text)
{
    if (!text)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: input");
    const char16_t* units = text->Chars();
    std::vector<CsvSpan> lines;
    size_t start = 0;
    // Goes one step past the last unit so that a final line without a line feed is stored too; the
    // length test comes first and prevents a read there. "a,b\r\nc" gives the spans {0, 3} and {5,
    // 1}.
    for (int32_t i = 0; i <= text->length; ++i)
        if (i == text->length || units[i] == u'\n')
        {
            // Tables written on another system end their lines with CR LF: one line break.
            size_t end = size_t(i);
            if (i < text->length && end > start && units[end - 1] == u'\r')
                --end;
            lines.push_back({start, end - start});
            start = size_t(i) + 1;
        }
    std::vector<std::vector<CsvSpan>> cells;
    size_t width = 0;
    for (const CsvSpan& line : lines)
    {
        cells.push_back(MatchCsvLocalizationCells(units + line.start, line.length));
        width = std::max(width, cells.back().size());
    }
    Grid* grid = corvid::NewArray<corvid::ArrayOf<corvid::String*>*>(width);
    // Lines of 3 and 2 cells make 3 columns of 3 slots. The extra last slot of a column and the
    // gaps left by short lines are not assigned below.
    for (size_t x = 0; x < width; ++x)
        grid->Data()[x] = corvid::NewArray<corvid::String*>(lines.size() + 1);
    for (size_t y = 0; y < lines.size(); ++y)
        for (size_t x = 0; x < cells[y].size(); ++x)
        {
            // The escape text: a doubled quote reads as one.
            const char16_t* cell = units + lines[y].start + cells[y][x].start;
            std::u16string value;
            for (size_t k = 0; k < cells[y][x].length; ++k)
            {
                value.push_back(cell[k]);
                if (cell[k] == u'"' && k + 1 < cells[y][x].length && cell[k + 1] == u'"')
                    ++k;
            }
            grid->Data()[x]->Data()[y] = corvid::NewStringUTF16(value.data(), int32_t(value.size()));
        }
    return grid;
}

corvid::ArrayOf<corvid::String*>* CSVReaderForLocalization::SplitCsvLine(corvid::String* line)
{
    if (!line)
        corvid::RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: input");
    // Unlike SplitCsvGrid, this copies the cells as matched, so doubled quotes stay doubled.
    const std::vector<CsvSpan> cells = MatchCsvLocalizationCells(line->Chars(), size_t(line->length));
    auto* result = corvid::NewArray<corvid::String*>(cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        result->Data()[i] = Units(line->Chars(), cells[i]);
    return result;
}

// Parse and Cell are not registered here, so they serve C++ callers.
void RegisterCSVReaders(corvid::Image* image)
{
    using namespace corvid;
    CORVID_CLASS(image, CSVReader, "", "CSVReader")
        .StaticField("cellPattern", &CSVReader::cellPattern, kFieldPrivate)
        .StaticField("linePattern", &CSVReader::linePattern, kFieldPrivate)
        .StaticField("trimChars", &CSVReader::trimChars, kFieldPrivate)
        .Method<&CSVReader::Read>("Read")
        .Method<&CSVReader::StaticConstructor>(".cctor")
        .Register();
    CORVID_CLASS(image, CSVReaderForLocalization, "", "CSVReaderForLocalization")
        .Method<&CSVReaderForLocalization::SplitCsvGrid>("SplitCsvGrid")
        .Method<&CSVReaderForLocalization::SplitCsvLine>("SplitCsvLine")
        .Register();
}
