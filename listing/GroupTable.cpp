// listing/GroupTable.cpp
#include "listing/GroupTable.h"

#include <algorithm>

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// Deleting a control takes it out of the section, which is what ends the loop. The position stays,
// while the size is cleared in both twips and pixels so that the two agree.
void EmptySection(TPlanaDisseny& Section) {
    while (Section.ControlCount() > 0) delete Section.Controls(Section.ControlCount() - 1);
    Section.SetTwipsBounds(Section.TLeft(), Section.TTop(), 0, 0);
    Section.SetBounds(Section.Left(), Section.Top(), 0, 0);
}

// Without a detail section the band gets width 0. The twips height is negative because twips run
// downwards from zero, while the pixel height is a plain 50.
void GiveNewBandSize(TInforme& Report, TPlanaDisseny& Section) {
    TPlanaDisseny* detail = Report.Section(Report.Detall);
    const int twipsWidth = detail ? detail->TWidth() : 0;
    const int width = detail ? detail->Width() : 0;
    Section.SetTwipsBounds(Section.TLeft(), Section.TTop(), twipsWidth, kNewBandTwips);
    Section.SetBounds(0, SectionTitleHeight(), width, 50);
}

TGroupTable::TGroupTable(TInforme& Report) : report_(Report) {}

// Numbers start at 1 and the array at 0. Numbers above the current group count are accepted up to
// kMaxGroups and give blank records.
TCampsGrup& TGroupTable::Record(int I) {
    if (I < 1 || I > kMaxGroups) throw ERangeError("Range check error");
    return records_[static_cast<size_t>(I - 1)];
}

const TCampsGrup& TGroupTable::Record(int I) const {
    if (I < 1 || I > kMaxGroups) throw ERangeError("Range check error");
    return records_[static_cast<size_t>(I - 1)];
}

void TGroupTable::Fill() {
    records_.fill(TCampsGrup{});
    list_.clear();
    const int n = report_.NumeroGrups;
    for (int i = 1; i <= n; ++i) {
        // Records count from the outside and groups from the inside: with 3 groups, record 1 is
        // group 3 and record 3 is group 1.
        const int g = GroupOfRecord(i);
        const TInforme::TGroupSettings s = report_.GroupSettings(g);
        TCampsGrup& r = Record(i);
        r.GrupExistent = true;
        r.GrupNom = s.Name;
        r.GrupExpressio = s.Expression;
        // The second copy remembers whether the band was on in the report, so that Apply can tell
        // a band just switched on from one that already has its design.
        r.GrupCapcalera = r.GrupCapAbans = s.Header;
        r.GrupPeu = r.GrupPeuAbans = s.Footer;
        r.GrupSaltAbans = s.PageBreak;
        r.GrupIniciPagina = s.RestartNumbering;
        r.GrupRepetir = s.Repeat;
        r.GrupSubstCap = s.ReplacesPageHeader;
        r.GrupSubstPeu = s.ReplacesPageFooter;
        list_.push_back(s.Name);
    }
    selected_ = list_.empty() ? -1 : 0;
}

// The comparison is exact, and of two equal names the outermost record wins. A marked record is
// still found.
int TGroupTable::RecordOfName(const std::string& Name) const {
    for (int i = 1; i <= report_.NumeroGrups; ++i)
        if (Record(i).GrupNom == Name) return i;
    return 0;
}

void TGroupTable::Select(int Entry) {
    if (Entry < -1 || Entry >= static_cast<int>(list_.size())) throw ERangeError("Range check error");
    selected_ = Entry;
}

int TGroupTable::SelectedRecord() const {
    return selected_ < 0 ? 0 : RecordOfName(list_[static_cast<size_t>(selected_)]);
}

bool TGroupTable::GroupsLeft() const {
    for (int i = 1; i <= report_.NumeroGrups; ++i)
        if (!Record(i).GrupEsborrat) return true;
    return false;
}

std::string TGroupTable::NewGroupName() const {
    std::string base = Trim(DllText(report_.FitxerIdioma(), 40148));
    if (base.empty()) base = "Gr";
    TStringList used;
    report_.GetGroupNames(used);
    // Takes the first gap: with Gr1 and Gr3 in use the answer is Gr2.
    for (int k = 1;; ++k) {
        const std::string name = base + IntToStr(k);
        if (used.IndexOf(name) < 0) return name;
    }
}

std::string TGroupTable::AddGroup() {
    report_.ResetDesignHeight();
    // Chosen before the insertion, so the new group's own name is not among those in use.
    const std::string name = NewGroupName();
    if (report_.NumeroGrups >= kMaxGroups) {
        report_.FitHeightToSections();
        throw Exception(ListingText(report_.FitxerIdioma(), 40442));
    }
    // The model's own insertion, without the one-group editor it may open.
    auto editor = std::move(report_.GroupDialog);
    // Moving from the callback does not guarantee that it is left empty, so it is cleared
    // explicitly. It is put back on both the normal and the failing path.
    report_.GroupDialog = nullptr;
    try {
        report_.AddGroup();
    } catch (...) {
        report_.GroupDialog = std::move(editor);
        throw;
    }
    report_.GroupDialog = std::move(editor);
    // The sections next to the detail belong to the innermost group, which is the one just added.
    report_.Section(report_.Detall - 1)->Caption = name;
    report_.Section(report_.Detall + 1)->Caption = name;
    report_.FitHeightToSections();
    // The count has grown by one, so the new group takes the next record and the others keep
    // theirs. GrupExistent stays false, which lets RemoveSelected and Cancel take the group out at
    // once.
    TCampsGrup& r = Record(report_.NumeroGrups);
    r = TCampsGrup{};
    r.GrupNom = name;
    list_.push_back(name);
    selected_ = static_cast<int>(list_.size()) - 1;
    return name;
}

