// The configuration dialog on Qt: the controls of template 137 placed in
// dialog units of the dialog's font, each control's id as its object name.
// It only shows the logic's state and passes events on (CubeConfigDialog).
#pragma once

#include "config/configview.h"
#include "config/dialogwindow.h"

#include <QDialog>
#include <QStringList>

#include <map>
#include <memory>

class CCAnimationWnd;
class CubeConfigDialog;
class QFileDialog;
class QWidget;
class QWindow;

// Qt's own file chooser set up as Browse asks: start, filters (their
// patterns matched without regard to case) and the filter index. Answers
// the filters in Qt's form, in order.
QStringList SetUpChooser(QFileDialog& chooser, const OpenFileRequest& request);

class ConfigDialog : public QDialog, public ConfigView {
    Q_OBJECT
  public:
    ConfigDialog(CubeConfigDialog* logic, PlatformWindow* owner);
    ~ConfigDialog() override;

    // Makes the window and runs the initialisation; false when it could not
    // be made. The dialog is then enabled and shown by the caller.
    bool Open();
    PlatformWindow* Window() { return &window; }
    // The configure mode's dialog over that logic: modeless, shown, enabled
    // and active; null when it could not be made. Without an owner of ours
    // it may belong to a window of another program (foreignOwner, the one in
    // front when /c started): the window manager keeps it above that one.
    static PlatformWindow* OpenModeless(CubeConfigDialog* logic, PlatformWindow* owner,
                                        uint64_t foreignOwner = 0);

    // ConfigView
    std::string GetText(int32_t id) override;
    void SetText(int32_t id, const std::string& text) override;
    bool GetCheck(int32_t id) override;
    void SetCheck(int32_t id, bool checked) override;
    void ShowControl(int32_t id, bool shown) override;
    void EnableControl(int32_t id, bool enabled) override;
    void SetTitle(const std::string& title) override;
    bool CreatePreview(int32_t transparency) override;
    void SetPreviewTransparency(int32_t transparency) override;
    void SendPreviewDisplayChange() override;
    void DestroyPreview() override;
    void EnableOwner(bool enabled) override;
    void PostResetClick() override;
    bool RunOpenFileDialog(const OpenFileRequest& request, OpenFileResult& result) override;
    bool RunFolderDialog(const std::string& start, std::string& chosen) override;
    void ShowHelpContents() override;
    void RunAboutBox() override;
    void StartTestRun(int32_t mouseTolerance) override;
    bool StartBenchmark() override;
    void DestroyDialog() override;
    bool VideoFacesAvailable() override;
    int32_t ScreenDepth() override;
    int32_t ScreenWidth() override;
    int32_t ScreenHeight() override;

  public slots:
    void accept() override; // OK, or Enter
    void reject() override; // Cancel, Escape

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Before the dialog is shown: it belongs to this window of another
    // program too (WM_TRANSIENT_FOR). A handle that names no window is
    // ignored.
    void SetForeignOwner(uint64_t handle);
    void BuildControls();
    bool OnMessage(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* answer);
    QWidget* Control(int32_t id) const;

    CubeConfigDialog* logic;
    PlatformWindow* owner;
    DialogWindow window;
    std::map<int32_t, QWidget*> controls;
    QWidget* previewHost = nullptr; // native child the preview sits in, at the placeholder's place
    CCAnimationWnd* preview = nullptr;
    std::unique_ptr<QWindow> foreignOwner;
};
