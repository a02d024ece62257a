/*
 * Finds and sets up the data server of client/server mode. Computer names come from a network
 * browse, fill the tree of the selection window, and from there reach the name field of the
 * connection window, where one can also be typed. Both windows attempt connections through the
 * same helper, first as a test that records nothing; only accepting the connection window goes on
 * to the real set-up. The selection window must be browsed before it is searched, since the search
 * walks the nodes already in its tree.
 */
#include "xbase/windows/ZQ7CSAC0.h"

#include <unistd.h>

#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/ui/windows/TreeView.h"
#include "platform/win/WinModules.h"
#include "xbase/DataConnections.h"

namespace {

// Falls back to Default both when no language is loaded and when the language has no text for
// Number. ZQ7GLOB itself must already exist.
std::string Txt(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

void colourTitle(TLabel* Titol) {
    TFont f = Titol->Font();
    f.Color = 0x00EA7500;
    Titol->SetFont(f);
}

// Accented letters are single-byte escapes, not UTF-8. An escape runs on through every hex digit
// after it, so a letter from a to f could not follow directly in the same literal; the "n" here
// ends it.
const char* const kCaption = "Conexi\xF3n Cliente/Servidor";

// The data server is reached through its engine library; without it a
// connection attempt would end the program instead of failing.
bool serverEngineAvailable() {
    // Loaded only to see whether it can be, and released at once. Success says nothing about a
    // server answering.
    HMODULE m = LoadLibrary("ZQ7CB05.DLL");
    if (!m) return false;
    FreeLibrary(m);
    return true;
}

// The order matters: && keeps SetUpDataServer from being reached when the engine library cannot be
// loaded.
bool tryServer(const std::string& Server, bool TestOnly, bool CopySharedFiles) {
    return serverEngineAvailable() && SetUpDataServer(Server, TestOnly, CopySharedFiles);
}

}  // namespace

// Blocks the caller while the browse runs, up to about eleven seconds over its three waits. Any
// failure gives an empty list rather than an error.
std::vector<std::string> NetworkComputers() {
    std::vector<std::string> hosts;
    QProcess p;
    // An argument list: nothing passes through a shell.
    p.start("avahi-browse", {"--all", "--resolve", "--parsable", "--terminate"});
    if (!p.waitForStarted(2000)) return hosts;
    // On a timeout the output so far is dropped. The second wait lets the killed process end
    // before p is destroyed.
    if (!p.waitForFinished(8000)) {
        p.kill();
        p.waitForFinished(1000);
        return hosts;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return hosts;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        // "=;interface;protocol;name;type;domain;host;address;port;txt"
        const QList<QByteArray> f = line.split(';');
        // Only resolved records, marked "=", carry a host, and it is field 6; the empty piece
        // after the last newline is dropped here too.
        if (f.size() < 7 || f[0] != "=") continue;
        std::string host = f[6].toStdString();
        // "pc1.local" becomes "pc1". A bare ".local" is exactly six characters and stays whole.
        if (host.size() > 6 && host.substr(host.size() - 6) == ".local") host.resize(host.size() - 6);
        // A computer has one line for each service and protocol it announces, so repeats are
        // normal. The first sighting fixes its place in the list; the comparison is
        // case-sensitive.
        if (!host.empty() && std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
    }
    return hosts;
}

// ---- the connection window ---------------------------------------------------------------

TZQ7CSACT0F::TZQ7CSACT0F(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7CSACT0F");
    Position = poScreenCenter;
    SetCaption(Txt(6100, kCaption));
    Titol->SetCaption("Nombre Servidor");
    auto* l = new TLabel(this);
    l->SetName("LNombreServidor");
    l->SetParent(Panell);
    l->SetCaption("&Nombre Servidor");
    l->SetBounds(30, 64, 130, 16);
    NombreServidor = new TZQ7Edit(this);
    NombreServidor->SetName("NombreServidor");
    NombreServidor->SetParent(Panell);
    // The length first: the field's width from it would run past the window.
    NombreServidor->SetMaxLength(60);
    NombreServidor->SetBounds(164, 61, 256, 21);
    l->FocusControl = NombreServidor;
    BotoDETECCION = new TZQ7BotoKvLlarg(this);
    BotoDETECCION->SetName("BotoDETECCION");
    BotoDETECCION->SetParent(this);
    BotoDETECCION->SetCaption("Detecci\xF3n");
    BotoDETECCION->OnClick = [this](TObject*) { BotoDETECCIONClick(); };
    NombreServidor->OnEnter = [this](TObject*) { BotoDETECCION->SetEnabled(true); };
    NombreServidor->OnExit = [this](TObject*) {
        // The button stays enabled when the focus has moved to it, or clicking it would disable it
        // before the click counted.
        if (!BotoDETECCION->Focused()) BotoDETECCION->SetEnabled(false);
    };
    NombreServidor->OnPulsaBusca = [this](TObject*) { ZQ7BotoF3Click(); };
    ZQ7BotoF3->OnClick = [this](TObject*) { ZQ7BotoF3Click(); };
    // With mrNone the button does not close the window by itself; AceptarClick sets the result
    // once the server is connected.
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    FormCreate();
    // The base dialog's translation named it after its own tag.
    SetCaption(Txt(6100, kCaption));
    colourTitle(Titol);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 440, 110);
    ArrangeDialog({Cancelar, Aceptar, nullptr, ZQ7BotoF3, ZQ7BotoF1, BotoDETECCION});
    SetActiveControl(NombreServidor);
}

void TZQ7CSACT0F::AceptarClick() {
    // A name of blanks only trims to empty and is refused like no name, with the window left open.
    const std::string server = Trim(NombreServidor->Text());
    if (server.empty()) {
        if (NombreServidor->CanFocus()) NombreServidor->SetFocus();
        return;
    }
    Connected = false;
    RunWithProgressText(Txt(6102, "Conexi\xF3n Servidor de Datos"), Txt(6103, "Conectando con el Servidor de Datos"),
                        false, [&](TZQ7WaitState&) {
                            // Only a test: nothing is recorded until a connection has answered.
                            Connected = tryServer(server, true, false);
                        });
    if (!Connected) {
        // The data server's protocol is not spoken here: no settings file is
        // written and nothing restarts.
        ShowMessageBox("No se puede conectar con el servidor de datos \"" + server +
                           "\": este programa no dispone del protocolo del servidor de datos o el servidor no responde. "
                           "No se ha guardado ninguna configuraci\xF3n.",
                       dkWarning, dbOK, 0, Caption());
        if (NombreServidor->CanFocus()) NombreServidor->SetFocus();
        return;
    }
    // The real set-up replaces the test's result, so a passed test alone does not close the
    // window.
    Connected = tryServer(server, false, CopySharedFiles);
    if (Connected) ModalResult = mrOk;
    else if (NombreServidor->CanFocus()) NombreServidor->SetFocus();
}

void TZQ7CSACT0F::ZQ7BotoF3Click() {
    TTZQ7TRAR::ZQ7BotoF3Click();
    const std::string name = ShowDataServerSelectionWindow();
    // A cancelled selection returns an empty name, and what was typed stays.
    if (!name.empty()) NombreServidor->SetText(name);
}

// Uses the selection window without showing it: Browse fills its tree and the search leaves the
// answering computer selected, which is the name taken over.
void TZQ7CSACT0F::BotoDETECCIONClick() {
    ZQ7GLOB->CurrentOperation = 0;
    TZQ7CSACBF search(nullptr);
    search.Browse();
    search.ZQ7BotoF3Click();
    if (search.ServerFound) NombreServidor->SetText(search.SelectedName());
}

// ---- the selection window ----------------------------------------------------------------

TZQ7CSACBF::TZQ7CSACBF(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7CSACBF");
    Position = poScreenCenter;
    SetCaption("Activaci\xF3n Cliente/Servidor");
    Titol->SetCaption(" Selecci\xF3n Ordenador Servidor");
    TreeOrdinadors = new TCustomTreeView(this);
    TreeOrdinadors->SetName("TreeOrdinadors");
    TreeOrdinadors->SetParent(Panell);
    TreeOrdinadors->SetBounds(20, 40, 400, 220);
    // Data is zero for the network's root node, so only a computer can be accepted.
    TreeOrdinadors->OnChange = [this](TObject*, TTreeNode* Node) { Aceptar->SetEnabled(Node && Node->Data != 0); };
    TreeOrdinadors->OnDblClick = [this](TObject*) {
        // A double click obeys the same condition as the button, so on the root it accepts
        // nothing.
        if (Aceptar->Enabled()) AceptarClick();
    };
    TreeOrdinadors->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_F3) {
            // A zeroed key counts as handled and goes no further.
            Key = 0;
            ZQ7BotoF3Click();
        }
    };
    ZQ7BotoF3->OnClick = [this](TObject*) { ZQ7BotoF3Click(); };
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Aceptar->SetEnabled(false);
    FormCreate();
    SetCaption("Activaci\xF3n Cliente/Servidor");
    colourTitle(Titol);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 440, 280);
    ArrangeDialog();
    SetActiveControl(TreeOrdinadors);
}

