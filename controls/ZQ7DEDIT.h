// The link of the framework's data-aware controls and the types they share.
// The data-aware typed edit field, combo box and memo of this unit are not
// built yet; the check box and radio group (ZQ7DCTRL) use the link.
#pragma once

#include <functional>
#include <string>

#include "platform/db/FieldDataLink.h"

enum TDireccioTransformaDades { tddLectura, tddEscritura };
using TAdaptaCampEvent = std::function<std::string(TDireccioTransformaDades Direccio, const std::string& ATransformar)>;
enum TOperacioAlFerIns { tINSDefecte, tINSDesplegaSiPrimer, tINSNoDesplega };

// Differs from the platform's link in one point: when the dataset checks its
// browse mode (before it posts, scrolls or changes state) the control's
// pending change is written, as on a record update.
class TZQ7FieldDataLink : public TFieldDataLink {
protected:
  void CheckBrowseMode() override;
};
