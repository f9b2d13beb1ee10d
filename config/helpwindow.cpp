// One QTextBrowser over the help file. Every help request, F1 included,
// lands on the contents, whatever context it named.
#include "config/helpwindow.h"

#include "base/helpfile.h"
#include "config/resourceformat.h"
#include "platform/application.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

std::string HelpDocumentPath() {
    return HelpFilePath(PlatformApplication::ExecutablePath());
}

void ShowHelpWindow() {
    static QPointer<QTextBrowser> browser;
    if (!browser) {
        browser = new QTextBrowser;
        browser->setAttribute(Qt::WA_DeleteOnClose);
        browser->setObjectName(QStringLiteral("help"));
        browser->setWindowTitle(QString::fromStdString(VersionTitle()) + QStringLiteral(" Help"));
        browser->setOpenExternalLinks(true);
        browser->resize(560, 600);
    }
    const QString path = QString::fromStdString(HelpDocumentPath());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The extension is ".HLP": say it is HTML rather than let the
        // browser guess from the name.
        browser->setSearchPaths({QFileInfo(path).absolutePath()});
        browser->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        browser->setPlainText(QStringLiteral("The help file %1 cannot be read.").arg(path));
    }
    browser->show();
    browser->raise();
    browser->activateWindow();
    browser->scrollToAnchor(QStringLiteral("contents"));
}
