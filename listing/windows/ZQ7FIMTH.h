// listing/windows/ZQ7FIMTH.h: the print jobs window ("Listados en Curso"):
// the running background listing job and those waiting, where a waiting job
// can be discarded; and the tray icon that opens it while jobs are queued.
#pragma once

#include "platform/ui/windows/Forms.h"

class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoDEL;
class TZQ7SGrid;

class TZQ7FIMTH : public TForm {
public:
    explicit TZQ7FIMTH(TComponent* Owner);
    ~TZQ7FIMTH() override;
    TZQ7Bevel* Requadre;
    TZQ7SGrid* Lista;
    TZQ7BotoAceptar* OK = nullptr;
    TZQ7BotoDEL* DEL = nullptr;
    // Refills the grid from PrintJobQueue: row n is the job at position n - 1.
    void RefreshJobList();
    // The tray icon was clicked: the window opens modally when hidden.
    void TrayIconMessage();
    void FormActivate();
    void FormKeyDown(uint16_t& Key);
    // DEL only for a waiting job (row 2 and below).
    void ListaSelectCell(int ARow);
    void ZQ7BotoDELClick();

private:
    bool activated_ = false;
};

// The one jobs window of the program (made on first use, freed at the end).
TZQ7FIMTH* PrintJobsWindow();
void FreePrintJobsWindow();
// Installs the jobs window, the tray icon and the messages of the job runner.
void InstallPrintJobsWindow();
// Whether the desktop has a notification area for the jobs' icon (Qt's
// answer); without one a small window with a menu entry stands in.
extern bool (*PrintJobsTrayAvailable)();
