/*
 * Exercises the windows and files beside the main window: the About window, the help document and
 * the fittings legend. The fixture points the program's resource directory at an empty temporary
 * one, so each test decides whether a picture or manual can be found. Windows are looked up by
 * object name among the application's top-level widgets, and a spy object receives the file URL
 * that would otherwise start the system's viewer. One test reads the shipped picture directly,
 * without opening a window.
 */
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include "tests/app/app_fixture.h"

namespace vantrel {
namespace {

// Stands in for the system's viewer: records what it was asked to open.
class ViewerSpy : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

class AuxWindowsTest : public AppTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(resources.isValid());
        // Set before the main window is built and unset after it is destroyed, so the directory
        // holds for the window's whole life.
        qputenv("VANTREL_RESOURCE_DIR", resources.path().toUtf8());
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        qunsetenv("VANTREL_RESOURCE_DIR");
    }
    QWidget* find_window(const char* name) const {
        // A closed window can stay in this list until Qt deletes it, so visibility is tested as
        // well as the name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
        return nullptr;
    }
    QTemporaryDir resources;
};

TEST_F(AuxWindowsTest, AboutScalesThePictureAndBlocksTheMainWindow) {
    // Twice as wide as it is high, so the expected 90 x 90 below shows that the picture is
    // stretched to a square instead of keeping its proportions.
    QImage wide(200, 100, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(resources.filePath(QStringLiteral("about.png"))));
    app->_show_about();
    QWidget* about = find_window("about_window");
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About | Vantrel"));
    EXPECT_EQ(about->size(), QSize(300, 280));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(about->minimumSize(), about->maximumSize());
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("about_logo"))->pixmap().size(),
              QSize(90, 90));
    QStringList texts;
    for (QLabel* l : about->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Kestrane - Vantrel")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version 1.0.3")));
    // Writes a screenshot just when the variable names a directory; a plain run leaves no file
    // behind.
    if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        about->grab().save(dir + QStringLiteral("/about.png"));
    QTest::mouseClick(about->findChild<QPushButton*>(QStringLiteral("about_ok")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(find_window("about_window"));
}

TEST_F(AuxWindowsTest, AboutPictureShowsTheWindowAroundItsDisc) {
    // The program's own picture is transparent around the disc: no square of another colour.
    ASSERT_TRUE(QFile::copy(QString(VANTREL_TEST_DATA) + "/../../resources/about.png",
                            resources.filePath("about.png")));
    app->_show_about();
    QWidget* about = find_window("about_window");
    ASSERT_TRUE(about);
    const QLabel* logo = about->findChild<QLabel*>("about_logo");
    const QImage picture = logo->pixmap().toImage();
    EXPECT_EQ(logo->pixmap().deviceIndependentSize(), QSizeF(90, 90));
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(45, 45)), 255);
    const QImage shown = about->grab().toImage();
    // The point is 43 pixels left of and above the centre, inside the 45 that reach the picture's
    // edge. Its distance from the centre is about 61, so it lies outside a disc of radius 45,
    // where the background has to show through.
    const QPoint corner = logo->mapTo(about, logo->contentsRect().center() - QPoint(43, 43));
    EXPECT_EQ(shown.pixel(corner), shown.pixel(3, 3));  // the window's own background
    about->close();
}

// The shipped picture is a disc with nothing opaque round it: the window's own background shows.
TEST_F(AuxWindowsTest, TheShippedAboutPictureHasNoSquareBehindIt) {
    const QImage picture(QString(VANTREL_TEST_DATA) + "/../../resources/about.png");
    ASSERT_FALSE(picture.isNull());
    // The same last index serves both axes, so the picture is taken to be square. The fifth point,
    // two pixels below the middle of the top edge, checks that the disc leaves a margin there too.
    const int last = picture.width() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last), QPoint(last / 2, 2)})
        EXPECT_EQ(qAlpha(picture.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(picture.pixel(last / 2, last / 2)), 255);
}

