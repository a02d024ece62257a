// Compiled by the test BuildRefusesAnOutOfRangeHexEscape with the project's
// options: the build must stop here, never read "\xEDa" as one character.
const char* const kProbe = "librer\xEDa";
