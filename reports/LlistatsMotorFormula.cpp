/*
 * Evaluates an expression and prints the result as formatted text, or writes it as a text field, a
 * table cell or a JSON record. Imprimir drives it: ItemText gets the value through Evaluate or
 * from the running totals and formats it, then repeated values, questions and text substitution
 * are handled, and last the report's OutputKind picks the writer. Compiled handles, the last text,
 * the print counter and ErrorFormula stay in the item between prints, so the result of one print
 * can depend on those before it.
 */
#include "reports/LlistatsMotorFormula.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinProcess.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorPintura.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

int monocromo = -1;   // -1: not yet looked up

// Kinds 4 to 7 fill table cells and 8 and 9 write text fields. JSON, kind 10, is left out, so it
// drops null numbers and hidden zeros just as the canvas does.
bool IsExportKind(int kind) { return kind >= 4 && kind <= 9; }

// Dates count as numbers here, so a caller that treats them differently has to test varDate first,
// as WriteCell does. Null, strings and booleans do not count.
bool IsNumericVar(const Variant& v) {
    switch (v.VarType()) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
    case varByte: case varInt64:
        return true;
    default:
        return false;
    }
}

// Fixed decimals, optional thousands separator (0: none), leading minus;
// halves round away from zero, as the platform's float formatting does.
std::string FormatAmount(double value, int decimals, char thousands, char decimal) {
    if (decimals < 0) decimals = 0;
    if (decimals > 18) decimals = 18;
    // Six digits beyond the wanted ones absorb binary noise before the rounding digit is read.
    // 1.005 is stored slightly below its decimal value, but with 2 decimals it becomes
    // "1.00500000", so the digit after the second decimal is 5 and the result is 1,01.
    std::string all = NumberToFixed(std::fabs(value), decimals + 6);
    std::size_t dot = all.find('.');
    std::string intPart = all.substr(0, dot);
    std::string frac = all.substr(dot + 1);
    bool up = frac[static_cast<std::size_t>(decimals)] >= '5';
    std::string digits = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
    // The carry runs through the digits without the decimal point. 999.995 with 2 decimals gives
    // "99999", which turns into "00000" and gets a leading 1; the split below then yields "1000"
    // and "00".
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) ++digits[static_cast<std::size_t>(i)];
        else digits.insert(digits.begin(), '1');
    }
    intPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    frac = digits.substr(intPart.size());
    std::string grouped;
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        // A separator goes in wherever a multiple of three digits is still to come: in "1234" that
        // is before the 2, giving "1.234".
        if (thousands && i > 0 && (intPart.size() - i) % 3 == 0) grouped += thousands;
        grouped += intPart[i];
    }
    // The sign is decided on the rounded digits, so -0.001 with 2 decimals prints as "0,00" and
    // not "-0,00".
    bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += grouped;
    if (!frac.empty()) out += decimal + frac;
    return out;
}

std::string Pad2(int n) { return ZQ8Funcions::PadLeft(IntToStr(n), 2, "0"); }

// The document's question switch: on unless its options hold
// "{MostrarGenerador}" with a value other than "S".
bool QuestionSwitch(tLLInforme* report) {
    // A report that is not owned by a tLLDocument has no options to read, and its switch counts as
    // on.
    auto* doc = dynamic_cast<tLLDocument*>(report->Owner());
    if (!doc || !Exists(doc->Opciones, "{MostrarGenerador}")) return true;
    return VarToStr(ValueOf(doc->Opciones, "{MostrarGenerador}")) == "S";
}

}  // namespace

tLLPreviewHintHandler LLPreviewHintHandler;

// The command line is scanned at the first call and the answer is kept. A call to
// SetImpresoraMonocromo before that replaces the scan, and a later one overrides its result.
bool ImpresoraMonocromo() {
    if (monocromo < 0) {
        monocromo = 0;
        for (int i = 1; i <= ParamCount(); ++i)
            if (AnsiSameText(ParamStr(i), "/IMPRESORA_MONOCROMO")) monocromo = 1;
    }
    return monocromo == 1;
}

