/*
 * Finds a field's index by name and tests its null flag in a raw record, using nothing but the
 * layout and bytes passed in.
 */
#include "platform/cb/DbfTypes.h"

#include <cctype>

int CbRecordLayout::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string& f = fields[i].name;
    if (f.size() != name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < f.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(f[k])) ==
             std::toupper(static_cast<unsigned char>(name[k]));
    if (same) return static_cast<int>(i);
  }
  return -1;
}

bool CbFieldIsNull(const CbRecordLayout& layout, const CbField& field, const uint8_t* record) {
  if (field.nullBit < 0 || layout.nullFlagsOffset < 0) return false;
  // Null bit 10 sits in the second flag byte: 10 / 8 = 1, bit 10 % 8 = 2.
  int byte = field.nullBit / 8;
  if (byte >= layout.nullFlagsLen) return false;
  return (record[layout.nullFlagsOffset + byte] >> (field.nullBit % 8)) & 1;
}
