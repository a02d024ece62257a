// listing/GroupTable.h: what the group dialog holds of a report's groups
// (one record per group, outermost first), and its add, remove, apply and
// cancel as they change the report.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "listing/CINFORME.h"

class TFitxerDLL;

struct TCampsGrup {
    std::string GrupNom, GrupExpressio;
    bool GrupCapcalera = true, GrupPeu = true, GrupSaltAbans = false, GrupIniciPagina = false, GrupRepetir = true,
         GrupSubstCap = false, GrupSubstPeu = false;
    bool GrupExistent = false, GrupEsborrat = false, GrupCapAbans = false, GrupPeuAbans = false;
};

// The new band's height in twips (50 pixels, 13 mm).
constexpr int kNewBandTwips = -737;

class TGroupTable {
public:
    explicit TGroupTable(TInforme& Report);

    // All 40 records from the report; the list holds its groups outermost first.
    void Fill();
    TInforme& Report() const { return report_; }
    // Record I (1..40); record 1 is the outermost group.
    TCampsGrup& Record(int I);
    const TCampsGrup& Record(int I) const;
    int GroupOfRecord(int I) const { return report_.NumeroGrups - I + 1; }
    // The record whose name equals the list entry (0 when none).
    int RecordOfName(const std::string& Name) const;

    // The names the dialog's list shows, and the selected entry (-1 none).
    const std::vector<std::string>& List() const { return list_; }
    int Selected() const { return selected_; }
    void Select(int Entry);
    // The record of the selected entry (0 when none).
    int SelectedRecord() const;
    // Whether some group is not marked for removal.
    bool GroupsLeft() const;

    // A new innermost group named as the language text 40148 (or "Gr")
    // followed by the first free number; at 40 groups raises text 40442 and
    // changes nothing. Answers the new name, selected at the end of the list.
    std::string AddGroup();
    // The selected entry: a group that existed at the last fill or apply is
    // only marked; a new one leaves the report at once.
    void RemoveSelected();
    // Removes group G (1 innermost) from the report and its record.
    void RemoveGroup(int Group);
    // Writes every record into the report (marked groups go first).
    void Apply();
    // Cancel: the groups added since the last fill or apply leave the report.
    void Cancel();

private:
    std::string NewGroupName() const;
    TInforme& report_;
    std::array<TCampsGrup, kMaxGroups> records_;
    std::vector<std::string> list_;
    int selected_ = -1;
};

// The section's elements are freed and its size becomes 0.
void EmptySection(TPlanaDisseny& Section);
// A band switched on anew: 50 pixels high, as wide as the detail.
void GiveNewBandSize(TInforme& Report, TPlanaDisseny& Section);

// Whether Text evaluates with Report's evaluator (its formula is kept).
bool ExpressionEvaluates(TInforme& Report, const std::string& Text);
