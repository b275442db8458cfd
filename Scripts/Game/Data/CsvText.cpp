#include "Scripts/Game/Data/CsvText.h"

std::vector<CsvSpan> SplitCsvTableLines(const char16_t* text, size_t length)
{
    std::vector<CsvSpan> lines;
    size_t start = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines.push_back({start, i - start});
        if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.push_back({start, length - start});
    return lines;
}

std::vector<CsvSpan> SplitCsvTableCells(const char16_t* line, size_t length)
{
    // A comma separates only when the quotes after it pair up, so walk from
    // the end counting them.
    std::vector<size_t> separators;
    size_t quotesAfter = 0;
    for (size_t i = length; i-- > 0;)
    {
        if (line[i] == u'"')
            ++quotesAfter;
        else if (line[i] == u',' && quotesAfter % 2 == 0)
            separators.push_back(i);
    }
    std::vector<CsvSpan> cells;
    size_t start = 0;
    for (size_t k = separators.size(); k-- > 0;)
    {
        cells.push_back({start, separators[k] - start});
        start = separators[k] + 1;
    }
    cells.push_back({start, length - start});
    return cells;
}

CsvSpan TrimCsvQuotes(CsvSpan cell, const char16_t* units)
{
    while (cell.length > 0 && units[cell.start] == u'"')
    {
        ++cell.start;
        --cell.length;
    }
    while (cell.length > 0 && units[cell.start + cell.length - 1] == u'"')
        --cell.length;
    return cell;
}

namespace
{
bool IsBreak(char16_t unit)
{
    return unit == u',' || unit == u'\r' || unit == u'\n';
}

// The quoted alternative at `p` (a '"'): one or more units that are not a
// quote or are a doubled quote, then the closing quote. Giving back a doubled
// quote lets its first half close the cell, as a backtracking matcher does.
bool MatchQuoted(const char16_t* line, size_t length, size_t p, CsvSpan& inner, size_t& end)
{
    size_t q = p + 1;
    size_t lastPair = 0;
    bool hasPair = false;
    while (q < length)
    {
        if (line[q] != u'"')
            ++q;
        else if (q + 1 < length && line[q + 1] == u'"')
        {
            lastPair = q;
            hasPair = true;
            q += 2;
        }
        else
            break;
    }
    if (q < length && q > p + 1)
    {
        inner = {p + 1, q - p - 1};
        end = q + 1;
        return true;
    }
    if (q >= length && hasPair && lastPair > p + 1)
    {
        inner = {p + 1, lastPair - p - 1};
        end = lastPair + 1;
        return true;
    }
    return false;
}
} // namespace

std::vector<CsvSpan> MatchCsvLocalizationCells(const char16_t* line, size_t length)
{
    std::vector<CsvSpan> cells;
    size_t p = 0;
    while (p < length)
    {
        size_t end = p;
        CsvSpan cell{p, 0};
        if (IsBreak(line[p]))
            end = p; // the empty cell
        else if (!(line[p] == u'"' && MatchQuoted(line, length, p, cell, end)))
        {
            end = p;
            while (end < length && !IsBreak(line[end]))
                ++end;
            cell = {p, end - p};
        }
        if (end < length && line[end] == u',')
            ++end;
        cells.push_back(cell);
        // An empty match moves the search on by one unit.
        p = end > p ? end : p + 1;
    }
    return cells;
}
