// The transfer, results and configuration windows take their fixed texts from
// the program's text catalogue: with the Catalan one ("-icat") none of them
// is Spanish.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/StringList.h"
#include "transfer/windows/TRFinestres.h"
#include "transfer/TRResultat.h"

namespace {

// The catalogue must be loaded before a window is built, because the tests read the captions
// straight after construction.
class CatalanWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt chooses its platform when the application starts, so this comes before Initialize.
        // The final 0 keeps a platform already set in the environment.
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->HostProgramCode = "VL";
        ZQ7GLOB->Idioma->LoadLanguage("TR", false, 2);
        // Stops here when the catalogue is missing, instead of failing on each caption.
        ASSERT_TRUE(ZQ7GLOB->Idioma->HasLibrary()) << "the built Catalan catalogue TRVLNG02.DLL";
    }
    void TearDown() override { InitZQ7GLOB(); }
};

TEST_F(CatalanWindows, TransferWindowSpeaksCatalan) {
    TTRTRARForm w(nullptr);
    // Captions are compared as single-byte text, so accented letters are hexadecimal escapes. Such
    // an escape takes in every hexadecimal digit that follows: a letter from a to f right after it
    // would need a split literal.
    EXPECT_EQ(w.Caption(), "Trasp\xE0s de Dades de ZQLINE a ZQROW");
    EXPECT_EQ(w.ZQ7Marc1->Caption(), "Dades");
    EXPECT_EQ(w.Label2->Caption(), "Origen");
    EXPECT_EQ(w.Label3->Caption(), "Destinaci\xF3");
    EXPECT_EQ(w.Label1->Caption(), "Empresa");
    EXPECT_EQ(w.Label4->Caption(), "Exercici");
    EXPECT_EQ(w.ZQ7Marc2->Caption(), "Proc\xE9s");
    EXPECT_EQ(w.LProcesActiu->Caption(), "Traspassant dades");
    w.Run->Companies.Add("1");
    w.Run->Companies.Add("2");
    // Company 2 is second in the list and the label says 1 of 2: it counts the companies before
    // the current one.
    w.SetDescription(TTRPanel::NumEmp, "2");
    EXPECT_EQ(w.LEmpresasTotal->Caption(), "Empreses traspassades : 1 de 2");
}

TEST_F(CatalanWindows, ResultsAndConfigurationWindowsSpeakCatalan) {
    // Only the moved list has an entry; the fixed titles must be there with no errors or warnings.
    TStringList moved, errors, warnings;
    moved.Add("01");
    TRMultipleResultat r(nullptr, BuildTransferResults("QF", moved, errors, warnings));
    EXPECT_EQ(r.Titol->Caption(), "Resultat de la Transformaci\xF3");
    EXPECT_EQ(r.MarcOk->Caption(), "Empreses transformades");
    EXPECT_EQ(r.MarcError->Caption(), "Empreses transformades");

    TTRCFGF c(nullptr);
    EXPECT_EQ(c.Caption(), "Trasp\xE0s");
    EXPECT_EQ(c.Titol->Caption(), "Dades Comunes a Traspassar");
    EXPECT_EQ(c.cUsuariosyTerminales->Caption(), "Usuaris i Terminals");
    EXPECT_EQ(c.cAcesoOperaciones->Caption(), "Acc\xE9s a les Operacions");
    EXPECT_EQ(c.cListasInformesFormatos->Caption(), "Llistes, Informes i Formats");
    EXPECT_EQ(c.cImagenesyAnexosComunes->Caption(), "Imatges i Annexos Comuns");
    EXPECT_EQ(c.Macros->Caption(), "Macros");
    EXPECT_EQ(c.cGruposEnviosEnSerie->Caption(), "Grups d'Enviaments en S\xE8rie");
}

}  // namespace
