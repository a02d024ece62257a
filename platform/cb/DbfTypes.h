// Shared description of a DBF table's fields and record layout, used by the
// table, memo and index code of the engine. Plain C++, no engine state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Field flag bits as Visual FoxPro stores them in the field descriptor.
enum : uint8_t {
  CbFieldSystem = 0x01,   // hidden system field (_NullFlags)
  CbFieldNullable = 0x02, // may hold null
  CbFieldBinary = 0x04,   // binary: no code-page translation
  CbFieldAutoInc = 0x08,
};

struct CbField {
  std::string name;  // upper case as stored, at most 10 bytes
  char type = 'C';   // C N F D L M I B T Y G (also 0 for _NullFlags: '0')
  uint16_t len = 0;  // bytes in the record (C fields may exceed 255 in FoxPro)
  uint8_t dec = 0;
  uint32_t offset = 0;  // in the record, after the deletion byte: offset 1 = first field
  uint8_t flags = 0;    // CbField* bits above
  int nullBit = -1;     // bit number in _NullFlags of the null flag, -1 none
  int varBit = -1;      // bit number in _NullFlags of the varchar length flag, -1 none
  // Offset in the record of the _NullFlags byte holding nullBit, -1 none: lets
  // key and filter expressions see nulls from the field alone.
  int nullByte = -1;
};

// The layout of one record. The width includes the deletion byte at offset 0
// (' ' live, '*' deleted).
struct CbRecordLayout {
  std::vector<CbField> fields;  // visible fields in order (no _NullFlags)
  uint32_t width = 1;           // record width including the deletion byte
  int nullFlagsOffset = -1;     // offset of the _NullFlags field in the record, -1 none
  uint16_t nullFlagsLen = 0;

  // Index of a field by name (case-insensitive), -1 when absent.
  int FieldIndex(const std::string& name) const;
};

// True when the null flag of a field is set in the record buffer.
bool CbFieldIsNull(const CbRecordLayout& layout, const CbField& field, const uint8_t* record);
