// listing/ListingFile.h: a listing definition as an IFR file of its own
// (export and import of the designer): the plain component stream.
#pragma once

#include <memory>
#include <string>

class TInforme;

// Writes the report's stream into Path (replaced when it exists); the
// sections are laid out again afterwards.
void ExportListingFile(TInforme& Report, const std::string& Path);
// Reads and checks Path into a new report for the designer; raises (and
// gives nothing) when the file cannot be read or is no listing definition.
std::unique_ptr<TInforme> ImportListingFile(const std::string& Path);
