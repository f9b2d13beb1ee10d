// The Qt configuration dialog: template 137 in widgets, their events to the
// logic, and the windows the logic asks for.
#include "config/configdialog.h"

#include "base/registeredmessages.h"
#include "config/aboutdialog.h"
#include "config/benchmarkwnd.h"
#include "config/browse.h"
#include "config/cubeconfigdialog.h"
#include "config/dialogfont.h"
#include "config/dialogtemplate.h"
#include "config/helpwindow.h"
#include "images/videoimage.h"
#include "platform/x11.h"
#include "resources/strings.h"
#include "scene/cubeanimation.h"
#include "windows/ccanimationwnd.h"
#include "windows/gssaverwnd.h"

#include <new>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

namespace {

bool IsNumericEdit(int32_t id) {
    switch (id) {
    case IDC_CUBE_NUMBER:
    case IDC_CUBE_SPEED:
    case IDC_CUBE_SIZE:
    case IDC_BOX_NUMBER:
    case IDC_BOX_SPEED:
    case IDC_BOX_SIZE:
    case IDC_BOX_SPACING:
    case IDC_PICTURE_TIME:
        return true;
    }
    return false;
}

// The filter as Qt's chooser takes it: "name (pattern pattern)". The name's
// own "(*.bmp; *.dib)" would read to Qt as the pattern "*.bmp;".
QString QtFilter(const FileFilter& filter) {
    QString name = QString::fromStdString(filter.name);
    const int paren = name.lastIndexOf(QLatin1String(" ("));
    if (paren >= 0 && name.endsWith(QLatin1Char(')'))) name.truncate(paren);
    QStringList patterns;
    for (const std::string& p : filter.patterns)
        patterns << QString::fromStdString(p);
    return name + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

ConfigDialog::ConfigDialog(CubeConfigDialog* logic, PlatformWindow* owner)
    : QDialog(nullptr,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      logic(logic), owner(owner),
      window([this](uint32_t m, WPARAM w, LPARAM l, LRESULT* a) { return OnMessage(m, w, l, a); }) {
    setObjectName(QStringLiteral("137"));
    setWindowTitle(QString::fromUtf8(kConfigDialogTemplate.title));
    setFont(TemplateFont(font()));
    setWindowIcon(ProgramIcon());
    BuildControls();

    auto* about = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), this);
    connect(about, &QShortcut::activated, this, [this] { this->logic->OnAbout(); });
    // F1 anywhere in the dialog opens the contents, whatever had the focus.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { this->logic->OnHelp(); });
    // The picture folder is read while the dialog runs: its count follows.
    auto* folderCount = new QTimer(this);
    connect(folderCount, &QTimer::timeout, this, [this] { this->logic->UpdateFolderCount(); });
    folderCount->start(500);
}

ConfigDialog::~ConfigDialog() {
    if (logic) logic->AttachView(nullptr);
    DestroyPreview();
}

void ConfigDialog::BuildControls() {
    // Dialog units of this font: a quarter of the mean letter width across,
    // an eighth of the line height down.
    const DialogBaseUnits base = FontBaseUnits(font());
    const int baseX = base.x, baseY = base.y;
    const PixelRect size =
        DialogUnitsToPixels(0, 0, kConfigDialogTemplate.width, kConfigDialogTemplate.height, baseX, baseY);
    setFixedSize(size.width, size.height);

    auto* faces = new QButtonGroup(this);
    std::map<uint8_t, QButtonGroup*> choices; // the other radio buttons, a group each
    QWidget* previous = nullptr;
    for (const ControlTemplate& c : kConfigDialogTemplate.controls) {
        const QString text = QString::fromUtf8(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case ControlKind::DefPushButton:
        case ControlKind::PushButton: {
            auto* b = new QPushButton(text, this);
            b->setDefault(c.kind == ControlKind::DefPushButton);
            connect(b, &QPushButton::clicked, this, [this, id = c.id] {
                switch (id) {
                case IDC_OK:
                    accept();
                    break;
                case IDC_CANCEL:
                    reject();
                    break;
                case IDC_BROWSE:
                    logic->OnBrowse();
                    break;
                case IDC_FOLDER_BROWSE:
                    logic->OnFolderBrowse();
                    break;
                case IDC_HELP:
                    logic->OnHelp();
                    break;
                case IDC_BENCHMARK:
                    logic->OnBenchmark();
                    break;
                case IDC_RESET:
                    logic->OnReset();
                    break;
                case IDC_CLASSIC:
                case IDC_PHOTO_SHOW:
                    logic->OnPreset(id == IDC_PHOTO_SHOW);
                    break;
                }
            });
            w = b;
            break;
        }
        case ControlKind::GroupBox:
            w = new QGroupBox(text, this);
            break;
        case ControlKind::Static:
        case ControlKind::Icon:
            w = new QLabel(text, this);
            break;
        case ControlKind::Edit: {
            auto* e = new QLineEdit(this);
            if (IsNumericEdit(c.id))
                connect(e, &QLineEdit::textChanged, this, [this] { logic->OnSettingsChanged(); });
            else
                e->installEventFilter(this); // Image Path, Picture Folder: their losing the focus counts
            w = e;
            break;
        }
        case ControlKind::AutoRadioButton: {
            auto* r = new QRadioButton(text, this);
            if (c.group != 0) {
                QButtonGroup*& group = choices[c.group];
                if (!group) group = new QButtonGroup(this);
                group->addButton(r, c.id);
                connect(r, &QRadioButton::clicked, this, [this] { logic->OnSettingsChanged(); });
                w = r;
                break;
            }
            faces->addButton(r, c.id);
            connect(r, &QRadioButton::clicked, this,
                    [this, id = c.id] { logic->OnFaceButton(FaceOfButton(id)); });
            w = r;
            break;
        }
        case ControlKind::AutoCheckBox: {
            auto* b = new QCheckBox(text, this);
            connect(b, &QCheckBox::clicked, this, [this] { logic->OnSettingsChanged(); });
            w = b;
            break;
        }
        case ControlKind::BlackFrame: {
            // The preview's place: a native child the animation window is
            // made inside, black until the first frame.
            previewHost = new QWidget(this);
            previewHost->setAttribute(Qt::WA_NativeWindow);
            previewHost->setAutoFillBackground(true);
            QPalette p = previewHost->palette();
            p.setColor(QPalette::Window, Qt::black);
            previewHost->setPalette(p);
            w = previewHost;
            break;
        }
        }
        const PixelRect r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, baseX, baseY);
        w->setGeometry(r.x, r.y, r.width, r.height);
        w->setObjectName(QString::number(c.id));
        if (w->focusPolicy() != Qt::NoFocus) {
            if (previous) setTabOrder(previous, w);
            previous = w;
        }
        controls[c.id] = w;
    }
}

