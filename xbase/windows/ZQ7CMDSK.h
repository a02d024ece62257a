// xbase/ZQ7CMDSK.h: the folder tree. A read-only tree of the desktop, the
// computer with its drives and their folders, listed only as far as the user
// opens it; it jumps to a folder given as a path, creates a folder under the
// selected one, rebuilds itself when a volume arrives or leaves and, in
// client/server mode, shows the data server's disks.
//
// Each node's Data is an index into the tree's node-name list: the name as
// the file system knows it ("DeskTop", "Drives", "C:\", a folder's name). A
// leading "*" marks a node whose children are only part of its folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/windows/ZQ7Memo.h"
#include "core/windows/ZQ7TRAR.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/TreeView.h"

class TZQ7Edit;
class TLabel;

enum TZQ1DiscClient_o_Servidor { tZQ1DiscClient, tZQ1DiscServidor };

// Tells when a volume arrives or leaves. There are no device broadcasts on
// this platform: the drive set is looked at every second instead.
class TZQ2ComponentUSB : public TComponent {
public:
    explicit TZQ2ComponentUSB(TComponent* Owner);
    TNotifyEvent OnVolumeArrival, OnVolumeRemoval;
    // Compares the drives with the last look and raises the events.
    void CheckVolumes();

private:
    TTimer* timer_;
    uint32_t drives_;
};

// The new-folder dialog: the name of the folder to create.
class TZQ7FinestraCMDSK : public TTZQ7TRAR {
public:
    explicit TZQ7FinestraCMDSK(TComponent* Owner);
    TLabel* LCarpeta;
    TZQ7Edit* Carpeta;
    void BotoAceptarClick();
};

// The refresh message of an incomplete node.
constexpr unsigned WM_ZQ7REFRESHNODE = WM_USER + 400;

class TZQ7TreeView : public TCustomTreeView {
public:
    explicit TZQ7TreeView(TComponent* Owner);
    ~TZQ7TreeView() override;

    // Path of the selected node with the real flag; empty when none.
    void GetSelectedPath(std::string& Path) const;
    // With Real the path on disk ("C:\KORVO\"), else the tree's path
    // ("DeskTop\Drives\C:\KORVO\"); empty for no node.
    void NodePath(const TTreeNode* Node, bool Real, std::string& Path) const;
    // "DESKTOP\DRIVES\C:\KORVO": rebuilds the tree and opens and selects the folder.
    void SelectPath(const std::string& Path);
    bool SelectedOutsideDrives() const;
    void SetBorderHighlight(TColor Colour);
    void SetBorderColor(TColor Colour);
    TColor BorderHighlight() const { return borderHighlight_; }
    TColor BorderColor() const { return borderColor_; }

    void SetVisible(bool Value) override;
    TZQ1DiscClient_o_Servidor DiscClient_o_Servidor() const;
    void SetDiscClient_o_Servidor(TZQ1DiscClient_o_Servidor Side) { side_ = Side; }

    virtual void FillRoots();
    bool CanExpand(TTreeNode* Node) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void WndProc(TMessage& Message) override;

    // The node's entry in the node-name list (with its mark).
    std::string Entry(const TTreeNode* Node) const;
    bool Incomplete(const TTreeNode* Node) const;
    // The button drawn beside a node: none for a node without folders, "+"
    // while it is collapsed or lists only part of its folders (the
    // ancestors of a jump's folder), "-" once it is open and complete.
    enum TNodeButton { nbNone, nbPlus, nbMinus };
    TNodeButton ButtonShown(const TTreeNode* Node) const;
    bool NewFolderAllowed() const { return newFolderAllowed_; }
    // The new-folder command (the popup's item, Ctrl+Ins).
    void NewFolderClick();
    // Whether the popup's item shows for the selected node.
    bool NewFolderOffered() const;
    // The volume notifier's events.
    void VolumesChanged();
    TZQ2ComponentUSB* VolumeNotifier() const { return usb_; }
    const std::string& LastSelectedPath() const { return lastSelected_; }
    const std::string& Mask() const { return mask_; }

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void ContextMenuRequested() override;
    void Paint() override;

private:
    TTreeNode* AddNode(TTreeNode* Parent, const std::string& Caption, const std::string& Entry, int Image);
    void SetEntry(const TTreeNode* Node, const std::string& Entry);
    void NodeExpanding(TTreeNode* Node, bool& Allow);
    void NodeCollapsing(TTreeNode* Node, bool& Allow);
    void DrawNodeButton(TTreeNode* Node, const TRect& Row, TCustomDrawStage Stage);
    void ReleaseDriveMarks(const TTreeNode* Node);
    void RefreshNode();
    bool OnServer() const;
    std::string StrippedTreePath() const;

    bool sorting_ = false;
    TStringList names_;
    std::string expansionPath_;
    std::string lastSelected_;
    bool newFolderAllowed_ = false;
    bool selectingPath_ = false;
    std::string mask_ = "*.*";
    TColor borderHighlight_ = 0x004080;
    TColor borderColor_ = 0xCAE4FF;
    TZQ1DiscClient_o_Servidor side_ = tZQ1DiscServidor;
    TZQ2ComponentUSB* usb_ = nullptr;
    TTreeNode* toRefresh_ = nullptr;
};


// ---- destination chooser ----------------------------------------------------------------


// The drop-down list of where a backup set goes or a restore reads it. Each
// entry is a text whose first four characters are a code: a drive's is below
// 9990 and holds its root at characters 8 to 10 ("0002020E:\;Disco
// extraible (E:)"); 9991, 9994 to 9999 are the special items. The list shows
// each entry's caption (what follows the first ";").
class TRmvDskComboDlg : public TZQ7ComboBox {
public:
    explicit TRmvDskComboDlg(TComponent* Owner);
    bool MostraElsQueShiPotEscriure = false;
    bool MostraCDRW = false;
    bool MostraCD = false;
    bool MostraNomesRemovibles = true;
    bool MostraCorreuElectronic = false;
    bool MostraComptabilitzacioZQ8 = false;
    int NumTextPrimeraOpcioEspecial = 0;
    int NumTextUltimaOpcioEspecial = 0;

    virtual void Refill();
    const std::vector<std::string>& Entries() const { return entries_; }
    // The chosen entry, empty when none.
    std::string SelectedEntry() const;
    // Inserts an entry (the owner's cloud folders) at Index.
    void InsertEntry(size_t Index, const std::string& Entry);
    void SelectEntry(const std::string& Entry);
    // The code of an entry (0 when its first four characters are no number).
    static int EntryCode(const std::string& Entry);
    TNotifyEvent OnChange;
    void VolumesChanged();

private:
    std::vector<std::string> entries_;
    TZQ2ComponentUSB* usb_ = nullptr;
    bool filling_ = false;
};
