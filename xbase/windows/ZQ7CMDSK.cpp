// xbase/ZQ7CMDSK.cpp
#include "xbase/windows/ZQ7CMDSK.h"
#include <cstdio>
#include "backup/ZQ7CDRW.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/HelpFontRights.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// A leading '*' marks a tree entry that was listed while mask_ was narrower than "*.*", so the
// children under it may be incomplete. Comparisons, captions and paths go through here first:
// "*C:\" gives "C:\", and an unmarked or empty entry comes back as it is.
std::string Unmarked(const std::string& Entry) {
    return !Entry.empty() && Entry[0] == '*' ? Entry.substr(1) : Entry;
}

// Our own small icons: the platform has no shell icon list.
enum { kImageDesktop = 0, kImageComputer = 1, kImageDrive = 2, kImageFolder = 3, kImageFolderOpen = 4 };

// The painter belongs to the tree's canvas, so its pen and brush are saved and restored around the
// drawing. Both folder images share the default branch and differ in their fill colour.
void DrawFolderImage(TCanvas& Canvas, int Image, int X, int Y) {
    QPainter* p = Canvas.Painter();
    p->save();
    p->setPen(QColor(0x60, 0x60, 0x60));
    switch (Image) {
    case kImageDesktop:
        p->setBrush(QColor(0x3A, 0x6E, 0xA5));
        p->drawRect(X + 1, Y + 2, 14, 10);
        break;
    case kImageComputer:
        p->setBrush(QColor(0xC0, 0xD8, 0xF0));
        p->drawRect(X + 2, Y + 1, 12, 9);
        p->drawLine(X + 5, Y + 13, X + 11, Y + 13);
        break;
    case kImageDrive:
        p->setBrush(QColor(0xD0, 0xD0, 0xD0));
        p->drawRect(X + 1, Y + 5, 14, 7);
        p->setPen(QColor(0x20, 0xA0, 0x20));
        p->drawPoint(X + 12, Y + 9);
        break;
    default:
        p->setBrush(Image == kImageFolderOpen ? QColor(0xFF, 0xE8, 0x90) : QColor(0xF0, 0xD0, 0x60));
        p->drawRect(X + 1, Y + 4, 14, 9);
        p->drawRect(X + 1, Y + 2, 6, 2);
        break;
    }
    p->restore();
}

}  // namespace

// ---- volume notifier --------------------------------------------------------------------

// The media mounted now are drives before the first look: only a medium
// mounted afterwards is an arrival.
static uint32_t DrivesWithMedia() {
    // Mapping comes first because it gives mounted media their letters; the mask read afterwards
    // then includes them.
    MapMountedMedia();
    return GetLogicalDrives();
}

// The mask taken here is the baseline of the first comparison. A timer polls once a second, and an
// exception from a check or its handlers is passed to the application instead of escaping from the
// timer callback.
TZQ2ComponentUSB::TZQ2ComponentUSB(TComponent* Owner) : TComponent(Owner), drives_(DrivesWithMedia()) {
    timer_ = new TTimer(this);
    timer_->SetInterval(1000);
    timer_->OnTimer = [this](TObject*) {
        try {
            CheckVolumes();
        } catch (const std::exception& e) {
            if (Application) Application->HandleException(this, e);
        }
    };
    timer_->SetEnabled(true);
}

void TZQ2ComponentUSB::CheckVolumes() {
    const uint32_t now = DrivesWithMedia();
    const uint32_t before = drives_;
    // Stored before the handlers run, so a handler that throws or leads to another check does not
    // get the same change reported twice.
    drives_ = now;
    // One bit stands for one letter. With C alone before (0100) and C and D now (1100), now &
    // ~before is 1000, an arrival; the reverse gives a removal. Both events can fire in the same
    // check when one letter appears and another goes.
    if ((now & ~before) && OnVolumeArrival) OnVolumeArrival(this);
    if ((before & ~now) && OnVolumeRemoval) OnVolumeRemoval(this);
}

// ---- new-folder dialog --------------------------------------------------------------------

TZQ7FinestraCMDSK::TZQ7FinestraCMDSK(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7FinestraCMDSK");
    Tag = 1220;
    SetCaption(" Crear Nueva Carpeta");
    Titol->Tag = 1220;
    Titol->SetCaption("Crear Nueva Carpeta");
    LCarpeta = new TLabel(this);
    LCarpeta->SetName("LCarpeta");
    LCarpeta->SetParent(Panell);
    LCarpeta->Tag = 1221;
    LCarpeta->SetCaption("&Nombre de la Carpeta");
    LCarpeta->SetBounds(40, 64, 150, 16);
    Carpeta = new TZQ7Edit(this);
    Carpeta->SetName("Carpeta");
    Carpeta->SetParent(Panell);
    Carpeta->SetBounds(194, 61, 270, 21);
    Carpeta->SetColor(clWhite);
    // With a modal result of its own the button would close the dialog before the name was
    // checked; BotoAceptarClick decides instead.
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { BotoAceptarClick(); };
    ZQ7BotoF3->SetEnabled(false);
    FormCreate();
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    ArrangeDialog();
    SetActiveControl(Carpeta);
}

