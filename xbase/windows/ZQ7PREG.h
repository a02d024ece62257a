// What a prompt control asks for (an article, a client, a section ...): its
// master table, code and description fields, the code edit's shape, how a
// typed code is looked up and how the code lookup is asked for it. The
// composite control on a window stands on these.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windows/Controls.h"

class TBuscar;
class TDataSource;
class TZQ7Taula;

enum TTipusDades {
    tdArticle, tdPreClient, tdClient, tdProveidor, tdSeccio, tdDepartament, tdVenedor, tdUsuari, tdZQ7Usuari,
    tdArticleDesc, tdPreClientDesc, tdClientDesc, tdProveidorDesc, tdSeccioDesc, tdVenedorDesc, tdUsuariDesc
};

bool IsDescriptionKind(TTipusDades Kind);

// The kinds a product does not have: NORBELA asks for clients instead of
// articles, sections and departments; the user kinds exist only for NORBELA
// and MUNDAR.
TTipusDades RemapPromptKind(TTipusDades Kind, const std::string& ProgramName);

struct TPromptKindShape {
    std::string MasterTable;      // "WBART" ... ("PDUSP" for the users of MUNDAR and NORBELA)
    std::string CodeField;        // searched under "TAG1"; empty for departments and description kinds
    std::string DescriptionField; // shown beside the code; empty for description kinds
    std::string SearchedField;    // description kinds: searched under "TAG2"
    bool TextEdit = false;        // else the numeric edit
    int Length = 0;
    bool UpperCase = false;
    bool ShowsDescription = true;
};
TPromptKindShape PromptKindShape(TTipusDades Kind, bool NomesPositius);

// A numeric code beyond the edit's (Length - 1) nines for the kinds numbered
// freely (pre-clients, clients, suppliers, users) without NomesPositius.
bool PromptCodeOutOfRange(TTipusDades Kind, bool NomesPositius, int Length, const std::string& Text);

// Looks Code up in the master table (Second: the article alternate codes);
// an article found by another of its codes gets its article code in Code.
bool FindPromptCode(TTipusDades Kind, TZQ7Taula& Master, TZQ7Taula* Second, std::string& Code);

// The description beside Code: empty for an empty code, the section of a
// department, else the description field of the master table's current
// record. Description kinds keep Current.
std::string PromptDescription(TTipusDades Kind, TZQ7Taula& Master, const std::string& Code,
                              const std::string& Current);

// Fills the code lookup's request for Code and selects the master table's
// index; OldData: the company's data predate version "03.D".
void PreparePromptLookup(TTipusDades Kind, TBuscar& Lookup, TDataSource* Source, TZQ7Taula& Master,
                         const std::string& Code, bool OldData);

// The code the prompt takes from the master table's record after the lookup.
std::string PromptCodeFromRecord(TTipusDades Kind, TZQ7Taula& Master);

// The ten departments, code and section name, of the sections table that
// Sections holds open: section "  0" for 0, n followed by "00" for the rest.
struct TDepartment {
    std::string Code, Name;
};
std::vector<TDepartment> ListDepartments(TZQ7Taula& Sections);

// Fills the department search grid (Phase 1) from the sections table.
class TZQ7BUSGRF;
void DepartmentSearchGridSetUp(TObject* Owner, TZQ7BUSGRF* Form, uint8_t Phase);

// Where the focus is while a prompt's code is validated.
enum TPromptFocus {
    pfNone,          // no control has the focus
    pfOther,         // another control
    pfGridFixes,     // the control named "GridFixes"
    pfClosingClass,  // a control of the class the program marks as closing the window
    pfExitButton,    // an exit button
};

struct TPromptValidation {
    bool Accept = false;
    bool CloseOwner = false;   // the owner window is closed
    bool OpenLookup = false;   // the prompt takes the focus and shows its lookup
    bool ClearEdit = false;    // the edit is emptied
    bool SetDescription = false;
    std::string Text;          // what the edit holds afterwards
    std::string Description;   // with SetDescription
};

// Validates the code Text of a prompt on leaving its edit. CanFocus: the
// prompt can take the focus.
TPromptValidation ValidatePromptCode(TTipusDades Kind, bool NomesPositius, bool AceptaTots, int Length,
                                     const std::string& Text, TZQ7Taula& Master, TZQ7Taula* Second,
                                     TPromptFocus Focus, bool CanFocus);

// ---- The prompt control ------------------------------------------------------

class TZQ7Edit;
class TZQ7Descripcio;

// The code edit with the description of the record it names beside it.
// Leaving the edit validates the code against the master table (a code not
// found keeps the user in the field and opens the code lookup); F3 opens the
// lookup and writes the chosen code and description back.
// Departments are chosen from the search grid of the ten sections named
// by a digit. On a listing request window the edit turns the window's F3
// on and off and tells the listing window it came from (1438 entering,
// 1439 leaving).
class TWbPreg : public TCustomControl {
public:
    explicit TWbPreg(TComponent* Owner);
    ~TWbPreg() override;
    bool AceptaTots = false;
    bool MostraCondicions = true;
    bool NomesPositius() const { return nomesPositius_; }
    void SetNomesPositius(bool Value);
    TTipusDades TipusDades() const { return tipus_; }
    void SetTipusDades(TTipusDades Value);
    void SetEnabled(bool Value) override;

    TZQ7Edit* ActiveEdit() const { return active_; }
    TZQ7Edit* TextEdit() const { return textEdit_; }
    TZQ7Edit* NumericEdit() const { return numericEdit_; }
    TZQ7Descripcio* Description() const { return description_; }
    TZQ7Taula* Master() const { return master_; }
    TDataSource* Source() const { return source_; }

    // The F3 routine of the edits.
    void ShowLookup();

    // The class name of the controls whose focus closes the window when a
    // code is left unfound or empty (the program sets it; empty: none).
    static std::string ClosingClassName;

protected:
    void DoEnter() override;

private:
    bool Validate(std::string& Text);
    void ShowDescription();
    void EditEnter();
    void EditExit();
    TPromptFocus FocusKind() const;
    void OpenMaster(TTipusDades Kind);
    void ShowDepartments();
    TZQ7Edit* active_ = nullptr;
    TZQ7Edit* textEdit_ = nullptr;
    TZQ7Edit* numericEdit_ = nullptr;
    TZQ7Descripcio* description_ = nullptr;
    TZQ7Taula* master_ = nullptr;
    TDataSource* source_ = nullptr;
    TZQ7Taula* second_ = nullptr;
    bool nomesPositius_ = false;
    TTipusDades tipus_ = tdArticle;
};
