// listing/ZQ7EMPL2.h: the available companies listing ("Lista de Empresas
// Disponibles"), which the company window opens with F4: the companies of the
// current data folder the user may open, with names and exercises, by number
// or by name.
#pragma once

#include <memory>
#include <string>

#include "listing/CINFORME.h"
#include "platform/ui/windows/Forms.h"

class TLlistaAliases;
class TZQ7BotoImprimir;
class TZQ7BotoSalir;
class TZQ7EtiquetaText;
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

class TZQ7Empl2F : public TForm {
public:
    explicit TZQ7Empl2F(TComponent* Owner);
    TZQ7EtiquetaText* Titol;
    TZQ7Marc* MarcOrden;
    TZQ7RadioGroup* orden;
    TZQ7BotoImprimir* Imprimir;
    TZQ7BotoSalir* Sortir;
    // 0 by numbers, 1 by names (the caller's initial choice).
    int Order = 0;
    void FormShow();
    // Runs the listing to the user's printer with the chosen order.
    void BotonsIdentificaLListat();
};

// Installs the window as the company window's F4 list.
void InstallAvailableCompaniesWindow();
