// "Actualización Módulos": the optional modules a feature needs and this
// workstation lacks, with the offer to install them.
#pragma once

#include "platform/ui/windows/Forms.h"
#include "shell/ZQ7ACT.h"

class TLabel;
class TPanel;
class TRichEdit;
class TZQ7Bevel;
class TZQ7BotoSalir;
class TZQ7BotoOkLlarg;

class TZQ7ACTF : public TForm {
public:
    explicit TZQ7ACTF(TComponent* Owner);
    TZQ7Bevel* Requadre;
    TLabel* Titol;
    TPanel* Panel1;
    TRichEdit* RichEd;
    TZQ7BotoSalir* BotoESC;
    TZQ7BotoOkLlarg* BotoProgramas;
    // Fills the texts and lays the window out for the missing modules.
    void Prepare(const TModulesRequest& Request);
};

// Makes EnsureModulesPresent ask through this window.
void InstallModulesWindow();
