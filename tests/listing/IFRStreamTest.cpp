// IFR streams: fixtures written by fpc's classes unit from their text form
// (tests/data/listing/make.sh) are read and written back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/TestDirs.h"
#include "core/ZQ7DLG.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"

namespace {

std::string DataDir() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/listing/";
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Fixture(const std::string& name) {
    std::string bytes = ReadFile(DataDir() + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

struct Env : ::testing::Test {
    int boxes = 0;
    int answer = 2;   // cancel
    int savedPpi = ScreenPixelsPerInch();
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        MessageBoxHandler = [this](const std::string&, uint8_t, uint16_t, int, const std::string&) {
            ++boxes;
            return answer;
        };
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        SetScreenPixelsPerInch(savedPpi);
    }
    std::unique_ptr<TInforme> Load(const std::string& bytes, bool forRun) {
        auto r = std::make_unique<TInforme>(nullptr);
        TStringStream s(bytes);
        s.SetPosition(0);
        if (forRun) r->LoadForRun(s);
        else r->LoadForDesign(s);
        return r;
    }
    static std::string Save(TInforme& r) {
        TStringStream out;
        r.SaveToStream(out);
        return out.DataString();
    }
};

using IfrStream = Env;

TEST_F(IfrStream, EverySectionSlotRoundTripsByteForByte) {
    const std::string fixture = Fixture("FULL.IFR");
    for (bool forRun : {true, false}) {
        auto r = Load(fixture, forRun);
        EXPECT_EQ(boxes, 0);
        std::string again = Save(*r);
        EXPECT_EQ(again, fixture) << (forRun ? "run" : "design") << "\n" << ObjectBinaryToText(again);
    }
}

TEST_F(IfrStream, LoadingAgainReplacesTheSectionsAndTheirElements) {
    const std::string fixture = Fixture("FULL.IFR");
    auto r = Load(fixture, true);
    TStringStream again(fixture);
    again.SetPosition(0);
    r->LoadForDesign(again);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(r->SectionCount(), 11);
    EXPECT_EQ(Save(*r), fixture);
}

TEST_F(IfrStream, ShapesAndBarcodesAreKeptAsTheyWere) {
    const std::string fixture = Fixture("SHAPES.IFR");
    for (bool forRun : {true, false}) {
        auto r = Load(fixture, forRun);
        EXPECT_EQ(boxes, 0);
        EXPECT_EQ(Save(*r), fixture);
        TPlanaDisseny* s = r->Section(0);
        ASSERT_EQ(s->ControlCount(), 3);
        auto* code = dynamic_cast<TCodiBarresEAN*>(s->Controls(1));
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->Expresion, "ARTICULOS.EAN");
        EXPECT_EQ(code->TipCodBar(), tcb_bcCode128B);
        EXPECT_EQ(code->TTop(), -340);
        auto* shape = dynamic_cast<TNouShape*>(s->Controls(2));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->THeight(), -57);   // the stored twips, not the screen minimum
        EXPECT_EQ(shape->Height(), 10);
    }
}

// The preview fills the hints of formulas, images and barcodes at run time:
// they are never stored; other elements keep theirs.
TEST_F(IfrStream, PreviewHintsAreLeftOutOfTheStream) {
    auto r = Load(Fixture("SHAPES.IFR"), false);
    TPlanaDisseny* s = r->Section(0);
    ASSERT_EQ(s->ControlCount(), 3);
    auto* image = new TNouImage(r.get());
    image->SetName("NouImage1");
    image->SetParent(s);
    TListingControl* elements[] = {s->Controls(0), s->Controls(1), s->Controls(2), image};
    const bool kept[] = {false, false, true, false};
    for (TListingControl* e : elements) e->Hint = "hint of " + e->Name();
    std::string saved = ObjectBinaryToText(Save(*r));
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(elements[i]->Name());
        EXPECT_EQ(saved.find("hint of " + elements[i]->Name()) != std::string::npos, kept[i]) << saved;
        EXPECT_EQ(elements[i]->Hint.empty(), !kept[i]);
    }
}

