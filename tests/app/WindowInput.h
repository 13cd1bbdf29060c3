#pragma once
// Mouse input as the window system delivers it: events at the top-level
// window, which Qt routes to the widget under the pointer (masks and
// stacking included), then the events they caused.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

inline void MouseAt(QWidget* top, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(at), QPointF(at), button, held, Qt::NoModifier);
  QCoreApplication::sendEvent(top->windowHandle(), &e);
  QCoreApplication::processEvents();
}

inline void ClickAt(QWidget* top, QPoint at) {
  MouseAt(top, QEvent::MouseButtonPress, at, Qt::LeftButton);
  MouseAt(top, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// The middle of a control in its window's coordinates.
inline QPoint CentreInWindow(QWidget* w) { return w->mapTo(w->window(), w->rect().center()); }
