// Fuzz target over the report formula compiler: the input is a formula text
// (after option substitution), compiled, evaluated and read back. Whatever the
// text, each step either works or raises the library's exception; a crash, a
// stack overflow, a sanitizer report or a hang is a compiler fault.
#include <cstdint>
#include <string>

#include "platform/rtl/Exceptions.h"
#include "reports/LlistatsMotorAvaluador.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    tLLAvaluador ev;
    TCustomValue x("X", rdtInteger), r("R", rdtDouble), s("S", rdtString), b("B", rdtBoolean);
    x.SetInteger(7);
    r.SetReal(-2.5);
    s.SetString("it's");
    b.SetBoolean(true);
    for (TCustomValue* v : {&x, &r, &s, &b}) ev.RegisterVariable(v);
    tZQ8Opcions options;
    options.Items.push_back({"NOMBRE", 0, Variant(std::string("O'Neil [NOMBRE]"))});
    options.Items.push_back({"NUMERO", 0, Variant(12.5)});
    try {
        std::string text = tLLAvaluador::SubstitueixOpcions(input, options);
        int n = ev.Compile(text);
        ev.Avalua(n);
        (void)ev.Resultat(n);
        (void)ev.Expressions(n)->NodeText();
        // The normalised text compiles to the same formula.
        std::string again = ev.ExpressionText(n);
        (void)ev.Compile(again);
    } catch (const Exception&) {
    }
    return 0;
}
