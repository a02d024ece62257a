// The class library's modal results, shared by the windows and by the code
// below them that answers for a window (message hooks, dialogs' stand-ins).
#pragma once

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                       mrIgnore = 5, mrYes = 6, mrNo = 7;
