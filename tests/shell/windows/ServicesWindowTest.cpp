// The services window and the about window on Qt's offscreen platform. The
// automatic update search can be set only in a program with an installer
// name, by a user with full rights on it, in an edition of a current
// exercise; otherwise its controls stand idle and say so, and the stored
// setting is kept. Its days step with their up-down within 5 to 365.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QMouseEvent>
#include <QWidget>

#include <fstream>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "correspondence/windows/ZQ7MAILTF.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/windows/zq7IdiomF.h"
#include "core/zq7Idiom.h"
#include "platform/win/TextLibrary.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7UPDAT.h"
#include "shell/windows/ZQ7SERVF.h"
#include "tests/UpDownClick.h"
#include "tests/shell/ShellFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

class ServicesWindow : public ShellFixture {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ShellFixture::SetUp();
        Application->Initialize();
    }
    // The payroll program with an installer, opened by the supervisor: the
    // search may be set.
    static void Settable() {
        TZQ7GLOB& g = *ZQ7GLOB;
        g.UpdaterFileName = "INSTVL.EXE";
        g.ProgramName = "VELMORA";
        g.VersionText1 = "18.E";
        g.IsSupervisor = true;
        g.DefineDefaultAccess();
    }
    // The settings file as it stands on the disk.
    std::string StoredSettings() const {
        std::string text;
        FILE* f = fopen(Native("C/KORVO/VLNEVRKA.CNF").c_str(), "rb");
        if (!f) return "(none)";
        char buf[64];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        fclose(f);
        return text;
    }
    static void WriteSettings(bool Enabled, int Interval) {
        TZQ7UpdateSearch s;
        s.Enabled = Enabled;
        s.Interval = Interval;
        ASSERT_TRUE(SaveProgramUpdateSettings(s));
    }
};

