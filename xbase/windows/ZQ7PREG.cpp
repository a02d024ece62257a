/*
 * Asks for the code or description of a record, checks it against its master table and shows the
 * matching description. SetTipusDades comes first: it adapts the kind to the running program,
 * opens the tables and lays out one of two edits. When the edit validates, Validate passes its
 * text and the focus to ValidatePromptCode, which decides without touching the controls, and then
 * carries out the returned flags: clear, describe, close the form or open the lookup. The
 * functions share the master table's cursor: a search leaves it on the record from which the
 * description or the chosen code is read.
 */
#include "xbase/windows/ZQ7PREG.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Descr.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/windows/ZQ7BUSGR.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"

// Relies on the order of the enumeration: the description kinds must come after the code kinds,
// starting with tdArticleDesc.
bool IsDescriptionKind(TTipusDades Kind) { return Kind >= tdArticleDesc; }

// Replaces kinds by the client kinds according to the program. NORBELA does so for articles,
// sections and departments but keeps users; MUNDAR keeps every kind; any other program turns only
// the users into clients.
TTipusDades RemapPromptKind(TTipusDades Kind, const std::string& ProgramName) {
    if (ProgramName == "NORBELA") {
        if (Kind == tdArticle || Kind == tdSeccio || Kind == tdDepartament) return tdClient;
        if (Kind == tdArticleDesc || Kind == tdSeccioDesc) return tdClientDesc;
    } else if (ProgramName != "MUNDAR") {
        if (Kind == tdUsuari) return tdClient;
        if (Kind == tdUsuariDesc) return tdClientDesc;
    }
    return Kind;
}

namespace {

// An empty code marks a kind without a code field of its own: departments are read from the
// sections table and only have a description field there.
struct KindRow {
    const char* table;
    const char* code;
    const char* description;
};

// By the code kinds tdArticle .. tdZQ7Usuari; a description kind uses the row
// of its code kind.
const KindRow kRows[] = {
    {"WBART", "A_CODIGO", "A_DESCRIP"}, {"WBPCL", "C_NUMERO", "C_EMPRESA"}, {"WBCLI", "C_NUMERO", "C_EMPRESA"},
    {"WBPRO", "P_NUMERO", "P_EMPRESA"}, {"WBSEC", "S_NUMERO", "S_NOMBRE"},  {"WBSEC", "", "S_NOMBRE"},
    {"WBVEN", "V_NUMERO", "V_NOMBRE"},  {"PDUSP", "NUM_USUAR", "EMP_USUAR"}, {"ZQ7USU", "U_CODIGO", "U_NOMBRE"},
};

// The result is used as an index into kRows. A new description kind needs its own case here, since
// the default would return its own value, which lies beyond the rows.
TTipusDades CodeKindOf(TTipusDades Kind) {
    switch (Kind) {
        case tdArticleDesc: return tdArticle;
        case tdPreClientDesc: return tdPreClient;
        case tdClientDesc: return tdClient;
        case tdProveidorDesc: return tdProveidor;
        case tdSeccioDesc: return tdSeccio;
        case tdVenedorDesc: return tdVenedor;
        case tdUsuariDesc: return tdUsuari;
        default: return Kind;
    }
}

}  // namespace

// Describes how a kind is asked for, without opening any table. A description kind fills
// SearchedField and leaves CodeField unset; a code kind fills CodeField and DescriptionField
// instead, so callers must check the kind before using either.
TPromptKindShape PromptKindShape(TTipusDades Kind, bool NomesPositius) {
    const KindRow& row = kRows[CodeKindOf(Kind)];
    TPromptKindShape s;
    s.MasterTable = row.table;
    if (IsDescriptionKind(Kind)) {
        s.SearchedField = row.description;
        s.TextEdit = true;
        s.Length = 30;
        s.ShowsDescription = false;
        return s;
    }
    s.CodeField = row.code;
    s.DescriptionField = row.description;
    // The sixth position is for a minus sign; the kinds with codes of another size override the
    // length below.
    s.Length = NomesPositius ? 5 : 6;
    switch (Kind) {
        case tdArticle: s.TextEdit = true; s.Length = 13; s.UpperCase = true; break;
        case tdSeccio: s.Length = 3; break;
        case tdDepartament: s.Length = 1; break;
        case tdVenedor: s.Length = 2; break;
        case tdZQ7Usuari: s.TextEdit = true; s.Length = 1; s.UpperCase = true; break;
        default: break;
    }
    return s;
}