TEST_F(AuxWindowsTest, AboutWithoutPictureSaysSoOnStandardOutput) {
    testing::internal::CaptureStdout();
    app->_show_about();
    const std::string out = testing::internal::GetCapturedStdout();
    // Searching backwards from position 0 can match at the very start alone, so this tests for a
    // prefix; the path after it varies from run to run.
    EXPECT_EQ(out.rfind("Logo not found: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    ASSERT_TRUE(find_window("about_window"));
    // The window still opens, just without the logo label.
    EXPECT_FALSE(find_window("about_window")->findChild<QLabel*>(QStringLiteral("about_logo")));
    find_window("about_window")->close();
}

TEST_F(AuxWindowsTest, HelpOpensTheDocumentOrSaysWhy) {
    // The temporary directory has no docs folder yet, so the first request has to end in the
    // message; the second, made with F1, finds the file written in between.
    app->_open_help_docs();
    const QString path = resources.filePath(QStringLiteral("docs/Help.pdf"));
    EXPECT_EQ(dialogs->last().title, QStringLiteral("Help"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("File not found:\n") + path);

    QDir(resources.path()).mkpath(QStringLiteral("docs"));
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    ViewerSpy viewer;
    // Qt now passes file URLs to the spy's slot instead of the desktop. The handler is removed
    // again before the spy goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
    dialogs->clear();
    QTest::keyClick(entry("ent_L"), Qt::Key_F1);
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(dialogs->calls().empty());
    ASSERT_EQ(viewer.opened.size(), 1);
    EXPECT_EQ(viewer.opened[0].toLocalFile(), path);
}

TEST_F(AuxWindowsTest, LegendListsTheCodebookAsHeldNow) {
    QPushButton* question = app->findChild<QPushButton*>(QStringLiteral("btn_fittings_legend"));
    QTest::mouseClick(question, Qt::LeftButton);
    // Changes the text of a known code and adds a new one between the two clicks, so one legend is
    // opened before the change and one after it.
    app->document().tables().merge(Record{{"gv", "Schieber"}, {"rv", "Relief valve"}}, Record());
    QTest::mouseClick(question, Qt::LeftButton);
    QList<QWidget*> legends;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("legend_window") && w->isVisible()) legends << w;
    ASSERT_EQ(legends.size(), 2);
    for (QWidget* legend : legends) {
        EXPECT_EQ(legend->windowTitle(), QStringLiteral("Legend"));
        EXPECT_EQ(legend->size(), QSize(360, 340));
        EXPECT_EQ(legend->pos(), QPoint(200, 200));
        EXPECT_TRUE(legend->windowFlags() & Qt::WindowStaysOnTopHint);
        // A tool window, which X11 window managers keep with the main window (WM_TRANSIENT_FOR).
        EXPECT_EQ(legend->windowType(), Qt::Tool);
        EXPECT_EQ(legend->windowHandle()->transientParent(), app->windowHandle());
    }
    if (const QString dir = qEnvironmentVariable("VANTREL_SCREENSHOT_DIR"); !dir.isEmpty())
        legends[0]->grab().save(dir + QStringLiteral("/legend.png"));
    const QStringList first =
        legends[0]->findChild<QLabel*>(QStringLiteral("legend_codes"))->text().split(u'\n');
    const QStringList second =
        legends[1]->findChild<QLabel*>(QStringLiteral("legend_codes"))->text().split(u'\n');
    EXPECT_EQ(first.size(), 8);
    EXPECT_EQ(first[0], QStringLiteral("e90 : Elbow 90° (standard)"));
    EXPECT_EQ(first[7], QStringLiteral("cv : Check valve"));
    // The order of top-level widgets is not fixed, so either legend may come first. The inequality
    // demands that exactly one of them has the old text: the open legend is not rewritten, and the
    // new one shows the change.
    EXPECT_TRUE(first.contains(QStringLiteral("gv : Gate valve (fully open)")) !=
                second.contains(QStringLiteral("gv : Gate valve (fully open)")));
    EXPECT_TRUE(first.contains(QStringLiteral("gv : Schieber")) ||
                second.contains(QStringLiteral("gv : Schieber")));
    EXPECT_EQ(second.size(), 8);  // an added code is not listed
    EXPECT_EQ(legends[0]->findChild<QLabel*>(QStringLiteral("legend_formula"))->text(),
              QStringLiteral(
                  "\nFormula:\ne90x2 : Elbow 90° ×2\ngv    : Gate valve\ntb, ts, cp, bv, bfv, cv"));
    // The main window stays usable, and Escape closes only the legend that has the focus.
    QPointer<QWidget> closing = legends[1], staying = legends[0];
    closing->setFocus();
    QTest::keyClick(closing, Qt::Key_Escape);
    // Deferred deletions normally wait for the event loop, so they are delivered explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!closing || !closing->isVisible());
    ASSERT_TRUE(staying);
    EXPECT_TRUE(staying->isVisible());
    staying->close();
}

}  // namespace
}  // namespace vantrel

#include "test_aux_windows.moc"
