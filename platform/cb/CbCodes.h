// Result and error codes of the engine. Positive codes are outcomes, negative
// ones errors; the values follow the engine the program was written for where
// the program relies on them (-70, -200, -930, 20, 25, 50, 120, 150).
#pragma once

constexpr int cbOk = 0;
constexpr int cbR4After = 2;         // seek: positioned on the next greater key
constexpr int cbR4Eof = 3;
constexpr int cbR4Bof = 4;
constexpr int cbR4Entry = 5;         // no such record
constexpr int cbR4Unique = 20;       // a unique key would repeat: the record is refused
constexpr int cbR4UniqueContinue = 25;  // duplicates were left out of a unique tag
constexpr int cbR4Locked = 50;       // the lock is held by someone else
constexpr int cbR4Active = 120;      // transaction status: active
constexpr int cbR4Connected = 150;   // already connected

constexpr int cbErrClose = -10;
constexpr int cbErrCreate = -20;
constexpr int cbErrLength = -30;
constexpr int cbErrOpen = -60;
constexpr int cbErrRead = -70;
constexpr int cbErrRemove = -80;
constexpr int cbErrRename = -90;
constexpr int cbErrSeek = -100;
constexpr int cbErrUnlock = -110;
constexpr int cbErrWrite = -120;
constexpr int cbErrData = -200;      // the table's header does not match the file
constexpr int cbErrFieldName = -210;
constexpr int cbErrFieldType = -220;
constexpr int cbErrRecordLen = -230;
constexpr int cbErrEntry = -300;     // record number out of range
constexpr int cbErrIndex = -310;
constexpr int cbErrTagName = -330;
constexpr int cbErrUnique = -340;
constexpr int cbErrMemo = -350;      // memo file damaged or memo pointer past its end
constexpr int cbErrExpr = -400;      // expression does not parse or evaluate
constexpr int cbErrInfo = -910;      // an operation that needs a position or buffer it lacks
constexpr int cbErrParm = -920;      // bad parameter
constexpr int cbErrNull = -930;      // the field cannot hold null
constexpr int cbErrMemory = -940;
constexpr int cbErrConnect = -1310;  // no data server in the local engine
constexpr int cbErrReadOnly = -1320; // write on a table opened read-only
constexpr int cbErrLock = -1330;     // lock call failed (not a conflict)


// The text of a code, empty for unknown ones.
const char* CbCodeText(int code);