// The embedded designer shows the detail stretched over the page: a save
// writes the detail's stored (design) height and shows the stretched one
// again, with every section back at the left edge.
TEST_F(IfrStream, TheEmbeddedDesignerSavesTheDetailsStoredHeight) {
    EmbeddedDesignFlag = true;
    DesignerKind = 0;
    auto r = Load(Fixture("SHAPES.IFR"), false);
    EmbeddedDesignFlag = false;
    TPlanaDisseny* d = r->Section(r->DesignDetailIndex());
    ASSERT_NE(d, nullptr);
    const int stored = d->THeight();
    EXPECT_EQ(d->DesignHeight, stored) << "a design load keeps the stored height";
    d->SetTwipsBounds(d->TLeft(), d->TTop(), d->TWidth(), stored - 1440);
    r->Section(0)->SetLeft(12);
    EmbeddedDesignFlag = true;
    DesignerKind = 0;
    std::string saved;
    try {
        saved = Save(*r);
    } catch (...) {
        EmbeddedDesignFlag = false;
        throw;
    }
    EmbeddedDesignFlag = false;
    EXPECT_EQ(d->THeight(), stored - 1440);
    for (int i = 0; i < r->SectionCount(); ++i)
        if (r->Section(i)) EXPECT_EQ(r->Section(i)->Left(), 0) << i;
    auto back = Load(saved, true);
    EXPECT_EQ(back->Section(back->DesignDetailIndex())->THeight(), stored);
}

// In embedded design an element on a report shown by the designer window is
// placed on the paper: its left margin added, the window's ruler and scroll
// shift taken off; without the window's offsets that placing is not built.
TEST_F(IfrStream, EmbeddedDesignPlacesElementsOnThePaper) {
    auto r = Load(Fixture("SHAPES.IFR"), true);
    TPlanaDisseny* s = r->Section(0);
    auto* label = new TETiqueta(r.get());
    label->SetParent(s);
    r->MarIz = 1440;
    ListingReportInDesigner = [&r](const TInforme* Report) { return Report == r.get(); };
    EmbeddedDesignFlag = true;
    DesignerKind = 0;
    std::string error;
    try {
        label->SetTwipsBounds(720, -100, 1440, -200);
    } catch (const Exception& e) {
        error = e.Message;
    }
    ListingEmbeddedDesignerShift = [](const TInforme&) { return 30; };
    label->SetTwipsBounds(720, -100, 1440, -200);
    const int left = label->Left(), width = label->Width();
    ListingEmbeddedDesignerShift = nullptr;
    ListingReportInDesigner = nullptr;
    EmbeddedDesignFlag = false;
    EXPECT_NE(error.find("is not built"), std::string::npos) << error;
    EXPECT_EQ(left, TwipsToScreen({720 + 1440, 0}).X - 30);
    EXPECT_EQ(width, TwipsToScreen({720 + 1440 + 1440, 0}).X - TwipsToScreen({720 + 1440, 0}).X);
    // Outside embedded design the margin and shift play no part.
    label->SetTwipsBounds(720, -100, 1440, -200);
    EXPECT_EQ(label->Left(), TwipsToScreen({720, 0}).X);
}

