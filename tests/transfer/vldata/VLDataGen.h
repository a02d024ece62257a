// tests/transfer/vldata/VLDataGen.h: writes a complete payroll data folder of
// the older series (every table the payroll transfer reads, each with its CDX
// tag TAG1 and, where it has memos, its FPT file) through our own engine, for
// the transfer tests, the benchmark and manual runs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct TVLDataSizes {
    int Agreements = 3;
    int LevelsPerAgreement = 4;
    int Employers = 3;
    int Workers = 14;            // records of the older VLTRA (variants included)
    int SalaryRows = 60;         // records of the older VLSAL
    int SettlementLines = 90;    // records of the older VLLBC

    static TVLDataSizes Small();
    // About 2,000 workers, 30,000 salary rows, 100,000 settlement lines.
    static TVLDataSizes Realistic();
};

enum class TVLDataVariant {
    Clean,    // consistent data: the transfer records no warning
    Faulted,  // planted faults: each of the warnings 20000-20016 (not 20006) once
};

struct TVLDataOptions {
    std::string Folder;    // native folder, created when missing; the tables land in it
    std::string Company = "01";   // the files take its two-digit form: VLEMP01 for "1" or "01"
    int Exercise = 2018;
    TVLDataSizes Sizes = TVLDataSizes::Small();
    TVLDataVariant Variant = TVLDataVariant::Clean;
    // User's extra fields after I_VERDAT in VLINI and after COMENTARIO in VLEMP.
    bool ExtraFields = true;
    // Also an empty table for every payroll table of the schema the transfer
    // does not read: a company as complete as the program's own.
    bool AllTables = false;
    // The master company a new company is copied from: every table empty
    // but the settings table, whose one record is blank.
    bool Empty = false;
    // "18.E" unless a test wants another data version.
    std::string DataVersion = "18.E";
};

// One warning a faulted folder must give: its text number and the arguments
// after the company code, as text, in the order of the text's placeholders.
struct TVLPlantedWarning {
    int Text = 0;
    std::vector<std::string> Args;
};

struct TVLDataSummary {
    std::map<std::string, int64_t> Records;    // physical records per base name (deleted ones included)
    int64_t TotalRecords = 0;
    std::vector<TVLPlantedWarning> Warnings;   // empty for the clean variant
};

// The base names of the tables written, in the order the transfer reads them.
const std::vector<std::string>& VLOldTableNames();

// Writes every table of one company into Options.Folder, replacing tables of
// the same names. Raises std::runtime_error when the engine refuses a table.
TVLDataSummary WriteVLDataFolder(const TVLDataOptions& Options);
