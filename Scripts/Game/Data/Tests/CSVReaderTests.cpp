// The table reader and the localisation grid, on texts and on table resources.
#include "Scripts/Game/Data/CSVReader.h"
#include "Scripts/Game/Data/Tests/GameDataTestSupport.h"
#include "corvid/ClassLibrary.h"
#include "corvid/ManagedException.h"

#include <string>
#include <vector>

using game_data_tests::U;

namespace
{
// One inner vector per row, holding key and text pairs in the order the row yields them, so
// comparing two values checks the column order as well as the contents.
typedef std::vector<std::vector<std::pair<std::string, std::string>>> Rows;

Rows Flatten(CSVReader::Table* table)
{
    Rows rows;
    for (int32_t i = 0; i < table->Count(); ++i)
    {
        rows.emplace_back();
        // The cast is unchecked, so it relies on the reader storing nothing but strings as row
        // values.
        for (const auto& entry : *table->Get(i))
            rows.back().emplace_back(U(entry.key), U(static_cast<corvid::String*>(entry.value)));
    }
    return rows;
}
} // namespace

class CSVReaderTest : public GameDataFixture
{
};

TEST_F(CSVReaderTest, TablesOfCases)
{
    struct Case
    {
        const char* what;
        const char* text;
        Rows rows;
    };
    // Rows are judged by their first cell: ",Ghost" is dropped although its second cell has text.
    // With the header "id,price,price" the line "F001,5,9" first gives price 5 and then 9, so a
    // single price entry of 9 is left. The removal text is a backslash, written here as an escape:
    // the reader gets "Per\ch" and returns "Perch".
    const Case cases[] = {
        {"records in order",
         "id,name\nF001,Perch\nF002,Carp\n",
         {{{"id", "F001"}, {"name", "Perch"}}, {{"id", "F002"}, {"name", "Carp"}}}},
        {"blank line and empty first cell give no row",
         "id,name\nF001,Perch\n\n,Ghost\nF002,Carp",
         {{{"id", "F001"}, {"name", "Perch"}}, {{"id", "F002"}, {"name", "Carp"}}}},
        {"quoted cells lose their quotes, keep their commas",
         "id,name\n\"F001\",\"Perch, yellow\"",
         {{{"id", "F001"}, {"name", "Perch, yellow"}}}},
        {"a key named twice keeps the later column", "id,price,price\nF001,5,9", {{{"id", "F001"}, {"price", "9"}}}},
        {"fewer cells lack keys, extra cells are ignored",
         "id,name,price\nF001\nF002,Carp,3,extra",
         {{{"id", "F001"}}, {{"id", "F002"}, {"name", "Carp"}, {"price", "3"}}}},
        {"CRLF and CR line ends",
         "id,name\r\nF001,Perch\rF002,Carp\r\n",
         {{{"id", "F001"}, {"name", "Perch"}}, {{"id", "F002"}, {"name", "Carp"}}}},
        {"the removal text goes", "id,name\nF001,Per\\ch", {{{"id", "F001"}, {"name", "Perch"}}}},
        {"header only", "id,name", {}},
        {"header and line break", "id,name\n", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Flatten(CSVReader::Parse(corvid::NewString(c.text))), c.rows) << c.what;
}

TEST_F(CSVReaderTest, ReadLoadsTheResourceAndAMissingOneIsLoggedAndEmpty)
{
    Resource("Tables/Test") = "id,name\nF001,Perch\n";
    CSVReader::Table* rows = CSVReader::Read(corvid::NewString("Tables/Test"));
    // Fatal on failure, because the lines below take row 0.
    ASSERT_EQ(rows->Count(), 1);
    EXPECT_EQ(U(CSVReader::Cell(rows->Get(0), "name")), "Perch");
    // A column the row does not have gives null, not an empty text.
    EXPECT_EQ(CSVReader::Cell(rows->Get(0), "price"), nullptr);
    // A comma splits only when an even number of quotes follows it. In F001,"Perch, yellow" two
    // quotes follow the first comma, so it splits; one follows the second, so it stays in the
    // cell.
    EXPECT_EQ(U(CSVReader::cellPattern), ",(?=(?:[^\"]*\"[^\"]*\")*(?![^\"]*\"))");
    ASSERT_NE(CSVReader::trimChars, nullptr);
    EXPECT_EQ(CSVReader::trimChars->Data()[0], u'"');

    CSVReader::Table* none = CSVReader::Read(corvid::NewString("Tables/Absent"));
    // The result is an empty table and not null, so a caller can loop over it without a check.
    EXPECT_EQ(none->Count(), 0);
    EXPECT_TRUE(game_data_tests::LoggedContaining("error: CSVReader: no table \"Tables/Absent\""));
}

TEST_F(CSVReaderTest, LocalizationGridHasTheWidestLineAndOneNullRowMore)
{
    CSVReaderForLocalization::Grid* grid =
        CSVReaderForLocalization::SplitCsvGrid(corvid::NewString("key,English\nHELLO,Hello\nBYE"));
    // The grid is indexed by column first, then by line. The widest line has two cells, which
    // gives two columns; three lines plus the extra one give each column four entries.
    ASSERT_EQ(grid->Length(), 2u);
    ASSERT_EQ(grid->Data()[0]->Length(), 4u);
    EXPECT_EQ(U(grid->Data()[0]->Data()[1]), "HELLO");
    EXPECT_EQ(U(grid->Data()[1]->Data()[1]), "Hello");
    EXPECT_EQ(U(grid->Data()[0]->Data()[2]), "BYE");
    // The line "BYE" has no second cell, and that place stays null instead of holding an empty
    // text.
    EXPECT_EQ(grid->Data()[1]->Data()[2], nullptr);
    EXPECT_EQ(grid->Data()[0]->Data()[3], nullptr);
    EXPECT_EQ(grid->Data()[1]->Data()[3], nullptr);

    EXPECT_THROW(CSVReaderForLocalization::SplitCsvGrid(nullptr), corvid::ManagedException);

    // CR LF ends a line like LF alone: no extra empty cell at the end of each line.
    CSVReaderForLocalization::Grid* crlf =
        CSVReaderForLocalization::SplitCsvGrid(corvid::NewString("key,English\r\nHELLO,Hello\r\nBYE"));
    ASSERT_EQ(crlf->Length(), 2u);
    // A carriage return left on a line would count as a further empty cell, as the "a\r" case
    // below shows, and "key,English" would then widen the grid to three columns.
    ASSERT_EQ(crlf->Data()[0]->Length(), 4u);
    EXPECT_EQ(U(crlf->Data()[1]->Data()[0]), "English");
    EXPECT_EQ(U(crlf->Data()[1]->Data()[1]), "Hello");
    EXPECT_EQ(U(crlf->Data()[0]->Data()[2]), "BYE");
}

TEST_F(CSVReaderTest, LocalizationLineCells)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> cells;
    };
    // An empty cell is kept at the start or in the middle of a line but not after a trailing
    // comma. Enclosing quotes go only when they are closed, so "open keeps its quote. Doubled
    // quotes come back still doubled, since the line splitter leaves them for the grid to reduce.
    const Case cases[] = {
        {"a,b", {"a", "b"}},
        {",a", {"", "a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",z", {"say \"\"hi\"\"", "z"}},
        {"\"open", {"\"open"}},
        {"a\r", {"a", ""}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        corvid::ArrayOf<corvid::String*>* cells = CSVReaderForLocalization::SplitCsvLine(corvid::NewString(c.line));
        std::vector<std::string> seen;
        for (uintptr_t i = 0; i < cells->Length(); ++i)
            seen.push_back(U(cells->Data()[i]));
        EXPECT_EQ(seen, c.cells) << c.line;
    }
    // In the grid a doubled quote reads as one.
    CSVReaderForLocalization::Grid* grid =
        CSVReaderForLocalization::SplitCsvGrid(corvid::NewString("K,\"say \"\"hi\"\"\""));
    EXPECT_EQ(U(grid->Data()[1]->Data()[0]), "say \"hi\"");
}
