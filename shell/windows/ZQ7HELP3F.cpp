/*
 * Shows the program's help in two forms, a small hint beside a field and a window with history,
 * search and printing. InstallHelpWindows hooks both into the application: a request goes first to
 * ApplicationHelp, which may show the hint, and otherwise to ShowHelpContext, which picks or
 * creates a window and loads the topic. Pages come from the compiled help file through
 * TZQ5VisorHTML, which also passes link clicks to its owner. The live windows and the hint are
 * kept in gMainHelp, gNeverDocked and gHint, which must go back to null when their object is
 * deleted. Docking state and placement live in ZQ7GLOB.
 */
#include "shell/windows/ZQ7HELP3F.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QGuiApplication>
#include <QScreen>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>

#include <limits>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "listing/ListingJobs.h"
#include "platform/ui/Printers.h"
#include "printing/windows/ZQ7PRNDLF.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/HelpFontRightsF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Menus.h"
#include "platform/win/WinFiles.h"
#include "platform/ui/windows/QtBridge.h"
#include "shell/ZQ7VHTML.h"
#include "shell/windows/ZQ7MAINF.h"

namespace {

// The maker's web site: links to its pages go to the desktop's browser.
const char* const kMakerSite = "https://www.korvana.es/";

// Falls back to the default when no language is loaded or when its text is empty.
std::string Txt(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

// Pages are Windows-1252 unless they say otherwise.
QString pageText(const std::string& Data) {
    // The declaration is looked for only in the first 1024 bytes, in any letter case; a mention
    // further down the page does not change how it is read.
    const std::string head = UpperCase(Data.substr(0, 1024));
    if (head.find("CHARSET=UTF-8") != std::string::npos) return QString::fromUtf8(Data.data(), static_cast<int>(Data.size()));
    return ToQString(Data);
}

// The small help picture of the hints' footer: a question mark in a ring.
QImage helpIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 80, 160), 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f("Tahoma");
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, "?");
    return image;
}

// Feeds the browser from the help file and passes the menu requests to the viewer. It keeps a
// plain pointer to the viewer, which creates it in its own constructor.
class THelpBrowser : public TQtBridge<QTextBrowser> {
public:
    THelpBrowser(TControl* Control, TZQ5VisorHTML* Viewer) : TQtBridge<QTextBrowser>(Control), viewer_(Viewer) {}

protected:
    // Answers the document's requests for images and styles. The base class is not asked, so a
    // name the help file lacks stays unresolved and is not looked for on disk. The result's type
    // follows the request: an image, a text for a style sheet, or raw bytes.
    QVariant loadResource(int Type, const QUrl& Name) override {
        const std::string name = FromQString(Name.toString());
        if (UpperCase(name) == "ICONOAYUDA.BMP") return helpIcon();
        // A search from position 0 that must match at 0 is a test of the prefix. Such names get an
        // empty image without a look in the help file.
        if (UpperCase(name).rfind("IMGLST:", 0) == 0) return QImage();
        std::string data;
        if (!viewer_->HelpFile.empty() && HelpFileFor(viewer_->HelpFile).ReadPage(name, data)) {
            if (Type == QTextDocument::ImageResource) return QImage::fromData(QByteArray(data.data(), static_cast<int>(data.size())));
            if (Type == QTextDocument::StyleSheetResource) return QString::fromLatin1(data.data(), static_cast<int>(data.size()));
            return QByteArray(data.data(), static_cast<int>(data.size()));
        }
        return QVariant();
    }
    // Replaces Qt's own context menu; without a handler no menu appears.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (viewer_->OnContextMenu) viewer_->OnContextMenu(e->globalPos().x(), e->globalPos().y());
    }
    bool event(QEvent* e) override {
        // The menu key opens the viewer's menu at its top-left corner.
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Menu) {
            const QPoint p = viewport()->mapToGlobal(QPoint(8, 8));
            if (viewer_->OnContextMenu) viewer_->OnContextMenu(p.x(), p.y());
            return true;
        }
        return TQtBridge<QTextBrowser>::event(e);
    }

private:
    TZQ5VisorHTML* viewer_;
};

// The two windows that may be alive at once. Both OnClose and the destructor clear them, and
// TModalRider relies on that to tell whether its window still exists.
TZQ7HELP3F* gMainHelp = nullptr;
TZQ7HELP3F* gNeverDocked = nullptr;

class THelpButton : public TZQ7SpeedBotoKv {
public:
    THelpButton(TComponent* Owner, int Glyph, int Tag) : TZQ7SpeedBotoKv(Owner, static_cast<tImatgeaPosar>(Glyph), tCap, Tag) {}
};

}  // namespace

// ---- the viewer --------------------------------------------------------------------------

TZQ5VisorHTML::TZQ5VisorHTML(TComponent* Owner) : TWinControl(Owner) {
    // A QWidget can only be made once the application object exists, so this comes before the
    // browser.
    Application->Initialize();
    auto* b = new THelpBrowser(this, this);
    // The browser must not follow links by itself: it only reports the click, and the handler
    // below decides.
    b->setOpenLinks(false);
    b->setFrameShape(QFrame::NoFrame);
    b->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    b->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    b->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont f("Tahoma");
    f.setPointSize(8);
    b->document()->setDefaultFont(f);
    b->document()->setDocumentMargin(0);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    b->setPalette(pal);
    SetWidget(b);
    // A click is offered first to OnLinkClick. If that does not take it, a link such as #notes
    // scrolls within the page, and another one opens its topic when HelpTopicOfLink finds a number
    // of 0 or more. The rest do nothing.
    QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& Url) {
        const std::string link = FromQString(Url.toString());
        bool handled = false;
        if (OnLinkClick) OnLinkClick(link, handled);
        if (handled) return;
        if (!link.empty() && link[0] == '#') {
            Browser()->scrollToAnchor(QString::fromStdString(link.substr(1)));
            return;
        }
        // A link to another topic opens it through the application's help.
        const int context = HelpTopicOfLink(link);
        if (context >= 0) ApplicationHelpContext(context);
    });
}

// The cast holds because the constructor sets a THelpBrowser as this control's widget.
QTextBrowser* TZQ5VisorHTML::Browser() const { return static_cast<QTextBrowser*>(Handle()); }

void TZQ5VisorHTML::LoadHtml(const std::string& Html) {
    // The page is kept as it came, before conversion, because ShowTopic joins later pages to this
    // text.
    source_ = Html;
    Browser()->setHtml(pageText(Html));
}