// A name of blanks keeps the dialog open and returns the focus to the edit. The caller trims the
// text again before using it.
void TZQ7FinestraCMDSK::BotoAceptarClick() {
    if (!TrimBoth(Carpeta->Text()).empty()) {
        ModalResult = mrOk;
        return;
    }
    if (Carpeta->CanFocus()) Carpeta->SetFocus();
}

// ---- the tree -----------------------------------------------------------------------------

TZQ7TreeView::TZQ7TreeView(TComponent* Owner) : TCustomTreeView(Owner) {
    OnAdvancedCustomDrawItem = [this](TCustomTreeView*, TTreeNode* n, const TRect& r, TCustomDrawStage s) {
        DrawNodeButton(n, r, s);
    };
    OnCollapsing = [this](TObject*, TTreeNode* n, bool& a) { NodeCollapsing(n, a); };
    OnExpanding = [this](TObject*, TTreeNode* n, bool& a) { NodeExpanding(n, a); };
    // Read once at construction; it gates the right click, the context menu and Ctrl+Insert for
    // the life of the tree.
    newFolderAllowed_ = IsSupervisorSession(*ZQ7GLOB);
    HideSelection = false;
    ShowRoot = false;
    ReadOnly = true;
    DrawImage = DrawFolderImage;
    usb_ = new TZQ2ComponentUSB(this);
    usb_->OnVolumeArrival = [this](TObject*) { VolumesChanged(); };
    usb_->OnVolumeRemoval = [this](TObject*) { VolumesChanged(); };
}

TZQ7TreeView::~TZQ7TreeView() = default;

bool TZQ7TreeView::OnServer() const { return DiscClient_o_Servidor() == tZQ1DiscServidor; }

// Outside client/server mode side_ is ignored and the client's disks are meant.
TZQ1DiscClient_o_Servidor TZQ7TreeView::DiscClient_o_Servidor() const {
    return ClientServerMode ? side_ : tZQ1DiscClient;
}

// Data is the node's index in names_. A null node or an index out of range gives an empty text,
// which reads as unmarked.
std::string TZQ7TreeView::Entry(const TTreeNode* Node) const {
    if (!Node || Node->Data < 0 || Node->Data >= names_.Count()) return std::string();
    return names_[static_cast<int>(Node->Data)];
}

void TZQ7TreeView::SetEntry(const TTreeNode* Node, const std::string& Entry) {
    if (Node && Node->Data >= 0 && Node->Data < names_.Count()) names_.Put(static_cast<int>(Node->Data), Entry);
}

// True while the node still carries the '*', that is, until a full listing or a finished selection
// has replaced the narrowed one.
bool TZQ7TreeView::Incomplete(const TTreeNode* Node) const {
    const std::string e = Entry(Node);
    return !e.empty() && e[0] == '*';
}

// The index returned by names_.Add becomes the node's Data, so entries must not be removed or
// reordered while nodes refer to them; SetEntry replaces them in place.
TTreeNode* TZQ7TreeView::AddNode(TTreeNode* Parent, const std::string& Caption, const std::string& Entry, int Image) {
    TTreeNode* n = AddChild(Parent, Caption, names_.Add(Entry));
    n->ImageIndex = Image;
    n->SelectedIndex = Image == kImageFolder ? kImageFolderOpen : Image;
    return n;
}

