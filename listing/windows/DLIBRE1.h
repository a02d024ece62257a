// listing/windows/DLIBRE1.h: the pick of a listing of a library: the names
// in name order, a search that moves to the first name at or after the
// typed text; OK leaves the table on the chosen record.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class TZQ7Taula;

// The index of the first name at or after Text in Names (sorted); the last
// one when Text is after all of them; -1 without names.
int NearestListingName(const std::vector<std::string>& Names, const std::string& Text);

class TDiaLibre : public QDialog {
public:
    TDiaLibre(TZQ7Taula* Library, QWidget* Parent = nullptr);
    QLineEdit* Informe() const { return informe_; }
    QListWidget* Grid() const { return grid_; }
    // The chosen name ("" when none); with OK the table stands on its record.
    std::string Chosen() const;
    void accept() override;

private:
    TZQ7Taula* library_;
    QLineEdit* informe_;
    QListWidget* grid_;
    std::vector<std::string> names_;
    std::vector<int> recNos_;
};

// Opens the pick dialog over the company listing library; the chosen name,
// "" when cancelled.
std::string PickCompanyListing();
