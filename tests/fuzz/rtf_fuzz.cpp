// Fuzz target over RTF documents: read by the editor (the RTF tree, shown in a
// text document and written back) and converted for a mail (HTML with its
// pictures drawn into files). Whatever the bytes, each ends with a result or
// the library's exception, in bounded time and memory; a crash, a sanitizer
// report, a hang or a memory blow-up is a fault.
//
// Input layout: the first byte chooses the case, the rest is the document.
//   bit 0  the editor's reading, else the mail conversion
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <string>
#include <vector>

#include "correspondence/RtfHtml.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "rtf_fuzz";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] & 1) {
      TRtfDocument rtf;
      if (rtf.Parse(text)) {
        RtfPlainText(rtf.Root());
        RtfMergeFields(rtf.Root());
        QTextDocument doc;
        TRtfEditState state;
        RtfToTextDocument(rtf, doc, state);
        TextDocumentToRtf(doc, state);
      }
    } else {
      std::vector<std::string> files, names;
      RtfToHtml(text, FuzzFolder(), "IMG", 0, files, names);
      RtfToHtml(text);
    }
  } catch (const std::exception&) {
  }
  EmptyFuzzFolder();
  return 0;
}
