// The Qt dialogs built from their templates: every control with its kind,
// text, id (object name), place in dialog units of the dialog's font, and
// the tab order; and the benchmark's render rectangle.
#include "config/aboutdialog.h"
#include "config/benchmarkwnd.h"
#include "config/browse.h"
#include "config/configdialog.h"
#include "config/cubeconfigdialog.h"
#include "config/dialogfont.h"
#include "config/dialogtemplate.h"
#include "settings/profile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

const char* KindName(const QWidget* w) {
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->isDefault() ? "default button" : "button";
    if (qobject_cast<const QRadioButton*>(w)) return "radio";
    if (qobject_cast<const QCheckBox*>(w)) return "check";
    if (qobject_cast<const QGroupBox*>(w)) return "group";
    if (qobject_cast<const QLabel*>(w)) return "static";
    if (qobject_cast<const QLineEdit*>(w)) return "edit";
    return "frame";
}

const char* KindName(ControlKind k) {
    switch (k) {
    case ControlKind::DefPushButton:
        return "default button";
    case ControlKind::PushButton:
        return "button";
    case ControlKind::AutoRadioButton:
        return "radio";
    case ControlKind::AutoCheckBox:
        return "check";
    case ControlKind::GroupBox:
        return "group";
    case ControlKind::Static:
    case ControlKind::Icon:
        return "static";
    case ControlKind::Edit:
        return "edit";
    case ControlKind::BlackFrame:
        return "frame";
    }
    return "?";
}

QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    return {};
}

void ExpectBuiltFrom(const QDialog& dialog, const DialogTemplate& t) {
    const DialogBaseUnits base = FontBaseUnits(dialog.font());
    const PixelRect size = DialogUnitsToPixels(0, 0, t.width, t.height, base.x, base.y);
    EXPECT_EQ(dialog.size(), QSize(size.width, size.height));
    for (const ControlTemplate& c : t.controls) {
        if (c.id < 0) continue;
        const auto* w = dialog.findChild<QWidget*>(QString::number(c.id));
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_STREQ(KindName(w), KindName(c.kind)) << c.id;
        if (c.id != IDC_VERSION) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text)) << c.id;
        }
        const PixelRect r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, base.x, base.y);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, r.height)) << c.id;
    }
}

// The application of the dialog tests, made by the first of them and ended
// by the test run itself. A static QApplication would end during exit,
// after Qt's own globals (the theme icon cache the xcb file chooser fills):
// its clean-up then runs on freed objects and the process dies at the end.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    static void Start() {
        if (app) return;
        // No display needed to build and inspect widgets.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_config_qt";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override {
        delete app;
        app = nullptr;
    }

  private:
    static inline QApplication* app = nullptr;
};
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

class QtDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { QtApplicationEnvironment::Start(); }
};

} // namespace

TEST_F(QtDialogTest, ConfigurationDialogHasEveryControlOfItsTemplate) {
    SetProfilePath("/nonexistent/pavocube.INI"); // defaults only
    CubeProfile profile;
    profile.Load();
    CubeConfigDialog logic(profile, nullptr, nullptr);
    ConfigDialog dialog(&logic, nullptr);
    ExpectBuiltFrom(dialog, kConfigDialogTemplate);

    // Tab order: the template's order over the controls that take the focus.
    std::vector<QString> expected;
    for (const ControlTemplate& c : kConfigDialogTemplate.controls)
        if (c.kind != ControlKind::Static && c.kind != ControlKind::GroupBox &&
            c.kind != ControlKind::BlackFrame)
            expected.push_back(QString::number(c.id));
    std::vector<QString> order;
    QWidget* w = dialog.findChild<QWidget*>(QStringLiteral("1"));
    for (size_t i = 0; i < expected.size() && w; ++i, w = w->nextInFocusChain()) {
        while (w && w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        if (w) order.push_back(w->objectName());
    }
    EXPECT_EQ(order, expected);
}

TEST_F(QtDialogTest, AboutBoxShowsTheVersionAndTheNotice) {
    AboutDialog about(nullptr);
    ExpectBuiltFrom(about, kAboutDialogTemplate);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Screen Saver"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("1043"))->text(), QStringLiteral("Pavo Cube v1.04"));
}

// What the chooser lists as choosable (enabled) entries once the folder is
// read: as soon as that is what is expected, else what it shows after 3 s.
std::set<std::string> Offered(QFileDialog& chooser, const std::set<std::string>& expected) {
    auto* view = chooser.findChild<QListView*>(QStringLiteral("listView"));
    auto* files = chooser.findChild<QFileSystemModel*>();
    if (!view || !files) return {};
    QElapsedTimer wait;
    wait.start();
    std::set<std::string> names;
    while (wait.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        names.clear();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex i = view->model()->index(row, 0, root);
            if (view->model()->flags(i) & Qt::ItemIsEnabled) names.insert(i.data().toString().toStdString());
        }
        if (names == expected) break;
    }
    return names;
}

