// The spell checker over a 50-page letter on the installed Spanish dictionary:
// words checked per second by the check's walk, and the time from the first
// word found to its first suggestion. Prints both, and the dictionary's load.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchUsage.h"
#include "platform/rtl/NumberText.h"
#include "richtext/ZQ7SPEL.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One page of a business letter (about 400 words, Windows-1252) with two
// misspelt words, a reference with digits, an address and an abbreviation.
std::string Page(int n) {
    std::string p;
    for (int i = 0; i < 8; ++i) {
        p += "Estimado cliente: le comunicamos que su pedido n\xFAmero " + std::to_string(n * 100 + i) +
             " ha sido enviado hoy desde nuestro almac\xE9n de Valencia. La factrua correspondiente "
             "se adjunta a esta carta y puede consultarla tambi\xE9n en www.korvaxa.es con su clave. "
             "Si tiene alguna duda sobre los importes, el plazo de entrega o las condiciones de pago, "
             "no dude en ponerse en contacto con nuestro departamento comercial, en la Avda. del Puerto, "
             "donde le atenderemos con mucho gusto. Agradecemos sinceramente la confianza que deposita "
             "en nuestra empresa y esperamos seguir sirvi\xE9ndole durante muchos a\xF1os. Reciba un "
             "cordial saludo del equipo de adminsitraci\xF3n.\r\n";
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (int rc = BenchCheckArguments(argc, argv,
                                     "usage: bench_spell_check [PAGES]\n"
                                     "Checks a letter of PAGES pages (default 50) with the Spanish dictionary\n"
                                     "(hunspell-es); prints words checked per second and the time to the\n"
                                     "first suggestion.\n",
                                     {}, 1);
        rc >= 0)
        return rc;
    const int pages = argc > 1 ? std::stoi(argv[1]) : 50;
    std::string text;
    for (int i = 0; i < pages; ++i) text += Page(i);

    TZQ7Speller speller;
    speller.Configuration = DefaultSpellConfiguration(1, false);
    // A personal dictionary that is never saved: the walk alone is measured.
    speller.Configuration.ActiveCustom = "/nonexistent/zq_bench_spell/B.ADU";
    auto t0 = std::chrono::steady_clock::now();
    if (!speller.Load()) {
        std::fprintf(stderr, "the Spanish dictionary is not installed (hunspell-es)\n");
        return 1;
    }
    const double load = Seconds(t0);

    TSpellHit hit;
    size_t from = 0;
    int stops = 0;
    t0 = std::chrono::steady_clock::now();
    while (speller.NextError(text, from, hit)) {
        ++stops;
        from = hit.Start + hit.Length;
    }
    const double walk = Seconds(t0);
    const double words = double(speller.WordsChecked());

    // A fresh speller on the shared dictionary: the first word found, then its suggestions.
    TZQ7Speller first;
    first.Configuration = speller.Configuration;
    first.Load();
    t0 = std::chrono::steady_clock::now();
    first.NextError(text, 0, hit);
    const auto suggestions = first.Suggest(hit.Word);
    const double toSuggestion = Seconds(t0);

    std::printf("dictionary load: %s s\n", NumberToFixed(load, 3).c_str());
    std::printf("%d pages, %s words, %d stops: %s words/s\n", pages, NumberToFixed(words, 0).c_str(), stops,
                NumberToFixed(words / walk, 0).c_str());
    std::printf("first suggestion for \"%s\" (%s): %s ms\n", hit.Word.c_str(),
                suggestions.empty() ? "none" : suggestions[0].c_str(), NumberToFixed(toSuggestion * 1000, 1).c_str());
    return 0;
}