// Loads the page of a topic, or a message in its place when it cannot be read. With Prepend the
// page is joined to the one already loaded, which is how a chapter grows into one document over
// several calls.
void TZQ5VisorHTML::ShowTopic(int Context, bool Prepend, bool KeepLinks) {
    // The marks hold cursors into the old text, so they are dropped before it is replaced.
    Highlight("");
    TZQ7HelpFile& file = HelpFileFor(HelpFile);
    const std::string name = file.TopicPageName(Context);
    const size_t hash = name.find('#');
    // A page name may carry a place within the page: page.htm#notes gives the anchor "notes", and
    // a name without # gives none.
    const std::string anchor = hash == std::string::npos ? std::string() : name.substr(hash + 1);
    std::string page;
    if (!file.ReadPage(name, page)) {
        // Said in the viewer: an empty page would look like a help file without text.
        page = "<html><body><p>" +
               Format(Txt(17018, "No se puede leer la p\xE1gina %s del archivo de ayuda %s."),
                      {name.substr(0, hash), HelpFile.empty() ? std::string("(ninguno)") : HelpFile}) +
               "</p></body></html>";
    }
    // Text after a zero byte is cut off. When there is none, find returns npos and the page stays
    // whole.
    page = page.substr(0, page.find('\0'));
    if (!KeepLinks && HasPopupLinks(page)) page = NeutralisePopupLinks(page);
    LoadHtml(Prepend ? AppendHelpPage(source_, page) : page);
    // Only after loading, since the anchor has to exist in the new document before the browser can
    // scroll to it.
    if (!anchor.empty()) Browser()->scrollToAnchor(QString::fromStdString(anchor));
}

std::string TZQ5VisorHTML::PlainText() const { return FromQString(Browser()->toPlainText()); }

void TZQ5VisorHTML::SelectAll() { Browser()->selectAll(); }