QWidget* ConfigDialog::Control(int32_t id) const {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : it->second;
}

PlatformWindow* ConfigDialog::OpenModeless(CubeConfigDialog* logic, PlatformWindow* owner,
                                           uint64_t foreignOwner) {
    if (!logic) return nullptr;
    auto* d = new (std::nothrow) ConfigDialog(logic, owner);
    if (!d) return nullptr;
    if (!d->Open()) {
        delete d;
        return nullptr;
    }
    if (!owner && foreignOwner) d->SetForeignOwner(foreignOwner);
    d->setEnabled(true);
    d->show();
    // Shown the Windows way: as the active window, keyboard included.
    d->raise();
    d->activateWindow();
    return d->Window();
}

bool ConfigDialog::Open() {
    if (!window.Attach(this, owner)) return false;
    logic->AttachView(this);
    logic->OnInitDialog();
    if (QWidget* ok = Control(IDC_OK)) ok->setFocus(Qt::OtherFocusReason);
    return true;
}

void ConfigDialog::SetForeignOwner(uint64_t handle) {
    Rect inside;
    // Qt takes any number as a window: ask the server first.
    if (handle == x11::RootWindow() || handle > 0xFFFFFFFFu ||
        !x11::WindowGeometry(static_cast<uint32_t>(handle), &inside))
        return;
    foreignOwner.reset(QWindow::fromWinId(static_cast<WId>(handle)));
    if (!foreignOwner) return;
    winId();
    if (QWindow* w = windowHandle()) w->setTransientParent(foreignOwner.get());
}

