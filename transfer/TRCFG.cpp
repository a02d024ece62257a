// transfer/TRCFG.cpp
#include "transfer/TRCFG.h"

#include <fstream>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Every file service below asks for the data server; the services stay local
// when the program runs without one.
constexpr bool kOnServer = true;

// Plain joining of the parts, so Folder must already end in a separator: folder "D:\DATA\", prefix
// "AB" and table "MACROS" give "D:\DATA\ABMACROS.ZQ8". The tests, writes and deletes of the table
// markers all build their name here, which keeps them in agreement.
std::string MarkerName(const std::string& Folder, const std::string& Prefix, const std::string& TableName) {
    return Folder + Prefix + TableName + ".ZQ8";
}

void WriteMarker(const std::string& Marker) {
    try {
        if (ClientServerMode) {
            // In client/server mode the marker reaches the server as a copy of a local temporary
            // file, which is deleted afterwards. Without a temporary name no marker is written,
            // and the table still counts as pending.
            std::string local = ZQ1GetTempFileName("", false);
            if (local.empty()) return;
            ZQ1CopyFile(local, false, Marker, kOnServer);
            ZQ1DeleteFile(local, false);
        } else {
            // The unnamed stream creates or empties the file and closes it at the end of the
            // statement. A failed open raises nothing.
            std::ofstream(MapPath(Marker), std::ios::binary | std::ios::trunc);
        }
    } catch (...) {
        // A marker that cannot be written only means the table moves again.
    }
}

std::string ImageMarkerMask() { return ZQ7GLOB->DataFolder + "IMG\\" + ZQ7GLOB->ProgramCode + "*.ZQ8"; }

}  // namespace

bool CommonTablePending(const std::string& Prefix, const std::string& Folder, const std::string& TableName,
                        TSqlConnection& Connection) {
    if (ZQ1FileExists(MarkerName(Folder, Prefix, TableName), kOnServer)) return false;
    // Clears the rows a broken-off copy may have left, so that moving the table again does not
    // double them. The prefix is part of the marker's name only; the SQL takes TableName as it
    // stands.
    Connection.ExecSQL("DELETE FROM " + TableName);
    return true;
}

void CommonTableDone(const std::string& Prefix, const std::string& Folder, const std::string& TableName) {
    WriteMarker(MarkerName(Folder, Prefix, TableName));
}

bool CommonDataMarkerAbsent(const std::string& Prefix, const std::string& TableName) {
    return !ZQ1FileExists(MarkerName(ZQ7GLOB->DataRoot, Prefix, TableName), kOnServer);
}

void SetCommonDataMarker(const std::string& Prefix, bool Ticked, const std::string& TableName) {
    std::string marker = MarkerName(ZQ7GLOB->DataRoot, Prefix, TableName);
    if (Ticked) {
        try {
            ZQ1DeleteFile(marker, kOnServer);
        } catch (...) {
        }
    } else {
        WriteMarker(marker);
    }
}

bool CommonImageMarkersAbsent() {
    TZQ1SearchRec search;
    bool found = false;
    try {
        // ZQ1FindFirst gives 0 on a match. A search that raises counts as no match, so the
        // function then returns true.
        found = ZQ1FindFirst(ImageMarkerMask(), faAnyFile, search, kOnServer) == 0;
        ZQ1FindClose(search, kOnServer);
    } catch (...) {
        found = false;
    }
    return !found;
}

void TTRCFGChoices::ReadMarkers() {
    const std::string& prefix = ZQ7GLOB->TablePrefix;
    // Each prefix and table name pair here must be the same as in Apply, or a box would show the
    // state of one marker and change another.
    cUsuariosyTerminales = CommonDataMarkerAbsent(prefix, "USUARIOS");
    cAcesoOperaciones = CommonDataMarkerAbsent(prefix, "ACCESOS");
    cListasInformesFormatos = CommonDataMarkerAbsent(ZQ7GLOB->ProgramCode, "DOCUMENTOS");
    cImagenesyAnexosComunes = CommonImageMarkersAbsent();
    Macros = CommonDataMarkerAbsent(prefix, "MACROS");
    cGruposEnviosEnSerie = CommonDataMarkerAbsent(prefix, "CORRESPGES");
}

void TTRCFGChoices::Apply() const {
    const std::string& prefix = ZQ7GLOB->TablePrefix;
    SetCommonDataMarker(prefix, cUsuariosyTerminales, "USUARIOS");
    SetCommonDataMarker(prefix, cAcesoOperaciones, "ACCESOS");
    SetCommonDataMarker(ZQ7GLOB->ProgramCode, cListasInformesFormatos, "DOCUMENTOS");
    if (cImagenesyAnexosComunes) {
        try {
            // Uses the same mask as CommonImageMarkersAbsent, so once the files are gone the box
            // reads as ticked again.
            ZQ1DeleteMatchingFiles(ImageMarkerMask(), kOnServer);
        } catch (...) {
        }
    }
    SetCommonDataMarker(prefix, Macros, "MACROS");
    SetCommonDataMarker(prefix, cGruposEnviosEnSerie, "CORRESPGES");
}
