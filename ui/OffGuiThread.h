// SPDX-License-Identifier: GPL-3.0-or-later
// Running a button's work off the GUI thread while the GUI thread keeps handling events, and
// the way back: the work calls its view through onThreadOf, which runs the call on the view's
// own thread and waits for it. A run thus stays one sequence of steps, and every prompt, file
// dialog and message box still appears on the GUI thread in the run's order.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace velmoor::ui {

// Runs `work` on a thread of its own and returns when it has ended, handling the GUI thread's
// events meanwhile. An exception thrown by `work` is thrown again here.
void runOffGuiThread(const std::function<void()>& work);

// Runs `call` on `context`'s thread and returns its result; at once when already there.
template <class Call>
auto onThreadOf(QObject* context, Call&& call) -> std::invoke_result_t<Call> {
  using Result = std::invoke_result_t<Call>;
  if (QThread::currentThread() == context->thread()) return call();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(context, std::forward<Call>(call), Qt::BlockingQueuedConnection);
  } else {
    std::optional<Result> result;
    QMetaObject::invokeMethod(
        context, [&] { result.emplace(call()); }, Qt::BlockingQueuedConnection);
    return std::move(*result);
  }
}

}  // namespace velmoor::ui
