#pragma once
// The kit's lightweight database: tables of typed cells (number, text,
// binary), their wire form, and the client plug-in that sends row updates,
// queries and removals to a database server.
//
//   RakNet::LightweightDatabaseClient client;
//   peer->AttachPlugin(&client);
//   RakNet::DatabaseCellUpdate cells[1] = {{"Port", RakNet::kCellNumber}};
//   cells[0].cell.Set(25000.0);
//   client.UpdateRow("fishing", nullptr, RakNet::kRowUpdateOrAdd, false, 0, cells, 1, server, version);
//
// Used on the thread of its peer.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakPeerInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
enum ColumnType : unsigned char
{
    kCellNumber = 0,
    kCellText = 1,
    kCellBinary = 2
};

enum RowUpdateMode : unsigned char
{
    kRowUpdateExisting = 0,
    kRowUpdateOrAdd = 1
};

struct DatabaseCell
{
    bool isEmpty = true;
    double number = 0.0;
    std::string text;
    std::vector<unsigned char> binary;
    void Clear() { *this = DatabaseCell(); }
    void Set(double value) { isEmpty = false, number = value; }
    void Set(const std::string& value) { isEmpty = false, text = value; }
    void Set(const void* data, size_t length)
    {
        isEmpty = false;
        binary.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + length);
    }
};

struct DatabaseCellUpdate
{
    std::string columnName;
    ColumnType columnType = kCellNumber;
    DatabaseCell cell;
};

// The wire form of one cell of the given type; false when the stream ends early.
void SerializeCell(BitStream& stream, ColumnType type, const DatabaseCell& cell);
bool DeserializeCell(BitStream& stream, ColumnType type, DatabaseCell& cell);

struct DatabaseTable
{
    struct Column
    {
        std::string name;
        ColumnType type;
    };
    struct Row
    {
        uint32_t id = 0;
        std::vector<DatabaseCell> cells; // one per column, empty where absent
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
};

struct TableSerializer
{
    static void SerializeTable(const DatabaseTable& table, BitStream& out);
    // False for a table the stream does not hold whole; the counts are bounded by
    // what the stream can still hold, so a forged count cannot make it allocate.
    static bool DeserializeTable(BitStream& in, DatabaseTable& table);
};

class LightweightDatabaseClient : public PluginInterface2
{
public:
    // Nothing is sent when the table name is empty or the plug-in is not attached.
    void UpdateRow(const char* tableName, const char* password, RowUpdateMode mode, bool hasRowId, uint32_t rowId,
                   const DatabaseCellUpdate* cells, unsigned char cellCount, SystemAddress server,
                   const unsigned char version[3]);
    void QueryTable(const char* tableName, const char* password, SystemAddress server, const unsigned char version[3]);
    void RemoveRow(const char* tableName, const char* password, uint32_t rowId, SystemAddress server);
};
} // namespace RakNet
