/*
 * Keeps icons and equal-sized pictures as images, links menu items into trees that are searched by
 * command number, and finds a form's menus among its components. Each menu creates one root item,
 * and a search starts there and works down. Items hold plain pointers to their sub-items, so a
 * sub-item must live as long as an item that lists it is still used. Window icons are set and read
 * through the form's widget; without one, setting does nothing and reading gives an empty icon.
 */
#include "platform/ui/windows/Menus.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <atomic>

#include "platform/ui/windows/Forms.h"

TIcon::TIcon() = default;
TIcon::~TIcon() = default;
TIcon::TIcon(const TIcon& o) : image_(o.image_ ? std::make_unique<QImage>(*o.image_) : nullptr) {}
TIcon& TIcon::operator=(const TIcon& o) {
    if (this != &o) image_ = o.image_ ? std::make_unique<QImage>(*o.image_) : nullptr;
    return *this;
}
// An icon that was assigned a null image counts as empty too, not only one that was never
// assigned.
bool TIcon::Empty() const { return !image_ || image_->isNull(); }
QImage TIcon::Image() const { return image_ ? *image_ : QImage(); }
void TIcon::Assign(const QImage& Image) { image_ = std::make_unique<QImage>(Image); }
void TIcon::Clear() { image_.reset(); }

TImageList::TImageList(TComponent* Owner, int Width, int Height)
    : TComponent(Owner), width_(Width), height_(Height) {}

int TImageList::Add(const TBitmap& Image) {
    TBitmap b;
    // Scaling ignores the aspect ratio, so a 32 by 16 picture in a 16 by 16 list is squeezed to
    // half its width.
    b.Image() = Image.Image().size() == QSize(width_, height_)
                    ? Image.Image()
                    : Image.Image().scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    images_.push_back(b);
    return Count() - 1;
}

void TImageList::Draw(TCanvas& Canvas, int X, int Y, int Index) const {
    if (Index < 0 || Index >= Count() || !Canvas.Painter()) return;
    Canvas.Painter()->drawImage(X, Y, images_[Index].Image());
}

bool TImageList::GetIcon(int Index, TIcon& Icon) const {
    if (Index < 0 || Index >= Count()) return false;
    Icon.Assign(images_[Index].Image());
    return true;
}

namespace {
// Command numbers as the system hands them out: unique per run.
unsigned nextCommand() {
    // Counting starts at 1, and the atomic counter keeps numbers distinct when items are created
    // on several threads.
    static std::atomic<unsigned> next{1};
    return next++;
}
}  // namespace

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner), command_(nextCommand()) {}

void TMenuItem::Click() {
    if (Enabled && OnClick) OnClick(this);
}

void TMenuItem::Add(TMenuItem* Item) {
    if (Item) items_.push_back(Item);
}

TMenuItem* TMenuItem::FindCommand(unsigned Command) {
    if (command_ == Command) return this;
    // Depth first: the whole subtree of one sub-item is searched before the next sub-item.
    for (TMenuItem* i : items_)
        if (TMenuItem* f = i->FindCommand(Command)) return f;
    return nullptr;
}

// The root item is owned by the menu itself and takes a command number of its own.
TMenu::TMenu(TComponent* Owner) : TComponent(Owner), items_(new TMenuItem(this)) {}

namespace {
template <class M>
M* firstOwned(const TComponent* Form) {
    if (!Form) return nullptr;
    // Only direct components are looked at, in their order in the form, so the earliest match
    // wins.
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* m = dynamic_cast<M*>(Form->Components(i))) return m;
    return nullptr;
}
}  // namespace

TMainMenu* FormMainMenu(const TComponent* Form) { return firstOwned<TMainMenu>(Form); }
TPopupMenu* FormPopupMenu(const TComponent* Form) { return firstOwned<TPopupMenu>(Form); }

void SetFormIcon(TCustomForm& Form, const TIcon& Icon) {
    if (!Form.Handle()) return;
    Form.Handle()->setWindowIcon(Icon.Empty() ? QIcon() : QIcon(QPixmap::fromImage(Icon.Image())));
}

TIcon FormIcon(const TCustomForm& Form) {
    TIcon icon;
    if (!Form.Handle()) return icon;
    const QIcon q = Form.Handle()->windowIcon();
    // An icon that lists no sizes gives no pixmap to copy, so the result stays empty; otherwise
    // the first listed size is taken.
    if (q.isNull() || q.availableSizes().isEmpty()) return icon;
    icon.Assign(q.pixmap(q.availableSizes().first()).toImage());
    return icon;
}
