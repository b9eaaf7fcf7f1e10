/*
 * Builds and opens the device error dialog: a title, the word-wrapped message and a default
 * confirm button. Because the dialog is shown with open(), the call returns at once. Confirming
 * accepts the dialog, and any finish schedules its deletion, so the returned pointer must not be
 * used after the finished signal.
 */
#include "calls/ui/device_error_dialog.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

QDialog *openDeviceErrorDialog(QWidget *parent, const QString &message)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("mediaErrorDialog"));
    dialog->setWindowTitle(QStringLiteral("장치 오류"));
    dialog->setAccessibleName(QStringLiteral("장치 오류"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("장치 오류"), dialog);
    styleLabel(title, VeltoTextStyles::titleSm(), veltoColors().textPrimary);
    column->addWidget(title);
    auto *body = new QLabel(message, dialog);
    body->setObjectName(QStringLiteral("mediaErrorText"));
    body->setWordWrap(true);
    column->addWidget(body);
    auto *ok = new QPushButton(QStringLiteral("확인"), dialog);
    ok->setObjectName(QStringLiteral("mediaErrorConfirm"));
    ok->setDefault(true);
    column->addWidget(ok, 0, Qt::AlignRight);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    // Deletion is tied to finished rather than to the button, so closing the dialog any other way
    // also cleans it up.
    QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    ok->setFocus();
    return dialog;
}

} // namespace velto