// Builds desktop, computer and drives for the client, but computer and drives alone for the
// server. SelectPath allows for that missing level. Cursor and update lock are released on an
// exception too.
void TZQ7TreeView::FillRoots() {
    const TCursor previous = Cursor();
    SetCursor(crHourGlass);
    BeginUpdate();
    try {
        ClearNodes();
        TTreeNode* computer;
        const bool server = OnServer();
        if (server) {
            computer = AddNode(nullptr, CaptionTextOr(1250, "Servidor de Datos"), "Drives", kImageComputer);
        } else {
            TTreeNode* desktop = AddNode(nullptr, "Escritorio", "DeskTop", kImageDesktop);
            computer = AddNode(desktop, "Equipo", "Drives", kImageComputer);
        }
        const uint32_t drives = ZQ1GetLogicalDrives(server);
        // mask_ is an input here: callers set it to something other than "*.*" to have the drives
        // marked as incomplete.
        const std::string mark = mask_ != "*.*" ? "*" : "";
        for (int i = 0; i < 26; ++i) {
            if (!(drives & (1u << i))) continue;
            const std::string letter(1, static_cast<char>('A' + i));
            TTreeNode* d = AddNode(computer, letter + ":", mark + letter + ":\\", kImageDrive);
            // Gives the drive its button without reading it; CanExpand finds out later whether it
            // is ready and what it holds.
            d->HasChildren = true;
        }
    } catch (...) {
        EndUpdate();
        SetCursor(previous);
        throw;
    }
    EndUpdate();
    SetCursor(previous);
}

// Walks from the node up to the root, putting each entry in front. For a folder DATA on C: it
// builds "DeskTop\Drives\C:\DATA\"; with Real the two virtual levels are cut off and "C:\DATA\"
// remains. A non-empty result ends in a backslash, which callers rely on when they append a name;
// a null node gives an empty path.
void TZQ7TreeView::NodePath(const TTreeNode* Node, bool Real, std::string& Path) const {
    Path.clear();
    for (const TTreeNode* n = Node; n; n = n->Parent()) {
        std::string e = Unmarked(Entry(n));
        if (!e.empty() && e.back() == '\\') e.pop_back();
        Path = e + "\\" + Path;
    }
    // Without the last backslash a bare "DeskTop" has 7 characters, fails the size test below and
    // becomes empty.
    if (!Path.empty()) Path.pop_back();
    if (Real) {
        // No desktop folder on this platform: the desktop and the computer
        // give an empty path, as a failed look-up of the desktop folder does.
        if (UpperCase(Path.substr(0, 7)) == "DESKTOP") Path = Path.size() > 8 ? Path.substr(8) : std::string();
        // Tested after the desktop, because on the client this level comes to the front only once
        // "DeskTop\" has been cut off.
        if (UpperCase(Path.substr(0, 6)) == "DRIVES") Path = Path.size() > 7 ? Path.substr(7) : std::string();
        if (UpperCase(Path.substr(0, 7)) == "NETWORK") Path = Path.size() > 8 ? Path.substr(8) : std::string();
    }
    if (!Path.empty()) Path += "\\";
}

void TZQ7TreeView::GetSelectedPath(std::string& Path) const { NodePath(Selected(), true, Path); }

// The tree path contains a colon from the drive level down, so desktop, computer and no selection
// at all answer true.
bool TZQ7TreeView::SelectedOutsideDrives() const {
    std::string p;
    NodePath(Selected(), false, p);
    return p.find(':') == std::string::npos;
}

