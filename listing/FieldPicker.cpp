// listing/FieldPicker.cpp
#include "listing/FieldPicker.h"

#include <algorithm>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "core/ZQ7Funcions.h"
#include "xbase/ZQ7TAULA.h"

namespace {

TPickerRow RowOf(TField& F, TDataSet& Table) {
    TPickerRow r;
    r.Name = F.FieldName;
    switch (F.DataType()) {
        case ftString: r.Type = "Car\xE1" "cter"; r.Kind = 0; break;
        case ftDate:
        case ftDateTime: r.Type = "Fecha"; r.Kind = 14; break;
        case ftTime: r.Type = "Hora"; r.Kind = 15; break;
        case ftBlob:
        case ftMemo:
        case ftGraphic: r.Type = "Memo"; r.Kind = 16; break;
        default: {
            r.Type = "Num\xE9rico";
            r.Kind = 1;
            if (auto* t = dynamic_cast<TZQ7Taula*>(&Table)) {
                try {
                    r.Decimals = IntToStr(t->FieldDecimals(F.FieldName));
                } catch (...) {
                }
            }
        }
    }
    // The table's own record layout gives the width: a file definition may
    // describe the field narrower than the table was written.
    int width = -1;
    if (auto* t = dynamic_cast<TZQ7Taula*>(&Table)) {
        try {
            width = t->FieldWidth(F.FieldName);
        } catch (...) {
        }
    }
    r.Width = IntToStr(width > 0 ? width : F.Size > 0 ? F.Size : F.DataSize());
    return r;
}

// N right-aligned in four characters, cut to the first four when longer.
std::string WidthPrefix(int N) {
    std::string s = IntToStr(N);
    if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
    return s.substr(0, 4);
}

bool Contains(const std::string& Text, const std::string& Part) {
    return AnsiUpperCase(Text).find(AnsiUpperCase(Part)) != std::string::npos;
}

}  // namespace

TFieldPickerModel::TFieldPickerModel(TAvaluadorBasic& Ev, bool OfferVariables) {
    if (TLlistaAliases* aliases = Ev.LlistaAliases) {
        for (int i = 0; i < aliases->Count(); ++i) {
            TLlistaAliasItem& item = aliases->GetItem(i);
            if (SameText(item.GetAlias(), "BXASC")) bxasc_ = true;
            if (!item.Visible || SameText(item.GetAlias(), "INW")) continue;
            TPickerEntry e;
            e.Title = e.Alias = item.GetAlias();
            if (TDataSet* t = item.GetTaula())
                for (int f = 0; f < t->FieldCount(); ++f) e.Rows.push_back(RowOf(*t->Fields()[f], *t));
            entries_.push_back(std::move(e));
        }
    }
    if (OfferVariables) {
        TPickerEntry v;
        v.Title = "Variables";
        v.Variables = true;
        for (const auto& [name, ident] : Ev.Identificadors())
            if (ident && ident->Tipus == 1) v.Rows.push_back({ident->NomIden.empty() ? name : ident->NomIden, "", "", "", 0});
        if (!v.Rows.empty()) entries_.push_back(std::move(v));
    }
}

bool TFieldPickerModel::Find(const std::string& Text, int& Entry, int& Row, bool FromNext) const {
    if (Text.empty() || Entry < 0) return false;
    int r = FromNext ? Row + 1 : std::max(Row, 0);
    for (int e = Entry; e < static_cast<int>(entries_.size()); ++e, r = 0)
        for (; r < static_cast<int>(entries_[static_cast<size_t>(e)].Rows.size()); ++r)
            if (Contains(entries_[static_cast<size_t>(e)].Rows[static_cast<size_t>(r)].Name, Text)) {
                Entry = e;
                Row = r;
                return true;
            }
    return false;
}

void TFieldPickerModel::Locate(const std::string& Initial, int& Entry, int& Row) const {
    Entry = entries_.empty() ? -1 : 0;
    Row = 0;
    std::string text = Trim(Initial);
    const size_t dot = text.find('.');
    if (dot != std::string::npos) {
        for (size_t e = 0; e < entries_.size(); ++e)
            if (!entries_[e].Variables && SameText(entries_[e].Alias, text.substr(0, dot))) {
                Entry = static_cast<int>(e);
                text = text.substr(dot + 1);
                break;
            }
    }
    int e = Entry, r = 0;
    if (Find(text, e, r, false)) {
        Entry = e;
        Row = r;
    }
}

std::string TFieldPickerModel::ExpressionText(int Entry, int Row) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const std::string& name = e.Rows.at(static_cast<size_t>(Row)).Name;
    if (e.Variables) return "#" + name + "#";
    bool shared = bxasc_;
    for (const TPickerEntry& other : entries_)
        if (&other != &e && !other.Variables)
            for (const TPickerRow& r : other.Rows)
                if (r.Name == name) shared = true;
    return shared ? e.Alias + "." + name : name;
}

std::string TFieldPickerModel::FormulaText(int Entry, int Row) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    if (e.Variables) return r.Name + "   ";
    return ExpressionText(Entry, Row) + " " + std::to_string(r.Kind) + " " + Trim(r.Width) + " " +
           (Trim(r.Decimals).empty() ? std::string("0") : Trim(r.Decimals));
}

void TFieldPickerModel::AddMergeEntries(const std::vector<std::string>& CallerVariables) {
    TPickerEntry q;
    q.Title = "Campos de pregunta";
    q.Questions = true;
    q.Rows.push_back({"?", "Pregunta", "", "", 0});
    q.Rows.push_back({"??", "Pregunta (varias l\xEDneas)", "", "", 0});
    // The variables offered are the caller's when it gives any.
    std::vector<TPickerEntry> rest;
    for (TPickerEntry& e : entries_)
        if (e.Variables) rest.push_back(std::move(e));
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const TPickerEntry& e) { return e.Variables; }),
                   entries_.end());
    entries_.push_back(std::move(q));
    callerVariables_ = CallerVariables;
    if (!CallerVariables.empty()) {
        TPickerEntry v;
        v.Title = "Variables";
        v.Variables = true;
        for (const std::string& line : CallerVariables) v.Rows.push_back({line.substr(0, line.find('\x02')), "", "", "", 0});
        entries_.push_back(std::move(v));
    } else {
        for (TPickerEntry& e : rest) entries_.push_back(std::move(e));
    }
}

std::string TFieldPickerModel::MergeFieldText(int Entry, int Row, bool AskValue, int QuestionLength) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    if (e.Questions) return WidthPrefix(std::max(2, QuestionLength)) + r.Name;
    const std::string t = e.Variables ? r.Name : ExpressionText(Entry, Row);
    for (const std::string& line : callerVariables_)
        if (line == t) return "#" + t + "#";
    for (const std::string& line : callerVariables_)
        if (line.find('\x02') != std::string::npos && line.substr(0, line.find('\x02')) == t)
            return WidthPrefix(t == "FECHPROG" ? 8 : 30) + t;
    if (e.Variables) return "#" + t + "#";
    const int width = ValInt(r.Width);
    return WidthPrefix(width > 0 ? width : 2) + (AskValue ? "?" : "") + t;
}

std::string TFieldPickerModel::DocumentFieldText(int Entry, int Row) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    if (e.Variables) return "#" + r.Name + "#";
    const int width = ValInt(r.Width);
    return WidthPrefix(width > 0 ? width : 2) + ExpressionText(Entry, Row);
}
