/*
 * Rejects element counts that overrun the record, and reads or skips raw byte blocks.
 */
#include "Runtime/Serialize/StreamedBinaryRead.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

bool StreamedBinaryRead::RefuseCount(uint32_t& count)
{
    ErrorStringMsg("Serialized element count %u does not fit in the rest of the record", count);
    count = 0;
    return false;
}

void StreamedBinaryRead::TransferTypelessData(uint32_t size, void* data, int elementSize)
{
    const size_t bytes = size_t(size) * size_t(elementSize > 0 ? elementSize : 1);
    if (data != nullptr)
        m_Reader.Read(data, bytes);
    else
        m_Reader.Skip(bytes);
    // Skipped bytes are followed by padding too, so the next field starts aligned either way.
    m_Reader.Align4Read();
}