// Besides answering, this fills the node: children are read from disk when they are first needed.
// SelectPath and RefreshNode call it directly for that effect, with mask_ deciding whether one
// component or the whole folder is listed.
bool TZQ7TreeView::CanExpand(TTreeNode* Node) {
    std::string real;
    NodePath(Node, true, real);
    // An empty path (desktop, computer) and one starting with a backslash have no drive letter to
    // test. A local drive that is not ready loses its button and stays closed.
    if (!real.empty() && real[0] != '\\' && !OnServer() && !DriveReady(real.substr(0, 1))) {
        Node->HasChildren = false;
        return false;
    }
    // Refuses expansions requested while AlphaSort below is rearranging the nodes.
    if (sorting_) return false;
    const TCursor previous = Cursor();
    SetCursor(crHourGlass);
    TStringList work;
    bool answer = false;
    try {
        expansionPath_ = real;
        // A node is read when it has no children yet, or when it is marked and the full mask is
        // now in force. Desktop and computer have an empty path and keep the children FillRoots
        // gave them.
        const bool relist = !expansionPath_.empty() && (Node->Count() == 0 || (Incomplete(Node) && mask_ == "*.*"));
        if (relist) {
            // A narrowed listing leaves at most the one child that was looked for. The full
            // listing must pass over it, or the folder would appear twice.
            const std::string skip = Node->Count() > 0 ? UpperCase(Unmarked(Entry(Node->Item(0)))) : std::string();
            const bool server = OnServer();
            // An empty mask during SelectPath means the last component was reached: the node keeps
            // a button and its content is left for a later expansion.
            if (selectingPath_ && mask_.empty()) {
                Node->HasChildren = true;
            } else if (!server && selectingPath_ &&
                       GetDriveType(expansionPath_.substr(0, 1) + ":\\") == DRIVE_REMOVABLE) {
                // A local removable drive is not read while a path is being selected. The next
                // component is then not found, and SelectPath stops on the drive itself.
                Node->HasChildren = true;
            } else {
                TZQ1SearchRec sr;
                const std::string mark = mask_ != "*.*" ? "*" : "";
                // The mask goes straight after the path: "C:\" with mask "DATA" looks for that one
                // folder, with "*.*" for all of them.
                if (ZQ1FindFirst(expansionPath_ + mask_, faDirectory, sr, server) == 0) {
                    do {
                        if (sr.Name == "." || sr.Name == "..") continue;
                        // The attribute has to be tested again, since a search with faDirectory
                        // returns plain files as well as folders.
                        if (!(sr.Attr & faDirectory) || (sr.Attr & (faHidden | faSysFile))) continue;
                        if (UpperCase(sr.Name) == skip) continue;
                        // A folder found through a narrowed mask inherits the mark, because its
                        // own content will be narrowed in turn.
                        work.Add(mark + sr.Name);
                    } while (ZQ1FindNext(sr, server) == 0);
                    ZQ1FindClose(sr, server);
                }
                Node->HasChildren = false;
            }
            std::vector<std::string> names;
            for (int i = 0; i < work.Count(); ++i) names.push_back(work[i]);
            // Marks are left out of the comparison, otherwise '*' would sort marked names ahead of
            // the others.
            std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
                return AnsiCompareText(Unmarked(a), Unmarked(b)) < 0;
            });
            BeginUpdate();
            for (const std::string& name : names) {
                TTreeNode* child = AddNode(Node, Unmarked(name), name, kImageFolder);
                // Folders on the server, and those on network drives below, get a button without a
                // look inside; expanding an empty one takes the button away again.
                if (server) {
                    child->HasChildren = true;
                    continue;
                }
                child->HasChildren = false;
                if (GetDriveType(expansionPath_.substr(0, 1) + ":\\") == DRIVE_REMOTE) {
                    child->HasChildren = true;
                    continue;
                }
                TZQ1SearchRec sub;
                // For other drives one search per child decides on the button. It ends at the
                // first visible subfolder, so hidden and system folders alone give no button.
                if (ZQ1FindFirst(expansionPath_ + Unmarked(name) + "\\*.*", faDirectory, sub, false) == 0) {
                    do {
                        if (sub.Name == "." || sub.Name == "..") continue;
                        if ((sub.Attr & faDirectory) && !(sub.Attr & (faHidden | faSysFile))) {
                            child->HasChildren = true;
                            break;
                        }
                    } while (ZQ1FindNext(sub, false) == 0);
                    ZQ1FindClose(sub, false);
                }
            }
            EndUpdate();
            // New children are appended after one left by a narrowed listing: with DATA present,
            // ALFA arrives behind it. The sort puts them in order, and the flag keeps CanExpand
            // from working meanwhile.
            sorting_ = true;
            Node->AlphaSort();
            sorting_ = false;
        }
        answer = TCustomTreeView::CanExpand(Node);
    } catch (...) {
        sorting_ = false;
        SetCursor(previous);
        throw;
    }
    SetCursor(crDefault);
    return answer;
}

// Takes the mark off the drives' entries, except the drive Node lies on. With C:\DATA selected,
// "*D:\" becomes "D:\" while "*C:\" stays, as C: lists just the one folder. A null node leaves
// "?:\", which matches no drive, so all of them are released. Folder entries fail the colon test
// and are not touched.
void TZQ7TreeView::ReleaseDriveMarks(const TTreeNode* Node) {
    std::string drive = "?:\\";
    if (Node) {
        std::string p;
        NodePath(Node, true, p);
        if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') drive = p.substr(0, 3);
    }
    for (int i = 0; i < names_.Count(); ++i) {
        const std::string e = names_[i];
        if (e.size() >= 4 && e[0] == '*' && e[2] == ':' && e[3] == '\\' && e != "*" + drive) names_.Put(i, e.substr(1));
    }
}