// Checks only the four kinds with signed numeric codes. One position of Length is kept for the
// sign: with Length 6 the loop builds 99999, so "100000" fits the edit but is out of range. Blank
// text is never out of range, nor is anything when only positive numbers are allowed.
bool PromptCodeOutOfRange(TTipusDades Kind, bool NomesPositius, int Length, const std::string& Text) {
    if (NomesPositius || Trim(Text).empty()) return false;
    if (Kind != tdPreClient && Kind != tdClient && Kind != tdProveidor && Kind != tdUsuari) return false;
    int64_t limit = 0;
    for (int i = 1; i < Length; ++i) limit = limit * 10 + 9;
    const int64_t value = ValInt(Trim(Text));
    return value < -limit || value > limit;
}

// Looks the code up and, for the kinds that search a table, leaves Master on the record found,
// where PromptDescription reads it. Code is passed by reference because an article search may
// replace it, which ValidatePromptCode then copies back.
bool FindPromptCode(TTipusDades Kind, TZQ7Taula& Master, TZQ7Taula* Second, std::string& Code) {
    const TPromptKindShape shape = PromptKindShape(Kind, false);
    switch (Kind) {
        case tdArticle:
            if (!Second) throw std::invalid_argument("FindPromptCode: articles need the alternate code table");
            return FindArticleCode(Code, Master, *Second, nullptr, 0);
        case tdPreClient: case tdClient: case tdProveidor: case tdUsuari:
            // The sign is dropped for the search, so "-25" and "25" both find the record with
            // number 25.
            return FindRecordByKey(&Master, "TAG1", {shape.CodeField},
                                   {IntToStr(std::llabs(static_cast<long long>(ValInt(Trim(Code)))))});
        case tdSeccio: case tdVenedor: case tdZQ7Usuari:
            return FindRecordByKey(&Master, "TAG1", {shape.CodeField}, {Code});
        // Only the digit is checked, 0 to 9, and Master is not moved; a department may therefore
        // be accepted although no section names it.
        case tdDepartament: {
            const std::string t = Trim(Code);
            if (t.empty()) return false;
            const int32_t n = ValInt(t);
            return n >= 0 && n <= 9;
        }
        default:
            // Description kinds search their text through the TAG2 index.
            return FindRecordByKey(&Master, "TAG2", {shape.SearchedField}, {Code});
    }
}

// For codes other than departments this reads the current record without searching, so Master must
// already stand on the right one. Blank codes give an empty description, and description kinds get
// Current back unchanged.
std::string PromptDescription(TTipusDades Kind, TZQ7Taula& Master, const std::string& Code,
                              const std::string& Current) {
    if (IsDescriptionKind(Kind)) return Current;
    const std::string code = Trim(Code);
    if (code.empty()) return {};
    if (Kind == tdDepartament) {
        // A department takes its name from the section that opens its hundred: "3" is searched as
        // "300", while "0" stays "0".
        const std::string key = code == "0" ? "0" : code + "00";
        if (!FindRecordByKey(&Master, "TAG1", {"S_NUMERO"}, {key})) return {};
        return Master.FieldByName("S_NOMBRE")->AsString();
    }
    return Master.FieldByName(PromptKindShape(Kind, false).DescriptionField)->AsString();
}

