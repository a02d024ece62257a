/*
 * Rewrites the attachment list in place, running one merge for each RTF template found; an entry
 * that does not qualify or whose merge yields no file is left alone. Each finished PDF is listed
 * in TemporaryFiles for the caller.
 */
#include "richtext/windows/MergeAttachments.h"

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "xbase/FileServices.h"

void ConvertRtfAttachmentsToPdf(std::vector<std::string>& Attachments, std::vector<std::string>& TemporaryFiles,
                                TDataSet* Data, const std::string& Numero) {
  TemporaryFiles.clear();
  for (std::string& entry : Attachments) {
    if (entry.size() < 3 || entry.front() != '\7' || entry.back() != '\7') continue;
    std::string name = entry.substr(1, entry.size() - 2);
    const bool onServer = !name.empty() && name[0] == '*';
    if (onServer) name.erase(0, 1);
    if (UpperCase(name).find(".RTF") == std::string::npos || !ZQ1FileExists(name, onServer)) continue;
    std::string pdf = ZQ1GetTempFileName(TempFolder(), false);
    if (pdf.empty()) continue;
    ZQ1DeleteFile(pdf, false);
    pdf = ChangeFileExt(pdf, ".PDF");
    // A leftover under this name would pass for the merge's result below.
    ZQ1DeleteFile(pdf, false);
    tRTFMerge merge;
    merge.Modo = 7;
    merge.SinProgreso = true;
    merge.Correspondencia = true;
    merge.Numero = Numero;
    merge.Datos = Data;
    merge.NombreDocumento = name;
    merge.FicheroSalida = pdf;
    try {
      RunRtfMerge(7, name, 0, 0, &merge, Data, nullptr);
    } catch (...) {
      // This PDF is not in TemporaryFiles yet, so the caller could not delete it.
      ZQ1DeleteFile(pdf, false);
      throw;
    }
    if (merge.Fallido || !ZQ1FileExists(pdf, false)) continue;
    TemporaryFiles.push_back(pdf);
    entry = pdf + '\2' + ChangeFileExt(ExtractFileName(name), ".PDF");
  }
}
