#pragma once

#include <atomic>
#include <functional>

#include <QString>

class QWidget;

namespace vantrel {

// Runs `work` on a worker thread while the event loop goes on without user input. When it
// takes longer than `delay_ms`, a modal progress dialog (title, label, Cancel) shows and takes
// the input; Cancel sets the flag `work` is given, and `work` is waited for. Returns false when
// cancelled. A failure of `work` comes out here, on the caller's thread. `work` must not touch
// anything the event loop's thread may touch meanwhile.
bool run_with_progress(QWidget* parent, const QString& title, const QString& label, int delay_ms,
                       const std::function<void(const std::atomic<bool>& cancel)>& work);

}  // namespace vantrel
