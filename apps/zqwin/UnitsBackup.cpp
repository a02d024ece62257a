// The unit of the backup window: ZQ7CSDP N prepares it as the menu does
// (0 backup, 1 duplicate, 2 restore of a backup, 3 restore of the duplicate).
#include "apps/zqwin/ZqwinStart.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "backup/windows/ZQ7CSDPF.h"
#include <cstdio>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/windows/ZQ7EMPCF.h"

namespace {

void SayPage(int Page) {
  std::fprintf(stderr, "zqwin: page %d\n", Page);
  std::fflush(stderr);
}

void RunBackupWindow(const TZqwinStart& Start) {
  const int operation = Start.Args.empty() ? -1 : ValInt(Start.Args[0]);
  if (Start.Args.size() != 1 || operation < 0 || operation > 3 || Start.Args[0].size() != 1)
    throw Exception("ZQ7CSDP: la operaci\xF3n es 0 (copia), 1 (duplicado), 2 (recuperar copia) o 3 (recuperar duplicado)");
  // The runs hold the company's files themselves (a backup its main file
  // exclusively, a restore replaces them): the company's own tables are
  // closed meanwhile and it opens again afterwards.
  InstallCompanySessionWindows();
  // Whoever started the program hears the window's messages too (what a
  // backup or restore did, why a set was refused).
  TellStarterTheMessages();
  if (!SwitchCompanySession(3, true)) return;
  SwitchCompanySession(1, false);
  if (operation <= 1) {
    const std::string company = ZQ7GLOB->CompanyNumber;
    {
      TZQ7CSDPF w(nullptr);
      w.OnPageShown = SayPage;
      w.PrepareBackup(static_cast<uint8_t>(operation));
      w.ShowModal();
    }
    if (!Trim(company).empty()) OpenZqwinCompany(company);
    return;
  }
  std::string open;
  {
    TZQ7CSDPF w(nullptr);
    w.OnPageShown = SayPage;
    w.Dades().Finestra.EnsureCompanyIncTables = [] { EnsureCompanyIncTables(); };
    if (w.PrepareOperation(static_cast<uint8_t>(operation), false)) w.ShowModal();
    open = w.EmpresaAObrir;
  }
  if (!Trim(open).empty()) OpenZqwinCompany(open);
}

}  // namespace

void AddBackupUnits(TZqwinUnits& Units) {
  Units.push_back({"ZQ7CSDP", "N",
                   "the backup window: 0 backup, 1 duplicate of the data, 2 restore of a backup, 3 restore of the duplicate",
                   RunBackupWindow});
}
