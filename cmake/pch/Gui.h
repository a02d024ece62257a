// Precompiled into the units of libraries that paint on QtGui.
#include "cmake/pch/Std.h"

#include <QByteArray>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