bool ConfigDialog::OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* answer) {
    if (message == RegisterWindowMessage(kClickMessageName)) {
        *answer = logic->OnPreviewClick();
        return true;
    }
    if (message == RegisterWindowMessage(kSpeedMessageName)) {
        *answer = logic->OnSpeedResult(static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
        return true;
    }
    switch (message) {
    case kCommandMessage:
        if (wParam == IDC_RESET) logic->OnReset();
        if (wParam == IDC_BENCHMARK) logic->OnBenchmark();
        return true;
    case WM_SYSCOMMAND:
        // The About item, as the system menu sends it; the low four bits
        // are the system's own.
        if ((wParam & ~WPARAM(0xF)) != IDM_ABOUTBOX) return false;
        logic->OnAbout();
        return true;
    case WM_DISPLAYCHANGE:
        *answer = logic->OnDisplayChange();
        return true;
    case WM_QUERYNEWPALETTE:
        if (preview) preview->SendMessage(WM_QUERYNEWPALETTE);
        return false;
    case WM_PALETTECHANGED:
        if (preview) preview->SendMessage(WM_PALETTECHANGED, wParam, lParam);
        return false;
    case WM_CLOSE:
        logic->OnCancel();
        return true;
    case WM_DESTROY:
        logic->OnDestroy();
        return false;
    case WM_NCDESTROY:
        // The window is gone: the logic object lives on with the mode, this
        // dialog does not.
        logic->AttachView(nullptr);
        deleteLater();
        return false;
    }
    return false;
}

std::string ConfigDialog::GetText(int32_t id) {
    auto* e = qobject_cast<QLineEdit*>(Control(id));
    return e ? e->text().toStdString() : std::string();
}

void ConfigDialog::SetText(int32_t id, const std::string& text) {
    if (auto* e = qobject_cast<QLineEdit*>(Control(id))) e->setText(QString::fromStdString(text));
    if (auto* l = qobject_cast<QLabel*>(Control(id))) l->setText(QString::fromStdString(text));
}

bool ConfigDialog::GetCheck(int32_t id) {
    auto* b = qobject_cast<QAbstractButton*>(Control(id));
    return b && b->isChecked();
}

void ConfigDialog::SetCheck(int32_t id, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Control(id))) b->setChecked(checked);
}

void ConfigDialog::ShowControl(int32_t id, bool shown) {
    if (QWidget* w = Control(id)) w->setVisible(shown);
}

void ConfigDialog::EnableControl(int32_t id, bool enabled) {
    if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

void ConfigDialog::SetTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

bool ConfigDialog::CreatePreview(int32_t transparency) {
    if (preview || !previewHost || !logic->animation) return false;
    auto* w = new CCAnimationWnd(logic->animation, transparency, 0);
    CreateStruct cs;
    cs.windowClass.ownDC = true;
    cs.windowClass.blackBackground = true;
    cs.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    // Inside the placeholder's native window, with the dialog as the parent
    // its clicks go to.
    cs.parent = &window;
    cs.foreignParent = static_cast<uint64_t>(previewHost->winId());
    // Our windows count in device pixels, Qt's widgets in logical ones.
    const qreal ratio = previewHost->devicePixelRatioF();
    cs.rect = {0, 0, qRound(previewHost->width() * ratio), qRound(previewHost->height() * ratio)};
    w->windowRect = cs.rect;
    if (!w->CreateEx(cs)) {
        delete w; // not auto-deleting: ours to delete
        return false;
    }
    preview = w;
    return true;
}

void ConfigDialog::SetPreviewTransparency(int32_t transparency) {
    if (preview) preview->SetTransparency(transparency);
}

void ConfigDialog::SendPreviewDisplayChange() {
    if (preview) preview->SendMessage(WM_DISPLAYCHANGE);
}

void ConfigDialog::DestroyPreview() {
    if (!preview) return;
    CCAnimationWnd* w = preview;
    preview = nullptr;
    w->DestroyWindow();
    delete w;
}

void ConfigDialog::EnableOwner(bool) {
    // The owner of a dialog opened with /c is the window in front at start,
    // another program's; X gives us no way to disable it, and our own
    // windows never own the dialog.
}

void ConfigDialog::PostResetClick() {
    window.PostMessage(kCommandMessage, IDC_RESET, 0);
}

QStringList SetUpChooser(QFileDialog& chooser, const OpenFileRequest& request) {
    // Qt's own chooser: the same on every desktop, and one tests can drive.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setFilter(chooser.filter() & ~QDir::CaseSensitive); // *.bmp finds FACE.BMP
    QStringList filters;
    for (const FileFilter& f : ParseFilterText(request.filter))
        filters << QtFilter(f);
    chooser.setNameFilters(filters);
    if (!filters.isEmpty()) {
        const qsizetype index = request.filterIndex == 0 ? 0 : qsizetype(request.filterIndex) - 1;
        chooser.selectNameFilter(filters.value(index < filters.size() ? index : 0));
    }
    if (!request.directory.empty()) chooser.setDirectory(QString::fromStdString(request.directory));
    const QString name = QString::fromStdString(request.fileName);
    if (name.isEmpty()) return filters;
    // A whole path as the name must not take the chooser to its folder, as
    // selectFile would: it opens where the user last browsed, the path typed
    // in its name field.
    auto* nameEdit = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name.contains(QLatin1Char('/')) && nameEdit)
        nameEdit->setText(name);
    else
        chooser.selectFile(name);
    return filters;
}

