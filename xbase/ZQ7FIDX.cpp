#include "xbase/ZQ7FIDX.h"

#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/FileServices.h"

void DeleteOldTemporaryFiles() {
  try {
    const std::string folder = ZQ7GLOB->DataFolder;
    TZQ1SearchRec spool;
    const bool outbox = ZQ1FindFirst(folder + "TQSPOOL*.DBF", faAnyFile, spool, true) == 0;
    ZQ1FindClose(spool, true);
    if (outbox) return;
    const TDateTime now = Now();
    std::vector<std::string> victims;
    TZQ1SearchRec r;
    int examined = 0;
    for (int rc = ZQ1FindFirst(folder + "Kv*.*", faAnyFile, r, true); rc == 0 && examined < 201;
         rc = ZQ1FindNext(r, true)) {
      ++examined;
      const std::string ext = UpperCase(ExtractFileExt(r.Name));
      const bool kind = (ext == ".TMP" && (r.Attr & faDirectory) == 0) || ext == ".CDX" || ext == ".DBF" ||
                        ext == ".FPT";
      if (kind && now - FileDateToDateTime(r.Time) > 1.0) victims.push_back(r.Name);
    }
    ZQ1FindClose(r, true);
    for (const auto& v : victims)
      if (!ZQ1DeleteFile(folder + v, true)) return;
  } catch (...) {
  }
}