namespace {

std::string LookupDescriptionField(TTipusDades Kind, bool OldData) {
    switch (CodeKindOf(Kind)) {
        case tdArticle: return OldData ? "A_OBSERVAC" : "A_COMENTAR";
        case tdPreClient: return "C_COMENTAR";
        case tdClient: return OldData ? "C_OBSERVAC" : "C_COMENTAR";
        case tdProveidor: return OldData ? "P_OBSERVAC" : "P_COMENTAR";
        case tdVenedor: return OldData ? "V_OBSERVAC" : "V_COMENTAR";
        case tdUsuari: return "COMENTARI";
        default: return {};
    }
}

// Closed settings or a missing field count as no.
bool CompanySettingIsYes(const std::string& FieldName) {
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active()) return false;
    TField* f = settings->FindField(FieldName);
    return f && IsYesAnswer(f->AsString());
}

}  // namespace

// Sets up the lookup so that its starting column, the search text and the index of Master agree;
// changing one of them alone would search a column in another order. Departments are refused
// because ShowLookup sends them to their own grid.
void PreparePromptLookup(TTipusDades Kind, TBuscar& Lookup, TDataSource* Source, TZQ7Taula& Master,
                         const std::string& Code, bool OldData) {
    if (Kind == tdDepartament)
        throw std::invalid_argument("PreparePromptLookup: departments are chosen from the search grid");
    Lookup.InitialColumn = 0;
    Lookup.GridDataSource = nullptr;
    Lookup.DataSources[0] = Source;
    Lookup.AllowSecondKey = true;
    std::string index = "TAG1";
    switch (Kind) {
        case tdArticle: {
            // With this setting on, both the table's index and the tag of the code column become
            // TAG5, so returning to that column keeps the same order.
            const bool sizes = CompanySettingIsYes("I_TALL_COL");
            if (sizes) index = "TAG5";
            Lookup.InitialSearchText = AnsiUpperCase(Trim(Code));
            Lookup.FieldList = {"A_CODIGO", "A_REF_PROV", "A_DESCRIP"};
            Lookup.TagList = {sizes ? "TAG5" : "TAG1", "TAG4", "TAG2"};
            break;
        }
        case tdZQ7Usuari:
            Lookup.InitialSearchText = AnsiUpperCase(Trim(Code));
            Lookup.FieldList = {"U_CODIGO", "U_NOMBRE"};
            Lookup.TagList = {"TAG1", "TAG2"};
            break;
        case tdArticleDesc:
            // Descriptions are the third column of the article list, after the code and
            // A_REF_PROV; the other description kinds use column 1.
            Lookup.InitialColumn = 2;
            index = "TAG2";
            Lookup.InitialSearchText = Code;
            break;
        default:
            if (IsDescriptionKind(Kind)) {
                Lookup.InitialColumn = 1;
                index = "TAG2";
                Lookup.InitialSearchText = Code;
            } else {
                Lookup.InitialSearchText = Trim(Code);
            }
            break;
    }
    Master.SetIndexName(index);
    Lookup.DescriptionField = LookupDescriptionField(Kind, OldData);
}

// Reads the current record of Master, so it is meant to be called after a choice in the lookup.
// The empty field name of departments is refused before it reaches FieldByName.
std::string PromptCodeFromRecord(TTipusDades Kind, TZQ7Taula& Master) {
    const TPromptKindShape shape = PromptKindShape(Kind, false);
    const std::string& field = IsDescriptionKind(Kind) ? shape.SearchedField : shape.CodeField;
    if (field.empty()) throw std::invalid_argument("PromptCodeFromRecord: departments have no code field");
    return Master.FieldByName(field)->AsString();
}

// Searches the ten possible departments one by one and lists those whose section exists, in
// numeric order. For 3 the key is "300"; Sections is left wherever the last search ended.
std::vector<TDepartment> ListDepartments(TZQ7Taula& Sections) {
    std::vector<TDepartment> out;
    for (int n = 0; n <= 9; ++n) {
        const std::string key = n == 0 ? "  0" : IntToStr(n) + "00";
        if (FindRecordByKey(&Sections, "TAG1", {"S_NUMERO"}, {key}))
            out.push_back({IntToStr(n), Sections.FieldByName("S_NOMBRE")->AsString()});
    }
    return out;
}

