// The attachment list of a message: a flowing row of underlined names, each
// after the small icon of its file type, one of them selected with the mouse
// or the arrow keys. The owner fills Items; the control never touches files.
#pragma once

#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class TZQ7EditAdjunts : public QWidget {
public:
  explicit TZQ7EditAdjunts(QWidget* Parent = nullptr);

  // An item: the shown text, optionally #4 and what its owner keeps with it.
  std::vector<std::string> Items;
  // To be called after every change of Items.
  void ItemsChanged();

  bool IsSelected(int Index) const;
  bool AnySelected() const;
  void SetSelected(int Index, bool Value);
  std::string ItemText(int Index) const;
  QRect ItemRect(int Index) const;
  // The height the items need at the present width.
  int NeededHeight() const;

  std::function<void()> OnSelectedChanged, OnResize, OnEnter, OnExit;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  void Layout();
  void SelectOnly(int Index);
  std::vector<bool> selected_;
  std::vector<QRect> rects_;
  bool adjusting_ = false;
};

// The text shown of an item (up to its first #4) and the name its icon goes by
// (the shown text up to its first #2).
std::string AttachmentShownText(const std::string& Item);
std::string AttachmentIconName(const std::string& Item);
