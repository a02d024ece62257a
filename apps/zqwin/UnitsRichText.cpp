// The units of rich-text editing: the document editor and the spelling configuration.
#include "apps/zqwin/ZqwinUnits.h"
#include "platform/rtl/Exceptions.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7SPELC.h"

void AddRichTextUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7RTFED", "FILE", "the document editor on an RTF document (C:\\KORVO\\TEXTOS\\CARTA.RTF)",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.size() != 1) throw Exception("ZQ7RTFED takes FILE");
                         RunDocumentEditor(Start.Args[0]);
                     },
                     false});
    Units.push_back({"ZQ7SPELC", "", "the spelling configuration: options, language and the personal dictionary",
                     [](const TZqwinStart&) { RunSpellingConfiguration(); }, false});
}
