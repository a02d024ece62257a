/*
 * Gives an object its bare class name: the runtime symbol is demangled, or kept raw if that fails,
 * then cut after the last "::" outside angle brackets and parentheses.
 */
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
    // Only the class's own name, as the class library gives it: no namespaces.
    int depth = 0;
    size_t start = 0;
    // "ns::TBox<ns::TItem>" gives "TBox<ns::TItem>", since the inner "::" is met at depth 1.
    for (size_t i = 0; i + 1 < result.size(); ++i) {
        char c = result[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && c == ':' && result[i + 1] == ':') start = i + 2;
    }
    return result.substr(start);
}
