#pragma once
// What the listing benchmarks share: a data folder of their own with a
// customer table written by python3-dbf, and a grouped listing over it.
#include <memory>
#include <string>

#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "xbase/ZQ7TAULA.h"

// The peak resident memory of the process, in KB.
long PeakKb();

// Drives C, D, G and S in a temporary folder, the globals and the data
// connections over D:\DATOS\; all undone at the end.
class TListingBenchFolder {
public:
    explicit TListingBenchFolder(const std::string& Tag);
    ~TListingBenchFolder();
    // CLIENTES.DBF of Rows customers in D:\DATOS\, by python3-dbf; false
    // when it could not be written.
    bool WriteCustomers(int Rows);
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// The customer listing grouped by zone, over the table of the folder.
struct TCustomerListing {
    explicit TCustomerListing(int SectionWidth);
    std::unique_ptr<TZQ7Taula> Table;
    TAliasDef Def{nullptr};
    TInforme Report{nullptr};
};

// A formula element of Section; Export is its column in exports (0: none).
TFormula* AddBenchFormula(TInforme& Report, int Section, const std::string& Expr, int Left, const std::string& Mask,
                          int Export = 0);
