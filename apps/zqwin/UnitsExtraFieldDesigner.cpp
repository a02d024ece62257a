#include "apps/zqwin/ZqwinUnits.h"

#include "extrafields/windows/ExtraFieldDesigner.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

void AddExtraFieldDesignerUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7MANTX", "TABLE [PAGE]", "extra-field page designer of TABLE, on extra page PAGE (1-3)",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.empty() || Start.Args.size() > 2)
                             throw Exception("ZQ7MANTX takes TABLE [PAGE]");
                         int page = 1;
                         if (Start.Args.size() == 2) {
                             page = StrToIntDef(Start.Args[1], 0);
                             if (page < 1 || page > 3) throw Exception("PAGE is 1, 2 or 3: " + Start.Args[1]);
                         }
                         OpenExtraFieldDesigner(Start.Args[0], page);
                     }});
}
