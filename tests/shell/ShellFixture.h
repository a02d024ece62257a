#pragma once
// Drive C in a fresh temporary folder (no drive G), the payroll product VL
// (VELMORA) with its data root C:\KORVO\, the data connections open, and
// message boxes that answer OK and are recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7USUAR.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqshXXXXXX";
        root_ = mkdtemp(tmpl);
        ForceDirectories(root_ + "/C/KORVO/DATOS");
        ForceDirectories(root_ + "/tmp");
        SetDriveFolder('C', root_ + "/C");
        SetDriveFolder('G', root_ + "/noG");
        const char* old = std::getenv("TMPDIR");
        hadTmp_ = old != nullptr;
        oldTmp_ = old ? old : "";
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        InitZQ7GLOB();
        auto& g = *ZQ7GLOB;
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        g.ProgramName = "VELMORA";
        g.SetDataRoot("C:\\KORVO\\");
        g.DataFolder = "C:\\KORVO\\DATOS\\";
        OpenDataConnections();
        InstallTableTools();
        DefineUsersFile();
        InstallUserSessionServices();
        ProgramEnding = false;
        SessionHooks = TZQ7SessionHooks();
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(Text);
            return 1;
        };
    }
    void TearDown() override {
        EndUserSession();
        SessionHooks = TZQ7SessionHooks();
        MessageBoxHandler = nullptr;
        StoreUserProgramDate = nullptr;
        FreeDataConnections();
        ConnectionMode = 0;
        DoneZQ7GLOB();
        SetDriveFolder('C', "");
        SetDriveFolder('G', "");
        if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }

    std::string Native(const std::string& Relative) const { return root_ + "/" + Relative; }

    // The older scramble as the older programs wrote it: printable ASCII
    // turned half way round its 94 characters.
    static std::string Rot47(const std::string& S) {
        std::string r = S;
        for (char& c : r)
            if (c >= 33 && c <= 126) c = static_cast<char>(33 + (c - 33 + 47) % 94);
        return r;
    }

    // python3-dbf, the independent reader and writer of the users table.
    static bool HavePythonDbf() { return std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") == 0; }
    static std::string Python(const std::string& Script, int* Status = nullptr) {
        const std::string file = std::string(std::getenv("TMPDIR")) + "/script.py";
        FILE* f = std::fopen(file.c_str(), "w");
        std::fputs(Script.c_str(), f);
        std::fclose(f);
        int st = 0;
        std::string out = RunCmd("/usr/bin/python3 " + file + " 2>&1", &st);
        if (Status) *Status = st;
        return out;
    }

    // Adds a user with a password to the users table of the data root.
    void AddUser(const std::string& Letter, const std::string& Name, const std::string& Password,
                 const std::string& Company = "  ") {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        t.Append();
        t.FieldByName("U_CODIGO")->SetAsString(Letter);
        t.FieldByName("U_NOMBRE")->SetAsString(Name);
        t.FieldByName("U_CLAVE")->SetAsString(StoredPassword(Password));
        t.FieldByName("U_SUBDAT")->SetAsString("\\KORVO\\DATOS\\");
        t.FieldByName("U_EMPRESA")->SetAsString(Company);
        t.FieldByName("U_IDPROG")->SetAsString("01");
        t.Post();
        t.Close();
    }

    // The supervisor X, the table's first user, given Password.
    void SetSupervisorPassword(const std::string& Password) {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        t.Edit();
        t.FieldByName("U_CLAVE")->SetAsString(StoredPassword(Password));
        t.Post();
        t.Close();
    }

    // The command line the program reads, its name first.
    static void SetArguments(std::vector<std::string> Args) {
        std::vector<char*> argv;
        for (std::string& a : Args) argv.push_back(a.data());
        SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    }

    std::string root_, oldTmp_;
    bool hadTmp_ = false;
    std::vector<std::string> messages_;
};
