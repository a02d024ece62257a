#include "shell/ZQ7CONVL.h"

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

std::function<bool(const std::string& Name, const std::string& NewName)> ConvertPayrollListing;

namespace {

std::string Replace(const std::string& S, const std::string& Old, const std::string& New) {
    if (Old.empty()) return S;
    std::string out;
    size_t from = 0;
    for (size_t p; (p = S.find(Old, from)) != std::string::npos; from = p + Old.size()) out += S.substr(from, p - from) + New;
    return out + S.substr(from);
}

bool Has(const std::string& Upper, const char* Word) { return Upper.find(Word) != std::string::npos; }

}  // namespace

std::string ConvertPayrollExpression(const std::string& Expression) {
    const std::string u = UpperCase(Expression);
    if (Has(u, "A_TIPO_RAE") && Has(u, "A_RETRAE")) return "(S_TIPO_CC<>0 AND RETCC<>0)";
    if (Has(u, "T_EXC_DSMP") && Has(u, "A_RETRAE")) return "RETCC";
    if (Has(u, "T_EXC_DSMP") && Has(u, "A_TIPO_RAE")) return "S_TIPO_CC";
    if (Has(u, "A_RETRAE")) return "RETCC <> 0";
    static const char* const renames[][2] = {
        {"VLTRX.A_", "VLSAL.S_"},
        {"A_MESNORM", "S_PERIODO"},   {"S_MESNORM", "S_PERIODO"},   {"A_FINVA_VU", "S_FINVACFI"},
        {"S_FINVA_VU", "S_FINVACFI"}, {"A_FINPE_VU", "S_FINPEXFI"}, {"S_FINPE_VU", "S_FINPEXFI"},
        {"A_BCCFIJA", "S_BASECCFI"},  {"S_BCCFIJA", "S_BASECCFI"},  {"A_BATFIJA", "S_BASEATFI"},
        {"S_BATFIJA", "S_BASEATFI"},  {"A_PRPE_FIX", "S_PRORPEFI"}, {"S_PRPE_FIX", "S_PRORPEFI"},
        {"A_DIAS_VND", "S_DIASVAFI"}, {"S_DIAS_VND", "S_DIASVAFI"}, {"A_DEVFIJO", "S_DEVENGFI"},
        {"S_DEVFIJO", "S_DEVENGFI"},  {"A_LIQFIJO", "S_LIQUIDFI"},  {"S_LIQFIJO", "S_LIQUIDFI"},
        {"A_IMP_CSRJ", "S_IMP_ODED"}, {"S_IMP_CSRJ", "S_IMP_ODED"}, {"A_INI_FIN", "S_MES_ATR"},
        {"S_INI_FIN", "S_MES_ATR"},   {"VLSAL.S_RETCC", "RETCC"},   {"VLSAL.S_RETDES", "RETDES"},
        {"VLSAL.S_RETFP", "RETFP"},   {"VLSAL.S_RETHE", "RETHE"},   {"VLSAL.S_RETHN", "RETHN"},
        {"VLSAL.S_TIPO_CC", "S_TIPO_CC"}, {"VLSAL.S_TIPO_DES", "S_TIPO_DES"}, {"VLSAL.S_TIPO_FP", "S_TIPO_FP"},
        {"VLSAL.S_TIPO_HE", "S_TIPO_HE"}, {"VLSAL.S_TIPO_HN", "S_TIPO_HN"}, {"VLSAL.S_APE", "S_APE"},
        {"VLSAL.S_TIE", "S_TIE"}};
    std::string s = Expression;
    for (const auto& r : renames) s = Replace(s, r[0], r[1]);
    return s;
}

void ConvertPayrollExpressionLines(std::vector<std::string>& Lines) {
    if (Lines.empty()) return;
    std::string text;
    if (Lines.size() == 1) text = Lines[0];
    else
        for (const std::string& l : Lines) text += " " + l;
    const std::string converted = ConvertPayrollExpression(text);
    Lines.clear();
    if (!Trim(converted).empty()) Lines.push_back(converted);
}

void ConvertPayrollListFormats() {
    TZQ7Taula* library = ZQ7GLOB->FormatLibrary;
    if (!library || !library->Active()) return;
    library->First();
    while (!library->Eof()) {
        const int at = library->RecNo();
        const std::string name = Trim(library->FieldByName("NOMBRE")->AsString());
        const std::string head = name.substr(0, 4);
        if (head == "RECR" || head == "RECC") {
            const std::string newName = (head == "RECR" ? "RERN" : "RECN") + (name.size() > 4 ? name.substr(4) : "");
            if (!ConvertPayrollListing)
                throw Exception("The conversion of the stored payroll list format " + name + " is not built");
            try {
                ConvertPayrollListing(name, newName);
            } catch (...) {
                // A listing that cannot be converted leaves no new record.
                if (!library->IsNotInserting()) library->Cancel();
            }
            library->GoToRecord(at);
        }
        library->Next();
    }
}