TEST_F(IfrStream, DesignerAndPlatformComponentsAreReadAndLeftOut) {
    const std::string text =
        "object Informe: TInforme\n  CapiPeuInforme = False\n  CapiPeuPlana = False\n  OnNext = Salt\n"
        "  CapInforme = -1\n  CapPlana = -1\n  Detall = 0\n  PeuInforme = -1\n  PeuPlana = -1\n"
        "  object PlanaDisseny1: TPlanaDisseny\n    TWidth = 1440\n    THeight = -567\n  end\n"
        "  object Titol1: TTitol\n    Left = 0\n    Top = 0\n    Width = 10\n    Height = 18\n  end\n"
        "  object Panel1: TPanel\n    Left = 3\n    Caption = 'x'\n  end\nend\n";
    auto r = Load(ObjectTextToBinary(text), true);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(r->SectionCount(), 1);
    std::string saved = ObjectBinaryToText(Save(*r));
    EXPECT_EQ(saved.find("TTitol"), std::string::npos);
    EXPECT_EQ(saved.find("TPanel"), std::string::npos);
    EXPECT_NE(saved.find("PlanaDisseny1"), std::string::npos);
}

TEST_F(IfrStream, SectionsAreBoundByTheirPlaces) {
    auto r = Load(Fixture("FULL.IFR"), true);
    EXPECT_EQ(r->SectionCount(), 11);
    EXPECT_EQ(r->Detall, 6);
    EXPECT_EQ(r->CapInformeGeneral, 0);
    EXPECT_EQ(r->CapPlanaGeneral, 1);
    EXPECT_EQ(r->CapInforme, 2);
    EXPECT_EQ(r->CapPlana, 3);
    EXPECT_EQ(r->PeuPlana, 9);
    EXPECT_EQ(r->PeuInforme, 10);
    EXPECT_EQ(r->NumeroGrups, 2);
    for (int i = 0; i < 11; ++i) {
        ASSERT_NE(r->Section(i), nullptr) << i;
        EXPECT_EQ(r->Section(i)->Tag, i);
    }
    EXPECT_EQ(r->GroupName(1), "Grupo");
    EXPECT_EQ(r->GroupName(2), "\xC0\xC9");   // read from a wide string
    EXPECT_TRUE(r->Section(8)->Externa());
    EXPECT_FALSE(r->Section(8)->Visible);
    EXPECT_EQ(r->Section(6)->Condicion()->Get(0), "CLIENTES.SALDO > 0");
    // The label shows the report's language; the formula asking per record is numbered.
    auto* label = dynamic_cast<TETiqueta*>(r->Section(3)->Controls(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Text(), "Nom");
    auto* total = dynamic_cast<TFormula*>(r->Section(6)->Controls(1));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(total->PromptId, 1);
    EXPECT_EQ(total->TipusAcum, AcumGrup);
    EXPECT_EQ(total->Pas(), cpi12);
    EXPECT_EQ(total->TLeft(), 3969);
    auto* memo = dynamic_cast<TNouMemo*>(r->Section(10)->Controls(0));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Lines()->Count(), 2);
    auto* turned = dynamic_cast<TETiqueta*>(r->Section(5)->Controls(0));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->RotacionEtiqueta(), re90);
    EXPECT_EQ(turned->TWidth(), 283);   // no swap while reading
    EXPECT_EQ(turned->THeight(), -1134);
}

TEST_F(IfrStream, AnAliasWhoseTableIsMissingIsKeptAsItWas) {
    auto r = Load(Fixture("FULL.IFR"), false);
    auto kept = r->StoredRecords();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2]->StoredClass, "TAliasDef");
    EXPECT_EQ(kept[2]->TextProperty("Alias"), "ZONAS");
    EXPECT_EQ(kept[2]->TextProperty("Taula"), "TaulaQueJaNoHiEs");
    EXPECT_NE(Save(*r).find("TaulaQueJaNoHiEs"), std::string::npos);
}

