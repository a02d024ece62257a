// The extra-field controls on a page's box: places and sizes, names of the
// controls that are not bound, the tab order by rows with frames, and the
// first and last edit a page hands to its window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ZQ7BOTO.h"
#include "controls/ZQ7Edit.h"
#include "controls/ZQ7Memo.h"
#include "core/ZQ7VGLOB.h"
#include "extrafields/ExtraFieldPages.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "xbase/CampoDefs.h"

namespace {

class ExtraFieldPages : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    InitZQ7GLOB();
    auto& f = ZQ7GLOB->Fitxers[3];
    f.Name = "VLCLI";
    f.FieldDefs = std::make_shared<TCampoDefs>();
    f.FieldDefs->Add("CODIGO", 6, 0, tCaracter);
    f.FieldDefs->Add("ZONA", 2, 0, tCaracter);
    f.FieldDefs->Add("NOTAS", 10, 0, ttMemo);
    f.BaseFieldCount = 1;
    form = std::make_unique<TForm>(nullptr);
    box = new TScrollBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(0, 0, 500, 300);
  }
  template <class T>
  T* add(int X, int Y, int W = 60, int H = 20) {
    auto* c = new T(form.get());
    c->SetParent(box);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  std::unique_ptr<TForm> form;
  TScrollBox* box = nullptr;
};

TEST_F(ExtraFieldPages, PlainControlsAtTheirPlacesAndFreeMemoSize) {
  TOldExtraDefinition d;
  d.FileName = "VLCLI";
  TOldExtraPage page;
  TOldExtraItem zona;
  zona.Kind = TExtraItemKind::Edit;
  zona.X = 101;
  zona.Y = 30;
  zona.Field = "ZONA";
  zona.LabelX = 13;
  zona.LabelY = 32;
  zona.LabelText = "Zona";
  TOldExtraItem missing = zona;
  missing.Field = "CARGO";
  missing.LabelText = "Cargo";
  TOldExtraItem notas;
  notas.Kind = TExtraItemKind::Memo;
  notas.X = 101;
  notas.Y = 11;
  notas.Field = "NOTAS";
  page.Items = {zona, missing, notas};
  d.Pages.push_back(page);
  CreateExtraFieldControls(box, d.Pages[0], d, nullptr);
  ASSERT_EQ(box->ControlCount(), 3);  // CARGO is no added field: no edit, no label
  auto* edit = dynamic_cast<TZQ7Edit*>(box->Controls(0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Name(), "CAMP_AFEGIT_ZONA");
  EXPECT_EQ(edit->MaxLength(), 2);
  EXPECT_EQ(edit->Width(), 2 * 8 + 7);
  auto* label = dynamic_cast<TLabel*>(box->Controls(1));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->FocusControl, edit);
  auto* memo = dynamic_cast<TZQ7Memo*>(box->Controls(2));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Name(), "CAMP_AFEGIT_NOTAS");
  EXPECT_EQ(memo->Width(), 382);
  EXPECT_EQ(memo->Height(), 277);
  // A second call replaces the controls.
  CreateExtraFieldControls(box, d.Pages[0], d, nullptr);
  EXPECT_EQ(box->ControlCount(), 3);
}

TEST_F(ExtraFieldPages, TabOrderByRowsWithFramesAndTheEdgeEdits) {
  auto* right = add<TZQ7Edit>(200, 10);
  auto* left = add<TZQ7Edit>(20, 10);  // same row: left first
  auto* frame = add<TZQ7Marc>(10, 40, 150, 100);
  auto* beside = add<TZQ7Edit>(300, 45);  // row 45 comes before the frame's row key 49
  auto* inside2 = add<TZQ7Edit>(20, 100);
  auto* inside1 = add<TZQ7Edit>(20, 60);
  auto* below = add<TZQ7Edit>(20, 200);
  TWinControl *first = nullptr, *last = nullptr;
  ArrangeExtraFieldTabOrder(box, first, last);
  const std::vector<TWinControl*> order = {left, right, beside, inside1, inside2, below};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->TabOrder(), static_cast<int>(i)) << i;
  EXPECT_EQ(frame->FocusControl(), inside1);
  EXPECT_EQ(first, left);
  EXPECT_EQ(last, below);
  EXPECT_TRUE(left->ManualIntroRetro && below->ManualIntroRetro);
  EXPECT_FALSE(inside1->ManualIntroRetro);

  // A memo ending the order leaves the page without a last edit.
  add<TZQ7Memo>(20, 250, 200, 40);
  ArrangeExtraFieldTabOrder(box, first, last);
  EXPECT_EQ(first, left);
  EXPECT_EQ(last, nullptr);
}

TEST_F(ExtraFieldPages, AcceleratorsSkipUsedLettersBlanksAndUnderscores) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Nombre", "&Nombre"}, {"&Cargo", "&Cargo"}, {"Notas", "N&otas"}, {"_ On", "_ On"}, {"_ Las", "_ &Las"}, {"", ""}};
  std::vector<TLabel*> labels;
  for (const auto& c : cases) {
    auto* l = add<TLabel>(0, 0);
    l->SetCaption(c.first);
    labels.push_back(l);
  }
  auto* frame = add<TZQ7Marc>(0, 0);
  frame->SetCaption("Otros");
  AssignLabelAccelerators(box);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(labels[i]->Caption(), cases[i].second) << i;
  EXPECT_EQ(frame->Caption(), "O&tros");
}

}  // namespace