void SetImpresoraMonocromo(bool value) { monocromo = value ? 1 : 0; }

tLLFormula::tLLFormula(TComponent* owner) : tLLfItem(owner), Fuente(std::make_unique<tLLFuente>()) {
    HeightCm = 0.5;
    WidthCm = 2.0;
}

tLLFormula::~tLLFormula() = default;

const TClassInfo* tLLFormula::Class() {
    static const TClassInfo* info = [] {
        // The font class is described first because the Fuente property below refers to it.
        tLLFuente::Class();
        TClassInfo& c = DescribeClass<tLLFormula>("tLLFormula", tLLfItem::Class(), [](TPersistent* o) -> TPersistent* {
            return new tLLFormula(dynamic_cast<TComponent*>(o));
        });
        if (c.Props.empty()) {
            AddItemCondicion(c);
            c.AddString("Formula").Member(&tLLFormula::Formula);
            c.AddEnum("TipoCampo", TipoCampoFormulaNames(), tLLtcpCaracter).Member(&tLLFormula::TipoCampo);
            c.AddInteger("Longitud", 25).Member(&tLLFormula::Longitud);
            c.AddInteger("Decimales", -1).Member(&tLLFormula::Decimales);
            c.AddEnum("TipoSuma", TipoSumaFormulaNames(), tLLTipoSumaFormulaNO).Member(&tLLFormula::TipoSuma);
            c.AddInteger("GrupoSuma", -1).Member(&tLLFormula::GrupoSuma);
            c.AddString("ValorInicialSuma").Member(&tLLFormula::ValorInicialSuma);
            c.AddString("Identificador").Member(&tLLFormula::Identificador);
            c.AddBoolean("MostrarSeparadorMiles", true).Member(&tLLFormula::MostrarSeparadorMiles);
            c.AddBoolean("MostrarValorNumerico0", true).Member(&tLLFormula::MostrarValorNumerico0);
            c.AddBoolean("MostrarValoresRepetidos", true).Member(&tLLFormula::MostrarValoresRepetidos);
            c.AddBoolean("PreguntarAlImprimir", false).Member(&tLLFormula::PreguntarAlImprimir);
            c.AddInteger("AnchuraAlExportar", 0).Member(&tLLFormula::AnchuraAlExportar);
            c.AddString("HintAPreviewFormula").Member(&tLLFormula::HintAPreviewFormula);
            AddItemGeometry(c);
            AddItemRotacion(c);
            AddItemAnclajes(c);
            c.AddEnum("Alineacion", AlineacionNames(), tLLaIzquierda).Member(&tLLFormula::Alineacion);
            // Fuente has a getter but no setter: the formula owns its font object, and the
            // property offers no way to swap it for another.
            c.AddClass("Fuente").Access(&tLLFormula::GetFuente, static_cast<void (tLLFormula::*)(tLLFuente*)>(nullptr));
            c.AddEnum("FuenteModoTexto", FuenteModoTextoNames(), tLL10cpi).Member(&tLLFormula::FuenteModoTexto);
            c.AddEnum("RecortarTexto", RecortarTextoNames(), tLLRtSi).Member(&tLLFormula::RecortarTexto);
        }
        return &c;
    }();
    return info;
}

