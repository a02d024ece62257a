// A record deleted from the code lookup takes its image and attachments out
// of the store as the maintenance bar's deletion does, once the maintenance
// library has installed that; without it a company that keeps images gets
// no deletion at all. Tables written by python3-dbf, read back by Perl's XBase.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "maintenance/windows/ZQ7MANTB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/win/WinFiles.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/RunCommand.h"
#include "tests/maintenance/ArticlesDrive.h"

namespace {

// The articles, and the company settings saying the company keeps images.
const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1] + '/VLART01.DBF', 'CODIGO C(3); NOMBRE C(20)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "for r in [('101', 'Abaco'), ('102', 'Banco'), ('103', 'Caja')]:\n"
    "    tb.append(r)\n"
    "tb.close()\n"
    "tb = dbf.Table(sys.argv[1] + '/VLCFG01.DBF', 'I_IMAGENES C(1)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "tb.append(('S',))\n"
    "tb.close()\n";

// Each test gets a fresh drive with three articles, a settings table and four files in the image
// store. SetUp ties the table to a data source for the lookup and records the errors and questions
// that would otherwise reach a person; the tests then compare the table and the store after one
// attempt to delete.
class LookupDeletion : public ::testing::Test {
protected:
  void SetUp() override {
    if (const std::string missing = articles::MissingTools(); !missing.empty()) SKIP_OR_FAIL_MISSING(missing);
    root_ = articles::MakeDrive("zqlkdel", {"IMG"});
    ASSERT_FALSE(root_.empty());
    int st = -1;
    std::ofstream(root_ + "/w.py") << kWriter;
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/D/DATOS 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    // The store: 102's image and a document, 103's image, and a shared image
    // of 102 that belongs to every company.
    for (const char* f : {"VLART$Z001$$102.JPG", "VLART$Z001$$102$$CARTA.PDF", "VLART$Z001$$103.JPG", "VLART102.JPG"})
      std::ofstream(root_ + "/D/DATOS/IMG/" + f) << "x";

    articles::SetGlobals();
    auto& g = *ZQ7GLOB;
    g.Fitxers[1].Operation = 9500;
    OpenDataConnections();
    articles::MakeArticlesIndex();
    settings_ = std::make_unique<TZQ7Taula>(nullptr);
    settings_->SetSubdir("D:\\DATOS");
    settings_->SetTableName("VLCFG01.DBF");
    settings_->OpenWithRetry();
    // The global only borrows this table: settings_ owns it, so it has to stay alive as long as
    // the lookup may read the settings.
    g.CompanySettings = settings_.get();
    Application->Initialize();
    Application->OnException = [this](TObject*, const std::exception& e) { errors_.push_back(e.what()); };
    // Answers 1 without a window, so a question cannot stop the test, and keeps the text to show
    // whether one was asked.
    MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
      asked_.push_back(m);
      return 1;
    };
    table_ = std::make_unique<TZQ7Taula>(nullptr);
    table_->SetName("VLART");
    TZQ7Taula* t = table_.get();
    OpenTableByNumber(t, 1);
    source_.SetDataSet(table_.get());
  }
  void TearDown() override {
    // These hooks belong to the process and not to the fixture. A deletion left installed would
    // change the test that expects none, and the two handlers hold a pointer to this fixture,
    // which is about to go.
    LookupRecordDeletion = nullptr;
    Application->OnException = nullptr;
    MessageBoxHandler = nullptr;
    table_.reset();
    settings_.reset();
    // root_ is empty when SetUp skipped before SetGlobals, and ZQ7GLOB is left alone then.
    if (!root_.empty()) ZQ7GLOB->CompanySettings = nullptr;
    articles::DropDrive(root_);
  }
  static void pump() { Application->ProcessMessages(); }
  // Deletes the second record from a lookup over the articles.
  void DeleteSecond() {
    TBuscar lookup;
    lookup.DataSources[0] = &source_;
    // ShowCodeLookup returns only once its window closes, so the steps are queued beforehand and
    // run from the window's own event loop.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(modal));
      ASSERT_NE(form, nullptr);
      QApplication::setActiveWindow(modal);
      pump();
      auto* list = dynamic_cast<TZQ7SGrid*>(form->FindComponent("Lista"));
      auto* del = dynamic_cast<TZQ7BotoBase*>(form->FindComponent("BotoBorrarRegistro"));
      ASSERT_TRUE(list && del);
      // The list opens on the first row, so one Down reaches the second. The check for 102 comes
      // before the click, which would otherwise delete another article.
      QTest::keyClick(FocusedControl()->Handle(), Qt::Key_Down);
      pump();
      ASSERT_EQ(list->Cells(0, list->Row()), "102");
      QTest::mouseClick(del->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(del->Width() / 2, del->Height() / 2));
      pump();
      // Closes the modal window once the click's work has run, so that ShowCodeLookup returns.
      form->ModalResult = mrCancel;
    });
    ShowCodeLookup(lookup);
  }
  std::vector<std::string> Store() const {
    std::vector<std::string> out;
    TSearchRec r;
    for (int rc = FindFirst(root_ + "/D/DATOS/IMG/*", faAnyFile, r); rc == 0; rc = FindNext(r))
      if (r.Name != "." && r.Name != "..") out.push_back(r.Name);
    FindClose(r);
    // The order of a folder's entries is not fixed. Sorted by bytes, "$" comes before the digits,
    // so company files stand ahead of shared ones.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string Stored() {
    int st = -1;
    // A deleted DBF record stays in the file with a mark. get_record gives that mark first,
    // printed here as "*", and last_record is the last record's number counted from 0, so the
    // range takes in both ends.
    const std::string out = RunCmd(
        "perl -MXBase -e 'my $t = new XBase(name => \"" + root_ +
            "/D/DATOS/VLART01.DBF\") or die XBase->errstr; for my $i (0 .. $t->last_record) { my ($d, @v) = "
            "$t->get_record($i); print(($d ? \"*\" : \"\") . join(\"|\", map { s/\\s+$//r } @v) . \"\\n\"); }' 2>&1",
        &st);
    EXPECT_EQ(st, 0) << out;
    return out;
  }

  std::string root_;
  std::unique_ptr<TZQ7Taula> settings_, table_;
  TDataSource source_{nullptr};
  std::vector<std::string> errors_, asked_;
};

TEST_F(LookupDeletion, CrosscheckTheRecordsImageAndDocumentsGoWithIt) {
  InstallMaintenanceTableControl();
  DeleteSecond();
  EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
  EXPECT_EQ(asked_.size(), 1u);
  EXPECT_EQ(Stored(), "101|Abaco\n*102|Banco\n103|Caja\n");
  // The company's image of 102 and its document are gone. VLART102.JPG stays because it serves
  // every company, and the other because it is 103's.
  EXPECT_EQ(Store(), (std::vector<std::string>{"VLART$Z001$$103.JPG", "VLART102.JPG"}));
}

TEST_F(LookupDeletion, CrosscheckWithoutTheMaintenanceLibraryNothingIsDeleted) {
  DeleteSecond();
  // The refusal arrives as one exception through OnException and comes before any question: asked_
  // is empty, and the table and all four files are as SetUp left them.
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Deleting a record's images and attachments from the lookup is not built");
  EXPECT_TRUE(asked_.empty());
  EXPECT_EQ(Stored(), "101|Abaco\n102|Banco\n103|Caja\n");
  EXPECT_EQ(Store().size(), 4u);
}

}  // namespace
