#pragma once
// What the maintenance tests over the articles table share: a data drive D:
// of their own in a fresh temporary folder (its tables written by python3-dbf
// and read back by Perl's XBase), the company's globals with the articles
// table VLART as file 1 (tags CODIGO and NOMBRE), and the making of an index.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "tests/CompanyGlobals.h"
#include "tests/RunCommand.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace articles {

// What is missing of the independent writer and reader; empty when both are there.
inline std::string MissingTools() {
    int st = -1;
    RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
    if (st != 0) return "python3-dbf missing";
    if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) return "Perl XBase not installed";
    return std::string();
}

// A new folder /tmp/<Prefix>XXXXXX holding D/DATOS and its Subfolders, made
// the drive D:; its path.
inline std::string MakeDrive(const std::string& Prefix, const std::vector<std::string>& Subfolders = {}) {
    std::string tmpl = "/tmp/" + Prefix + "XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    const std::string root = made ? made : "";
    if (root.empty()) return root;
    ForceDirectories(root + "/D/DATOS");
    for (const std::string& s : Subfolders) ForceDirectories(root + "/D/DATOS/" + s);
    SetDriveFolder('D', root + "/D");
    return root;
}

// The connections closed, the drive gone and the folder removed.
inline void DropDrive(const std::string& Root) {
    if (Root.empty()) return;
    FreeDataConnections();
    SetDriveFolder('D', "");
    (void)std::system(("rm -rf '" + Root + "'").c_str());
}

// Fresh globals: company 01 of VL in D:\DATOS\, files 0 to 20 named F0 ...
// but file 1, the articles VLART with its tags CODIGO and NOMBRE; file 21
// ends the list.
inline void SetGlobals() {
    InitZQ7GLOB();
    SetCompanyOnDriveD();
    auto& g = *ZQ7GLOB;
    g.Fitxers[1].Name = "VLART";
    g.Fitxers[1].Tags = std::string("CODIGO\0NOMBRE", 13);
    g.Fitxers[21].Name = "";
}

// The index Name.CDX over the table Name.DBF in D:\DATOS with Tags.
inline void MakeIndex(const std::string& Name, const std::vector<TZQ7TagNode>& Tags) {
    TZQ7Taula t(nullptr);
    t.SetSubdir("D:\\DATOS");
    t.SetTableName(Name + ".DBF");
    t.SetExclusive(true);
    t.OpenWithRetry();
    t.TagDefinitions = Tags;
    CreateIndexFile(&t, Name + ".CDX");
    t.Close();
}

// The articles' own index: TAG1 on CODIGO, TAG2 on NOMBRE.
inline void MakeArticlesIndex() {
    MakeIndex("VLART01", {{"TAG1", "CODIGO", "", false, false}, {"TAG2", "NOMBRE", "", false, false}});
}

}  // namespace articles