void TGroupTable::RemoveGroup(int Group) {
    const int n = report_.NumeroGrups;
    if (Group < 1 || Group > n) throw ERangeError("Range check error");
    // Worked out before DeleteGroup lowers the count. With 4 groups, removing group 3 gives record
    // 2, and records 3 onwards move down one place. The name list is not changed here.
    const int i = n - Group + 1;
    std::move(records_.begin() + i, records_.end(), records_.begin() + (i - 1));
    records_.back() = TCampsGrup{};
    report_.DeleteGroup(Group);
    report_.ArrangeForDesign();
    report_.FitHeightToSections();
}

void TGroupTable::RemoveSelected() {
    const int rec = SelectedRecord();
    if (rec == 0) return;
    // An existing group stays in the report until Apply, so Cancel can still bring it back by
    // clearing the mark.
    if (Record(rec).GrupExistent) Record(rec).GrupEsborrat = true;
    else RemoveGroup(GroupOfRecord(rec));
    list_.erase(list_.begin() + selected_);
    if (list_.empty()) selected_ = -1;
    else selected_ = std::min(selected_, static_cast<int>(list_.size()) - 1);
}

void TGroupTable::Apply() {
    // Goes downwards because a removal shifts only the records after it, which have already been
    // looked at.
    for (int i = report_.NumeroGrups; i >= 1; --i)
        if (Record(i).GrupEsborrat) RemoveGroup(GroupOfRecord(i));
    const int n = report_.NumeroGrups;
    for (int a = 1; a <= n; ++a) {
        const int g = n - a + 1;
        TCampsGrup& r = Record(a);
        // A group's header and footer lie at equal distances before and after the detail.
        TPlanaDisseny* head = report_.Section(report_.Detall - g);
        TPlanaDisseny* foot = report_.Section(report_.Detall + g);
        for (TPlanaDisseny* s : {head, foot}) {
            if (!s) continue;
            s->Caption = r.GrupNom;
            s->Formula()->Clear();
            // A blank expression leaves the formula empty instead of holding a blank line.
            if (!Trim(r.GrupExpressio).empty()) s->Formula()->Add(r.GrupExpressio);
            s->SaltPlanaAbans = r.GrupSaltAbans;
            s->IniNumPlana = r.GrupIniciPagina;
            s->Repetir = r.GrupRepetir;
        }
        // A band switched off is emptied, one newly switched on gets the standard size, and one
        // that was already on keeps its elements and size.
        auto band = [&](TPlanaDisseny* s, bool on, bool before) {
            if (!s) return;
            if (!on) EmptySection(*s);
            else if (!before) GiveNewBandSize(report_, *s);
        };
        band(head, r.GrupCapcalera, r.GrupCapAbans);
        band(foot, r.GrupPeu, r.GrupPeuAbans);
        // The report holds a single group number here, so the last record that claims it wins.
        // With two groups both claiming, 2 is written first and then 1. An unticked record clears
        // the number only if it is its own.
        if (r.GrupSubstCap) report_.SustituirPerCap = g;
        else if (report_.SustituirPerCap == g) report_.SustituirPerCap = 0;
        if (r.GrupSubstPeu) report_.SustituirPerPeu = g;
        else if (report_.SustituirPerPeu == g) report_.SustituirPerPeu = 0;
        report_.ArrangeForDesign();
        r.GrupExistent = true;
        r.GrupCapAbans = r.GrupCapcalera;
        r.GrupPeuAbans = r.GrupPeu;
    }
    // Refreshed after all records: an inner record may have taken the number.
    for (int a = 1; a <= n; ++a) {
        const int g = n - a + 1;
        Record(a).GrupSubstCap = report_.SustituirPerCap == g;
        Record(a).GrupSubstPeu = report_.SustituirPerPeu == g;
    }
    report_.FitHeightToSections();
}

// AddGroup always adds innermost, so new groups sit in the last records; removing group 1 until an
// existing one is met takes out just those.
void TGroupTable::Cancel() {
    while (report_.NumeroGrups > 0 && !Record(report_.NumeroGrups).GrupExistent) RemoveGroup(1);
    for (TCampsGrup& r : records_) r.GrupEsborrat = false;
}

bool ExpressionEvaluates(TInforme& Report, const std::string& Text) {
    TAval3* ev = Report.Evaluator();
    if (!ev) return false;
    // The evaluator is the report's own, so its formula is saved around the trial. The trial
    // really evaluates the text and drops the result.
    const std::string kept = ev->GetFormula();
    bool ok = true;
    try {
        ev->SetFormula(Text);
        ev->Evaluate();
    } catch (...) {
        ok = false;
    }
    // A failure to set the old formula again is swallowed, so the answer depends on Text alone.
    try {
        ev->SetFormula(kept);
    } catch (...) {
    }
    return ok;
}
