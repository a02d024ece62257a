// The page set-up of a listing: what the dialog shows for a report's paper,
// margins, orientation and copies, forced or left to the user's printer
// configuration, and what it writes back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "listing/CINFORME.h"
#include "listing/PageSetup.h"
#include "listing/Runcanv.h"

namespace {

struct PageSetup : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
    }
    TPrinterSetup printer{"Carta", 2, 3};
    std::unique_ptr<TInforme> report;
};

TEST_F(PageSetup, PapersOpenAtTheirPlaceAndStoreBack) {
    struct Case {
        int papel, alto, ancho;
        int position;
        std::string shownAlto, shownAncho;
        int storedPapel, storedAlto, storedAncho;   // OK without changes
    };
    const Case cases[] = {
        {-1, 0, 0, 1, "", "", -1, 2970, 2100},
        {9, 2970, 2100, 1, "", "", 9, 2100, 2970},
        {0, 2794, 2100, 3, "", "", 0, 2794, 2100},
        {0, 762, 2100, 7, "", "", 0, 762, 2100},
        {0, 0, 0, 0, "297", "210", 0, 2970, 2100},
        {0, 1234, 987, 0, "123.4", "98.7", 0, 1234, 987},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.papel * 10000 + c.alto);
        report->Papel = c.papel;
        report->AltoPapel = c.alto;
        report->AnchoPapel = c.ancho;
        TPageSetupForm f = FillPageSetup(*report, printer);
        EXPECT_EQ(f.ForzarPapel, c.papel != -1);
        EXPECT_EQ(f.PaperPosition, c.position);
        // The size texts are read with the regional separator: compare as typed back.
        if (c.shownAlto.find('.') == std::string::npos) {
            EXPECT_EQ(f.EAlto, c.shownAlto);
            EXPECT_EQ(f.EAncho, c.shownAncho);
        }
        ApplyPageSetup(*report, f);
        EXPECT_EQ(report->Papel, c.storedPapel);
        EXPECT_EQ(report->AltoPapel, c.storedAlto);
        EXPECT_EQ(report->AnchoPapel, c.storedAncho);
    }
}

// The extended designer lists every paper code at its own position, so that
// what the user sees is what is stored: a report opens at its code and OK
// without changes stores it back; an own size, continuous ones included,
// opens at position 0 with its sizes.
TEST_F(PageSetup, TheExtendedDesignersListStoresPaperCodes) {
    const struct {
        uint8_t kind;
        int papel, alto, ancho;
        int position;     // the list's position once filled
        int chosen;       // then chosen (-1 none)
        int storedPapel, storedAlto, storedAncho;
    } cases[] = {
        {0, 9, 2100, 2970, 1, -1, 9, 2100, 2970},  {1, 9, 2100, 2970, 9, -1, 9, 0, 0},
        {1, 2, 0, 0, 2, -1, 2, 0, 0},              {1, 0, 2794, 2100, 0, -1, 0, 2794, 2100},
        {1, 9, 0, 0, 9, 1, 1, 0, 0},               {1, 9, 0, 0, 9, 68, 68, 0, 0},
        {1, 9, 0, 0, 9, 90, 68, 0, 0},             {0, 9, 0, 0, 1, 12, 0, 762, 2100},
        {1, 70, 0, 0, 0, -1, 0, 2970, 2100},
    };
    struct TKind {
        ~TKind() { DesignerKind = 0; }
    } reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.papel) + "/" + std::to_string(c.chosen));
        DesignerKind = c.kind;
        report->Papel = c.papel;
        report->AltoPapel = c.alto;
        report->AnchoPapel = c.ancho;
        TPageSetupForm f = FillPageSetup(*report, printer);
        EXPECT_EQ(f.PaperPosition, c.position);
        if (c.chosen >= 0) ChoosePaperPosition(f, c.chosen);
        ApplyPageSetup(*report, f);
        EXPECT_EQ(report->Papel, c.storedPapel);
        EXPECT_EQ(report->AltoPapel, c.storedAlto);
        EXPECT_EQ(report->AnchoPapel, c.storedAncho);
    }
}

