/*
 * Checks .DBF tables by decoding the raw bytes of header, field descriptors and records.
 * VerifyDbfFile reads the header, sizes a buffer from the descriptors, passes one record after
 * another to ValidateDbfRecord and turns each failure into a fixed-size entry at the end of the
 * report. RepairDbfRecordCount asks DbfHeaderLengthFits whether the header is consistent, then
 * rewrites the stored count from the file's length, working on a local copy when the access goes
 * through the server. ProductNameOfTable stands apart and maps a table name to a product.
 */
#include "xbase/ZQ7TEST.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The top byte is widened to unsigned before the shift, because a value of 128 or more would
// otherwise reach the sign bit of int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A length-prefixed text in a slot of Size + 1 bytes; the unused tail is 0.
void PutShortString(uint8_t* slot, int size, const std::string& text) {
  std::memset(slot, 0, static_cast<size_t>(size) + 1);
  // Longer text is cut to the slot. The length goes into a single byte, so size must not exceed
  // 255.
  size_t n = std::min(text.size(), static_cast<size_t>(size));
  slot[0] = static_cast<uint8_t>(n);
  std::memcpy(slot + 1, text.data(), n);
}

// Accepts leading blanks, one minus sign ahead of the digits, and a point only at index len - dec
// - 1. With len 8 and dec 2 that is index 5, so "   12.50" passes and "  12.500" fails. An
// all-blank field passes.
bool NumericOk(const uint8_t* f, int len, int dec) {
  int i = 0;
  while (i < len && f[i] == ' ') ++i;
  if (i < len && f[i] == '-') {
    if (i == len - 1) return false;
    ++i;
  }
  for (; i < len; ++i) {
    uint8_t c = f[i];
    if (IsDigit(c) || c == ' ') continue;
    if (c == '.' && i == len - dec - 1) continue;
    return false;
  }
  return true;
}

std::string FieldName(const uint8_t* descriptor) {
  size_t n = 0;
  while (n < 10 && descriptor[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(descriptor), n);
}

// Characters 2 to 41 of the record, up to its first byte 0.
std::string RecordText(const uint8_t* record, size_t length) {
  std::string out;
  for (size_t i = 1; i < length && i <= 40; ++i) {
    if (record[i] == 0) break;
    out += static_cast<char>(record[i]);
  }
  return out;
}

// Writes entries that LoadVerificationReport reads back at the same offsets: file name at 0 (9
// bytes), record number at 9 (4), text at 13 (41), code at 54 (4), field name at 58 (11), together
// 69 bytes. A change here has to be made on the reading side as well.
struct Report {
  TFileStream& out;
  std::string file;
  void Add(int32_t recNo, const std::string& text, int32_t code, const std::string& field) {
    uint8_t e[VerifyReportEntrySize];
    PutShortString(e, 8, file);
    Put32(e + 9, static_cast<uint32_t>(recNo));
    PutShortString(e + 13, 40, text);
    Put32(e + 54, static_cast<uint32_t>(code));
    PutShortString(e + 58, 10, field);
    out.Seek(0, soEnd);
    out.WriteBuffer(e, sizeof e);
  }
};

}  // namespace

int32_t ValidateDbfRecord(const uint8_t* Record, const uint8_t* Fields, int FieldCount) {
  if (Record[0] == '*') return 0;
  if (Record[0] != ' ') return -1;
  // p walks the field data without a length check, so Record must hold one byte plus the widths of
  // all the fields.
  const uint8_t* p = Record + 1;
  for (int k = 0; k < FieldCount; ++k) {
    const uint8_t* d = Fields + 32 * k;
    const uint8_t type = d[11];
    const int len = d[16], dec = d[17];
    if (type == 'C') {
      // Character fields use the decimals byte as the high byte of the width: 44 with 1 gives 44 +
      // 256 = 300.
      const int width = len + 256 * dec;
      for (int i = 0; i < width; ++i)
        if (p[i] != 0 && p[i] < 32) return k + 1;
      p += width;
      continue;
    }
    bool ok = true;
    switch (type) {
      case 'D':
      case 'M':
        for (int i = 0; i < len && ok; ++i)
          ok = IsDigit(p[i]) || p[i] == '/' || p[i] == '-' || p[i] == ' ';
        break;
      case 'L':
        ok = len < 1 || p[0] == 'T' || p[0] == 'F';
        break;
      case 'N':
        ok = NumericOk(p, len, dec);
        break;
      // Other types are not examined, but their width still moves p on to the next field.
      default:
        break;
    }
    if (!ok) return k + 1;
    p += len;
  }
  return 0;
}

