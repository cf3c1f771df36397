/*
 * Marks a child as aligned by storing its TAlign value in a dynamic property, and installs one
 * shared event filter on the child and on its parent. The filter calls ApplyAlign when the parent
 * is resized or an aligned child is shown or hidden. ApplyAlign walks the parent's children in
 * child-list order and cuts each aligned child's area from a shrinking rectangle.
 */
#include "TAlign.h"

#include <QEvent>
#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char* kAlignProperty = "xbAlign";

// Places a parent's aligned children whenever the parent is resized or one of them is shown
// or hidden.
class TAlignFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto type = event->type();
    // The filter also sits on every aligned child, so resizing an aligned child places that
    // child's own aligned children, as with a panel holding a client grid.
    if (type == QEvent::Resize) {
      ApplyAlign(static_cast<QWidget*>(watched));
    } else if ((type == QEvent::ShowToParent || type == QEvent::HideToParent) &&
               watched->property(kAlignProperty).isValid()) {
      // Hidden children take no room, so the siblings are placed again when one appears or
      // disappears.
      if (auto* parent = static_cast<QWidget*>(watched)->parentWidget()) ApplyAlign(parent);
    }
    return false;
  }
};

TAlignFilter* Filter() {
  static auto* filter = new TAlignFilter();
  return filter;
}

}  // namespace

void SetAlign(QWidget* child, TAlign align) {
  child->setProperty(kAlignProperty, static_cast<int>(align));
  child->installEventFilter(Filter());
  if (QWidget* parent = child->parentWidget()) {
    // The flag ensures each parent gets the filter once, however many children are aligned in it.
    // A child with no parent yet is not placed.
    if (!parent->property("xbAlignParent").toBool()) {
      parent->setProperty("xbAlignParent", true);
      parent->installEventFilter(Filter());
    }
    ApplyAlign(parent);
  }
}

void ApplyAlign(QWidget* parent) {
  QRect rest = parent->contentsRect();
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (!child || child->isWindow() || child->isHidden()) continue;
    QVariant value = child->property(kAlignProperty);
    if (!value.isValid()) continue;
    switch (static_cast<TAlign>(value.toInt())) {
      case alTop:
        child->setGeometry(rest.left(), rest.top(), rest.width(), child->height());
        rest.setTop(rest.top() + child->height());
        break;
      case alLeft:
        child->setGeometry(rest.left(), rest.top(), child->width(), rest.height());
        rest.setLeft(rest.left() + child->width());
        break;
      // The client child takes the rest without shrinking it, so a second client child would be
      // given the same rectangle.
      case alClient:
        child->setGeometry(rest);
        break;
      case alNone:
        break;
    }
  }
}