void TZQ7CSACBF::Browse() {
    TreeOrdinadors->ClearNodes();
    std::vector<std::string> hosts = NetworkComputers();
    char name[256] = {};
    // The buffer starts zeroed and its last byte is never offered, so even a cut-off name ends in
    // a null.
    const std::string self = ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string("localhost");
    // Without a daemon that answers, this machine alone.
    if (hosts.empty()) hosts.push_back(self);
    TTreeNode* network = TreeOrdinadors->AddChild(nullptr, "Red", 0);
    for (const std::string& h : hosts) TreeOrdinadors->AddChild(network, h, 1);
    network->Expand(true);
    if (TTreeNode* first = TreeOrdinadors->GetFirstNode()) TreeOrdinadors->SetSelected(first);
    ZQ7BotoF3->SetEnabled(true);
}

std::string TZQ7CSACBF::SelectedName() const {
    TTreeNode* n = TreeOrdinadors->Selected();
    return n ? n->Text : std::string();
}

// Tries the listed computers in order and stops at the first that answers. The result is both
// ServerFound and the tree's selection, which callers read through SelectedName.
void TZQ7CSACBF::ZQ7BotoF3Click() {
    TTZQ7TRAR::ZQ7BotoF3Click();
    ServerFound = false;
    RunWithProgressText(Txt(6102, "Conexi\xF3n Servidor de Datos"), Txt(6103, "Conectando con el Servidor de Datos"),
                        false, [this](TZQ7WaitState&) {
                            for (TTreeNode* n : TreeOrdinadors->AllNodes()) {
                                if (n->Data == 0) continue;
                                TreeOrdinadors->SetSelected(n);
                                // Lets the moved selection be drawn before the next attempt
                                // blocks.
                                if (Application) Application->ProcessMessages();
                                if (tryServer(n->Text, true, false)) {
                                    ServerFound = true;
                                    return;
                                }
                            }
                        });
    if (ServerFound) return;
    // Back to the root, or the last computer tried would stay selected as if it had answered.
    if (TTreeNode* first = TreeOrdinadors->GetFirstNode()) TreeOrdinadors->SetSelected(first);
    ShowMessageBox(Txt(6106, "No se han encontrado ning\xFAn Servidor"), dkInformation, dbOK, 0, kCaption);
}

void TZQ7CSACBF::AceptarClick() {
    if (SelectedName().empty()) return;
    ModalResult = mrOk;
}

bool ShowDataServerConnectionWindow() {
    TZQ7CSACT0F w(nullptr);
    return w.ShowModal() == mrOk && w.Connected;
}

std::string ShowDataServerSelectionWindow() {
    TZQ7CSACBF w(nullptr);
    // The zero delay queues the browse behind the showing of the window, as it can block for
    // seconds. Capturing w by reference holds because ShowModal returns before w is destroyed, and
    // the handle as context drops a call still pending when it goes.
    w.OnShow = [&w](TObject*) {
        // The browse runs once the window shows.
        QTimer::singleShot(0, w.Handle(), [&w] { w.Browse(); });
    };
    return w.ShowModal() == mrOk ? w.SelectedName() : std::string();
}