bool ConfigDialog::RunOpenFileDialog(const OpenFileRequest& request, OpenFileResult& result) {
    QFileDialog chooser(this, QStringLiteral("Open"));
    const QStringList filters = SetUpChooser(chooser, request);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    result.path = chooser.selectedFiles().first().toStdString();
    result.filterIndex = static_cast<uint32_t>(filters.indexOf(chooser.selectedNameFilter()) + 1);
    if (result.filterIndex == 0) result.filterIndex = 1;
    return true;
}

bool ConfigDialog::RunFolderDialog(const std::string& start, std::string& chosen) {
    QFileDialog chooser(this, QStringLiteral("Picture Folder"));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (!start.empty()) chooser.setDirectory(QString::fromStdString(start));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
    chosen = chooser.selectedFiles().first().toStdString();
    return true;
}

void ConfigDialog::ShowHelpContents() {
    ShowHelpWindow();
}

void ConfigDialog::RunAboutBox() {
    AboutDialog about(this);
    about.exec();
}

void ConfigDialog::StartTestRun(int32_t mouseTolerance) {
    GSSaverWnd* saver = GSSaverWnd::Open(logic->animation, logic->settings.transparency, mouseTolerance);
    if (saver) saver->SetOwner(&window);
}

bool ConfigDialog::StartBenchmark() {
    auto* w = new (std::nothrow) BenchmarkWnd(logic->animation, 0);
    // On failure the window object has deleted itself.
    return w && w->CreateFullScreen(&window);
}

void ConfigDialog::DestroyDialog() {
    window.DestroyWindow();
}

bool ConfigDialog::VideoFacesAvailable() {
    return IsVideoAvailable() != 0;
}

int32_t ConfigDialog::ScreenDepth() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 0;
}

// The primary monitor's: the one the benchmark measures on.
int32_t ConfigDialog::ScreenWidth() {
    const Rect r = GetPrimaryScreenRect();
    return r.right - r.left;
}

int32_t ConfigDialog::ScreenHeight() {
    const Rect r = GetPrimaryScreenRect();
    return r.bottom - r.top;
}

void ConfigDialog::accept() {
    logic->OnOK();
}

void ConfigDialog::reject() {
    logic->OnCancel();
}

void ConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window manager's restore is not the dialog being shown.
    if (!event->spontaneous()) logic->OnShowWindow(true);
}

void ConfigDialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) logic->OnShowWindow(false);
}

void ConfigDialog::closeEvent(QCloseEvent* event) {
    // The close box is Cancel; the logic destroys the window itself.
    event->ignore();
    logic->OnCancel();
}

void ConfigDialog::contextMenuEvent(QContextMenuEvent* event) {
    const char* item = LoadStringResource(IDS_ABOUT);
    if (!item || !*item) return;
    QMenu menu(this);
    connect(menu.addAction(QString::fromUtf8(item)), &QAction::triggered, this, [this] { logic->OnAbout(); });
    menu.exec(event->globalPos());
}

bool ConfigDialog::eventFilter(QObject* watched, QEvent* event) {
    // A pop-up (a field's own context menu) takes the keyboard only for a
    // while; the field has not lost the focus to anything.
    if (event->type() != QEvent::FocusOut ||
        static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
        return QDialog::eventFilter(watched, event);
    if (watched == Control(IDC_IMAGE_PATH)) logic->OnImagePathKillFocus();
    if (watched == Control(IDC_FOLDER)) logic->OnFolderKillFocus();
    return QDialog::eventFilter(watched, event);
}
