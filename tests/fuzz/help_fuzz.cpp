// Fuzz target over help files: a compiled help file opened and its pages read
// as the help windows read them (in a process of their own), and the help
// file's own text files (string table, a page's sections, word index, page
// list, contents) read from their bytes. Whatever the bytes, each ends with
// a result or a failure said by the reader; a crash, a sanitizer report, a
// hang or a memory blow-up of the program is a fault.
//
// Input layout: the first byte chooses the case (its value modulo 6), the
// rest is the file: 0 a compiled help file, 1 the string table, 2 a page, 3
// the word index, 4 the page list, 5 the contents page and a hint.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/ZQ7VHTML.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      TZQ7HelpFile file(FuzzFile("VLHELP01.CHM", data + 1, size - 1));
      std::string page;
      for (const char* name : {"idh_00000.htm", "idh_00010.htm", "idh_23320.htm", "toc.hhc", "linkchmKv.png"})
        if (file.ReadPage(name, page) && page.size() > MaxHelpPageSize) abort();
      file.TopicPageName(23321);
      file.HelpHintText(23321);
      file.SearchResultsPage("empresas", file.FindWordPages("empresas"), "-");
      break;
    }
    case 1: {
      std::vector<std::string> topics, pages;
      HelpTopicTable(text, topics, pages);
      break;
    }
    case 2:
      HelpHintOfPage(text, 23321);
      NeutralisePopupLinks(text);
      break;
    case 3:
      HelpWordPages(text, "empresas");
      break;
    case 4:
      HelpSearchResults(text, "empresas", {0, 1, 2, 3, 5, 8, 13, 21, 1000000}, "-");
      break;
    default: {
      HelpChapterPages(text, "00010");
      int width = 0;
      HintToHtml(text, width, [](const std::string& t, bool) { return static_cast<int>(t.size()); }, "F1");
      ClassifyHelpLink(text.substr(0, text.find('\n')), text, "https://www.example.es/", "VELMORA", 1);
      HelpLinkNumber(text, hlFocus);
      HelpTopicOfLink(text);
      break;
    }
  }
  EmptyFuzzFolder();
  return 0;
}