TEST_F(IfrStream, FontHeightsFollowTheScreenOnLoadAndSave) {
    // Saved on a 120-pixel screen, opened and saved on a 96-pixel one.
    auto r = Load(Fixture("SCALE120.IFR"), true);
    EXPECT_EQ(Save(*r), Fixture("SCALE96.IFR")) << ObjectBinaryToText(Save(*r));
    // The other way: each text element's height by 120/96, and PPISCR written.
    SetScreenPixelsPerInch(120);
    auto up = Load(Fixture("SCALE96.IFR"), true);
    auto* label = dynamic_cast<TETiqueta*>(up->Section(0)->Controls(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Font.Height, -20);
    EXPECT_EQ(dynamic_cast<TFormula*>(up->Section(0)->Controls(1))->Font.Height, -15);
    EXPECT_EQ(dynamic_cast<TFormula*>(up->Section(0)->Controls(2))->Font.Height, -13);   // -12.5 rounds away
    EXPECT_EQ(label->Font2.Height, -17);   // the second font stays
    EXPECT_EQ(up->Font.Height, -17);       // and so does the report's
    std::string saved = Save(*up);
    EXPECT_NE(ObjectBinaryToText(saved).find("PPISCR = 120"), std::string::npos);
}

TEST_F(IfrStream, ExternalSectionFromItsFile) {
    namespace fs = std::filesystem;
    fs::path drive = fs::temp_directory_path() / ("zq_listing_c_" + std::to_string(::getpid()));
    fs::create_directories(drive / "KORVO" / "LISTADOS");
    fs::copy_file(DataDir() + "PIE.IFC", drive / "KORVO" / "LISTADOS" / "PIE.IFC",
                  fs::copy_options::overwrite_existing);
    std::string savedC = DriveFolder('C');
    SetDriveFolder('C', drive.string());
    const std::string fixture = Fixture("FULL.IFR");
    auto r = Load(fixture, false);
    TPlanaDisseny* foot = r->Section(8);
    foot->ReloadExternal(nullptr);
    EXPECT_TRUE(foot->LoadedExternal);
    EXPECT_EQ(foot->Tag, 8);
    ASSERT_EQ(foot->ControlCount(), 1);
    auto* f = dynamic_cast<TFormula*>(foot->Controls(0));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Text(), "CLIENTES.SALDO");
    EXPECT_EQ(f->Owner(), foot);
    // Unchanged: equal to its stored copy; the report never writes its elements.
    EXPECT_FALSE(foot->ExternalChanged());
    EXPECT_EQ(Save(*r), fixture);
    f->SetText("CLIENTES.SALDO * 2");
    EXPECT_TRUE(foot->ExternalChanged());
    foot->StoreExternal();
    EXPECT_FALSE(foot->ExternalChanged());
    EXPECT_NE(ReadFile((drive / "KORVO" / "LISTADOS" / "PIE.IFC").string()).find("CLIENTES.SALDO * 2"),
              std::string::npos);
    SetDriveFolder('C', savedC);
    fs::remove_all(drive);
}

TEST_F(IfrStream, ExternalSectionInAZlibBlobCrosscheck) {
    const std::string pie = Fixture("PIE.IFC");
    char tmpl[] = "/tmp/zq_listing_blobXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::string blobFile = std::string(tmpl);
    // python3's zlib compresses the fpc-written section; we read it.
    std::string cmd = "python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); "
                      "open(sys.argv[2],'wb').write(zlib.compress(d))\" '" + DataDir() + "PIE.IFC' '" + blobFile + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 is needed to cross-check zlib blobs";
    std::string blob = ReadFile(blobFile);
    TPlanaDisseny section(nullptr);
    // The referencing report's link wins over the stored copy's.
    section.Fitxer = "C:\\KORVO\\LISTADOS\\PIE.IFC";
    TStringStream in(DecompressBlob(blob));
    in.SetPosition(0);
    ReadSectionStream(&section, in);
    ASSERT_EQ(section.ControlCount(), 1);
    TStringStream out;
    WriteSectionStream(&section, out);
    EXPECT_EQ(out.DataString(), pie);
    // And python3 inflates what we compress back to the same section stream.
    {
        std::ofstream o(blobFile, std::ios::binary);
        std::string ours = CompressBlob(out.DataString());
        ASSERT_EQ(static_cast<unsigned char>(ours[0]), 0x78);   // zlib header
        o << ours;
    }
    std::string check = "python3 -c \"import zlib,sys; d=zlib.decompress(open(sys.argv[1],'rb').read()); "
                        "sys.exit(0 if d==open(sys.argv[2],'rb').read() else 1)\" '" + blobFile + "' '" + DataDir() +
                        "PIE.IFC'";
    EXPECT_EQ(std::system(check.c_str()), 0);
    std::remove(blobFile.c_str());
    EXPECT_THROW(DecompressBlob(blob.substr(0, blob.size() - 3)), Exception);
}

