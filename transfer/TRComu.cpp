// transfer/TRComu.cpp: the order of the common data of a data root.
#include "transfer/TRComu.h"

#include <functional>
#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/sql/SqlConnection.h"
#include "sqldb/ZQ8BDDriver.h"
#include "transfer/TRCFG.h"
#include "transfer/TRDocuments.h"
#include "transfer/TRResultat.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRTRARF.h"

namespace {

// One common table: emptied and moved by Run in one transaction, then marked.
// A step that raises or is cancelled rolls back, so the table keeps its
// earlier rows. The marker is written only when the step ended without an
// error, a new warning or a cancel: the table moves again with the next
// company. False when the run must stop (Cancel).
bool RunCommonStep(TTRTRARF& Window, const std::string& MarkerCode, const std::string& TableName, int TextNumber,
                   TSqlConnection& Connection, const std::function<void()>& Run) {
    const std::string& root = ZQ7GLOB->DataRoot;
    Connection.StartTransaction();
    try {
        if (!CommonTablePending(MarkerCode, root, TableName, Connection)) {
            Connection.Commit();
            return true;
        }
        Window.SetStepCaption(TransferStepCaption(TextNumber));
        Window.ProcessMessages();
        const int warningsBefore = TransferWarningCount;
        Run();
        if (Window.ModalResult() != trmrNone) {
            // emptied and half refilled: back to what it held
            Connection.Rollback();
            return false;
        }
        Connection.Commit();
        if (TransferWarningCount == warningsBefore) CommonTableDone(MarkerCode, root, TableName);
        return true;
    } catch (...) {
        if (Connection.InTransaction()) Connection.Rollback();
        throw;
    }
}

// A common table the older series has nothing for: its rows are kept (the
// newer series installs them) and only its marker is written, once.
bool MarkCommonTable(TTRTRARF& Window, const std::string& MarkerCode, const std::string& TableName,
                     int TextNumber) {
    if (!CommonDataMarkerAbsent(MarkerCode, TableName)) return true;
    Window.SetStepCaption(TransferStepCaption(TextNumber));
    Window.ProcessMessages();
    if (Window.ModalResult() != trmrNone) return false;
    CommonTableDone(MarkerCode, ZQ7GLOB->DataRoot, TableName);
    return true;
}

bool OpenCommonDatabase(const TTransferServer& Server, const std::string& Code, TSqlConnection& Connection,
                        std::string& Failure) {
    if (!Server.Driver) {
        Failure = "no database driver";
        return false;
    }
    try {
        bool login = true;
        Server.Driver->OpenUsersDatabase(Server.ConnectionText, Code, Connection, login, true);
        if (!login) Failure = "login refused";
    } catch (const std::exception& e) {
        Failure = e.what();
    }
    if (!Connection.Connected() && Failure.empty()) Failure = "not connected";
    return Connection.Connected();
}

// The product's common database on a connection of its own; null (and a
// warning of the data root) when it does not open.
std::unique_ptr<TSqlConnection> OpenCommonDatabase(TTRTRARF& Window, const std::string& Code) {
    auto connection = std::make_unique<TSqlConnection>();
    std::string failure;
    if (OpenCommonDatabase(TTransferServer{Window.Driver, Window.ConnectionText}, Code, *connection, failure))
        return connection;
    AddTransferWarning("No se ha podido abrir la base de datos común " + Code + " de " + ZQ7GLOB->DataRoot + ": " +
                       failure);
    return nullptr;
}

}  // namespace

TTransferServer TransferServer;

bool OpenRunCommonDatabase(const std::string& Code, TSqlConnection& Connection, std::string& Failure) {
    return OpenCommonDatabase(TransferServer, Code, Connection, Failure);
}

void TransferCommonData(TTRTRARF& Window, const std::string& ProgramCode, const std::string& TablePrefix,
                        const std::string&, const std::string&, const std::string& Exercise, TSqlConnection&) {
    TransferServer = TTransferServer{Window.Driver, Window.ConnectionText};
    {
        auto connection = OpenCommonDatabase(Window, TablePrefix);
        if (connection) {
            TSqlConnection& c = *connection;
            const bool terminals = TablePrefix == "QF" || TablePrefix == "JX";
            if (!RunCommonStep(Window, TablePrefix, "USUARIOS", 469, c, [&] {
                    TransferUsers(TablePrefix, c);
                    if (terminals && Window.ModalResult() == trmrNone) TransferTerminalDevices(TablePrefix, c);
                }))
                return;
            // Without the product's operation tree no right can be converted:
            // the table keeps its rows instead of being emptied for nothing.
            if (CommonDataMarkerAbsent(TablePrefix, "ACCESOS") && OperationTreeOf(TablePrefix).empty()) {
                AddTransferWarning(TransferText(20141,
                                                "Los niveles de acceso de %s no se traspasan: el programa no da su "
                                                "\xE1rbol de operaciones; la tabla ACCESOS se conserva como estaba",
                                                {ZQ7GLOB->DataRoot + TablePrefix + "ACC"}));
            } else if (!RunCommonStep(Window, TablePrefix, "ACCESOS", 470, c,
                                      [&] { TransferAccessLevelsStep(TablePrefix, c); })) {
                return;
            }
            if (!RunCommonStep(Window, TablePrefix, "MACROS", 472, c, [&] { TransferMacros(TablePrefix, c); }))
                return;
            if (!RunCommonStep(Window, TablePrefix, "CORRESPGES", 475, c,
                               [&] { TransferCorrespondenceGroups(ProgramCode, c); }))
                return;
            if (!MarkCommonTable(Window, TablePrefix, "CONFIG", 473)) return;
            if ((ProgramCode == "WB" || ProgramCode == "PD") &&
                !MarkCommonTable(Window, TablePrefix, "CONFIGIMPORT", 474))
                return;
        }
    }
    auto connection = OpenCommonDatabase(Window, ProgramCode);
    if (!connection) return;
    TSqlConnection& c = *connection;
    RunCommonStep(Window, ProgramCode, "DOCUMENTOS", 476, c, [&] { TransferDocuments(ProgramCode, Exercise, c); });
}

void TransferSharedTexts(TTRTRARF& Window) {
    TSqlConnection connection;
    std::string failure;
    if (Window.Driver) {
        try {
            Window.Driver->OpenDocumentsDatabase(Window.ConnectionText, connection);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!connection.Connected()) {
        AddTransferWarning("No se ha podido abrir la base de datos de documentos de " + ZQ7GLOB->DataRoot +
                           (failure.empty() ? std::string() : ": " + failure));
        return;
    }
    // Nothing of the older series goes into either: their rows stay.
    if (!MarkCommonTable(Window, "", "CODPOST", 477)) return;
    MarkCommonTable(Window, "", "TEXTOS", 478);
}
