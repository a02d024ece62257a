// transfer/TRTRARRun.cpp: the transfer window's run of the chosen companies.
#include <unistd.h>

#include <cctype>
#include <exception>
#include <fstream>
#include <optional>
#include <vector>

#include "core/Stdutils.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriver.h"
#include "transfer/TRComu.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string Txt(int Number) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    return idioma ? idioma->Text(Number) : std::string();
}

std::string Fmt(int Number, std::initializer_list<Variant> Args) {
    try {
        return FormatWithArgs(Txt(Number), Args);
    } catch (const std::exception&) {
        // A translated text whose arguments do not fit still says something.
        return Txt(Number);
    }
}

// A numbered text with its Spanish wording when the catalogue lacks it.
std::string TxtOr(int Number, const char* Default) {
    std::string t = Txt(Number);
    return t.empty() ? std::string(Default) : t;
}

std::string FmtOr(int Number, const char* Default, std::initializer_list<Variant> Args) {
    try {
        return FormatWithArgs(TxtOr(Number, Default), Args);
    } catch (const std::exception&) {
        return TxtOr(Number, Default);
    }
}

// The catalogue's words first, the server's own detail after them.
std::string WithDetail(const std::string& Text, const std::string& Detail) {
    std::string d = TrimBoth(Detail);
    return d.empty() ? Text : Text + ": " + d;
}

std::string ServerOf(const std::string& ConnectionText) {
    return ConnectionText.substr(0, ConnectionText.find('\x01'));
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

std::string MessageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return std::string();
    }
}

// The run in progress is the active transfer window; the previous one comes
// back when it ends, whatever way it ends.
class TActiveWindowScope {
public:
    explicit TActiveWindowScope(TTRTRARView* Window) : previous_(ActiveTransferWindow) {
        ActiveTransferWindow = Window;
    }
    ~TActiveWindowScope() { ActiveTransferWindow = previous_; }

private:
    TTRTRARView* previous_;
};

}  // namespace

// ---- helpers ---------------------------------------------------------------------