void VerifyDbfFile(const std::string& FileName, const std::string& ReportFileName) {
  // The report is opened before the table is looked at, so that a missing or locked table can
  // itself be reported.
  TFileStream out(ReportFileName, fmOpenReadWrite | fmShareDenyNone);
  Report report{out, ChangeFileExt(ExtractFileName(FileName), "")};
  if (!FileExists(FileName)) {
    if (UpperCase(ExtractFileExt(FileName)) != ".RCF") report.Add(0, "", VerifyFileMissing, "");
    return;
  }
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
  } catch (const Exception&) {
    report.Add(0, "", VerifyCannotOpen, "");
    return;
  }
  uint8_t header[32];
  if (in->Read(header, 32) < 32) {
    report.Add(0, "", VerifyFileShort, "");
    return;
  }
  const int headerLength = Le16(header + 8);
  const int recordLength = Le16(header + 10);
  const int64_t count = static_cast<int32_t>(Le32(header + 4));
  // Integer division drops the terminator byte: a header of 129 bytes gives 97 / 32 = 3
  // descriptors.
  const int n = (headerLength - 32) / 32;
  if (recordLength < 1 || recordLength > 32000 || n < 1 || n > 600) {
    report.Add(0, "", VerifyBadHeader, "");
    return;
  }
  std::vector<uint8_t> fields(static_cast<size_t>(n) * 32);
  if (in->Read(fields.data(), static_cast<int64_t>(fields.size())) < static_cast<int64_t>(fields.size())) {
    report.Add(0, "", VerifyFileShort, "");
    return;
  }
  in->Seek(headerLength, soBeginning);
  if (count < 1) return;
  // Room past the record for fields whose descriptors claim more than it
  // holds: such bytes read as blanks instead of beyond the buffer.
  size_t span = 1;
  for (int k = 0; k < n; ++k) {
    const uint8_t* d = &fields[32 * static_cast<size_t>(k)];
    // These widths must match the steps ValidateDbfRecord takes, or it would read past the buffer.
    // A C field of 300 and an N field of 8 need 1 + 300 + 8 = 309 bytes, even if the header gives
    // a record length of 100.
    span += d[11] == 'C' ? d[16] + 256u * d[17] : d[16];
  }
  std::vector<uint8_t> record(std::max<size_t>(span, static_cast<size_t>(recordLength)), ' ');
  for (int64_t rec = 1; rec <= count; ++rec) {
    // Only the first recordLength bytes are replaced, so the blank tail stays blank from record to
    // record.
    int64_t got = in->Read(record.data(), recordLength);
    if (got < recordLength) {
      report.Add(static_cast<int32_t>(rec), RecordText(record.data(), static_cast<size_t>(std::max<int64_t>(got, 0))),
                 VerifyFileShort, "");
      return;
    }
    int32_t bad = ValidateDbfRecord(record.data(), fields.data(), n);
    if (bad != 0)
      report.Add(static_cast<int32_t>(rec), RecordText(record.data(), static_cast<size_t>(recordLength)),
                 VerifyBadRecord, bad > 0 ? FieldName(&fields[32 * static_cast<size_t>(bad - 1)]) : "");
  }
}

