// A framework table read in the order of any key expression: an index that
// already has the expression is selected, otherwise a temporary index is
// built for as long as the table is open.
#pragma once

#include <string>

#include "xbase/ZQ7TAULA.h"

class NouTTable : public TZQ7Taula {
public:
  explicit NouTTable(TComponent* Owner) : TZQ7Taula(Owner) {}
  ~NouTTable() override;

  // The expression of the temporary index in force; empty when none is
  // (no order asked for, or an existing index serves it).
  const std::string& ExpresioOrdre() const { return expresioOrdre_; }
  void SetExpresioOrdre(const std::string& Value);

protected:
  void DoAfterOpen() override;
  void DoBeforeClose() override;

private:
  std::string expresioOrdre_;
  bool ordering_ = false;  // an exclusive table reopens while its index is built
};
