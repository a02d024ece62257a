// The recipients tables of the running product as the composer's condition
// and merge see them (aliases of the shared file tables), and the recipient
// tables hook through which a product adds recipient files of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TLlistaAliases;

// The five lists a product's hook fills, one line per extra recipient file:
// the language text that names it (caption) and gives its subject (hint),
// its main table, its linked tables (separated by character 0), their link
// texts, and the recipients table whose field map applies.
struct THookFiles {
  std::vector<std::string> Texts, Tables, LinkedTables, Links, Recipients;
};
// No product of this system installs it; empty means no extra files.
extern std::function<void(THookFiles& Files)> RecipientTablesHook;

// Line i of the hook's lists, asked afresh each time; empty without a hook.
int HookFileCount();
std::string HookFileTable(int i);
std::string HookFileCode(int i);
std::string HookFileLinkedTables(int i);
std::string HookFileLinks(int i);
std::string HookFileRecipients(int i);
// The hint part of the language text whose number line i of the texts gives.
std::string HookFileSubject(int i);

// The linked table names of a hook line (character 0 separated, trimmed, at
// most 71, an empty name ends the list) and the link text of each, taken
// from the end of Links backwards by the first five characters of its name.
std::vector<std::string> SplitLinkedTables(const std::string& Names);
std::vector<std::string> LinkTextsOf(const std::vector<std::string>& Tables, std::string Links);

// Whether the open company works with prospective customers (I_PRECLI of
// its settings is a yes answer; false without the field).
bool CompanyHasProspects();

// Each named table's shared file table joins List as a visible alias under
// its name; VLTRA shows only its records with T_NUMVAR = 999.
void AddRecipientAliases(const std::vector<std::string>& Names, TLlistaAliases& List);
// The product's recipients tables into List; nothing without an open company.
void BuildRecipientAliases(TLlistaAliases& List);