TEST_F(ServicesWindow, TheUpdateSearchIsSetOnlyWhereItMayBe) {
    struct Case {
        const char* what;
        const char* installer;
        bool supervisor;
        const char* program;
        const char* edition;  // the version text that names the edition
        bool settable;
    } cases[] = {
        {"installer and full rights", "INSTVL.EXE", true, "VELMORA", "18.E", true},
        {"no installer name", "", true, "VELMORA", "18.E", false},
        {"the exercise of 2012's edition", "INSTDR.EXE", true, "DRAVONE", "12.3Z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZQ7GLOB& g = *ZQ7GLOB;
        g.UpdaterFileName = c.installer;
        g.ProgramName = c.program;
        g.VersionText1 = c.edition;
        g.IsSupervisor = c.supervisor;
        g.DefineDefaultAccess();
        TZQ7UpdateSearch s;
        s.Enabled = true;
        s.Interval = 9;
        ASSERT_TRUE(SaveProgramUpdateSettings(s));
        {
            TZQ7SERVF w(nullptr);
            w.Show();
            Application->ProcessMessages();
            EXPECT_EQ(w.BuscarActAuto->Enabled(), c.settable);
            EXPECT_EQ(w.Dias->Enabled(), c.settable);
            EXPECT_EQ(w.BuscarActAutoInactiu->Visible(), !c.settable);
            EXPECT_TRUE(w.BuscarActAuto->Checked());
            // Space on the box changes it only where it may be set.
            if (w.BuscarActAuto->CanFocus()) w.BuscarActAuto->SetFocus();
            uint16_t key = VK_SPACE;
            w.BuscarActAuto->KeyDown(key, 0);
            key = VK_SPACE;
            w.BuscarActAuto->KeyUp(key, 0);
            EXPECT_EQ(w.BuscarActAuto->Checked(), !c.settable);
            w.SaveUpdateSettings();
            w.Close();
        }
        const TZQ7UpdateSearch after = LoadProgramUpdateSettings();
        EXPECT_EQ(after.Enabled, !c.settable);
        EXPECT_EQ(after.Interval, 9);
    }
}

// The days take the stored interval within the up-down's range; the arrows
// step it there and stop at its ends; the window stores what they set.
TEST_F(ServicesWindow, TheDaysUpDownStepsTheStoredIntervalWithinFiveTo365) {
    Settable();
    const struct {
        int Stored;
        const char* Shown;
        bool Up;
        int Clicks;
        const char* After;
        const char* Saved;
    } cases[] = {
        {9, "9", true, 3, "12", "1012"},
        {9, "9", false, 2, "7", "1007"},
        {6, "6", false, 4, "5", "1005"},        // stops at the minimum
        {1, "5", true, 1, "6", "1006"},         // an interval below the range shows the minimum
        {363, "363", true, 5, "365", "1365"},   // stops at the maximum
        {999, "365", false, 1, "364", "1364"},  // one above it shows the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        WriteSettings(true, c.Stored);
        {
            TZQ7SERVF w(nullptr);
            w.Show();
            Application->ProcessMessages();
            EXPECT_EQ(w.UDdias->Min(), 5);
            EXPECT_EQ(w.UDdias->Max(), 365);
            EXPECT_EQ(w.Dias->Text(), c.Shown);
            ASSERT_TRUE(w.UDdias->Enabled());
            for (int i = 0; i < c.Clicks; ++i) ClickUpDownArrow(w.UDdias, c.Up);
            // The click takes the person to the days.
            EXPECT_TRUE(w.Dias->Focused());
            EXPECT_EQ(w.Dias->Text(), c.After);
            w.Close();
        }
        EXPECT_EQ(StoredSettings().substr(0, 13), std::string("Ver 1.0\r\n") + c.Saved);
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// The days edit and its arrows go with the check box: on only while it is
// checked and may be set.
TEST_F(ServicesWindow, TheDaysAreEnabledOnlyWhileTheSearchIsOnAndMayBeSet) {
    const struct {
        bool settable, stored, toggle, enabled;
    } cases[] = {
        {true, true, false, true},
        {true, false, false, false},
        {true, false, true, true},
        {true, true, true, false},
        {false, true, false, false},
        {false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settable << c.stored << c.toggle);
        Settable();
        if (!c.settable) ZQ7GLOB->UpdaterFileName.clear();
        WriteSettings(c.stored, 20);
        TZQ7SERVF w(nullptr);
        w.Show();
        Application->ProcessMessages();
        if (c.toggle) w.BuscarActAuto->SetChecked(!w.BuscarActAuto->Checked());
        Application->ProcessMessages();
        EXPECT_EQ(w.Dias->Enabled(), c.enabled);
        EXPECT_EQ(w.UDdias->Enabled(), c.enabled);
        // A click on a disabled arrow changes nothing.
        ClickUpDownArrow(w.UDdias, true);
        EXPECT_EQ(w.Dias->Text(), c.enabled ? "21" : "20");
        w.Close();
    }
}

// The edit with its arrows ends where the date of the last search ends, two
// pixels above the days text.
TEST_F(ServicesWindow, TheDaysEndWhereTheLastSearchDateEnds) {
    Settable();
    TZQ7SERVF w(nullptr);
    w.Show();
    Application->ProcessMessages();
    EXPECT_EQ(w.UDdias->Left(), w.Dias->Left() + w.Dias->Width());
    EXPECT_EQ(w.UDdias->Left() + w.UDdias->Width(), w.FechaBusqueda->Left() + w.FechaBusqueda->Width());
    EXPECT_EQ(w.Dias->Top(), w.Ldias->Top() - 2);
    EXPECT_EQ(w.UDdias->Top(), w.Dias->Top());
    EXPECT_EQ(w.UDdias->Height(), w.Dias->Height());
    w.Close();
}

// Days outside 5 to 365, or none, keep the person in the edit.
TEST_F(ServicesWindow, DaysOutsideTheRangeKeepTheFocusInTheEdit) {
    Settable();
    WriteSettings(true, 30);
    TZQ7SERVF w(nullptr);
    w.Show();
    Application->ProcessMessages();
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {{"", false}, {"4", false}, {"5", true}, {"365", true}, {"366", false}, {"40", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(w.DiasValida(c.typed), c.accepted);
        w.Dias->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(w.Dias->Focused());
        w.Dias->SetText(c.typed);
        w.BotoESC->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(w.Dias->Focused(), !c.accepted);
    }
    w.Close();
}

// The links of the window with their descriptions: the remote assistance and
// its description only for a user with full rights on it; the about window's
// and the uninstaller's descriptions name the program.
TEST_F(ServicesWindow, TheLinksAndTheirDescriptions) {
    for (bool supervisor : {true, false}) {
        SCOPED_TRACE(supervisor);
        Settable();
        ZQ7GLOB->IsSupervisor = supervisor;
        ZQ7GLOB->DefineDefaultAccess();
        TZQ7SERVF w(nullptr);
        w.Show();
        Application->ProcessMessages();
        auto find = [&w](const std::string& Name) {
            auto* l = dynamic_cast<TLabel*>(w.FindComponent(Name));
            EXPECT_NE(l, nullptr) << Name;
            return l;
        };
        for (const char* name : {"LClaveAcceso", "TClaveAcceso"}) {
            TLabel* l = find(name);
            if (l) {
                EXPECT_EQ(l->Enabled(), supervisor) << name;
            }
        }
        // Every link of the table is there and can be clicked.
        for (const char* name : {"Assistencia", "Assistencia48H", "Suggeriments", "Seminaris", "Audiovisuals",
                                 "TutorAssist", "FAQs", "PrimerosPasos", "Programas", "InfoPrograma", "PaginaKorvo",
                                 "Noticies", "Facebook", "Telvora", "Desinstalar"}) {
            TLabel* link = find(std::string("L") + name);
            ASSERT_NE(find(std::string("T") + name), nullptr);
            if (link) {
                EXPECT_TRUE(static_cast<bool>(link->OnClick)) << name;
            }
        }
        for (const char* name : {"TInfoPrograma", "TDesinstalar"}) {
            TLabel* l = find(name);
            ASSERT_NE(l, nullptr);
            const std::string text = l->Caption();
            EXPECT_EQ(text.substr(text.size() - 8), " VELMORA") << text;
        }
        EXPECT_EQ(find("LInfoPrograma")->Caption(), "Informaci\xF3n del Programa");
        // The title says the window's caption at the right edge.
        TLabel* title = find("Servicios");
        EXPECT_EQ(title->Caption(), "Servicios y Herramientas");
        EXPECT_EQ(title->Left() + title->Width(), w.ClientWidth() - 22);
        // Both frames in the maker's colours; the tools' frame 22 pixels from
        // the right edge with its title and links 15 pixels inside.
        for (TZQ7Marc* m : {w.MarcServeisClientsKRV, w.MarcEinesiUtilitats}) {
            EXPECT_EQ(m->FrameColor(), TColor(0xEA7500));
            EXPECT_EQ(m->FrameHighlightColor(), TColor(0xFFEAD5));
        }
        TZQ7Marc* tools = w.MarcEinesiUtilitats;
        EXPECT_EQ(tools->Left() + tools->Width(), w.ClientWidth() - 22);
        for (const char* name : {"LEinesiUtilitats", "LProgramas", "LDesinstalar"}) {
            EXPECT_EQ(find(name)->Left(), tools->Left() + 15) << name;
        }
        w.Close();
    }
}

// The about window: the program with its edition letter, its version (the
// exercise for a year edition), the data server's version in client/server
// mode, and the maker's mailbox as a link but in two programs.
TEST_F(ServicesWindow, TheAboutWindowShowsTheProgramItsVersionAndTheMaker) {
    const struct {
        const char* what;
        const char* code;
        const char* name;
        const char* letter;
        const char* text1;
        const char* text2;
        int language;
        bool clientServer;
        const char* programa;
        const char* version;
        const char* mailbox;
        bool mailLink;
        const char* site;
    } cases[] = {
        {"payroll", "VL", "VELMORA", "E", "18.E", "18.05", 1, false, "VELMORA E", "18.05 - 01/02/18",
         "info@korvana.es", true, "https://www.korvana.es/"},
        {"year edition on a server", "DR", "DRAVONE", "Z", "12.3Z", "", 1, true, "DRAVONE Z", "2012 - 01/02/18",
         "info@korvana.es", true, "https://www.korvana.es/"},
        {"TASKORE in Catalan", "HJ", "TASKOREP", "P", "18.E", "18.07", 2, false, "TASKORE P", "18.07 - 01/02/18",
         "info@korvana.cat", false, "https://www.korvana.cat/"},
        {"HQ", "HQ", "LUMERA", "E", "18.E", "18.01", 1, false, "LUMERA E", "18.01 - 01/02/18", "info@korvana.es",
         false, "https://www.korvana.es/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZQ7GLOB& g = *ZQ7GLOB;
        g.SetProgramCode(c.code);
        g.ProgramName = c.name;
        g.EditionLetter = c.letter;
        g.VersionText1 = c.text1;
        g.VersionText2 = c.text2;
        g.ProgramVersion = c.text2;
        g.VersionDate = "01/02/18";
        g.LanguageNumber = static_cast<uint8_t>(c.language);
        ClientServerMode = c.clientServer;
        ZQ1ServerFileServices.ServerVersion = [] { return std::string("20180305 183"); };
        TZQ7ACERF w(nullptr);
        ClientServerMode = false;
        ZQ1ServerFileServices.ServerVersion = nullptr;
        EXPECT_EQ(w.Programa->Caption(), c.programa);
        EXPECT_EQ(w.Programa->Font().Color, TColor(0xEA7500));
        EXPECT_EQ(w.Version->Caption(), c.version);
        EXPECT_EQ(w.VersionSrv->Visible(), c.clientServer);
        EXPECT_EQ(w.LVersionSrv->Visible(), c.clientServer);
        if (c.clientServer) {
            EXPECT_EQ(w.VersionSrv->Caption(), "18.3 - 05/03/18");
            EXPECT_EQ(w.VersionSrv->Top(), w.Version->Top() + 16);
        } else {
            EXPECT_EQ(w.LVersion->Left() + w.LVersion->Width() + 8, w.Version->Left());
        }
        EXPECT_EQ(w.Empresa4->Caption(), c.mailbox);
        EXPECT_EQ(static_cast<bool>(w.Empresa4->OnClick), c.mailLink);
        EXPECT_EQ(w.Empresa4->Cursor() == crHandPoint, c.mailLink);
        EXPECT_EQ(w.Empresa8->Caption(), c.site);
    }
}

// The mail links open the program's mail window addressed to the mailbox,
// the subject set, no fax choice, the focus on the message.
TEST_F(ServicesWindow, TheMailLinksOpenTheMailWindowAddressedToTheMailbox) {
    Settable();
    EnsureUsersTable();
    AddUser("X", "Xavier", "");
    ZQ7GLOB->UserLetter = 'X';
    ZQ7GLOB->SpoolFolder = "C:\\KORVO\\SPOOLER\\";
    TZQ7SERVF w(nullptr);
    w.Show();
    Application->ProcessMessages();
    const struct {
        const char* link;
        const char* address;
        const char* subject;
    } cases[] = {
        {"LAssistencia", "asistencia@korvana.es", "Consulta"},
        {"LAssistencia48H", "asistencia48h@korvana.es", "Consulta"},
        {"LSuggeriments", "sugerencias@korvana.es", "Sugerencia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto* link = dynamic_cast<TLabel*>(w.FindComponent(c.link));
        ASSERT_NE(link, nullptr);
        std::string address, subject;
        bool faxChoice = true, bodyFocused = false, seen = false;
        std::function<void()> look = [&] {
            auto* mail = dynamic_cast<TZQ7MAILTF*>(QApplication::activeModalWidget());
            if (!mail) {
                QTimer::singleShot(50, look);
                return;
            }
            QApplication::processEvents();
            seen = true;
            address = mail->AddrEMail->text().toStdString();
            subject = mail->Asunto->text().toStdString();
            faxChoice = mail->CorreuFax->isVisible();
            bodyFocused = mail->RTFEdit->hasFocus();
            mail->done(QDialog::Rejected);
        };
        QTimer::singleShot(50, look);
        link->OnClick(link);
        ASSERT_TRUE(seen);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(subject, c.subject);
        EXPECT_FALSE(faxChoice);
        EXPECT_TRUE(bodyFocused);
    }
    w.Close();
}

// A translation of the window (here into the text numbers) gives the title
// the window's caption and every text its number again, the about window's
// and the uninstaller's descriptions still followed by the program's name.
TEST_F(ServicesWindow, ATranslationRefillsTheTitleAndTheDescriptions) {
    Settable();
    TZQ7SERVF w(nullptr);
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string cwd = GetCurrentDir();
    SetCurrentDir(Native(""));
    std::ofstream(Native("ZTQANG01.DLL"), std::ios::binary) << TTextLibrary::Build({{1, "-"}});
    g.HostProgramCode = "QA";
    g.Idioma = std::make_unique<TZQ7Idioma>();
    g.Idioma->LoadLanguage("ZT", false, 1);
    SetCurrentDir(cwd);
    g.HostProgramCode.clear();
    g.Idioma->Mode = 2;
    TranslateComponent(*g.Idioma, &w);
    auto caption = [&w](const char* Name) {
        auto* l = dynamic_cast<TLabel*>(w.FindComponent(Name));
        return l ? l->Caption() : std::string("(no ") + Name + ")";
    };
    EXPECT_NE(caption("Servicios"), "Servicios y Herramientas");
    EXPECT_EQ(caption("Servicios"), TrimBoth(w.Caption()));
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"TInfoPrograma", "11266 VELMORA"}, {"TDesinstalar", "11227 VELMORA"}, {"LInfoPrograma", "11210"},
        {"TClaveAcceso", "11244"},          {"TProgramas", "11237"},           {"LTelvora", "11213"},
        {"LEinesiUtilitats", "11209"},      {"Ldias", "11178"},
    };
    for (const auto& c : cases) EXPECT_EQ(caption(c.name), c.text) << c.name;
    w.Close();
}

}  // namespace