// Compiles the formula on first use and reuses the handle afterwards, so a changed Formula has no
// effect until FormulaCompilada is negative again. Failures are not thrown on: the message comes
// back as the value, and callers tell it from a real result by ErrorFormula.
Variant tLLFormula::Evaluate(tLLInforme* report) {
    Evaluando = true;
    Variant value;
    try {
        tLLAvaluador* ev = report ? report->Avaluador : nullptr;
        if (!ev) throw Exception("tLLFormula.Evaluate sin evaluador");
        if (FormulaCompilada < 0) {
            // If Compila throws, the handle stays at -1 and the next print tries to compile again.
            FormulaCompilada = ev->Compila(report->PrepareFormulaText(Formula));
            // Finds out whether the whole formula is just the name of a query field, ignoring
            // case. The index is used below to tell a null field from a true zero; -1 means the
            // formula is not a plain field.
            CampoConsulta = -1;
            if (ev->Consulta)
                for (int i = 0; i < ev->Consulta->FieldCount(); ++i)
                    if (AnsiSameText(ev->Consulta->FieldName(i), Formula)) {
                        CampoConsulta = i;
                        break;
                    }
        }
        ev->Avalua(FormulaCompilada);
        value = ev->Resultat(FormulaCompilada);
        // A zero result from a plain field that is null in the current row is turned back into
        // Null, so that ItemText can leave it blank instead of printing 0.
        if (IsNumericVar(value) && value.AsDouble() == 0 && CampoConsulta >= 0 && ev->Consulta &&
            ev->Consulta->FieldIsNull(CampoConsulta))
            value = Variant::Null();
        ErrorFormula.clear();
    } catch (const Exception& e) {
        FailedEvaluation(report, e.Message, value);
    } catch (const std::exception& e) {
        FailedEvaluation(report, e.what(), value);
    }
    Evaluando = false;
    return value;
}

// The error takes the value's place (never a 0 that looks like a result) and
// the user hears of it once per run.
void tLLFormula::FailedEvaluation(tLLInforme* report, const std::string& message, Variant& value) {
    // The message must not be empty, because an empty ErrorFormula is what marks a good evaluation
    // everywhere else.
    ErrorFormula = message.empty() ? std::string("Error") : message;
    value = Variant(ErrorFormula);
    if (report) report->AvisaErrorFormula(Formula, ErrorFormula);
}

// Puts the error message in place of both text and value, and returns true so that ItemText can
// return it directly as something to print.
bool tLLFormula::ShowError(std::string& text, Variant& value) const {
    text = ErrorFormula;
    value = Variant(ErrorFormula);
    return true;
}

