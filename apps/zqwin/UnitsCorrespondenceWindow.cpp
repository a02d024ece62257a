// The correspondence window in zqwin, with the document editor and preview of
// the rich-text windows plugged in; what it does is said on standard error.
#include <QFileInfo>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7DLG.h"
#include "correspondence/DocumentLibrary.h"
#include "platform/rtl/CodePage.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7WPOUT.h"

namespace {

// A name that starts with '/' is already a native path and passes unchanged. Any other name, the
// empty one included, goes through MapPath; the emptiness test comes first so that FileName[0] is
// only read when there is a character.
std::string Native(const std::string& FileName) {
  return !FileName.empty() && FileName[0] == '/' ? FileName : MapPath(FileName);
}

// Fills Body with the text and returns the parsed document, because callers still need it for the
// header and page layout that Body does not give them. Throws when the file cannot be opened or
// the parser refuses its text; ShowDocument turns that into false, while PreviewDocument lets it
// pass to its caller.
TRtfDocument ReadRtf(const std::string& FileName, QTextDocument& Body) {
  std::ifstream f(Native(FileName), std::ios::binary);
  if (!f) throw Exception("The document " + FileName + " cannot be read");
  const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  TRtfDocument rtf;
  if (!rtf.Parse(text)) throw Exception("\"" + FileName + "\" is not an RTF document");
  TRtfEditState state;
  RtfToTextDocument(rtf, Body, state);
  return rtf;
}

void InstallCorrespondenceWindowHooks() {
  DocumentLibraryHooks.WriteEmptyA4 = [](const std::string& Path) {
    TZQ7WPRichText doc;
    doc.Page.SetDefaults();
    TMemoryStream s;
    doc.SaveToStream(s);
    std::string rtf(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    // an empty document saves as nothing: it gets the frame of one
    if (rtf.find("{\\rtf") == std::string::npos) rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\par}";
    // DIN A4 with the library's margins, written out so that every reader sees them
    TWPPageLayout page;
    page.Left = page.Right = 397;
    page.Top = 567;
    page.Bottom = 850;
    // The page words go in front of the first \pard, ahead of any paragraph text; in the bare
    // frame above, that is between the font table and "\pard\par}". Without a \pard they go before
    // the last closing brace. Text with neither returns false before the file is opened, so an
    // existing file stays as it was.
    size_t at = rtf.find("\\pard");
    if (at == std::string::npos) at = rtf.rfind('}');
    if (at == std::string::npos) return false;
    rtf.insert(at, WithPageWords("", page));
    std::ofstream f(Native(Path), std::ios::binary);
    f << rtf;
    // Flushing before the test brings out a write error that would otherwise stay hidden in the
    // buffer until the stream closes.
    return static_cast<bool>(f.flush());
  };
  DocumentLibraryHooks.ReadText = [](const std::string& Path, std::string& Text) {
    TZQ7WPRichText doc;
    // On a failed load Text keeps the value the caller gave it.
    if (!doc.LoadFromFile(Path, true, "")) return false;
    Text = doc.Text();
    return true;
  };
  CorrespondenceHooks.EditDocument = [](const std::string& File, bool MayAccept, bool) {
    const QFileInfo before(QString::fromStdString(Native(File)));
    // The time has to be taken before the editor runs, since the result is whether the file's
    // modification time differs afterwards, not how the window was closed. A second QFileInfo is
    // built for the later reading because one object may keep the values it has already fetched.
    const auto stamp = before.lastModified();
    TZQ7RTFEDF w(File);
    w.Variables = CorrespondenceFieldVariables();
    // another user's restricted document is read, not changed
    if (!MayAccept) w.Editor()->setReadOnly(true);
    w.ShowLetterhead();
    w.exec();
    const QFileInfo after(QString::fromStdString(Native(File)));
    return after.lastModified() != stamp;
  };
  CorrespondenceHooks.PreviewDocument = [](const std::string& File) {
    QTextDocument body;
    // The body is filled before the letterhead headers are added, so those reach the window only
    // through the layout computed from rtf.
    TRtfDocument rtf = ReadRtf(File, body);
    if (RtfHasHeader(rtf)) AddLetterheadHeaders(rtf);
    // The title is the part after the last slash or backslash: "docs\a.rtf" gives "a.rtf". With no
    // separator, npos + 1 wraps to 0 and the whole name is used.
    TZQ7RTFPWF w(body, DocumentPageLayout(rtf), File.substr(File.find_last_of("\\/") + 1));
    std::fprintf(stderr, "zqwin: previewing %s\n", File.c_str());
    return w.exec();
  };
  CorrespondenceHooks.ShowDocument = [](const std::string& File, QTextEdit* View) {
    try {
      // The view is the parent and so owns the new document. It is handed over only after the
      // reading has succeeded, so a file that cannot be read leaves the view showing what it had.
      auto* body = new QTextDocument(View);
      ReadRtf(File, *body);
      View->setDocument(body);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  // the library's print and export go through the merge
  CorrespondenceHooks.RunRtfMerge = [](const std::string& File, int Mode) {
    tRTFMerge merge;
    merge.Modo = static_cast<uint8_t>(Mode);
    merge.NombreDocumento = File;
    if (!RunRtfMerge(static_cast<uint8_t>(Mode), File, 0, 0, &merge, nullptr, nullptr))
      std::fprintf(stderr, "zqwin: merge of %s ended early\n", File.c_str());
  };
  CorrespondenceHooks.Trace = [](const std::string& Line) {
    std::fprintf(stderr, "zqwin: %s\n", AnsiToUtf8(Line).c_str());
    std::fflush(stderr);
  };
  // whoever started the program hears the window's messages too
  TellStarterTheMessages();
}

}  // namespace

// The entry the shell's menu (operation 10232) calls.
void AddCorrespondenceWindowUnits(TZqwinUnits& Units) {
  Units.push_back({"ZQ7MAILE", "",
                   "the correspondence window: the letters library, the composer's page and the outbox",
                   [](const TZqwinStart&) {
                     // The hooks are set when the unit runs, not when it is registered, and before
                     // the window opens, so that the window finds them in place from its start.
                     InstallCorrespondenceWindowHooks();
                     OpenCorrespondenceWindow(10232);
                   }});
}