int LastPos(const std::string& Sub, const std::string& S) {
    if (Sub.empty()) return 0;
    size_t p = S.rfind(Sub);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::string TransferStepCaption(int TextNumber) { return Txt(19039) + " " + Txt(TextNumber); }

std::string FailedStepCaption(const std::string& Caption) {
    size_t p = Caption.find('%');
    if (p == std::string::npos) return Caption;
    std::string c = Caption.substr(0, p);
    while (!c.empty() && std::isdigit(static_cast<unsigned char>(c.back()))) c.pop_back();
    return c;
}

std::string TransferDestinationText(const std::string& ConnectionText) {
    if (LowerCase(ConnectionText) == "localhost" || ConnectionText == "127.0.0.1") return Txt(19030);
    // Only the server: user and scrambled password follow the first #1.
    std::string server = ConnectionText.substr(0, ConnectionText.find('\x01'));
    return Fmt(19031, {server});
}

void WriteTransferResultFile(const std::string& FileName, bool Done, const std::string& Exercise,
                             const std::string& Company) {
    std::ofstream f(MapPath(FileName), std::ios::binary | std::ios::trunc);
    f << "EJERCICIO=" << (Done ? Exercise : std::string()) << "\r\n";
    f << "EMPRESA=" << (Done ? NormalizeTwoDigitCode(Company) : std::string()) << "\r\n";
}

void ReadCompanyInfo(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                     std::string& CompanyName, std::string& Exercise) {
    CompanyName.clear();
    Exercise.clear();
    {
        TZQ7Taula t(nullptr);
        t.SetSubdir(DataFolder);
        t.SetTableName(ProductCode + "INI" + NormalizeTwoDigitCode(Company));
        t.SetReadOnly(true);
        t.Open();
        CompanyName = t.FieldByName("I_EMPRESA")->AsString();
        if (TField* date = t.FindField("I_INI_EJER")) {
            int y = 0, m = 0, d = 0;
            DecodeDate(date->AsDateTime(), y, m, d);
            Exercise = IntToStr(y);
        } else if (TField* year = t.FindField("I_EJERCIC")) {
            Exercise = year->AsString();
        }
        t.Close();
    }
    if (!Exercise.empty()) Exercise = (Exercise + "0000").substr(0, 4);
}

// ---- the window ------------------------------------------------------------------

TTRTRARF::TTRTRARF(TTRTRARWindow& Window) : window_(Window) {
    Driver = TransferDriver();
    ConnectionText = TransferConnectionText();
    DriveLetter = TransferDriveLetter();
    ProgramCode = ZQ7GLOB->ProgramCode;
    HostProgramCode = ZQ7GLOB->HostProgramCode;
    RaiseTransferErrors = TransferOptions().RaiseTransferErrors;
    ResultFile = TransferOptions().ResultFile;
}

TTRTRARF::~TTRTRARF() {
    if (ActiveTransferWindow == this) ActiveTransferWindow = nullptr;
}

void TTRTRARF::Cancel() { window_.SetModalResult(trmrCancel); }

std::string TTRTRARF::StepCaption() const { return window_.StepCaption(); }
void TTRTRARF::SetStepCaption(const std::string& Caption) { window_.SetStepCaption(Caption); }
void TTRTRARF::ProcessMessages() { window_.ProcessMessages(); }
int TTRTRARF::ModalResult() const { return window_.ModalResult(); }
void TTRTRARF::SetWarningsRecorded(bool Value) { WarningsFlag = Value; }
bool TTRTRARF::WarningsRecorded() const { return WarningsFlag; }

std::string TTRTRARF::FailureText(std::exception_ptr Failure) const {
    std::string step = FailedStepCaption(window_.StepCaption());
    std::string message = MessageOf(Failure);
    // The server's or the step's own words go with the step.
    return message.empty() ? "Error " + step : "Error " + TrimRight(step) + ": " + message;
}

void TTRTRARF::ReportError(const std::string& Text) {
    LastError = Text;
    if (!SingleCompany) return;
    // Inside a company's run the boxes wait for its end, so that the last one
    // says what became of the database as well.
    if (deferErrors_) pendingErrors_.push_back(Text);
    else window_.ShowError(Text, Txt(19000));
}

void TTRTRARF::ShowPendingError() {
    std::vector<std::string> texts;
    texts.swap(pendingErrors_);
    if (!SingleCompany) return;
    for (const std::string& t : texts)
        if (!t.empty()) window_.ShowError(t, Txt(19000));
}

namespace {

// ---- the mark of a run in progress ------------------------------------------------
// A table of the new database, written when the database is made and removed
// when the company is kept: a database that still holds it was left by a run
// of this program that never ended, and only such a one is offered for
// dropping.

const char* const kRunMarkTable = "ZQ8TRASPASO";

struct TRunMark {
    std::string Host, Started;
};

void WriteRunMark(TSqlConnection& Connection, const std::string& ProgramCode) {
    Connection.ExecSQL(std::string("CREATE TABLE ") + kRunMarkTable +
                       " (ESTADO VARCHAR(20) NOT NULL, PROGRAMA VARCHAR(20), EQUIPO VARCHAR(64), PROCESO INTEGER,"
                       " INICIO VARCHAR(19))");
    std::string host = HostName().substr(0, 64);
    std::string started = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
    auto quoted = [](const std::string& t) { return "'" + StringReplace(t, "'", "''", TReplaceFlags{rfReplaceAll}) + "'"; };
    Connection.ExecSQL(std::string("INSERT INTO ") + kRunMarkTable +
                       " (ESTADO, PROGRAMA, EQUIPO, PROCESO, INICIO) VALUES ('EN CURSO', " + quoted("transvl " + ProgramCode) +
                       ", " + quoted(host) + ", " + IntToStr(static_cast<int>(::getpid())) + ", " + quoted(started) + ")");
}

bool ReadRunMark(TSqlConnection& Connection, TRunMark& Mark) {
    try {
        TSqlQuery q(Connection);
        q.SQL = std::string("SELECT ESTADO, EQUIPO, INICIO FROM ") + kRunMarkTable;
        q.Open();
        if (q.Eof() || TrimBoth(q.Field(0).AsString()) != "EN CURSO") return false;
        Mark.Host = TrimBoth(q.Field(1).AsString());
        Mark.Started = TrimBoth(q.Field(2).AsString());
        return true;
    } catch (const std::exception&) {
        // No such table: a database of someone else's, never offered.
        return false;
    }
}

void RemoveRunMark(TSqlConnection& Connection) { Connection.ExecSQL(std::string("DROP TABLE ") + kRunMarkTable); }

}  // namespace

void TTRTRARF::TransferIdle(bool& Done) {
    Done = true;
    TActiveWindowScope active(this);
    Moved.Clear();
    Errors.Clear();
    TransferWarnings = std::make_unique<TStringList>();
    TransferNotes = std::make_unique<TStringList>();
    SingleCompany = Companies.Count() == 1;

    for (int i = 0; i < Companies.Count() && window_.ModalResult() == trmrNone; ++i) {
        const std::string company = Companies[i];
        const std::string exercise = i < Exercises.Count() ? Exercises[i] : std::string();
        int refusal = 0;
        if (ProductCode == "KT" && ValInt(exercise) < 2016) refusal = 19011;
        else if (ProgramCode == "VL" && ValInt(exercise) < 2018) refusal = 19012;
        if (refusal) {
            if (SingleCompany) {
                window_.Hide();
                window_.ShowError(Txt(refusal), Txt(19000));
                window_.SetModalResult(trmrRetry);
            } else {
                Errors.Add(company + " " + Txt(refusal));
            }
            continue;
        }
        const bool moved = TransferOneCompany(ProductCode, TablePrefix, DataFolder, company);
        if (window_.ModalResult() == trmrCancel) {
            // The company the user cancelled is listed as such, with what
            // became of its database.
            std::string text = DatabaseCreated && DatabaseDropped
                                   ? FmtOr(19706, "Traspaso cancelado; la base de datos %s se ha borrado",
                                           {DatabaseLocation})
                                   : TxtOr(19707, "Traspaso cancelado");
            if (!LastError.empty()) text += ". " + LastError;
            Errors.Add(company + " " + text);
        } else if (moved) {
            Moved.Add(company);
        } else if (!LastError.empty()) {
            if (SingleCompany) window_.SetModalResult(trmrRetry);
            Errors.Add(company + " " + LastError);
        }
        // Without an error the company was dropped for its warnings: not
        // moved, and the warnings say why.
    }
    if (window_.ModalResult() == trmrNone) window_.SetModalResult(trmrOk);
    if (Companies.Count() > 1 || (ProductCode == "VL" && TransferWarnings->Count() >= 1) ||
        (TransferNotes && TransferNotes->Count() >= 1)) {
        window_.Hide();
        window_.ShowTransferResults(ProductCode, Moved, Errors, *TransferWarnings, *TransferNotes);
    }
    TransferWarnings.reset();
    TransferNotes.reset();
}

bool TTRTRARF::TransferOneCompany(const std::string& ProductCode, const std::string& TablePrefix,
                                  const std::string& DataFolder, const std::string& Company) {
    if (ProductCode == "KT") {
        try {
            TZQ7Taula t(nullptr);
            t.SetSubdir(DataFolder);
            t.SetTableName("KTINI" + NormalizeTwoDigitCode(Company));
            t.SetReadOnly(true);
            t.SetFilterText("RECNO()=1");
            t.SetFiltered(true);
            t.Open();
            int year = static_cast<int>(t.FieldByName("I_EJERCIC")->AsInteger());
            t.Close();
            if (year == 2016) ProcedureTableDefinitionsCallback = ProcedureTableDefinitions2016Callback;
            else if (year == 2017) ProcedureTableDefinitionsCallback = ProcedureTableDefinitions2017Callback;
            else if (year == 2018) ProcedureTableDefinitionsCallback = ProcedureTableDefinitions2018Callback;
            else ProcedureTableDefinitionsCallback = ProcedureTableDefinitionsOtherCallback;
        } catch (const std::exception&) {
            // An unreadable settings table is reported by the company's run.
        }
    }
    SecondPassBXRunning = false;
    bool result = TransferCompany(ProductCode, TablePrefix, DataFolder, Company);
    if (ProductCode == "BX" && SecondPassBX && window_.ModalResult() == trmrNone) {
        SecondPassBXRunning = true;
        TransferCompany(ProductCode, TablePrefix, DataFolder, Company);
        SecondPassBX = false;
        SecondPassBXRunning = false;
    }
    return result;
}

bool TTRTRARF::RunTableScripts(int Phase, TSqlConnection& Connection, const tZQ8DefTaules& Definitions) {
    for (const tZQ8DefTaula& definition : Definitions) {
        if (definition.Skip) continue;
        TSqlScript script(Connection);
        script.ContinueOnError = false;   // stop at the first error
        std::string text;
        try {
            Driver->BuildTableScript(definition, Phase, text);
            script.SetRoot(text);
            script.ExecuteAll();
        } catch (const std::exception& e) {
            ScriptError(script, e.what());
            return false;
        } catch (...) {
            ScriptError(script, std::string());
            return false;
        }
        if (script.TotalErrors > 0) {
            ScriptError(script, script.Errors.empty() ? std::string() : script.Errors.back());
            return false;
        }
    }
    return true;
}

void TTRTRARF::ScriptError(const TSqlScript& Script, const std::string& Message) {
    std::string text = Txt(19038);
    if (Message.find("SQL error code = -104") != std::string::npos) {
        // The detail is the message's last line. Our client joins the
        // server's lines with LF alone, others with CR LF.
        int position = LastPos("\r\n", Message);
        int after = position + 2;
        int lf = LastPos("\n", Message);
        if (lf > position + 1) after = lf + 1;
        std::string detail = TrimBoth(Copy(Message, after, 100));
        std::string first = Script.SQLScripts.empty() ? std::string() : TrimBoth(Script.SQLScripts[0].SQL);
        // The table's name after "CREATE TABLE ".
        std::string table = TrimBoth(Copy(first, 14, 5));
        text = Fmt(19042, {detail, table});
    }
    ReportError(text);
}

bool TTRTRARF::TransferCompany(const std::string& ProductCode, const std::string& TablePrefix,
                               const std::string& DataFolder, const std::string& Company) {
    TActiveWindowScope active(this);
    TUnreadableNumberWarnings numbers(Company);
    // Errors of a single company are shown once, at the end, whole.
    struct Deferred {
        TTRTRARF& run;
        explicit Deferred(TTRTRARF& r) : run(r) {
            run.deferErrors_ = true;
            run.pendingErrors_.clear();
        }
        ~Deferred() {
            run.deferErrors_ = false;
            try {
                run.ShowPendingError();
            } catch (...) {
                // a box that cannot be shown leaves the error in LastError
            }
        }
    } deferred(*this);
    bool ok = false;
    DatabaseDropped = false;
    DatabaseCreated = false;
    DatabaseLocation.clear();
    LastError.clear();

    window_.SetDescription(TTRPanel::Desti, TransferDestinationText(ConnectionText));
    window_.SetDescription(TTRPanel::Origen, "");
    window_.SetDescription(TTRPanel::NumEmp, "");
    window_.SetDescription(TTRPanel::NomEmpresa, "");
    window_.SetDescription(TTRPanel::Exercici, "");
    window_.SetStepCaption(Txt(19032));
    window_.ProcessMessages();

    std::string companyName, exercise;
    try {
        ReadCompanyInfo(ProductCode, DataFolder, Company, companyName, exercise);
    } catch (...) {
        ReportError(Fmt(19034, {Company, DataFolder}));
        return false;
    }
    window_.SetDescription(TTRPanel::NumEmp, Company);
    window_.SetDescription(TTRPanel::Exercici, exercise);
    window_.SetDescription(TTRPanel::NomEmpresa, companyName);
    window_.SetDescription(TTRPanel::Origen, DataFolder);
    if (exercise.empty()) {
        ReportError(Fmt(19035, {Company, DataFolder}));
        return false;
    }
    window_.SetStepCaption(Txt(19033));
    window_.ProcessMessages();

    const std::string dbCompany = SecondPassBXRunning ? IntToStr(ValInt(Company) + 9000) : Company;
    if (!Driver) {
        ReportError(Fmt(19037, {dbCompany, exercise}));
        return false;
    }
    DatabaseLocation = Driver->CompanyDatabaseLocation(ConnectionText, ProgramCode, exercise, dbCompany, DriveLetter);
    if (DatabaseLocation.empty()) DatabaseLocation = dbCompany + "/" + exercise;
    TSqlConnection connection;
    Driver->ConnectCompanyDatabase(ConnectionText, ProgramCode, exercise, dbCompany, DriveLetter, connection);
    using TState = tZQ8BD_Driver::TCompanyDatabaseState;
    TState state = Driver->CompanyDatabaseState;
    if (connection.Connected()) state = TState::Open;
    else if (!Driver->CompanyDatabaseMissing && state == TState::Missing) state = TState::Refused;
    const std::string reason = Driver->FailureReason;
    switch (state) {
    case TState::Missing:
        break;
    case TState::Open:
        // Someone's database, never touched; only one that a run of this
        // program left half made may go, and only when the user says so.
        if (!OfferToDropInterruptedDatabase(connection, exercise, dbCompany)) return false;
        break;
    case TState::LoginRefused:
        ReportError(WithDetail(FmtOr(19700, "El servidor %s ha rechazado el usuario o la contrase\xF1" "a",
                                     {ServerOf(ConnectionText)}),
                               reason));
        return false;
    case TState::Unreachable:
        ReportError(WithDetail(FmtOr(19701, "No se puede conectar con el servidor %s", {ServerOf(ConnectionText)}),
                               reason));
        return false;
    case TState::Refused:
        ReportError(WithDetail(FmtOr(19702, "No se puede abrir la base de datos de la empresa %s del ejercicio %s",
                                     {dbCompany, exercise}),
                               reason));
        return false;
    }

    bool created = false;
    bool driverRan = false;
    bool raising = false;   // the product's driver runs unguarded ("/ERROR")
    // Drops the database when this run created it and the company is not to
    // be kept; a database that existed, or that could not be made, stays.
    // A kept company loses the mark of a run in progress.
    auto finish = [&] {
        bool cancelled = window_.ModalResult() != trmrNone;
        if (created && ok && !cancelled && !WarningsFlag) {
            try {
                RemoveRunMark(connection);
            } catch (const std::exception& e) {
                // Kept with the mark, the next run would offer to drop a whole
                // company: it is not kept.
                ok = false;
                ReportError(WithDetail(FmtOr(19709,
                                             "No se ha podido quitar de la base de datos %s la marca del traspaso en "
                                             "curso",
                                             {DatabaseLocation}),
                                       e.what()));
            }
        }
        if (created && (!ok || cancelled || WarningsFlag)) {
            try {
                if (connection.Connected()) connection.Close();
            } catch (...) {
                // the drop below ends the attachment anyway
            }
            bool dropped = false;
            std::string trouble;
            try {
                dropped = Driver->DropCompanyDatabase(ConnectionText, ProgramCode, exercise, dbCompany, DriveLetter);
                if (!dropped) trouble = Driver->FailureReason;
            } catch (const std::exception& e) {
                trouble = e.what();
            }
            // Not kept either way. Only a drop that worked is called one; a
            // failed one leaves a half-filled database on the server, and
            // the company's error says which (its mark lets the next run
            // offer to drop it).
            DatabaseDropped = dropped;
            if (!dropped) {
                ok = false;
                std::string left = WithDetail(
                    FmtOr(19703,
                          "La base de datos %s no se ha podido borrar y sigue en el servidor; el pr\xF3ximo traspaso "
                          "de la empresa ofrecer\xE1 borrarla",
                          {DatabaseLocation}),
                    trouble);
                const std::string before = LastError;
                LastError = LastError.empty() ? left : LastError + ". " + left;
                // The box of the error it follows says it too.
                if (!pendingErrors_.empty() && pendingErrors_.back() == before) pendingErrors_.back() = LastError;
                else pendingErrors_.push_back(LastError);
            }
        }
        // Written after the drop decision, so that it names only a company
        // whose database is there.
        if (driverRan && !ResultFile.empty())
            WriteTransferResultFile(ResultFile, ok && !cancelled && !WarningsFlag, exercise, Company);
    };

    try {
        created = Driver->CreateCompanyDatabase(ConnectionText, ProgramCode, exercise, dbCompany, DriveLetter,
                                                connection);
        DatabaseCreated = created;
        if (!created) {
            ReportError(WithDetail(Fmt(19037, {dbCompany, exercise}), Driver->FailureReason));
        } else {
            WriteRunMark(connection, ProgramCode);
            tZQ8DefTaules definitions;
            if (!ProcedureTableDefinitionsCallback) {
                LastError = "Falta definir ProcedureTableDefinitionsCallback";
                window_.ShowMessage(LastError);
            } else if (!ProcedureAfegeixCampsExtraCallback) {
                ProcedureTableDefinitionsCallback(definitions, 0);
                LastError = "Falta definir ProcedureAfegeixCampsExtraCallback";
                window_.ShowMessage(LastError);
            } else {
                ProcedureTableDefinitionsCallback(definitions, 0);
                ProcedureAfegeixCampsExtraCallback(DataFolder, Company, definitions);
                ok = true;
            }
            if (ok) {
                if (ProductCode == "YR") {
                    bool first = RunTableScripts(1, connection, definitions);
                    bool second = RunTableScripts(2, connection, definitions);
                    ok = first && second;
                } else {
                    ok = RunTableScripts(3, connection, definitions);
                }
            }
            // the tables are all there: their columns are read once from here on
            std::optional<TKeptTableColumns> keptColumns;
            if (ok) keptColumns.emplace(connection);
            if (ok) {
                try {
                    if (HostProgramCode == "PD")
                        TransferCommonData(*this, "PD", "PD", DataFolder, Company, exercise, connection);
                    TransferCommonData(*this, ProductCode, TablePrefix, DataFolder, Company, exercise, connection);
                } catch (...) {
                    ok = false;
                    // A step that failed without saying why still leaves its message.
                    if (LastError.empty()) ReportError(FailureText(std::current_exception()));
                }
            }
            if (ok) {
                try {
                    TransferSharedTexts(*this);
                } catch (...) {
                    ok = false;
                    if (LastError.empty()) ReportError(FailureText(std::current_exception()));
                }
            }
            if (ok) {
                WarningsFlag = false;
                if (!ProcedureTransferCallback) {
                    ok = false;
                    LastError = "Falta definir ProcedureTransferCallback";
                    window_.ShowMessage(LastError);
                } else if (RaiseTransferErrors) {
                    driverRan = true;
                    raising = true;
                    ProcedureTransferCallback(*this, connection, ProductCode, DataFolder, Company);
                } else {
                    driverRan = true;
                    try {
                        ProcedureTransferCallback(*this, connection, ProductCode, DataFolder, Company);
                    } catch (...) {
                        ok = false;
                        ReportError(FailureText(std::current_exception()));
                    }
                }
            }
        }
    } catch (...) {
        ok = false;
        driverRan = false;
        if (raising) {
            // Only "/ERROR" lets an exception out of the run; the drop still happens.
            finish();
            throw;
        }
        // A hook that failed before the product's driver: the company failed.
        ReportError(FailureText(std::current_exception()));
        finish();
        return false;
    }
    finish();
    return ok && !(created && (window_.ModalResult() != trmrNone || WarningsFlag));
}

bool TTRTRARF::OfferToDropInterruptedDatabase(TSqlConnection& Connection, const std::string& Exercise,
                                              const std::string& DbCompany) {
    TRunMark mark;
    const bool marked = ReadRunMark(Connection, mark);
    const int users = marked ? Driver->CountDatabaseUsers(Connection, ProgramCode, ConnectionText, Exercise, DbCompany,
                                                          DriveLetter)
                             : 0;
    try {
        Connection.Close();
    } catch (...) {
        // the drop below, if any, ends the attachment anyway
    }
    if (!marked) {
        ReportError(Fmt(19036, {DbCompany, Exercise}));
        return false;
    }
    // Ours is one of the attachments; another one may be that run, still going.
    if (users > 1) {
        ReportError(FmtOr(19708, "La base de datos %s la est\xE1 llenando otro traspaso (%s, %s)",
                          {DatabaseLocation, mark.Host, mark.Started}));
        return false;
    }
    const std::string question =
        FmtOr(19704,
              "La base de datos %s qued\xF3 a medias en un traspaso interrumpido de este programa (%s, %s). "
              "\xBF" "Borrarla y traspasar de nuevo la empresa?",
              {DatabaseLocation, mark.Host, mark.Started});
    if (!window_.AskYesNo(question, Txt(19000))) {
        ReportError(FmtOr(19705, "La base de datos %s qued\xF3 a medias en un traspaso interrumpido; no se ha borrado",
                          {DatabaseLocation}));
        return false;
    }
    if (!Driver->DropCompanyDatabase(ConnectionText, ProgramCode, Exercise, DbCompany, DriveLetter)) {
        ReportError(WithDetail(FmtOr(19703, "La base de datos %s no se ha podido borrar y sigue en el servidor",
                                     {DatabaseLocation}),
                               Driver->FailureReason));
        return false;
    }
    return true;
}
