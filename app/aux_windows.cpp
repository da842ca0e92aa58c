// The About window, the help document and the fittings legend.
#include <cstdio>

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/main_app.h"
#include "app/widgets.h"
#include "hydraulics/crane.h"

namespace vantrel {

namespace {

// The label is a child of `parent`, which deletes it. With no colour given no style sheet is set,
// so the text keeps the colour of the window's palette.
QLabel* centred_line(QWidget* parent, const QString& text, int point_size, bool bold,
                     const char* colour = nullptr) {
    auto* label = new QLabel(text, parent);
    QFont font(QStringLiteral("Helvetica"), point_size);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    if (colour) label->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromUtf8(colour)));
    return label;
}

// Escape closes the legend that has the focus, and only that one. A tool window: the window
// manager keeps it with the main window (transient for it), on top, without a grab.
class LegendWindow : public QWidget {
  public:
    explicit LegendWindow(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {}

  protected:
    // Escape counts only without modifiers: Shift+Escape goes on to the base class like every
    // other key. The labels in the window take no focus, so the key comes to the window itself.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // The legend is created with WA_DeleteOnClose, so closing also deletes it. Qt defers
            // that deletion to the event loop, and the object still exists while this handler
            // returns.
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

}  // namespace

// The dialog is shown with show(), not exec(), so this method returns while it is still open. It
// therefore lives on the heap and deletes itself when closed.
void MainApp::_show_about() {
    auto* about = new QDialog(this);
    about->setObjectName("about_window");
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowTitle(QStringLiteral("About | Vantrel"));
    about->setFixedSize(300, 280);
    auto* layout = new QVBoxLayout(about);
    // The layout adds no gaps of its own; the distances come from the labels' margins and the
    // addSpacing calls below.
    layout->setSpacing(0);

    // Read through a reader rather than straight into a pixmap, so that a failure has an error
    // text to print. A picture that does not load is only left out: the rest of the window is
    // built all the same.
    QImageReader reader(asset_path(QStringLiteral("about.png")));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::printf("Logo not found: %s\n", reader.errorString().toLocal8Bit().constData());
        std::fflush(stdout);
    } else {
        auto* picture = new QLabel(about);
        picture->setObjectName("about_logo");
        // 90 x 90 on the screen, drawn from as many pixels as the screen has there.
        const qreal ratio = about->devicePixelRatioF();
        // At a ratio of 1.5 this gives 135 pixels; at 1.25 it is 112.5, rounded to 113.
        const int side = qRound(90 * ratio);
        QPixmap pixmap = QPixmap::fromImage(
            image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // Without the ratio, 135 pixels would take 135 units of the layout instead of 90.
        pixmap.setDevicePixelRatio(ratio);
        picture->setPixmap(pixmap);
        picture->setAlignment(Qt::AlignCenter);
        picture->setContentsMargins(0, 10, 0, 10);
        layout->addWidget(picture);
    }
    layout->addWidget(centred_line(about, QStringLiteral("Kestrane - Vantrel"), 11, true));
    QLabel* version = centred_line(about, QStringLiteral("Version 1.0.3"), 8, false);
    version->setContentsMargins(0, 0, 0, 10);
    layout->addWidget(version);
    layout->addWidget(
        centred_line(about, QStringLiteral("Developed by the Vantrel engineering team"), 7, true));
    layout->addWidget(centred_line(
        about, QStringLiteral("Pressure drop and head for piping routes"), 7, false, "gray"));
    layout->addWidget(
        centred_line(about, QStringLiteral("All rights reserved."), 7, false, "gray"));
    auto* ok = new QPushButton(QStringLiteral("OK"), about);
    ok->setObjectName("about_ok");
    ok->setFixedWidth(char_width(ok, 10));
    QObject::connect(ok, &QPushButton::clicked, about, &QDialog::close);
    layout->addSpacing(10);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    // Must come before show(): Qt does not apply a new modality to a window that is already
    // visible.
    about->setWindowModality(Qt::ApplicationModal);
    mark_app_keys_window(about);
    about->show();
    ok->setFocus();
}

void MainApp::_open_help_docs() {
    const QString path = asset_path(QStringLiteral("docs/Help.pdf"));
    // Checked first because openUrl only returns false, which would not tell a missing file from a
    // missing viewer.
    if (!QFileInfo::exists(path)) {
        dialogs().error(this, QStringLiteral("Help"), QStringLiteral("File not found:\n") + path);
        return;
    }
    // The viewer is started without a shell, with the path as its one argument.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        dialogs().error(this, QStringLiteral("Help"),
                        QStringLiteral("file can't be opened:\nno application could open ") + path);
}

