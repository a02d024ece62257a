// The filter prompt form as a person fills it: typed values become
// literals, a date that cannot be read is said and keeps the form open.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "expr/Avaluador.h"
#include "listing/FilterPrompts.h"
#include "listing/windows/ZQ7LPROI.h"

namespace {

// Plays the user in front of the filter prompt form, whose modal loop blocks the test until it is
// answered. A 10 ms timer looks at the active modal window and runs the next step once its
// predicate accepts that window, so steps run in the order they were added. The test first types
// an impossible date, then closes the message about it, then corrects the date, and at the end
// compares the filter text rewritten in place.
class Script {
public:
    void Add(std::function<bool(QWidget*)> t, std::function<void(QWidget*)> s) { steps_.push_back({t, s}); }
    void Start() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (next_ >= steps_.size() || !modal || !steps_[next_].first(modal)) return;
            // The index moves on before the step runs, so no step is handed out twice, even if it
            // lets events run.
            auto step = steps_[next_++].second;
            step(modal);
        });
        timer_.start();
    }
    bool Finished() const { return next_ == steps_.size(); }

private:
    std::vector<std::pair<std::function<bool(QWidget*)>, std::function<void(QWidget*)>>> steps_;
    size_t next_ = 0;
    QTimer timer_;
};

// QApplication keeps references to these for its whole life, so they cannot be locals of the test.
int Argc = 1;
char Arg0[] = "test_listingwin";
char* Argv[] = {Arg0, nullptr};

TEST(FilterPromptForm, TypedValuesAreLiteralsAndAnUnreadableDateIsSaid) {
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(Argc, Argv);   // lives until the process ends
    }
    TAval3 ev;
    // Answering false marks a name as unknown; ALTA and NOMBRE are the two known fields.
    const TPromptFieldLookup lookup = [](const std::string& Name, TPromptField& F) {
        F.Caption = Name;
        F.Kind = Name == "ALTA" ? pfDate : pfText;
        F.Length = Name == "ALTA" ? 8 : 20;
        return Name == "ALTA" || Name == "NOMBRE";
    };
    InstallFilterPromptForm();
    std::string said;
    Script s;
    auto form = [](QWidget* w) { return dynamic_cast<TZQ7FPreg*>(w) != nullptr; };
    s.Add(form, [](QWidget* w) {
        auto* f = static_cast<TZQ7FPreg*>(w);
        ASSERT_EQ(f->Edits.size(), 2u);
        QTest::keyClicks(f->Edits[0], "O'Brien");
        QTest::keyClicks(f->Edits[1], "31/02/2020");
        if (const char* dir = std::getenv("ZQ_SCREENSHOT_DIR"))
            f->grab().save(QString::fromUtf8(dir) + QStringLiteral("/listing-filter-prompts.png"));
        // Later: the refusal opens its own modal box from the click.
        QTimer::singleShot(0, f, [f] { QTest::mouseClick(f->BAceptar, Qt::LeftButton); });
    });
    s.Add([](QWidget* w) { return dynamic_cast<QMessageBox*>(w) != nullptr; },
          [&said](QWidget* w) {
              said = static_cast<QMessageBox*>(w)->text().toStdString();
              static_cast<QMessageBox*>(w)->accept();
          });
    s.Add(form, [](QWidget* w) {
        auto* f = static_cast<TZQ7FPreg*>(w);
        // setText replaces the refused date, where typing would have added to it.
        f->Edits[1]->setText(QStringLiteral("1/3/2020"));
        QTest::mouseClick(f->BAceptar, Qt::LeftButton);
    });
    s.Start();
    std::string filter = "NOMBRE? AND ALTA?";
    EXPECT_TRUE(AskFilterPlaceholders(filter, lookup, ev));
    EXPECT_TRUE(s.Finished());
    EXPECT_NE(said.find("31/02/2020"), std::string::npos) << said;
    // The quote in O'Brien is doubled inside the literal, and 1/3/2020 is read day first, giving
    // 20200301.
    EXPECT_EQ(filter, "(NOMBRE='O''Brien') AND (DTOS(ALTA)='20200301')");
    // Undoes InstallFilterPromptForm for the tests that follow.
    ListingFilterPromptForm = nullptr;
}

}  // namespace
