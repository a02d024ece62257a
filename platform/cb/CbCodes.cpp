/*
 * Turns a result code into a short English text with a single switch over the engine's constants.
 * The result points at a string literal, so a caller may keep it for as long as the program runs
 * and must not free it. Success and codes without a case both give the empty string and never a
 * null pointer, so the text can be printed without a check.
 */
#include "platform/cb/CbCodes.h"

const char* CbCodeText(int code) {
  switch (code) {
    case cbOk: return "";
    case cbR4After: return "Positioned after the key";
    case cbR4Eof: return "End of file";
    case cbR4Bof: return "Beginning of file";
    case cbR4Entry: return "Record does not exist";
    case cbR4Unique: return "Unique key repeated";
    case cbR4UniqueContinue: return "Duplicate keys left out of a unique tag";
    case cbR4Locked: return "Locked by another user";
    case cbErrClose: return "Closing file";
    case cbErrCreate: return "Creating file";
    case cbErrLength: return "Determining file length";
    case cbErrOpen: return "Opening file";
    case cbErrRead: return "Reading file";
    case cbErrRemove: return "Removing file";
    case cbErrRename: return "Renaming file";
    case cbErrSeek: return "Positioning in file";
    case cbErrUnlock: return "Unlocking";
    case cbErrWrite: return "Writing to file";
    case cbErrData: return "Data file header damaged: record count and file length disagree";
    case cbErrFieldName: return "Unrecognized field name";
    case cbErrFieldType: return "Unrecognized field type";
    case cbErrRecordLen: return "Record length too large";
    case cbErrEntry: return "Record number out of range";
    case cbErrIndex: return "Index file damaged";
    case cbErrTagName: return "Tag name not found";
    case cbErrUnique: return "Unique key error";
    case cbErrMemo: return "Memo file damaged or memo entry out of range";
    case cbErrExpr: return "Expression error";
    case cbErrInfo: return "Operation not possible in the current state";
    case cbErrParm: return "Invalid parameter";
    case cbErrNull: return "Field cannot hold null";
    case cbErrMemory: return "Out of memory";
    case cbErrConnect: return "No data server in the local engine";
    case cbErrReadOnly: return "File opened read-only";
    case cbErrLock: return "Locking failed";
    // Also reached by cbR4Active (120) and cbR4Connected (150), which have no case above. An empty
    // text is therefore no proof of success; test the code itself.
    default: return "";
  }
}
