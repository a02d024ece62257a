// Alias lists, alias definitions and evaluators travel in component streams
// with the windows and listings that hold them; renaming an alias or binding
// another table tells the list's watchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "tests/expr/RowsDataSet.h"

namespace {

// The factory gives a table read from a stream one NOMBRE column and no rows, the shape the
// writing test builds by hand. The static reference keeps a single description for the whole run.
const TClassInfo* RowsClass() {
    static const TClassInfo* c = &DescribeClass<TRowsDataSet>(
        "TRowsDataSet", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TRowsDataSet(dynamic_cast<TComponent*>(o), {{"NOMBRE", ftString, 20}}, {});
        });
    return c;
}

// A window or data module: writes the components it owns.
class TTestRoot : public TComponent {
public:
    explicit TTestRoot(TComponent* Owner = nullptr) : TComponent(Owner) {}
    // The writer reaches nested objects through this callback. Components are handed over in index
    // order, which is the order the text checks expect: Aliases before Idioma, Def1 before
    // AvalCondicions.
    void GetChildren(const TGetChildProc& Proc, TComponent*) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
    static const TClassInfo* Class() {
        static const TClassInfo* c = &DescribeClass<TTestRoot>(
            "TTestRoot", ComponentClassInfo(),
            [](TPersistent* o) -> TPersistent* { return new TTestRoot(dynamic_cast<TComponent*>(o)); });
        return c;
    }
    const TClassInfo* ClassInfo() const override { return Class(); }
};

