// listing/ZQ7EMPL2.h: the available companies listing ("Lista de Empresas
// Disponibles"), which the company window opens with F4: the companies of the
// current data folder the user may open, with names and exercises, by number
// or by name.
#pragma once

#include <memory>
#include <string>

#include "listing/CINFORME.h"
#include "printing/windows/ZQ7LISR.h"

class TLlistaAliases;
class TZQ7Marc;
class TZQ7RadioGroup;
class TZQ7TaulaAmbTemporal;

// The listing's name for the running product: "YRCOML" for LUMERA,
// "ZQ7EJEL" for VELMORA and DRAVONE, "ZQ7EMPL" for the others.
std::string AvailableCompaniesListingName();

// The listing's data: M.PROGRAMA, the temporary table "ZQEMPL" (a first
// record holding only NUM_LANG 480, then one record per company the user may
// open, in the directory's order), ordered by name when Order is "1", and a
// hidden alias named like the product's company table when the list has none.
// 0 on success, 1 on failure.
int AddAvailableCompanies(TInforme& Report, TLlistaAliases& Aliases, const std::string& Order);
// The listing's next-record step: the default one, then (except for HQ and
// HJ) the company-table alias reopened on the current record's company.
bool PositionCompanyTable(TInforme& Report, TLlistaAliases& Aliases, TOperacioNext Mode);

class TZQ7Empl2F : public TTZQ7LISR {
public:
    explicit TZQ7Empl2F(TComponent* Owner);
    std::string ClassName() const override { return "TZQ7Empl2F"; }
    TZQ7Marc* MarcOrden;
    TZQ7RadioGroup* orden;
    // 0 by numbers, 1 by names (the caller's initial choice).
    int Order = 0;
    void FormShow();
    // Hands the listing with the chosen order to the print bar.
    void BotonsIdentificaLListat();
};

// Installs the window as the company window's F4 list.
void InstallAvailableCompaniesWindow();