// Copies as plain text, without formatting. An empty selection leaves the clipboard as it was.
void TZQ5VisorHTML::Copy() {
    const QString text = Browser()->textCursor().selection().toPlainText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

bool TZQ5VisorHTML::HasSelection() const { return Browser()->textCursor().hasSelection(); }

// Marks the places where the word appears and returns their number; an empty word removes the
// marks. Each search starts from the cursor of the last find, which moves the loop forward until a
// null cursor ends it. QTextDocument::find ignores case by default, so the upper-case SearchWord
// matches text in any case.
int TZQ5VisorHTML::Highlight(const std::string& Word) {
    QList<QTextEdit::ExtraSelection> marks;
    if (!Trim(Word).empty()) {
        QTextDocument* doc = Browser()->document();
        QTextCursor c(doc);
        QTextCharFormat mark;
        mark.setBackground(QApplication::palette().color(QPalette::Highlight));
        mark.setForeground(QApplication::palette().color(QPalette::HighlightedText));
        while (!(c = doc->find(ToQString(Trim(Word)), c)).isNull()) marks.append({c, mark});
    }
    Browser()->setExtraSelections(marks);
    return static_cast<int>(marks.size());
}

int TZQ5VisorHTML::FontSize() const { return Browser()->document()->defaultFont().pointSize(); }

void TZQ5VisorHTML::SetFontSize(int Points) {
    QFont f = Browser()->document()->defaultFont();
    f.setPointSize(Points);
    Browser()->document()->setDefaultFont(f);
}

// ---- the help window ---------------------------------------------------------------------

TZQ7HELP3F::TZQ7HELP3F(TComponent* Owner, bool NeverDocksValue) : TForm(Owner), NeverDocks(NeverDocksValue) {
    SetName(NeverDocks ? "ZQ7HELP3FObligaNoDocked" : "ZQ7HELP3F");
    // The form sees the keys before the focused control does, which lets FormKeyDown scroll the
    // page and open the search.
    KeyPreview = true;
    FormStyle = fsStayOnTop;
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    // Click is copied into the button's handler, as the parameter itself is gone when the
    // constructor ends.
    auto button = [this](const char* Name, int Glyph, int Tag, const char* Hint, std::function<void()> Click) {
        auto* b = new THelpButton(this, Glyph, Tag);
        b->SetName(Name);
        b->SetParent(Panel1);
        b->Hint = Hint;
        b->ShowHint = true;
        b->OnClick = [Click](TObject*) { Click(); };
        return b;
    };
    BtnAnterior = button("BtnAnterior", 1, 17005, "Anterior", [this] { BtnAnteriorClick(); });
    BtnSeguent = button("BtnSeguent", 2, 17006, "Siguiente", [this] { BtnSeguentClick(); });
    BtnContingut = button("BtnContingut", 84, 17007, "Contenido", [this] { BtnContingutClick(); });
    BtnBuscar = button("BtnBuscar", 82, 17008, "Buscar", [this] { BtnBuscarClick(); });
    BtnImpre = button("BtnImpre", 86, 17010, "Imprimir", [this] { BtnImpreClick(); });
    BtnTamanyFont = button("BtnTamanyFont", 85, 17011, "Tama\xF1o de letra", [this] { BtnTamanyFontClick(); });
    BtnDock = button("BtnDock", 88, 17012, "Acoplar", [this] { BtnDockClick(); });
    Visor = new TZQ5VisorHTML(this);
    Visor->SetName("Visor");
    Visor->SetParent(this);
    Visor->OnHistoryChange = [this] { UpdateNavButtons(); };
    Visor->OnLinkClick = [this](const std::string& Link, bool& Handled) { LinkClick(Link, Handled); };
    Visor->OnContextMenu = [this](int X, int Y) { ShowMenu(X, Y); };
    PanellBusca = new TPanel(this);
    PanellBusca->SetName("PanellBusca");
    PanellBusca->SetParent(this);
    PanellBusca->SetVisible(false);
    EditBusca = new TZQ7Edit(this);
    EditBusca->SetName("EditBusca");
    EditBusca->SetParent(PanellBusca);
    // Enter starts the search and is set to 0, so that nothing else acts on it.
    EditBusca->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key != VK_RETURN) return;
        Key = 0;
        EditBuscaEnter();
    };
    VisorBusca = new TZQ5VisorHTML(this);
    VisorBusca->SetName("VisorBusca");
    VisorBusca->SetParent(PanellBusca);
    // A result opens in the main viewer and not in the list of results. A link without a topic is
    // left unhandled for the viewer's own treatment.
    VisorBusca->OnLinkClick = [this](const std::string& Link, bool& Handled) {
        const int context = HelpTopicOfLink(Link);
        if (context < 0) return;
        Handled = true;
        ShowTopicInWindow(Visor->HelpFile, context, KeepLinks);
    };
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string program = UpperCase(g.ProgramName);
    if (program == "TASKOREP") program = "TASKORE";
    SetCaption(Txt(17000, "Ayuda") + " : " + (g.ProgramVersion.empty() ? "" : g.ProgramVersion + " ") + program);
    SetSizeLimits(260, 200, 0, 0);
    OnResize = [this](TObject*) { LayOut(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    OnShow = [this](TObject*) {
        // The page takes the focus so that it can be scrolled at once, unless the user is in the
        // search field.
        if (!EditBusca->Focused() && Visor->CanFocus()) Visor->SetFocus();
    };
    OnClose = [this](TObject*) {
        SaveHelpWindowPlacement();
        // A closed help window is gone: the next request makes a new one.
        if (gMainHelp == this) gMainHelp = nullptr;
        if (gNeverDocked == this) gNeverDocked = nullptr;
        // The handler runs inside the object it wants to delete, so the deletion waits for the
        // event loop, after the close has finished.
        QTimer::singleShot(0, [this] { delete this; });
    };
    UpdateNavButtons();
    PlaceHelpWindow(false, true);
}

// Covers a window that is deleted without having been closed, for which OnClose has cleared
// nothing.
TZQ7HELP3F::~TZQ7HELP3F() {
    if (gMainHelp == this) gMainHelp = nullptr;
    if (gNeverDocked == this) gNeverDocked = nullptr;
}

// The docking setting is global, so the NeverDocks window has to leave it out of account.
bool TZQ7HELP3F::Docked() const { return !NeverDocks && ZQ7GLOB->HelpDocked == 1; }

// Places the bar at the top, the search panel at the bottom when it is visible and the page in
// what remains. It has to run again whenever the size or the panel's visibility changes.
void TZQ7HELP3F::LayOut() {
    const int w = Width(), h = Height();
    Panel1->SetBounds(0, 0, w, 27);
    int x = 2;
    // Six buttons of 25 pixels in steps of 27, so they start at 2, 29, 56, 83, 110 and 137.
    for (TZQ7SpeedBotoKv* b : {BtnAnterior, BtnSeguent, BtnContingut, BtnBuscar, BtnImpre, BtnTamanyFont}) {
        b->SetBounds(x, 1, 25, 25);
        x += 27;
    }
    BtnDock->SetBounds(w - 27, 1, 25, 25);
    BtnDock->SetVisible(!NeverDocks && !IsCompactLayout());
    int search = 0;
    if (PanellBusca->Visible()) {
        // A third of the height, at most two thirds of what lies under the bar, and never below
        // 60. A height of 600 gives 200 and leaves the page 373; a height of 150 gives 50, raised
        // to 60.
        search = std::max(60, std::min(h / 3, (h - 27) * 2 / 3));
        PanellBusca->SetBounds(0, h - search, w, search);
        EditBusca->SetBounds(60, 2, std::max(40, w - 64), 22);
        VisorBusca->SetBounds(0, 26, w, search - 26);
    }
    Visor->SetBounds(0, 27, w, std::max(0, h - 27 - search));
}

// The entry point for a new topic: it records the topic in the history and then loads it. A topic
// equal to the last entry is not added again. The back and next buttons bypass this method, as it
// would add their steps to the history.
void TZQ7HELP3F::ShowTopicInWindow(const std::string& HelpFile, int ContextValue, bool KeepLinksValue) {
    Context = ContextValue;
    KeepLinks = KeepLinksValue;
    Visor->HelpFile = HelpFile;
    VisorBusca->HelpFile = HelpFile;
    std::vector<int>& h = Visor->History;
    if (h.empty() || h.back() != ContextValue) {
        // The history holds at most 31 topics: with 31 in it the oldest goes, 30 remain, and the
        // new one makes 31 again.
        if (h.size() > 30) {
            h.erase(h.begin());
            if (Visor->HistoryPos > 0) --Visor->HistoryPos;
        }
        h.push_back(ContextValue);
        Visor->HistoryPos = static_cast<int>(h.size()) - 1;
        UpdateNavButtons();
    }
    Visor->ShowTopic(ContextValue, false, KeepLinksValue);
    // Loading a page drops its marks, so the word of an open search is marked again.
    HighlightSearchWord();
}

void TZQ7HELP3F::UpdateNavButtons() {
    const int n = static_cast<int>(Visor->History.size());
    // Back needs an entry before the current one and next needs one after it: with three topics
    // and position 0, only next is enabled.
    BtnAnterior->SetEnabled(n > 0 && Visor->HistoryPos > 0);
    BtnSeguent->SetEnabled(n > 0 && Visor->HistoryPos < n - 1);
}

void TZQ7HELP3F::BtnAnteriorClick() {
    // A guard of its own, so that the index stays valid even when the call does not come from an
    // enabled button.
    if (Visor->HistoryPos <= 0) return;
    --Visor->HistoryPos;
    Context = Visor->History[static_cast<size_t>(Visor->HistoryPos)];
    Visor->ShowTopic(Context, false, KeepLinks);
    HighlightSearchWord();
    UpdateNavButtons();
}

void TZQ7HELP3F::BtnSeguentClick() {
    // With three topics and position 2, 2 + 1 reaches the size and nothing happens.
    if (Visor->HistoryPos + 1 >= static_cast<int>(Visor->History.size())) return;
    ++Visor->HistoryPos;
    Context = Visor->History[static_cast<size_t>(Visor->HistoryPos)];
    Visor->ShowTopic(Context, false, KeepLinks);
    HighlightSearchWord();
    UpdateNavButtons();
}

// Topic 0 is the contents page, the same one that ImprimirCapitulo1Click reads to find a chapter.
void TZQ7HELP3F::BtnContingutClick() { ShowTopicInWindow(Visor->HelpFile, 0, false); }

// Opens or closes the search panel, and in both cases starts by forgetting the last search. LayOut
// must follow the change of visibility, as the page and the panel share the height.
void TZQ7HELP3F::BtnBuscarClick() {
    SearchWord.clear();
    EditBusca->SetText("");
    VisorBusca->LoadHtml("");
    const bool open = !PanellBusca->Visible();
    PanellBusca->SetVisible(open);
    LayOut();
    if (open) {
        BtnBuscar->SetGlyph(static_cast<tImatgeaPosar>(83));
        BtnBuscar->Hint = Txt(17009, "Cerrar b\xFAsqueda");
        if (EditBusca->CanFocus()) EditBusca->SetFocus();
    } else {
        // The panel is hidden by now, so this call removes the marks from the page.
        HighlightSearchWord();
        BtnBuscar->SetGlyph(static_cast<tImatgeaPosar>(82));
        BtnBuscar->Hint = Txt(17008, "Buscar");
    }
}

// Looks the word up in the help file, lists the pages found and marks the word in both viewers.
// The size is set first so that the results match the page.
void TZQ7HELP3F::EditBuscaEnter() {
    VisorBusca->SetFontSize(Visor->FontSize());
    SearchWord = UpperCase(Trim(EditBusca->Text()));
    TZQ7HelpFile& file = HelpFileFor(Visor->HelpFile);
    const std::vector<int> pages = file.FindWordPages(SearchWord);
    VisorBusca->LoadHtml(file.SearchResultsPage(SearchWord, pages, Txt(17004, "No se ha encontrado la palabra.")));
    // Cleared only after the results page has been built, since that page still needs the word.
    // With no hits nothing is then marked.
    if (pages.empty()) SearchWord.clear();
    EditBusca->SelectAll();
    VisorBusca->Highlight(SearchWord);
    VisorBusca->Browser()->verticalScrollBar()->setValue(0);
    HighlightSearchWord();
}

// A hidden panel counts as no word, which clears the marks.
void TZQ7HELP3F::HighlightSearchWord() {
    Visor->Highlight(PanellBusca->Visible() ? SearchWord : std::string());
}

void TZQ7HELP3F::BtnTamanyFontClick() {
    const int size = Visor->FontSize();
    // The sizes go round 8, 10, 12 and back to 8; an unexpected size also returns to 8.
    Visor->SetFontSize(size == 8 ? 10 : size == 10 ? 12 : 8);
    // The search runs again so that its results take the new size too.
    if (PanellBusca->Visible() && !Trim(EditBusca->Text()).empty()) EditBuscaEnter();
    Visor->ShowTopic(Context, false, KeepLinks);
    HighlightSearchWord();
}

void TZQ7HELP3F::BtnImpreClick() {
    if (NoPrinterAvailable()) return;
    // Holding Ctrl during the click brings up the print dialog; a plain click prints straight
    // away.
    PrintHelp((QApplication::keyboardModifiers() & Qt::ControlModifier) != 0);
}

bool TZQ7HELP3F::PrintHelp(bool WithDialog) { return PrintDocument(*Visor->Browser()->document(), WithDialog); }

// Prints the chapter that holds the current topic. The contents page tells which pages belong to
// it, and false is returned when that page cannot be read or no pages are found.
bool TZQ7HELP3F::ImprimirCapitulo1Click() {
    TZQ7HelpFile& file = HelpFileFor(Visor->HelpFile);
    // The page number is taken by position, five characters from the fifth on: abcd00120.htm gives
    // 00120. A name shorter than four characters would make substr throw.
    const std::string page = file.TopicPageName(Context).substr(4, 5);
    std::string contents;
    if (!file.ReadPage(file.TopicPageName(0), contents)) return false;
    const std::vector<std::string> pages = HelpChapterPages(contents.substr(0, contents.find('\0')), page);
    if (pages.empty()) return false;
    // The chapter's pages one after the other in a viewer of its own.
    TZQ5VisorHTML chapter(nullptr);
    // The separate viewer starts empty, so it needs the help file and the letter size of the
    // visible one, whose page stays untouched.
    chapter.HelpFile = Visor->HelpFile;
    chapter.SetFontSize(Visor->FontSize());
    // Each page is joined to the previous ones, with its popup links neutralised.
    for (const std::string& p : pages) chapter.ShowTopic(ValInt(p), true, false);
    return PrintDocument(*chapter.Browser()->document(), false);
}

// Prints on the configured printer, or on the default one when none is configured; the dialog can
// replace the printer, the page range and the number of collated copies. False means that the user
// cancelled or the printer reported an error.
bool TZQ7HELP3F::PrintDocument(QTextDocument& Document, bool WithDialog) {
    // The dialog's choice is for this print only: the user's printer
    // configuration comes back afterwards.
    const TZQ1ConfiguracioImpressora saved = ZQ7GLOB->PrinterConfiguration;
    // The destructor puts the configuration back on each way out, including the cancelled dialog
    // and an exception.
    struct TRestore {
        const TZQ1ConfiguracioImpressora& Saved;
        ~TRestore() { ZQ7GLOB->PrinterConfiguration = Saved; }
    } restore{saved};
    std::string name = Trim(saved.DeviceName);
    if (name.empty()) name = DefaultPrinterName();
    // For QPrinter a range from 0 to 0 means the whole document, so this stands unless the dialog
    // asks for certain pages.
    int from = 0, to = 0, times = 1;
    if (WithDialog) {
        TZQ7PrintDialog dialog(nullptr);
        dialog.Printer = &Printer();
        // The dialog opens on the printer found above; if its name is not in the list, the
        // selection stays as it was.
        const std::vector<std::string>& printers = Printer().Printers();
        for (size_t i = 0; i < printers.size(); ++i)
            if (printers[i] == name) Printer().SetPrinterIndex(static_cast<int>(i));
        dialog.Options = poPageNums;
        dialog.PrintRange = prAllPages;
        dialog.MinPage = 1;
        dialog.MaxPage = std::numeric_limits<int>::max();
        dialog.FromPage = 1;
        dialog.ToPage = std::numeric_limits<int>::max();
        dialog.SetCopies(std::max<int>(1, saved.Copies));
        dialog.Collate = false;
        if (!dialog.Execute()) return false;
        name = Printer().Name();
        if (dialog.PrintRange == prPageNums) {
            from = dialog.FromPage;
            to = dialog.ToPage;
        }
        // Collated copies are made by printing the whole document again: three copies mean three
        // print calls.
        if (dialog.Collate) times = std::max(1, dialog.Copies());
    }
    QPrinter printer(QPrinter::HighResolution);
    if (!name.empty()) printer.setPrinterName(ToQString(name));
    printer.setDocName(ToQString(Trim(Caption())));
    printer.setFromTo(from, to);
    for (int i = 0; i < times; ++i) Document.print(&printer);
    if (printer.printerState() == QPrinter::Error) {
        ShowMessageBox(Txt(17022, "La ayuda no se ha podido imprimir en ") + name + ".", dkError, dbOK, 0, Caption());
        return false;
    }
    return true;
}

void TZQ7HELP3F::BtnDockClick() {
    if (NeverDocks) return;
    // Before the setting changes, because the floating position can only be stored while the
    // window is not docked.
    SaveHelpWindowPlacement();
    ZQ7GLOB->HelpDocked = ZQ7GLOB->HelpDocked == 1 ? 0 : 1;
    WindowState = wsNormal;
    ShowHelpWindow(false, true);
}

namespace {
// The screen of the main window, or the primary one while there is no main window or it has no
// screen yet.
QScreen* mainScreen() {
    TCustomForm* main = Application->MainForm;
    if (main && main->Handle() && main->Handle()->screen()) return main->Handle()->screen();
    return QGuiApplication::primaryScreen();
}
}  // namespace

void TZQ7HELP3F::SaveHelpWindowPlacement() {
    // Only a floating window is stored. The test of lastDockState_ matters when a docked window
    // closes: Cerrar1Click has already cleared HelpDocked, and without it the docked strip would
    // be saved as the floating place.
    if (NeverDocks || Docked() || lastDockState_ == 1) return;
    QScreen* screen = Handle() && Handle()->screen() ? Handle()->screen() : mainScreen();
    if (!screen) return;
    const QRect m = screen->geometry();
    // The sizes are divisors below.
    if (m.width() <= 0 || m.height() <= 0) return;
    const int index = static_cast<int>(QGuiApplication::screens().indexOf(screen));
    // Positions and sizes in ten-thousandths of the monitor, so that they
    // fit again on another resolution; monitor 0 is the main window's.
    auto& p = ZQ7GLOB->HelpWindowPlacement;
    // Other screens are stored one higher than their index, as 0 is taken: the screen with index 1
    // becomes 2.
    p[0] = screen == mainScreen() || index < 0 ? 0 : index + 1;
    // The product is made in 64 bits before the division. On a monitor 1920 wide, a left edge 480
    // pixels in gives 480 * 9999 / 1920 = 2499, with the fraction dropped.
    p[1] = static_cast<int32_t>(static_cast<int64_t>(Left() - m.x()) * 9999 / m.width());
    p[2] = static_cast<int32_t>(static_cast<int64_t>(Top()) * 9999 / m.height());
    p[3] = static_cast<int32_t>(static_cast<int64_t>(Width()) * 9999 / m.width());
    p[4] = static_cast<int32_t>(static_cast<int64_t>(Height()) * 9999 / m.height());
}

// Brings the frame and the position in line with the docking state. When that state has not
// changed and the caller asks for neither repositioning nor bounds, it returns without touching
// the window.
void TZQ7HELP3F::PlaceHelpWindow(bool Reposition, bool SetBoundsValue) {
    const bool docked = Docked() && !IsCompactLayout();
    // Changing the window flags hides a Qt widget, so its visibility is noted here and restored
    // with Show at the end.
    const bool wasVisible = Visible();
    const TZQ7Monitor m = ProgramMonitor();
    if (lastDockState_ != (docked ? 1 : 0)) {
        lastDockState_ = docked ? 1 : 0;
        BorderStyle = docked ? bsNone : bsSizeable;
        if (Handle()) {
            Handle()->setWindowFlag(Qt::FramelessWindowHint, docked);
            Handle()->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
        BtnDock->SetGlyph(static_cast<tImatgeaPosar>(docked ? 87 : 88));
    } else if (!Reposition && !SetBoundsValue) {
        return;
    }
    if (docked) {
        // The strip beside the main window's child windows.
        TCustomForm* main = Application->MainForm;
        if (main && main->Visible()) {
            const TPoint p = main->ClientToScreen(TPoint{0, 0});
            // The strip takes what the main window has beyond 1050 pixels, with a minimum of 260:
            // a width of 1400 gives 350, and 1200 gives 150, raised to 260.
            const int width = std::max(260, main->Width() - 1020 - 30);
            SetBounds(p.X + main->Width() - width, p.Y, width, main->Height());
        } else {
            // Without a visible main window the strip is a quarter of the work area, at its right
            // edge.
            const int width = std::max(260, m.WorkWidth / 4);
            SetBounds(m.WorkLeft + m.WorkWidth - width, m.WorkTop, width, m.WorkHeight);
        }
    } else if (SetBoundsValue) {
        const auto& p = ZQ7GLOB->HelpWindowPlacement;
        const QList<QScreen*> screens = QGuiApplication::screens();
        // The reverse of the stored number: 0 is the main window's screen. If that monitor is no
        // longer connected the last one is used, so a stored 3 with two screens takes the second.
        QScreen* screen = p[0] - 1 < 0 ? mainScreen()
                          : p[0] - 1 >= screens.size() ? (screens.isEmpty() ? nullptr : screens.back())
                                                        : screens[p[0] - 1];
        // A width or height of 0 means there is no usable placement, and the window then takes the
        // left half of the work area.
        if (p[3] > 0 && p[4] > 0 && screen) {
            const QRect g = screen->geometry();
            SetBounds(g.x() + static_cast<int>(static_cast<int64_t>(p[1]) * g.width() / 9999),
                      static_cast<int>(static_cast<int64_t>(p[2]) * g.height() / 9999),
                      static_cast<int>(static_cast<int64_t>(p[3]) * g.width() / 9999),
                      static_cast<int>(static_cast<int64_t>(p[4]) * g.height() / 9999));
        } else
            SetBounds(m.WorkLeft, m.WorkTop, m.WorkWidth / 2, m.WorkHeight);
    }
    LayOut();
    if (wasVisible) Show();
}

void TZQ7HELP3F::Cerrar1Click() {
    SaveHelpWindowPlacement();
    // Closing a docked window also ends docking, so the setting does not outlive the window.
    if (Docked()) ZQ7GLOB->HelpDocked = 0;
    Close();
}

// Esc closes the window here even when it is docked, a state in which FormKeyDown returns at once.
bool TZQ7HELP3F::DialogKey(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Cerrar1Click();
        return true;
    }
    return TForm::DialogKey(Key, Shift);
}

void TZQ7HELP3F::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    // Docked, the window leaves the keys to the others.
    if (Docked()) return;
    QScrollBar* v = Visor->Browser()->verticalScrollBar();
    QScrollBar* hbar = Visor->Browser()->horizontalScrollBar();
    const bool inSearch = EditBusca->Focused();
    // A key that has been used is set to 0, so the focused control does not act on it as well.
    auto used = [&Key] { Key = 0; };
    switch (Key) {
        case VK_ESCAPE: Cerrar1Click(); return used();
        case VK_F3:
            if (BtnBuscar->Visible() && BtnBuscar->Enabled()) BtnBuscarClick();
            return used();
        // The arrows scroll by 50 from wherever the focus is, except in the search field, which
        // needs them for its own cursor.
        case VK_UP: if (inSearch) return; v->setValue(v->value() - 50); return used();
        case VK_DOWN: if (inSearch) return; v->setValue(v->value() + 50); return used();
        case VK_LEFT: if (inSearch) return; hbar->setValue(hbar->value() - 50); return used();
        case VK_RIGHT: if (inSearch) return; hbar->setValue(hbar->value() + 50); return used();
        default: break;
    }
    // In the search field Ctrl+A and Ctrl+C are left alone, so they work on the typed word and not
    // on the page.
    if ((Shift & ssCtrl) && !inSearch && (Key == 'A' || Key == 'C')) {
        if (Key == 'A') Visor->SelectAll();
        else Visor->Copy();
        used();
    }
}

