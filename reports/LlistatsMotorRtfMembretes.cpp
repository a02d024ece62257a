// reports/LlistatsMotorRtfMembretes.cpp: rich-text letterheads as page headers.
#include "reports/LlistatsMotorRtfMembretes.h"

#include <memory>

#include "platform/rtl/Exceptions.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "richtext/ZQ7WP.h"

// The parse comes first, and a text that does not parse counts as having no header instead of
// raising an error. The second call is the overload for a parsed document, not a recursion.
bool RtfHasHeader(const tZQ8EditorRTF& editor) {
    TRtfDocument d;
    return d.Parse(editor.Text) && RtfHasHeader(d);
}

// Works on parsed copies and replaces editor.Text in the last step, so an exception on the way
// leaves the editor as it was.
void SetHeaderFromLetterhead(tZQ8EditorRTF& editor, const tZQ8EditorRTF& letterhead,
                             tLLRTFRangoPaginasMembrete range) {
    TRtfDocument doc, lh;
    if (!doc.Parse(editor.Text) || !lh.Parse(letterhead.Text))
        throw EConvertError("The letterhead or the text is not rich text");
    // The range becomes a number for the overload on parsed documents: tLLRTFRPM_1 gives 1,
    // tLLRTFRPM_2_N gives 2, and anything else gives 0.
    SetHeaderFromLetterhead(doc, lh, range == tLLRTFRPM_1 ? 1 : range == tLLRTFRPM_2_N ? 2 : 0);
    editor.Text = doc.Text();
}

void LoadRtfLetterheads(tZQ8EditorRTF& editor, TStream& stream) {
    // ApplyRtfLetterheads passes the same stream for one text after another, so each load must
    // start again from the beginning.
    stream.SetPosition(0);
    auto temp = std::make_unique<tLLDocument>(nullptr);
    LoadDocumentFromText(temp.get(), stream, nullptr, true, nullptr);
    // Only the first component is looked at. If the document is empty or begins with something
    // other than a merge, the editor stays unchanged.
    if (temp->ComponentCount() == 0) return;
    auto* merge = dynamic_cast<tLLFusionRTF*>(temp->Components(0));
    if (!merge) return;
    for (int i = 0; i < merge->ComponentCount(); ++i) {
        auto* rtf = dynamic_cast<tLLRTF*>(merge->Components(i));
        if (!rtf) continue;
        // The try stands inside the loop, so one failure costs a single letterhead and the headers
        // already set remain. Errors from loading the document itself are not caught here.
        try {
            SetHeaderFromLetterhead(editor, rtf->Editor, rtf->RangoPaginasMembrete);
        } catch (const Exception&) {
            // A letterhead that cannot be read is left out.
        }
    }
}

// Rich texts without a page header are left alone. The letterhead document is loaded anew for each
// text that has one, so the stream must allow its position to be set back.
void ApplyRtfLetterheads(tLLDocument* document, TStream& stream) {
    for (int i = 0; i < document->ComponentCount(); ++i) {
        auto* merge = dynamic_cast<tLLFusionRTF*>(document->Components(i));
        if (!merge) continue;
        for (int j = 0; j < merge->ComponentCount(); ++j)
            if (auto* rtf = dynamic_cast<tLLRTF*>(merge->Components(j)); rtf && RtfHasHeader(rtf->Editor))
                LoadRtfLetterheads(rtf->Editor, stream);
    }
}
