// maintenance/windows/ZQ7EGP.h: the listing of the global-edit grid: the
// same records (condition, order) with the same columns, printed through the
// one stored listing that serves every file.
#pragma once

#include <string>
#include <vector>

#include "printing/windows/ZQ7LISR.h"

class TZQ7DBGrid;

// The grid described to the listing in its fifteen variables; Usable false
// when the grid's table is no file the program knows.
std::vector<std::string> DescribeGlobalEditGrid(TZQ7DBGrid& Grid, const std::string& Condition, bool& Usable);

class TZQ7EGPF : public TTZQ7LISR {
public:
    explicit TZQ7EGPF(TComponent* Owner);
    std::string ClassName() const override { return "TZQ7EGPF"; }
    TZQ7DBGrid* Grid = nullptr;
    std::string Condition;
    // Hands the grid's listing to the print bar.
    void BotonsIdentificaLListat();
};

// Shows the listing request for the grid (nothing without an active dataset).
void PrintGlobalEditGrid(TZQ7DBGrid* Grid, const std::string& Condition);