void TZQ7HELP3F::ShowMenu(int X, int Y) {
    QMenu menu;
    QAction* copy = menu.addAction(ToQString(Txt(17002, "Copiar")));
    copy->setEnabled(Visor->HasSelection());
    QAction* all = menu.addAction(ToQString(Txt(17015, "Seleccionar Todo")));
    QAction* print = menu.addAction(ToQString(Txt(17016, "Imprimir")));
    QAction* chapter = menu.addAction(ToQString(Txt(17017, "Imprimir Cap\xEDtulo")));
    menu.addSeparator();
    QAction* close = menu.addAction(ToQString(Txt(17003, "Cerrar")));
    // exec waits for the choice and returns null when the menu is dismissed; null equals none of
    // the actions, so nothing runs.
    QAction* chosen = menu.exec(QPoint(X, Y));
    if (chosen == copy) Visor->Copy();
    else if (chosen == all) Visor->SelectAll();
    else if (chosen == print && !NoPrinterAvailable()) PrintHelp(true);
    else if (chosen == chapter && !NoPrinterAvailable()) ImprimirCapitulo1Click();
    else if (chosen == close) Cerrar1Click();
}

// Acts on a link according to its class. Where Handled stays false the viewer goes on with its own
// treatment, an anchor or a topic.
void TZQ7HELP3F::LinkClick(const std::string& Link, bool& Handled) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const THelpLinkAction a = ClassifyHelpLink(Link, Visor->Source(), kMakerSite, g.ProgramName, g.LanguageNumber);
    switch (a.Kind) {
        case THelpLinkAction::Viewer: return;
        case THelpLinkAction::Browser:
            Handled = true;
            OpenInBrowser(a.Target);
            return;
        case THelpLinkAction::Program:
        case THelpLinkAction::Uninstall:
            Handled = true;
            // Links that would start or remove a program are not carried out: the user is told so,
            // with the target's name when there is one.
            ShowMessageBox(Txt(17020, "Esta acci\xF3n de la ayuda no est\xE1 disponible en este sistema: ") +
                               (a.Kind == THelpLinkAction::Program ? a.Target : std::string("desinstalar programas")),
                           dkInformation, dbOK, 0, Caption());
            return;
        case THelpLinkAction::UserList:
        case THelpLinkAction::MenuLink: {
            Handled = true;
            const int window = HelpLinkNumber(a.Target, hlWindow);
            // The window the link refers to is looked for first in the active form and then in the
            // main one. The help window itself is skipped, as it is usually the active form when
            // its link is clicked.
            for (TCustomForm* f : {ActiveForm(), Application->MainForm})
                if (f && f != this && f->Visible() && window != 0 && f->Tag == window) {
                    GoToHelpTarget(f, HelpLinkNumber(a.Target, hlPage), HelpLinkNumber(a.Target, hlFocus),
                                   HelpLinkNumber(a.Target, hlClick), false);
                    return;
                }
            TCustomForm* main = Application->MainForm;
            TMainMenu* menu = main ? FormMainMenu(main) : nullptr;
            const int topic = HelpLinkNumber(a.Target, hlTopic);
            // Searches the menu tree depth first for the topic's Tag. It is a std::function
            // because the lambda has to call itself, and a null parent simply finds nothing.
            std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* Parent) -> TMenuItem* {
                for (int i = 0; Parent && i < Parent->Count(); ++i) {
                    if (Parent->Items(i)->Tag == topic) return Parent->Items(i);
                    if (TMenuItem* sub = find(Parent->Items(i))) return sub;
                }
                return nullptr;
            };
            // Topic 0 is not searched for, as it would match an item whose Tag was left at 0.
            TMenuItem* item = menu && topic != 0 ? find(menu->Items()) : nullptr;
            // A hidden or disabled operation is not run from a help page.
            if (item && item->Enabled) item->Click();
            return;
        }
    }
}