bool DbfHeaderLengthFits(const uint8_t* Head, size_t Size) {
  if (Size < 32) return false;
  if (Head[0] == 0x02) return true;  // dBASE II: a fixed header
  const size_t length = Le16(Head + 8);
  const bool level7 = (Head[0] & 0x07) == 0x04;
  const size_t start = level7 ? 68 : 32, step = level7 ? 48 : 32;
  size_t pos = start;
  while (pos < length && pos < Size && Head[pos] != 0x0D) pos += step;
  if (pos >= length || pos >= Size) return false;
  if (level7) return true;
  // With three 32-byte descriptors the terminator sits at 128. Header lengths 129 and 130 leave 0
  // and 1 bytes over, 392 and 393 leave 263 and 264; other remainders are refused.
  const size_t extra = length - (pos + 1);
  return extra <= 1 || extra == 263 || extra == 264;
}

bool RepairDbfRecordCount(const std::string& FileName, bool ThroughServer) {
  if (!ZQ1FileExists(FileName, ThroughServer)) return false;
  const bool copy = ClientServerMode && ThroughServer;
  std::string work = FileName;
  if (copy) {
    work = ZQ1GetTempFileName("", false);
    if (work.empty() || !ZQ1CopyFile(FileName, true, work, false)) {
      if (!work.empty()) ZQ1DeleteFile(work, false);
      return false;
    }
  }
  bool changed = false;
  try {
    TFileStream f(work, fmOpenReadWrite | fmShareDenyNone);
    // Header lengths are 16-bit, so 65536 bytes hold a whole header. The buffer then shrinks to
    // what was read, which DbfHeaderLengthFits takes as its limit.
    std::vector<uint8_t> head(65536);
    head.resize(static_cast<size_t>(std::max<int64_t>(f.Read(head.data(), static_cast<int32_t>(head.size())), 0)));
    f.Seek(0, soBeginning);
    uint8_t header[32];
    // A header whose length is itself wrong is left alone: a count taken
    // from it would only add damage.
    if (DbfHeaderLengthFits(head.data(), head.size()) && f.Read(header, 32) == 32) {
      // The records start at the header length, whatever the descriptors
      // count, and the end-of-file byte may be missing: only whole records
      // count, and none of them is ever cut off.
      const int64_t start = Le16(header + 8);
      const int64_t width = Le16(header + 10);
      const int64_t count = Le32(header + 4);
      const int64_t length = f.Size();
      if (start >= 32 && width >= 1 && length >= start) {
        // The division drops a partial record: start 129, width 50 and length 1000 give 871 / 50 =
        // 17. The stored count becomes 17 whether it was higher or lower.
        const int64_t present = (length - start) / width;
        if (present != count) {
          Put32(header + 4, static_cast<uint32_t>(present));
          f.Seek(4, soBeginning);
          f.WriteBuffer(header + 4, 4);
          // Set only after the write, so an exception before this point leaves the answer false.
          changed = true;
        }
      }
    }
  } catch (const Exception&) {
  }
  if (copy) {
    // The stream went out of scope with the try block, so the work file is closed by now. If
    // copying back fails, the answer turns false.
    if (changed) changed = ZQ1CopyFile(work, false, FileName, true);
    ZQ1DeleteFile(work, false);
  }
  return changed;
}

std::string ProductNameOfTable(const std::string& TableName) {
  static const char* const products[][2] = {
      {"WB", "MUNDAR"}, {"QF", "FOLVIN"}, {"JX", "PALOSKI"}, {"BX", "BRISEL"}, {"YR", "LUMERA"},
      {"KT", "DRAVONE"}, {"VL", "VELMORA"}, {"UW", "QUENDI"}, {"NP", "ROSTEL"}, {"HQ", "TASKORE"},
      {"HJ", "TASKORE"}, {"KX", "KIRVOS"}, {"PD", "NORBELA"}};
  const std::string upper = UpperCase(TableName);
  const std::string code = Copy(upper, 1, 2);
  std::string result;
  for (auto& p : products)
    if (code == p[0]) {
      result = p[1];
      break;
    }
  // A name with TT at positions 6 and 7 keeps the product of its prefix, whichever program is
  // running.
  if (Copy(upper, 6, 2) == "TT") return result;
  const std::string& program = ZQ7GLOB->ProgramName;
  if (result == "MUNDAR" && (program == "PALOSKI" || program == "FOLVIN")) return program;
  if (result == "QUENDI" && program == "ROSTEL") return program;
  return result;
}