// Takes a tree path such as "DESKTOP\DRIVES\C:\DATA", in any case, and rebuilds the tree so that
// each level below the drive holds just the folder on the way. The desktop prefix is expected for
// the server too. A path equal to the last one returns at once, so a forced rebuild must change
// lastSelected_ first, as VolumesChanged does.
void TZQ7TreeView::SelectPath(const std::string& PathIn) {
    std::string path = UpperCase(TrimBoth(PathIn));
    if (path == lastSelected_) return;
    ClearNodes();
    lastSelected_ = path;
    const size_t firstSlash = path.find('\\');
    // Here the first component merely serves as a mask other than "*.*", which makes FillRoots
    // mark the drives.
    mask_ = path.substr(0, firstSlash);
    FillRoots();
    mask_ = "*.*";
    selectingPath_ = true;
    // With a closing backslash each component ends the same way, and the loop below is done when
    // nothing is left.
    if (path.empty() || path.back() != '\\') path += '\\';
    // Cuts the first component off path: "C:\DATA\" returns "C:" and leaves "DATA\".
    auto next = [&path]() {
        const size_t s = path.find('\\');
        std::string c = path.substr(0, s);
        path = s == std::string::npos ? std::string() : path.substr(s + 1);
        return c;
    };
    TTreeNode* current = GetFirstNode();
    const std::string first = next();
    if (!OnServer()) {
        // On the client a path that does not start at the desktop, a blank one included, leaves
        // the fresh roots with nothing selected.
        if (!(first == "DESKTOP" && current && UpperCase(Unmarked(Entry(current))) == first)) {
            selectingPath_ = false;
            return;
        }
    } else {
        // The server tree starts at the computer, which is already current, so the "DRIVES"
        // component is skipped as well.
        next();
    }
    while (!path.empty()) {
        std::string component = next();
        // Drive entries are stored with their backslash, so "C:" must become "C:\" to match.
        if (component.size() > 1 && component[1] == ':') component += "\\";
        TTreeNode* found = nullptr;
        for (int i = 0; current && i < current->Count(); ++i)
            if (UpperCase(Unmarked(Entry(current->Item(i)))) == component) {
                found = current->Item(i);
                break;
            }
        // The path ends at the deepest level that exists: for a drive that has gone, the computer
        // node is selected.
        if (!found) {
            current->HasChildren = true;
            mask_ = component;
            SetSelected(current);
            mask_ = "*.*";
            selectingPath_ = false;
            ReleaseDriveMarks(nullptr);
            return;
        }
        current = found;
        const size_t s = path.find('\\');
        // The component still to come becomes the mask for listing this level. For "C:\DATA\",
        // reaching C: lists just DATA; reaching DATA leaves an empty mask, and CanExpand reads
        // nothing.
        mask_ = path.empty() ? std::string() : path.substr(0, s);
        CanExpand(current);
    }
    // mask_ is empty and selectingPath_ still set during the selection, so a listing it might set
    // off reads nothing. Both go back to normal afterwards.
    mask_.clear();
    SetSelected(current);
    current->HasChildren = true;
    // The chosen node has no narrowed children, so it loses its mark and later expands like an
    // ordinary folder.
    SetEntry(current, Unmarked(Entry(current)));
    mask_ = "*.*";
    selectingPath_ = false;
    ReleaseDriveMarks(Selected());
}

// While SelectPath works the marks must stay. Otherwise the refresh is posted, not run here,
// because it collapses and expands the very node that is now expanding.
void TZQ7TreeView::NodeExpanding(TTreeNode* Node, bool&) {
    if (selectingPath_ || !Incomplete(Node)) return;
    SetEntry(Node, Unmarked(Entry(Node)));
    toRefresh_ = Node;
    PostMessage(this, WM_ZQ7REFRESHNODE);
}

// A marked node shows "+" even when expanded, so a click on it arrives as a collapse. That is
// refused, and the full listing is requested instead; the mark stays on so that CanExpand reads
// the folder again.
void TZQ7TreeView::NodeCollapsing(TTreeNode* Node, bool& Allow) {
    if (!Incomplete(Node)) return;
    Allow = false;
    toRefresh_ = Node;
    PostMessage(this, WM_ZQ7REFRESHNODE);
}

void TZQ7TreeView::RefreshNode() {
    TTreeNode* node = toRefresh_;
    toRefresh_ = nullptr;
    if (!node) return;
    bool known = false;
    // The tree may have been rebuilt between the posting and now. The stored pointer is compared
    // with the living nodes before it is used.
    for (TTreeNode* n : AllNodes()) known = known || n == node;
    if (!known) return;
    TTreeNode* remembered = Selected();
    CanExpand(node);
    // The mark must go before Collapse, or NodeCollapsing would refuse it and post another
    // refresh.
    if (Incomplete(node)) SetEntry(node, Unmarked(Entry(node)));
    node->Collapse(false);
    node->Expand(false);
    mask_.clear();
    // Collapsing can move the selection up to the node, so the earlier one is put back.
    SetSelected(remembered);
    mask_ = "*.*";
    Invalidate();
}

void TZQ7TreeView::WndProc(TMessage& Message) {
    if (Message.Msg == WM_ZQ7REFRESHNODE) {
        RefreshNode();
        return;
    }
    TCustomTreeView::WndProc(Message);
}