// ---- routing -----------------------------------------------------------------------------

TZQ7HELP3F* MainHelpWindow() { return gMainHelp; }
TZQ7HELP3F* NeverDockedHelpWindow() { return gNeverDocked; }

// Concerns the main help window only, and does nothing while there is none.
void ShowHelpWindow(bool Reposition, bool SetBounds) {
    if (gMainHelp) gMainHelp->PlaceHelpWindow(Reposition, SetBounds);
}

std::string ProgramHelpFile() {
    return Application->HelpFile.empty() ? std::string() : CompiledHelpFileName(Application->HelpFile);
}

namespace {
// Compares whole class names in upper case. ShowHelpContext gives the forms in this list the help
// window that never docks.
bool previewLike(TCustomForm* f) {
    static const char* const names[] = {"TFPREVIEW", "TFINFORME", "TFINFORMECAP", "TZQ7RTFPWF", "TZQ7FLPRO3", "TZQ7RTFEDF"};
    const std::string cls = UpperCase(f->ClassName());
    for (const char* n : names)
        if (cls == n) return true;
    return false;
}
}  // namespace

namespace {
// An application-modal window blocks every other top-level window; the help
// window opened under it rides on it as its own window until it hides, and
// then stands alone again.
class TModalRider : public QObject {
public:
    // The modal window is the parent, so the rider cannot outlive the widget whose events it
    // watches.
    TModalRider(QWidget* Modal, TZQ7HELP3F* Help) : QObject(Modal), help_(Help) { Modal->installEventFilter(this); }

protected:
    // When the modal window hides or closes, the help window is detached from it. This has to
    // happen before the modal widget is destroyed, because Qt deletes child widgets with their
    // parent. The event itself is never held back.
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::Hide || e->type() == QEvent::Close) && o == parent()) {
            static_cast<QWidget*>(o)->removeEventFilter(this);
            // The help window may have been deleted meanwhile, so its address is compared with the
            // two globals before it is used.
            const bool alive = help_ && (help_ == gMainHelp || help_ == gNeverDocked);
            if (alive && help_->Handle() && help_->Handle()->parentWidget() == o) {
                QWidget* w = help_->Handle();
                // setParent hides the widget and can move it, so place and visibility are noted
                // before and restored after.
                const QRect r = w->geometry();
                const bool shown = w->isVisible();
                w->setParent(nullptr, w->windowFlags());
                w->setGeometry(r);
                if (shown) w->show();
            }
            // The rider is inside its own event filter, so it is deleted later from the event
            // loop.
            deleteLater();
        }
        return false;
    }

