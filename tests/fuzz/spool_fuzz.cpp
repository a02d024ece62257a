// Fuzz target over the outbox spool file: the section chain and the message
// as the sender reads it (its RTF text and pages turned into HTML with their
// pictures, the printed pages into a PDF, the attachments copied), and an
// attachment taken out by name. Whatever the bytes, reading ends with the
// message or with the library's exception, in time and memory bounded by the
// file; a crash, a sanitizer report, a hang or a memory blow-up is a fault.
//
// Input layout: the first byte chooses the case, the rest is the file.
//   bit 0  the spool file is named in lower case (the PDF is encrypted)
#include <QGuiApplication>

#include <cstdint>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7SPOOLF.h"
#include "platform/rtl/Streams.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "spool_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    InitZQ7GLOB();
    ZQ7GLOB->ProgramCode = "VL";
    ZQ7GLOB->UserLetter = 'F';
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const std::string path = FuzzFile((data[0] & 1) ? "fx_0001.tmp" : "FX_0001.TMP", data + 1, size - 1);
  try {
    TSpoolMessage m;
    ReadSpoolMessage(path, FuzzFolder(), m);
  } catch (const std::exception&) {
  }
  try {
    TFileStream in(path, fmOpenRead);
    for (const TSpoolSection& s : SpoolSections(in)) {
      if (s.Header.Kind != SpoolAttachment) continue;
      const std::string data = ReadSpoolSection(in, s);
      std::string out = FuzzFolder() + "/out.bin";
      ExtractSpoolAttachment(path, data.substr(0, data.find('\0')), out);
    }
  } catch (const std::exception&) {
  }
  EmptyFuzzFolder();
  return 0;
}