// Settles the cases in order: design text, time, date, then totals or an evaluated value shown as
// plain text or as a number. Value is normalized along the way because the exporters use it rather
// than the printed text for dates and errors.
bool tLLFormula::ItemText(tLLInforme* report, bool design, std::string& text, bool& negative, Variant& value) {
    negative = false;
    text.clear();
    value = Variant();
    int kind = report->OutputKind;
    if (design) {
        text = Formula;
        return true;
    }
    if (TipoCampo == tLLtcpHora) {
        value = Evaluate(report);
        // The error has to be caught before the type tests: the message is a string, and the
        // branch for strings would print "Error" as "Er:or".
        if (!ErrorFormula.empty()) return ShowError(text, value);
        if (value.IsNull()) return true;
        if (IsNumericVar(value)) {
            // A numeric time is a fraction of a day, so 0.75 prints as "18:00". Exactly 0 counts
            // as no time and leaves the text empty.
            double d = value.AsDouble();
            if (d != 0) {
                int h, n, s, ms;
                DecodeTime(d, h, n, s, ms);
                text = Pad2(h) + ":" + Pad2(n);
            }
        } else if (value.VarType() == varString) {
            // A string time gives its first two characters as hours and its last two as minutes,
            // so "0830" and "08:30" both print as "08:30".
            std::string s = value.AsString();
            if (!s.empty())
                text = ZQ8Funcions::PadLeft(ZQ8Funcions::LeftStr(s, 2), 2, "0") + ":" +
                       ZQ8Funcions::PadLeft(ZQ8Funcions::RightStr(s, 2), 2, "0");
        }
        return true;
    }
    if (TipoCampo == tLLtcpFecha) {
        value = Evaluate(report);
        if (!ErrorFormula.empty()) return ShowError(text, value);
        try {
            TDateTime d = 0;
            // A number is taken as a date value directly. A string loses its hyphens first, so
            // dates with and without them reach the conversion in the same eight-digit form.
            if (IsNumericVar(value)) d = value.AsDouble();
            else if (value.VarType() == varString && !value.AsString().empty())
                d = ZQ8Funcions::YYYYMMDDToDate(StringReplace(value.AsString(), "-", "", TReplaceFlags{rfReplaceAll}));
            if (d != 0) {
                int y, m, dd;
                DecodeDate(d, y, m, dd);
                text = Pad2(dd) + "/" + Pad2(m) + "/" + Pad2(y % 100);
            }
            // The text keeps only two digits of the year, so the full date travels in value. An
            // empty or unreadable date becomes 0, which the exporters write as blank.
            value = Variant::Date(d);
        } catch (...) {
            text.clear();
            value = Variant::Date(0);
        }
        return true;
    }
    if (TipoSuma != tLLTipoSumaFormulaNO) {
        // A totalling item is not evaluated here; it shows a total kept by the report run. Suma1
        // serves items in the opening and detail bands or outside a band, Suma2 those in other
        // bands. Both are scaled by 10000, so a raw 125000 is 12.5.
        auto* band = dynamic_cast<tLLBanda*>(Owner());
        bool first = !band || band->TipoBanda == tLLTB_InicioInforme || band->TipoBanda == tLLTB_Detalle;
        value = Variant(Currency::FromRaw(first ? Suma1 : Suma2));
    } else {
        value = Evaluate(report);
        if (!ErrorFormula.empty()) return ShowError(text, value);
    }
    if (TipoCampo != tLLtcpNumerico && TipoCampo != tLLtcpMonedaPrograma) {
        text = VarToStr(value);
        return true;
    }
    // Numbers.
    double number = 0;
    // A null number prints nothing, but in an export it goes on as 0 so that its column is still
    // written.
    if (value.IsNull()) {
        if (!IsExportKind(kind)) return false;
    } else if (value.VarType() == varString) {
        // Strings are expected with a point as decimal mark, which is changed to the current
        // separator before the text is parsed.
        std::string s = StringReplace(value.AsString(), ".", std::string(1, FormatSettings.DecimalSeparator),
                                      TReplaceFlags{rfReplaceAll});
        number = ZQ8Funcions::ValCurrency(s).ToDouble();
    } else if (IsNumericVar(value)) {
        number = value.AsDouble();
    } else {
        return false;
    }
    negative = number < 0;
    // With zeros hidden, an item that asks a question still returns true with empty text, so that
    // its question is recorded. Exports keep the zero.
    if (!MostrarValorNumerico0 && number == 0 && !IsExportKind(kind)) {
        text.clear();
        return PreguntarAlImprimir;
    }
    // The text exports get a decimal point and no grouping, while the other outputs use
    // "1.234,50".
    char thousands = (MostrarSeparadorMiles && kind != 8 && kind != 9) ? '.' : 0;
    char decimal = (kind == 8 || kind == 9) ? '.' : ',';
    int decimals = Decimales;
    // -2 and -3 take the number of decimals from the owning document. Without one the negative
    // value remains, and FormatAmount raises it to 0.
    if (decimals == -2 || decimals == -3) {
        if (auto* doc = dynamic_cast<tLLDocument*>(report->Owner()))
            decimals = (decimals == -2 ? doc->Decimales1 : doc->Decimales2).AsInteger();
    }
    // -1 means no fixed count: program currency gets two decimals, and a plain number gets up to 8
    // significant digits without grouping, so 1234.5 prints as "1234,5".
    if (decimals == -1) {
        if (TipoCampo == tLLtcpMonedaPrograma) {
            text = FormatAmount(number, 2, thousands, decimal);
        } else {
            TFormatSettings fs = FormatSettings;
            fs.DecimalSeparator = decimal;
            text = FloatToStrF(number, ffGeneral, 8, 0, fs);
        }
    } else {
        text = FormatAmount(number, decimals, thousands, decimal);
    }
    value = Variant(number);
    return true;
}

