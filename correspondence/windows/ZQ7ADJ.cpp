/*
 * Lays out, paints and selects in a wrapping list of attachment names. Items, selected_ and rects_
 * are parallel by index, and ItemsChanged brings them back in step, so it must run after Items
 * changes and before the next paint. Mouse, arrow keys and focus changes set the selection through
 * SetSelected, which tells the owner. The layout decides the widget's fixed height, and a new
 * width in turn leads to a new layout.
 */
#include "correspondence/windows/ZQ7ADJ.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "platform/rtl/CodePage.h"

namespace {

QString Q(const std::string& Ansi) { return QString::fromUtf8(AnsiToUtf8(Ansi)); }

// The icon of a file type by the name's extension alone, without the disk.
QIcon TypeIcon(const std::string& Name) {
  static QMimeDatabase mimes;
  const QMimeType type = mimes.mimeTypeForFile(Q(Name), QMimeDatabase::MatchExtension);
  // Tries the type's own theme icon, then its generic one; the style's plain file icon covers a
  // desktop theme that has neither.
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
  return icon;
}

}  // namespace

std::string AttachmentShownText(const std::string& Item) { return Item.substr(0, Item.find('\4')); }

// For "a.pdf\2x\4y" the shown text is "a.pdf\2x" and the icon name "a.pdf". A missing separator
// leaves the text whole.
std::string AttachmentIconName(const std::string& Item) {
  const std::string shown = AttachmentShownText(Item);
  return shown.substr(0, shown.find('\2'));
}

TZQ7EditAdjunts::TZQ7EditAdjunts(QWidget* Parent) : QWidget(Parent) {
  setObjectName("EditAdjunts");
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  ItemsChanged();
}

bool TZQ7EditAdjunts::IsSelected(int Index) const {
  return Index >= 0 && Index < static_cast<int>(selected_.size()) && selected_[Index];
}

bool TZQ7EditAdjunts::AnySelected() const {
  for (bool s : selected_)
    if (s) return true;
  return false;
}

// Calls the owner even if the value was already set, and does not repaint; callers in this class
// check for a change or toggle, then call update.
void TZQ7EditAdjunts::SetSelected(int Index, bool Value) {
  if (Index < 0 || Index >= static_cast<int>(selected_.size())) return;
  selected_[Index] = Value;
  if (OnSelectedChanged) OnSelectedChanged();
}

std::string TZQ7EditAdjunts::ItemText(int Index) const {
  return Index >= 0 && Index < static_cast<int>(Items.size()) ? AttachmentShownText(Items[Index]) : std::string();
}

QRect TZQ7EditAdjunts::ItemRect(int Index) const {
  return Index >= 0 && Index < static_cast<int>(rects_.size()) ? rects_[Index] : QRect();
}

// x holds the left edge of the previous item until it is moved on. An item 50 wide at x 4 ends at
// 74, and the next starts at 4 + 50 + 30 = 84. If that one is 40 wide it would end at 144, so it
// wraps when the widget is narrower than 148. The first item never wraps, and an overlong name
// simply runs past the edge.
void TZQ7EditAdjunts::Layout() {
  const QFontMetrics m(font());
  const int lineHeight = m.height() + 4;
  rects_.clear();
  int x = 4, y = 4;
  for (size_t i = 0; i < Items.size(); ++i) {
    const int w = m.horizontalAdvance(Q(ItemText(static_cast<int>(i))));
    if (i > 0) {
      const QRect& last = rects_.back();
      const int lastWidth = last.right() - last.left() - 20;
      if (width() - 4 < x + lastWidth + w + 50) {
        x = 4;
        y += lineHeight;
      } else {
        x += lastWidth + 30;
      }
    }
    // left x, top y, right x + width + 20, bottom y + the height of "X"
    rects_.push_back(QRect(QPoint(x, y), QPoint(x + w + 20, y + m.height())));
  }
}

// One row needs 4 + font height + 4, the same as an empty list, so the first attachment does not
// change the height.
int TZQ7EditAdjunts::NeededHeight() const {
  const QFontMetrics m(font());
  return rects_.empty() ? m.height() + 8 : rects_.back().bottom() + 4;
}