private:
    TZQ7HELP3F* help_;
};

// Makes Help a child of the active modal window so that it stays usable beside it. Nothing happens
// without a modal window, or when Help already belongs to it or is the modal one.
void rideOnModal(TZQ7HELP3F* Help) {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* w = Help->Handle();
    if (!modal || !w || w->parentWidget() == modal || modal == w) return;
    const QRect r = w->geometry();
    // Qt::Window keeps it a window of its own; without the flag a widget with a parent is drawn
    // inside that parent.
    w->setParent(modal, w->windowFlags() | Qt::Window);
    w->setGeometry(r);
    new TModalRider(modal, Help);
}
}  // namespace

// Returns true when the help file is missing, after telling the user, so the caller must stop on
// true.
bool SayMissingHelpFile() {
    const std::string file = ProgramHelpFile();
    if (!file.empty() && FileExists(file)) return false;
    const std::string folder = ExtractFilePath(file), native = MapPath(folder);
    std::string text = Txt(17023, "");
    // Format below passes three arguments, so a text without a place for them is replaced by the
    // built-in one.
    if (text.find("%s") == std::string::npos)
        text = "No se encuentra el fichero de ayuda {b}%s{n} del programa en la carpeta %s (%s).";
    ShowMessageBox(file.empty() ? std::string("No se encuentra el fichero de ayuda del programa.")
                                : Format(text.c_str(), ExtractFileName(file).c_str(), folder.c_str(),
                                         (native.empty() ? folder : native).c_str()),
                   dkInformation, dbOK, 0, Txt(17000, "Ayuda"));
    return true;
}

