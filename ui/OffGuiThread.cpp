// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/OffGuiThread.h"

#include <QEventLoop>
#include <exception>
#include <memory>

namespace velmoor::ui {

// Starts a worker thread and runs a local event loop until it finishes, carrying any exception
// back in `failure`.
void runOffGuiThread(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  QEventLoop loop;
  // Connected before the start, so that very short work cannot finish unnoticed and leave the loop
  // running.
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  // The finished signal comes before the thread has fully ended, and a QThread must not be
  // destroyed while running.
  worker->wait();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velmoor::ui