// Decides what happens to the text and returns it as flags, changing no control itself, though its
// searches move the cursor of Master. Focus tells where the key focus is now, and CanFocus whether
// the prompt could take it back, without which no lookup is asked for.
TPromptValidation ValidatePromptCode(TTipusDades Kind, bool NomesPositius, bool AceptaTots, int Length,
                                     const std::string& Text, TZQ7Taula& Master, TZQ7Taula* Second,
                                     TPromptFocus Focus, bool CanFocus) {
    TPromptValidation v;
    v.Text = Text;
    // In an empty table no code could ever be found, so the text is cleared and accepted;
    // otherwise the user could not get out of the prompt.
    if (Master.Bof() && Master.Eof()) {
        v.Text.clear();
        v.Accept = true;
        return v;
    }
    auto describe = [&](const std::string& code) {
        v.SetDescription = true;
        v.Description = PromptDescription(Kind, Master, code, std::string());
    };
    if (!Trim(v.Text).empty()) {
        // An out-of-range number is dropped before the search, and the lookup then opens with no
        // text to start from.
        if (PromptCodeOutOfRange(Kind, NomesPositius, Length, v.Text)) {
            v.Text.clear();
            v.ClearEdit = true;
            if (CanFocus) {
                v.OpenLookup = true;
                return v;
            }
        }
        std::string code = v.Text;
        if (FindPromptCode(Kind, Master, Second, code)) {
            // The search may have put the article's own code in place of the one typed.
            if (Kind == tdArticle) v.Text = code;
            if (!IsDescriptionKind(Kind)) describe(v.Text);
            v.Accept = true;
            return v;
        }
        // An unknown code does not hold back a window that is being closed.
        if (Focus == pfClosingClass) {
            v.CloseOwner = v.Accept = true;
            return v;
        }
        if (Focus != pfGridFixes) {
            v.OpenLookup = CanFocus;
            return v;
        }
        // On the fixes grid the unknown text is wiped and accepted instead of opening a lookup.
        // Description kinds leave the description alone, as they show none.
        v.Text.clear();
        v.ClearEdit = true;
        v.SetDescription = !IsDescriptionKind(Kind);
        v.Description.clear();
        v.Accept = true;
        return v;
    }
    // Blank text is a valid answer here; describing it gives an empty string, which removes the
    // description of an earlier code.
    if (AceptaTots) {
        if (!IsDescriptionKind(Kind)) describe(v.Text);
        v.Accept = true;
        return v;
    }
    // Blank text lets the exit button close the form as well, while after an unknown code only the
    // closing class does.
    if (Focus == pfClosingClass || Focus == pfExitButton) {
        v.CloseOwner = v.Accept = true;
        return v;
    }
    if (Focus != pfGridFixes) {
        v.OpenLookup = CanFocus;
        return v;
    }
    v.SetDescription = true;
    v.Description.clear();
    v.ClearEdit = true;
    v.Text.clear();
    v.Accept = true;
    return v;
}

// ---- The prompt control ------------------------------------------------------

std::string TWbPreg::ClosingClassName;

namespace {

// The company's data predate version "03.D" (or its settings are closed).
bool OldCompanyData() {
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active()) return true;
    TField* f = settings->FindField("I_VERDAT");
    // A missing field counts as old, and so does an empty value, which sorts before "03.D"; "03.D"
    // itself does not.
    return !f || UpperCase(Trim(f->AsString())) < "03.D";
}

// The F3 button of a listing request window or of a base dialog.
TControl* F3ButtonOf(TComponent* Owner) {
    // The class names are compared exactly, so an owner of a descendant class with another name
    // gives no button.
    if (!Owner) return nullptr;
    const std::string cls = Owner->ClassName();
    if (cls != "TTZQ7LISR" && cls != "TTZQ7TRAR") return nullptr;
    return dynamic_cast<TControl*>(Owner->FindComponent("ZQ7BotoF3"));
}

}  // namespace

