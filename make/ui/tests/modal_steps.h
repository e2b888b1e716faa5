// Drives modal dialogs in offscreen tests: one step on each modal dialog as it opens, in order.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

namespace uitest {

// A dialog still open when the time is up is cancelled, so a test never hangs.
class ModalSteps {
 public:
  explicit ModalSteps(std::vector<std::function<void(QDialog*)>> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  std::size_t Done() const { return next_; }

 private:
  void Tick() {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (next_ == steps_.size() || ++ticks_ > 6000) {
      if (d && next_ < steps_.size()) d->reject();
      if (next_ == steps_.size()) timer_.stop();
      return;
    }
    if (!d || d->property("stepped").toBool()) return;
    d->setProperty("stepped", true);
    steps_[next_++](d);
  }
  std::vector<std::function<void(QDialog*)>> steps_;
  std::size_t next_ = 0;
  int ticks_ = 0;
  QTimer timer_;
};

}  // namespace uitest