TEST_F(IfrStream, DamagedStreamsGiveReadErrors) {
    const std::string fixture = Fixture("FULL.IFR");
    answer = 1;   // every read error skipped with OK: what can be read is kept
    int failures = 0;
    for (size_t cut = 0; cut < fixture.size(); cut += 7) {
        try {
            Load(fixture.substr(0, cut), true);
        } catch (const Exception&) {
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
    answer = 2;   // cancel: the first error ends the load
    for (size_t at = 4; at < fixture.size(); at += 3) {
        std::string damaged = fixture;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        try {
            Load(damaged, at % 2 == 0);
        } catch (const Exception&) {
        }
    }
}

TEST_F(IfrStream, AStreamWithoutSectionsIsRefused) {
    TInforme empty(nullptr);
    std::string bytes = Save(empty);
    std::string text = ObjectBinaryToText(bytes);
    // A new report's section indexes are its defaults: none is written.
    for (const char* name : {"CapInforme", "CapPlana", "Detall", "PeuPlana", "PeuInforme"})
        EXPECT_EQ(text.find(std::string(name) + " ="), std::string::npos) << name;
    EXPECT_THROW(Load(bytes, true), Exception);
    EXPECT_THROW(Load(bytes, false), Exception);
}

}  // namespace

// Captions written by another writer in short (plain and holding UTF-8
// bytes) and wide forms go back in their own forms while unchanged.
TEST_F(IfrStream, CaptionsKeepTheStringFormTheyWereReadIn) {
    const std::string fixture = Fixture("CAPTIONS.IFR");
    ASSERT_NE(fixture.find(std::string("\x07" "Caption\x12\x09\0\0\0C\0", 12)), std::string::npos);
    ASSERT_NE(fixture.find("\x07" "Caption\x06\x13" "Cap\xC3\xA7" "alera de plana"), std::string::npos);
    for (bool forRun : {true, false}) {
        auto r = Load(fixture, forRun);
        EXPECT_EQ(r->Section(0)->Caption, "Cap\xE7" "alera");
        EXPECT_EQ(r->Section(3)->Caption, "Peu d'informe \x80");
        std::string again = Save(*r);
        EXPECT_EQ(again, fixture) << (forRun ? "run" : "design") << "\n" << ObjectBinaryToText(again);
    }
}

TEST_F(IfrStream, ACaptionChangedAfterLoadingFollowsTheRuleForNewText) {
    const std::string fixture = Fixture("CAPTIONS.IFR");
    auto r = Load(fixture, false);
    r->Section(0)->Caption = "Cap\xE7" "alera nova";   // was wide: now UTF-8, the shorter form
    r->Section(1)->Caption = "Plana";                  // was a short string with UTF-8 bytes
    std::string again = Save(*r);
    EXPECT_NE(again.find(std::string("\x07" "Caption\x14\x0F\0\0\0" "Cap\xC3\xA7" "alera nova", 24)), std::string::npos)
        << ObjectBinaryToText(again);
    EXPECT_NE(again.find("\x07" "Caption\x06\x05" "Plana"), std::string::npos);
    EXPECT_EQ(again.find(std::string("\x07" "Caption\x12\x09\0\0\0C\0", 12)), std::string::npos);
    // The wide caption further on is left as it was read.
    EXPECT_NE(again.find(std::string("\x07" "Caption\x12\x0F\0\0\0P\0", 12)), std::string::npos);
}