// Creates both edits with the same handlers and keeps them for the control's life; active_ points
// at the one in use. Neither is a tab stop until SetTipusDades chooses one, and no table is opened
// here.
TWbPreg::TWbPreg(TComponent* Owner) : TCustomControl(Owner) {
    TFont font = Font();
    font.Name = "KorvanaFX8";
    font.Size = 9;
    auto makeEdit = [&](TZQ7TipusEdit kind) {
        auto* e = new TZQ7Edit(this);
        e->SetParent(this);
        e->SetFont(font);
        e->SetEditTipus(kind);
        e->OnValida = [this](const std::string&, std::string& Text) { return Validate(Text); };
        e->TabStop = false;
        e->SetBounds(0, 0, 98, 21);
        e->OnPulsaBusca = [this](TObject*) { ShowLookup(); };
        e->OnEnter = [this](TObject*) { EditEnter(); };
        e->OnExit = [this](TObject*) { EditExit(); };
        return e;
    };
    textEdit_ = makeEdit(tCaracter);
    numericEdit_ = makeEdit(tNumeric);
    active_ = textEdit_;
    description_ = new TZQ7Descripcio(this);
    description_->SetParent(this);
    description_->SetFont(font);
    description_->Alignment = TZQ7Descripcio::daLeft;
    description_->SetBounds(100, 0, 172, 21);
    master_ = new TZQ7Taula(this);
    source_ = new TDataSource(this);
    source_->SetDataSet(master_);
    second_ = new TZQ7Taula(this);
    SetBounds(Left(), Top(), 365, 21);
}

TWbPreg::~TWbPreg() = default;

// Changes only the type of the numeric edit. The length of 5 or 6 is taken from this value in
// SetTipusDades, so set it before the kind.
void TWbPreg::SetNomesPositius(bool Value) {
    nomesPositius_ = Value;
    numericEdit_->SetEditTipus(Value ? tNumericPositiu : tNumeric);
}

void TWbPreg::SetEnabled(bool Value) {
    if (Value != Enabled()) Invalidate();
    TCustomControl::SetEnabled(Value);
    active_->SetEnabled(Value);
    textEdit_->SetEnabled(Value);
}

// Both tables are closed first because the control reuses them when its kind changes. Expects a
// kind already remapped by SetTipusDades.
void TWbPreg::OpenMaster(TTipusDades Kind) {
    if (master_->Active()) master_->Close();
    if (second_->Active()) second_->Close();
    const TPromptKindShape shape = PromptKindShape(Kind, nomesPositius_);
    if ((Kind == tdUsuari || Kind == tdUsuariDesc) && ZQ7GLOB->ProgramName == "MUNDAR") {
        // Each company keeps its own users beside its data.
        master_->SetSubdir(ZQ7GLOB->DataFolder);
        // For company "12" the name becomes "PDUSP12.DBF".
        master_->SetTableName(shape.MasterTable + ZQ7GLOB->CompanyNumber + ".DBF");
        OpenTableByNumber(master_, 1001);
        return;
    }
    OpenTableByNumber(master_, static_cast<int16_t>(FileNumberOfName(shape.MasterTable)));
    if (Kind == tdArticle || Kind == tdArticleDesc)
        OpenTableByNumber(second_, static_cast<int16_t>(FileNumberOfName("WBARA")));
}

