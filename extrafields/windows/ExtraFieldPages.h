// extrafields/ExtraFieldPages.h: a data-entry window's extra-field pages at
// run time: the definition for the window (stored layout or default layout)
// and the controls of one page on its scroll box, bound to the extra fields.
#pragma once

#include <string>
#include <vector>

#include "extrafields/ZQ7MANTX0.h"
#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/windows/Controls.h"

class TComponent;
class TDataSource;
class TScrollBox;
class TWinControl;
class TZQ7ComboBox;

// The older definition under the names the windows use.
using tZQ6CExtra_Definicio = TOldExtraDefinition;
using tCExtra_ScrollBox = TOldExtraPage;

// The added fields of the file (the field definitions after its own ones).
std::vector<TAddedField> AddedFieldsOfFile(int FileNumber);
// The first added field named Name (case-sensitive): its edit kind, size and decimals.
bool FindAddedField(int FileNumber, const std::string& Name, int& Kind, int& Size, int& Decimals);

void ClearExtraFieldDefinition(TOldExtraDefinition& Definition);
// Three empty pages, captioned with language text 222.
void CreateDefaultExtraFieldPages(TOldExtraDefinition& Definition);
// Fills Definition for the file: the stored layout "C_EXTRA_" + short name of
// the settings table (file 20), else three pages with the default layout.
// Window is the definition's owner (its name matters for BXASMFF, YRASMFF).
void SetUpExtraFieldPages(int FileNumber, const TComponent* Window, TOldExtraDefinition& Definition, bool& Found);

// Replaces the controls of Box by those of Page. Source is the maintenance
// window's data source: its controls are bound to the fields through it (none:
// plain controls named "CAMP_AFEGIT_" + field). Editors and memos of fields
// that are not added fields of the file get no control. Owner owns the controls.
void CreateExtraFieldControls(TScrollBox* Box, const TOldExtraPage& Page, const TOldExtraDefinition& Definition,
                              TDataSource* Source);
// Each label and frame caption of Container without "&" gets an accelerator
// letter not yet used there.
void AssignLabelAccelerators(TWinControl* Container);
// Tab order of Container's controls by row and column (a frame's controls
// after the frame's place); First and Last are the first and last edit or
// combo box (no Last when a memo ends the order). Both get ManualIntroRetro.
void ArrangeExtraFieldTabOrder(TWinControl* Container, TWinControl*& First, TWinControl*& Last);
// Whether Value may be stored in FieldName: the first editor of the field with
// a value list decides (exact, case-sensitive); otherwise any value.
bool ExtraFieldValueAllowed(const TOldExtraDefinition& Definition, const std::string& FieldName,
                            const std::string& Value);
// The values (before each #1) and the texts (before each #2) of List into the
// combo box: a data combo's ItemsFitxer, a plain one's stored values; an item
// with an empty text is left out. The box's width fits the longest text.
void FillComboFromValueList(TZQ7ComboBox* Box, const std::string& List);

// ---- the designer's copies ---------------------------------------------------------

// The design copy of a frame: its outline and caption drawn over what lies
// below it, so the fields inside stay in sight.
class tCExtraMarc : public TCustomControl {
public:
    explicit tCExtraMarc(TComponent* Owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    TColor FrameColour = 0x004080;
    TColor HighlightColour = 0x00CAE4FF;

protected:
    void Paint() override;

private:
    std::string caption_;
};

// The design copy of an editor with allowed values: a field with the
// drop-down button that holds the stored values and their texts.
class tcExtraComboBox : public TZQ7Edit {
public:
    explicit tcExtraComboBox(TComponent* Owner);
    std::vector<std::string> Values, Texts;
};
void FillComboFromValueList(tcExtraComboBox* Box, const std::string& List);

// The controls made for one item: its control and its own label (null when none).
struct TExtraItemControls {
    TControl* Control = nullptr;
    TControl* Label = nullptr;
};
// The designer's page: replaces the controls of Box by the design copies of
// Page's items (free labels and field labels TStaticText, fields TZQ7Edit or
// tcExtraComboBox without caret in the field background, memos TZQ7Memo,
// frames tCExtraMarc, all with the hand-point cursor, nothing bound to data)
// and answers them item by item. An item whose field is no added field of the
// file gets none and loses HasControl, so the layout is stored without it.
std::vector<TExtraItemControls> CreateExtraFieldDesignControls(TScrollBox* Box, TOldExtraPage& Page,
                                                               const TOldExtraDefinition& Definition);