// Chooses the window by the active form: a help window that is active is used again, a form in the
// previewLike list gets the never-docked one and the rest get the main one. It returns 1 when a
// topic was shown and 0 otherwise. Windows are created on first need.
int ShowHelpContext(int Command, int Context) {
    if (Command != 15) return 0;
    // No help window over no help file: the person hears which file is missing and where.
    if (SayMissingHelpFile()) return 0;
    TCustomForm* active = ActiveForm();
    TZQ7HELP3F* window = nullptr;
    bool keepLinks = true;
    if (active && active == gNeverDocked) {
        window = gNeverDocked;
        keepLinks = false;
    } else if (active && active == gMainHelp) {
        window = gMainHelp;
    } else if (active && IsTouchScreenForm()) {
        return 0;
    } else if (active && previewLike(active)) {
        if (!gNeverDocked) gNeverDocked = new TZQ7HELP3F(nullptr, true);
        window = gNeverDocked;
        keepLinks = false;
    } else {
        if (!gMainHelp) gMainHelp = new TZQ7HELP3F(nullptr, false);
        window = gMainHelp;
    }
    // F1 on a window's first field shows the window's topic.
    TWinControl* focused = FocusedControl();
    // Applies only when the request is for the focused control's own topic, that control is first
    // in the tab order and no hint is showing.
    if (!HelpHintShowing() && focused && focused->HelpContext == Context && focused->TabOrder() == 0 &&
        UpperCase(active ? active->ClassName() : std::string()) != "TZQ7LLISTF") {
        const std::string page = HelpFileFor(ProgramHelpFile()).TopicPageName(Context);
        // The number inside the page name is the starting value: abcd00215.htm gives 215. The
        // nearest parent with a topic of its own then replaces it, and the search ends at the
        // form, which is still looked at.
        Context = ValInt(page.substr(4, 5));
        for (TWinControl* p = focused->Parent(); p; p = p->Parent()) {
            if (p->HelpContext != 0) {
                Context = p->HelpContext;
                break;
            }
            if (dynamic_cast<TCustomForm*>(p)) break;
        }
    }
    const int left = window->Left();
    const bool shown = window->Visible();
    // Before Show, because changing the parent hides the window.
    rideOnModal(window);
    window->Show();
    // A window that was already visible keeps its left edge across Show.
    if (shown) window->SetLeft(left);
    window->ShowTopicInWindow(ProgramHelpFile(), Context, keepLinks);
    return 1;
}

// Decides whether F1 is answered by the hint. True means the request is dealt with; on false the
// hook in InstallHelpWindows goes on to the help window. While help is docked or its main window
// exists, no hint is tried.
bool ApplicationHelp(int Command, int Context) {
    Application->ProcessMessages();
    if (ZQ7GLOB->HelpDocked == 1 || gMainHelp) return false;
    TCustomForm* active = ActiveForm();
    const std::string cls = UpperCase(active ? active->ClassName() : std::string()).substr(0, 6);
    if (HelpHintShowing() || cls == "TUWTPT" || cls == "TQFTPT") {
        FreeHelpHint();
        if (ZQ7MainF) PostMessage(ZQ7MainF, 0x866);
        // With a hint on screen, command 1 gives false here. That makes F1 work in two steps: the
        // first press shows the hint, the second closes it and opens the window.
        return Command == 0;
    }
    if (Command == 1 && Application->Hint.find("+h=") == std::string::npos && ShowHelpHint()) return true;
    (void)Context;
    return false;
}

// ---- the help hint -----------------------------------------------------------------------

namespace {

class THintWindow : public QTextBrowser {
public:
    THintWindow() : QTextBrowser(nullptr) {
        // The hint must take neither the activation nor the focus: THintCloser closes it as soon
        // as another widget receives the focus.
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::Box);
        QPalette pal = palette();
        pal.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
        setPalette(pal);
        QFont f("Tahoma");
        f.setPointSize(8);
        document()->setDefaultFont(f);
        setObjectName("ZQ7HHINT");
        setWindowTitle("ZQ7HHINT");
    }
    std::string HelpFile;

protected:
    // Only images are looked up in the help file; other requests stay unanswered.
    QVariant loadResource(int Type, const QUrl& Name) override {
        const std::string name = FromQString(Name.toString());
        if (UpperCase(name) == "ICONOAYUDA.BMP") return helpIcon();
        std::string data;
        if (Type == QTextDocument::ImageResource && !HelpFile.empty() && HelpFileFor(HelpFile).ReadPage(name, data))
            return QImage::fromData(QByteArray(data.data(), static_cast<int>(data.size())));
        return QVariant();
    }
};

THintWindow* gHint = nullptr;

}  // namespace

bool HelpHintShowing() { return gHint != nullptr; }

// Deleting a null pointer does nothing, so this can be called without a hint. Clearing gHint is
// what makes HelpHintShowing answer false.
void FreeHelpHint() {
    delete gHint;
    gHint = nullptr;
}

