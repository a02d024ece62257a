// A left click on an up-down's upper (Up) or lower arrow, as the mouse gives it.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/ComCtrls.h"

inline void ClickUpDownArrow(TUpDown* U, bool Up) {
    QWidget* h = U->Handle();
    const QPointF at(h->width() / 2, Up ? 2 : h->height() - 2);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, h->mapToGlobal(at), Qt::LeftButton,
                      t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h, &e);
    }
    Application->ProcessMessages();
}
