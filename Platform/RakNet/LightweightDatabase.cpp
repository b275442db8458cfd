/*
 * Turns database tables, cells and client requests into bit streams, and reads tables and cells
 * back. A request is built as a header followed by its own fields, then sent to the server through
 * the attached peer. Tables and requests share SerializeCell, so a change to the cell layout
 * affects both and must be matched in DeserializeCell. Fields carry no tags, so reader and writer
 * must agree on their exact order and widths. Counts read from a stream are checked against the
 * bits left before memory is reserved for them.
 */
#include "Platform/RakNet/LightweightDatabase.h"

#include "Platform/RakNet/StringCompressor.h"

#include <cstring>

namespace RakNet
{
namespace lightweight_database_detail
{
// The least space one item can take, used to reject counts the stream cannot hold. A claim of 100
// columns needs at least 2400 unread bits.
const unsigned kMinColumnBits = 16 + 8;  // an empty name and a type
const unsigned kMinRowBits = 32 + 32;     // an id and a cell count
const unsigned kMinCellBits = 32 + 1;     // a column index and the empty bit
const uint32_t kMaxColumns = 10000;
const uint32_t kMaxRows = 100000;

void WriteString(BitStream& stream, const std::string& text, int maxCharacters)
{
    StringCompressor::Instance()->EncodeString(text.c_str(), maxCharacters, &stream);
}

bool ReadString(BitStream& stream, std::string& text, int maxCharacters)
{
    // One extra char leaves room for the terminating null; a limit of 65535 allocates 65536 bytes.
    std::vector<char> buffer(size_t(maxCharacters) + 1);
    if (!StringCompressor::Instance()->DecodeString(buffer.data(), maxCharacters + 1, &stream))
        return false;
    text = buffer.data();
    return true;
}

// Does nothing and returns false without a peer. Reliable ordered sending on one channel keeps
// successive requests in the order they were made.
bool SendIfAttached(RakPeerInterface* peer, const BitStream& stream, SystemAddress server)
{
    return peer != nullptr && peer->Send(&stream, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
}

void WriteHeader(BitStream& stream, unsigned char id, const unsigned char* version, const char* tableName,
                 const char* password)
{
    stream.Write(id);
    // A null version writes nothing, not even a marker, so the receiver has to know from the
    // message id whether the three bytes are there.
    if (version != nullptr)
        stream.WriteBytes(version, 3);
    WriteString(stream, tableName, 32);
    // A null password and an empty one look the same on the wire: a single 0 bit.
    const bool hasPassword = password != nullptr && password[0] != 0;
    stream.WriteBit(hasPassword);
    if (hasPassword)
        WriteString(stream, password, 32);
}
} // namespace lightweight_database_detail

using namespace lightweight_database_detail;

// An empty cell costs one bit, and its type is not written. The reader must therefore learn the
// type elsewhere, from the table's columns or from the field sent before the cell.
void SerializeCell(BitStream& stream, ColumnType type, const DatabaseCell& cell)
{
    stream.WriteBit(cell.isEmpty);
    if (cell.isEmpty)
        return;
    switch (type)
    {
        case kCellNumber:
            stream.Write(cell.number);
            break;
        case kCellText:
            WriteString(stream, cell.text, 65535);
            break;
        default:
            stream.Write(uint32_t(cell.binary.size()));
            // Padding depends on the position in the whole stream. A binary cell starting at bit 0
            // uses 1 + 32 bits, is padded from 33 to 40, and its bytes begin at byte 5. Copying
            // the bits to another offset within a byte would break the match with the reader's
            // alignment.
            stream.AlignWriteToByteBoundary();
            stream.WriteBytes(cell.binary.data(), cell.binary.size());
            break;
    }
}

bool DeserializeCell(BitStream& stream, ColumnType type, DatabaseCell& cell)
{
    // Clearing first means a reused cell keeps nothing of its old value. After a failure the cell
    // may be half filled.
    cell.Clear();
    bool empty = true;
    if (!stream.ReadBit(empty))
        return false;
    if (empty)
        return true;
    cell.isEmpty = false;
    switch (type)
    {
        case kCellNumber:
            return stream.Read(cell.number);
        case kCellText:
            return ReadString(stream, cell.text, 65535);
        case kCellBinary:
        {
            uint32_t length = 0;
            // The length is widened to 64 bits before multiplying, so a huge value cannot wrap to
            // a small one and pass. The check comes before resize, so a false length reserves no
            // memory.
            if (!stream.Read(length) || !stream.AlignReadToByteBoundary() ||
                uint64_t(length) * 8 > stream.GetNumberOfUnreadBits())
                return false;
            cell.binary.resize(length);
            return stream.ReadBytes(cell.binary.data(), length);
        }
        default:
            return false;
    }
}

void TableSerializer::SerializeTable(const DatabaseTable& table, BitStream& out)
{
    out.Write(uint32_t(table.columns.size()));
    for (const DatabaseTable::Column& column : table.columns)
    {
        WriteString(out, column.name, 32);
        out.Write(static_cast<unsigned char>(column.type));
    }
    out.Write(uint32_t(table.rows.size()));
    for (const DatabaseTable::Row& row : table.rows)
    {
        out.Write(row.id);
        uint32_t present = 0;
        for (const DatabaseCell& cell : row.cells)
            present += !cell.isEmpty;
        out.Write(present);
        // Empty cells are left out, and each written cell carries its column index so the reader
        // can place it.
        for (size_t i = 0; i < row.cells.size() && i < table.columns.size(); ++i)
            if (!row.cells[i].isEmpty)
            {
                out.Write(uint32_t(i));
                SerializeCell(out, table.columns[i].type, row.cells[i]);
            }
    }
}

// Discards the table's old content first. On false the table may be partly filled, so its content
// counts only when the result is true.
bool TableSerializer::DeserializeTable(BitStream& in, DatabaseTable& table)
{
    table = DatabaseTable();
    uint32_t columns = 0;
    // The order matters: the count is read, capped, then weighed against the remaining bits, all
    // before the resize.
    if (!in.Read(columns) || columns > kMaxColumns || uint64_t(columns) * kMinColumnBits > in.GetNumberOfUnreadBits())
        return false;
    table.columns.resize(columns);
    for (DatabaseTable::Column& column : table.columns)
    {
        unsigned char type = 0;
        // The type is checked before the cast, since DeserializeCell later picks the cell layout
        // from it.
        if (!ReadString(in, column.name, 32) || !in.Read(type) || type > kCellBinary)
            return false;
        column.type = ColumnType(type);
    }
    uint32_t rows = 0;
    if (!in.Read(rows) || rows > kMaxRows || uint64_t(rows) * kMinRowBits > in.GetNumberOfUnreadBits())
        return false;
    table.rows.resize(rows);
    for (DatabaseTable::Row& row : table.rows)
    {
        uint32_t cells = 0;
        if (!in.Read(row.id) || !in.Read(cells) || uint64_t(cells) * kMinCellBits > in.GetNumberOfUnreadBits())
            return false;
        // Every row gets a full set of empty cells, so columns absent from the stream stay empty
        // and cell indices match column indices.
        row.cells.assign(columns, DatabaseCell());
        for (uint32_t i = 0; i < cells; ++i)
        {
            uint32_t column = 0;
            // The index is checked before it selects a column or a cell. If a column appears twice
            // in a row, the later cell replaces the earlier one.
            if (!in.Read(column) || column >= columns || !DeserializeCell(in, table.columns[column].type, row.cells[column]))
                return false;
        }
    }
    return true;
}

// Returns silently without a table name or a peer, and the result of the send is not reported
// either.
void LightweightDatabaseClient::UpdateRow(const char* tableName, const char* password, RowUpdateMode mode,
                                          bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cells,
                                          unsigned char cellCount, SystemAddress server,
                                          const unsigned char version[3])
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return;
    BitStream stream;
    WriteHeader(stream, ID_DATABASE_UPDATE_ROW, version, tableName, password);
    stream.Write(static_cast<unsigned char>(mode));
    // The bit tells the reader whether 32 bits of row id follow.
    stream.WriteBit(hasRowId);
    if (hasRowId)
        stream.Write(rowId);
    stream.Write(cellCount);
    // Cells are identified by column name and type, not by index as in a serialized table. Empty
    // cells are sent as well, each with its empty bit set. The count fits one byte, so at most 255
    // cells go into one update.
    for (unsigned char i = 0; i < cellCount; ++i)
    {
        WriteString(stream, cells[i].columnName, 64);
        stream.Write(static_cast<unsigned char>(cells[i].columnType));
        SerializeCell(stream, cells[i].columnType, cells[i].cell);
    }
    SendIfAttached(m_Peer, stream, server);
}

void LightweightDatabaseClient::QueryTable(const char* tableName, const char* password, SystemAddress server,
                                           const unsigned char version[3])
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return;
    BitStream stream;
    WriteHeader(stream, ID_DATABASE_QUERY_REQUEST, version, tableName, password);
    stream.Write(static_cast<unsigned char>(0)); // every column
    stream.Write(static_cast<unsigned char>(0)); // no filters
    stream.Write(static_cast<unsigned char>(0)); // no row ids
    SendIfAttached(m_Peer, stream, server);
}

void LightweightDatabaseClient::RemoveRow(const char* tableName, const char* password, uint32_t rowId,
                                          SystemAddress server)
{
    if (tableName == nullptr || tableName[0] == 0 || m_Peer == nullptr)
        return;
    BitStream stream;
    // This message carries no version bytes, unlike the update and the query.
    WriteHeader(stream, ID_DATABASE_REMOVE_ROW, nullptr, tableName, password);
    stream.Write(rowId);
    SendIfAttached(m_Peer, stream, server);
}
} // namespace RakNet