TEST_F(QtDialogTest, ChooserOffersItsPatternsWithoutRegardToCase) {
    QTemporaryDir dir;
    for (const char* name :
         {"FACE.BMP", "b.dib", "c.txt", "clip.AVI", "clip.mkv", "Photo.JPG", "d.png", "e.WebP", "f.gif"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const std::string folder = dir.path().toStdString() + "/";
    struct Case {
        bool video;
        uint32_t index;
        std::set<std::string> offered;
    } cases[] = {
        {false, 0, {"FACE.BMP", "b.dib", "sub"}},
        {true, 1, {"FACE.BMP", "b.dib", "sub"}},
        {true, 2, {"clip.AVI", "sub"}},
        {true, 3, {"FACE.BMP", "b.dib", "Photo.JPG", "d.png", "e.WebP", "f.gif", "sub"}},
        {true, 4, {"clip.AVI", "clip.mkv", "sub"}},
        {false, 2, {"FACE.BMP", "b.dib", "Photo.JPG", "d.png", "e.WebP", "f.gif", "sub"}},
        {false, 3, {"FACE.BMP", "b.dib", "sub"}}, // a remembered index beyond the list
    };
    for (const Case& c : cases) {
        QFileDialog chooser;
        const QStringList filters = SetUpChooser(chooser, {folder, "", BrowseFilterText(c.video), c.index});
        EXPECT_EQ(filters.size(), c.video ? 4 : 2);
        EXPECT_EQ(filters.first(), QStringLiteral("Bitmap Files (*.bmp *.dib)"));
        EXPECT_EQ(Offered(chooser, c.offered), c.offered) << c.video << " " << c.index;
    }
}

// Browse after a pick from another folder: the chooser opens in the folder
// last browsed, the whole current path in its name field, and taking that
// name as it stands picks the current file.
TEST_F(QtDialogTest, ChooserStaysInTheLastFolderWithAWholePathAsName) {
    QTemporaryDir last, current;
    const QString face = current.filePath(QStringLiteral("face.bmp"));
    QFile f(face);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const BrowseStart start = ChooseBrowseStart(face.toStdString(), last.path().toStdString() + "/");
    QFileDialog chooser;
    SetUpChooser(chooser, {start.directory, start.fileName, BrowseFilterText(false), 1});
    EXPECT_EQ(chooser.directory().absolutePath().toStdString(),
              QDir(last.path()).absolutePath().toStdString());
    EXPECT_EQ(chooser.selectedFiles().join(QLatin1Char('|')).toStdString(), face.toStdString());
}

TEST(BenchmarkRenderRect, AtMost640By480Centred) {
    struct Case {
        Rect client, expected;
    } cases[] = {
        {{0, 0, 800, 600}, {80, 60, 720, 540}},
        {{0, 0, 640, 480}, {0, 0, 640, 480}},
        {{0, 0, 320, 200}, {0, 0, 320, 200}},
        {{0, 0, 1281, 1024}, {320, 272, 961, 752}}, // an odd excess leaves 641
    };
    for (const Case& c : cases) {
        const Rect r = BenchmarkRenderRect(c.client);
        EXPECT_EQ(r, c.expected) << c.client.right << "x" << c.client.bottom;
    }
}
