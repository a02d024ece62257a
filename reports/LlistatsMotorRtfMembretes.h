// reports/LlistatsMotorRtfMembretes.h: rich-text letterheads of a document
// set as page headers of its rich-text merges.
#pragma once

#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDefinicions.h"

class tLLDocument;
class tZQ8EditorRTF;

// True when the editor's first page-header block exists and is not empty.
bool RtfHasHeader(const tZQ8EditorRTF& editor);
// The editor's page header of that range becomes a copy of the letterhead's text.
void SetHeaderFromLetterhead(tZQ8EditorRTF& editor, const tZQ8EditorRTF& letterhead,
                             tLLRTFRangoPaginasMembrete range);
// Every rich text of the first merge of the letterhead document (in stream)
// becomes a page header of editor for its page range; a letterhead that fails
// is skipped.
void LoadRtfLetterheads(tZQ8EditorRTF& editor, TStream& stream);
// For every merge of document and every rich text of it that has a page header.
void ApplyRtfLetterheads(tLLDocument* document, TStream& stream);