// Shows the hint near a screen point, reusing the window if there is one. The text is laid out at
// the width offered, narrowed to what it needs and measured again, and the result is then fitted
// to the monitor.
void ActivateHint(int X, int Y, const std::string& Hint) {
    if (IsTouchScreenForm()) return;
    if (!gHint) gHint = new THintWindow();
    gHint->HelpFile = ProgramHelpFile();
    const TZQ7Monitor m = ProgramMonitor();
    int width = 0;
    const THintKind kind = HintKindOf(Hint.rfind('+', 0) == 0 ? Hint : "+" + Hint);
    QFont font("Tahoma");
    font.setPointSize(9);
    const std::string html = HintToHtml(
        Hint, width,
        [&font](const std::string& Text, bool Bold) {
            QFont f = font;
            f.setBold(Bold);
            return QFontMetrics(f).horizontalAdvance(ToQString(Text));
        },
        Txt(137, "Pulse [F1] para obtener m\xE1s ayuda"));
    gHint->setHtml(pageText(html));
    const int textWidth = kind == hkHelp ? m.Width / 2 : kind == hkRich ? 200 : width + 10;
    gHint->document()->setTextWidth(textWidth);
    QSizeF size = gHint->document()->documentLayout()->documentSize();
    // The page's own width when it needs less than offered.
    gHint->document()->setTextWidth(std::min<qreal>(textWidth, gHint->document()->idealWidth() + 4));
    // A narrower page can be taller, so the size has to be read again after the width changed.
    size = gHint->document()->documentLayout()->documentSize();
    int w = static_cast<int>(size.width()) + (kind == hkHelp ? 5 : 4);
    int h = static_cast<int>(size.height()) + (kind == hkHelp ? 10 : 4);
    if (kind == hkRich) h = std::max(h, 20);
    int x = X, y = Y;
    // Too little room below moves the hint up by its own height: with a monitor height of 768, Y
    // 700 and a hint 100 high, 100 + 700 + 20 is too much and y becomes 600. It never goes above
    // 0.
    if (m.Height < h + y + 20) y = std::max(0, Y - h);
    if (x + w > m.WorkLeft + m.WorkWidth) x = m.WorkLeft + m.WorkWidth - w;
    // The left edge is checked last, so a hint wider than the work area loses its right end and
    // not the start of its text.
    if (x < m.WorkLeft) x = m.WorkLeft;
    gHint->setGeometry(x, y, w, h);
    gHint->show();
}

// Shows the hint for the focused control and returns false when a step is lacking: no control, no
// topic, no help file or no text. ApplicationHelp then lets the help window open instead.
bool ShowHelpHint() {
    TWinControl* c = FocusedControl();
    if (!c) return false;
    int context = c->HelpContext;
    // The inner part of a composite control, such as the edit of a date picker, has no topic of
    // its own and takes its parent's.
    if (context == 0 && c->Parent()) {
        const std::string cls = UpperCase(c->ClassName()), parent = UpperCase(c->Parent()->ClassName());
        if ((cls == "TGROUPBUTTON" && (parent == "TZQ7RADIOGROUP" || parent == "TZQD7RADIOGROUP")) ||
            (cls == "TZQ7MASKEDIT" && parent == "TZQ7DATEPICKER") || (cls == "TZQ7EDIT" && parent == "TWBPREG") ||
            (cls == "TZQ7SINPLACEEDIT"))
            context = c->Parent()->HelpContext;
    }
    if (context == 0) return false;
    const std::string file = ProgramHelpFile();
    if (file.empty()) return false;
    std::string text = HelpFileFor(file).HelpHintText(context);
    if (text.empty()) return false;
    if (HasPopupLinks(text)) text = NeutralisePopupLinks(text);
    // The point below the control's lower left corner, so that the hint opens under the field.
    const TPoint p = c->ClientToScreen(TPoint{0, c->Height()});
    ActivateHint(p.X - 2, p.Y, text);
    return true;
}

// ---- links to windows ----------------------------------------------------------------------

namespace {
// Looks through the whole of one level before going deeper, so the control nearest the root wins
// when two share a Tag. Depth counts the levels below the first: 1 covers children and
// grandchildren.
TControl* findByTag(TWinControl* Root, int Tag, int Depth) {
    for (int i = 0; i < Root->ControlCount(); ++i) {
        TControl* c = Root->Controls(i);
        if (c->Tag == Tag) return c;
    }
    if (Depth > 0)
        for (int i = 0; i < Root->ControlCount(); ++i)
            if (auto* w = dynamic_cast<TWinControl*>(Root->Controls(i)))
                if (TControl* found = findByTag(w, Tag, Depth - 1)) return found;
    return nullptr;
}
}  // namespace

// Brings the form to the front, then either focuses a control or presses a button. A focus target
// takes precedence, and the button is reached only when FocusTag is 0 and ClickTag is not.
void GoToHelpTarget(TCustomForm* Form, int PageTag, int FocusTag, int ClickTag, bool FireResize) {
    if (!Form) return;
    Form->Show();
    if (Form->Handle()) {
        Form->Handle()->raise();
        Form->Handle()->activateWindow();
    }
    if (PageTag != 0 && FireResize && Form->OnResize) Form->OnResize(Form);
    if (FocusTag != 0 || ClickTag == 0) {
        if (auto* w = dynamic_cast<TWinControl*>(findByTag(Form, FocusTag, 1)))
            if (w->CanFocus()) w->SetFocus();
        return;
    }
    // A missing control makes the cast null and ends quietly, and a disabled or hidden button is
    // not pressed from a link.
    if (auto* b = dynamic_cast<TZQ7BotoBase*>(findByTag(Form, ClickTag, 1)))
        if (b->Enabled() && b->Visible()) b->PerformClick();
}

void OpenInBrowser(const std::string& Url) {
    // An argument list: the address never passes through a shell.
    if (!QProcess::startDetached("xdg-open", {ToQString(Url)}))
        ShowMessageBox(Txt(17021, "No se ha podido abrir la p\xE1gina ") + Url, dkWarning, dbOK, 0, Application->Title);
}

namespace {
// Any key but F1 and Esc, and a move of the focus, close the help hint.
class THintCloser : public QObject {
protected:
    // Installed on the application object, it sees the events of all widgets and returns false so
    // that none is lost. F1 must leave the hint in place, because ApplicationHelp needs to find it
    // showing to go on to the window.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (gHint && e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key != Qt::Key_F1 && key != Qt::Key_Escape) FreeHelpHint();
        } else if (gHint && e->type() == QEvent::FocusIn && o != gHint) {
            FreeHelpHint();
        }
        return false;
    }
};
}  // namespace

void InstallHelpWindows() {
    // A help file already set is respected; otherwise the program's own is used, but only if it
    // exists.
    if (Application->HelpFile.empty()) {
        const std::string file = ApplicationHelpFile();
        if (!file.empty() && FileExists(file)) Application->HelpFile = file;
    }
    // Ties the two steps together: the window opens only when ApplicationHelp reports that the
    // request is still open.
    HelpContextHook = [](int Context) {
        if (!ApplicationHelp(1, Context)) ShowHelpContext(15, Context);
    };
    ZQ7SGridServices.FreeHelpHint = [] { FreeHelpHint(); };
    // The static pointer keeps a second call from installing another filter, and qApp is tested
    // because there is nothing to install it on before the application object exists.
    static THintCloser* closer = nullptr;
    if (!closer && qApp) {
        closer = new THintCloser();
        qApp->installEventFilter(closer);
    }
}