void tLLFormula::Imprimir(TComponent* reportComponent, TCanvas* canvas, bool design, int zoom, const tLLOrigen& origin) {
    tLLInforme* report = CheckReport(reportComponent);
    // An exception in any step below ends the printing of this item only and does not reach the
    // caller. CheckReport stands outside, so whatever it throws does get through.
    try {
        int kind = report->OutputKind;
        std::string text;
        bool negative = false;
        Variant value;
        if (!ItemText(report, design, text, negative, value)) return;
        // Consecutive equal texts are left out on canvas kinds only: A, A, B prints A, nothing, B.
        // The comparison uses the text before questions and substitution, and exports and JSON
        // keep each repeat.
        if (!MostrarValoresRepetidos) {
            if (text == UltimoTexto && !design && kind < 4) return;
            UltimoTexto = text;
        }
        if (QuestionSwitch(report) && NumeroPregunta != 0) {
            std::string number = IntToStr(NumeroPregunta);
            // Kinds 1 and 2 record the question with its current text. The other kinds look up the
            // answer by order of printing: the second print of question 3 has n = 1 and takes the
            // second entry numbered "3". With no matching entry the text stays as it was.
            if (kind == 1 || kind == 2) {
                report->Preguntes.push_back(PreguntesList{"", "", number, text});
            } else {
                int n = ContadorImpresion++;
                int seen = 0;
                for (const PreguntesList& p : report->Preguntes)
                    if (p.Pregunta == number && seen++ == n) {
                        text = p.Respuesta;
                        break;
                    }
            }
        }
        // Substitution runs last, so it also overrides an answer taken from the questions.
        if (SustituirTexto) {
            std::string out;
            if (SustituirTexto(Formula, report, out)) text = out;
        }
        if (kind == 10) {
            WriteJson(text, report, zoom, origin);
        } else if (kind == 8 || kind == 9) {
            // A width of 0 keeps the item out of the exports. After a failed evaluation no value
            // is passed, so the message is written as text and not treated as a date.
            if (AnchuraAlExportar != 0) WriteTextField(text, report, ErrorFormula.empty() ? &value : nullptr);
        } else if (kind >= 4 && kind <= 7) {
            if (AnchuraAlExportar != 0) {
                // Dates and errors go out as the value itself, because the printed date has lost
                // the century.
                if (TipoCampo == tLLtcpFecha || !ErrorFormula.empty()) {
                    WriteCell(value, report);
                } else if (TipoCampo == tLLtcpNumerico || TipoCampo == tLLtcpMonedaPrograma) {
                    // The printed text carries thousands separators; they go before it is read back.
                    std::string plain = StringReplace(text, ".", "", TReplaceFlags{rfReplaceAll});
                    WriteCell(Variant(ZQ8Funcions::ValCurrency(plain)), report);
                } else {
                    WriteCell(Variant(text), report);
                }
            }
        } else {
            NegativoEnRojo = negative && !ImpresoraMonocromo();
            TextoDibujado = TextWithItalicBlank(text, Alineacion, *Fuente);
            // The marker names the entry pushed above, so these conditions must imply the ones for
            // the push; otherwise the last index would point to another item's question. With
            // three entries and component index 4 it ends in "2#4". Only an owner that is exactly
            // a tLLDocument qualifies, not a derived class.
            if ((kind == 1 || kind == 2) && NumeroPregunta != 0 && report->Owner() &&
                typeid(*report->Owner()) == typeid(tLLDocument) && QuestionSwitch(report)) {
                int index = ComponentIndex();
                TextoDibujado = "XIDENTIFXKORVANATXPREGX" + IntToStr(static_cast<int>(report->Preguntes.size()) - 1) +
                                "#" + IntToStr(index);
            }
            if (canvas) {
                // The extra style is added to a copy, so the item's own font stays unchanged for
                // later prints.
                tLLFuente font;
                font.Assign(Fuente.get());
                if (!design) font.Style |= EstiloExtra;
                LLPintaTexto(canvas, *this, TextoDibujado, font, NegativoEnRojo ? 0x0000FF : font.Color, Alineacion,
                             RecortarTexto, design, TipoCampo == tLLtcpMemorandum, zoom, origin);
            }
            if (!design && kind == 1 && !HintFallido) {
                try {
                    RegisterPreviewHint(report, ItemLogicalRect(*this, origin, zoom));
                } catch (...) {
                    // After one failure the item stops trying to register hints, while its text
                    // goes on being drawn.
                    HintFallido = true;
                }
            }
        }
    } catch (...) {
    }
}

