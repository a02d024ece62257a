#pragma once
// The globals of company 01 of VL whose data folder is D:\DATOS\, with files
// 0 to 20 named F0 ... F20 until a test names the ones it uses.
#include <cstddef>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"

inline void SetCompanyOnDriveD() {
    auto& g = *ZQ7GLOB;
    g.DataRoot = "D:\\";
    g.DataFolder = "D:\\DATOS\\";
    g.CompanyNumber = "01";
    g.TablePrefix = "VL";
    for (int i = 0; i < 21; ++i) g.Fitxers[static_cast<size_t>(i)].Name = "F" + IntToStr(i);
}