// Tables are opened only at run time, so a form designer can place the control without data. The
// kind is stored last: if opening a table throws, tipus_ still holds the former one.
void TWbPreg::SetTipusDades(TTipusDades Value) {
    const TTipusDades kind = RemapPromptKind(Value, ZQ7GLOB->ProgramName);
    if (!(ComponentState() & csDesigning)) OpenMaster(kind);
    const TPromptKindShape shape = PromptKindShape(kind, nomesPositius_);
    // tdZQ7Usuari is a text kind, yet it uses the numeric edit, switched to characters below.
    TZQ7Edit* edit = shape.TextEdit && kind != tdZQ7Usuari ? textEdit_ : numericEdit_;
    // The edits overlap at the same origin, so both are shrunk to nothing before the new one gets
    // its size.
    if (edit != active_) {
        textEdit_->SetBounds(0, 0, 0, 0);
        numericEdit_->SetBounds(0, 0, 0, 0);
    }
    active_ = edit;
    // The else branch is needed when the kind changes again: it gives the numeric edit back the
    // type that tdZQ7Usuari took from it.
    if (kind == tdZQ7Usuari) active_->SetEditTipus(tCaracter);
    else if (active_ == numericEdit_) active_->SetEditTipus(nomesPositius_ ? tNumericPositiu : tNumeric);
    active_->SetUpperCase(shape.UpperCase);
    active_->SetMaxLength(shape.Length);
    textEdit_->SetVisible(active_ == textEdit_);
    numericEdit_->SetVisible(active_ == numericEdit_);
    active_->SetEnabled(true);
    active_->SetTabOrder(1);
    active_->TabStop = true;
    active_->ManualIntroRetro = true;
    if (shape.ShowsDescription) {
        // Eight pixels per character and seven for the border. An article, 13 long, gets 111
        // pixels; the description starts at 114 and fills the remaining 251 of the 365.
        const int w = 8 * shape.Length + 7;
        active_->SetBounds(0, 0, w, 21);
        SetBounds(Left(), Top(), 365, Height());
        description_->SetVisible(true);
        description_->SetBounds(w + 3, 0, 365 - w - 3, 21);
    } else {
        active_->SetBounds(0, 0, 365, 21);
        description_->SetVisible(false);
        description_->SetBounds(0, 0, 0, 0);
    }
    tipus_ = kind;
}

// The control only hosts the edits, so focus given to it is handed on to the active one.
void TWbPreg::DoEnter() {
    TCustomControl::DoEnter();
    if (active_->CanFocus()) active_->SetFocus();
}

void TWbPreg::ShowDescription() {
    description_->SetCaption(PromptDescription(tipus_, *master_, active_->Text(), description_->Caption()));
}

// The tests run from the most specific to the general, and the first match wins. With
// ClosingClassName empty that test is skipped.
TPromptFocus TWbPreg::FocusKind() const {
    TWinControl* f = FocusedControl();
    if (!f) return pfNone;
    if (f->Name() == "GridFixes") return pfGridFixes;
    if (!ClosingClassName.empty() && f->ClassName() == ClosingClassName) return pfClosingClass;
    if (dynamic_cast<TZQ7BotoSalir*>(f)) return pfExitButton;
    return pfOther;
}

// Applies the decision of ValidatePromptCode to the controls. Text goes back to the edit through
// the reference, and the result tells it whether the value stands. The second table is passed for
// articles only, the one kind whose search requires it.
bool TWbPreg::Validate(std::string& Text) {
    const TPromptValidation v = ValidatePromptCode(tipus_, nomesPositius_, AceptaTots, active_->MaxLength(), Text,
                                                   *master_, tipus_ == tdArticle ? second_ : nullptr, FocusKind(),
                                                   CanFocus());
    Text = v.Text;
    if (v.ClearEdit) active_->SetText("");
    // Setting and reading the value again gives Text the form the edit uses; if the edit refuses
    // it, Text stays as it was.
    if (tipus_ == tdArticle && v.Accept && !v.CloseOwner && !Trim(Text).empty()) {
        try {
            active_->SetValue(Text);  // the article's own code for an alternate one
            Text = active_->GetValue();
        } catch (...) {
        }
    }
    if (v.SetDescription) description_->SetCaption(v.Description);
    if (v.CloseOwner)
        if (TCustomForm* form = GetParentForm(this)) form->Close();
    if (v.OpenLookup) {
        // ShowLookup starts its search from the edit's text, so that text must be in place first.
        active_->SetText(Text);
        if (active_->CanFocus()) active_->SetFocus();
        ShowLookup();
    }
    return v.Accept;
}

