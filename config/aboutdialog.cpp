// The About box, placed in dialog units like the configuration dialog.
#include "config/aboutdialog.h"

#include "config/dialogfont.h"
#include "config/dialogtemplate.h"
#include "config/resourceformat.h"

#include <QLabel>
#include <QPushButton>

// Builds a fixed-size box by walking the template's controls once and making a Qt widget for each.
// The template font is set first because the base units are measured from it, and both the box and
// every control are scaled by those units. The widgets are children of the dialog, so Qt deletes
// them with it.
AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QString::fromUtf8(kAboutDialogTemplate.title));
    setFont(TemplateFont(font()));
    const DialogBaseUnits base = FontBaseUnits(font());
    const int baseX = base.x, baseY = base.y;
    const PixelRect size =
        DialogUnitsToPixels(0, 0, kAboutDialogTemplate.width, kAboutDialogTemplate.height, baseX, baseY);
    setFixedSize(size.width, size.height);

    for (const ControlTemplate& c : kAboutDialogTemplate.controls) {
        QWidget* w = nullptr;
        const PixelRect r = DialogUnitsToPixels(c.x, c.y, c.width, c.height, baseX, baseY);
        switch (c.kind) {
        case ControlKind::Icon: {
            auto* icon = new QLabel(this);
            icon->setPixmap(ProgramIcon().pixmap(r.width, r.height));
            // QIcon may hand back a pixmap smaller than asked for; scaling stretches it over the
            // whole control rectangle.
            icon->setScaledContents(true);
            w = icon;
            break;
        }
        case ControlKind::DefPushButton: {
            auto* ok = new QPushButton(QString::fromUtf8(c.text), this);
            ok->setDefault(true);
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            w = ok;
            break;
        }
        // Every other control kind, group boxes and edits included, would come out as a plain
        // label here.
        default: {
            // The version line's placeholder text gives way to the real one.
            const std::string text = c.id == IDC_VERSION ? VersionTitle() : std::string(c.text);
            w = new QLabel(QString::fromStdString(text), this);
            break;
        }
        }
        w->setGeometry(r.x, r.y, r.width, r.height);
        // Controls with a zero or negative id stay unnamed.
        if (c.id > 0) w->setObjectName(QString::number(c.id));
    }
}
