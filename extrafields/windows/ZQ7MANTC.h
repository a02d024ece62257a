// extrafields/windows/ZQ7MANTC.h: the extra-field configuration window. The
// user names the extra fields of one data file with their type, length and
// decimals; on OK the data file is rebuilt with them (RestructureTable) and
// the stored layout of its extra-field pages is cleaned or deleted.
#pragma once

#include <string>
#include <vector>

#include "core/windows/ZQ7MANTG.h"
#include "extrafields/ExtraFieldRestructure.h"

class TLabel;
class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoDEL;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7BotoFIN;
class TZQ7BotoINI;
class TZQ7BotoINS;
class TZQ7BotoSalir;
class TZQ7SGrid;
class TMantcGrid;

class TTZQ7MANTC : public TZQ7MantGF {
public:
    // FileNumber: the file's entry; SecondFile (0: none) receives the same
    // extra fields; ShowSecond puts its title in the caption.
    TTZQ7MANTC(TComponent* Owner, int FileNumber, int SecondFile = 0, bool ShowSecond = false);
    ~TTZQ7MANTC() override;

    TZQ7Bevel* Requadre;
    TLabel* Titol;
    TZQ7SGrid* Camps;
    TZQ7BotoF1* BotoF1;
    TZQ7BotoF3* BotoF3;
    TZQ7BotoINS* BotoINS;
    TZQ7BotoDEL* BotoDEL;
    TZQ7BotoINI* BotoINI;
    TZQ7BotoFIN* BotoFIN;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Sortir;

    int FileNumber() const { return file_; }
    // 0 names, 1 types, 3 lengths, 4 decimals, 5 browsing.
    int State() const { return state_; }
    void SetButtonState(int State);
    // The grid's rows with a name, as the restructuring takes them.
    std::vector<TExtraFieldRow> GridRows() const;
    // Set when the last OK restructured the file.
    bool Restructured = false;

    void LoadFieldGrid();
    void BotoINIClick();
    void BotoFINClick();
    void BotoF3Click();
    void BotoDELClick();
    void AceptarClick();
    void FormResize();

    bool CampsPreValida();
    bool CampsValida(std::string& Text);
    bool CampsValidaLinea(uint16_t& Column);

    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    friend class TMantcGrid;
    void cellSelected(int ACol);
    void message(int Text);
    bool restructure(bool ByPosition);
    int file_, second_;
    bool showSecond_;
    bool memoAllowed_;
    int state_ = 5;
    std::vector<TExtraFieldRow> previous_;
    bool resizing_ = false;
};

// Runs the window modally for FileNumber; mrOk when the file was rebuilt,
// mrYes when every extra field was removed, else mrCancel.
TModalResult RunExtraFieldConfiguration(int FileNumber, int SecondFile = 0, bool ShowSecond = false);
