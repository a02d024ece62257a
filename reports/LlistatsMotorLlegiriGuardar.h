// reports/LlistatsMotorLlegiriGuardar.h: the unit Llistats.Motor.LlegiriGuardar:
// the only way report documents are written and read (component text form).
#pragma once

#include "platform/rtl/Streams.h"

class tLLDocument;
class tLLBanda;
class tLLInforme;

// Describes and registers the 17 classes a document text may name (once per process).
void RegisterReportClasses();

// Replaces the content of output with the document's text.
void SaveDocumentToText(tLLDocument* document, TStream& output);
// Reads text into document; letterheads (a letterhead document, a rich-text
// letterhead document) are added afterwards. False when the text could not be
// read completely (what was read stays).
bool LoadDocumentFromText(tLLDocument* document, TStream& text, TStream* letterheadDocument, bool clear,
                          TStream* rtfLetterheads);
void ApplyLetterheadsAfterLoad(tLLDocument* document, TStream* letterheadDocument, TStream* rtfLetterheads);
void CopyLetterheadBand(tLLDocument* target, tLLDocument* letterheads);
void AppendLetterheadBand(tLLBanda* source, tLLInforme* target);