class AliasStreams : public ::testing::Test {
protected:
    // The order matters: the temporary library has to be made before ClassInfoOf<TFitxerDLL>()
    // asks for its description. Registration then lets the reader turn the class names in a stream
    // into objects.
    void SetUp() override {
        { TFitxerDLL described; }   // a language library describes its class when first made
        RegisterExpressionClasses();
        RegisterClasses({ComponentClassInfo(), RowsClass(), TTestRoot::Class(), ClassInfoOf<TFitxerDLL>()});
    }
    // The size is passed explicitly because the binary form may hold zero bytes, at which a plain
    // C string would end.
    static std::string Write(TComponent* root) {
        TMemoryStream s;
        WriteComponentToStream(s, root);
        return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
    // The caller makes the root and keeps ownership of it; reading fills it and creates the nested
    // components through their registered factories.
    static void Read(const std::string& bytes, TComponent* root) {
        TStringStream s(bytes);
        s.SetPosition(0);
        TReader r(s);
        r.ReadRootComponent(root);
    }
    // Whether the texts come in Text in this order.
    static bool InOrder(const std::string& text, std::initializer_list<const char*> names, std::string& missing) {
        size_t at = 0;
        for (const char* n : names) {
            // Each search starts where the previous match began, not after it, so a text equal to
            // the one before, or a prefix of it, is met by the same place. On success the caller's
            // missing text stays as it was.
            at = text.find(n, at);
            if (at == std::string::npos) {
                missing = n;
                return false;
            }
        }
        return true;
    }
};

TEST_F(AliasStreams, AWindowsAliasesDefinitionsAndEvaluatorReadBack) {
    TTestRoot src;
    src.SetName("Finestra");
    auto* clients = new TRowsDataSet(&src, {{"NOMBRE", ftString, 20}}, {});
    clients->SetName("Clientes");
    auto* aliases = new TLlistaAliases(&src);
    aliases->SetName("Aliases");
    aliases->AddAlias("cli", clients, true);
    // An alias without a table and not visible covers the opposite of the first one: a null
    // reference and a boolean away from its default.
    aliases->AddAlias("AUX", nullptr, false);
    auto* lib = new TFitxerDLL(&src);
    lib->SetName("Idioma");
    auto* def = new TAliasDef(&src);
    def->SetName("Def1");
    def->Alias = "CLI";
    def->SetTaula(clients);
    def->IndexName = "TAG2";
    def->Filtre.Add("C_NUMERO > 10");
    // The joined text is split at the line break into the two entries of ValorIni2. The final
    // value goes the other way: ValorFi2 is filled directly and ValorFinal is derived from it.
    def->SetValorInicial("1\r\n2");
    def->ValorFi2.Add("9");
    def->Relacio.Add("C_NUMERO");
    def->Relacio.Add("FAC.CLIENTE");
    def->IgnoraRelacio = true;
    def->OrdreTemporal = "C_NOMBRE";
    def->DirectAlias = "FAC";
    def->DirectCamp = "CLIENTE";
    def->FitxerIdioma = lib;
    def->Activa = true;
    auto* aval = new TAval3(&src);
    aval->SetName("AvalCondicions");
    aval->SetLlistaAliases(aliases);
    aval->SetFitxerIdioma(lib);
    aval->SetFormula("CLI.NOMBRE = 'ANA'");

    const std::string bytes = Write(&src);
    const std::string text = ObjectBinaryToText(bytes);
    // The published properties in their order, the booleans only when set.
    std::string missing;
    // ValorInicial is matched only up to its equals sign, so the way its line break is written is
    // not fixed here. ValorFinal has one line and is checked whole.
    EXPECT_TRUE(InOrder(text,
                        {"object Def1: TAliasDef", "Alias = 'CLI'", "Taula = Clientes", "IndexName = 'TAG2'",
                         "Filtre.Strings", "ValorInicial = ", "ValorFinal = '9'", "Relacio.Strings", "ValorIni2.Strings",
                         "ValorFi2.Strings", "IgnoraRelacio = True", "OrdreTemporal = 'C_NOMBRE'", "DirectAlias = 'FAC'",
                         "DirectCamp = 'CLIENTE'", "FitxerIdioma = Idioma", "Activa = True", "object AvalCondicions"},
                        missing))
        << missing << "\n" << text;
    // PerAlias is never set on the definition, so its false value must leave no trace in the text.
    EXPECT_EQ(text.find("PerAlias"), std::string::npos);
    // CLI shows no Visible line because true is the default, and AUX shows no Taula line because
    // it has no table. Each item is matched as one block up to its end, so an extra property
    // between would fail.
    EXPECT_TRUE(InOrder(text,
                        {"object Aliases: TLlistaAliases", "Lista = <", "item\n        Alias = 'CLI'\n        Taula = Clientes\n      end",
                         "item\n        Alias = 'AUX'\n        Visible = False\n      end>", "object Idioma"},
                        missing))
        << missing << "\n" << text;
    // One search string spans three lines, so these properties must be adjacent and in this order.
    // The quotes inside the formula are doubled, as the text form requires.
    EXPECT_NE(text.find("LlistaAliases = Aliases\n    FitxerIdioma = Idioma\n    Formula = 'CLI.NOMBRE = ''ANA'''"),
              std::string::npos)
        << text;

    // Reading goes into a second root while the first still lives, so the pointer checks below
    // prove that references resolve to the new components and not to the source's.
    TTestRoot dst;
    Read(bytes, &dst);
    auto* rClients = dynamic_cast<TRowsDataSet*>(dst.FindComponent("Clientes"));
    auto* rAliases = dynamic_cast<TLlistaAliases*>(dst.FindComponent("Aliases"));
    auto* rDef = dynamic_cast<TAliasDef*>(dst.FindComponent("Def1"));
    auto* rAval = dynamic_cast<TAval3*>(dst.FindComponent("AvalCondicions"));
    auto* rLib = dynamic_cast<TFitxerDLL*>(dst.FindComponent("Idioma"));
    // A fatal check, because the lines after it dereference all five pointers.
    ASSERT_TRUE(rClients && rAliases && rDef && rAval && rLib);
    ASSERT_EQ(rAliases->Count(), 2);
    EXPECT_EQ(rAliases->GetItem(0).Name, "CLI");
    EXPECT_EQ(rAliases->GetItem(0).DataSet, rClients);
    EXPECT_TRUE(rAliases->GetItem(0).Visible);
    EXPECT_EQ(rAliases->GetItem(1).Name, "AUX");
    EXPECT_EQ(rAliases->GetItem(1).DataSet, nullptr);
    EXPECT_FALSE(rAliases->GetItem(1).Visible);
    EXPECT_EQ(rDef->Taula(), rClients);
    EXPECT_EQ(rDef->GetValorInicial(), "1\r\n2");
    EXPECT_EQ(rDef->ValorIni2.Count(), 2);
    EXPECT_EQ(rDef->GetValorFinal(), "9");
    EXPECT_EQ(rDef->Relacio.Count(), 2);
    EXPECT_EQ(rDef->Filtre.Get(0), "C_NUMERO > 10");
    EXPECT_TRUE(rDef->IgnoraRelacio);
    EXPECT_FALSE(rDef->PerAlias);
    EXPECT_TRUE(rDef->Activa);
    EXPECT_EQ(rDef->FitxerIdioma, rLib);
    EXPECT_EQ(rDef->DirectCamp, "CLIENTE");
    EXPECT_EQ(rAval->LlistaAliases, rAliases);
    EXPECT_EQ(rAval->FitxerIdioma, rLib);
    EXPECT_EQ(rAval->Formula, "CLI.NOMBRE = 'ANA'");
    // The read table is watched like a bound one: destroying it drops it.
    delete rClients;
    EXPECT_EQ(rAliases->GetItem(0).DataSet, nullptr);
    EXPECT_EQ(rDef->Taula(), nullptr);
}

// The stream carries both forms of the initial value. ValorInicial first puts X in the list, then
// ValorIni2 replaces the contents; were its lines appended, the result would start with X.
TEST_F(AliasStreams, TheListReadLastWinsOverTheJoinedText) {
    const std::string text =
        "object F: TTestRoot\n"
        "  object D: TAliasDef\n"
        "    Alias = 'A'\n"
        "    ValorInicial = 'X'\n"
        "    ValorIni2.Strings = (\n      '1'\n      '2')\n"
        "  end\n"
        "end\n";
    TTestRoot dst;
    Read(ObjectTextToBinary(text), &dst);
    auto* d = dynamic_cast<TAliasDef*>(dst.FindComponent("D"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetValorInicial(), "1\r\n2");
}

TEST_F(AliasStreams, RenamingOrRebindingAnAliasSignalsTheList) {
    TLlistaAliases aliases;
    TRowsDataSet a(nullptr, {{"X", ftString, 2}}, {}), b(nullptr, {{"X", ftString, 2}}, {});
    TLlistaAliasItem& item = aliases.AddAlias("CLI", &a, true);
    std::vector<std::string> signals;
    // A null item means the whole list changed and is recorded as an asterisk. Otherwise the name
    // is taken at the moment of the signal, so FAC in the second place shows that the new name is
    // stored before watchers are told.
    aliases.Lista().OnChange = [&](TLlistaAliasItem* changed) { signals.push_back(changed ? changed->Name : "*"); };
    struct Step {
        const char* what;
        std::function<void()> act;
        size_t signalsAfter;
    };
    // The counts are running totals and the steps share one item, so their order cannot change
    // freely. Renaming to "cli" signals although the stored name stays CLI, while an identical
    // name or the same table adds nothing: the total stays at 2 when table a is bound again.
    const Step steps[] = {
        {"same name", [&] { item.SetAlias("CLI"); }, 0},
        {"same name in lower case", [&] { item.SetAlias("cli"); }, 1},
        {"another name", [&] { item.SetAlias("FAC"); }, 2},
        {"same table", [&] { item.SetTaula(&a); }, 2},
        {"another table", [&] { item.SetTaula(&b); }, 3},
        {"no table", [&] { item.SetTaula(nullptr); }, 4},
        {"while updating",
         [&] {
             // The rename inside the update sends no signal of its own. The total goes from 4 to 5
             // through the single list-wide signal at the end.
             aliases.Lista().BeginUpdate();
             item.SetAlias("PRO");
             aliases.Lista().EndUpdate();
         },
         5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(signals.size(), s.signalsAfter);
    }
    EXPECT_EQ(signals[0], "CLI");
    EXPECT_EQ(signals[1], "FAC");
    EXPECT_EQ(signals.back(), "*") << "the update's end signals the whole list once";
    // The update only holds back the signal; the rename itself has taken effect.
    EXPECT_EQ(item.Name, "PRO");
}

}  // namespace