TZQ7TreeView::TNodeButton TZQ7TreeView::ButtonShown(const TTreeNode* Node) const {
    // A node listed with children has its button whatever its flag says: the
    // listing turns the flag off before it adds them.
    if (!Node || !(Node->HasChildren || Node->Count() > 0)) return nbNone;
    return !Node->Expanded() || Incomplete(Node) ? nbPlus : nbMinus;
}

void TZQ7TreeView::DrawNodeButton(TTreeNode* Node, const TRect& Row, TCustomDrawStage Stage) {
    // Drawing waits for the stage after the item, as the standard button would otherwise cover
    // this one.
    if (Stage != cdPostPaint || !Canvas()) return;
    const TNodeButton button = ButtonShown(Node);
    if (button == nbNone) return;
    // Our own button over the standard one: "+" while collapsed or incomplete.
    const bool plus = button == nbPlus;
    const TRect b = ButtonRect(Node);
    QPainter* p = Canvas()->Painter();
    p->save();
    p->setPen(QColor(0x80, 0x80, 0x80));
    p->setBrush(Qt::white);
    p->drawRect(b.Left, b.Top, 8, 8);
    p->setPen(Qt::black);
    p->drawLine(b.Left + 2, b.Top + 4, b.Left + 6, b.Top + 4);
    if (plus) p->drawLine(b.Left + 4, b.Top + 2, b.Left + 4, b.Top + 6);
    p->restore();
    (void)Row;
}

void TZQ7TreeView::Paint() {
    TCustomTreeView::Paint();
    // The frame: the border colour, with the highlight on the inner top and left.
    TCanvas& c = *Canvas();
    TRect r = ClientRect();
    c.Brush.Color = borderColor_;
    c.FrameRect(r);
    r = InflateRect(r, -1, -1);
    c.FrameRect(r);
    // Moving the left and top edges back out makes the highlight run over the outer top and left
    // and the inner right and bottom. In a 100 by 80 area the frames are (0,0,100,80), (1,1,99,79)
    // and then (0,0,99,79).
    r.Left -= 1;
    r.Top -= 1;
    c.Brush.Color = borderHighlight_;
    c.FrameRect(r);
}

void TZQ7TreeView::SetBorderHighlight(TColor Colour) {
    borderHighlight_ = Colour;
    Invalidate();
}

void TZQ7TreeView::SetBorderColor(TColor Colour) {
    borderColor_ = Colour;
    Invalidate();
}

// The roots are read when the tree is first shown, not at construction; a tree already filled by
// SelectPath is kept. The empty mask marks the drives as incomplete.
void TZQ7TreeView::SetVisible(bool Value) {
    if (Value && !Visible() && RootCount() == 0) {
        mask_.clear();
        FillRoots();
        mask_ = "*.*";
    }
    TCustomTreeView::SetVisible(Value);
}

void TZQ7TreeView::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Setting Key to 0 swallows the key, so Backspace and Alt with Up or Down have no effect in
    // the tree.
    if (Key == VK_BACK || ((Key == VK_UP || Key == VK_DOWN) && (Shift & ssAlt))) {
        Key = 0;
        return;
    }
    if (Key == VK_INSERT && (Shift & ssCtrl) && newFolderAllowed_) {
        Key = 0;
        // The key is consumed even on a node where no folder can be created.
        if (NewFolderOffered()) NewFolderClick();
        return;
    }
    TCustomTreeView::KeyDown(Key, Shift);
}

void TZQ7TreeView::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (newFolderAllowed_ && Button == mbRight) {
        // Selects the node under the pointer so that the context menu acts on it; a click beside
        // the nodes keeps the selection.
        if (TTreeNode* n = GetNodeAt(X, Y)) SetSelected(n);
        return;
    }
    TCustomTreeView::MouseDown(Button, Shift, X, Y);
}

std::string TZQ7TreeView::StrippedTreePath() const {
    std::string p;
    NodePath(Selected(), false, p);
    return UpperCase(TrimBoth(p));
}

// Desktop and computer are levels of the tree without a folder behind them, so nothing can be
// created there. The compared texts carry the closing backslash of NodePath.
bool TZQ7TreeView::NewFolderOffered() const {
    const std::string p = StrippedTreePath();
    return p != "DESKTOP\\" && p != "DESKTOP\\DRIVES\\" && p != "DRIVES\\";
}