// The lookup works on master_ through source_, so after a choice the cursor is on the chosen
// record, from which code and description are taken. Cancelling leaves the text as it was; the
// focus returns to the edit either way.
void TWbPreg::ShowLookup() {
    if (tipus_ == tdDepartament) {
        ShowDepartments();
        return;
    }
    TBuscar lookup;
    lookup.RequestedSource = 1;
    PreparePromptLookup(tipus_, lookup, source_, *master_, active_->Text(), OldCompanyData());
    if (ShowCodeLookup(lookup) == 1) {
        active_->SetValue(PromptCodeFromRecord(tipus_, *master_));
        ShowDescription();
    }
    if (active_->CanFocus()) active_->SetFocus();
}

// Fills the search grid with the departments in its phase 1 and ignores the other phases. Column 0
// holds the one-digit code and column 1 the name, up to 30 characters.
void DepartmentSearchGridSetUp(TObject*, TZQ7BUSGRF* Form, uint8_t Phase) {
    if (Phase != 1) return;
    Form->TitleSorting = false;
    Form->HelpContext = 0;
    Form->EditType = [](TZQ7SGrid*, int Column, int, bool& Formatted, uint16_t& Decimals, uint16_t& Length,
                        TZQ7TipusEdit& Type) {
        Formatted = true;
        Decimals = 0;
        Length = Column == 0 ? 1 : 30;
        Type = Column == 0 ? tNumericPositiu : tCaracter;
    };
    TZQ7SGrid* g = Form->GridCerca;
    g->SetFrameColor(static_cast<TColor>(0x004080));
    g->SetFrameHighlightColor(static_cast<TColor>(0xCAE4FF));
    g->Tag = 0;
    g->SetColCount(2);
    g->SetRowCount(2);
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    g->SetCells(0, 0, idioma ? idioma->CaptionText(259) : std::string());
    g->SetCells(1, 0, idioma ? idioma->CaptionText(260) : std::string());
    std::vector<TDepartment> lines;
    {
        // A table of its own keeps the cursor of the prompt's master table where it is; it is
        // closed before the grid is filled.
        auto sections = std::make_unique<TZQ7Taula>(nullptr);
        TZQ7Taula* t = sections.get();
        OpenTableByNumber(t, static_cast<int16_t>(FileNumberOfName("WBSEC")));
        lines = ListDepartments(*t);
        t->Close();
    }
    // The grid starts with one empty line, dropped once a department is listed.
    g->SetRowCount(static_cast<int>(std::max<size_t>(lines.size(), 1)) + 1);
    // Row 0 holds the headings, so department i goes to row i + 1; three departments make four
    // rows, none makes two.
    for (size_t i = 0; i < lines.size(); ++i) {
        g->SetCells(0, static_cast<int>(i) + 1, lines[i].Code);
        g->SetCells(1, static_cast<int>(i) + 1, lines[i].Name);
    }
}

// The grid hands code and name back through the two strings, and they are used only when it
// returns 1. Otherwise the prompt keeps its text and description.
void TWbPreg::ShowDepartments() {
    std::string code = Trim(active_->Text()), description;
    if (ShowSearchGridForm(DepartmentSearchGridSetUp, nullptr, code, description) == 1) {
        active_->SetText(code);
        description_->SetCaption(description);
        if (active_->CanFocus()) active_->SetFocus();
    }
}

namespace {

// The listing window a listing request window was opened from.
TControl* ListWindowOf(TComponent* Owner) {
    if (!Owner || Owner->ClassName() != "TTZQ7LISR") return nullptr;
    auto* list = dynamic_cast<TControl*>(Owner->Owner());
    return list && list->ClassName() == "TZQ7LLISTF" ? list : nullptr;
}

}  // namespace

// The F3 button is enabled only while one of the edits has the focus. The list window gets 1438
// here and 1439 from EditExit, so the two handlers must stay paired.
void TWbPreg::EditEnter() {
    if (TControl* f3 = F3ButtonOf(Owner())) f3->SetEnabled(true);
    if (TControl* list = ListWindowOf(Owner())) list->Perform(1438);
}

void TWbPreg::EditExit() {
    if (TControl* f3 = F3ButtonOf(Owner())) f3->SetEnabled(false);
    if (TControl* list = ListWindowOf(Owner())) list->Perform(1439);
}
