/*
 * Runs a job on a second thread while the calling thread keeps an event loop going. The first loop
 * waits up to delay_ms without user input; a job still running then gets a dialog with a Cancel
 * button. Cancelling only sets a flag, which the job has to poll, and an exception from the job is
 * rethrown to the caller.
 */
#include "app/worker_progress.h"

#include <exception>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

namespace vantrel {

bool run_with_progress(QWidget* parent, const QString& title, const QString& label, int delay_ms,
                       const std::function<void(const std::atomic<bool>& cancel)>& work) {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work(cancel);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // A short job shows nothing; the user's input waits for its end.
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(delay_ms);
    while (!done && delay.isActive())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!done) {
        QProgressDialog dialog(label, QObject::tr("Cancel"), 0, 0, parent);
        dialog.setWindowTitle(title);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
            cancel = true;
            loop.quit();
        });
        dialog.show();
        while (!done && !cancel)
            loop.exec();
    }
    // The worker may still be posting quit() after it sets `done`, so it is joined before `loop`
    // is destroyed. The join also makes `failure` ready to read, and after a cancel it waits until
    // the job returns.
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return !cancel;
}

}  // namespace vantrel