void TZQ7TreeView::ContextMenuRequested() {
    if (!newFolderAllowed_ || !NewFolderOffered()) return;
    // The popup's one item.
    QMenu menu;
    QAction* item = menu.addAction(ToQString(CaptionTextOr(1220, "Crear Nueva Carpeta")));
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    // exec waits for the menu to close and returns null when it is dismissed, which matches no
    // item.
    if (menu.exec(QCursor::pos()) == item) NewFolderClick();
}

void TZQ7TreeView::NewFolderClick() {
    if (!NewFolderOffered()) return;
    std::string name;
    {
        TZQ7FinestraCMDSK dialog(Application);
        if (dialog.ShowModal() != mrOk) return;
        name = TrimBoth(dialog.Carpeta->Text());
    }
    std::string selected;
    GetSelectedPath(selected);
    // The selected path already ends in a backslash: "C:\DATA\" and "NUEVA" give "C:\DATA\NUEVA".
    const std::string path = selected + name;
    const bool server = side_ == tZQ1DiscServidor && ClientServerMode;
    if (ZQ1DirectoryExists(path, server)) {
        ShowMessageByNumber(1225, dkWarning, dbOK, 0, 1220);
        return;
    }
    try {
        ZQ1MkDir(path, server);
    } catch (const std::exception&) {
        ShowMessageByNumber(1226, dkError, dbOK, 0, 1220);
        return;
    }
    // Looks for the folder again, so a creation that failed without an exception is reported like
    // one that threw.
    if (!ZQ1DirectoryExists(path, server)) {
        ShowMessageByNumber(1226, dkError, dbOK, 0, 1220);
        return;
    }
    std::string tree;
    NodePath(Selected(), false, tree);
    // The server's tree path starts at "Drives", while SelectPath drops two leading components;
    // the prefix supplies the first. The new path differs from the last one, so the tree is
    // rebuilt and shows the folder.
    SelectPath((server ? "DESKTOP\\" : "") + tree + name + "\\");
}

// Local media do not alter the server's drives. For the client the same path is selected again
// over fresh roots.
void TZQ7TreeView::VolumesChanged() {
    if (ClientServerMode && DiscClient_o_Servidor() == tZQ1DiscServidor) return;
    const TCursor previous = Cursor();
    SetCursor(crHourGlass);
    // No tree path equals "-", so SelectPath cannot return early and has to rebuild the tree.
    lastSelected_ = "-";
    std::string p;
    NodePath(Selected(), false, p);
    SelectPath(p);
    SetCursor(previous);
}

// ---- destination chooser ----------------------------------------------------------------

namespace {

// What a drive is called, by its kind: there is no shell to ask.
std::string DriveDisplayName(char Letter, unsigned Kind) {
    const std::string drive = std::string(1, Letter) + ":";
    // A mounted medium by the name the desktop shows for it.
    const std::string medium = MountedMediumName(Letter);
    if (!medium.empty()) return medium + " (" + drive + ")";
    switch (Kind) {
        // The literal is split because 'b' is a hexadecimal digit and would be read as part of the
        // \xED escape.
        case DRIVE_REMOVABLE: return "Disco extra\xED" "ble (" + drive + ")";
        case DRIVE_CDROM: return "Unidad de CD (" + drive + ")";
        case DRIVE_REMOTE: return "Unidad de red (" + drive + ")";
        case DRIVE_RAMDISK: return "Disco RAM (" + drive + ")";
        default: return "Disco local (" + drive + ")";
    }
}

// Builds four digits of kind, a fixed "020", the root and, after the semicolon, the caption. Kind
// 2 on E gives "0002020E:\;" and the caption. EntryCode reads the digits back, and the list shows
// what follows the first semicolon.
std::string DriveEntry(char Letter, unsigned Kind, const std::string& Caption) {
    // The four digits stand for the drive's image: its kind here.
    char code[8];
    std::snprintf(code, sizeof code, "%.4u", Kind);
    return std::string(code) + "020" + std::string(1, Letter) + ":\\;" + Caption;
}

}  // namespace

TRmvDskComboDlg::TRmvDskComboDlg(TComponent* Owner) : TZQ7ComboBox(Owner) {
    usb_ = new TZQ2ComponentUSB(this);
    usb_->OnVolumeArrival = [this](TObject*) { VolumesChanged(); };
    usb_->OnVolumeRemoval = [this](TObject*) { VolumesChanged(); };
    // filling_ mutes OnChange while the list is being changed by code, so owners do not react to
    // half-built contents.
    QObject::connect(Combo(), QOverload<int>::of(&QComboBox::currentIndexChanged), Combo(), [this](int) {
        if (!filling_ && OnChange) OnChange(this);
    });
}

