// The Qt dialogs built from their templates: every control with its kind,
// text, id (object name), place in dialog units of the dialog's font, and
// the tab order; and the benchmark's render rectangle.
#include "config/aboutdialog.h"
#include "config/benchmarkwnd.h"
#include "config/configdialog.h"
#include "config/cubeconfigdialog.h"
#include "config/dialogfont.h"
#include "config/dialogtemplate.h"
#include "settings/profile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <cstdlib>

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
        if (c.id != IDC_VERSION) EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text)) << c.id;
        const PixelRect r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, base.x, base.y);
        EXPECT_EQ(w->geometry(), QRect(r.x, r.y, r.width, r.height)) << c.id;
    }
}

class QtDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No display needed to build and inspect widgets.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "test_config_qt";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
};

} // namespace

TEST_F(QtDialogTest, ConfigurationDialogHasEveryControlOfItsTemplate) {
    SetProfilePath("/nonexistent/pavocube.INI"); // defaults only
    CubeConfigDialog logic(nullptr, nullptr);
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
