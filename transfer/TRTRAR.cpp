// transfer/TRTRAR.cpp
#include "transfer/TRTRAR.h"

#include "platform/rtl/StringList.h"

// Holds the transfer hooks and run-wide switches as globals and wraps the three list hooks so that
// callers need not test for null. Each wrapper starts from an empty list and hands it to its hook
// if one is set, so an unset hook and one that adds nothing look the same to the caller.
TTableDefinitionsProc ProcedureTableDefinitionsCallback = nullptr;
TAfegeixCampsExtraProc ProcedureAfegeixCampsExtraCallback = nullptr;
TTransferProc ProcedureTransferCallback = nullptr;
TOperationNumberProc ProcedureOperationNumberCallback = nullptr;
TOperationTreeProc ProcedureOperationTreeCallback = nullptr;
TReportListProc ProcedureReportListCallback = nullptr;
TReportTransformProc ProcedureReportTransformCallback = nullptr;

TTableDefinitionsProc ProcedureTableDefinitions2016Callback = nullptr;
TTableDefinitionsProc ProcedureTableDefinitions2017Callback = nullptr;
TTableDefinitionsProc ProcedureTableDefinitions2018Callback = nullptr;
TTableDefinitionsProc ProcedureTableDefinitionsOtherCallback = nullptr;
bool SecondPassBX = false;
bool SecondPassBXRunning = false;
TTRTRARView* ActiveTransferWindow = nullptr;

void AddOperationPair(TOperationPairs& List, int32_t OldNumber, int32_t NewNumber) {
    List.push_back(TOperationPair{OldNumber, NewNumber});
}

// All three numbers have the same type, so swapping parent and node would still compile. Entries
// are appended in call order and repeats are kept.
void AddOperationTreeNode(TOperationTree& List, int32_t Parent, int32_t Node, int32_t Operation) {
    List.push_back(TOperationTreeNode{Parent, Node, Operation});
}

TOperationPairs OperationPairsOf(const std::string& ProductCode) {
    TOperationPairs list;
    if (ProcedureOperationNumberCallback) ProcedureOperationNumberCallback(ProductCode, list);
    return list;
}

TOperationTree OperationTreeOf(const std::string& ProductCode) {
    TOperationTree list;
    if (ProcedureOperationTreeCallback) ProcedureOperationTreeCallback(ProductCode, list);
    return list;
}

void ReportTemplateNamesOf(const std::string& ProductCode, TStringList& List) {
    // List belongs to the caller and may hold earlier names, which would otherwise remain when no
    // hook is set.
    List.Clear();
    if (ProcedureReportListCallback) ProcedureReportListCallback(ProductCode, List);
}
