// transfer/TRCFG.h: the markers of the common data of a data root and the
// choice of which common data the next company moves again.
//
// Each common table of a data root is moved once: its marker, the empty file
// data root + prefix + table name + ".ZQ8", says that its rows are in. The
// prefix is the product code or table prefix the caller gives (empty for
// tables of all products). Markers live on the data server in client/server
// mode.
#pragma once

#include <string>

class TSqlConnection;

// True when the table's marker is absent: the table is emptied on Connection
// and the caller moves it now. The marker is NOT written here: the caller
// writes it with CommonTableDone once the rows are in, so a table whose copy
// failed is moved again by the next company. An SQL error raises.
bool CommonTablePending(const std::string& Prefix, const std::string& Folder, const std::string& TableName,
                        TSqlConnection& Connection);
// Writes the marker Folder + Prefix + TableName + ".ZQ8" once the table's
// rows are in. Errors are ignored.
void CommonTableDone(const std::string& Prefix, const std::string& Folder, const std::string& TableName);

// The marker of the data root (ZQ7GLOB's) is absent.
bool CommonDataMarkerAbsent(const std::string& Prefix, const std::string& TableName);
// Ticked deletes the marker of the data root (the table is moved again);
// not ticked writes it. Errors are ignored.
void SetCommonDataMarker(const std::string& Prefix, bool Ticked, const std::string& TableName);

// The common images of the data folder are marked by files program code +
// anything + ".ZQ8" in its "IMG\" folder: true when there is none.
bool CommonImageMarkersAbsent();

// The boxes of the configuration window (TTRCFGF): a ticked box moves that
// common data again with the next company.
class TTRCFGChoices {
public:
    bool cUsuariosyTerminales = false;     // table prefix + USUARIOS
    bool cAcesoOperaciones = false;        // table prefix + ACCESOS
    bool cListasInformesFormatos = false;  // program code + DOCUMENTOS
    bool cImagenesyAnexosComunes = false;  // the image markers of the data folder
    bool Macros = false;                   // table prefix + MACROS
    bool cGruposEnviosEnSerie = false;     // table prefix + CORRESPGES

    // FormCreate: each box ticked when its markers are absent.
    void ReadMarkers();
    // AceptarClick: deletes the markers of the ticked boxes and writes those
    // of the unticked ones; an unticked images box changes nothing.
    void Apply() const;
};