void tLLFormula::WriteTextField(const std::string& textIn, tLLInforme* report, const Variant* value) {
    if (AnchuraAlExportar == 0 || !report) return;
    std::string text = textIn;
    if (report->OutputKind == 9) {
        // Fixed-width fields have no separator, and the sign of the width is ignored: -10 and 10
        // both pad to ten characters.
        text = ZQ8Funcions::PadRight(text, std::abs(AnchuraAlExportar), " ");
    } else {
        std::string sep = ",";
        if (report->OutputKind == 8 && Exists(report->Opciones, "{CaracterSeparadorCSV}"))
            sep = VarToStr(ValueOf(report->Opciones, "{CaracterSeparadorCSV}"));
        // The evaluated date is preferred since it has the full year; a zero date becomes an empty
        // field. The text is converted back only when no date value was passed.
        if (TipoCampo == tLLtcpFecha && value && value->VarType() == varDate) {
            text = value->AsDouble() != 0 ? ZQ8Funcions::DateToYYYYMMDD(value->AsDouble()) : std::string();
        } else if (TipoCampo == tLLtcpFecha && ErrorFormula.empty()) {
            if (!text.empty()) text = ZQ8Funcions::DateToYYYYMMDD(ZQ8Funcions::TextToDateOrNow(text));
        } else {
            // Quoted as separated values require: inner quotes doubled, and any
            // field holding the separator, a quote or a line end enclosed.
            bool needs = TipoCampo == tLLtcpCaracter || text.find_first_of("\"\r\n") != std::string::npos ||
                         (!sep.empty() && text.find(sep) != std::string::npos);
            // Doubling the inner quotes before enclosing turns a"b into "a""b". Character fields
            // are enclosed even when nothing in them calls for it.
            if (needs) text = "\"" + StringReplace(text, "\"", "\"\"", TReplaceFlags{rfReplaceAll}) + "\"";
        }
        if (report->LineaIniciada) text = sep + text;
    }
    text = AnsiToOem(text);
    if (report->ExportStream && !text.empty()) report->ExportStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    // Set even when the field was empty, so that the next field still writes its separator and the
    // columns do not shift.
    report->LineaIniciada = true;
}

void tLLFormula::WriteCell(const Variant& value, tLLInforme* report) {
    if (!report || !dynamic_cast<tLLDocument*>(report->Owner())) return;
    tLLTablaExport& t = report->TablaExport;
    int kind = report->OutputKind;
    if (kind == 5 || kind == 7) {
        // The first row holds the column captions; values go one row further.
        while (t.Rows.size() < 2) t.Rows.emplace_back();
        // The caption row is filled as the values arrive, each formula writing the caption for the
        // current column.
        if (t.FilaTitulos == 0) {
            auto& caption = t.Rows.front();
            if (static_cast<int>(caption.size()) <= t.Columna) caption.resize(static_cast<std::size_t>(t.Columna) + 1);
            caption[static_cast<std::size_t>(t.Columna)] = Variant(ColumnCaption(report));
        }
    }
    // Tested before the numeric branch, which would accept dates too. The date is stored as a
    // plain number, and a zero date leaves the cell empty.
    if (value.VarType() == varDate) {
        if (value.AsDouble() != 0) t.SetCell(Variant(value.AsDouble()));
    } else if (value.VarType() == varString) {
        t.SetCell(value);
    } else if (IsNumericVar(value)) {
        if (GuardarCeldasCero || value.AsDouble() != 0) t.SetCell(value);
    }
    // The column advances even when no cell was stored, which keeps later values under their
    // captions.
    ++t.Columna;
    if (t.Columna > t.MaxColumna) t.MaxColumna = t.Columna;
    t.FilaEscrita = true;
}

