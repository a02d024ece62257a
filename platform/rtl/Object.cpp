#include "platform/rtl/Object.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

TObject::~TObject() = default;

std::string TObject::ClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = (status == 0 && name) ? name : mangled;
    std::free(name);
    return result;
}