// Reads the leading four digits: "9999;..." gives 9999 and "0002020E:\;..." gives 2. A shorter
// text or a non-digit among them gives 0.
int TRmvDskComboDlg::EntryCode(const std::string& Entry) {
    if (Entry.size() < 4) return 0;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        if (Entry[i] < '0' || Entry[i] > '9') return 0;
        code = code * 10 + (Entry[i] - '0');
    }
    return code;
}

// Rebuilds entries_ and the combo's items in the same order, because an item's index is also its
// index in entries_. The special entries carry codes from 9991 up, well apart from the drive
// kinds.
void TRmvDskComboDlg::Refill() {
    filling_ = true;
    // A medium coming or going keeps the drive the person chose, when it is still there.
    const std::string chosen = SelectedEntry();
    entries_.clear();
    if (NumTextPrimeraOpcioEspecial > 0)
        entries_.push_back("9998;" + CaptionTextOr(NumTextPrimeraOpcioEspecial, ""));
    if (MostraComptabilitzacioZQ8) entries_.push_back("9991;" + CaptionTextOr(1202, "Contabilizaci\xF3n"));
    // The media mounted now take their drive letters first.
    MapMountedMedia();
    const uint32_t mask = GetLogicalDrives();
    // The blank equals no letter, so no drive is taken for the recorder when it is not wanted.
    const char recorder = MostraCDRW ? CDRecorderDriveLetter() : ' ';
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!(mask & (1u << (letter - 'A')))) continue;
        const unsigned kind = GetDriveType(std::string(1, letter) + ":\\");
        // The order of the tests matters. Removable drives are listed in any case, and so is every
        // drive when MostraNomesRemovibles is off. Otherwise the recorder is taken before the CD
        // test so that it gets its own caption, and a CD drive with MostraCD off is dropped here
        // without reaching the test for writing.
        if (kind == DRIVE_REMOVABLE || !MostraNomesRemovibles) {
            entries_.push_back(DriveEntry(letter, kind, DriveDisplayName(letter, kind)));
        } else if (MostraCDRW && letter == recorder) {
            entries_.push_back(DriveEntry(letter, kind, "CD-RW (" + std::string(1, letter) + ":)"));
        } else if (kind == DRIVE_CDROM) {
            if (MostraCD) entries_.push_back(DriveEntry(letter, kind, DriveDisplayName(letter, kind)));
        } else if (MostraElsQueShiPotEscriure && DriveWritable(letter)) {
            entries_.push_back(DriveEntry(letter, kind, DriveDisplayName(letter, kind)));
        }
    }
    if (MostraCorreuElectronic) entries_.push_back("9999;" + CaptionTextOr(1200, "Correo electr\xF3nico"));
    if (NumTextUltimaOpcioEspecial > 0) entries_.push_back("9997;" + CaptionTextOr(NumTextUltimaOpcioEspecial, ""));
    Combo()->clear();
    // An entry without a semicolon is shown whole, since npos + 1 wraps round to 0.
    for (const std::string& e : entries_) AddItem(e.substr(e.find(';') + 1));
    // The whole entry is compared, caption included. A drive whose medium now has another name
    // counts as a different one, and the first entry is selected.
    const auto kept = std::find(entries_.begin(), entries_.end(), chosen);
    if (kept != entries_.end()) SetItemIndex(static_cast<int>(kept - entries_.begin()));
    else if (!entries_.empty()) SetItemIndex(0);
    filling_ = false;
}

std::string TRmvDskComboDlg::SelectedEntry() const {
    const int i = ItemIndex();
    return i >= 0 && i < static_cast<int>(entries_.size()) ? entries_[i] : std::string();
}

void TRmvDskComboDlg::InsertEntry(size_t Index, const std::string& Entry) {
    // An index past the end appends. The entry and its item must go in at the same position to
    // keep both lists in step.
    Index = std::min(Index, entries_.size());
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(Index), Entry);
    // Inserting at or before the current item, or into an empty combo, changes Qt's current index;
    // the flag keeps that from reaching OnChange.
    filling_ = true;
    Combo()->insertItem(static_cast<int>(Index), ToQString(Entry.substr(Entry.find(';') + 1)));
    filling_ = false;
}

// Needs the full entry text, not the caption; an unknown entry leaves the selection alone.
void TRmvDskComboDlg::SelectEntry(const std::string& Entry) {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i] == Entry) {
            SetItemIndex(static_cast<int>(i));
            return;
        }
}

void TRmvDskComboDlg::VolumesChanged() {
    Refill();
    // Refill is silent, so the change is announced once here, even when the chosen drive was kept.
    if (OnChange) OnChange(this);
}