// Uses TituloColumna when set, otherwise the label in an earlier band whose left edge is nearest.
// For a formula at 5.0 cm, a label at 4.8 wins over one at 5.5. On equal distance the first one
// found stays.
std::string tLLFormula::ColumnCaption(tLLInforme* report) const {
    if (!TituloColumna.empty()) return TituloColumna;
    auto* own = dynamic_cast<tLLBanda*>(Owner());
    if (!report || !report->Bandas || !own) return "";
    tLLEtiqueta* best = nullptr;
    double bestDistance = 2147483647.0;
    for (int i = 0; i < report->Bandas->ComponentCount(); ++i) {
        tLLBanda* b = report->Bandas->GetBanda(i);
        if (!b) continue;
        // Stopping here relies on the bands being held in order of TipoBanda; a lower band placed
        // after this point would not be searched.
        if (b->TipoBanda >= own->TipoBanda) break;
        if (b->TipoBanda == tLLTB_MembretePagina || b->TipoBanda == tLLTB_InicioInforme) continue;
        for (int j = 0; j < b->ComponentCount(); ++j)
            if (auto* label = dynamic_cast<tLLEtiqueta*>(b->Components(j))) {
                double d = std::fabs(label->LeftCm - LeftCm);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = label;
                }
            }
    }
    return best ? best->TextForLanguage(report) : std::string();
}

void tLLFormula::WriteJson(const std::string& text, tLLInforme* report, int zoom, const tLLOrigen& origin) {
    // The font height is scaled by the zoom percentage, so 20 at zoom 150 gives 30, while the font
    // size is written unscaled.
    std::string record = "{\"tipus\":\"formula\"," + JsonGeometry(*this, origin) + "," + JsonPair("text", text) + "," +
                         JsonPair("align", JsonAlign(Alineacion)) + "," + JsonPair("fontn", Fuente->Name) + "," +
                         JsonPair("fonts", std::to_string(Fuente->Size())) + "," +
                         JsonPair("fontStyle", JsonFontStyle(Fuente->Style)) + "," +
                         JsonPair("fontc", JsonColor(Fuente->Color)) + "," +
                         JsonPair("fonth", std::to_string(zoom * Fuente->Height / 100)) + "}";
    JsonWriteRecord(report, record);
}

void tLLFormula::RegisterPreviewHint(tLLInforme* report, const tLLRect& rect) {
    if (!LLPreviewHintHandler) return;
    // A total has no hint of its own from the formula, so it needs an explicit hint text.
    if (TipoSuma != tLLTipoSumaFormulaNO && HintAPreviewFormula.empty()) return;
    auto* doc = dynamic_cast<tLLDocument*>(report->Owner());
    if (!doc) return;
    const std::string& text = HintAPreviewFormula.empty() ? Formula : HintAPreviewFormula;
    if (AnsiLowerCase(VarToStr(ValueOf(doc->Opciones, "NombreDocumento"))) == "zq8corrllist" &&
        text.compare(0, 2, "S_") == 0)
        return;
    Variant value;
    if (!HintAPreviewFormula.empty()) {
        if (!report->Avaluador) return;
        if (HintCompilado < 0) HintCompilado = report->Avaluador->Compila(report->PrepareFormulaText(HintAPreviewFormula));
        report->Avaluador->Avalua(HintCompilado);
        value = report->Avaluador->Resultat(HintCompilado);
    } else {
        // Without a hint text the formula is evaluated a second time for this print, which also
        // renews ErrorFormula.
        value = Evaluate(report);
    }
    std::string result;
    int region = -1;
    if (!LLPreviewHintHandler(text, value, report->Avaluador, result, region)) return;
    RegionHint = region;
    if (!doc->Hints) doc->Hints = std::make_unique<tLLRegistroHints>();
    // The six lists run in parallel, one index describing one hint, so an entry must be added to
    // all of them together.
    doc->Hints->Left.push_back(rect.Left);
    doc->Hints->Top.push_back(rect.Top);
    doc->Hints->Right.push_back(rect.Right);
    doc->Hints->Bottom.push_back(rect.Bottom);
    doc->Hints->Region.push_back(region);
    doc->Hints->Results.push_back(result);
}
