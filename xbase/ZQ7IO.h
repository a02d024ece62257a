// Small settings documents kept as XML in the settings table (file number 20
// of the file definitions): one record per text identifier, C_IDENT found
// through TAG1, the document in the blob C_DATOS.
#pragma once

#include <string>

class TXMLDocument;

// Stores Document under Ident, creating the record when there is none.
// Raises when the record cannot be put into edit state (another user holds
// it) or Ident does not fit C_IDENT: nothing is written then.
void SaveXmlSetting(const std::string& Ident, TXMLDocument& Document);
// Loads the document stored under Ident; false, with Document untouched,
// when there is no such record.
bool LoadXmlSetting(const std::string& Ident, TXMLDocument& Document);
// Removes the record of Ident when there is one.
void DeleteXmlSetting(const std::string& Ident);