// The text is put together once, from the fittings method and the codebook of this moment. The
// window is not modal, and each call creates another one.
void MainApp::_show_fittings_legend() {
    auto* legend = new LegendWindow(this);
    legend->setObjectName("legend_window");
    legend->setAttribute(Qt::WA_DeleteOnClose);
    legend->setWindowTitle(QStringLiteral("Legend"));
    legend->setFixedSize(360, 340);
    // A window with a parent is still placed in screen coordinates, so it opens at this spot
    // wherever the main window stands.
    legend->move(200, 200);
    auto* layout = new QVBoxLayout(legend);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Fittings Short Codes"), legend);
    QFont font = heading->font();
    font.setPointSize(12);
    font.setBold(true);
    heading->setFont(font);
    heading->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(heading);

    // In the Crane mode each code shows the length ratio its K = (L/D) x f_T is made from.
    const bool crane = fittings_method() == FittingsMethod::crane_k;
    QStringList lines;
    // The list fixes the order of the lines, whatever order the codebook has. A code the codebook
    // lacks gets no line.
    for (const char* code : {"e90", "e45", "tb", "ts", "cp", "gv", "bv", "cv"}) {
        const Record& codebook = doc_->tables().codebook;
        const auto it = codebook.find(code);
        if (it == codebook.end()) continue;
        // Both values go in with one arg call, which replaces in a single pass: a description
        // containing "%1" is shown as it is and not filled in.
        QString line = QStringLiteral("%1 : %2").arg(QString::fromUtf8(code),
                                                     QString::fromStdString(value_text(*it)));
        if (crane) {
            // The test below asks whether there is a ratio, not whether it is nonzero. A ratio of
            // 30.0 is written as "L/D = 30"; a code without one is marked as using an equivalent
            // length.
            const std::optional<double> ratio = crane_L_over_D(code);
            line += ratio ? QStringLiteral("  L/D = %1").arg(*ratio)
                          : QStringLiteral("  (equivalent length)");
        }
        lines << line;
    }
    // The empty entry becomes a blank line between the codes and the formula once the lines are
    // joined.
    if (crane)
        lines << QStringLiteral("") << QStringLiteral("K = (L/D) × f_T, f_T by NPS (Crane TP-410)");
    auto* codes = new QLabel(lines.join(u'\n'), legend);
    codes->setObjectName("legend_codes");
    codes->setTextFormat(Qt::PlainText);  // descriptions may come from a file
    layout->addWidget(codes);
    auto* formula = new QLabel(
        QStringLiteral(
            "\nFormula:\ne90x2 : Elbow 90° ×2\ngv    : Gate valve\ntb, ts, cp, bv, bfv, cv"),
        legend);
    formula->setObjectName("legend_formula");
    formula->setTextFormat(Qt::PlainText);
    formula->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(formula);
    layout->addStretch(1);

    // A plain QWidget accepts no focus by default. With this the window itself can take it, by a
    // click or by Tab, and receive Escape.
    legend->setFocusPolicy(Qt::StrongFocus);
    mark_app_keys_window(legend);
    legend->show();
    // Asked for after show(), since only a visible window can become the active one; Escape then
    // works without a click on the legend first.
    legend->activateWindow();
}

}  // namespace vantrel
