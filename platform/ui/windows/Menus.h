// Menus and image lists: the least the framework's window icons and menu help
// need. Menu items are components owned by their form; a menu's image list
// gives each item its picture by index.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/ui/Graphics.h"

class QIcon;
class TCustomForm;

// A window icon; empty until assigned.
class TIcon {
public:
    TIcon();
    ~TIcon();
    TIcon(const TIcon&);
    TIcon& operator=(const TIcon&);
    bool Empty() const;
    // The icon's picture at its own size (an empty image when empty).
    QImage Image() const;
    void Assign(const QImage& Image);
    void Clear();

private:
    std::unique_ptr<QImage> image_;
};

// Pictures of one size, addressed by index.
class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* Owner, int Width = 16, int Height = 16);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return static_cast<int>(images_.size()); }
    // Adds Image scaled to the list's size; answers its index.
    int Add(const TBitmap& Image);
    // Draws picture Index at (X, Y); nothing for an index outside the list.
    void Draw(TCanvas& Canvas, int X, int Y, int Index) const;
    // Icon := picture Index; false (Icon unchanged) for an index outside the list.
    bool GetIcon(int Index, TIcon& Icon) const;

private:
    int width_, height_;
    std::vector<TBitmap> images_;
};

// A menu item's key: a virtual key code with the modifier bits.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

// One menu item. Its command number identifies it in a help request.
class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* Owner);
    std::string Caption;
    TShortCut ShortCut = 0;
    bool Enabled = true;
    int ImageIndex = -1;
    int HelpContext = 0;
    // What choosing the item does.
    std::function<void(TObject* Sender)> OnClick;
    // Chooses the item: runs OnClick when the item is enabled.
    void Click();
    unsigned Command() const { return command_; }
    // Sub-items, in order (not owned: the form owns every item).
    void Add(TMenuItem* Item);
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int Index) const { return items_.at(Index); }
    // The item of Command among this one and its sub-items, or null.
    TMenuItem* FindCommand(unsigned Command);

private:
    unsigned command_;
    std::vector<TMenuItem*> items_;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* Owner);
    TMenuItem* Items() const { return items_; }
    TImageList* Images = nullptr;
    TMenuItem* FindItem(unsigned Command) const { return items_->FindCommand(Command); }

private:
    TMenuItem* items_;
};

// A form's main menu (the first one the form owns) and its pop-up menu.
class TMainMenu : public TMenu {
public:
    using TMenu::TMenu;
};
class TPopupMenu : public TMenu {
public:
    using TMenu::TMenu;
};

// The first main menu / pop-up menu the form owns, or null.
TMainMenu* FormMainMenu(const TComponent* Form);
TPopupMenu* FormPopupMenu(const TComponent* Form);

// The window icon of a form (shown by the window manager).
void SetFormIcon(TCustomForm& Form, const TIcon& Icon);
TIcon FormIcon(const TCustomForm& Form);