TEST_F(PageSetup, TypedSizesAndMarginsAreKeptWithinTheirLimits) {
    struct Case {
        std::string typed;
        int size;      // tenths of a millimetre
        int margin;    // twips of the same text as a left margin
    };
    const Case cases[] = {{"0", 10, 0}, {"", 10, 0}, {"abc", 10, 0}, {"800", 5000, 28346}, {"999", 5000, 28346},
                          {"-3", 10, 0}, {"50", 500, 2835}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        report->Papel = 0;
        report->AltoPapel = 1000;
        report->AnchoPapel = 1000;
        report->SetMarIz(100);
        TPageSetupForm f = FillPageSetup(*report, printer);
        f.EAlto = c.typed;
        f.EMargenIz = c.typed;
        ApplyPageSetup(*report, f);
        EXPECT_EQ(report->AltoPapel, c.size);
        EXPECT_EQ(report->MarIz, c.margin);
        EXPECT_EQ(report->OriginalMarIz, c.margin);
    }
}

TEST_F(PageSetup, AMarginLeftAsShownIsNotWritten) {
    report->SetMarIz(425);
    TPageSetupForm f = FillPageSetup(*report, printer);
    EXPECT_EQ(f.EMargenIz, "7");
    ApplyPageSetup(*report, f);
    EXPECT_EQ(report->MarIz, 425);
    f.EMargenIz = "7";
    ApplyPageSetup(*report, f);
    EXPECT_EQ(report->MarIz, 425);
}

// Forcing against the user's printer configuration: off shows and keeps the
// printer's orientation and copies; on keeps the report's own.
TEST_F(PageSetup, ForcingFlagsAgainstThePrinterConfiguration) {
    struct Case {
        int orientacion;
        bool forzarCopias;
        int numCopias;
        bool forcedOrientation;
        int radio;
        std::string copies;
        bool copiesEnabled;
    };
    const Case cases[] = {
        {toNoForzarNinguna, false, 5, false, 1, "3", false},   // the printer: landscape, 3 copies
        {toForzarVertical, true, 5, true, 0, "5", true},
        {toForzarApaisada, true, 2, true, 1, "2", true},
    };
    for (const Case& c : cases) {
        report->Orientacion = c.orientacion;
        report->ForzarCopias = c.forzarCopias;
        report->NumCopias = c.numCopias;
        TPageSetupForm f = FillPageSetup(*report, printer);
        EXPECT_EQ(f.ForzarOrientacion, c.forcedOrientation);
        EXPECT_EQ(f.RadioEnabled, c.forcedOrientation);
        EXPECT_EQ(f.RadioOrientacion, c.radio);
        EXPECT_EQ(f.ECopias, c.copies);
        EXPECT_EQ(f.CopiesEnabled, c.copiesEnabled);
        ApplyPageSetup(*report, f);
        EXPECT_EQ(report->Orientacion, c.orientacion);
        EXPECT_EQ(report->ForzarCopias, c.forzarCopias);
        EXPECT_EQ(report->NumCopias, c.forzarCopias ? c.numCopias : 1);
    }
    // Unforcing shows the printer's values again; forcing the paper off and on leaves A4, no size.
    TPageSetupForm f = FillPageSetup(*report, printer);
    ForceOrientation(f, false, printer);
    ForceCopies(f, false, printer);
    EXPECT_EQ(f.RadioOrientacion, 1);
    EXPECT_EQ(f.ECopias, "3");
    ChoosePaperPosition(f, 0);
    ForcePaper(f, false);
    ForcePaper(f, true);
    EXPECT_EQ(f.PaperPosition, 1);
    EXPECT_TRUE(f.EAlto.empty());
    EXPECT_FALSE(f.SizeEnabled);
}

TEST_F(PageSetup, InitialValuesStoreNothingForced) {
    report->Papel = 9;
    report->Orientacion = toForzarApaisada;
    report->ForzarCopias = true;
    report->NumCopias = 4;
    report->SetMarIz(1000);
    report->SetMarSu(-2000);
    TPageSetupForm f = FillPageSetup(*report, printer);
    InitialPageValues(f, printer);
    ApplyPageSetup(*report, f);
    EXPECT_EQ(report->Papel, -1);
    EXPECT_EQ(report->AltoPapel, 2970);
    EXPECT_EQ(report->AnchoPapel, 2100);
    EXPECT_EQ(report->MarIz, 397);
    EXPECT_EQ(report->MarDe, 397);
    EXPECT_EQ(report->MarSu, -567);
    EXPECT_EQ(report->MarIn, -850);
    EXPECT_EQ(report->Orientacion, toNoForzarNinguna);
    EXPECT_FALSE(report->ForzarCopias);
    EXPECT_EQ(report->NumCopias, 1);
}

}  // namespace