void TZQ7EditAdjunts::ItemsChanged() {
  // Marks stay with the index, not the name: removing an item in the middle passes its mark to the
  // one that follows.
  selected_.resize(Items.size(), false);
  if (hasFocus()) {
    // While focused, exactly one item stays selected if there are any: the first marked one, or
    // else item 0. OnSelectedChanged is not called for this.
    bool seen = false;
    for (size_t i = 0; i < selected_.size(); ++i) {
      if (selected_[i] && seen) selected_[i] = false;
      seen = seen || selected_[i];
    }
    if (!seen && !Items.empty()) selected_[0] = true;
  }
  Layout();
  update();
  const int needed = NeededHeight();
  if (height() != needed) {
    // setFixedHeight can deliver a resize event at once; the flag keeps resizeEvent from calling
    // back into this method.
    adjusting_ = true;
    setFixedHeight(needed);
    adjusting_ = false;
    if (OnResize) OnResize();
  }
}

void TZQ7EditAdjunts::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (!adjusting_) ItemsChanged();
}

void TZQ7EditAdjunts::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange) ItemsChanged();
}

void TZQ7EditAdjunts::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor disabled(0xE0, 0xE0, 0xE0);
  p.fillRect(rect(), isEnabled() ? palette().color(QPalette::Window) : disabled);
  if (hasFocus()) {
    p.setPen(palette().color(QPalette::Highlight));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
  } else {
    p.setPen(Qt::gray);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  QFont f = font();
  f.setUnderline(true);
  p.setFont(f);
  for (size_t i = 0; i < rects_.size(); ++i) {
    const QRect& r = rects_[i];
    if (selected_[i]) {
      p.fillRect(r, palette().color(QPalette::Highlight));
      p.setPen(Qt::white);
    } else {
      p.setPen(Qt::black);
    }
    TypeIcon(AttachmentIconName(Items[i])).paint(&p, QRect(r.left(), r.top(), 16, 16));
    p.drawText(QRect(r.left() + 20, r.top(), r.width() - 20, r.height() + 1), Qt::AlignLeft | Qt::AlignTop,
               Q(ItemText(static_cast<int>(i))));
  }
}

// -1 matches no index and so clears the selection. Moving from 2 to 1 calls the owner twice, and
// at the first call both are still selected.
void TZQ7EditAdjunts::SelectOnly(int Index) {
  for (int i = 0; i < static_cast<int>(selected_.size()); ++i)
    if (selected_[i] != (i == Index)) SetSelected(i, i == Index);
  update();
}

void TZQ7EditAdjunts::mousePressEvent(QMouseEvent* Event) {
  // Must be read before setFocus, whose focusInEvent can select item 0; otherwise a click on that
  // item would switch it off again.
  const bool hadFocus = hasFocus();
  if (!hadFocus) setFocus(Qt::MouseFocusReason);
  const QPoint at = Event->position().toPoint();
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i) {
    // edges included
    const QRect& r = rects_[i];
    if (at.x() < r.left() || at.x() > r.right() + 1 || at.y() < r.top() || at.y() > r.bottom() + 1) continue;
    // entering has already selected the first item
    if (!(i == 0 && !hadFocus)) SetSelected(i, !selected_[i]);
    // Only the others are cleared here, so clicking the selected item leaves nothing selected.
    for (int j = 0; j < static_cast<int>(selected_.size()); ++j)
      if (j != i && selected_[j]) SetSelected(j, false);
    break;
  }
  update();
}

void TZQ7EditAdjunts::keyPressEvent(QKeyEvent* Event) {
  int first = -1;
  for (int i = 0; i < static_cast<int>(selected_.size()) && first < 0; ++i)
    if (selected_[i]) first = i;
  const int count = static_cast<int>(Items.size());
  switch (Event->key()) {
    case Qt::Key_Right:
      // Stops at the ends without wrapping: with 3 items, Right on index 2 gives min(3, 2) = 2.
      if (count > 0) SelectOnly(first < 0 ? 0 : std::min(first + 1, count - 1));
      return;
    case Qt::Key_Left:
      if (count > 0) SelectOnly(first < 0 ? 0 : std::max(first - 1, 0));
      return;
    // Returning without ignoring the event keeps these keys from reaching the parent.
    case Qt::Key_Up:
    case Qt::Key_Down:
      return;
    default:
      QWidget::keyPressEvent(Event);
  }
}

void TZQ7EditAdjunts::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  SelectOnly(Items.empty() ? -1 : 0);
  if (OnEnter) OnEnter();
}

void TZQ7EditAdjunts::focusOutEvent(QFocusEvent* Event) {
  QWidget::focusOutEvent(Event);
  // Cleared before OnExit, so that callback can no longer learn which item was selected.
  SelectOnly(-1);
  if (OnExit) OnExit();
}
