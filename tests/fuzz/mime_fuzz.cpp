// Fuzz target over a received message: parsed by the MIME reader with its
// attachments saved under safe names of their own in a private folder, as
// the mail reception does. Whatever the bytes, the parse ends with a message
// or the library's exception; a crash, a sanitizer report, a hang or a file
// written outside the folder is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "correspondence/ZQ7MAILR.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const TReceivedMessage m = ParseReceivedMessage(std::string(reinterpret_cast<const char*>(data), size), FuzzFolder());
    for (const std::string& f : m.Files)
      if (f.compare(0, FuzzFolder().size() + 1, FuzzFolder() + "/") != 0 || f.find("/..") != std::string::npos) abort();
  } catch (const std::exception&) {
  }
  EmptyFuzzFolder();
  return 0;
}
