/*
 * Fills an alias list with the tables a recipient can be taken from and answers questions about
 * the additional tables a hook supplies. Each HookFile method asks the hook again and picks one
 * line by index, so the hook has to give the same lists in the same order from call to call. The
 * tables put in the list are shared ones, and their filters are set here.
 */
#include "correspondence/RecipientAliases.h"

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "correspondence/RecipientTables.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

std::function<void(THookFiles& Files)> RecipientTablesHook;

namespace {

THookFiles AskHook() {
  THookFiles f;
  // With no hook set the lists stay empty: the count is 0 and the texts are "".
  if (RecipientTablesHook) RecipientTablesHook(f);
  return f;
}

std::string LineOf(const std::vector<std::string>& Lines, int i) {
  // An index out of range gives "", as the hook's lists may differ in length.
  return i >= 0 && i < static_cast<int>(Lines.size()) ? Lines[static_cast<size_t>(i)] : std::string();
}

}  // namespace

int HookFileCount() { return static_cast<int>(AskHook().Tables.size()); }

std::string HookFileTable(int i) {
  const std::string line = LineOf(AskHook().Tables, i);
  return line.empty() ? line : HookTableOf(line, ZQ7GLOB->ProgramCode);
}

std::string HookFileCode(int i) {
  const std::string line = LineOf(AskHook().Tables, i);
  return line.empty() ? line : HookCodeOf(line);
}

std::string HookFileLinkedTables(int i) { return LineOf(AskHook().LinkedTables, i); }
std::string HookFileLinks(int i) { return LineOf(AskHook().Links, i); }
std::string HookFileRecipients(int i) { return LineOf(AskHook().Recipients, i); }

std::string HookFileSubject(int i) {
  const std::string line = LineOf(AskHook().Texts, i);
  if (line.empty() || !ZQ7GLOB->Idioma) return {};
  return ZQ7GLOB->Idioma->HintText(StrToIntDef(Trim(line), 0));
}

std::vector<std::string> SplitLinkedTables(const std::string& Names) {
  std::vector<std::string> out;
  std::string rest = Trim(Names);
  // Names are parted by zero characters; the first blank one ends the list, which holds at most
  // 71.
  while (out.size() < 71) {
    const size_t zero = rest.find('\0');
    const std::string name = Trim(rest.substr(0, zero));
    if (name.empty()) break;
    out.push_back(name);
    rest = zero == std::string::npos ? std::string() : Trim(rest.substr(zero + 1));
  }
  return out;
}

std::vector<std::string> LinkTextsOf(const std::vector<std::string>& Tables, std::string Links) {
  std::vector<std::string> texts(Tables.size());
  // Works from the last table back, cutting the text where the first five characters of its name
  // first appear. For CLIEN and CONTA, "CLIEN->A CONTA->B" gives "CONTA->B", then "CLIEN->A". A
  // table that isn't found takes all the text left, and those before it get "".
  for (size_t k = Tables.size(); k-- > 0;) {
    const size_t at = Links.find(Copy(Tables[k], 1, 5));
    if (at == std::string::npos) {
      texts[k] = Trim(Links);
      Links.clear();
    } else {
      texts[k] = Trim(Links.substr(at));
      Links = Links.substr(0, at);
    }
  }
  return texts;
}

bool CompanyHasProspects() {
  TDataSet* c = ZQ7GLOB->CompanySettings;
  if (!c || !c->Active()) return false;
  TField* f = c->FindField("I_PRECLI");
  if (!f) return false;
  return IsYesAnswer(f->AsString());
}

void AddRecipientAliases(const std::vector<std::string>& Names, TLlistaAliases& List) {
  for (const std::string& name : Names) {
    TZQ7Taula& t = SharedFileTable(FileNumberOfName(name));
    List.AddAlias(name, &t, true);
    if (name == "VLTRA") {
      try {
        t.SetFilterText("(T_NUMVAR = 999)");
        t.SetFiltered(true);
      } catch (const std::exception&) {
        // the table stays in the list unfiltered
      }
    } else {
      // The table is shared, so a filter set elsewhere could still be on and hide recipients.
      t.SetFiltered(false);
    }
  }
}

void BuildRecipientAliases(TLlistaAliases& List) {
  // Without a company the list is left as it came.
  if (Trim(ZQ7GLOB->CompanyNumber).empty()) return;
  AddRecipientAliases(
      ProductRecipientTables(ProductKind(ZQ7GLOB->ProgramName), CompanyHasProspects(), ZQ7GLOB->LastFileName), List);
}
